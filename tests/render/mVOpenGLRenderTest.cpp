/*
 * Checks what the renderer paints and computes: frame colours and stencil marks read back from
 * OpenGL, camera matrices, viewport and snapshot sizes, and the set of assist shapes. Most tests
 * add entities to the fixture's model, create a view, call Paint and then read the result. The
 * order matters, because pixels and the view's own point mapping reflect the last paint, while a
 * camera change is seen there only after the next one. Expected matrices are built separately with
 * Eigen, so an error in the renderer's matrix code cannot cancel itself out. Shapes that live on
 * the stack are taken out of the renderer before their test ends.
 */
#include "RenderTestScene.h"
#include "common/ParamNames.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVMeasureData.h"
#include "core/model/mVMidPlane.h"
#include "core/model/mVTooth.h"
#include "render/mVRenderStatus.h"
#include "render/mVView.h"

#include <Eigen/Dense>
#include <GL/glew.h>
#include <cmath>
#include <vector>

namespace
{
// Records the order in which shapes are drawn.
class OrderShape : public mVAstObject
{
public:
    // The log is held by reference, so it must be declared before the shapes and outlive them.
    OrderShape(std::vector<const mVAstObject*>& log, AstObjectHitPriority priority) : m_log(log)
    {
        SetHitPriority(priority);
    }
    // Logs the shape's address instead of drawing, so one paint of one view leaves one entry per
    // registered shape.
    void Draw(mVView*) override { m_log.push_back(this); }

private:
    std::vector<const mVAstObject*>& m_log;
};

// Builds a right-handed view matrix whose rows are the side, up and backward axes. With the eye at
// (0, 0, 4.25) looking at the origin, f is (0, 0, -1), s is (1, 0, 0) and u is (0, 1, 0), so the
// origin maps to z = -4.25.
Eigen::Matrix4d LookAt(const Eigen::Vector3d& eye, const Eigen::Vector3d& centre,
                       const Eigen::Vector3d& up)
{
    const Eigen::Vector3d f = (centre - eye).normalized();
    const Eigen::Vector3d s = f.cross(up).normalized();
    const Eigen::Vector3d u = s.cross(f);
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.block<1, 3>(0, 0) = s.transpose();
    m.block<1, 3>(1, 0) = u.transpose();
    m.block<1, 3>(2, 0) = -f.transpose();
    // The translation is the eye expressed in the new axes and negated; the third row already
    // holds -f, so its sign comes out positive.
    m(0, 3) = -s.dot(eye);
    m(1, 3) = -u.dot(eye);
    m(2, 3) = f.dot(eye);
    return m;
}

// Maps the box l..r, b..t and the distances n..f in front of the eye to -1..1. For n = 1 and f =
// 9.5 the depth row is z * -2 / 8.5 - 10.5 / 8.5, which sends z = -1 to -1 and z = -9.5 to 1.
// Equal bounds on an axis would divide by zero.
Eigen::Matrix4d Ortho(double l, double r, double b, double t, double n, double f)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Zero();
    m(0, 0) = 2.0 / (r - l);
    m(1, 1) = 2.0 / (t - b);
    m(2, 2) = -2.0 / (f - n);
    m(0, 3) = -(r + l) / (r - l);
    m(1, 3) = -(t + b) / (t - b);
    m(2, 3) = -(f + n) / (f - n);
    m(3, 3) = 1.0;
    return m;
}

// The tolerance is absolute near zero and relative for large values: an expected 0 allows 1e-6, an
// expected -4.25 allows 5.25e-6. A failure prints the row and column.
void ExpectMatrixNear(const Eigen::Matrix4d& expected, const mVMatrix& actual)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected(r, c), actual[r][c], 1e-6 * (1.0 + std::abs(expected(r, c))))
                << r << "," << c;
}
} // namespace

TEST_F(RenderTest, InitializeReportsAMissingContext)
{
    // Initialize has to fail with no current context, so a second renderer is tried while the
    // fixture's context is released. It is made current again afterwards, since OpenGL calls need
    // a current context.
    context->ReleaseCurrent();
    mVOpenGLRender orphan(model.get());
    EXPECT_FALSE(orphan.Initialize());
    context->MakeCurrent();
}

TEST_F(RenderTest, WithoutViewOnlyTheGradientIsDrawn)
{
    // Only the viewport is sized and no view is created, so the box added next is in the model but
    // leaves no stencil mark.
    render->ResizeViewport(Width, Height);
    Add(MakeBox<mVMesh>(mVPoint(), 1.0));
    Paint();
    EXPECT_EQ(0.0, render->GetEyePoint()[0]);
    EXPECT_EQ(-10.0, render->GetEyePoint()[2]);
    // Rows interpolate from the bottom colour to the top colour.
    EXPECT_TRUE(ColorNear(ReadColor(100, 0), 14, 28, 39, 1));
    EXPECT_TRUE(ColorNear(ReadColor(100, Height - 1), 49, 95, 132, 1));
    // Half way up, integer division gives (31, 61, 85); the tolerance of 2 absorbs that rounding
    // and the sampling at pixel centres.
    EXPECT_TRUE(
        ColorNear(ReadColor(5, Height / 2), (14 + 49) / 2, (28 + 95) / 2, (39 + 132) / 2, 2));
    EXPECT_EQ(0, ReadStencil(100, 100));
}

