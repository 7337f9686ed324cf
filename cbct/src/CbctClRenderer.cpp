#include "cbct/CbctClRenderer.h"

#include "cbct/RenderStuff.h"
#include "core/model/mVCbct.h"
#include "kit/mVImage.h"
#include "math/mVBox.h"

#include <CL/cl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

namespace
{
// Control points of the transfer ramp: value, r, g, b, a.
constexpr double kRamp[][5] = {
    {0, 0, 0, 0, 0},
    {79, 0, 0, 0, 0},
    {80, 0.276, 0.131, 0.0768, 0.1},
    {100, 0.632, 0.336, 0.12, 0.3},
    {130, 0.68, 0.5296, 0.288, 0.64},
    {150, 0.95, 0.89, 0.81, 0.72},
    {200, 1, 1, 1, 0.9},
    {255, 1, 1, 1, 0.9},
};

bool Failed(cl_int status, const char* step)
{
    if (status == CL_SUCCESS)
        return false;
    std::cerr << "CbctClRenderer: " << step << " failed (OpenCL error " << status << ")\n";
    return true;
}

// Polls the event until its command completes or reports an error; releases it either way.
bool WaitForEvent(cl_event event)
{
    cl_int status = CL_QUEUED;
    bool ok = true;
    while (status != CL_COMPLETE)
    {
        if (Failed(clGetEventInfo(event, CL_EVENT_COMMAND_EXECUTION_STATUS, sizeof status, &status,
                                  nullptr),
                   "event query"))
        {
            ok = false;
            break;
        }
        if (status < 0)
        {
            Failed(status, "command");
            ok = false;
            break;
        }
        // A short pause between polls leaves the cores to a device that computes on them.
        if (status != CL_COMPLETE)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    clReleaseEvent(event);
    return ok;
}

bool Flush(cl_command_queue queue, cl_event event)
{
    if (Failed(clFlush(queue), "flush"))
    {
        clReleaseEvent(event);
        return false;
    }
    return WaitForEvent(event);
}

bool Write(cl_command_queue queue, cl_mem buffer, size_t size, const void* bytes)
{
    cl_event event = nullptr;
    if (Failed(clEnqueueWriteBuffer(queue, buffer, CL_FALSE, 0, size, bytes, 0, nullptr, &event),
               "buffer write"))
        return false;
    return Flush(queue, event);
}

cl_mem MakeBuffer(cl_context context, cl_mem_flags flags, size_t size)
{
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(context, flags, size, nullptr, &status);
    return Failed(status, "buffer creation") ? nullptr : buffer;
}

// A frame's buffers, released when the frame ends.
struct FrameBuffer
{
    cl_mem handle = nullptr;
    ~FrameBuffer()
    {
        if (handle)
            clReleaseMemObject(handle);
    }
};

cl_float16 RowMajorFloats(const mVMatrix& m)
{
    cl_float16 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.s[i * 4 + j] = static_cast<float>(m[i][j]);
    return out;
}

unsigned char ToByte(float v)
{
    return static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, v * 255.0f)));
}
} // namespace

struct CbctClRenderer::Impl
{
    cl_device_id device = nullptr;
    cl_context context = nullptr;
    cl_command_queue queue = nullptr;
    cl_mem colorTable = nullptr;
    cl_mem opacityTable = nullptr;
    cl_mem volume = nullptr;
    cl_program program = nullptr;
    cl_kernel kernel = nullptr;
    // The host side of the output, kept between frames of the same size.
    std::vector<cl_float4> colors;

    cl_device_id PickDevice(CbctDeviceKind kind) const;
};

cl_device_id CbctClRenderer::Impl::PickDevice(CbctDeviceKind kind) const
{
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS || platformCount == 0)
        return nullptr;
    std::vector<cl_platform_id> platforms(platformCount);
    if (clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS)
        return nullptr;
    const cl_device_type type = kind == CbctDeviceKind::Cpu   ? CL_DEVICE_TYPE_CPU
                                : kind == CbctDeviceKind::All ? CL_DEVICE_TYPE_ALL
                                                              : CL_DEVICE_TYPE_GPU;
    std::vector<cl_device_id> devices;
    std::vector<CbctDeviceCandidate> candidates;
    for (cl_platform_id platform : platforms)
    {
        cl_uint count = 0;
        if (clGetDeviceIDs(platform, type, 0, nullptr, &count) != CL_SUCCESS || count == 0)
            continue;
        std::vector<cl_device_id> found(count);
        if (clGetDeviceIDs(platform, type, count, found.data(), nullptr) != CL_SUCCESS)
            continue;
        for (cl_device_id device : found)
        {
            cl_ulong memory = 0;
            CbctDeviceCandidate candidate;
            candidate.memoryKnown = clGetDeviceInfo(device, CL_DEVICE_GLOBAL_MEM_SIZE,
                                                    sizeof memory, &memory, nullptr) == CL_SUCCESS;
            candidate.globalMemory = memory;
            devices.push_back(device);
            candidates.push_back(candidate);
        }
    }
    const int chosen = ChooseDevice(candidates);
    return chosen < 0 ? nullptr : devices[chosen];
}

