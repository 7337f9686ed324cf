/*
 * Ray casts a voxel volume into an image on an OpenCL device. Start picks the device, uploads the
 * transfer tables and the voxels, and compiles the kernel; it has to succeed before Render can
 * draw. A frame then uploads the row bounds, zeroes the output, sets the kernel arguments,
 * launches the four quarters, and reads the colours back into the image. The handles in Impl live
 * from Start to Release, while the row bounds and output buffers last one frame. OpenCL failures
 * are logged where they occur and passed upwards as false or null.
 */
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

// True means the step went wrong and has been logged, so callers can wrap an OpenCL call and leave
// in a single condition.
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
    // Starting from a state other than CL_COMPLETE makes the loop query the event at least once.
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
        // OpenCL reports an abnormally ended command as a negative status. It would never turn
        // into CL_COMPLETE, so without this exit the loop would not end.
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

// Takes over the event: it is released on both paths, here or in WaitForEvent. The flush has to
// come before the polling, because a command still held back in the host's queue need not ever
// start, and its status would then never change.
bool Flush(cl_command_queue queue, cl_event event)
{
    if (Failed(clFlush(queue), "flush"))
    {
        clReleaseEvent(event);
        return false;
    }
    return WaitForEvent(event);
}

// The write is enqueued as non-blocking, so OpenCL may read the bytes after the enqueue call
// returns. Waiting on its event before returning is what lets callers pass vectors that go out of
// scope soon afterwards. If the enqueue fails there is no event to release.
bool Write(cl_command_queue queue, cl_mem buffer, size_t size, const void* bytes)
{
    cl_event event = nullptr;
    if (Failed(clEnqueueWriteBuffer(queue, buffer, CL_FALSE, 0, size, bytes, 0, nullptr, &event),
               "buffer write"))
        return false;
    return Flush(queue, event);
}

// Returns null after logging a failure. Otherwise the caller owns the handle and has to fill the
// buffer, whose contents start out undefined.
cl_mem MakeBuffer(cl_context context, cl_mem_flags flags, size_t size)
{
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(context, flags, size, nullptr, &status);
    return Failed(status, "buffer creation") ? nullptr : buffer;
}

// A frame's buffers, released when the frame ends.
struct FrameBuffer
{
    // Hand this struct on by reference: a copy would hold the same handle and release it a second
    // time.
    cl_mem handle = nullptr;
    ~FrameBuffer()
    {
        if (handle)
            clReleaseMemObject(handle);
    }
};

// Element (i, j) goes to position i * 4 + j, so row 1, column 2 lands in s[6]. The matrix must
// already be 4x4; the view matrices in RenderStuff are empty until they are set.
cl_float16 RowMajorFloats(const mVMatrix& m)
{
    cl_float16 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out.s[i * 4 + j] = static_cast<float>(m[i][j]);
    return out;
}

// Clamps before the conversion, since converting an out-of-range float to a byte is undefined. The
// fraction is cut off: 0.5 gives 127.5 and so 127, while 1.2 gives 255.
unsigned char ToByte(float v)
{
    return static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, v * 255.0f)));
}

// The kernel's rayStepRatio keeps its place in the argument list but is not read there: the ray
// step comes with the view settings.
constexpr cl_float kRayStepRatio = 0.6f;
// Work groups are this many work items on a side.
constexpr int kGroupSide = 2;

// The kernel's per-frame values, in its argument order and the host types of its parameters.
struct FrameValues
{
    cl_uint rowCount;
    cl_int2 volumeSize;
    // Despite its name this holds the inverse of projection times model view, which leads from the
    // screen back to the model.
    cl_float16 projMat;
    cl_float16 transMatInv;
    cl_int4 viewport;
    cl_float3 offset;
    cl_uint2 origin;
    // A cl_float3 on the host has the size of a cl_float4, so its initialisers carry a fourth
    // component of zero.
    cl_float3 rayDir;
    // Both corners are voxel indices and belong to the box.
    cl_int3 boxMin;
    cl_int3 boxMax;
    cl_float stepRatio;
    cl_int spanAxis;
    cl_int2 imageSize;
    // Voxels per millimetre, the reciprocal of the spacing: 0.25 mm gives 4.
    cl_float3 scale;
    cl_float adjust;
};

// The box of the slices kept, within the volume: a trim range read from a file may pass the
// volume's ends.
void KeptPixelBox(const mVCbct& volume, const int (&dims)[3], cl_int3& boxMin, cl_int3& boxMax)
{
    mVBox pixelBox;
    volume.CalculatePixelBox(pixelBox);
    for (int i = 0; i < 3; ++i)
    {
        // The last valid index on this axis. With 200 slices and a trim range of 20 to 250, the
        // box kept runs from 20 to 199.
        const double high = dims[i] - 1.0;
        boxMin.s[i] = static_cast<cl_int>(std::min(std::max(pixelBox.GetMinPnt()[i], 0.0), high));
        boxMax.s[i] = static_cast<cl_int>(std::min(std::max(pixelBox.GetMaxPnt()[i], 0.0), high));
    }
    // The host type has a fourth component that the loop does not reach; it is set so that no
    // indeterminate value is handed to the kernel.
    boxMin.s[3] = boxMax.s[3] = 0;
}

