/*
 * Checks how the view manager splits a window into one, two or five views, and what happens to the
 * state kept with each view. A test sets the total size and creates the single view, then switches
 * to other layouts from there. View origins are lower-left corners in window coordinates, while
 * points passed to GetView count down from the top of the widget. Draw infos belong to one view,
 * but the manager can copy, synchronise or purge state across them.
 */
#include "core/mesh/mVVirtualEntity.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"

#include <gtest/gtest.h>

// Layouts need no GL context: only sizes and ids.
class ViewMgrTest : public testing::Test
{
protected:
    void Layout(int w, int h)
    {
        mgr.SetTotalViewSize(w, h);
        mgr.CreateSingleView();
    }
    mVModel model;
    // Takes the address of model, and mgr refers into render, so the three members must stay
    // declared in this order.
    mVOpenGLRender render{&model};
    mVViewMgr& mgr = render.GetViewMgr();
};

// Expected place of one view; x and y are its lower-left corner, with y growing upwards.
struct Rect
{
    int id, x, y, w, h;
};

TEST_F(ViewMgrTest, FiveViewLayoutOf900By600)
{
    Layout(900, 600);
    mgr.SwitchToMultiView();
    // The upper row has three views of 900 / 3 = 300, the lower row two of 900 / 2 = 450, and both
    // rows are 600 / 2 = 300 high.
    const Rect expected[] = {{0, 0, 300, 300, 300},
                             {1, 300, 300, 300, 300},
                             {2, 600, 300, 300, 300},
                             {3, 0, 0, 450, 300},
                             {4, 450, 0, 450, 300}};
    ASSERT_EQ(5u, mgr.GetAllViews().size());
    for (const Rect& r : expected)
    {
        const mVView* v = mgr.GetView(r.id);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(r.x, v->Origin().X());
        EXPECT_EQ(r.y, v->Origin().Y());
        EXPECT_EQ(r.w, v->Width());
        EXPECT_EQ(r.h, v->Height());
    }
    EXPECT_EQ(0, mgr.GetActiveView()->GetId());
    // The top-left widget pixel is window point (0, 600): view 0's upper edge.
    EXPECT_EQ(mgr.GetView(0), mgr.GetView(mVScreenPoint(0, 0)));
    // Widget y 590 is window y 600 - 590 = 10, inside view 3, which spans 0 to 300.
    EXPECT_EQ(mgr.GetView(3), mgr.GetView(mVScreenPoint(10, 590)));
    // Re-laying out keeps the five views as they were.
    mgr.SetTotalViewSize(1000, 700);
    mgr.AdjustMultiView();
    // A fresh layout of 1000 by 700 would give height 350 and x 500, so 300 and 450 show that
    // nothing moved.
    EXPECT_EQ(300, mgr.GetView(4)->Height());
    EXPECT_EQ(450, mgr.GetView(4)->Origin().X());
}

// The five views follow a new total size, in the same places, and keep their cameras; any
// other layout is left alone.
TEST_F(ViewMgrTest, FiveViewsFollowTheTotalSize)
{
    Layout(900, 600);
    mgr.SwitchToMultiView();
    // A scale other than the initial 1 would be lost if the views were created anew instead of
    // resized.
    mgr.GetView(4)->GetXForm().SetScale(3.0);
    mgr.SetTotalViewSize(600, 700);
    mgr.AdjustFiveViews();
    // Widths are 600 / 3 = 200 and 600 / 2 = 300, heights 700 / 2 = 350.
    const Rect expected[] = {{0, 0, 350, 200, 350},
                             {1, 200, 350, 200, 350},
                             {2, 400, 350, 200, 350},
                             {3, 0, 0, 300, 350},
                             {4, 300, 0, 300, 350}};
    for (const Rect& r : expected)
    {
        const mVView* v = mgr.GetView(r.id);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(r.x, v->Origin().X()) << r.id;
        EXPECT_EQ(r.y, v->Origin().Y()) << r.id;
        EXPECT_EQ(r.w, v->Width()) << r.id;
        EXPECT_EQ(r.h, v->Height()) << r.id;
    }
    EXPECT_EQ(3.0, mgr.GetView(4)->GetXForm().GetScale());

    mgr.SetActiveView(mgr.GetView(0));
    mgr.SwitchToSingleView();
    mgr.SwitchToDoubleView();
    mgr.SetTotalViewSize(1000, 700);
    mgr.AdjustFiveViews();
    // Following the new width would give 500; 300 is half of the earlier 600.
    EXPECT_EQ(300, mgr.GetView(1)->Origin().X());
    EXPECT_EQ(300, mgr.GetView(1)->Width());
}

