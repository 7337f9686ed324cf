// The measurement overlays on a case of box teeth drawn on a headless GL context: which
// notes, faces and labels each request makes, their colours and places, what the renderer's
// shape set holds meanwhile, and what the scene pass draws for them.

#include "render/mVCacheStuff.h"

#include "GLTestContext.h"
#include "RenderTestScene.h"
#include "common/GlyphGrey.h"
#include "common/ParamNames.h"
#include "core/mesh/mVGapInfo.h"
#include "core/model/PlanTestUtil.h"
#include "core/model/mVCbct.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVGum.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVToothStep.h"
#include "core/model/mVTreatStep.h"
#include "kit/mVImage.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"
#include "render/mVAstColorFace.h"
#include "render/mVAstGrid.h"
#include "render/mVAstImage.h"
#include "render/mVAstNote.h"
#include "render/mVAstText.h"
#include "render/mVAstToothCross.h"
#include "render/mVMeasureStuff.h"
#include "render/mVRenderStatus.h"
#include "render/mVView.h"

#include <GL/glew.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

using plan_test::PlanCase;

namespace
{
constexpr int Width = 200;
constexpr int Height = 200;

std::array<int, 4> Rgba(const mVColor& c)
{
    return {c.GetR(), c.GetG(), c.GetB(), c.GetA()};
}

void ExpectPointNear(const mVPoint& expected, const mVPoint& actual)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-9) << "coordinate " << i;
}

std::string TextOf(const mVAstNote& note)
{
    return note.GetText()->GetInfo();
}

int Distance(const std::array<int, 4>& a, const std::array<int, 4>& b)
{
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// The blue-grey gradient of the background.
bool Background(const std::array<int, 4>& c)
{
    return c[2] > c[0] + 40 && c[1] < 120;
}

// Upper teeth at z = 3 and lower teeth at z = 0, cubes of edge 1 along x (PlanCase); 14 has
// no partner 24 and 36 none 46. The four incisors carry a centre curve, so both jaws have an
// incisor midpoint; the jaws' frames put their Z axis along +z.
class OverlayTest : public testing::Test
{
protected:
    void SetUp() override
    {
        context = std::make_unique<GLTestContext>(Width, Height);
        ASSERT_TRUE(context->IsValid());
        mVRenderStatus::GetInstance()->Reset();
        mVRenderStatus::GetInstance()->SetFontPath(MOLVEX_TEST_FONT);
        teeth = std::make_unique<PlanCase>(std::vector<int>{16, 14, 12, 11, 21, 26, 31, 41, 36});
        for (int fdi : {11, 31})
            Tooth(fdi)->GetParent()->SetFrame(mVFrame(mVPoint(0, 0, fdi == 11 ? 3.0 : 0.0),
                                                      mVVector(1, 0, 0), mVVector(0, 1, 0)));
        for (int fdi : {11, 21, 31, 41})
        {
            auto curve = std::make_unique<mVCenterCurve>();
            curve->SetVtx(0, 0);
            Tooth(fdi)->GetToothRef().SetCenterCurve(curve.release());
        }
        plan = std::make_unique<mVPlan>();
        plan->SetModel(&teeth->model);
        render = std::make_unique<mVOpenGLRender>(&teeth->model);
        ASSERT_TRUE(render->Initialize());
        overlays = &render->GetCacheStuff();
    }

    void TearDown() override
    {
        render.reset();
        plan.reset();
        teeth.reset();
        context.reset();
    }

    mVTooth* Tooth(int fdi) const { return (*teeth)[fdi]; }

    // The upper gum, its top face at z = 6.5: the bottom plane of the notes.
    mVGum* AddUpperGum(const mVPoint& centre = mVPoint(6, 0, 6))
    {
        std::unique_ptr<mVGum> gum = MakeBox<mVGum>(centre, 0.5);
        gum->SetParent(Tooth(11)->GetParent());
        mVGum* raw = gum.get();
        teeth->model.AddEntity(gum.release());
        return raw;
    }

    void SingleView()
    {
        teeth->model.CalculateBox();
        render->ResizeViewport(Width, Height);
        render->GetViewMgr().SetTotalViewSize(Width, Height);
        render->GetViewMgr().CreateSingleView();
        render->GetViewMgr().ZoomFit();
        render->RenderScene();
        view = render->GetViewMgr().GetActiveView();
    }

    // Moves what the view shows by a screen offset (pixels, y down).
    void Pan(const mVScreenPoint& by)
    {
        const mVScreenPoint from(Width / 2, Height / 2);
        render->GetViewMgr().TranslateView(view, view->MapScreenPointToModel(from + by, 0.5) -
                                                     view->MapScreenPointToModel(from, 0.5));
        render->RenderScene();
    }

    std::array<int, 4> At(const mVPoint& p) const
    {
        double depth = 0.0;
        const mVScreenPoint s = view->MapModelPointToScreen(p, depth);
        return ReadColor(s.X(), Height - s.Y());
    }

    int StencilAt(const mVPoint& p) const
    {
        double depth = 0.0;
        const mVScreenPoint s = view->MapModelPointToScreen(p, depth);
        return ReadStencil(s.X(), Height - s.Y());
    }

    // A stage of ten steps (start 0, target 1, then plain steps).
    mVPlanStage* TenStepStage()
    {
        mVPlanStage* stage = plan->GetStage(plan->AddStage(true));
        while (stage->GetStepCount() < 10)
            stage->AddTreatStep(new mVTreatStep());
        return stage;
    }

    std::unique_ptr<GLTestContext> context;
    std::unique_ptr<PlanCase> teeth;
    std::unique_ptr<mVPlan> plan;
    std::unique_ptr<mVOpenGLRender> render;
    mVCacheStuff* overlays = nullptr;
    mVView* view = nullptr;
};

// A collision record between the tooth pair whose side-0 faces are the top faces (z = max)
// of mesh A, every vertex of mesh A at the given depth.
struct ContactRecord
{
    ContactRecord(mVTooth* a, mVTooth* b, double depth, const mVPoint& anchor)
    {
        double top = -1e10;
        for (const mVVertex& v : a->GetVertices())
            top = std::max(top, v.GetPos()[2]);
        for (mVFace& f : a->GetFaces())
        {
            bool onTop = true;
            for (int k = 0; k < 3; ++k)
                onTop = onTop && a->GetVertex(f.VtxId(k)).GetPos()[2] == top;
            if (onTop)
                facets.push_back({&f, a, false, false, false, f.GetFaceId()});
        }
        mVGapInfo::DepthMap depths;
        for (mVVertex& v : a->GetVertices())
            depths[&v] = depth;
        std::vector<NewFacet*> sideA;
        for (NewFacet& f : facets)
            sideA.push_back(&f);
        gap = std::make_unique<mVGapInfo>(a, b, std::vector<FaceFaceIntersection_s>(), sideA,
                                          std::vector<NewFacet*>(), depths, mVGapInfo::DepthMap(),
                                          -0.4, anchor);
    }
    std::vector<NewFacet> facets;
    std::unique_ptr<mVGapInfo> gap;
};

std::set<mVAstObject*> SetOf(const mVOpenGLRender& render)
{
    return {render.GetAssistObjects().begin(), render.GetAssistObjects().end()};
}
} // namespace