TEST_F(RenderTest, ZoomFitPlacesEyeAndMatchesIndependentMatrices)
{
    Add(MakeBox<mVMesh>(mVPoint(1.0, 2.0, 3.0), 1.0));
    SingleView();
    mVView* view = render->GetViewMgr().GetActiveView();
    // The box has half size 1, so its sides are 2 and its diagonal is 2 * sqrt(3), about 3.464.
    // The fitted scale is then about 0.65.
    const double diagonal = 2.0 * std::sqrt(3.0);
    EXPECT_NEAR(2.25 / (diagonal), view->GetXForm().GetScale(), 1e-12);
    Paint();
    EXPECT_NEAR(4.25, render->GetEyePoint()[2], 1e-12);

    mVMatrix projection, modelView;
    view->GetProjectMatrix(projection);
    view->GetModelViewMatrix(modelView);
    ExpectMatrixNear(Ortho(-1, 1, -1, 1, 1, 9.5), projection);
    const double s = 2.25 / diagonal;
    // Read from right to left, a model point is moved by minus the box centre, scaled, then seen
    // from the eye. The centre (1, 2, 3) becomes the origin and ends at (0, 0, -4.25), which the
    // projection puts in the middle of the view.
    Eigen::Matrix4d expected = LookAt({0, 0, 4.25}, {0, 0, 0}, {0, 1, 0});
    const Eigen::Affine3d scalePan = Eigen::Scaling(s) * Eigen::Translation3d(-1, -2, -3);
    expected = expected * scalePan.matrix();
    ExpectMatrixNear(expected, modelView);
    // The box centre lands in the middle of the area.
    EXPECT_EQ(1, ReadStencil(Width / 2, Height / 2));
}

TEST_F(RenderTest, ZoomFitCentresOnTheMeasuredMidPlane)
{
    Add(MakeBox<mVMesh>(mVPoint(1.0, 2.0, 3.0), 1.0));
    // An unmeasured mid plane (zero frame) has no plane to project onto.
    model->GetMeasureData().AddImageMeasure(MidPlaneMeasure);
    SingleView();
    mVView* view = render->GetViewMgr().GetActiveView();
    EXPECT_NEAR(-1.0, view->GetXForm().GetTranslation()[0], 1e-12);
    // Plane x + y = 0 through the origin: (1, 2, 3) - (3 / 2) (1, 1, 0) = (-0.5, 0.5, 3).
    auto* mid = static_cast<mVMidPlane*>(model->GetMeasureData().GetImageMeasure(MidPlaneMeasure));
    mid->SetFrame(mVFrame(mVPoint(), mVVector(1.0, 1.0, 0.0), mVVector(-1.0, 1.0, 0.0)));
    // The new frame takes effect on the camera through another fit. The pan is the projected
    // centre negated, so (-0.5, 0.5, 3) gives (0.5, -0.5, -3), while the scale still comes from
    // the box diagonal.
    render->GetViewMgr().ZoomFit();
    const mVVector pan = view->GetXForm().GetTranslation();
    EXPECT_NEAR(0.5, pan[0], 1e-12);
    EXPECT_NEAR(-0.5, pan[1], 1e-12);
    EXPECT_NEAR(-3.0, pan[2], 1e-12);
    EXPECT_NEAR(2.25 / (2.0 * std::sqrt(3.0)), view->GetXForm().GetScale(), 1e-12);
}

TEST_F(RenderTest, ZoomFitLeavesTheCameraOfAnEmptyCase)
{
    SingleView();
    mVView* view = render->GetViewMgr().GetActiveView();
    EXPECT_EQ(1.0, view->GetXForm().GetScale());
    // A box of half size 0 has a zero diagonal, and a scale divided by it would not be finite. The
    // fit must leave both scale and pan alone, even though the box lies at x = 5.
    Add(MakeBox<mVMesh>(mVPoint(5.0, 0.0, 0.0), 0.0));
    model->CalculateBox();
    render->GetViewMgr().ZoomFit();
    EXPECT_EQ(1.0, view->GetXForm().GetScale());
    EXPECT_EQ(0.0, view->GetXForm().GetTranslation()[0]);
}

