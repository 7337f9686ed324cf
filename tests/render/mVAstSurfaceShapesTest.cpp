/*
 * Checks what the surface shapes compute, which pixels they paint and what a pick hits, by giving
 * a shape its geometry, painting it and reading colours back from the frame. A background colour
 * is read before a shape is painted or after the scene is repainted without it, so a change can be
 * told from the scene behind. Shapes registered with the renderer must be removed before they go
 * out of scope. The grid tests build a larger scene of their own because they count single lines
 * in one view of the multi-view layout.
 */
#include "ShapeTestScene.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVTooth.h"
#include "math/mVBox.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "math/mVSplineCurve.h"
#include "render/mVAstColorFace.h"
#include "render/mVAstGrid.h"
#include "render/mVAstMesh.h"
#include "render/mVAstPlane.h"
#include "render/mVAstPolyline.h"
#include "render/mVAstThickCurve.h"
#include "render/mVAstToothCross.h"
#include "render/mVRenderStatus.h"
#include "render/mVViewMgr.h"

#include <memory>
#include <vector>

namespace
{
const mVFrame World(mVPoint(), mVVector(1, 0, 0), mVVector(0, 1, 0));

bool IsColor(const std::array<int, 4>& c, int r, int g, int b)
{
    // The last argument is the tolerance for each channel; alpha is not compared.
    return ColorNear(c, r, g, b, 3);
}

// Builds a cubic that runs straight from a to b at even speed. Four control points at thirds of
// the segment and eight clamped knots (4 points + degree 3 + 1) make the point at parameter t
// equal a + (b - a) * t. From x = -0.8 to 0.8 the control points lie at -0.8, -0.267, 0.267 and
// 0.8.
mVSplineCurve StraightCubic(const mVPoint& a, const mVPoint& b)
{
    std::vector<mVPoint> points;
    for (int i = 0; i < 4; ++i)
        points.push_back(a + (b - a) * (i / 3.0));
    return mVSplineCurve(3, points, {0, 0, 0, 0, 1, 1, 1, 1});
}
} // namespace

TEST(AstPlane, PatchFromFrameAndFromPlaneAndBox)
{
    mVAstPlane plane;
    // The frame's X runs along world Y and its Y along world Z, so the 4 by 2 patch reaches 2 in y
    // and 1 in z from (1, 2, 3). Corner 0 is (1, 2 - 2, 3 - 1) = (1, 0, 2), corner 2 is (1, 4, 4),
    // and the normal Y x Z is world X.
    plane.SetInfo(mVFrame(mVPoint(1, 2, 3), mVVector(0, 1, 0), mVVector(0, 0, 1)), 4.0, 2.0);
    EXPECT_EQ(mVPoint(1, 0, 2), plane.GetCorners()[0]);
    EXPECT_EQ(mVPoint(1, 4, 4), plane.GetCorners()[2]);
    EXPECT_NEAR(1.0, plane.GetGeometry().Normal()[0], 1e-12);

    // A box of diagonal 10 gives a square of side 10 about its projected centre.
    const double half = 5.0 / std::sqrt(3.0);
    // Half an edge is 5 / sqrt(3) = 2.887, so the edge is 5.774 and the diagonal 5.774 * sqrt(3) =
    // 10. The centre (0, 0, 5) drops to (0, 0, 1) on the plane.
    mVBox box(mVPoint(-half, -half, 5 - half), mVPoint(half, half, 5 + half));
    plane.SetInfo(mVPlane(mVPoint(0, 0, 1), mVVector(0, 0, 1)), box);
    const auto& c = plane.GetCorners();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(10.0, c[i].DistanceToPoint(c[(i + 1) % 4]), 1e-9) << i;
        EXPECT_NEAR(1.0, c[i][2], 1e-9);
    }
    // The diagonals cross at the projected centre.
    EXPECT_NEAR(0.0, (c[0] + (c[2] - c[0]) * 0.5).DistanceToPoint(mVPoint(0, 0, 1)), 1e-9);
    EXPECT_NEAR(0.0, (c[1] + (c[3] - c[1]) * 0.5).DistanceToPoint(mVPoint(0, 0, 1)), 1e-9);
}