TEST_F(OverlayTest, AdjacentGapNotesOfOneJawReplaceEachOther)
{
    mVMesh plain;
    mVGapInfo clearance(Tooth(11), Tooth(12), 0.3, mVPoint(8.25, 0, 3));
    mVGapInfo overlap(Tooth(12), Tooth(14), -0.2, mVPoint(6, 0, 3));
    mVGapInfo acrossJaws(Tooth(11), Tooth(31), 0.5, mVPoint(9, 0, 1.5));
    mVGapInfo noMesh(nullptr, Tooth(12), 0.5, mVPoint());
    mVGapInfo notTooth(&plain, Tooth(12), 0.5, mVPoint());
    const std::vector<mVGapInfo*> gaps = {&clearance, &overlap,  &acrossJaws,
                                          &noMesh,    &notTooth, nullptr};
    overlays->ShowAdjacentGap(gaps, true);
    overlays->ShowAdjacentGap(gaps, true);

    const auto& notes = overlays->GetAdjacentGapNotes();
    ASSERT_EQ(2u, notes.size()) << "one note per record of one jaw, after two calls";
    EXPECT_EQ("0.3", TextOf(*notes[0]));
    EXPECT_EQ(Rgba(mVColor(0, 255, 0, 255)), Rgba(notes[0]->GetColor()));
    EXPECT_EQ("-0.2", TextOf(*notes[1]));
    EXPECT_EQ(Rgba(mVColor(255, 255, 0, 255)), Rgba(notes[1]->GetColor()));
    EXPECT_EQ((std::set<mVEntity*>{Tooth(11), Tooth(12)}), notes[0]->GetAttachedEntity());
    EXPECT_EQ((std::set<mVAstObject*>{notes[0].get(), notes[1].get()}), SetOf(*render));
    EXPECT_EQ(render.get(), notes[0]->GetRender());
    EXPECT_FALSE(overlays->IsExistOcclusalContact());

    overlays->ShowAdjacentGap(gaps, false);
    EXPECT_TRUE(overlays->GetAdjacentGapNotes().empty());
    EXPECT_TRUE(render->GetAssistObjects().empty());
}

struct PlacementCase
{
    const char* name;
    bool gum;
    mVPoint expected;
};

void PrintTo(const PlacementCase& c, std::ostream* os)
{
    *os << c.name;
}

struct ViewTurnCase
{
    const char* name;
    mVMatrix turn;
};

void PrintTo(const ViewTurnCase& c, std::ostream* os)
{
    *os << c.name;
}

class AdjacentGapPlacementTest : public OverlayTest,
                                 public testing::WithParamInterface<PlacementCase>
{
};

TEST_P(AdjacentGapPlacementTest, NoteStandsOffAlongTheTeethDirection)
{
    // 12 leans: its direction 2 is -(0, 1, 1)/sqrt 2, 11's is (0, -1, 0).
    Tooth(12)->SetFrame(mVFrame(mVPoint(7.5, 0, 3), mVVector(1, 0, 0), mVVector(0, 1, 1)));
    if (GetParam().gum)
        AddUpperGum();
    mVGapInfo gap(Tooth(11), Tooth(12), 0.3, mVPoint(8.25, 0, 3));
    overlays->ShowAdjacentGap({&gap}, true);
    ASSERT_EQ(1u, overlays->GetAdjacentGapNotes().size());
    ExpectPointNear(GetParam().expected, overlays->GetAdjacentGapNotes()[0]->GetNotePoint());
}

