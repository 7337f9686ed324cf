/*
 * Checks the CBCT volume renderer at two levels: functions that read a device setting, choose a
 * device and build the transfer table, and whole renders through the shared CbctWorker whose
 * pixels are compared with values worked out by hand. Expected opacities are taken from the same
 * table the first level checks, so a failure there explains failures further down. A render test
 * fills a volume in code, passes it to Render and reads the pixels through Image, which may be
 * used only after Render returned true. The fixture resets the worker after each of these tests.
 */
#include "cbct/CbctClRenderer.h"

#include "CbctTestVolumes.h"
#include "cbct/CbctWorker.h"
#include "common/ParamNames.h"
#include "kit/mVImage.h"

#include <cmath>
#include <gtest/gtest.h>

using cbct_test::Identity;
using cbct_test::MakeVolume;
using cbct_test::PixelOrtho;

namespace
{
struct SettingCase
{
    const char* name;
    // Null stands for a setting that does not exist.
    const char* value;
    CbctDeviceKind kind;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// SettingCase; without it a failure would print the struct's raw bytes.
void PrintTo(const SettingCase& c, std::ostream* os)
{
    *os << c.name;
}

class CbctDeviceSetting : public ::testing::TestWithParam<SettingCase>
{
};

TEST_P(CbctDeviceSetting, NamesTheDeviceKind)
{
    EXPECT_EQ(CbctClRenderer::DeviceKindFromSetting(GetParam().value), GetParam().kind);
}

// Gpu is also the fallback: a null value and the unlisted word "GPU0" both give it.
INSTANTIATE_TEST_SUITE_P(Values, CbctDeviceSetting,
                         ::testing::Values(SettingCase{"unset", nullptr, CbctDeviceKind::Gpu},
                                           SettingCase{"empty", "", CbctDeviceKind::Gpu},
                                           SettingCase{"gpu", "gpu", CbctDeviceKind::Gpu},
                                           SettingCase{"cpu", "cpu", CbctDeviceKind::Cpu},
                                           SettingCase{"all", "all", CbctDeviceKind::All},
                                           SettingCase{"unknown", "GPU0", CbctDeviceKind::Gpu}),
                         test_common::ByName());

struct ChoiceCase
{
    const char* name;
    // Each candidate is a flag that tells whether its memory size is known, then that size in
    // bytes.
    std::vector<CbctDeviceCandidate> candidates;
    // Index into candidates, or -1 when none of them can be taken.
    int chosen;
};

void PrintTo(const ChoiceCase& c, std::ostream* os)
{
    *os << c.name;
}

class CbctDeviceChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(CbctDeviceChoice, TakesTheLargestKnownMemoryFirstAmongEquals)
{
    EXPECT_EQ(CbctClRenderer::ChooseDevice(GetParam().candidates), GetParam().chosen);
}

// The shift starts from a 64-bit one, so that products such as 8 * GiB, which is 2^33, do not
// overflow.
constexpr uint64_t GiB = uint64_t{1} << 30;
// A candidate of unknown size is passed over however large it claims to be: 8 GiB unknown loses to
// 1 GiB known, and alone it gives -1.
INSTANTIATE_TEST_SUITE_P(
    Candidates, CbctDeviceChoice,
    ::testing::Values(ChoiceCase{"none", {}, -1}, ChoiceCase{"onlyUnknown", {{false, 8 * GiB}}, -1},
                      ChoiceCase{"largerSecond", {{true, GiB}, {true, 2 * GiB}}, 1},
                      ChoiceCase{"equalTakesFirst", {{true, 2 * GiB}, {true, 2 * GiB}}, 0},
                      ChoiceCase{"unknownSkipped", {{false, 8 * GiB}, {true, GiB}}, 1},
                      ChoiceCase{"beyond32Bits", {{true, 5 * GiB}, {true, 4 * GiB}}, 0}),
    test_common::ByName());

TEST(CbctTransferTables, RampIsInterpolatedAndOpacityCorrected)
{
    std::vector<CbctTransferEntry> table;
    CbctClRenderer::BuildTransferTables(table);
    ASSERT_EQ(table.size(), 256u);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i].index, i);
    // The ramp starts with a step: 79 is still fully transparent, while 80 already has an opacity
    // of about 0.0105.
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(table[i].a, 0.0) << i;
    EXPECT_NEAR(table[90].r, 0.454, 1e-12);
    EXPECT_NEAR(table[90].g, 0.2335, 1e-12);
    EXPECT_NEAR(table[90].b, 0.0984, 1e-12);
    // The correction raises the transparency to the power 0.1. An opacity of 0.2 becomes 1 -
    // 0.8^0.1, about 0.0221; the values expected below for 80 and 255 agree with 0.1 and 0.9
    // before correction, 1 - 0.9^0.1 and 1 - 0.1^0.1.
    EXPECT_NEAR(table[90].a, 1.0 - std::pow(0.8, 0.1), 1e-12);
    EXPECT_NEAR(table[90].a, 0.0221, 1e-4);
    EXPECT_NEAR(table[80].a, 0.0105, 1e-4);
    EXPECT_NEAR(table[255].a, 0.2057, 1e-4);
    EXPECT_EQ(table[255].r, 1.0);
}

