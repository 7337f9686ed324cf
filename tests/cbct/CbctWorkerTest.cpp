/*
 * Checks the worker that stands between a view and the volume renderer: its mappings between
 * voxel, model and window coordinates, the size and place of the image it renders, its life cycle
 * and the slices it cuts. The mapping and slice tests need only a target, and for the window a
 * view; an image also needs a successful StartRender before Render. All tests share one worker, so
 * each relies on the Reset that follows the test before it. Expected numbers come from gluProject,
 * from round trips or from arithmetic on small volumes.
 */
#include "cbct/CbctWorker.h"

#include "CbctTestVolumes.h"
#include "common/ParamNames.h"
#include "kit/mVImage.h"

#include <GL/glu.h>
#include <cmath>
#include <gtest/gtest.h>

using cbct_test::Identity;
using cbct_test::MakeVolume;
using cbct_test::Ortho;
using cbct_test::PixelOrtho;

namespace
{
// Rotates first and then shifts, as the shift sits in the last column and points are multiplied
// from the right.
mVMatrix RigidMatrix(const mVVector& axis, double angle, const mVVector& shift)
{
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(axis, angle);
    mVMatrix m = Identity();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j];
        m[i][3] = shift[i];
    }
    return m;
}

// GLU reads matrices column by column, while mVMatrix is indexed by row, then column. The x shift
// m[0][3], for example, lands in out[12].
void ColumnMajor(const mVMatrix& m, double out[16])
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[j * 4 + i] = m[i][j];
}

class CbctWorkerView : public ::testing::Test
{
protected:
    void TearDown() override { CbctWorker::GetInstance()->Reset(); }
    // Refers to the singleton, so state set through it outlives the fixture object until Reset
    // clears it.
    CbctWorker& worker = *CbctWorker::GetInstance();
};

TEST_F(CbctWorkerView, ModelToWindowMatchesGluProject)
{
    // A RenderStuff of its own: this projection needs neither the worker nor a device.
    RenderStuff stuff;
    stuff.modelView = RigidMatrix(mVVector(1, 2, 3), 0.7, mVVector(5, -3, -20));
    stuff.projection = Ortho(-60, 40, -30, 50, 1, 200);
    stuff.SetViewport(7, 11, 640, 480);
    const mVMatrix placement = RigidMatrix(mVVector(0, 1, 1), -0.4, mVVector(2, 1, -4));
    double mv[16], proj[16];
    ColumnMajor(stuff.modelView, mv);
    ColumnMajor(stuff.projection, proj);
    const GLint viewport[4] = {7, 11, 640, 480};
    for (const mVPoint& q : {mVPoint(0, 0, 0), mVPoint(10, -4, 3), mVPoint(-25, 17, -9)})
    {
        // ModelToWindow applies the placement itself, whereas gluProject has to be given the point
        // already placed.
        const mVPoint model = placement * q;
        double wx, wy, wz;
        ASSERT_EQ(gluProject(model[0], model[1], model[2], mv, proj, viewport, &wx, &wy, &wz),
                  GL_TRUE);
        const mVPoint s = stuff.ModelToWindow(q, placement);
        EXPECT_NEAR(s[0], wx, 1e-9);
        // GLU counts y upwards and the window downwards. The flip uses the viewport's height
        // alone: with the offset 11, the viewport's centre has wy 251 and becomes 229.
        EXPECT_NEAR(s[1], 480 - wy, 1e-9);
        EXPECT_NEAR(s[2], wz, 1e-12);
    }
}