const double Lean = 0.5 * (1.0 + std::sqrt(0.5));
INSTANTIATE_TEST_SUITE_P(
    Gum, AdjacentGapPlacementTest,
    testing::Values(
        // Flattened onto the gum's top plane z = 6.5.
        PlacementCase{"OnTheGumBottomPlane", true, mVPoint(8.25, -15.0 * Lean, 6.5)},
        // Without a gum: anchor + 15 d as it is.
        PlacementCase{"WithoutGum", false,
                      mVPoint(8.25, -15.0 * Lean, 3.0 - 15.0 * 0.5 * std::sqrt(0.5))}),
    test_common::ByName());

// A step's notes lie on the bottom plane of the scanned gum, not on the gum some other step
// or position left shown: the same step draws the same notes whatever was shown before.
TEST_F(OverlayTest, NotesLieOnTheScannedGumWhateverTheGumShows)
{
    mVGum* gum = AddUpperGum();
    gum->SaveRawGeometry();
    gum->Transform(test_common::Translation(0, 0, 2)); // rebuilt for another step
    mVGapInfo gap(Tooth(11), Tooth(12), 0.3, mVPoint(8.25, 0, 3));
    overlays->ShowAdjacentGap({&gap}, true);
    mVPlanStage* stage = TenStepStage();
    stage->GetClinicGuide().AddIPR(3, 11, 12, 0.3);
    overlays->ShowIPR(stage, 5, true);
    ASSERT_EQ(1u, overlays->GetAdjacentGapNotes().size());
    ASSERT_EQ(1u, overlays->GetIPRNotes().size());
    EXPECT_NEAR(6.5, overlays->GetAdjacentGapNotes()[0]->GetNotePoint()[2], 1e-9);
    EXPECT_NEAR(6.5, overlays->GetIPRNotes()[0]->GetNotePoint()[2], 1e-9);
}

// Whether two boxes share a pixel (screen points, edges included).
bool Touch(const mVRect& a, const mVRect& b)
{
    return a.TopLeft().X() <= b.BottomRight().X() && b.TopLeft().X() <= a.BottomRight().X() &&
           a.TopLeft().Y() <= b.BottomRight().Y() && b.TopLeft().Y() <= a.BottomRight().Y();
}

// Notes whose boxes fall on one another, in any turn of the view: the scene pass keeps every
// box apart on the screen, the one nearest its anchor in place, each leader on its anchor; a
// note clear of the others stays where it was placed.
class NoteLayoutTest : public OverlayTest, public testing::WithParamInterface<ViewTurnCase>
{
};

TEST_P(NoteLayoutTest, BoxesShownInAViewKeepApart)
{
    const std::array<double, 4> values = {0.3, -0.4, 0.25, 1.5};
    std::vector<std::unique_ptr<mVGapInfo>> gaps;
    std::vector<mVGapInfo*> records;
    for (const double value : values)
    {
        gaps.push_back(
            std::make_unique<mVGapInfo>(Tooth(11), Tooth(12), value, mVPoint(8.25, 0, 3)));
        records.push_back(gaps.back().get());
    }
    // Apart from the others: the lower pair 31 to 41, to their left in every turn.
    mVGapInfo alone(Tooth(31), Tooth(41), 0.7, mVPoint(-4, 0, 3));
    records.push_back(&alone);
    overlays->ShowAdjacentGap(records, true);
    SingleView();
    render->GetViewMgr().RotateView(view, GetParam().turn);
    render->GetViewMgr().ScaleView(view, 0.35); // the notes too in the view
    render->RenderScene();
    // The stacked notes' place in the middle of the view, with room for the stack either way.
    double depth = 0.0;
    Pan(mVScreenPoint(Width / 2, Height / 2) -
        view->MapModelPointToScreen(overlays->GetAdjacentGapNotes()[0]->GetNotePoint(), depth));

    const auto& notes = overlays->GetAdjacentGapNotes();
    ASSERT_EQ(records.size(), notes.size());
    std::vector<mVRect> boxes;
    for (const auto& note : notes)
        boxes.push_back(note->ScreenBox(view));
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        EXPECT_FALSE(notes[i]->IsLeftOut()) << i;
        EXPECT_EQ(0, notes[i]->GetScreenShift().X()) << i;
        ExpectPointNear(records[i]->GetAnchorPos(), notes[i]->GetAnchorPoint());
        for (size_t j = i + 1; j < boxes.size(); ++j)
        {
            EXPECT_FALSE(Touch(boxes[i], boxes[j]))
                << TextOf(*notes[i]) << " and " << TextOf(*notes[j]);
        }
    }
    // Every leader lies under every box: none crosses a value. The stacked boxes stand in
    // the leaders' way.
    const std::array<int, 4> leaderGrey = {192, 192, 192, 255};
    int boxPixels = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        int crossed = 0;
        for (int y = boxes[i].TopLeft().Y() + 2; y <= boxes[i].BottomRight().Y() - 2; ++y)
            for (int x = boxes[i].TopLeft().X() + 2; x <= boxes[i].BottomRight().X() - 2; ++x)
            {
                if (x < 0 || y < 0 || x >= Width || y >= Height)
                    continue;
                ++boxPixels;
                crossed += ReadColor(x, Height - 1 - y) == leaderGrey;
            }
        EXPECT_EQ(0, crossed) << TextOf(*notes[i]);
    }
    EXPECT_GT(boxPixels, 0) << "the boxes are drawn in the view";
    const int stillInPlace = static_cast<int>(
        std::count_if(notes.begin(), notes.end() - 1,
                      [](const auto& note) { return note->GetScreenShift().Y() == 0; }));
    EXPECT_EQ(1, stillInPlace) << "one of the stacked notes keeps its place";
    EXPECT_EQ(0, notes.back()->GetScreenShift().Y()) << "the lone note keeps its place";
}

