/*
 * Checks how a screen point is turned into the entity, vertex or assist shape beneath it. The
 * record tests feed hand-written selection buffers to ProcessHits and need no painting. The others
 * build a scene, paint it, project a known model point to the screen and pick there, so that
 * drawing and picking are held to the same camera. The select type in the render properties
 * filters model objects, while assist shapes are chosen by their own hit test, priority and
 * visibility.
 */
#include "RenderTestScene.h"
#include "core/model/mVJaw.h"
#include "core/model/mVJawDiscrepancy.h"
#include "core/model/mVTooth.h"
#include "render/mVView.h"

#include <vector>

namespace
{
// A marker hit within the usual screen tolerance of its model point.
class Marker : public mVAstObject
{
public:
    explicit Marker(const mVPoint& p) : m_p(p) {}
    bool HitTest(mVView* view, const mVScreenPoint& p) override
    {
        // Required as an output by the projection but ignored, so a marker can be hit even behind
        // other geometry.
        double depth = 0.0;
        return view->MapModelPointToScreen(m_p, depth).HitTest(p);
    }

private:
    mVPoint m_p;
};

struct HitsCase
{
    const char* name;
    int count;
    // Records laid end to end in OpenGL's selection format: the number of names, the smallest
    // depth, the largest depth, then the names. In these cases the second name is the entity id.
    std::vector<unsigned int> words;
    int expectedIndex; // index into the two entities, -1 none
};

void PrintTo(const HitsCase& c, std::ostream* os)
{
    *os << c.name;
}
} // namespace

class ProcessHitsTest : public testing::TestWithParam<HitsCase>
{
};

TEST_P(ProcessHitsTest, NearestKnownEntity)
{
    mVModel model;
    auto a = std::make_unique<mVMesh>();
    auto b = std::make_unique<mVMesh>();
    a->SetID(105);
    b->SetID(106);
    // The raw pointers are kept before release() empties the unique_ptrs, which hand the meshes to
    // the model.
    mVEntity* entities[2] = {a.get(), b.get()};
    model.AddEntity(a.release());
    model.AddEntity(b.release());
    mVOpenGLRender render(&model);
    unsigned int buffer[mVOpenGLRender::SelectBufferSize] = {};
    std::copy(GetParam().words.begin(), GetParam().words.end(), buffer);
    mVObject* hit = render.ProcessHits(GetParam().count, buffer);
    EXPECT_EQ(GetParam().expectedIndex < 0 ? nullptr : entities[GetParam().expectedIndex], hit);
}

// The smallest depth decides: in "nearest", 40 beats 50 although that record's far depth is
// larger. Depths compare as unsigned, since 0x80000000 read as a signed value would be negative
// and win over 5. On a tie the later record wins, and an unknown id is passed over even when it is
// closest. A record claiming 600 names yields no hit.
INSTANTIATE_TEST_SUITE_P(
    Records, ProcessHitsTest,
    testing::Values(HitsCase{"single", 1, {2, 10, 20, 0, 105}, 0},
                    HitsCase{"nearest", 2, {2, 50, 60, 0, 105, 2, 40, 90, 0, 106}, 1},
                    HitsCase{"unsignedDepth", 2, {2, 0x80000000u, 0, 0, 105, 2, 5, 9, 0, 106}, 1},
                    HitsCase{"equalDepthLater", 2, {2, 7, 8, 0, 106, 2, 7, 9, 0, 105}, 0},
                    HitsCase{"unknownSkipped", 2, {2, 1, 1, 0, 999, 2, 7, 9, 0, 106}, 1},
                    HitsCase{"onlyUnknown", 1, {2, 1, 1, 0, 999}, -1}, HitsCase{"noHit", 0, {}, -1},
                    HitsCase{"pastTheBuffer", 1, {600, 1, 1}, -1}),
    [](const testing::TestParamInfo<HitsCase>& info) { return std::string(info.param.name); });

TEST_F(RenderTest, PickBySelectType)
{
    mVTooth* tooth = Add(MakeBox<mVTooth>(mVPoint(), 1.0));
    // Lies behind the tooth as seen from the eye on the positive z side, so picking it with
    // MESH_TYPE shows that the filter acts before the nearest hit is chosen.
    mVJawDiscrepancy* disc = Add(MakeBox<mVJawDiscrepancy>(mVPoint(0.0, 0.0, -3.0), 1.0));
    SingleView();
    Paint();
    const mVScreenPoint centre(Width / 2, Height / 2);
    render->GetRenderProp().SetSelectType(TOOTH_TYPE);
    EXPECT_EQ(tooth, render->SelectModelObject(centre));
    render->GetRenderProp().SetSelectType(0);
    EXPECT_EQ(nullptr, render->SelectModelObject(centre));
    render->GetRenderProp().SetSelectType(MESH_TYPE);
    EXPECT_EQ(disc, render->SelectModelObject(centre));
    render->GetRenderProp().SetSelectType(BRACKET_TYPE);
    EXPECT_EQ(nullptr, render->SelectModelObject(centre));
    EXPECT_EQ(nullptr, render->SelectModelObject(mVScreenPoint(-5, -5)));

    // A tooth placed only as a second instance is not a candidate.
    mVMatrix identity(4, 4);
    identity.SetIdentity();
    // The identity matrix leaves the tooth in place, so an empty candidate list can only come from
    // the second-instance flag and not from a move.
    render->GetViewMgr().UpdateTransform(tooth, identity, true);
    std::vector<mVEntity*> candidates;
    render->GetRenderProp().SetSelectType(TOOTH_TYPE);
    render->PickCandidates(render->GetViewMgr().GetActiveView(), centre, candidates);
    EXPECT_TRUE(candidates.empty());
}