TEST_F(CbctWorkerView, WindowToVoxelInvertsTheChain)
{
    auto volume = MakeVolume(10, 12, 8, 0.3, 0.25, 0.5, [](int, int, int) { return 0; });
    volume->SetTransform(true, RigidMatrix(mVVector(1, 0, 1), 0.3, mVVector(1, 2, 3)));
    worker.SetTarget(volume.get());
    worker.SetViewStuff(RigidMatrix(mVVector(0, 1, 0), 0.5, mVVector(0, 0, -10)),
                        Ortho(-20, 20, -15, 15, -50, 50), mVScreenPoint(3, 4), 400, 300);
    const RenderStuff& stuff = worker.GetRenderStuff();
    // The offset is the spacing times (count - 1) / 2, which puts the middle of the voxel centres
    // at the origin. For 10 voxels of 0.3 that is 0.3 * 4.5 = 1.35.
    EXPECT_EQ(stuff.volumeOffset, mVVector(0.3 * 4.5, 0.25 * 5.5, 0.5 * 3.5));
    const mVPoint voxel(2, 9, 5);
    // Voxel (2, 9, 5) becomes (-0.75, 0.875, 0.75) in millimetres, before the volume's transform.
    const mVPoint q = stuff.voxelScale * voxel - stuff.volumeOffset;
    const mVPoint back = stuff.WindowToVoxel(stuff.ModelToWindow(q, volume->GetTransform(true)),
                                             volume->GetTransform(true));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(back[i], voxel[i], 1e-9);
    // The model chain the same way.
    const mVPoint model = worker.MapVoxelToModel(voxel);
    const mVPoint again = worker.MapModelToVoxel(model);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(again[i], voxel[i], 1e-9);
    // A round trip alone would pass if both mappings shared an error, so the model point is also
    // compared with the transform applied directly.
    const mVPoint expected = volume->GetTransform(true) * q;
    EXPECT_NEAR((model - expected).Magnitude(), 0.0, 1e-12);
}

struct BoxCase
{
    const char* name;
    CbctRenderType type;
    double spacingX, spacingY; // of a 2 x 2 x 2 volume, so the box is that wide and high
    int viewWidth, viewHeight;
    // Screen pixels per traced pixel in each direction. The traced image is scaled back
    // afterwards, so the expected image size does not shrink with it.
    double factor;
    int imageWidth, imageHeight; // after scaling back to the screen box
    int originX, originY;
    // How far one step moves along z, in voxels: 1 in the full cases and 2 in the fast one.
    double rayStep;
};

void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class CbctScreenBox : public CbctWorkerView, public ::testing::WithParamInterface<BoxCase>
{
};

// The expected size is the box's extent truncated, plus one, and the origin is its truncated left
// and top edge. For fast300 the box of 299.5 starts at 200 - 149.75 = 50.25, which gives a width
// of 300 and an origin of 50. In full mode the factor changes from 1 to 2 between 1599 and 1600
// pixels.
TEST_P(CbctScreenBox, SampleFactorImageAndRayStep)
{
    const BoxCase& c = GetParam();
    auto volume = MakeVolume(2, 2, 2, c.spacingX, c.spacingY, 1, [](int, int, int) { return 200; });
    worker.SetTarget(volume.get());
    ASSERT_TRUE(worker.StartRender());
    worker.SetRenderType(c.type);
    worker.SetViewStuff(Identity(), PixelOrtho(c.viewWidth, c.viewHeight), mVScreenPoint(0, 0),
                        c.viewWidth, c.viewHeight);
    worker.Render();
    const RenderStuff& stuff = worker.GetRenderStuff();
    EXPECT_EQ(stuff.sampleFactor, c.factor);
    ASSERT_NE(worker.GetImage(), nullptr);
    EXPECT_EQ(worker.GetImage()->Width(), c.imageWidth);
    EXPECT_EQ(worker.GetImage()->Height(), c.imageHeight);
    EXPECT_EQ(worker.GetImageOrigin(), mVScreenPoint(c.originX, c.originY));
    // The axis is that of the ray's direction, not of the box, which is far wider in x than it is
    // deep in z.
    EXPECT_EQ(stuff.longestAxis, 2);
    // Only the length of the step matters here, so the sign of the direction is dropped.
    EXPECT_NEAR(std::fabs(stuff.rayDir[2]), c.rayStep, 1e-12);
    EXPECT_NEAR(stuff.rayDir[0], 0.0, 1e-12);
}