TEST_F(RenderTest, DevicePixelRatioScalesTheViewport)
{
    render->SetDevicePixelRatio(1.5);
    // The odd width shows the rounding: 101 * 1.5 = 151.5 is cut to 151, while 100 * 1.5 is
    // exactly 150.
    render->ResizeViewport(101, 100);
    render->GetViewMgr().SetTotalViewSize(101, 100);
    render->GetViewMgr().CreateSingleView();
    Paint();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(151, viewport[2]);
    EXPECT_EQ(150, viewport[3]);
}

TEST_F(RenderTest, SnapshotIsInDevicePixels)
{
    render->SetDevicePixelRatio(1.5);
    render->ResizeViewport(100, 100);
    render->GetViewMgr().SetTotalViewSize(100, 100);
    Paint();
    const auto image = render->CreateSnapshot(mVRect(0, 0, 100, 100));
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(150, image->Width());
    EXPECT_EQ(150, image->Height());
    // Row 0 is the top row: the top colour of the gradient.
    const mVPixel& top = image->GetPixel(0, 10);
    EXPECT_NEAR(49, top.r, 2);
    EXPECT_NEAR(132, top.b, 2);
    // A rectangle whose left and right edges coincide has no area and yields no image.
    EXPECT_EQ(nullptr, render->CreateSnapshot(mVRect(10, 10, 10, 50)));
    EXPECT_EQ(nullptr, render->CreateSnapshotOnModelView(mVRect(0, 0, 50, 60), 0));
}