TEST_F(RenderTest, VertexPicking)
{
    mVTooth* tooth = Add(MakeBox<mVTooth>(mVPoint(), 1.0));
    SingleView();
    Paint();
    mVView* view = render->GetViewMgr().GetActiveView();
    render->GetRenderProp().SetSelectType(VERTEX_TYPE);
    double depth = 0.0;
    // The click is off the corner (1, 1, 1) by 0.1 in x and y, a squared distance of 0.02, which
    // is below the limit of 0.2.
    const mVScreenPoint near = view->MapModelPointToScreen(mVPoint(0.9, 0.9, 1.0), depth);
    auto* vertex = dynamic_cast<mVVertex*>(render->SelectModelObject(near));
    ASSERT_NE(nullptr, vertex);
    EXPECT_EQ(mVPoint(1.0, 1.0, 1.0), vertex->GetPos());
    // The returned vertex must carry an id that leads back to the same position in the tooth.
    EXPECT_EQ(tooth->GetVertex(vertex->GetVtxId()).GetPos(), vertex->GetPos());
    // 0.5 from the nearest vertex: 0.25 is not below 0.2.
    const mVScreenPoint far = view->MapModelPointToScreen(mVPoint(0.5, 1.0 - 0.0, 1.0), depth);
    EXPECT_EQ(nullptr, render->SelectModelObject(far));
}

TEST_F(RenderTest, MovedJawIsPickedWhereItIsDrawn)
{
    mVJaw* jaw = Add(MakeBox<mVJaw>(mVPoint(-2.0, 0.0, 0.0), 1.0));
    Add(MakeBox<mVMesh>(mVPoint(2.0, 0.0, 0.0), 1.0));
    SingleView();
    mVMatrix moved(4, 4);
    moved.SetIdentity();
    // Moves the jaw by 2.5 in x, from -3..-1 to -0.5..1.5. The camera was fitted before that, so
    // it stays centred on the original box. A click at x = 0.5 must now hit, and one at the old
    // centre x = -2 must miss.
    moved[0][3] = 2.5;
    render->GetViewMgr().UpdateTransform(jaw, moved, false);
    Paint();
    mVView* view = render->GetViewMgr().GetActiveView();
    render->GetRenderProp().SetSelectType(JAW_TYPE);
    double depth = 0.0;
    EXPECT_EQ(
        jaw, render->SelectModelObject(view->MapModelPointToScreen(mVPoint(0.5, 0.0, 1.0), depth)));
    EXPECT_EQ(nullptr, render->SelectModelObject(
                           view->MapModelPointToScreen(mVPoint(-2.0, 0.0, 1.0), depth)));
}

TEST_F(RenderTest, PickAndHoverInALowerViewOfTheFiveViewLayout)
{
    mVTooth* tooth = Add(MakeBox<mVTooth>(mVPoint(), 1.0));
    SingleView();
    render->GetViewMgr().SwitchToMultiView();
    Paint();
    mVView* view3 = render->GetViewMgr().GetView(3);
    double depth = 0.0;
    // Widget y grows downwards while OpenGL rows count from the bottom, hence the flip when the
    // stencil is read below.
    const mVScreenPoint p = view3->MapModelPointToScreen(mVPoint(0.3, 0.2, 1.0), depth);
    // View 3 is the lower-left view: its widget points lie in the lower half.
    EXPECT_GT(p.Y(), Height / 2);
    EXPECT_EQ(view3, render->GetViewMgr().GetView(p));
    EXPECT_EQ(2, ReadStencil(p.X(), Height - p.Y()));
    render->GetRenderProp().SetSelectType(TOOTH_TYPE);
    EXPECT_EQ(tooth, render->SelectModelObject(p));
    // Called without a depth, the mapping has to find the surface under the pixel itself. The
    // tolerance of 0.05 covers rounding to whole pixels in the smaller view.
    const mVPoint surface = view3->MapScreenPointToModel(p);
    EXPECT_NEAR(1.0, surface[2], 0.05);
    EXPECT_NEAR(0.3, surface[0], 0.05);
    EXPECT_NEAR(0.2, surface[1], 0.05);

    Marker marker(mVPoint(0.3, 0.2, 1.0));
    render->AddAssistObject(&marker);
    EXPECT_EQ(&marker, render->SelectAstObject(p));
    // The marker would still pass its own hit test at this point; hiding the entity it is attached
    // to is what must rule it out.
    tooth->SetVisible(false);
    marker.SetAttachedEntity(tooth);
    EXPECT_EQ(nullptr, render->SelectAstObject(p));
    render->RemoveAssistObject(&marker, false);
}

TEST_F(RenderTest, HigherPriorityShapeWinsTheHit)
{
    SingleView();
    Paint();
    // Both markers sit at the origin, so both pass the hit test and only priority separates them.
    // The texture one is added first, yet the one with the untouched default priority must win.
    Marker texture{mVPoint()};
    Marker point{mVPoint()};
    texture.SetHitPriority(AstHitPriorityTexture);
    render->AddAssistObject(&texture);
    render->AddAssistObject(&point);
    const mVScreenPoint centre(Width / 2, Height / 2);
    EXPECT_EQ(&point, render->SelectAstObject(centre));
    point.SetHitable(false);
    EXPECT_EQ(&texture, render->SelectAstObject(centre));
    // Hides the shape in this view alone, through the view's draw infos. With the other marker not
    // hitable, nothing is left to hit, and the miss must also clear the remembered hit.
    render->GetViewMgr().GetActiveView()->GetDrawInfos().AddHideEntity(&texture);
    EXPECT_EQ(nullptr, render->SelectAstObject(centre));
    EXPECT_EQ(nullptr, render->GetHitAstObject());
    render->RemoveAssistObject(&texture, false);
    render->RemoveAssistObject(&point, false);
}