CbctClRenderer::CbctClRenderer() : m_impl(std::make_unique<Impl>()) {}

CbctClRenderer::~CbctClRenderer()
{
    Release();
}

CbctDeviceKind CbctClRenderer::DeviceKindFromSetting(const char* value)
{
    if (!value || !*value || std::strcmp(value, "gpu") == 0)
        return CbctDeviceKind::Gpu;
    if (std::strcmp(value, "cpu") == 0)
        return CbctDeviceKind::Cpu;
    if (std::strcmp(value, "all") == 0)
        return CbctDeviceKind::All;
    std::cerr << "MOLVEX_OPENCL_DEVICE: unknown value \"" << value << "\", using gpu\n";
    return CbctDeviceKind::Gpu;
}

int CbctClRenderer::ChooseDevice(const std::vector<CbctDeviceCandidate>& candidates)
{
    int chosen = -1;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].memoryKnown &&
            (chosen < 0 || candidates[i].globalMemory > candidates[chosen].globalMemory))
            chosen = static_cast<int>(i);
    return chosen;
}

void CbctClRenderer::BuildTransferTables(std::vector<CbctTransferEntry>& table)
{
    table.resize(256);
    const auto entry = [](int index, const double* c0, const double* c1, double t)
    {
        CbctTransferEntry e;
        e.index = index;
        e.r = (1.0 - t) * c0[1] + t * c1[1];
        e.g = (1.0 - t) * c0[2] + t * c1[2];
        e.b = (1.0 - t) * c0[3] + t * c1[3];
        e.a = (1.0 - t) * c0[4] + t * c1[4];
        return e;
    };
    table[0] = entry(0, kRamp[0], kRamp[0], 0.0);
    for (size_t k = 0; k + 1 < std::size(kRamp); ++k)
    {
        const int g = static_cast<int>(kRamp[k][0]);
        const int f = static_cast<int>(kRamp[k + 1][0]);
        for (int i = 1; i <= f - g; ++i)
            table[g + i] = entry(g + i, kRamp[k], kRamp[k + 1], static_cast<double>(i) / (f - g));
    }
    for (CbctTransferEntry& e : table)
        if (e.a > 0.0001)
            e.a = 1.0 - std::pow(1.0 - e.a, 0.1);
}

bool CbctClRenderer::Start(const mVCbct& volume)
{
    Impl& cl = *m_impl;
    cl.device = cl.PickDevice(DeviceKindFromSetting(std::getenv("MOLVEX_OPENCL_DEVICE")));
    if (!cl.device)
    {
        std::cerr << "CbctClRenderer: no OpenCL device of the chosen kind\n";
        return false;
    }
    cl_int status = CL_SUCCESS;
    cl.context = clCreateContext(nullptr, 1, &cl.device, nullptr, nullptr, &status);
    if (Failed(status, "context creation"))
        return false;
    cl.queue = clCreateCommandQueue(cl.context, cl.device, CL_QUEUE_PROFILING_ENABLE, &status);
    if (Failed(status, "queue creation"))
        return false;

    std::vector<CbctTransferEntry> table;
    BuildTransferTables(table);
    std::vector<cl_float4> colors(256);
    std::vector<cl_float> alphas(256);
    for (size_t i = 0; i < 256; ++i)
    {
        colors[i] = {{static_cast<float>(table[i].r), static_cast<float>(table[i].g),
                      static_cast<float>(table[i].b), 0.0f}};
        alphas[i] = static_cast<float>(table[i].a);
    }
    cl.colorTable = MakeBuffer(cl.context, CL_MEM_READ_ONLY, sizeof(cl_float4) * 256);
    if (!cl.colorTable || !Write(cl.queue, cl.colorTable, sizeof(cl_float4) * 256, colors.data()))
        return false;
    cl.opacityTable = MakeBuffer(cl.context, CL_MEM_READ_ONLY, sizeof(cl_float) * 256);
    if (!cl.opacityTable ||
        !Write(cl.queue, cl.opacityTable, sizeof(cl_float) * 256, alphas.data()))
        return false;

    const int64_t voxels = volume.GetDataSize();
    if (!volume.GetData() || voxels <= 0)
    {
        std::cerr << "CbctClRenderer: the volume has no voxels\n";
        return false;
    }
    cl.volume = MakeBuffer(cl.context, CL_MEM_READ_ONLY, static_cast<size_t>(voxels));
    if (!cl.volume || !Write(cl.queue, cl.volume, static_cast<size_t>(voxels), volume.GetData()))
        return false;
    return BuildKernel(KernelSource(), "TraceScreen");
}

