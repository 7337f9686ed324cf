// CBCT: loading a series of 200 slices of 512 x 512 (raw, RLE and JPEG lossless) beside
// DCMTK's decode of the same files alone, with the peak of heap memory; and an 800 x 800 ray
// cast of a 256^3 volume on the OpenCL device beside a plain prototype host of the same kernel
// (one launch, buffers kept, no row bounds) in the same run. The series are written with
// DCMTK's encoders into a temporary folder first. The OpenCL device is PoCL on the CPU unless
// MOLVEX_OPENCL_DEVICE says otherwise; PoCL uses every core.
#include "cbct/CbctClRenderer.h"
#include "cbct/CbctWorker.h"
#include "cbct/DcmFileCommand.h"
#include "core/model/mVCbct.h"
#include "kit/mVImage.h"

#include <CL/cl.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <filesystem>
#include <malloc.h>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

// Heap bytes in use and their peak, counted through operator new (DCMTK's and ours).
namespace
{
// Both counters hold the allocator's usable block sizes, not the requested sizes. Memory taken
// straight from malloc, without operator new, is not counted.
std::atomic<int64_t> g_heapNow{0};
std::atomic<int64_t> g_heapPeak{0};

// Backs every operator new below. A request for 0 bytes becomes 1, because malloc(0) may return
// null and that would be mistaken for running out of memory.
void* Allocate(size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    const int64_t now = g_heapNow += static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = g_heapPeak.load();
    // Raises the peak without a lock. A failed exchange reloads peak with the value another thread
    // stored, so the loop ends either when this total is written or when a higher one is already
    // there.
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now))
    {
    }
    return p;
}

void Free(void* p) noexcept
{
    if (!p)
        return;
    // The size must be read before the block is freed. It is the same figure Allocate added, so
    // the running total balances without a header in front of each block.
    g_heapNow -= static_cast<int64_t>(malloc_usable_size(p));
    std::free(p);
}
} // namespace