// The rays' chain from screen to voxels and the view settings of one frame of width x rows.
FrameValues MakeFrameValues(const mVCbct& volume, const RenderStuff& stuff, int width, int rows)
{
    // The product takes a model point to clip space, so its inverse undoes projection and model
    // view in one step. Inverse works in place, which is why both matrices here are local copies.
    mVMatrix viewInverse = stuff.projection * stuff.modelView;
    viewInverse.Inverse();
    mVMatrix placeInverse = volume.GetTransform(stuff.transformFlag);
    placeInverse.Inverse();
    int dims[3];
    volume.GetDimension(dims[0], dims[1], dims[2]);
    const mVVector& spacing = volume.GetPixelSpacing();

    FrameValues f;
    f.rowCount = static_cast<cl_uint>(rows);
    f.volumeSize = {{dims[0], dims[1]}};
    f.projMat = RowMajorFloats(viewInverse);
    f.transMatInv = RowMajorFloats(placeInverse);
    f.viewport = {{stuff.viewport[0], stuff.viewport[1], stuff.viewport[2], stuff.viewport[3]}};
    f.offset = {{static_cast<float>(stuff.volumeOffset[0]),
                 static_cast<float>(stuff.volumeOffset[1]),
                 static_cast<float>(stuff.volumeOffset[2]), 0.0f}};
    // The conversion to unsigned relies on an origin that is not negative; CbctWorker clamps the
    // box to the viewport before it sets one.
    f.origin = {
        {static_cast<cl_uint>(stuff.imageOrigin.X()), static_cast<cl_uint>(stuff.imageOrigin.Y())}};
    f.rayDir = {{static_cast<float>(stuff.rayDir[0]), static_cast<float>(stuff.rayDir[1]),
                 static_cast<float>(stuff.rayDir[2]), 0.0f}};
    KeptPixelBox(volume, dims, f.boxMin, f.boxMax);
    f.stepRatio = kRayStepRatio;
    f.spanAxis = stuff.longestAxis;
    f.imageSize = {{width, rows}};
    // Render has already turned away a spacing of zero or less, so these divisions are defined.
    f.scale = {{static_cast<float>(1.0 / spacing[0]), static_cast<float>(1.0 / spacing[1]),
                static_cast<float>(1.0 / spacing[2]), 0.0f}};
    f.adjust = static_cast<float>(stuff.adjustRatio);
    return f;
}

// Work items along one side of a quarter of the image: half the side, rounded up to whole work
// groups.
size_t QuarterSide(int side)
{
    // A side of 500 gives 503 / 4 = 125 groups and 250 items, so two quarters fit exactly. A side
    // of 501 gives 126 groups and 252 items, so two quarters span 504. The launches can thus run
    // up to three items past the image, whose true extent travels in imageSize.
    const int groups = (side + 2 * kGroupSide - 1) / (2 * kGroupSide);
    return static_cast<size_t>(kGroupSide * groups);
}

// The colours read back, row after row, into the image; a pixel without opacity stays
// transparent black.
void StoreColors(const std::vector<cl_float4>& colors, int width, int rows, mVImage& image)
{
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < width; ++j)
        {
            // The index is widened before the multiplication so that a large image does not
            // overflow an int. The vector must hold at least width x rows colours.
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
}
} // namespace

// Holds the OpenCL handles, so that their types stay within this source file. A null handle means
// not created or already released, which is how Render recognises a renderer without a kernel and
// how Release knows what to skip.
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

    // The steps of a frame; each false on an OpenCL failure.
    bool UploadRowBounds(const std::vector<mVScreenPoint>& rowBounds, FrameBuffer& buffer) const;
    // Has to run before ReadBack in each frame, because it also gives colors the frame's size.
    bool ClearOutput(size_t pixels, FrameBuffer& output);
    bool SetKernelArgs(const FrameValues& frame, cl_mem rowBounds, cl_mem output) const;
    bool LaunchInQuarters(int width, int rows) const;
    bool ReadBack(cl_mem output);
};