bool CbctClRenderer::BuildKernel(const std::string& source, const char* name)
{
    Impl& cl = *m_impl;
    const char* text = source.c_str();
    const size_t length = source.size();
    cl_int status = CL_SUCCESS;
    cl.program = clCreateProgramWithSource(cl.context, 1, &text, &length, &status);
    if (Failed(status, "program creation"))
        return false;
    if (Failed(clBuildProgram(cl.program, 1, &cl.device, nullptr, nullptr, nullptr),
               "program build"))
    {
        std::vector<char> log(65536, '\0');
        clGetProgramBuildInfo(cl.program, cl.device, CL_PROGRAM_BUILD_LOG, log.size() - 1,
                              log.data(), nullptr);
        std::cerr << log.data() << '\n';
        return false;
    }
    cl.kernel = clCreateKernel(cl.program, name, &status);
    return !Failed(status, "kernel creation");
}

bool CbctClRenderer::Render(const mVCbct& volume, const std::vector<mVScreenPoint>& rowBounds,
                            const RenderStuff& stuff, mVImage& image)
{
    Impl& cl = *m_impl;
    const int width = image.Width();
    const int rows = static_cast<int>(rowBounds.size());
    const mVVector& spacing = volume.GetPixelSpacing();
    if (!cl.kernel || width <= 0 || rows <= 0 || image.Height() != rows || spacing[0] <= 0.0 ||
        spacing[1] <= 0.0 || spacing[2] <= 0.0)
        return false;

    // An empty row's last column -1 arrives as the largest unsigned value.
    std::vector<cl_uint2> bounds(rows);
    for (int i = 0; i < rows; ++i)
        bounds[i] = {
            {static_cast<cl_uint>(rowBounds[i].X()), static_cast<cl_uint>(rowBounds[i].Y())}};
    FrameBuffer boundsBuffer, output;
    boundsBuffer.handle = MakeBuffer(cl.context, CL_MEM_READ_ONLY, sizeof(cl_uint2) * rows);
    if (!boundsBuffer.handle ||
        !Write(cl.queue, boundsBuffer.handle, sizeof(cl_uint2) * rows, bounds.data()))
        return false;

    mVMatrix viewInverse = stuff.projection * stuff.modelView;
    viewInverse.Inverse();
    mVMatrix placeInverse = volume.GetTransform(stuff.transformFlag);
    placeInverse.Inverse();

    // The box of the slices kept, within the volume: a trim range read from a file may pass
    // the volume's ends.
    int dims[3];
    volume.GetDimension(dims[0], dims[1], dims[2]);
    mVBox pixelBox;
    volume.CalculatePixelBox(pixelBox);
    cl_int3 boxMin, boxMax;
    for (int i = 0; i < 3; ++i)
    {
        const double high = dims[i] - 1.0;
        boxMin.s[i] = static_cast<cl_int>(std::min(std::max(pixelBox.GetMinPnt()[i], 0.0), high));
        boxMax.s[i] = static_cast<cl_int>(std::min(std::max(pixelBox.GetMaxPnt()[i], 0.0), high));
    }
    boxMin.s[3] = boxMax.s[3] = 0;

    const size_t pixels = static_cast<size_t>(width) * rows;
    output.handle = MakeBuffer(cl.context, CL_MEM_WRITE_ONLY, sizeof(cl_float4) * pixels);
    std::vector<cl_float4>& colors = cl.colors;
    colors.assign(pixels, cl_float4{{0.0f, 0.0f, 0.0f, 0.0f}});
    if (!output.handle ||
        !Write(cl.queue, output.handle, sizeof(cl_float4) * pixels, colors.data()))
        return false;

    const cl_uint rowCount = static_cast<cl_uint>(rows);
    const cl_int2 volumeSize = {{dims[0], dims[1]}};
    const cl_float16 projMat = RowMajorFloats(viewInverse);
    const cl_float16 transMatInv = RowMajorFloats(placeInverse);
    const cl_int4 viewport = {
        {stuff.viewport[0], stuff.viewport[1], stuff.viewport[2], stuff.viewport[3]}};
    const cl_float3 offset = {{static_cast<float>(stuff.volumeOffset[0]),
                               static_cast<float>(stuff.volumeOffset[1]),
                               static_cast<float>(stuff.volumeOffset[2]), 0.0f}};
    const cl_uint2 origin = {
        {static_cast<cl_uint>(stuff.imageOrigin.X()), static_cast<cl_uint>(stuff.imageOrigin.Y())}};
    const cl_float3 rayDir = {{static_cast<float>(stuff.rayDir[0]),
                               static_cast<float>(stuff.rayDir[1]),
                               static_cast<float>(stuff.rayDir[2]), 0.0f}};
    const cl_float stepRatio = 0.6f;
    const cl_int spanAxis = stuff.longestAxis;
    const cl_int2 imageSize = {{width, rows}};
    const cl_float3 scale = {{static_cast<float>(1.0 / spacing[0]),
                              static_cast<float>(1.0 / spacing[1]),
                              static_cast<float>(1.0 / spacing[2]), 0.0f}};
    const cl_float adjust = static_cast<float>(stuff.adjustRatio);
    const struct
    {
        size_t size;
        const void* value;
    } args[] = {
        {sizeof(cl_mem), &cl.volume},     {sizeof(cl_mem), &cl.opacityTable},
        {sizeof(cl_mem), &cl.colorTable}, {sizeof(cl_mem), &boundsBuffer.handle},
        {sizeof rowCount, &rowCount},     {sizeof volumeSize, &volumeSize},
        {sizeof projMat, &projMat},       {sizeof transMatInv, &transMatInv},
        {sizeof viewport, &viewport},     {sizeof offset, &offset},
        {sizeof origin, &origin},         {sizeof rayDir, &rayDir},
        {sizeof boxMin, &boxMin},         {sizeof boxMax, &boxMax},
        {sizeof stepRatio, &stepRatio},   {sizeof spanAxis, &spanAxis},
        {sizeof imageSize, &imageSize},   {sizeof scale, &scale},
        {sizeof adjust, &adjust},         {sizeof(cl_mem), &output.handle},
    };
    for (cl_uint i = 0; i < std::size(args); ++i)
        if (Failed(clSetKernelArg(cl.kernel, i, args[i].size, args[i].value), "kernel argument"))
            return false;

    // Four quarters of 2 x 2 work groups.
    const size_t m = 2 * ((width + 3) / 4);
    const size_t n = 2 * ((rows + 3) / 4);
    const size_t global[2] = {m, n};
    const size_t local[2] = {2, 2};
    const size_t offsets[4][2] = {{0, 0}, {0, n}, {m, 0}, {m, n}};
    for (const auto& quarter : offsets)
    {
        cl_event event = nullptr;
        if (Failed(clEnqueueNDRangeKernel(cl.queue, cl.kernel, 2, quarter, global, local, 0,
                                          nullptr, &event),
                   "kernel launch") ||
            !Flush(cl.queue, event))
            return false;
    }

    cl_event event = nullptr;
    if (Failed(clEnqueueReadBuffer(cl.queue, output.handle, CL_FALSE, 0, sizeof(cl_float4) * pixels,
                                   colors.data(), 0, nullptr, &event),
               "read back") ||
        !Flush(cl.queue, event))
        return false;

    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < width; ++j)
        {
            const cl_float4& v = colors[static_cast<size_t>(i) * width + j];
            mVPixel pixel;
            if (v.s[3] > 0.0f)
            {
                pixel.r = ToByte(v.s[0]);
                pixel.g = ToByte(v.s[1]);
                pixel.b = ToByte(v.s[2]);
                pixel.a = ToByte(v.s[3]);
            }
            image.SetPixel(i, j, pixel);
        }
    return true;
}

void CbctClRenderer::Release()
{
    Impl& cl = *m_impl;
    for (cl_mem* buffer : {&cl.colorTable, &cl.opacityTable, &cl.volume})
        if (*buffer)
        {
            clReleaseMemObject(*buffer);
            *buffer = nullptr;
        }
    if (cl.program)
        clReleaseProgram(cl.program);
    if (cl.kernel)
        clReleaseKernel(cl.kernel);
    if (cl.queue)
        clReleaseCommandQueue(cl.queue);
    if (cl.context)
        clReleaseContext(cl.context);
    if (cl.device)
        clReleaseDevice(cl.device);
    cl.colors = std::vector<cl_float4>();
    cl.program = nullptr;
    cl.kernel = nullptr;
    cl.queue = nullptr;
    cl.context = nullptr;
    cl.device = nullptr;
}