// A box (spacing) of 1598.5 mm spans 1599 pixels, 1599.5 mm 1600 pixels (half pixels keep
// the truncations clear of rounding).
INSTANTIATE_TEST_SUITE_P(Boxes, CbctScreenBox,
                         ::testing::Values(BoxCase{"full1599", CbctRenderFull, 1598.5, 399.5, 1700,
                                                   600, 1.0, 1599, 400, 50, 100, 1.0},
                                           BoxCase{"full1600", CbctRenderFull, 1599.5, 399.5, 1700,
                                                   600, 2.0, 1600, 400, 50, 100, 1.0},
                                           BoxCase{"fast300", CbctRenderFast, 299.5, 299.5, 400,
                                                   400, 2.0, 300, 300, 50, 50, 2.0}),
                         test_common::ByName());

// Columns 1 and 15 look along x 0.5 and 14.5, still inside the volume, so their zeros come from
// the narrowed rows and not from the volume's edge.
TEST_F(CbctWorkerView, RowsArePulledInByAboutAPixel)
{
    auto volume = MakeVolume(16, 16, 16, 1, 1, 1, [](int, int, int) { return 255; });
    worker.SetTarget(volume.get());
    ASSERT_TRUE(worker.StartRender());
    worker.SetRenderType(CbctRenderFull);
    worker.SetViewStuff(Identity(), PixelOrtho(128, 128), mVScreenPoint(0, 0), 128, 128);
    worker.Render();
    const mVImage& image = *worker.GetImage();
    ASSERT_EQ(image.Width(), 16);
    ASSERT_EQ(image.Height(), 16);
    // The box spans x 0.5..15.5 in the image: columns 2 to 14 are traced.
    EXPECT_EQ(image.GetPixel(8, 1).a, 0);
    EXPECT_GT(image.GetPixel(8, 2).a, 0);
    EXPECT_GT(image.GetPixel(8, 14).a, 0);
    EXPECT_EQ(image.GetPixel(8, 15).a, 0);
    // Row 0 lies above the box's slanted... here vertical edges, which start at y 0.5.
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(image.GetPixel(0, j).a, 0);
}

TEST_F(CbctWorkerView, VolumeOffScreenDeletesTheImage)
{
    auto volume = MakeVolume(8, 8, 8, 1, 1, 1, [](int, int, int) { return 255; });
    worker.SetTarget(volume.get());
    ASSERT_TRUE(worker.StartRender());
    worker.SetRenderType(CbctRenderFull);
    worker.SetViewStuff(Identity(), PixelOrtho(64, 64), mVScreenPoint(0, 0), 64, 64);
    worker.Render();
    ASSERT_NE(worker.GetImage(), nullptr);
    // Beside the view, and so far beside it that the corners' pixels pass the int range.
    for (double shift : {500.0, -500.0, 1e13, -1e13})
    {
        // Brings the volume back into view first, so that the null image below is the result of
        // this shift and not left over from the one before.
        worker.SetViewStuff(Identity(), PixelOrtho(64, 64), mVScreenPoint(0, 0), 64, 64);
        worker.Render();
        ASSERT_NE(worker.GetImage(), nullptr);
        mVMatrix away = Identity();
        away[0][3] = shift;
        worker.SetViewStuff(away, PixelOrtho(64, 64), mVScreenPoint(0, 0), 64, 64);
        worker.Render();
        EXPECT_EQ(worker.GetImage(), nullptr) << shift;
    }
}

// Render needs both a target and a started renderer. The first call has neither, the second has a
// target but no StartRender, and both leave the image null.
TEST_F(CbctWorkerView, RenderWithoutTargetOrRendererChangesNothing)
{
    worker.Render();
    EXPECT_EQ(worker.GetImage(), nullptr);
    auto volume = MakeVolume(8, 8, 8, 1, 1, 1, [](int, int, int) { return 255; });
    worker.SetTarget(volume.get());
    worker.SetViewStuff(Identity(), PixelOrtho(64, 64), mVScreenPoint(0, 0), 64, 64);
    worker.Render();
    EXPECT_EQ(worker.GetImage(), nullptr);
}