INSTANTIATE_TEST_SUITE_P(
    Turns, NoteLayoutTest,
    testing::Values(ViewTurnCase{"AsFitted", mVMatrix::s_GetRotationMatrix(mVVector(1, 0, 0), 0.0)},
                    ViewTurnCase{"AboutX", mVMatrix::s_GetRotationMatrix(mVVector(1, 0, 0), 1.2)},
                    ViewTurnCase{"AboutY", mVMatrix::s_GetRotationMatrix(mVVector(0, 1, 0), -0.9)}),
    test_common::ByName());

// --- every note read whole, or left out ------------------------------------------------------

// What each quarter of a box of the view (screen points, y down) shows in the frame just
// drawn: [row][side], row 0 the upper, side 0 the left.
struct BoxPixels
{
    int all[2][2] = {};
    int colour[2][2] = {}; // the note's own
    int value[2][2] = {};  // the glyphs'
};

BoxPixels PixelsOf(const mVRect& box, const mVColor& colour)
{
    BoxPixels seen;
    const mVScreenPoint middle = box.Center();
    for (int y = std::max(0, box.TopLeft().Y() + 1); y < std::min(Height, box.BottomRight().Y());
         ++y)
        for (int x = std::max(0, box.TopLeft().X() + 1); x < std::min(Width, box.BottomRight().X());
             ++x)
        {
            const std::array<int, 4> c = ReadColor(x, Height - 1 - y);
            const int row = y > middle.Y() ? 1 : 0;
            const int side = x > middle.X() ? 1 : 0;
            ++seen.all[row][side];
            seen.colour[row][side] += ColorNear(c, colour.GetR(), colour.GetG(), colour.GetB(), 2);
            seen.value[row][side] += test_common::GlyphGrey(c[0], c[1], c[2]);
        }
    return seen;
}

// Every quarter of the box in the note's colour, every half with some of its value: the
// note is whole.
void ExpectWhole(const BoxPixels& seen)
{
    for (int row = 0; row < 2; ++row)
        for (int side = 0; side < 2; ++side)
            EXPECT_GT(seen.colour[row][side], seen.all[row][side] / 4)
                << "quarter " << row << side << ": " << seen.colour[row][side] << " of "
                << seen.all[row][side] << " in its colour";
    for (int half = 0; half < 2; ++half)
    {
        EXPECT_GT(seen.value[half][0] + seen.value[half][1], 2)
            << (half == 0 ? "upper" : "lower") << " half: the value's pixels";
        EXPECT_GT(seen.value[0][half] + seen.value[1][half], 2)
            << (half == 0 ? "left" : "right") << " half: the value's pixels";
    }
}

// What stands between a note and its reader.
enum class Obstacle
{
    MeshInFront,     // a mesh between the note and the eye
    ClipPlaneAcross, // the view's clip plane through the box, the anchor kept
    ControlOver,     // a control of the program covering the note's place
    ViewEdgeAcross,  // the view's edge through the box, the anchor inside
};

struct ObstacleCase
{
    const char* name;
    Obstacle obstacle;
};

void PrintTo(const ObstacleCase& c, std::ostream* os)
{
    *os << c.name;
}

// The gap note of 11 and 12, its box 15 below its anchor on the screen, at half the fitted
// zoom and in the middle of the view, where nothing is in its way.
class NoteReadTest : public OverlayTest
{
protected:
    const mVAstNote& ShowGapNote()
    {
        gap = std::make_unique<mVGapInfo>(Tooth(11), Tooth(12), 0.3, mVPoint(8.25, 0, 3));
        overlays->ShowAdjacentGap({gap.get()}, true);
        SingleView();
        render->GetViewMgr().ScaleView(view, 0.5);
        render->RenderScene();
        const mVAstNote& note = *overlays->GetAdjacentGapNotes().front();
        double depth = 0.0;
        Pan(mVScreenPoint(Width / 2, Height / 2) -
            view->MapModelPointToScreen(note.GetNotePoint(), depth));
        return note;
    }
    std::unique_ptr<mVGapInfo> gap;
};

class NoteReadWholeTest : public NoteReadTest, public testing::WithParamInterface<ObstacleCase>
{
};

