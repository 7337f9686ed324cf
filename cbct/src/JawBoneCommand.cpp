/*
 * Turns the bone in a CBCT volume into a triangle mesh by marching cubes. Execute checks the
 * volume and its trim range, and stores that range in m_begin and m_end before anything else,
 * because the masks and the scalar grid are both laid out from m_begin. UpdateMask then
 * flood-fills each slice to tell open outside from enclosed cavities, and CalculateScalar averages
 * the masked voxels into a coarser grid. The cell loop classifies the grid cells against m_iso and
 * writes transformed triangles, three points each, to m_result.
 */
#include "cbct/JawBoneCommand.h"

#include "MarchingCubesCases.h"
#include "core/model/mVCbct.h"

#include <algorithm>

namespace
{
// Cell edges as corner pairs, in the case table's numbering.
constexpr int kEdgeCorners[12][2] = {{0, 1}, {1, 2}, {3, 2}, {0, 3}, {4, 5}, {5, 6},
                                     {7, 6}, {4, 7}, {0, 4}, {1, 5}, {3, 7}, {2, 6}};
// Cell corners as (x, y, z) offsets, in the case table's order.
constexpr int kCornerOffsets[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                      {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
} // namespace

JawBoneCommand::JawBoneCommand(mVCbct* volume, int isoValue, const mVMatrix& transform)
    : m_volume(volume), m_iso(isoValue), m_transform(transform)
{
}

bool JawBoneCommand::Execute()
{
    if (!m_volume || !m_volume->GetData() || m_volume->GetTrimInfo().direction != CBCT_SLICE_Z)
        return false;
    int dimX, dimY, dimZ;
    m_volume->GetDimension(dimX, dimY, dimZ);
    if (dimX <= 0 || dimY <= 0 || dimZ <= 0)
        return false;
    // The trim range comes from a file: keep it inside the volume's slices.
    const CbctTrimInfo& trim = m_volume->GetTrimInfo();
    const int begin = std::max(trim.beginSlice, 0);
    const int end = std::min(trim.endSlice, dimZ - 1);
    // Clamping can leave nothing: slices 50 to 60 of a 40-slice volume become 50 to 39. Returning
    // here leaves m_begin, m_end and m_result as they were.
    if (begin > end)
        return false;
    m_begin = begin;
    m_end = end;
    UpdateMask();

    const mVVector& spacing = m_volume->GetPixelSpacing();
    const mVVector cell = spacing * m_gridStep;
    std::vector<int> grid;
    CalculateScalar(dimX, dimY, grid);
    // Centred on the volume as the renderer centres it.
    const mVVector offset(spacing[0] * (dimX - 1) / 2.0, spacing[1] * (dimY - 1) / 2.0,
                          spacing[2] * (dimZ - 1) / 2.0);

    const int columns = dimX / 2, gridRows = dimY / 2;
    // Index steps to the next grid sample in x, y and z; they must match the push order in
    // CalculateScalar.
    const int64_t strides[3] = {1, columns, int64_t{columns} * gridRows};
    std::vector<mVPoint> result;
    // A cell needs layers n and n + 1, so the bound stops early. With slices 11 to 20, the grid
    // holds 11, 13, 15, 17 and 19, and zi runs from 5 to 8, reading layers 0 to 4. A very short
    // range runs no cells and still succeeds with an empty mesh.
    for (int zi = m_begin / 2; zi < m_end / 2 - 1; ++zi)
    {
        const int layer = zi - m_begin / 2;
        // Grid layer n lies at slice begin + 2n, also for an odd begin.
        const double z0 = (m_begin + 2.0 * layer) * spacing[2] - offset[2];
        for (int yi = 0; yi < gridRows - 1; ++yi)
            for (int xi = 0; xi < columns - 1; ++xi)
            {
                const int64_t g = layer * strides[2] + yi * strides[1] + xi;
                int values[8];
                const int cubeCase = GetCube8VertexScalarsWithMask(grid, g, strides, values);
                if (cubeCase < 0)
                    continue;
                const mVPoint origin(xi * cell[0] - offset[0], yi * cell[1] - offset[1], z0);
                mVPoint corners[8];
                for (int k = 0; k < 8; ++k)
                    corners[k] = mVPoint(origin[0] + kCornerOffsets[k][0] * cell[0],
                                         origin[1] + kCornerOffsets[k][1] * cell[1],
                                         origin[2] + kCornerOffsets[k][2] * cell[2]);
                const int* edges = s_marchingCubesCases[cubeCase];
                // Each table row lists cell edges in threes, one triangle per group, and a
                // negative entry ends it.
                for (int t = 0; edges[t] >= 0; t += 3)
                {
                    mVPoint tri[3];
                    for (int k = 0; k < 3; ++k)
                    {
                        const int a = kEdgeCorners[edges[t + k]][0];
                        const int b = kEdgeCorners[edges[t + k]][1];
                        // A listed edge has one end below the threshold and the other at or above
                        // it, so the divisor is not zero. With m_iso 100 and values 60 and 140, s
                        // is 0.5, the middle of the edge.
                        const double s = static_cast<double>(m_iso - values[a]) /
                                         static_cast<double>(values[b] - values[a]);
                        tri[k] = m_transform * (corners[a] + (corners[b] - corners[a]) * s);
                    }
                    // A corner value equal to m_iso puts the crossing exactly on that corner, so
                    // several edges can yield the same point. Such collapsed triangles are
                    // dropped, measured after the transform.
                    if (mVTolerance::IsZero((tri[0] - tri[1]).Magnitude()) ||
                        mVTolerance::IsZero((tri[1] - tri[2]).Magnitude()) ||
                        mVTolerance::IsZero((tri[2] - tri[0]).Magnitude()))
                        continue;
                    result.insert(result.end(), tri, tri + 3);
                }
            }
    }
    // Replaced only once the whole mesh is built, so m_result never holds a partial one.
    m_result = std::move(result);
    return true;
}

void JawBoneCommand::UpdateMask()
{
    int dimX, dimY, dimZ;
    m_volume->GetDimension(dimX, dimY, dimZ);
    const size_t sliceSize = static_cast<size_t>(dimX) * dimY;
    // True means the flood from the border did not reach the pixel: it is bone or an enclosed
    // cavity. Entry 0 belongs to slice m_begin.
    m_masks.assign(m_end - m_begin + 1, std::vector<bool>(sliceSize, true));
    std::vector<uint8_t> map;
    for (int s = m_begin; s <= m_end; ++s)
    {
        if (!GetBoundary(s, map))
            continue;
        std::vector<bool>& mask = m_masks[s - m_begin];
        for (size_t i = 0; i < sliceSize; ++i)
            if (map[i] == 0)
                mask[i] = false;
    }
}

bool JawBoneCommand::GetBoundary(int slice, std::vector<uint8_t>& map) const
{
    int dimX, dimY, dimZ;
    m_volume->GetDimension(dimX, dimY, dimZ);
    if (slice < 0 || slice >= dimZ)
        return false;
    const size_t sliceSize = static_cast<size_t>(dimX) * dimY;
    const uint8_t* voxels = m_volume->GetData() + slice * sliceSize;
    std::vector<uint8_t> bone(sliceSize);
    // Uses the same "at or above" test as the cube classification, so both agree on what bone is.
    for (size_t i = 0; i < sliceSize; ++i)
        bone[i] = voxels[i] >= m_iso ? 1 : 0;
    map.assign(sliceSize, 1);
    // Flood the outside from the border with an explicit stack.
    std::vector<mVScreenPoint> stack, neighbours;
    GetStartPos(bone, stack);
    while (!stack.empty())
    {
        const mVScreenPoint p = stack.back();
        stack.pop_back();
        // Pixels are marked when popped, not when pushed, so one may be stacked twice; marking it
        // again changes nothing.
        map[static_cast<size_t>(p.Y()) * dimX + p.X()] = 0;
        GetNeighbor(bone, p, neighbours);
        for (const mVScreenPoint& n : neighbours)
            if (map[static_cast<size_t>(n.Y()) * dimX + n.X()] == 1)
                stack.push_back(n);
    }
    return true;
}

void JawBoneCommand::GetStartPos(const std::vector<uint8_t>& bone,
                                 std::vector<mVScreenPoint>& out) const
{
    int dimX, dimY, dimZ;
    m_volume->GetDimension(dimX, dimY, dimZ);
    const auto outside = [&](int x, int y) { return bone[static_cast<size_t>(y) * dimX + x] == 0; };
    out.clear();
    for (int x = 0; x < dimX; ++x)
    {
        if (outside(x, 0))
            out.emplace_back(x, 0);
        if (outside(x, dimY - 1))
            out.emplace_back(x, dimY - 1);
    }
    // Starts at 1 and stops before the last row because the loop above has already added the
    // corners.
    for (int y = 1; y < dimY - 1; ++y)
    {
        if (outside(0, y))
            out.emplace_back(0, y);
        if (outside(dimX - 1, y))
            out.emplace_back(dimX - 1, y);
    }
}

void JawBoneCommand::GetNeighbor(const std::vector<uint8_t>& bone, const mVScreenPoint& p,
                                 std::vector<mVScreenPoint>& out) const
{
    int dimX, dimY, dimZ;
    m_volume->GetDimension(dimX, dimY, dimZ);
    // Only side neighbours count, so the flood cannot slip diagonally between two bone pixels that
    // touch at a corner.
    static constexpr int kSteps[4][2] = {{-1, 0}, {0, -1}, {1, 0}, {0, 1}};
    out.clear();
    for (const auto& step : kSteps)
    {
        const int x = p.X() + step[0], y = p.Y() + step[1];
        if (x >= 0 && x < dimX && y >= 0 && y < dimY &&
            bone[static_cast<size_t>(y) * dimX + x] == 0)
            out.emplace_back(x, y);
    }
}

// The voxel must lie in slices m_begin to m_end, as m_masks covers no others. With m_iso 100, a
// value of 30 is returned as 100 inside a cavity but as 30 outside the bone.
int JawBoneCommand::GetVertexScalar(int64_t voxel, int64_t sliceSize) const
{
    const int value = m_volume->GetData()[voxel];
    const int64_t slice = voxel / sliceSize;
    // Cavities enclosed by bone count as bone, so only the outer wall is meshed.
    if (value < m_iso && m_masks[slice - m_begin][voxel % sliceSize])
        return m_iso;
    return value;
}

// Smooths by averaging the box around a voxel. Neighbours beyond the volume or trim range are left
// out rather than counted as zero, which would pull the surface inward at the borders. With a
// radius of 1, an inner voxel averages 27 samples and one at a corner of the range 8. The centre
// itself is in range, so count is at least 1.
int JawBoneCommand::GetCubeVertexScalar(int64_t voxel, int x, int y) const
{
    const int64_t sliceSize = int64_t{x} * y;
    // Splits the flat index: with x 10 and y 5, voxel 123 gives slice 2, row 2, column 3.
    const int vz = static_cast<int>(voxel / sliceSize);
    const int vy = static_cast<int>(voxel % sliceSize / x);
    const int vx = static_cast<int>(voxel % x);
    const int radius = m_gridStep / 2;
    int sum = 0, count = 0;
    for (int dz = -radius; dz <= radius; ++dz)
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
            {
                const int cx = vx + dx, cy = vy + dy, cz = vz + dz;
                if (cx < 0 || cx >= x || cy < 0 || cy >= y || cz < m_begin || cz > m_end)
                    continue;
                sum += GetVertexScalar(cz * sliceSize + int64_t{cy} * x + cx, sliceSize);
                ++count;
            }
    return sum / count;
}

void JawBoneCommand::CalculateScalar(int x, int y, std::vector<int>& grid) const
{
    const int64_t sliceSize = int64_t{x} * y;
    grid.clear();
    // Pushes x fastest, then y, then z. The halved row and column counts must equal columns and
    // gridRows in Execute, or its strides would read the wrong samples.
    for (int z = m_begin; z <= m_end; z += m_gridStep)
        for (int j = 0; j < y / 2; ++j)
            for (int i = 0; i < x / 2; ++i)
                grid.push_back(
                    GetCubeVertexScalar(z * sliceSize + int64_t{2 * j} * x + 2 * i, x, y));
}

int JawBoneCommand::GetCube8VertexScalarsWithMask(const std::vector<int>& grid, int64_t cell,
                                                  const int64_t strides[3], int values[8]) const
{
    // Goes round the lower face in the order of kCornerOffsets; corners 4 to 7 repeat it one layer
    // up.
    const int64_t at[4] = {cell, cell + strides[0], cell + strides[0] + strides[1],
                           cell + strides[1]};
    int cubeCase = 0;
    for (int k = 0; k < 8; ++k)
    {
        values[k] = grid[at[k % 4] + (k < 4 ? 0 : strides[2])];
        // Bit k stands for corner k, so bone at corners 0 and 2 alone gives case 5.
        if (values[k] >= m_iso)
            cubeCase |= 1 << k;
    }
    // Cells wholly outside or wholly inside contain no surface; -1 tells Execute to skip them.
    return cubeCase == 0 || cubeCase == 255 ? -1 : cubeCase;
}
