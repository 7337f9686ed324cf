/*
 * Drives CBCT rendering from request to pixels: a test sets a render type on the worker, paints,
 * then checks the worker's image, the overlay shape's rectangle and the colour at the view's
 * centre. The worker is a shared singleton, so the fixture gives it a target and starts it before
 * each test and resets it afterwards. A paint uses up the request and puts the type back to none,
 * so a test that wants another render has to set the type again.
 */
#include "RenderTestScene.h"
#include "cbct/CbctWorker.h"
#include "core/model/mVCbct.h"
#include "kit/mVImage.h"
#include "render/mVAstImage.h"
#include "render/mVCacheStuff.h"
#include "render/mVDrawerMgr.h"
#include "render/mVView.h"

namespace
{
// The ray caster's image through the overlays' CBCT shape, on PoCL's CPU device.
class CbctDrawerTest : public RenderTest
{
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        auto volume = std::make_unique<mVCbct>();
        volume->SetDimension(32, 32, 32);
        volume->SetPixelSpacing(1, 1, 1);
        auto voxels = std::make_unique<uint8_t[]>(32 * 32 * 32);
        // Every voxel has the highest value, so wherever the volume is drawn it comes out bright
        // enough for Lit().
        std::fill(voxels.get(), voxels.get() + 32 * 32 * 32, uint8_t{255});
        volume->SetImageData(std::move(voxels));
        cbct = Add(std::move(volume));
        SingleView();
        worker.SetTarget(cbct);
        ASSERT_TRUE(worker.StartRender());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the worker lets go before the base class takes the scene down.
        worker.Reset();
        RenderTest::TearDown();
    }
    mVAstImage& Shape() { return *render->GetCacheStuff().GetCbctImage(); }
    // The view's centre, where the volume lies.
    static std::array<int, 4> Centre() { return ReadColor(Width / 2, Height / 2); }
    static bool Lit(const std::array<int, 4>& c) { return c[0] > 200 && c[1] > 200 && c[2] > 200; }

    CbctWorker& worker = *CbctWorker::GetInstance();
    mVCbct* cbct = nullptr;
};

TEST_F(CbctDrawerTest, IsTheDrawerOfCbctVolumes)
{
    EXPECT_NE(mVDrawerMgr::GetInstance()->GetDrawer(CBCT_VOLUME_TYPE), nullptr);
}

TEST_F(CbctDrawerTest, RenderRequestShowsTheImageOnceAndResetsTheType)
{
    worker.SetRenderType(CbctRenderFull);
    Paint();
    EXPECT_EQ(worker.GetRenderType(), CbctRenderNone);
    ASSERT_NE(worker.GetImage(), nullptr);
    const mVScreenPoint origin = worker.GetImageOrigin();
    // Corners (left, bottom), (left, top), (right, top), (right, bottom).
    const mVOrientRect::Corners& rect = Shape().GetScreenRect().GetCornerPoint();
    EXPECT_EQ(rect[1], origin);
    // Screen y grows downwards, so adding the image's width and height to the top left corner
    // gives the bottom right one.
    EXPECT_EQ(rect[3],
              origin + mVScreenPoint(worker.GetImage()->Width(), worker.GetImage()->Height()));
    EXPECT_TRUE(Lit(Centre()));
    // Nothing requested: the shape is drawn as it was.
    Paint();
    EXPECT_TRUE(Lit(Centre()));
    EXPECT_EQ(Shape().GetScreenRect().GetCornerPoint()[1], origin);
}

TEST_F(CbctDrawerTest, ReuseShowsTheLastImageWithTheOpacityFactor)
{
    worker.SetRenderType(CbctRenderFull);
    Paint();
    const mVScreenPoint origin = worker.GetImageOrigin();
    // Zoomed out, but reused: no new render, the old rectangle; opacity 0 hides it.
    mVXForm& xform = render->GetViewMgr().GetAllViews().front()->GetXForm();
    xform.SetScale(xform.GetScale() * 0.5);
    worker.GetRenderStuff().opacityFactor = 0.0;
    worker.SetRenderType(CbctRenderReuse);
    Paint();
    EXPECT_EQ(worker.GetRenderType(), CbctRenderNone);
    EXPECT_EQ(worker.GetImageOrigin(), origin);
    EXPECT_FALSE(Lit(Centre()));
}

TEST_F(CbctDrawerTest, MissingImageClearsTheShapeAndStillResetsTheType)
{
    worker.SetRenderType(CbctRenderFull);
    Paint();
    // Without this check a dark centre at the end could also mean that nothing was ever drawn.
    ASSERT_TRUE(Lit(Centre()));
    // Without a renderer nothing is rendered: no image.
    worker.Reset();
    // Only the target is given back; StartRender is left out on purpose, which keeps the worker
    // without a renderer.
    worker.SetTarget(cbct);
    worker.SetRenderType(CbctRenderFull);
    Paint();
    EXPECT_EQ(worker.GetImage(), nullptr);
    EXPECT_EQ(worker.GetRenderType(), CbctRenderNone);
    EXPECT_FALSE(Lit(Centre()));
}
} // namespace