// Whatever the view draws or covers where a note falls, the note is drawn whole: its box in
// its colour with its value on it, inside the view and clear of the controls.
TEST_P(NoteReadWholeTest, TheBoxShowsItsValue)
{
    if (GetParam().obstacle == Obstacle::MeshInFront)
        teeth->model.AddEntity(MakeBox<mVMesh>(mVPoint(8.25, -15, 6), 4).release());
    const mVAstNote& note = ShowGapNote();
    const mVRect natural = note.ScreenBox(view);
    switch (GetParam().obstacle)
    {
    case Obstacle::ClipPlaneAcross:
        // Keeps y >= -15: the anchor and the upper half of the box.
        view->GetDrawInfos().SetClipPlane(mVPlane(note.GetNotePoint(), mVVector(0, 1, 0)));
        break;
    case Obstacle::ControlOver:
        view->SetCoveredRects({natural});
        break;
    case Obstacle::ViewEdgeAcross:
        Pan(mVScreenPoint(0, Height - natural.Center().Y()));
        break;
    case Obstacle::MeshInFront:
        break;
    }
    render->RenderScene();

    ASSERT_FALSE(note.IsLeftOut());
    const mVRect box = note.ScreenBox(view);
    EXPECT_TRUE(box.TopLeft().X() >= 0 && box.TopLeft().Y() >= 0 &&
                box.BottomRight().X() <= Width && box.BottomRight().Y() <= Height)
        << "inside the view";
    for (const mVRect& covered : view->GetCoveredRects())
        EXPECT_FALSE(Touch(box, covered)) << "clear of the control";
    ExpectWhole(PixelsOf(box, note.GetColor()));

    if (GetParam().obstacle == Obstacle::ControlOver)
    {
        // The control gone, the note is back where nothing was in its way: the place
        // depends on what the view shows, not on what it showed before.
        view->SetCoveredRects({});
        render->RenderScene();
        const mVRect back = note.ScreenBox(view);
        EXPECT_EQ(natural.TopLeft(), back.TopLeft());
        EXPECT_EQ(natural.BottomRight(), back.BottomRight());
    }
}

INSTANTIATE_TEST_SUITE_P(Obstacles, NoteReadWholeTest,
                         testing::Values(ObstacleCase{"MeshInFront", Obstacle::MeshInFront},
                                         ObstacleCase{"ClipPlaneAcross", Obstacle::ClipPlaneAcross},
                                         ObstacleCase{"ControlOver", Obstacle::ControlOver},
                                         ObstacleCase{"ViewEdgeAcross", Obstacle::ViewEdgeAcross}),
                         test_common::ByName());

// Why a note cannot be read.
enum class Unreadable
{
    NoRoom,        // controls cover the whole view
    NoValue,       // its text could not be rasterised
    AnchorCutAway, // the view's clip plane cuts its teeth away
    AnchorOffView, // its teeth lie outside the view
};

struct UnreadableCase
{
    const char* name;
    Unreadable why;
};