bool CbctClRenderer::Impl::UploadRowBounds(const std::vector<mVScreenPoint>& rowBounds,
                                           FrameBuffer& buffer) const
{
    // An empty row's last column -1 arrives as the largest unsigned value.
    const size_t rows = rowBounds.size();
    // The pairs are repacked into the unsigned type the kernel receives, one pair for each image
    // row.
    std::vector<cl_uint2> bounds(rows);
    for (size_t i = 0; i < rows; ++i)
        bounds[i] = {
            {static_cast<cl_uint>(rowBounds[i].X()), static_cast<cl_uint>(rowBounds[i].Y())}};
    buffer.handle = MakeBuffer(context, CL_MEM_READ_ONLY, sizeof(cl_uint2) * rows);
    return buffer.handle && Write(queue, buffer.handle, sizeof(cl_uint2) * rows, bounds.data());
}

// The output starts zeroed: a pixel whose ray ends early keeps the zero.
bool CbctClRenderer::Impl::ClearOutput(size_t pixels, FrameBuffer& output)
{
    // Write-only describes the kernel's access; the host may still fill the buffer and read it
    // back.
    output.handle = MakeBuffer(context, CL_MEM_WRITE_ONLY, sizeof(cl_float4) * pixels);
    // The same vector first supplies the zeros for the upload and later receives the result. Its
    // size determines how many bytes ReadBack asks for.
    colors.assign(pixels, cl_float4{{0.0f, 0.0f, 0.0f, 0.0f}});
    return output.handle && Write(queue, output.handle, sizeof(cl_float4) * pixels, colors.data());
}

bool CbctClRenderer::Impl::SetKernelArgs(const FrameValues& f, cl_mem rowBounds,
                                         cl_mem output) const
{
    // The position in this table is the kernel's argument index, so an entry may move only
    // together with the kernel's parameter list. Buffers are passed as the address of their
    // handle, other values as the address of the value.
    const struct
    {
        size_t size;
        const void* value;
    } args[] = {
        {sizeof(cl_mem), &volume},          {sizeof(cl_mem), &opacityTable},
        {sizeof(cl_mem), &colorTable},      {sizeof(cl_mem), &rowBounds},
        {sizeof f.rowCount, &f.rowCount},   {sizeof f.volumeSize, &f.volumeSize},
        {sizeof f.projMat, &f.projMat},     {sizeof f.transMatInv, &f.transMatInv},
        {sizeof f.viewport, &f.viewport},   {sizeof f.offset, &f.offset},
        {sizeof f.origin, &f.origin},       {sizeof f.rayDir, &f.rayDir},
        {sizeof f.boxMin, &f.boxMin},       {sizeof f.boxMax, &f.boxMax},
        {sizeof f.stepRatio, &f.stepRatio}, {sizeof f.spanAxis, &f.spanAxis},
        {sizeof f.imageSize, &f.imageSize}, {sizeof f.scale, &f.scale},
        {sizeof f.adjust, &f.adjust},       {sizeof(cl_mem), &output},
    };
    // The whole list is set anew for each frame, since the row bounds and output buffers of the
    // previous frame are gone. OpenCL copies the values during the call, so the pointers need not
    // outlive it.
    for (cl_uint i = 0; i < std::size(args); ++i)
        if (Failed(clSetKernelArg(kernel, i, args[i].size, args[i].value), "kernel argument"))
            return false;
    return true;
}

// One launch per quarter of the image, each waited for, so a frame is four short launches
// rather than one long one.
bool CbctClRenderer::Impl::LaunchInQuarters(int width, int rows) const
{
    // For an image of 501 x 300, m is 252 and n is 150, so the quarters start at (0, 0), (0, 150),
    // (252, 0) and (252, 150). The launch offset is part of the kernel's global ids, so these
    // count across the whole image. Both sides are multiples of the group side, as an explicit
    // local size requires.
    const size_t m = QuarterSide(width);
    const size_t n = QuarterSide(rows);
    const size_t global[2] = {m, n};
    const size_t local[2] = {kGroupSide, kGroupSide};
    const size_t offsets[4][2] = {{0, 0}, {0, n}, {m, 0}, {m, n}};
    for (const auto& quarter : offsets)
    {
        cl_event event = nullptr;
        if (Failed(clEnqueueNDRangeKernel(queue, kernel, 2, quarter, global, local, 0, nullptr,
                                          &event),
                   "kernel launch") ||
            !Flush(queue, event))
            return false;
    }
    return true;
}

// Overwrites colors with the kernel's output and waits until the transfer is over, so the vector
// may be read as soon as this returns true.
bool CbctClRenderer::Impl::ReadBack(cl_mem output)
{
    cl_event event = nullptr;
    return !Failed(clEnqueueReadBuffer(queue, output, CL_FALSE, 0,
                                       sizeof(cl_float4) * colors.size(), colors.data(), 0, nullptr,
                                       &event),
                   "read back") &&
           Flush(queue, event);
}

