#pragma once
// Volumes and views shared by the CBCT tests: volumes filled in code, and an orthographic view
// of one millimetre per pixel looking down the z axis.

#include "core/model/mVCbct.h"
#include "math/mVMatrix.h"

#include <cstring>
#include <functional>
#include <memory>

namespace cbct_test
{
// x by y by z voxels of spacing (sx, sy, sz), each set by value(x, y, z).
inline std::unique_ptr<mVCbct> MakeVolume(int x, int y, int z, double sx, double sy, double sz,
                                          const std::function<uint8_t(int, int, int)>& value)
{
    auto volume = std::make_unique<mVCbct>();
    volume->SetDimension(x, y, z);
    volume->SetPixelSpacing(sx, sy, sz);
    auto voxels = std::make_unique<uint8_t[]>(static_cast<size_t>(volume->GetDataSize()));
    for (int k = 0; k < z; ++k)
        for (int j = 0; j < y; ++j)
            for (int i = 0; i < x; ++i)
                voxels[(static_cast<size_t>(k) * y + j) * x + i] = value(i, j, k);
    volume->SetImageData(std::move(voxels));
    return volume;
}

inline mVMatrix Identity()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

// glOrtho(left, right, bottom, top, near, far), row-major.
inline mVMatrix Ortho(double l, double r, double b, double t, double n, double f)
{
    const double values[16] = {2 / (r - l),
                               0,
                               0,
                               -(r + l) / (r - l),
                               0,
                               2 / (t - b),
                               0,
                               -(t + b) / (t - b),
                               0,
                               0,
                               -2 / (f - n),
                               -(f + n) / (f - n),
                               0,
                               0,
                               0,
                               1};
    mVMatrix m;
    m.Set(4, 4, values);
    return m;
}

// One millimetre per pixel, the model's origin at the viewport's centre, depth range
// -depth..depth along z.
inline mVMatrix PixelOrtho(int width, int height, double depth = 1000.0)
{
    return Ortho(-width / 2.0, width / 2.0, -height / 2.0, height / 2.0, -depth, depth);
}
} // namespace cbct_test