TEST_F(ShapeTest, PlaneIsHitOnItsEdgeLinesAndDrawsTranslucent)
{
    mVAstPlane plane;
    plane.SetColor(mVColor(255, 0, 0, 255));
    // A square of side 1 with its edges on x = +-0.5 and y = +-0.5. The first two picks lie on x =
    // 0.5 and on y = 0.5.
    plane.SetInfo(mVFrame(mVPoint(0, 0, 1.5), mVVector(1, 0, 0), mVVector(0, 1, 0)), 1.0);
    EXPECT_TRUE(plane.HitTest(view, Screen(mVPoint(0.5, 0.1, 1.5))));
    // The edges are infinite lines: beyond a corner still hits.
    EXPECT_TRUE(plane.HitTest(view, Screen(mVPoint(1.3, 0.5, 1.5))));
    // The centre is 0.5 from the four edge lines and the next point 0.8 from the nearest ones, so
    // neither is a hit: the filled inside does not count.
    EXPECT_FALSE(plane.HitTest(view, Screen(mVPoint(0.0, 0.0, 1.5))));
    EXPECT_FALSE(plane.HitTest(view, Screen(mVPoint(1.3, 1.3, 1.5))));

    const std::array<int, 4> before = At(mVPoint(0, 0, 1.5));
    PaintWith(plane);
    const std::array<int, 4> after = At(mVPoint(0, 0, 1.5));
    // Alpha 60 of 255 over what was there.
    EXPECT_NEAR(before[0] + (255 - before[0]) * 60 / 255.0, after[0], 2.0);
    // The plane has no green, so only the background's share remains: 100 would become 100 * (1 -
    // 60 / 255) = 76.5. The colour was set with alpha 255, yet the plane is drawn with 60.
    EXPECT_NEAR(before[1] * (1 - 60 / 255.0), after[1], 2.0);
}

// The five-view layout on a large area, as the program shows the grid.
class GridTest : public testing::Test
{
protected:
    static constexpr int W = 1200;
    static constexpr int H = 900;
    // The context comes first because the renderer needs a current one to initialize. The render
    // status is a singleton shared by the tests in the process, so it is reset before it can carry
    // settings over.
    void SetUp() override
    {
        context = std::make_unique<GLTestContext>(W, H);
        ASSERT_TRUE(context->IsValid());
        mVRenderStatus::GetInstance()->Reset();
        model = std::make_unique<mVModel>();
        render = std::make_unique<mVOpenGLRender>(model.get());
        ASSERT_TRUE(render->Initialize());
        render->ResizeViewport(W, H);
        render->GetViewMgr().SetTotalViewSize(W, H);
        render->GetViewMgr().CreateSingleView();
        render->GetViewMgr().SwitchToMultiView();
    }
    // The renderer goes first: it holds a plain pointer to the model and needs the context while
    // it frees its GL objects. After a failed SetUp some pointers are still null, and resetting
    // those does nothing.
    void TearDown() override
    {
        render.reset();
        model.reset();
        context.reset();
    }
    // Turns a row counted from the top into one counted from the bottom: y = 675 reads row 900 -
    // 675 = 225, the middle of a view 450 high at the window origin.
    static std::array<int, 4> At(int x, int y) { return ReadColor(x, H - y); }

    // Declared in order of creation, so that implicit destruction would also run renderer, model,
    // context.
    std::unique_ptr<GLTestContext> context;
    std::unique_ptr<mVModel> model;
    std::unique_ptr<mVOpenGLRender> render;
};

TEST_F(GridTest, LinesOfViewThreeOfTheFiveViewLayout)
{
    // View 3 is the lower-left half: 600 x 450 at the window origin; its centre in widget
    // coordinates is (300, 675), and its axes end 75 pixels inside its edges.
    mVView* view3 = render->GetViewMgr().GetView(3);
    ASSERT_NE(nullptr, view3);
    ASSERT_EQ(600, view3->Width());
    ASSERT_EQ(450, view3->Height());
    // One pixel is 1/225 model units at zoom 1: the 150 pixels from the centre to the top
    // end of the vertical axis become 12.4 units.
    view3->GetXForm().SetScale(150.0 / 225.0 / 12.4);
    mVAstGrid grid;
    // Neither zero nor a negative scale is taken over: after both calls the scale is 1.
    grid.SetScale(0);
    grid.SetScale(-3);
    EXPECT_EQ(1, grid.GetScale());
    render->AddAssistObject(&grid);
    render->RenderScene();

    // Walk the column 5 pixels right of the vertical axis through the view's centre row.
    const int x = 305;
    int gold = 0;
    int grey = 0;
    std::vector<int> goldRows;
    // Covers rows 475 to 875. The axis ends at 525 and 825, so the walk goes 50 pixels past the
    // grid at both ends and would count stray lines there.
    for (int y = 675 - 200; y <= 675 + 200; ++y)
    {
        const std::array<int, 4> c = At(x, y);
        const bool isGold = IsColor(c, 214, 185, 48);
        const bool isGrey = IsColor(c, 159, 175, 191);
        // Count each line once, at its first row.
        const std::array<int, 4> above = At(x, y - 1);
        if (isGold && !IsColor(above, 214, 185, 48))
        {
            ++gold;
            goldRows.push_back(y);
        }
        if (isGrey && !IsColor(above, 159, 175, 191))
            ++grey;
    }
    // 12 lines each side of the horizontal axis: the 5th and 10th gold; plus the axis.
    EXPECT_EQ(5, gold);
    // Of the 24 lines beside the axis four are gold, at +-5 and +-10, which leaves 20.
    EXPECT_EQ(20, grey);
    // A unit is 150 / 12.4 = 12.1 pixels, so from the top the gold rows are near 554, 615, 675,
    // 735 and 796; index 2 is the axis. The size is asserted before that index is used.
    ASSERT_EQ(5u, goldRows.size());
    EXPECT_NEAR(675, goldRows[2], 2) << "the horizontal axis crosses the view's centre";
    // The vertical axis runs through the view's centre column, inside view 3 only.
    EXPECT_TRUE(IsColor(At(300, 675 - 100), 214, 185, 48));
    EXPECT_FALSE(IsColor(At(300, 675 - 160), 214, 185, 48)) << "axis ends 75 px inside";

    // Drawing hidden parts draws the same lines again, still over everything.
    grid.SetDrawHidden(true);
    render->RenderScene();
    EXPECT_TRUE(IsColor(At(300, 675 - 100), 214, 185, 48));
    // The grid lives on the stack, so it is removed with false. The thick curve test passes true
    // and then gives up its own pointer.
    render->RemoveAssistObject(&grid, false);
}