// Ray casts on the OpenCL device through the render service, with a view of one millimetre
// per pixel down the z axis: rays enter at the volume's top slice and sample slices Z-2 down
// to 1, one voxel apart.
class CbctRayCast : public ::testing::Test
{
protected:
    // SetTarget was given the address of a volume that dies with the test body, so the shared
    // worker must drop it before the next test.
    void TearDown() override { CbctWorker::GetInstance()->Reset(); }

    // Renders volume in full mode into a width x height view; false when the device failed.
    bool Render(mVCbct& volume, int width, int height, double depth = 1000.0, double adjust = 0.0)
    {
        CbctWorker* worker = CbctWorker::GetInstance();
        worker->SetTarget(&volume);
        if (!worker->StartRender())
            return false;
        // Written on every call, because the worker keeps the ratio between renders and a test may
        // render twice with different ones.
        worker->GetRenderStuff().adjustRatio = adjust;
        worker->SetRenderType(CbctRenderFull);
        worker->SetViewStuff(Identity(), PixelOrtho(width, height, depth), mVScreenPoint(0, 0),
                             width, height);
        worker->Render();
        return worker->GetImage() != nullptr;
    }

    // Refers to the image the worker holds now; a test that renders again and still needs the old
    // pixels has to copy them first.
    static const mVImage& Image() { return *CbctWorker::GetInstance()->GetImage(); }

    static double Opacity(int value)
    {
        std::vector<CbctTransferEntry> table;
        CbctClRenderer::BuildTransferTables(table);
        return static_cast<float>(table[value].a);
    }
};

struct SlabCase
{
    const char* name;
    int value;
    // Both ends are included. They must lie within 1 to 10, the slices that rays sample in a
    // volume of 12, or the count n below would be too high.
    int first, last; // slices
};