// Gathers the devices of the wanted kind across the platforms and leaves the choice to
// ChooseDevice. Null means that no platform or no suitable device was found; Start logs that case.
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
        // A platform without a device of this kind reports an error rather than a count of zero.
        // That is an ordinary case, so the search goes on with the next platform.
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
            // Both vectors grow together, so the index ChooseDevice returns for a candidate also
            // finds its device.
            devices.push_back(device);
            candidates.push_back(candidate);
        }
    }
    const int chosen = ChooseDevice(candidates);
    return chosen < 0 ? nullptr : devices[chosen];
}

CbctClRenderer::CbctClRenderer() : m_impl(std::make_unique<Impl>()) {}

// Defined here, where Impl is a complete type, as the unique_ptr needs to delete it. An earlier
// Release does no harm because it leaves the handles null.
CbctClRenderer::~CbctClRenderer()
{
    Release();
}

// The comparison is exact and case-sensitive. A null or empty value selects the GPU silently, an
// unknown one does so with a message.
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

// The device with the most global memory wins, and on a tie the earlier one stays because the
// comparison is strict. With memories of 4, unknown, 8 and 8 the result is index 2. It is -1 if
// the list is empty or no memory size is known.
int CbctClRenderer::ChooseDevice(const std::vector<CbctDeviceCandidate>& candidates)
{
    int chosen = -1;
    for (size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i].memoryKnown &&
            (chosen < 0 || candidates[i].globalMemory > candidates[chosen].globalMemory))
            chosen = static_cast<int>(i);
    return chosen;
}

// Fills one entry for each possible byte value by interpolating linearly between neighbouring ramp
// points. Value 90 lies halfway between 80 and 100, so its red is 0.454 and its opacity 0.2 before
// the correction at the end. The ramp must rise strictly and stop at 255, or the indices would
// leave the table.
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
    // The segments below start one past their left point, so entry 0 has to be set separately.
    table[0] = entry(0, kRamp[0], kRamp[0], 0.0);
    for (size_t k = 0; k + 1 < std::size(kRamp); ++k)
    {
        const int g = static_cast<int>(kRamp[k][0]);
        const int f = static_cast<int>(kRamp[k + 1][0]);
        for (int i = 1; i <= f - g; ++i)
            table[g + i] = entry(g + i, kRamp[k], kRamp[k + 1], static_cast<double>(i) / (f - g));
    }
    // Turns each opacity into that of a thinner layer: ten such layers on top of one another give
    // the ramp's value again. An opacity of 0.9 becomes 1 - 0.1^0.1, about 0.206. Entries that are
    // practically transparent are left as they are.
    for (CbctTransferEntry& e : table)
        if (e.a > 0.0001)
            e.a = 1.0 - std::pow(1.0 - e.a, 0.1);
}

// The order matters: the context needs the device, the queue needs both, and the uploads need the
// queue. On failure, whatever was created so far stays in Impl until Release. Release is also
// needed before a second Start, which overwrites the handles.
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
        // The fourth component stays zero because opacity travels in a table of its own.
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

    // The size is used directly as a byte count. An empty volume is turned away here because
    // OpenCL does not create buffers of size zero.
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

// Needs the context and device that Start has set. The source is passed with its length, so it is
// not searched for a terminating zero.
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
        // The query gets one byte less than the buffer holds, so the last byte stays zero and the
        // log can be printed as a C string.
        std::vector<char> log(65536, '\0');
        clGetProgramBuildInfo(cl.program, cl.device, CL_PROGRAM_BUILD_LOG, log.size() - 1,
                              log.data(), nullptr);
        std::cerr << log.data() << '\n';
        return false;
    }
    cl.kernel = clCreateKernel(cl.program, name, &status);
    return !Failed(status, "kernel creation");
}

// Needs an image with one row per entry of rowBounds and a positive spacing on all three axes. The
// image is written only after the read back has succeeded; on false it is unchanged.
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

    FrameBuffer bounds, output;
    if (!cl.UploadRowBounds(rowBounds, bounds))
        return false;
    const FrameValues frame = MakeFrameValues(volume, stuff, width, rows);
    // The chain runs from left to right and stops at the first failure. ClearOutput must come
    // first, because it creates the handle that the later calls pass on.
    if (!cl.ClearOutput(static_cast<size_t>(width) * rows, output) ||
        !cl.SetKernelArgs(frame, bounds.handle, output.handle) ||
        !cl.LaunchInQuarters(width, rows) || !cl.ReadBack(output.handle))
        return false;
    StoreColors(cl.colors, width, rows, image);
    return true;
}

// Can be called repeatedly and after a Start that failed halfway, since null handles are skipped
// and the others are nulled afterwards. The objects made from the context are released before the
// context itself.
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
    // Assigning a fresh vector gives the memory back, whereas clear would keep its capacity.
    cl.colors = std::vector<cl_float4>();
    cl.program = nullptr;
    cl.kernel = nullptr;
    cl.queue = nullptr;
    cl.context = nullptr;
    cl.device = nullptr;
}