TEST_F(ShapeTest, MeshDrawsFromTheCacheAndReleasesItsBuffers)
{
    auto shape = std::make_unique<mVAstMesh>();
    shape->SetColor(mVColor(255, 0, 0, 255));
    shape->SetInfo(*MakeBox<mVMesh>(mVPoint(0, 0, 2), 0.3));
    EXPECT_EQ(12, shape->GetInfo().GetFaceCount());
    // The middle of the box face nearest the viewer: 2 + 0.3.
    const mVPoint front(0, 0, 2.3);
    const std::array<int, 4> before = At(front);
    render->AddAssistObject(shape.get());
    Paint();
    EXPECT_NE(before, At(front));
    // Kept as a lookup key only. Once the shape is gone the mesh no longer exists, so the address
    // may be compared but not dereferenced.
    const mVMesh* held = &shape->GetInfo();
    ASSERT_NE(nullptr, render->GetVBOHandleMgr().GetHandle(held));
    EXPECT_TRUE(DrawKeepsState(*shape));
    render->RemoveAssistObject(shape.get(), false);
    shape.reset();
    EXPECT_EQ(nullptr, render->GetVBOHandleMgr().GetHandle(held));
}

TEST_F(ShapeTest, ColorFaceDrawsListedFacesInVertexColours)
{
    // Two triangles split along the diagonal from vertex 0 to vertex 2. The point (0.2, -0.2) lies
    // below it in face 0, and (-0.2, 0.2) above it in face 1.
    mVMesh square;
    for (const mVPoint& p : {mVPoint(-0.5, -0.5, 1.5), mVPoint(0.5, -0.5, 1.5),
                             mVPoint(0.5, 0.5, 1.5), mVPoint(-0.5, 0.5, 1.5)})
        square.AddVertex(p);
    square.AddFace(0, 1, 2, FACE_STYLE_NORMAL);
    square.AddFace(0, 2, 3, FACE_STYLE_NORMAL);
    mVAstColorFace faces(&square);
    EXPECT_FALSE(faces.IsHitable());
    for (int v = 0; v < 4; ++v)
        faces.AddVtxColor(v, mVColor(0, 255, 0, 255));
    const mVPoint inside(0.2, -0.2, 1.5);
    const std::array<int, 4> before = At(inside);
    PaintWith(faces);
    EXPECT_EQ(before, At(inside)) << "no faces listed";
    // The mesh has faces 0 and 1 only, so 7 and -1 must be passed over without disturbing face 0.
    faces.SetFaces({0, 7, -1});
    PaintWith(faces);
    EXPECT_TRUE(IsColor(At(inside), 0, 255, 0));
    EXPECT_EQ(before, At(mVPoint(-0.2, 0.2, 1.5))) << "face 1 is not listed";

    // Under the view's placement of the mesh.
    mVMatrix shift(4, 4);
    shift.SetIdentity();
    // Row 0, column 3 is the x translation: the square moves from -0.5..0.5 to 1.5..2.5, and the
    // sampled point shows the background again.
    shift[0][3] = 2.0;
    view->GetDrawInfos().UpdateTransform(&square, shift, false);
    PaintWith(faces);
    EXPECT_EQ(before, At(inside));
    EXPECT_TRUE(DrawKeepsState(faces));
    // The placement is filed under the mesh's address, so it is taken out before the local mesh is
    // destroyed.
    view->GetDrawInfos().RemoveTransform(&square);
}