TEST_F(ViewMgrTest, DoubleAndSingleLayouts)
{
    Layout(801, 600);
    mgr.SwitchToSingleView();
    EXPECT_EQ(1u, mgr.GetAllViews().size());
    mgr.SwitchToDoubleView();
    ASSERT_EQ(2u, mgr.GetAllViews().size());
    // 801 / 2 is 400 in integers, so both views are 400 wide and one column stays uncovered.
    EXPECT_EQ(400, mgr.GetView(0)->Width());
    EXPECT_EQ(400, mgr.GetView(1)->Origin().X());
    EXPECT_EQ(400, mgr.GetView(1)->Width());
    // While two views are open, neither call changes the layout.
    mgr.SwitchToDoubleView();
    mgr.SwitchToMultiView();
    EXPECT_EQ(2u, mgr.GetAllViews().size());
    mgr.SetActiveView(mgr.GetView(1));
    mgr.SwitchToSingleView();
    ASSERT_EQ(1u, mgr.GetAllViews().size());
    // View 1 was the active one, yet the view that remains has id 0 and takes the full width
    // again.
    EXPECT_EQ(0, mgr.GetActiveView()->GetId());
    EXPECT_EQ(801, mgr.GetActiveView()->Width());
    mgr.Clear();
    EXPECT_EQ(nullptr, mgr.GetActiveView());
}

TEST_F(ViewMgrTest, TransformsAndHiddenObjects)
{
    Layout(100, 100);
    mVTooth tooth;
    mVMatrix a(4, 4), b(4, 4);
    a.SetIdentity();
    b.SetIdentity();
    b[0][3] = 5.0;
    mVViewDrawInfo& info = mgr.GetView(0)->GetDrawInfos();
    info.UpdateTransform(&tooth, a, false);
    // Same entity and same last argument, so b replaces a. Passing true further down adds a second
    // record instead, which sorts after this one.
    info.UpdateTransform(&tooth, b, false);
    ASSERT_EQ(1u, info.GetTransforms(&tooth).size());
    EXPECT_EQ(5.0, info.GetTransform(&tooth, false)->GetMatrix()[0][3]);
    info.UpdateTransform(&tooth, a, true);
    ASSERT_EQ(2u, info.GetTransforms(&tooth).size());
    EXPECT_FALSE(info.GetTransforms(&tooth).begin()->IsSecond());
    // The new view starts out with the transforms of view 0.
    mgr.SwitchToDoubleView();
    EXPECT_EQ(2u, mgr.GetView(1)->GetDrawInfos().GetTransforms(&tooth).size());
    mgr.RemoveEntity(&tooth);
    EXPECT_EQ(nullptr, mgr.GetView(1)->GetDrawInfos().GetTransform(&tooth, false));

    mVVirtualEntity virtualEntity;
    info.AddHideEntity(&virtualEntity);
    info.AddHideEntity(&tooth);
    // This spares virtual entities; ClearAllHideEntity below drops them as well.
    info.ClearHideEntity();
    EXPECT_TRUE(info.IsHideEntity(&virtualEntity));
    EXPECT_FALSE(info.IsHideEntity(&tooth));
    info.ClearAllHideEntity();
    EXPECT_FALSE(info.IsHideEntity(&virtualEntity));

    mVAstObject shape;
    shape.SetAttachedEntity(&tooth);
    EXPECT_FALSE(info.IsHideAstObject(&shape));
    // No hide entry is involved here: the shape follows the visibility of the entity it is
    // attached to, so it disappears from both views.
    tooth.SetVisible(false);
    EXPECT_TRUE(info.IsHideAstObject(&shape));
    EXPECT_TRUE(mgr.GetView(1)->GetDrawInfos().IsHideAstObject(&shape));
}

TEST_F(ViewMgrTest, SynchronisationBits)
{
    Layout(100, 100);
    mgr.SwitchToDoubleView();
    mVView* v0 = mgr.GetView(0);
    mVView* v1 = mgr.GetView(1);
    // With no bits set, a change stays in the view it is made in.
    mgr.SetSynViewType(0);
    mgr.ScaleView(v0, 2.0);
    EXPECT_EQ(2.0, v0->GetXForm().GetScale());
    EXPECT_EQ(1.0, v1->GetXForm().GetScale());
    // With the bits set the factor is passed on, not the resulting scale: v0 goes from 2 to 4 and
    // v1 from 1 to 2. It works from either view, as the translation of v1 reaches v0.
    mgr.SetSynViewType(SynScale | SynTranslate);
    mgr.ScaleView(v0, 2.0);
    mgr.TranslateView(v1, mVVector(1.0, 0.0, 0.0));
    EXPECT_EQ(4.0, v0->GetXForm().GetScale());
    EXPECT_EQ(2.0, v1->GetXForm().GetScale());
    EXPECT_EQ(1.0, v0->GetXForm().GetTranslation()[0]);
}

TEST_F(ViewMgrTest, ReplacedGumsAreKeptPerView)
{
    Layout(100, 100);
    mVGum gum;
    mVMesh geometry;
    geometry.AddVertex(mVPoint(1.0, 2.0, 3.0));
    mVViewDrawInfo& info = mgr.GetView(0)->GetDrawInfos();
    // The entry is keyed by the gum, not by the geometry mesh, and its mesh is flagged so that its
    // buffers get built.
    info.AddReplaceGum(&gum, geometry);
    EXPECT_TRUE(info.IsReplaceGum(&gum));
    EXPECT_EQ(1, info.GetReplaceGum().at(&gum)->GetVertexCount());
    EXPECT_TRUE(info.GetReplaceGum().at(&gum)->IsUpdateVBO());
    EXPECT_FALSE(info.IsReplaceGum(&geometry));
    info.ClearReplaceGum();
    EXPECT_FALSE(info.IsReplaceGum(&gum));
}