void* operator new(size_t size)
{
    return Allocate(size);
}
void* operator new[](size_t size)
{
    return Allocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    // Operator new with nothrow must report failure as null, so the bad_alloc from Allocate is
    // caught here and must not leave this noexcept function.
    try
    {
        return Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return operator new(size, std::nothrow);
}
void operator delete(void* p) noexcept
{
    Free(p);
}
void operator delete[](void* p) noexcept
{
    Free(p);
}
void operator delete(void* p, size_t) noexcept
{
    Free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    Free(p);
}

namespace
{
namespace fs = std::filesystem;
constexpr int kSide = 512;
constexpr int kSlices = 200;

// The stored value of the series at (x, y) of slice z: a smooth, 12-bit field.
Sint16 Stored(int x, int y, int z)
{
    // The values run from -1000 to 1799. For example, (3, 0, 7) gives -1000 + (9 + 0 + 49) % 2800
    // = -942. Both load benchmarks compare a decoded pixel with this formula, so a change here
    // alters the files and the checks together.
    return static_cast<Sint16>(-1000 + (x * 3 + y * 5 + z * 7) % 2800);
}

// Ends the process through std::abort, which runs no destructors, so after a failure the series
// folders stay in the temporary folder.
[[noreturn]] void Abort(const std::string& why)
{
    std::fprintf(stderr, "bench_cbct: %s\n", why.c_str());
    std::abort();
}

// One folder of 200 slices in the given transfer syntax, written once per run.
const std::string& Series(E_TransferSyntax syntax)
{
    // The benchmark library may call a benchmark function several times with different iteration
    // counts, so the folder is remembered per syntax. References into a std::map survive later
    // insertions, so callers may keep the returned string by reference.
    static std::map<int, std::string> s_folders;
    std::string& folder = s_folders[syntax];
    if (!folder.empty())
        return folder;
    // chooseRepresentation can only compress while an encoder for the target syntax is registered.
    // Both encoders are removed again once the last slice is written.
    DcmRLEEncoderRegistration::registerCodecs();
    DJEncoderRegistration::registerCodecs();
    // The process id keeps runs at the same time apart, and the syntax number keeps the three
    // series of one run apart.
    folder = (fs::temp_directory_path() / ("bench_cbct_" + std::to_string(getpid()) + "_" +
                                           std::to_string(static_cast<int>(syntax))))
                 .string();
    fs::create_directories(folder);
    std::vector<Sint16> pixels(kSide * kSide);
    for (int z = 0; z < kSlices; ++z)
    {
        DcmFileFormat file;
        DcmDataset* d = file.getDataset();
        d->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
        d->putAndInsertString(DCM_SOPInstanceUID,
                              ("1.2.826.0.1.3680043.2.1143.99." + std::to_string(z)).c_str());
        d->putAndInsertString(DCM_PatientName, "Bench^Series");
        // Slices lie 0.3 apart along z, from 0 for file 0 to 59.7 for file 199. LoadOurs relies on
        // this order when it expects file 199 as slice 0.
        d->putAndInsertString(DCM_ImagePositionPatient,
                              ("0\\0\\" + std::to_string(z * 0.3)).c_str());
        d->putAndInsertString(DCM_PixelSpacing, "0.3\\0.3");
        d->putAndInsertString(DCM_SliceThickness, "0.3");
        d->putAndInsertString(DCM_RescaleIntercept, "-1024");
        d->putAndInsertString(DCM_RescaleSlope, "1");
        d->putAndInsertUint16(DCM_SamplesPerPixel, 1);
        d->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
        d->putAndInsertUint16(DCM_Rows, kSide);
        d->putAndInsertUint16(DCM_Columns, kSide);
        d->putAndInsertUint16(DCM_BitsAllocated, 16);
        d->putAndInsertUint16(DCM_BitsStored, 16);
        d->putAndInsertUint16(DCM_HighBit, 15);
        d->putAndInsertUint16(DCM_PixelRepresentation, 1);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                pixels[y * kSide + x] = Stored(x, y, z);
        // DCMTK takes 16-bit pixel data as unsigned words, so the signed values are passed by
        // their bit patterns. The pixel representation of 1 set above tells readers to treat them
        // as signed.
        d->putAndInsertUint16Array(DCM_PixelData, reinterpret_cast<Uint16*>(pixels.data()),
                                   kSide * kSide);
        // The dataset starts out uncompressed, so explicit little endian needs no conversion. JPEG
        // is given a lossless parameter object, and RLE takes none.
        if (syntax == EXS_JPEGProcess14SV1)
        {
            DJ_RPLossless lossless;
            if (d->chooseRepresentation(syntax, &lossless).bad())
                Abort("the JPEG encoder failed");
        }
        else if (syntax != EXS_LittleEndianExplicit &&
                 d->chooseRepresentation(syntax, nullptr).bad())
            Abort("the RLE encoder failed");
        // Adding 1000 gives every name four digits, s1000 to s1199, so name order equals slice
        // order and slice 7 is s1007.dcm.
        const std::string path = folder + "/s" + std::to_string(1000 + z) + ".dcm";
        if (file.saveFile(path.c_str(), syntax).bad())
            Abort("cannot write " + path);
    }
    DJEncoderRegistration::cleanup();
    DcmRLEEncoderRegistration::cleanup();
    return folder;
}

void RemoveSeries()
{
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        if (entry.path().filename().string().rfind("bench_cbct_" + std::to_string(getpid()), 0) ==
            0)
            fs::remove_all(entry.path());
}

const char* SyntaxName(E_TransferSyntax syntax)
{
    return syntax == EXS_RLELossless        ? "rle"
           : syntax == EXS_JPEGProcess14SV1 ? "jpeg lossless"
                                            : "raw";
}

// Drops the peak to what is in use now, with the clock stopped. It runs at the start of each
// iteration, so the figure reported after the loop is the peak of the last iteration, not of the
// whole run.
void StartPeak(benchmark::State& state)
{
    state.PauseTiming();
    g_heapPeak = g_heapNow.load();
    state.ResumeTiming();
}

// Subtracts base, the heap in use just before the loop, so that buffers and results set up earlier
// do not count towards the peak. The shift by 20 turns bytes into MiB.
void ReportPeak(benchmark::State& state, int64_t base)
{
    state.counters["peak_MiB"] = static_cast<double>(g_heapPeak.load() - base) / (1 << 20);
}

// Loads the series once untimed and checks it before timing the same command. The check sits in
// its own block so that its result is freed before base is read; otherwise a whole volume would be
// counted in the baseline.
void LoadOurs(benchmark::State& state)
{
    const auto syntax = static_cast<E_TransferSyntax>(state.range(0));
    const std::string& folder = Series(syntax);
    {
        DcmFileCommand check(folder);
        if (!check.Execute())
            Abort("the series did not load");
        int x, y, z;
        check.GetResult()->GetDimension(x, y, z);
        // Slice 0 holds the greatest z (file 199), its row 0 the last stored row.
        const double v = std::trunc(Stored(5, kSide - 1, kSlices - 1) * (255.0 / 4831) +
                                    (-1024 + 1000) * (255.0 / 4831) + 0.5);
        // Worked through: Stored(5, 511, 199) is -1000 + 3963 % 2800 = 163. Less 24 that is 139,
        // times 255 / 4831 about 7.34, and with 0.5 added and the fraction cut off it gives 7. The
        // result is clamped to 0..255 and compared with voxel 5 of the first row.
        const uint8_t expected = v < 1 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v);
        if (x != kSide || y != kSide || z != kSlices || check.GetResult()->GetData()[5] != expected)
            Abort("the loaded series is wrong");
    }
    const int64_t base = g_heapNow.load();
    for (auto _ : state)
    {
        StartPeak(state);
        // The command lives inside the iteration, so releasing its result is part of the measured
        // time and each iteration starts without the previous volume.
        DcmFileCommand command(folder);
        benchmark::DoNotOptimize(command.Execute());
    }
    ReportPeak(state, base);
    state.SetLabel(std::string("load 200 slices ") + SyntaxName(syntax) + "|ours");
}

// DCMTK alone: every file loaded and its frame decoded into one reused buffer.
void LoadDcmtk(benchmark::State& state)
{
    const auto syntax = static_cast<E_TransferSyntax>(state.range(0));
    const std::string& folder = Series(syntax);
    // The directory is listed once, outside the timing. Its order is unspecified, which does not
    // matter because each file is decoded on its own.
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(folder))
        paths.push_back(entry.path().string());
    // Registered only after Series has returned, and needed because getUncompressedFrame finds the
    // decoder for a compressed syntax among the registered codecs.
    DcmRLEDecoderRegistration::registerCodecs();
    DJDecoderRegistration::registerCodecs();
    std::vector<Uint8> frame(kSide * kSide * 2);
    // Decodes one file into the shared frame buffer, overwriting the previous slice. The file
    // object is local, so only one dataset is held at a time and the peak reflects a single slice
    // rather than the series.
    const auto decode = [&](const std::string& path)
    {
        DcmFileFormat file;
        if (file.loadFile(path.c_str()).bad())
            return false;
        DcmElement* pixels = nullptr;
        if (file.getDataset()->findAndGetElement(DCM_PixelData, pixels).bad())
            return false;
        // Zero tells DCMTK that the first fragment of the frame is not known. The call updates
        // this value and fills in the colour model, and neither is used afterwards.
        Uint32 start = 0;
        OFString model;
        return pixels
            ->getUncompressedFrame(file.getDataset(), 0, start, frame.data(),
                                   static_cast<Uint32>(frame.size()), model)
            .good();
    };
    // Sample 3 of the frame is x = 3, y = 0 of slice 7, which must be -942. This catches a wrong
    // byte order or a codec that was not applied before any time is measured.
    if (!decode(folder + "/s1007.dcm") ||
        reinterpret_cast<Sint16*>(frame.data())[3] != Stored(3, 0, 7))
        Abort("DCMTK decoded a wrong frame");
    const int64_t base = g_heapNow.load();
    for (auto _ : state)
    {
        StartPeak(state);
        for (const std::string& path : paths)
            if (!decode(path))
                Abort("DCMTK failed on " + path);
    }
    ReportPeak(state, base);
    DJDecoderRegistration::cleanup();
    DcmRLEDecoderRegistration::cleanup();
    state.SetLabel(std::string("load 200 slices ") + SyntaxName(syntax) + "|dcmtk decode");
}