TEST_F(ShapeTest, ThickCurveTubeAndFailedSweep)
{
    auto tube = std::make_unique<mVAstThickCurve>();
    render->AddAssistObject(tube.get());
    tube->SetColor(mVColor(255, 0, 0, 255));
    tube->SetInfo(StraightCubic(mVPoint(-0.8, 0.5, 1.5), mVPoint(0.8, 0.5, 1.5)), 0.1);
    ASSERT_NE(nullptr, tube->GetInfo());
    const mVPoint mid(0.0, 0.5, 1.5);
    const std::array<int, 4> before = At(mid);
    Paint();
    EXPECT_NE(before, At(mid));
    EXPECT_TRUE(tube->HitTest(view, Screen(mid)));
    EXPECT_FALSE(tube->HitTest(view, Screen(mVPoint(0.0, -0.5, 1.5))));
    tube->SetAlpha(true);
    tube->SetDrawHidden(true);
    EXPECT_TRUE(DrawKeepsState(*tube));
    // Only a key for the buffer lookup below; the next SetInfo replaces the mesh it points to.
    const mVMesh* old = tube->GetInfo();

    // Too short to sweep: no tube, nothing drawn, never hit, no highlight.
    tube->SetInfo(StraightCubic(mVPoint(0, 0.5, 1.5), mVPoint(0.01, 0.5, 1.5)), 0.1);
    EXPECT_EQ(nullptr, tube->GetInfo());
    EXPECT_EQ(nullptr, render->GetVBOHandleMgr().GetHandle(old)) << "old buffers released";
    Paint();
    EXPECT_EQ(before, At(mid));
    EXPECT_FALSE(tube->HitTest(view, Screen(mid)));
    // Calls the highlight directly, since a normal paint need not reach it while the tube has no
    // mesh.
    InView([&] { tube->DrawHighlight(view); });
    EXPECT_EQ(before, At(mid));
    // With true the renderer takes care of deleting the tube, so the unique_ptr must let go of it
    // or it would be deleted twice.
    render->RemoveAssistObject(tube.get(), true);
    tube.release();
}

TEST_F(ShapeTest, ToothCrossFollowsItsTooth)
{
    // The tooth stands well away from the sampled points, so what they show comes from the cross
    // and not from the tooth.
    mVTooth* tooth = Add(MakeBox<mVTooth>(mVPoint(3, 3, 0), 0.1));
    mVAstToothCross cross(tooth);
    cross.SetInfo({mVPoint(-0.8, 0.4, 1.5), mVPoint(0.8, 0.4, 1.5)},
                  {mVPoint(0.4, -0.8, 1.5), mVPoint(0.4, 0.8, 1.5)});
    cross.SetColor(mVColor(255, 0, 0, 255), mVColor(0, 255, 0, 255));
    // Both points are 0.8 from the crossing at (0.4, 0.4), so each lies on one arm only.
    const mVPoint onFirst(-0.4, 0.4, 1.5), onSecond(0.4, -0.4, 1.5);
    cross.SetVisible(false);
    InView([&] { cross.Draw(view); });
    EXPECT_TRUE(IsColor(At(onFirst), 255, 0, 0)) << "drawn though its own bit is clear";
    EXPECT_TRUE(IsColor(At(onSecond), 0, 255, 0));

    // The cross is not registered with the renderer, so a plain paint wipes it and leaves the
    // background to compare with.
    Paint();
    const std::array<int, 4> empty = At(onFirst);
    tooth->SetVisible(false);
    InView([&] { cross.Draw(view); });
    EXPECT_EQ(empty, At(onFirst));
    // Shown again first, so that the view's hide list alone is what keeps the cross from being
    // drawn.
    tooth->SetVisible(true);
    view->GetDrawInfos().AddHideEntity(tooth);
    InView([&] { cross.Draw(view); });
    EXPECT_EQ(empty, At(onFirst));
    view->GetDrawInfos().RemoveHideEntity(tooth);

    cross.SetAlpha(true);
    EXPECT_TRUE(cross.IsAlpha());
    EXPECT_TRUE(cross.GetFirstArm()->IsAlpha());
    EXPECT_TRUE(cross.GetSecondArm()->IsAlpha());
    EXPECT_TRUE(DrawKeepsState(cross));
}

TEST_F(ShapeTest, PlaneAndGridKeepTheGLState)
{
    mVAstPlane plane;
    plane.SetInfo(World, 1.0);
    EXPECT_TRUE(DrawKeepsState(plane));
    mVAstGrid grid;
    render->AddAssistObject(&grid);
    grid.SetDrawHidden(true);
    EXPECT_TRUE(DrawKeepsState(grid));
    render->RemoveAssistObject(&grid, false);
}