void PrintTo(const UnreadableCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoteLeftOutTest : public NoteReadTest, public testing::WithParamInterface<UnreadableCase>
{
};

// A note that cannot be read is not drawn at all: neither a blank box nor a leader to nothing.
TEST_P(NoteLeftOutTest, NothingOfItIsDrawn)
{
    if (GetParam().why == Unreadable::NoValue)
        mVRenderStatus::GetInstance()->SetFontPath("/no/such/font.ttf");
    const mVAstNote& note = ShowGapNote();
    double depth = 0.0;
    const mVScreenPoint anchor = view->MapModelPointToScreen(note.GetAnchorPoint(), depth);
    switch (GetParam().why)
    {
    case Unreadable::NoRoom:
        view->SetCoveredRects({mVRect(0, 0, Width, Height)});
        break;
    case Unreadable::AnchorCutAway:
        // Keeps y <= -1: the box, not the anchor at y = 0.
        view->GetDrawInfos().SetClipPlane(mVPlane(mVPoint(0, -1, 0), mVVector(0, -1, 0)));
        break;
    case Unreadable::AnchorOffView:
        // The anchor just above the view, the box still inside it.
        Pan(mVScreenPoint(0, -anchor.Y() - 10));
        break;
    case Unreadable::NoValue:
        // A diamond is drawn whatever its text; a box would shrink to nothing.
        overlays->GetAdjacentGapNotes().front()->SetShape(mVAstNote::NoteDiamond);
        break;
    }
    render->RenderScene();

    EXPECT_TRUE(note.IsLeftOut());
    int inColour = 0;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            inColour += ColorNear(ReadColor(x, y), note.GetColor().GetR(), note.GetColor().GetG(),
                                  note.GetColor().GetB(), 2);
    EXPECT_EQ(0, inColour) << "pixels of the note's colour";
}

INSTANTIATE_TEST_SUITE_P(Reasons, NoteLeftOutTest,
                         testing::Values(UnreadableCase{"NoRoom", Unreadable::NoRoom},
                                         UnreadableCase{"NoValue", Unreadable::NoValue},
                                         UnreadableCase{"AnchorCutAway", Unreadable::AnchorCutAway},
                                         UnreadableCase{"AnchorOffView",
                                                        Unreadable::AnchorOffView}),
                         test_common::ByName());

// The zoom of a view against the one the notes are first shown at, and whether the note's
// value is then drawn below a height that reads at its model size.
struct ZoomCase
{
    const char* name;
    double zoom;
    bool small;
};

void PrintTo(const ZoomCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoteValueHeightTest : public NoteReadTest, public testing::WithParamInterface<ZoomCase>
{
};

// Where the view shows the case small, a note's box and value are drawn larger than their
// model size, the value 12 pixels high, so that it reads; where it shows the case large
// enough, at their model size.
TEST_P(NoteValueHeightTest, TheValueReadsAtEveryZoom)
{
    const mVAstNote& note = ShowGapNote();
    render->GetViewMgr().ScaleView(view, GetParam().zoom);
    render->RenderScene();
    // The anchor and the note's place both in the view.
    double depth = 0.0;
    const mVPoint middle =
        note.GetNotePoint() + (note.GetAnchorPoint() - note.GetNotePoint()) / 2.0;
    Pan(mVScreenPoint(Width / 2, Height / 2) - view->MapModelPointToScreen(middle, depth));
    render->RenderScene();

    const double modelHeight = note.ValueHeight(view);
    ASSERT_EQ(GetParam().small, modelHeight < 12.0) << modelHeight << " pixels at model size";
    ASSERT_FALSE(note.IsLeftOut());
    EXPECT_NEAR(std::max(12.0, modelHeight), modelHeight * note.GetScreenScale(), 1e-6);
    const mVRect box = note.ScreenBox(view);
    int top = Height;
    int bottom = -1;
    for (int y = std::max(0, box.TopLeft().Y()); y < std::min(Height, box.BottomRight().Y()); ++y)
        for (int x = std::max(0, box.TopLeft().X()); x < std::min(Width, box.BottomRight().X());
             ++x)
        {
            const std::array<int, 4> c = ReadColor(x, Height - 1 - y);
            if (test_common::GlyphGrey(c[0], c[1], c[2]))
            {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    // The digits fill the value's height but for a pixel of the texture's sampling.
    EXPECT_GE(bottom - top + 1, std::max(12.0, modelHeight) - 1.5) << "the value's pixel rows";
    ExpectWhole(PixelsOf(box, note.GetColor()));
}

INSTANTIATE_TEST_SUITE_P(Zooms, NoteValueHeightTest,
                         testing::Values(ZoomCase{"Small", 0.4, true},
                                         ZoomCase{"Large", 1.2, false}),
                         test_common::ByName());

TEST_F(OverlayTest, OcclusalContactMakesANoteAndTwoColourFaces)
{
    ContactRecord contact(Tooth(11), Tooth(31), 0.3, mVPoint(9, 0, 1.5));
    mVGapInfo sameJaw(Tooth(11), Tooth(12), -0.2, mVPoint(8.25, 0, 3));
    const std::vector<mVGapInfo*> gaps = {contact.gap.get(), &sameJaw, nullptr};
    overlays->ShowOcclusalContact(gaps, true);
    overlays->ShowAdjacentGap(gaps, true);

    ASSERT_EQ(1u, overlays->GetOcclusalContactNotes().size());
    const mVAstNote& note = *overlays->GetOcclusalContactNotes()[0];
    EXPECT_EQ("-0.4", TextOf(note));
    EXPECT_EQ(Rgba(mVColor(255, 0, 255, 255)), Rgba(note.GetColor()));
    EXPECT_TRUE(note.GetAttachedEntity().empty()) << "an occlusal note belongs to no tooth";
    // Both directions are (0, -1, 0): anchor + 15 d, not flattened.
    ExpectPointNear(mVPoint(9, -15, 1.5), note.GetNotePoint());
    const auto& faces = overlays->GetOcclusalContactFaces();
    ASSERT_EQ(2u, faces.size());
    EXPECT_EQ((std::set<mVEntity*>{Tooth(11)}), faces[0]->GetAttachedEntity());
    EXPECT_EQ((std::set<mVEntity*>{Tooth(31)}), faces[1]->GetAttachedEntity());
    EXPECT_TRUE(overlays->IsExistOcclusalContact());
    ASSERT_EQ(1u, overlays->GetAdjacentGapNotes().size()) << "only the same-jaw record";
    EXPECT_EQ(4u, render->GetAssistObjects().size());

    overlays->ShowOcclusalContact(gaps, true);
    EXPECT_EQ(1u, overlays->GetOcclusalContactNotes().size());
    EXPECT_EQ(2u, overlays->GetOcclusalContactFaces().size());
    overlays->ShowOcclusalContact(gaps, false);
    EXPECT_FALSE(overlays->IsExistOcclusalContact());
    EXPECT_TRUE(overlays->GetOcclusalContactFaces().empty());
    EXPECT_EQ(1u, render->GetAssistObjects().size());
}

struct DepthCase
{
    const char* name;
    double depth;
    std::array<int, 3> rgb;
};

void PrintTo(const DepthCase& c, std::ostream* os)
{
    *os << c.name;
}

class ContactColourTest : public OverlayTest, public testing::WithParamInterface<DepthCase>
{
};

TEST_P(ContactColourTest, ContactFacesAreColouredByDepth)
{
    SingleView();
    ContactRecord contact(Tooth(11), Tooth(31), GetParam().depth, mVPoint(9, 0, 1.5));
    overlays->ShowOcclusalContact({contact.gap.get()}, true);
    render->RenderScene();
    const std::array<int, 3>& rgb = GetParam().rgb;
    const auto c = At(mVPoint(9.2, 0.1, 3.5));
    EXPECT_TRUE(ColorNear(c, rgb[0], rgb[1], rgb[2], 1)) << c[0] << ", " << c[1] << ", " << c[2];
}

// green + trunc((other - green) x t) per channel (mVColor::GetGradualColor).
INSTANTIATE_TEST_SUITE_P(Depths, ContactColourTest,
                         testing::Values(DepthCase{"Zero", 0.0, {0, 255, 0}},
                                         DepthCase{"Quarter", 0.25, {0, 128, 127}},
                                         DepthCase{"Half", 0.5, {0, 0, 255}},
                                         DepthCase{"ThreeQuarters", 0.75, {127, 0, 128}},
                                         DepthCase{"One", 1.0, {255, 0, 0}},
                                         DepthCase{"Beyond", 1.2, {255, 0, 0}}),
                         test_common::ByName());

TEST_F(OverlayTest, TeethTurnTranslucentWhileContactsAreShown)
{
    SingleView();
    // Tooth 14's top, and the background beside it on the same screen row.
    const mVPoint onTooth14(4.5, 0.1, 3.5);
    const mVPoint beside(6.0, 0.1, 3.5);
    const auto background = At(beside);
    const auto opaque = At(onTooth14);
    ASSERT_GT(Distance(opaque, background), 100);
    ContactRecord contact(Tooth(11), Tooth(31), 0.3, mVPoint(9, 0, 1.5));
    overlays->ShowOcclusalContact({contact.gap.get()}, true);
    render->RenderScene();
    const auto translucent = At(onTooth14);
    EXPECT_LT(Distance(translucent, background), Distance(translucent, opaque))
        << "the tooth lets the background through";
    overlays->ShowOcclusalContact({contact.gap.get()}, false);
    render->RenderScene();
    EXPECT_EQ(opaque, At(onTooth14));
}

TEST_F(OverlayTest, IPRNotesAreColouredByTheirStepAgainstTheShownOne)
{
    AddUpperGum();
    mVPlanStage* stage = TenStepStage();
    // 11 moves by (0, 2, 0) at the target step; step 5 inherits it.
    stage->GetToothStep(Tooth(11), 1, false)->SetTransform(test_common::Translation(0, 2, 0));
    mVClinicGuide& guide = stage->GetClinicGuide();
    guide.AddIPR(8, 14, 16, 0.1);
    guide.AddIPR(5, 12, 14, 0.2);
    guide.AddIPR(5, 11, 31, 0.2); // across the jaws
    guide.AddIPR(5, 11, 47, 0.2); // 47 is missing
    guide.AddIPR(3, 11, 12, 0.3);
    overlays->ShowIPR(stage, 5, true);
    overlays->ShowIPR(stage, 5, true);

    const auto& notes = overlays->GetIPRNotes();
    ASSERT_EQ(3u, notes.size());
    const std::array<const char*, 3> texts = {".3", ".2", ".1"};
    const std::array<mVColor, 3> colours = {mVColor(192, 192, 192, 255), mVColor(255, 255, 0, 255),
                                            mVColor(255, 255, 255, 255)};
    for (size_t i = 0; i < notes.size(); ++i)
    {
        EXPECT_EQ(texts[i], TextOf(*notes[i])) << i;
        EXPECT_EQ(Rgba(colours[i]), Rgba(notes[i]->GetColor())) << i;
    }
    EXPECT_EQ((std::set<mVEntity*>{Tooth(11), Tooth(12)}), notes[0]->GetAttachedEntity());
    // Centres (9, 2, 3) and (7.5, 0, 3); directions (0, -1, 0); flattened onto z = 6.5.
    ExpectPointNear(mVPoint(8.25, 1 - 15, 6.5), notes[0]->GetNotePoint());
    EXPECT_EQ(3u, render->GetAssistObjects().size());

    overlays->ShowIPR(nullptr, 5, true);
    EXPECT_TRUE(overlays->GetIPRNotes().empty()) << "a null stage only removes";
    EXPECT_TRUE(render->GetAssistObjects().empty());
}

TEST_F(OverlayTest, TipAndTorqueLabelsFollowTheStageAndANullStageOnlyRemoves)
{
    mVPlanStage* stage = TenStepStage();
    const size_t count = teeth->model.GetTeeth().size();
    overlays->ShowToothTip(stage, 1, true);
    overlays->ShowToothTip(stage, 2, true);
    overlays->ShowToothTorque(stage, 1, true);
    EXPECT_EQ(count, overlays->GetToothTipStuff().size()) << "replaced, not added";
    EXPECT_EQ(count, overlays->GetToothTorqueStuff().size());
    EXPECT_EQ(std::vector<mVEntity*>{Tooth(16)},
              overlays->GetToothTipStuff()[0]->GetRelatedEntity());
    overlays->ShowToothTip(nullptr, 1, true);
    overlays->ShowToothTorque(nullptr, 1, true);
    EXPECT_TRUE(overlays->GetToothTipStuff().empty());
    EXPECT_TRUE(overlays->GetToothTorqueStuff().empty());
    EXPECT_TRUE(render->GetAssistObjects().empty()) << "labels never enter the set";
}

TEST_F(OverlayTest, RepeatedLabelRequestsShowASecondSetUntilHidden)
{
    const size_t count = teeth->model.GetTeeth().size();
    overlays->ShowToothFDI(true);
    overlays->ShowToothFDI(true);
    overlays->ShowToothWidth(true);
    overlays->ShowToothWidth(true);
    EXPECT_EQ(2 * count, overlays->GetToothFDIStuff().size());
    EXPECT_EQ(2 * count, overlays->GetToothWidthStuff().size());
    EXPECT_EQ(Tooth(16), overlays->GetToothFDIStuff()[count]->GetOwner());
    overlays->ShowToothFDI(false);
    overlays->ShowToothWidth(false);
    EXPECT_TRUE(overlays->GetToothFDIStuff().empty());
    EXPECT_TRUE(overlays->GetToothWidthStuff().empty());
}

TEST_F(OverlayTest, ArchLabelsNeedBothTeethAndTheIncisorMidpoint)
{
    overlays->ShowArchWidth(true);
    overlays->ShowArchDepth(true);
    // Pairs: 14 without 24 and 36 without 46 give none; only 16 / 26.
    ASSERT_EQ(1u, overlays->GetArchWidthStuff().size());
    EXPECT_EQ((std::vector<mVEntity*>{Tooth(16), Tooth(26)}),
              overlays->GetArchWidthStuff()[0]->GetRelatedEntity());
    // 16, 26 and 36; 46 is missing.
    ASSERT_EQ(3u, overlays->GetArchDepthStuff().size());
    EXPECT_EQ(std::vector<mVEntity*>{Tooth(36)},
              overlays->GetArchDepthStuff()[2]->GetRelatedEntity());

    // Without a centre curve on 21 the upper jaw has no midpoint.
    Tooth(21)->GetToothRef().SetCenterCurve(nullptr);
    overlays->ShowArchWidth(true);
    overlays->ShowArchDepth(true);
    EXPECT_EQ(1u, overlays->GetArchWidthStuff().size());
    EXPECT_EQ(4u, overlays->GetArchDepthStuff().size()) << "only 36 added";
    overlays->ShowArchWidth(false);
    overlays->ShowArchDepth(false);
    EXPECT_TRUE(overlays->GetArchWidthStuff().empty());
    EXPECT_TRUE(overlays->GetArchDepthStuff().empty());
}

TEST_F(OverlayTest, FacialAxisCrossesOnlyForTeethWithARecord)
{
    overlays->ShowToothFASystem(true);
    EXPECT_TRUE(overlays->GetToothCross().empty());
    auto facc = std::make_unique<mVFacc>();
    facc->SetFrame(mVFrame(mVPoint(9, -0.5, 3), mVVector(1, 0, 0), mVVector(0, 0, 1)));
    Tooth(11)->GetToothRef().SetFacc(facc.release());
    overlays->ShowToothFASystem(true);
    overlays->ShowToothFASystem(true);
    ASSERT_EQ(2u, overlays->GetToothCross().size());
    overlays->ShowToothFASystem(false);
    EXPECT_TRUE(overlays->GetToothCross().empty());
}

TEST_F(OverlayTest, GridIsReplacedAndDeleted)
{
    overlays->ShowGrid(true);
    ASSERT_NE(nullptr, overlays->GetGrid());
    EXPECT_EQ(render.get(), overlays->GetGrid()->GetRender());
    overlays->ShowGrid(true);
    EXPECT_NE(nullptr, overlays->GetGrid());
    overlays->ShowGrid(false);
    EXPECT_EQ(nullptr, overlays->GetGrid());
}

TEST_F(OverlayTest, ReplacedGumIsDrawnByTheOverlayStepUnlessItsGumIsHidden)
{
    mVGum* gum = AddUpperGum(mVPoint(6, 0, 6));
    SingleView();
    const mVPoint original(6, 0.1, 6.5);
    const mVPoint replaced(1.5, 0.1, 6.5);
    EXPECT_EQ(3, StencilAt(original));
    EXPECT_EQ(2, StencilAt(replaced)) << "tooth 16 below";

    std::unique_ptr<mVGum> geometry = MakeBox<mVGum>(mVPoint(1.5, 0, 6), 0.5);
    view->GetDrawInfos().AddReplaceGum(gum, *geometry);
    render->RenderScene();
    EXPECT_EQ(0, StencilAt(original)) << "the gum itself gives way";
    EXPECT_EQ(3, StencilAt(replaced)) << "its replacement through the gum drawer";

    view->GetDrawInfos().AddHideEntity(gum);
    render->RenderScene();
    EXPECT_EQ(2, StencilAt(replaced));
}

TEST_F(OverlayTest, CbctImageIsDrawnWhileTheVolumeIsVisible)
{
    mVImage red(16, 16, 32);
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            red.SetPixel(r, c, mVPixel{255, 0, 0, 255});
    SingleView();
    mVAstImage* image = overlays->GetCbctImage();
    ASSERT_NE(nullptr, image);
    EXPECT_FALSE(image->IsHitable());
    EXPECT_TRUE(image->IsFrontMost());
    image->SetScreenRect(mVRect(10, 10, 60, 60));
    image->SetInfo(red);
    render->RenderScene();
    EXPECT_TRUE(Background(ReadColor(35, Height - 35))) << "no volume in the case";

    auto* cbct = new mVCbct();
    teeth->model.AddEntity(cbct);
    render->RenderScene();
    EXPECT_TRUE(ColorNear(ReadColor(35, Height - 35), 255, 0, 0, 2));
    cbct->SetVisible(false);
    render->RenderScene();
    EXPECT_TRUE(Background(ReadColor(35, Height - 35)));
}

TEST_F(OverlayTest, DestroyingTheRendererDeletesTheOverlaysFirst)
{
    SingleView();
    ContactRecord contact(Tooth(11), Tooth(31), 0.3, mVPoint(9, 0, 1.5));
    mVGapInfo gap(Tooth(11), Tooth(12), 0.3, mVPoint(8.25, 0, 3));
    mVAstNote own(mVAstNote::NotePlain);
    render->AddAssistObject(&own);
    overlays->ShowAdjacentGap({&gap}, true);
    overlays->ShowOcclusalContact({contact.gap.get()}, true);
    overlays->ShowToothFDI(true);
    overlays->ShowGrid(true);
    render->RenderScene();
    EXPECT_EQ(5u, render->GetAssistObjects().size());
    // The sanitizer build catches a shape deleted twice or used after its deletion.
    render.reset();
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}