// The argument carries the transfer syntax as an integer, which the function casts back. Wall time
// is reported, so work done on other threads is not missed.
BENCHMARK(LoadOurs)
    ->Arg(EXS_LittleEndianExplicit)
    ->Arg(EXS_RLELossless)
    ->Arg(EXS_JPEGProcess14SV1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(LoadDcmtk)
    ->Arg(EXS_LittleEndianExplicit)
    ->Arg(EXS_RLELossless)
    ->Arg(EXS_JPEGProcess14SV1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// --- ray cast --------------------------------------------------------------------------------

constexpr int kVolumeSide = 256;
constexpr int kView = 800;

mVMatrix Matrix(const double values[16])
{
    mVMatrix m;
    m.Set(4, 4, values);
    return m;
}

// A skull-like shell with a softer core, spacing 2.8 mm: the box spans most of the view.
mVCbct& Volume()
{
    static std::unique_ptr<mVCbct> s_volume;
    if (s_volume)
        return *s_volume;
    s_volume = std::make_unique<mVCbct>();
    s_volume->SetDimension(kVolumeSide, kVolumeSide, kVolumeSide);
    s_volume->SetPixelSpacing(2.8, 2.8, 2.8);
    auto voxels = std::make_unique<uint8_t[]>(static_cast<size_t>(s_volume->GetDataSize()));
    // Distances are measured in voxels from the centre at 128. Voxel (238, 128, 128) has r = 110
    // and lies in the shell with 200; the centre gets 70 + 384 % 40 = 94; the corners lie beyond
    // 120 and get 10.
    const double c = kVolumeSide / 2.0;
    for (int z = 0; z < kVolumeSide; ++z)
        for (int y = 0; y < kVolumeSide; ++y)
            for (int x = 0; x < kVolumeSide; ++x)
            {
                const double r =
                    std::sqrt((x - c) * (x - c) + (y - c) * (y - c) + (z - c) * (z - c));
                const uint8_t v = r > 120   ? 10
                                  : r > 100 ? 200
                                            : static_cast<uint8_t>(70 + (x + y + z) % 40);
                // x runs fastest, then y, then z.
                voxels[(static_cast<size_t>(z) * kVolumeSide + y) * kVolumeSide + x] = v;
            }
    s_volume->SetImageData(std::move(voxels));
    return *s_volume;
}

// Copies the 3 x 3 rotation into the upper left of a 4 x 4 identity, so the view turns the volume
// without moving it.
mVMatrix ModelView()
{
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(mVVector(1, 1, 0), 0.5);
    mVMatrix m(4, 4);
    m.SetIdentity();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j];
    return m;
}

mVMatrix Projection()
{
    // A parallel projection: x and y from -400 to 400 map to -1..1, and w stays 1. One model unit
    // is thus one pixel of the 800-pixel view, and the box edge of 256 * 2.8 = 716.8 fits within
    // it before rotation.
    const double h = kView / 2.0, d = 2000.0;
    const double p[16] = {1 / h, 0, 0, 0, 0, 1 / h, 0, 0, 0, 0, -1 / d, 0, 0, 0, 0, 1};
    return Matrix(p);
}

// Draws one frame with the type and view set anew, so both ray-cast benchmarks see the same
// picture. Building the matrices is part of the time measured for our renderer.
void RenderOnce(CbctWorker& worker)
{
    worker.SetRenderType(CbctRenderFull);
    worker.SetViewStuff(ModelView(), Projection(), mVScreenPoint(0, 0), kView, kView);
    worker.Render();
}

// The prototype: the same kernel, every pixel of the image in one launch, buffers made once.
class Prototype
{
public:
    // Builds everything a frame needs from the state of a worker that has already rendered. Call
    // it once per object and before Render: a second call would append new buffers while the
    // arguments still bind the first four. On false, the destructor releases whatever was created.
    bool Start(const RenderStuff& stuff, const mVCbct& volume, int width, int height)
    {
        m_width = width;
        m_height = height;
        cl_platform_id platform;
        cl_uint count = 0;
        if (clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0 ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &m_device, nullptr) != CL_SUCCESS)
            return false;
        cl_int e = CL_SUCCESS;
        m_context = clCreateContext(nullptr, 1, &m_device, nullptr, nullptr, &e);
        m_queue = clCreateCommandQueue(m_context, m_device, 0, &e);
        const std::string& source = CbctClRenderer::KernelSource();
        const char* text = source.c_str();
        m_program = clCreateProgramWithSource(m_context, 1, &text, nullptr, &e);
        if (clBuildProgram(m_program, 1, &m_device, nullptr, nullptr, nullptr) != CL_SUCCESS)
            return false;
        m_kernel = clCreateKernel(m_program, "TraceScreen", &e);
        std::vector<CbctTransferEntry> table;
        CbctClRenderer::BuildTransferTables(table);
        // The kernel takes opacity and colour as separate tables of 256 entries, one per voxel
        // value, so the shared transfer table is split here.
        std::vector<cl_float4> colors(256);
        std::vector<cl_float> alphas(256);
        for (int i = 0; i < 256; ++i)
        {
            colors[i] = {{float(table[i].r), float(table[i].g), float(table[i].b), 0.0f}};
            alphas[i] = float(table[i].a);
        }
        // The host data is copied when the buffer is created, so the local vectors may go out of
        // scope after Start. The const_cast only satisfies the signature of the OpenCL call.
        const auto buffer = [&](size_t size, const void* data)
        {
            return clCreateBuffer(m_context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, size,
                                  const_cast<void*>(data), &e);
        };
        // The order of these pushes is the order of kernel arguments 0 to 3: voxels, opacities,
        // colours and row bounds.
        m_buffers.push_back(buffer(static_cast<size_t>(volume.GetDataSize()), volume.GetData()));
        m_buffers.push_back(buffer(sizeof(cl_float) * 256, alphas.data()));
        m_buffers.push_back(buffer(sizeof(cl_float4) * 256, colors.data()));
        // Every row spans its full width, 0 to 799 for an 800-pixel image, so no pixel is skipped
        // by the bounds.
        std::vector<cl_uint2> bounds(height, cl_uint2{{0, cl_uint(width - 1)}});
        m_buffers.push_back(buffer(sizeof(cl_uint2) * height, bounds.data()));
        m_output = clCreateBuffer(m_context, CL_MEM_WRITE_ONLY, sizeof(cl_float4) * width * height,
                                  nullptr, &e);
        // Kept as the fifth entry so that the destructor frees it with the others. The argument
        // loop below stops at four, because the output is bound last.
        m_buffers.push_back(m_output);

        // Works on a copy and inverts it, giving the matrix that leads from projected coordinates
        // back to the model.
        mVMatrix viewInverse = stuff.projection * stuff.modelView;
        viewInverse.Inverse();
        cl_float16 proj, trans;
        for (int i = 0; i < 16; ++i)
        {
            // Flattened row by row: i = 6 is row 1, column 2. The second matrix is the identity,
            // since i % 5 is 0 only at 0, 5, 10 and 15.
            proj.s[i] = float(viewInverse[i / 4][i % 4]);
            trans.s[i] = i % 5 == 0 ? 1.0f : 0.0f;
        }
        int dims[3];
        volume.GetDimension(dims[0], dims[1], dims[2]);
        const cl_uint rows = height;
        const cl_int2 size = {{dims[0], dims[1]}};
        const cl_int4 viewport = {
            {stuff.viewport[0], stuff.viewport[1], stuff.viewport[2], stuff.viewport[3]}};
        // On the host cl_float3 has the size of cl_float4, as a kernel float3 does, hence the
        // fourth value of 0.
        const cl_float3 offset = {{float(stuff.volumeOffset[0]), float(stuff.volumeOffset[1]),
                                   float(stuff.volumeOffset[2]), 0}};
        const cl_uint2 origin = {{cl_uint(stuff.imageOrigin.X()), cl_uint(stuff.imageOrigin.Y())}};
        const cl_float3 dir = {
            {float(stuff.rayDir[0]), float(stuff.rayDir[1]), float(stuff.rayDir[2]), 0}};
        // Both corners are inclusive voxel indices, 0 to 255 on each axis here.
        const cl_int3 lo = {{0, 0, 0, 0}}, hi = {{dims[0] - 1, dims[1] - 1, dims[2] - 1, 0}};
        const cl_float ratio = 0.6f, adjust = 0.0f;
        const cl_int axis = stuff.longestAxis;
        const cl_int2 image = {{width, height}};
        const mVVector& sp = volume.GetPixelSpacing();
        // Voxels per unit of length: a spacing of 2.8 gives about 0.357.
        const cl_float3 scale = {{float(1 / sp[0]), float(1 / sp[1]), float(1 / sp[2]), 0}};
        // The index runs on through all 20 arguments, so these calls must follow the parameter
        // order of TraceScreen. OpenCL checks sizes, not meaning: swapping two arguments of equal
        // size would succeed and draw a wrong image. Values are copied by each call, so the locals
        // need not outlive Start.
        int i = 0;
        bool ok = true;
        for (int b = 0; b < 4; ++b)
            ok &= clSetKernelArg(m_kernel, i++, sizeof(cl_mem), &m_buffers[b]) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof rows, &rows) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof size, &size) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof proj, &proj) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof trans, &trans) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof viewport, &viewport) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof offset, &offset) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof origin, &origin) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof dir, &dir) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof lo, &lo) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof hi, &hi) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof ratio, &ratio) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof axis, &axis) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof image, &image) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof scale, &scale) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof adjust, &adjust) == CL_SUCCESS;
        ok &= clSetKernelArg(m_kernel, i++, sizeof(cl_mem), &m_output) == CL_SUCCESS;
        m_colors.resize(static_cast<size_t>(width) * height);
        return ok;
    }

    // One frame into image (RGBA bytes).
    bool Render(std::vector<mVPixel>& image)
    {
        const cl_float4 zero = {{0, 0, 0, 0}};
        const size_t global[2] = {size_t(m_width), size_t(m_height)};
        // The output buffer is reused, so it is cleared first; a pixel the kernel left unwritten
        // would otherwise show the previous frame. The queue was created in order, so fill, launch
        // and read follow one another without events, and the blocking read returns only when the
        // frame is in m_colors.
        if (clEnqueueFillBuffer(m_queue, m_output, &zero, sizeof zero, 0,
                                sizeof(cl_float4) * m_colors.size(), 0, nullptr,
                                nullptr) != CL_SUCCESS ||
            clEnqueueNDRangeKernel(m_queue, m_kernel, 2, nullptr, global, nullptr, 0, nullptr,
                                   nullptr) != CL_SUCCESS ||
            clEnqueueReadBuffer(m_queue, m_output, CL_TRUE, 0, sizeof(cl_float4) * m_colors.size(),
                                m_colors.data(), 0, nullptr, nullptr) != CL_SUCCESS)
            return false;
        image.resize(m_colors.size());
        // Clamps to 0..255 and cuts off the fraction: 0.5 becomes 127 and 1.2 becomes 255.
        const auto byte = [](float v)
        { return static_cast<unsigned char>(std::min(255.0f, std::max(0.0f, v * 255.0f))); };
        for (size_t i = 0; i < m_colors.size(); ++i)
        {
            const cl_float4& v = m_colors[i];
            image[i] = v.s[3] > 0 ? mVPixel{byte(v.s[0]), byte(v.s[1]), byte(v.s[2]), byte(v.s[3])}
                                  : mVPixel{};
        }
        return true;
    }

    // The handles are tested because Start may have stopped early. The output buffer is freed
    // through the list and must not be released a second time.
    ~Prototype()
    {
        for (cl_mem b : m_buffers)
            clReleaseMemObject(b);
        if (m_kernel)
            clReleaseKernel(m_kernel);
        if (m_program)
            clReleaseProgram(m_program);
        if (m_queue)
            clReleaseCommandQueue(m_queue);
        if (m_context)
            clReleaseContext(m_context);
    }

