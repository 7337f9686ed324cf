/*
 * Reference results for reading DICOM test files: each constexpr row pairs a name with the grid
 * size, spacing and patient name, and with totals and a hash that stand in for the full voxel
 * data.
 */
#pragma once
// written by fixtures/dicom_expected.py (pydicom 2.3.1, numpy 1.24.2)

#include <cstdint>

namespace dicom_expected
{
struct Volume
{
    const char* name;
    int x, y, z;
    double spacingX, spacingY, spacingZ;
    const char* patientName;
    // bytes is x * y * z at one byte per voxel, so CT5N has 16 * 16 * 5 = 1280.
    uint64_t bytes, sum, fnv1a64;
};

constexpr Volume kVolumes[] = {
    {"CT5N", 16, 16, 5, 0.488281, 0.488281, 2.5, "Doe^Peter", 1280u, 58204u, 0xa46a3d088c94ebb1u},
    {"CT2N", 16, 16, 1, 0.596847, 0.545455, 650.181824, "Doe^Peter", 256u, 17118u, 0x6f07990a50c75be1u},
    {"MR_small", 64, 64, 1, 0.3125, 0.3125, 0.8, "CompressedSamples^MR1", 4096u, 328380u, 0xbd00c7386e785149u},
    {"JPGExtended", 256, 1024, 1, 2.26, 2.26, 1.0, "CompressedSamples^NM1", 262144u, 14062320u, 0x4275ce01051f6097u},
    {"image_dfl", 512, 512, 1, 1.0, 1.0, 1.0, "^^^^", 262144u, 15592062u, 0x14e8e5866c3eeb5bu},
};
} // namespace dicom_expected