void PrintTo(const SlabCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the one of CbctRayCast.
class CbctUniformSlab : public CbctRayCast, public ::testing::WithParamInterface<SlabCase>
{
};

TEST_P(CbctUniformSlab, AlphaAndColourFollowTheCompositing)
{
    const SlabCase& c = GetParam();
    auto volume =
        MakeVolume(16, 16, 12, 1, 1, 1,
                   [&](int, int, int z) { return z >= c.first && z <= c.last ? c.value : 0; });
    ASSERT_TRUE(Render(*volume, 128, 128));
    const int n = c.last - c.first + 1;
    const double o = Opacity(c.value);
    // Each sampled slice lets (1 - o)^2 through. For faint80, n is 6 and 1 - o is 0.9^0.1, so
    // alpha is 1 - 0.9^1.2, about 0.119 or 30 of 255.
    const double alpha = 1.0 - std::pow(1.0 - o, 2 * n);
    double red = 0.0;
    // Sample k adds twice its opacity, dimmed by the k samples in front of it. This sums to
    // slightly more than alpha: a single slice gives 2o, against 2o - o^2 for alpha.
    for (int k = 0; k < n; ++k)
        red += 2.0 * o * std::pow(1.0 - o, 2 * k) * 1.0;
    std::vector<CbctTransferEntry> table;
    CbctClRenderer::BuildTransferTables(table);
    red *= table[c.value].r;
    // GetPixel takes the row, then the column, within the image cut to the volume's 16 x 16 screen
    // box, not within the 128 x 128 view; 8, 8 is its middle.
    const mVPixel& p = Image().GetPixel(8, 8);
    EXPECT_NEAR(p.a, std::min(255.0, alpha * 255.0), 1.0);
    EXPECT_NEAR(p.r, std::min(255.0, red * 255.0), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Values, CbctUniformSlab,
                         ::testing::Values(SlabCase{"faint80", 80, 3, 8},
                                           SlabCase{"mid120", 120, 2, 9},
                                           SlabCase{"thin150", 150, 5, 5}),
                         test_common::ByName());

// At value 255 a sample lets 0.1^0.2, about 0.63, through, so nine samples reach an alpha of about
// 251 and all fourteen about 254.6. The bound of 249 leaves room for a ray that stops early. Red
// gathers about 1.11 times alpha, passes 1 and is clamped to 255.
TEST_F(CbctRayCast, OpaqueBlockStopsEarlyAndSaturates)
{
    auto volume = MakeVolume(16, 16, 16, 1, 1, 1, [](int, int, int) { return 255; });
    ASSERT_TRUE(Render(*volume, 128, 128));
    const mVPixel& p = Image().GetPixel(8, 8);
    EXPECT_GE(p.a, 249);
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.g, 255);
    EXPECT_EQ(p.b, 255);
}

TEST_F(CbctRayCast, EmptyVolumeIsTransparent)
{
    auto volume = MakeVolume(16, 16, 16, 1, 1, 1, [](int, int, int) { return 0; });
    ASSERT_TRUE(Render(*volume, 128, 128));
    for (int i = 0; i < Image().Height(); ++i)
        for (int j = 0; j < Image().Width(); ++j)
            ASSERT_EQ(Image().GetPixel(i, j).a, 0) << i << "," << j;
}

// Dimensions and spacing alone are not enough: until SetImageData has supplied voxels, StartRender
// refuses.
TEST_F(CbctRayCast, VolumeWithoutVoxelsDoesNotStart)
{
    mVCbct volume;
    volume.SetDimension(4, 4, 4);
    volume.SetPixelSpacing(1, 1, 1);
    CbctWorker::GetInstance()->SetTarget(&volume);
    EXPECT_FALSE(CbctWorker::GetInstance()->StartRender());
}

TEST_F(CbctRayCast, AdjustRatioScalesValuesBeforeTheTable)
{
    // 70 lies in the transparent part of the ramp; with the ratio 0.5 it counts as 105.
    auto volume =
        MakeVolume(16, 16, 12, 1, 1, 1, [](int, int, int z) { return z >= 2 && z <= 9 ? 70 : 0; });
    ASSERT_TRUE(Render(*volume, 128, 128, 1000.0, 0.0));
    EXPECT_EQ(Image().GetPixel(8, 8).a, 0);
    ASSERT_TRUE(Render(*volume, 128, 128, 1000.0, 0.5));
    // Slices 2 to 9 are eight samples, each counted twice as in the uniform slabs.
    const double alpha = 1.0 - std::pow(1.0 - Opacity(105), 2 * 8);
    EXPECT_NEAR(Image().GetPixel(8, 8).a, alpha * 255.0, 1.0);
}

TEST_F(CbctRayCast, SphereCoversPiRSquaredPixels)
{
    const int size = 96;
    const double radius = 40.0, centre = size / 2.0;
    auto volume = MakeVolume(size, size, size, 1, 1, 1,
                             [&](int x, int y, int z)
                             {
                                 // The half moves each index to its voxel's centre, which makes
                                 // the sphere symmetric about 48, with 8 voxels to spare on each
                                 // side.
                                 const double dx = x + 0.5 - centre, dy = y + 0.5 - centre,
                                              dz = z + 0.5 - centre;
                                 return dx * dx + dy * dy + dz * dz <= radius * radius ? 200 : 0;
                             });
    ASSERT_TRUE(Render(*volume, 256, 256));
    int lit = 0;
    for (int i = 0; i < Image().Height(); ++i)
        for (int j = 0; j < Image().Width(); ++j)
            lit += Image().GetPixel(i, j).a > 0;
    const double area = 3.14159265359 * radius * radius;
    // At one pixel per square millimetre the disc has about 5027 pixels, so the tolerance is some
    // 25 of them along the edge.
    EXPECT_NEAR(lit, area, 0.005 * area);
}

TEST_F(CbctRayCast, RaysOutsideTheKeptSlabAreTransparent)
{
    auto volume = MakeVolume(16, 16, 16, 1, 1, 1, [](int, int, int) { return 255; });
    volume->SetTrimInfo(CBCT_SLICE_X, 4, 11);
    ASSERT_TRUE(Render(*volume, 128, 128));
    // Image column j looks along voxel x = j - 0.5; the box keeps x from 4 to 11.
    EXPECT_EQ(Image().GetPixel(8, 4).a, 0);
    // Column 5 looks along x 4.5, just inside the box, and column 4 along 3.5, just outside; at
    // the other end the same holds for 11 (10.5) and 12 (11.5).
    EXPECT_GE(Image().GetPixel(8, 5).a, 249);
    EXPECT_GE(Image().GetPixel(8, 11).a, 249);
    EXPECT_EQ(Image().GetPixel(8, 12).a, 0);
}

TEST_F(CbctRayCast, TrimRangeBeyondTheVolumeIsClamped)
{
    // The values run from 80 to 249, above the transparent part of the ramp, and change with the
    // slice, so sampling other slices would alter the alphas.
    auto volume = MakeVolume(16, 16, 16, 1, 1, 1,
                             [](int x, int y, int z)
                             { return static_cast<uint8_t>(80 + (x * 7 + y * 3 + z * 5) % 170); });
    ASSERT_TRUE(Render(*volume, 128, 128));
    // A copy, since the second Render replaces the worker's image.
    const mVImage whole = Image();
    // Has to act as the full range 0 to 15.
    volume->SetTrimInfo(CBCT_SLICE_Z, -50, 500);
    ASSERT_TRUE(Render(*volume, 128, 128));
    for (int i = 0; i < whole.Height(); ++i)
        for (int j = 0; j < whole.Width(); ++j)
            ASSERT_EQ(Image().GetPixel(i, j).a, whole.GetPixel(i, j).a) << i << "," << j;
}

TEST_F(CbctRayCast, BoxThroughTheNearPlaneTracesTheWholeViewport)
{
    // Depth range -6..6 inside a volume 15 mm deep: every corner lies beyond a plane. The
    // 5 x 3 image also needs the launch to cover odd sizes.
    auto volume = MakeVolume(16, 16, 16, 1, 1, 1, [](int, int, int) { return 255; });
    // The box reaches from -7.5 to 7.5 along z, so a depth of 6 leaves all of its corners outside
    // the planes.
    ASSERT_TRUE(Render(*volume, 5, 3, 6.0));
    ASSERT_EQ(Image().Width(), 5);
    ASSERT_EQ(Image().Height(), 3);
    EXPECT_EQ(CbctWorker::GetInstance()->GetImageOrigin(), mVScreenPoint(0, 0));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_GE(Image().GetPixel(i, j).a, 249) << i << "," << j;
}
} // namespace