struct BorderCase
{
    const char* name;
    // Selects the five-view layout when true, the two-view layout otherwise.
    bool five;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BorderCase; without it a failing case would be printed as raw bytes.
void PrintTo(const BorderCase& c, std::ostream* os)
{
    *os << c.name;
}

class BorderTest : public RenderTest, public testing::WithParamInterface<BorderCase>
{
protected:
    // The wide tolerance allows for a blended line yet cannot match the background: the gradient's
    // red stays within 14 to 49, at least 143 away from 192.
    static bool Grey(int x, int y) { return ColorNear(ReadColor(x, y), 192, 192, 192, 40); }
};

TEST_P(BorderTest, EveryViewGetsAGreyLoopOnePixelInside)
{
    render->ResizeViewport(Width, Height);
    mVViewMgr& mgr = render->GetViewMgr();
    mgr.SetTotalViewSize(Width, Height);
    mgr.CreateSingleView();
    Paint();
    EXPECT_FALSE(ColorNear(ReadColor(1, 50), 192, 192, 192, 20)) << "no border with one view";
    if (GetParam().five)
        mgr.SwitchToMultiView();
    else
        mgr.SwitchToDoubleView();
    Paint();
    for (const mVView* view : mgr.GetAllViews())
    {
        // The view origin is used directly as a pixel position counted from the bottom left,
        // unlike widget points, whose y has to be flipped before reading.
        const int x = view->Origin().X();
        const int y = view->Origin().Y();
        const int mid = y + view->Height() / 2;
        // The line runs along the pixel boundary 1 pixel inside: it lights one of the two
        // pixels beside it.
        EXPECT_TRUE(Grey(x, mid) || Grey(x + 1, mid)) << view->GetId();
        EXPECT_TRUE(Grey(x + view->Width() / 2, y) || Grey(x + view->Width() / 2, y + 1))
            << view->GetId();
        const int right = x + view->Width() - 1;
        EXPECT_TRUE(Grey(right - 1, mid) || Grey(right, mid)) << view->GetId();
        // Five pixels in, the grey must be gone, which shows that a thin line was drawn and not a
        // filled area.
        EXPECT_FALSE(ColorNear(ReadColor(x + 5, mid), 192, 192, 192, 40)) << view->GetId();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BorderTest,
                         testing::Values(BorderCase{"TwoViews", false},
                                         BorderCase{"FiveViews", true}),
                         test_common::ByName());

TEST_F(RenderTest, ArcballMapping)
{
    // With three pixels per side, pixels 0, 1 and 2 map to -1, 0 and 1, and y is flipped so that
    // the top row is +1.
    render->ResizeViewport(3, 3);
    const mVPoint centre = render->MapScreenPointToSphere(mVScreenPoint(1, 1));
    EXPECT_DOUBLE_EQ(0.0, centre[0]);
    EXPECT_DOUBLE_EQ(0.0, centre[1]);
    EXPECT_DOUBLE_EQ(1.0, centre[2]);
    const mVPoint corner = render->MapScreenPointToSphere(mVScreenPoint(0, 0));
    EXPECT_DOUBLE_EQ(-1.0, corner[0]);
    EXPECT_DOUBLE_EQ(1.0, corner[1]);
    // The corner lies at distance d = sqrt(2) from the centre, outside the unit sphere, where z is
    // 1 / (2 * d), about 0.354. The result is not scaled to unit length.
    EXPECT_NEAR(1.0 / (2.0 * std::sqrt(2.0)), corner[2], 1e-15);
}

TEST_F(RenderTest, ShapesAreDrawnByPriorityThenDescendingAddress)
{
    std::vector<const mVAstObject*> log;
    OrderShape low(log, AstHitPriorityTexture);
    OrderShape a(log, AstHitPriorityDefault);
    OrderShape b(log, AstHitPriorityDefault);
    render->AddAssistObject(&low);
    render->AddAssistObject(&a);
    render->AddAssistObject(&b);
    // Adding the same shape again must not register it twice; otherwise the log would hold four
    // entries.
    render->AddAssistObject(&a);
    EXPECT_EQ(render.get(), a.GetRender());
    SingleView();
    Paint();
    ASSERT_EQ(3u, log.size());
    // The compiler chooses where the two locals lie, so the expected first shape is worked out at
    // run time.
    const mVAstObject* higher = &a > &b ? static_cast<const mVAstObject*>(&a) : &b;
    EXPECT_EQ(higher, log[0]);
    EXPECT_EQ(&low, log[2]);
    // The shapes are locals, so they are removed without deletion before the renderer could use
    // dangling pointers.
    render->RemoveAssistObject(&low, false);
    render->RemoveAssistObject(&a, false);
    render->RemoveAssistObject(&b, false);
}

TEST_F(RenderTest, RemovingTheHitObjectKeepsItAliveAndClearsIt)
{
    // Accepts every point, so the selection depends only on the shape being registered.
    class Always : public mVAstObject
    {
    public:
        bool HitTest(mVView*, const mVScreenPoint&) override { return true; }
    };
    Always shape;
    render->AddAssistObject(&shape);
    SingleView();
    Paint();
    EXPECT_EQ(&shape, render->SelectAstObject(mVScreenPoint(10, 10)));
    EXPECT_EQ(&shape, render->GetHitAstObject());
    // Removal must also reset the remembered hit, or GetHitAstObject would go on returning a shape
    // the caller may destroy.
    render->RemoveAssistObject(&shape, false);
    EXPECT_EQ(nullptr, render->GetHitAstObject());
    EXPECT_TRUE(render->GetAssistObjects().empty());
    // A shape outside the set is still deleted when asked.
    render->RemoveAssistObject(new Always, true);
}

TEST_F(RenderTest, RenderSceneLeavesStacksBalanced)
{
    Add(MakeBox<mVTooth>(mVPoint(), 1.0));
    SingleView();
    // Several views repeat the per-view pushes and pops, so an unmatched one shows up in the
    // depths. Left unbalanced, the stacks would grow with each paint until they overflow.
    render->GetViewMgr().SwitchToMultiView();
    const GLStateSnapshot before = GLStateSnapshot::Take();
    Paint();
    const GLStateSnapshot after = GLStateSnapshot::Take();
    EXPECT_EQ(before.attribDepth, after.attribDepth);
    EXPECT_EQ(before.modelViewDepth, after.modelViewDepth);
    EXPECT_EQ(before.projectionDepth, after.projectionDepth);
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST_F(RenderTest, TemporaryMappingMatchesTheLastPaint)
{
    Add(MakeBox<mVMesh>(mVPoint(1.0, 0.0, 0.0), 2.0));
    SingleView();
    mVView* view = render->GetViewMgr().GetActiveView();
    // Turning about a slanted axis fills the rotation part of the matrix, so swapped rows or
    // columns would show in the comparison.
    mVMatrix turn = mVMatrix::s_GetRotationMatrix(mVVector(1.0, 1.0, 0.0), 0.4);
    render->GetViewMgr().RotateView(view, turn);
    Paint();
    for (const mVScreenPoint p : {mVScreenPoint(20, 30), mVScreenPoint(150, 170)})
    {
        const mVPoint a = render->MapScreenPointTemp(p, 0.3);
        const mVPoint b = view->MapScreenPointToModel(p, 0.3);
        EXPECT_NEAR(0.0, a.DistanceToPoint(b), 1e-5);
    }
    // After a zoom the temporary mapping follows the new camera before any paint.
    render->GetViewMgr().ScaleView(view, 2.0);
    const mVPoint centre = render->MapScreenPointTemp(mVScreenPoint(100, 100), 0.5);
    const mVPoint before = view->MapScreenPointToModel(mVScreenPoint(100, 100), 0.5);
    const mVPoint edge = render->MapScreenPointTemp(mVScreenPoint(150, 100), 0.5);
    const mVPoint edgeBefore = view->MapScreenPointToModel(mVScreenPoint(150, 100), 0.5);
    // The view still maps with the camera of the last paint, while the temporary mapping uses the
    // doubled scale. The same 50 pixels therefore span half the model distance.
    EXPECT_NEAR(0.5 * before.DistanceToPoint(edgeBefore), centre.DistanceToPoint(edge), 1e-5);
}
