#pragma once
// The GPU half of the CBCT renderer: an OpenCL device, context and queue, the colour and
// opacity transfer tables, the uploaded 8-bit voxels and the kernel that casts one ray per
// render-image pixel and composites front to back. No OpenCL type is public.

#include "cbct/mVCbctExport.h"
#include "kit/mVScreenPoint.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class mVCbct;
class mVImage;
struct RenderStuff;

// One entry of the transfer tables: the voxel value and its colour and opacity, each 0..1.
struct CbctTransferEntry
{
    int32_t index = -1;
    double r = 0.0, g = 0.0, b = 0.0, a = 0.0;
};

// Device kinds the renderer looks for (the setting MOLVEX_OPENCL_DEVICE).
enum class CbctDeviceKind
{
    Gpu, // "gpu", the default
    Cpu, // "cpu"
    All, // "all": any device
};

// What the device choice knows of one device, in enumeration order.
struct CbctDeviceCandidate
{
    bool memoryKnown = false;  // the global-memory query succeeded
    uint64_t globalMemory = 0; // bytes
};

class MV_CBCT_EXPORT CbctClRenderer
{
public:
    CbctClRenderer();
    // Releases whatever is still held.
    ~CbctClRenderer();
    CbctClRenderer(const CbctClRenderer&) = delete;
    CbctClRenderer& operator=(const CbctClRenderer&) = delete;

    // Device, context, queue, transfer tables, the volume's voxels and the kernel; false at the
    // first failing step (the handles made so far stay until Release).
    bool Start(const mVCbct& volume);
    // One frame of volume into image (which must have the width of the render image and as
    // many rows as rowBounds); false on any OpenCL failure, the image then unchanged.
    bool Render(const mVCbct& volume, const std::vector<mVScreenPoint>& rowBounds,
                const RenderStuff& stuff, mVImage& image);
    // Releases every handle held.
    void Release();

    // The device kind named by a setting value: null, empty or "gpu" give Gpu, "cpu" Cpu,
    // "all" All; any other value gives Gpu (with a debug message).
    static CbctDeviceKind DeviceKindFromSetting(const char* value);
    // The candidate with the largest known global memory, the first among equals; -1 when no
    // memory is known.
    static int ChooseDevice(const std::vector<CbctDeviceCandidate>& candidates);
    // The 256 entries of the fixed colour and opacity ramp, with the opacity corrected for the
    // sample distance (a := 1 - (1 - a)^0.1 where a > 0.0001).
    static void BuildTransferTables(std::vector<CbctTransferEntry>& table);
    // The OpenCL C source of the ray-casting kernel "TraceScreen".
    static const std::string& KernelSource();

private:
    struct Impl;
    bool BuildKernel(const std::string& source, const char* name);
    std::unique_ptr<Impl> m_impl;
};