private:
    int m_width = 0, m_height = 0;
    cl_device_id m_device = nullptr;
    cl_context m_context = nullptr;
    cl_command_queue m_queue = nullptr;
    cl_program m_program = nullptr;
    cl_kernel m_kernel = nullptr;
    // A second handle to the last entry of m_buffers, which is the one that gets released.
    cl_mem m_output = nullptr;
    std::vector<cl_mem> m_buffers;
    // Host copy of the output. Start sets its size, and Render derives the fill and read sizes
    // from it.
    std::vector<cl_float4> m_colors;
};

// The render service on the bench volume, with its first frame drawn.
CbctWorker& StartedWorker()
{
    // The final 0 keeps a value the user has already set. It comes before the worker is started,
    // so that the choice is in place by then.
    setenv("MOLVEX_OPENCL_DEVICE", "cpu", 0);
    CbctWorker& worker = *CbctWorker::GetInstance();
    // The volume is a function static, so the pointer stays valid from one benchmark to the next.
    worker.SetTarget(&Volume());
    if (!worker.StartRender())
        Abort("the ray caster did not start");
    // The first frame is drawn here, untimed, so that callers find an image and the render state
    // that Prototype::Start reads.
    RenderOnce(worker);
    return worker;
}

// Our frame: the render service with its row bounds and quarter launches.
void RayCastOurs(benchmark::State& state)
{
    CbctWorker& worker = StartedWorker();
    const mVImage* ours = worker.GetImage();
    if (!ours)
        Abort("the ray caster made no image");
    // Checked against the prototype's image of the same pixels: rows are pulled in by about
    // a pixel at the box's outline, so a thin rim may differ.
    Prototype prototype;
    std::vector<mVPixel> theirs;
    if (!prototype.Start(worker.GetRenderStuff(), Volume(), ours->Width(), ours->Height()) ||
        !prototype.Render(theirs))
        Abort("the prototype failed");
    int differ = 0, lit = 0;
    for (int i = 0; i < ours->Height(); ++i)
        for (int j = 0; j < ours->Width(); ++j)
        {
            const mVPixel& a = ours->GetPixel(i, j);
            const mVPixel& b = theirs[static_cast<size_t>(i) * ours->Width() + j];
            lit += a.a > 0;
            // Alpha and red may each be off by up to 2 levels before a pixel counts as different.
            differ += std::abs(a.a - b.a) > 2 || std::abs(a.r - b.r) > 2;
        }
    // For 800 x 800 pixels, at least 213333 must be lit and at most 6400 may differ. The first
    // condition keeps two blank images from passing as a match.
    if (lit < ours->Width() * ours->Height() / 3 || differ > ours->Width() * ours->Height() / 100)
        Abort("the ray-cast image differs from the prototype's");
    for (auto _ : state)
        RenderOnce(worker);
    // Each call begins with StartedWorker, so the worker is reset here for the next one.
    worker.Reset();
    state.SetLabel("ray cast 800x800 of 256^3|ours");
}

