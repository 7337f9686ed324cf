// Casts one ray per render-image pixel through the 8-bit CBCT volume and composites the
// voxels front to back through the colour and opacity tables. Matrices are row-major with
// the translation in elements 3, 7 and 11; points are never divided by w (affine views).

#define REMAINING_OPACITY 0.02f

float3 MultiplyMat4WithPoint(float16 m, float3 p)
{
    return (float3)(m.s0 * p.x + m.s1 * p.y + m.s2 * p.z + m.s3,
                    m.s4 * p.x + m.s5 * p.y + m.s6 * p.z + m.s7,
                    m.s8 * p.x + m.s9 * p.y + m.sa * p.z + m.sb);
}

// Screen pixel (y from the top) and window depth to a voxel index, as the host's
// RenderStuff::WindowToVoxel.
float3 MapScreenPtToVoxels(float2 screen, float depth, float16 projMat, float16 transMatInv,
                           int4 viewport, float3 offset, float3 cbctXYZScale)
{
    float windowY = viewport.w - screen.y;
    float3 n = (float3)((screen.x - viewport.x) / viewport.z, (windowY - viewport.y) / viewport.w,
                        depth);
    n = n * 2.0f - 1.0f;
    float3 q = MultiplyMat4WithPoint(transMatInv, MultiplyMat4WithPoint(projMat, n));
    return (q + offset) * cbctXYZScale;
}

bool OutsideBox(const float p[3], const float lo[3], const float hi[3])
{
    for (int i = 0; i < 3; ++i)
        if (p[i] < lo[i] || p[i] > hi[i])
            return true;
    return false;
}

// Moves an end of the ray onto the box, axis after axis: the near end only forwards, the far
// end only backwards.
void ClipEnd(float p[3], const float dir[3], const float lo[3], const float hi[3], bool nearEnd)
{
    for (int i = 0; i < 3; ++i)
    {
        float diff = 0.0f;
        if (p[i] < lo[i] + 0.01f)
            diff = lo[i] + 0.01f - p[i];
        else if (p[i] > hi[i] - 0.01f)
            diff = hi[i] - 0.01f - p[i];
        float t = diff / (dir[i] + 0.000001f);
        if ((nearEnd && t > 0.0f) || (!nearEnd && t < 0.0f))
            for (int k = 0; k < 3; ++k)
                p[k] += dir[k] * t;
    }
}

__kernel void TraceScreen(__global const uchar* data, __global const float* opacityTable,
                          __global const float4* colorTable, __global const uint2* rowBounds,
                          uint rows, int2 cbctImageSize, float16 projMat, float16 transMatInv,
                          int4 viewport, float3 offset, uint2 renderImgOrigin, float3 rayDir,
                          int3 bboxMin, int3 bboxMax, float rayStepRatio, int maxSpanIdx,
                          int2 renderImgSize, float3 cbctXYZScale, float adjustRatio,
                          __global float4* outColors)
{
    int x = get_global_id(0);
    int y = get_global_id(1);
    if (x >= renderImgSize.x || y >= renderImgSize.y)
        return;
    uint2 bounds = rowBounds[y];
    if ((uint)x < bounds.x || (uint)x > bounds.y)
        return;

    float2 screen = (float2)(x + renderImgOrigin.x, y + renderImgOrigin.y);
    float3 nearPoint = MapScreenPtToVoxels(screen, 0.0f, projMat, transMatInv, viewport, offset,
                                           cbctXYZScale);
    float3 farPoint = MapScreenPtToVoxels(screen, 1.0f, projMat, transMatInv, viewport, offset,
                                          cbctXYZScale);
    float lo[3] = {bboxMin.x, bboxMin.y, bboxMin.z};
    float hi[3] = {bboxMax.x, bboxMax.y, bboxMax.z};
    float dir[3] = {rayDir.x, rayDir.y, rayDir.z};
    float p0[3] = {nearPoint.x, nearPoint.y, nearPoint.z};
    float p1[3] = {farPoint.x, farPoint.y, farPoint.z};
    if (OutsideBox(p0, lo, hi))
        ClipEnd(p0, dir, lo, hi, true);
    if (OutsideBox(p1, lo, hi))
        ClipEnd(p1, dir, lo, hi, false);
    if (OutsideBox(p0, lo, hi) || OutsideBox(p1, lo, hi))
        return;

    int steps = (int)((p1[maxSpanIdx] - p0[maxSpanIdx]) / dir[maxSpanIdx]);
    int sizeX = cbctImageSize.x;
    long sizeXY = (long)cbctImageSize.x * cbctImageSize.y;
    float3 position = (float3)(p0[0], p0[1], p0[2]);
    float remaining = 1.0f;
    float3 color = (float3)(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < steps && remaining > REMAINING_OPACITY; ++i)
    {
        // Clamped to the box, which the host keeps inside the volume: rounding never reads
        // past the voxels.
        int3 voxel = clamp(convert_int3_rtz(position), bboxMin, bboxMax);
        int value = data[voxel.z * sizeXY + (long)voxel.y * sizeX + voxel.x];
        value = clamp((int)(value * (1.0f + adjustRatio)), 0, 255);
        if (value > 60)
        {
            float opacity = opacityTable[value];
            color += opacity * remaining * colorTable[value].xyz * 2.0f;
            remaining *= (1.0f - opacity) * (1.0f - opacity);
        }
        position += rayDir;
    }
    outColors[y * renderImgSize.x + x] = (float4)(color, 1.0f - remaining);
}