TEST_F(CbctWorkerView, SecondStartReplacesTheRendererAndResetClears)
{
    auto volume = MakeVolume(8, 8, 8, 1, 1, 1, [](int, int, int) { return 255; });
    worker.SetTarget(volume.get());
    ASSERT_TRUE(worker.StartRender());
    // Starting again without a Reset is allowed and must leave a renderer that works, which the
    // render below shows.
    ASSERT_TRUE(worker.StartRender());
    worker.SetRenderType(CbctRenderFull);
    worker.GetRenderStuff().opacityFactor = 0.5;
    worker.GetRenderStuff().adjustRatio = 0.2;
    worker.SetViewStuff(Identity(), PixelOrtho(64, 64), mVScreenPoint(0, 0), 64, 64);
    worker.Render();
    ASSERT_NE(worker.GetImage(), nullptr);
    EXPECT_GT(worker.GetImage()->GetPixel(4, 4).a, 0);
    // Besides dropping image and target, Reset must restore the neutral settings, an opacity
    // factor of 1 and an adjust ratio of 0; otherwise they would leak into later tests.
    worker.Reset();
    EXPECT_EQ(worker.GetImage(), nullptr);
    EXPECT_EQ(worker.GetTarget(), nullptr);
    EXPECT_EQ(worker.GetRenderType(), CbctRenderNone);
    EXPECT_EQ(worker.GetRenderStuff().opacityFactor, 1.0);
    EXPECT_EQ(worker.GetRenderStuff().adjustRatio, 0.0);
}

TEST_F(CbctWorkerView, SliceImagesInEveryDirection)
{
    // Value encodes the voxel: 100 + x + 10 y + 40 z (x < 3, y < 4, z < 2).
    auto volume = MakeVolume(3, 4, 2, 1, 1, 1,
                             [](int x, int y, int z)
                             { return static_cast<uint8_t>(100 + x + 10 * y + 40 * z); });
    worker.SetTarget(volume.get());
    auto z1 = worker.GetSliceImage(1, CBCT_SLICE_Z, 0);
    ASSERT_TRUE(z1);
    // A Z slice is stored in rows of x, one for each y: this is x 1, y 2 in slice 1, with the
    // value 161.
    EXPECT_EQ(z1[2 * 3 + 1], 100 + 1 + 20 + 40);
    auto y0 = worker.GetSliceImage(0, CBCT_SLICE_Y, 0); // the far side: y = 3
    ASSERT_TRUE(y0);
    // A Y slice has rows of x, one for each z, so the index means z 1, x 2 and the value is 172.
    EXPECT_EQ(y0[1 * 3 + 2], 100 + 2 + 30 + 40);
    auto x2 = worker.GetSliceImage(2, CBCT_SLICE_X, 0);
    ASSERT_TRUE(x2);
    // An X slice has rows of y, four wide, one for each z: z 1, y 3.
    EXPECT_EQ(x2[1 * 4 + 3], 100 + 2 + 30 + 40);
    // The last argument is a threshold: values below it become 0 and the others stay as they are.
    // The 0 passed above therefore cuts nothing.
    auto cut = worker.GetSliceImage(0, CBCT_SLICE_Z, 121);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut[0], 0);           // 100
    EXPECT_EQ(cut[2 * 3 + 1], 121); // 121 kept
    EXPECT_EQ(cut[3 * 3 + 2], 132);
    // No image comes back for an index past either end, for no direction, or for a target without
    // voxels.
    EXPECT_FALSE(worker.GetSliceImage(2, CBCT_SLICE_Z, 0));
    EXPECT_FALSE(worker.GetSliceImage(-1, CBCT_SLICE_X, 0));
    EXPECT_FALSE(worker.GetSliceImage(0, CBCT_SLICE_NONE, 0));
    mVCbct empty;
    worker.SetTarget(&empty);
    EXPECT_FALSE(worker.GetSliceImage(0, CBCT_SLICE_Z, 0));
}
} // namespace