// The worker only supplies the view state and the image size. It is reset before the loop, since
// Start has already taken what it needs, and the untimed first Render absorbs first-launch costs
// and the sizing of the image.
void RayCastPrototype(benchmark::State& state)
{
    CbctWorker& worker = StartedWorker();
    Prototype prototype;
    std::vector<mVPixel> image;
    if (!prototype.Start(worker.GetRenderStuff(), Volume(), worker.GetImage()->Width(),
                         worker.GetImage()->Height()) ||
        !prototype.Render(image))
        Abort("the prototype failed");
    worker.Reset();
    for (auto _ : state)
        if (!prototype.Render(image))
            Abort("the prototype failed");
    state.SetLabel("ray cast 800x800 of 256^3|plain OpenCL prototype");
}

// Wall time matters here because the kernel runs on the device's own threads, which the CPU time
// of the calling thread would leave out.
BENCHMARK(RayCastOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RayCastPrototype)->Unit(benchmark::kMillisecond)->UseRealTime();

// Removes the series folders when the program ends.
struct Cleanup
{
    // Runs at normal exit, after the function statics created during the run are gone, the folder
    // map in Series among them. That is why RemoveSeries searches the temporary folder by name
    // instead of reading the map.
    ~Cleanup() { RemoveSeries(); }
} g_cleanup;
} // namespace
