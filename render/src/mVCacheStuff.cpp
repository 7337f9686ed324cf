#include "render/mVCacheStuff.h"

#include "core/mesh/mVFace.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVVertex.h"
#include "core/model/mVCbct.h"
#include "core/model/mVClinicGuide.h"
#include "core/model/mVGum.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothHelper.h"
#include "core/model/mVToothStep.h"
#include "kit/mVColor.h"
#include "kit/mVRect.h"
#include "kit/mVUtility.h"
#include "math/mVMatrix.h"
#include "math/mVPlane.h"
#include "render/mVAstColorFace.h"
#include "render/mVAstGrid.h"
#include "render/mVAstImage.h"
#include "render/mVAstNote.h"
#include "render/mVAstToothCross.h"
#include "render/mVDrawer.h"
#include "render/mVDrawerMgr.h"
#include "render/mVMeasureStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>

namespace
{
// How far a note's box stands off its anchor, model units.
constexpr double NoteOffset = 15.0;

const mVColor Yellow(255, 255, 0, 255);
const mVColor Green(0, 255, 0, 255);
const mVColor Blue(0, 0, 255, 255);
const mVColor Red(255, 0, 0, 255);
const mVColor Magenta(255, 0, 255, 255);
const mVColor Grey(192, 192, 192, 255);
const mVColor White(255, 255, 255, 255);

mVTooth* AsTooth(mVMesh* mesh)
{
    return dynamic_cast<mVTooth*>(mesh);
}

// The gap's value with its sign back: below 0 where the teeth overlap.
double SignedGap(const mVGapInfo& gap)
{
    return gap.IsCollision() ? -gap.GetValue() : gap.GetValue();
}

// Places the notes of one request beside the teeth: the anchor and the offset along d
// flattened onto the bottom plane of the jaw's scanned gum; without a gum the offset is taken
// as it is. The scanned gum, not the one shown: that one was rebuilt for whatever step or
// position was shown last, and a step's notes must not depend on the road to it. Each jaw's
// plane is found once per request (it runs over every gum vertex).
class NotePlacer
{
public:
    explicit NotePlacer(const mVModel* model) : m_model(model) {}

    mVPoint Place(bool upper, const mVPoint& anchor, const mVVector& d)
    {
        const mVPlane* plane = BottomPlane(upper);
        if (plane == nullptr)
            return anchor + d * NoteOffset;
        return plane->ProjectPoint(anchor) + plane->ProjectVector(d) * NoteOffset;
    }

private:
    const mVPlane* BottomPlane(bool upper)
    {
        std::optional<mVPlane>& plane = m_planes[upper ? 0 : 1];
        if (!plane.has_value())
        {
            const mVGum* gum = m_model != nullptr ? m_model->GetGum(upper) : nullptr;
            if (gum == nullptr)
                return nullptr;
            plane = gum->GetRawBottomPlane();
        }
        return &*plane;
    }

    const mVModel* m_model;
    std::array<std::optional<mVPlane>, 2> m_planes;
};

std::unique_ptr<mVAstNote> MakeLeaderNote(const std::string& text, const mVColor& color,
                                          const mVPoint& anchor, const mVPoint& at)
{
    auto note = std::make_unique<mVAstNote>(mVAstNote::NoteLeader);
    // The leaders after the meshes, the boxes last, over everything the view drew: the
    // scene pass draws them with DrawNoteLeaders and DrawNotes.
    note->SetDrawnApart(true);
    note->SetFrontMost();
    note->SetText(text);
    note->SetColor(color);
    note->SetAnchorPoint(anchor);
    note->SetNotePoint(at);
    return note;
}

// Green through blue at depth 0.5 to red at depth 1 and beyond.
mVColor DepthColor(double depth)
{
    if (depth <= 0.5)
        return mVColor::GetGradualColor(Green, Blue, 2.0 * depth);
    if (depth < 1.0)
        return mVColor::GetGradualColor(Blue, Red, 2.0 * (depth - 0.5));
    return Red;
}

std::unique_ptr<mVAstColorFace> MakeContactFace(const mVGapInfo& gap, int side, mVTooth* tooth)
{
    auto face = std::make_unique<mVAstColorFace>(tooth);
    std::vector<int> faces;
    faces.reserve(gap.GetFaces(side).size());
    for (const mVFace* f : gap.GetFaces(side))
        faces.push_back(f->GetFaceId());
    face->SetFaces(faces);
    for (const auto& [vertex, depth] : gap.GetVertexDepth(side))
        face->AddVtxColor(vertex->GetVtxId(), DepthColor(depth));
    face->SetAttachedEntity(tooth);
    return face;
}

// Where the teeth stand at the shown step of a stage. A tooth's crown centre runs over all
// its faces, so each tooth's is found once per request (a tooth often has two reductions).
class TeethAtStep
{
public:
    TeethAtStep(const mVPlanStage& stage, int step) : m_stage(stage), m_step(step) {}

    // False without a tooth step.
    bool Find(const mVTooth* tooth, mVPoint& centre, mVVector& direction)
    {
        const mVToothStep* toothStep = m_stage.GetToothStep(tooth, m_step, true);
        if (toothStep == nullptr)
            return false;
        const mVMatrix m = m_stage.IsNeedConvertMatrix(toothStep, m_step)
                               ? m_stage.JumpMatrixConvert(toothStep->GetTransform())
                               : toothStep->GetTransform();
        auto known = m_crownCentres.find(tooth);
        if (known == m_crownCentres.end())
            known = m_crownCentres.emplace(tooth, tooth->GetBaryCentre(true)).first;
        centre = m * known->second;
        direction = m * tooth->Direction(2);
        return true;
    }

private:
    const mVPlanStage& m_stage;
    int m_step;
    std::map<const mVTooth*, mVPoint> m_crownCentres;
};

// The least height in pixels of a note's value (its digits), so that it reads in a view that
// shows the case small.
constexpr double MinValueHeight = 12.0;

// Pixels kept free between two note boxes, and between a box and a control or the view's
// edge, so that each reads as its own.
constexpr int BoxGap = 2;

bool OverlapAcross(const mVRect& a, const mVRect& b)
{
    return a.TopLeft().X() < b.BottomRight().X() + BoxGap &&
           b.TopLeft().X() < a.BottomRight().X() + BoxGap;
}

bool Overlap(const mVRect& a, const mVRect& b)
{
    return OverlapAcross(a, b) && a.TopLeft().Y() < b.BottomRight().Y() + BoxGap &&
           b.TopLeft().Y() < a.BottomRight().Y() + BoxGap;
}

mVRect Moved(mVRect box, const mVScreenPoint& shift)
{
    box.Translate(shift.X(), shift.Y());
    return box;
}

// The part of a view's screen where a note's box can be read: inside the view and clear of
// the controls over it and of the boxes placed before.
class NoteSpace
{
public:
    explicit NoteSpace(const mVView& view)
        : m_view(view.ScreenRect()), m_inside(m_view), m_taken(view.GetCoveredRects())
    {
        m_inside.Inflate(BoxGap, BoxGap);
    }

    bool Shows(const mVScreenPoint& p) const { return m_view.IsContain(p); }

    // The smallest move that puts the box where it can be read: up (away -1) or down
    // (away 1) the screen, away from its anchor, so that crowded notes stack in a column;
    // when that way is blocked, the nearest free place in any direction; none when the view
    // has no room for it.
    std::optional<mVScreenPoint> Place(const mVRect& box, int away) const
    {
        std::vector<int> upDown{0};
        for (const mVRect& other : m_taken)
        {
            if (!OverlapAcross(box, other))
                continue;
            const int past = away > 0 ? other.BottomRight().Y() + BoxGap - box.TopLeft().Y()
                                      : other.TopLeft().Y() - BoxGap - box.BottomRight().Y();
            if (past * away > 0)
                upDown.push_back(past);
        }
        std::sort(upDown.begin(), upDown.end(),
                  [](int a, int b) { return std::abs(a) < std::abs(b); });
        for (const int dy : upDown)
        {
            if (IsFree(Moved(box, mVScreenPoint(0, dy))))
                return mVScreenPoint(0, dy);
        }
        return Nearest(box);
    }

    void Take(const mVRect& box) { m_taken.push_back(box); }

private:
    bool IsFree(const mVRect& box) const
    {
        return box.TopLeft().X() >= m_inside.TopLeft().X() &&
               box.TopLeft().Y() >= m_inside.TopLeft().Y() &&
               box.BottomRight().X() <= m_inside.BottomRight().X() &&
               box.BottomRight().Y() <= m_inside.BottomRight().Y() &&
               std::none_of(m_taken.begin(), m_taken.end(),
                            [&box](const mVRect& other) { return Overlap(box, other); });
    }

    // The free place nearest the box. The nearest one keeps each coordinate of the box or
    // puts the box flush against an edge of the view or of something taken: only those moves
    // are tried, nearest first.
    std::optional<mVScreenPoint> Nearest(const mVRect& box) const
    {
        std::vector<int> across{0, m_inside.TopLeft().X() - box.TopLeft().X(),
                                m_inside.BottomRight().X() - box.BottomRight().X()};
        std::vector<int> upDown{0, m_inside.TopLeft().Y() - box.TopLeft().Y(),
                                m_inside.BottomRight().Y() - box.BottomRight().Y()};
        for (const mVRect& other : m_taken)
        {
            across.push_back(other.TopLeft().X() - BoxGap - box.BottomRight().X());
            across.push_back(other.BottomRight().X() + BoxGap - box.TopLeft().X());
            upDown.push_back(other.TopLeft().Y() - BoxGap - box.BottomRight().Y());
            upDown.push_back(other.BottomRight().Y() + BoxGap - box.TopLeft().Y());
        }
        std::vector<mVScreenPoint> moves;
        moves.reserve(across.size() * upDown.size());
        for (const int dx : across)
            for (const int dy : upDown)
                moves.emplace_back(dx, dy);
        const auto length = [](const mVScreenPoint& m)
        { return static_cast<long>(m.X()) * m.X() + static_cast<long>(m.Y()) * m.Y(); };
        // Ties go the same way every time: the same state, the same picture.
        std::sort(moves.begin(), moves.end(),
                  [&length](const mVScreenPoint& a, const mVScreenPoint& b)
                  {
                      if (length(a) != length(b))
                          return length(a) < length(b);
                      return a.Y() != b.Y() ? a.Y() < b.Y() : a.X() < b.X();
                  });
        for (const mVScreenPoint& move : moves)
        {
            if (IsFree(Moved(box, move)))
                return move;
        }
        return std::nullopt;
    }

    mVRect m_view;
    mVRect m_inside;
    std::vector<mVRect> m_taken;
};

// Whether the view's clip planes cut the point away.
bool ClippedAway(const mVViewDrawInfo& info, const mVPoint& p)
{
    const std::vector<mVPlane>& planes = info.GetClipPlane();
    return std::any_of(planes.begin(), planes.end(),
                       [&p](const mVPlane& plane) { return plane.DistanceToPoint(p, true) < 0.0; });
}

// A note shown in the view, measured where its note point puts it.
struct ShownNote
{
    mVAstNote* note;
    mVRect box;
    // 1 when the box lies below its anchor on the screen, -1 otherwise.
    int away;
    // Pixels from the anchor's row to the box's centre.
    int reach;
};

const mVColor& IPRColor(int recordStep, int shownStep)
{
    if (recordStep == shownStep)
        return Yellow;
    return recordStep < shownStep ? Grey : White;
}
} // namespace

mVCacheStuff::mVCacheStuff() : m_cbctImage(std::make_unique<mVAstImage>())
{
    m_cbctImage->SetHitable(false);
    m_cbctImage->SetFrontMost();
}

mVCacheStuff::~mVCacheStuff()
{
    // The shapes shared with the renderer's set leave it before they die.
    RemoveShapes(m_gapNotes);
    RemoveShapes(m_contactNotes);
    RemoveShapes(m_contactFaces);
    RemoveShapes(m_iprNotes);
}

void mVCacheStuff::SetRender(mVOpenGLRender* render)
{
    m_render = render;
    m_cbctImage->SetRender(render);
}

template <class Shape> void mVCacheStuff::RemoveShapes(std::vector<std::unique_ptr<Shape>>& shapes)
{
    if (m_render != nullptr)
    {
        for (const std::unique_ptr<Shape>& shape : shapes)
            m_render->RemoveAssistObject(shape.get(), false);
    }
    shapes.clear();
}

template <class Shape>
void mVCacheStuff::AddShape(std::vector<std::unique_ptr<Shape>>& shapes,
                            std::unique_ptr<Shape> shape)
{
    shapes.push_back(std::move(shape));
    m_render->AddAssistObject(shapes.back().get());
}

void mVCacheStuff::ShowAdjacentGap(const std::vector<mVGapInfo*>& gaps, bool show)
{
    RemoveShapes(m_gapNotes);
    if (!show || m_render == nullptr)
        return;
    NotePlacer placer(m_render->GetModel());
    for (const mVGapInfo* gap : gaps)
    {
        mVTooth* a = gap != nullptr ? AsTooth(gap->GetMesh(0)) : nullptr;
        mVTooth* b = gap != nullptr ? AsTooth(gap->GetMesh(1)) : nullptr;
        if (a == nullptr || b == nullptr || a->IsUpper() != b->IsUpper())
            continue;
        const mVVector d = (b->Direction(2) + a->Direction(2)) / 2.0;
        const double value = SignedGap(*gap);
        auto note =
            MakeLeaderNote(mVUtility::FormatGap(value), value < 0.0 ? Yellow : Green,
                           gap->GetAnchorPos(), placer.Place(a->IsUpper(), gap->GetAnchorPos(), d));
        // The note hides with either tooth.
        note->AddAttachedEntity(a);
        note->AddAttachedEntity(b);
        AddShape(m_gapNotes, std::move(note));
    }
}

void mVCacheStuff::ShowOcclusalContact(const std::vector<mVGapInfo*>& gaps, bool show)
{
    RemoveShapes(m_contactNotes);
    RemoveShapes(m_contactFaces);
    if (!show || m_render == nullptr)
        return;
    for (const mVGapInfo* gap : gaps)
    {
        const std::array<mVTooth*, 2> teeth = {gap != nullptr ? AsTooth(gap->GetMesh(0)) : nullptr,
                                               gap != nullptr ? AsTooth(gap->GetMesh(1)) : nullptr};
        if (teeth[0] == nullptr || teeth[1] == nullptr ||
            teeth[0]->IsUpper() == teeth[1]->IsUpper())
            continue;
        const mVVector d = (teeth[1]->Direction(2) + teeth[0]->Direction(2)) / 2.0;
        // Between the jaws there is no plane to lay the note on, and it belongs to no tooth.
        AddShape(m_contactNotes,
                 MakeLeaderNote(mVUtility::FormatGap(SignedGap(*gap)), Magenta, gap->GetAnchorPos(),
                                gap->GetAnchorPos() + d * NoteOffset));
        for (int side = 0; side < 2; ++side)
            AddShape(m_contactFaces, MakeContactFace(*gap, side, teeth[side]));
    }
}

void mVCacheStuff::ShowIPR(mVPlanStage* stage, int step, bool show)
{
    RemoveShapes(m_iprNotes);
    if (!show || stage == nullptr || m_render == nullptr || m_render->GetModel() == nullptr)
        return;
    const mVModel* model = m_render->GetModel();
    NotePlacer placer(model);
    TeethAtStep placed(*stage, step);
    // Every step's reductions, in step order; each record carries its own step.
    for (const auto& stepRecords : stage->GetClinicGuide().GetIPRInfo())
    {
        for (const mVClinicGuide::IPR& ipr : stepRecords.second)
        {
            const std::array<mVTooth*, 2> teeth = {model->GetTooth(ipr.firstTooth),
                                                   model->GetTooth(ipr.secondTooth)};
            if (teeth[0] == nullptr || teeth[1] == nullptr ||
                teeth[0]->IsUpper() != teeth[1]->IsUpper())
                continue;
            std::array<mVPoint, 2> centres;
            std::array<mVVector, 2> directions;
            if (!placed.Find(teeth[0], centres[0], directions[0]) ||
                !placed.Find(teeth[1], centres[1], directions[1]))
                continue;
            const mVPoint anchor = centres[0] + (centres[1] - centres[0]) / 2.0;
            const mVVector d = (directions[0] + directions[1]) / 2.0;
            auto note = MakeLeaderNote(mVUtility::FormatIPR(ipr.amount), IPRColor(ipr.step, step),
                                       anchor, placer.Place(teeth[0]->IsUpper(), anchor, d));
            note->SetShape(mVAstNote::NoteDiamond);
            note->AddAttachedEntity(teeth[0]);
            note->AddAttachedEntity(teeth[1]);
            AddShape(m_iprNotes, std::move(note));
        }
    }
}

void mVCacheStuff::ShowToothTip(mVPlanStage* stage, int step, bool show)
{
    m_tipStuff.clear();
    if (!show || stage == nullptr || m_render == nullptr || m_render->GetModel() == nullptr)
        return;
    for (mVTooth* tooth : m_render->GetModel()->GetTeeth())
    {
        m_tipStuff.push_back(std::make_unique<mVToothTipStuff>(tooth, stage, step));
        m_tipStuff.back()->AddRelatedEntity(tooth);
    }
}

void mVCacheStuff::ShowToothTorque(mVPlanStage* stage, int step, bool show)
{
    m_torqueStuff.clear();
    if (!show || stage == nullptr || m_render == nullptr || m_render->GetModel() == nullptr)
        return;
    for (mVTooth* tooth : m_render->GetModel()->GetTeeth())
    {
        m_torqueStuff.push_back(std::make_unique<mVToothTorqueStuff>(tooth, stage, step));
        m_torqueStuff.back()->AddRelatedEntity(tooth);
    }
}

void mVCacheStuff::ShowToothFDI(bool show)
{
    if (!show)
    {
        m_fdiStuff.clear();
        return;
    }
    if (m_render == nullptr || m_render->GetModel() == nullptr)
        return;
    for (mVTooth* tooth : m_render->GetModel()->GetTeeth())
    {
        m_fdiStuff.push_back(std::make_unique<mVToothFDIStuff>(tooth));
        m_fdiStuff.back()->AddRelatedEntity(tooth);
    }
}

void mVCacheStuff::ShowToothWidth(bool show)
{
    if (!show)
    {
        m_widthStuff.clear();
        return;
    }
    if (m_render == nullptr || m_render->GetModel() == nullptr)
        return;
    for (mVTooth* tooth : m_render->GetModel()->GetTeeth())
    {
        m_widthStuff.push_back(std::make_unique<mVToothWidthStuff>(tooth));
        m_widthStuff.back()->AddRelatedEntity(tooth);
    }
}

void mVCacheStuff::ShowArchDepth(bool show)
{
    if (!show)
    {
        m_archDepthStuff.clear();
        return;
    }
    if (m_render == nullptr || m_render->GetModel() == nullptr)
        return;
    const mVModel* model = m_render->GetModel();
    for (int fdi : {16, 26, 36, 46})
    {
        mVTooth* tooth = model->GetTooth(fdi);
        mVPoint mid;
        if (tooth == nullptr || !model->GetIncisorMidPoint(tooth->IsUpper(), mid))
            continue;
        m_archDepthStuff.push_back(std::make_unique<mVArchDepthStuff>(tooth, mid));
        m_archDepthStuff.back()->AddRelatedEntity(tooth);
    }
}

void mVCacheStuff::ShowArchWidth(bool show)
{
    if (!show)
    {
        m_archWidthStuff.clear();
        return;
    }
    if (m_render == nullptr || m_render->GetModel() == nullptr)
        return;
    const mVModel* model = m_render->GetModel();
    for (int fdi : {13, 14, 15, 16, 33, 34, 35, 36})
    {
        mVTooth* first = model->GetTooth(fdi);
        mVTooth* second = model->GetTooth(fdi + 10);
        mVPoint mid;
        if (first == nullptr || second == nullptr ||
            !model->GetIncisorMidPoint(first->IsUpper(), mid))
            continue;
        m_archWidthStuff.push_back(std::make_unique<mVArchWidthStuff>(first, second, mid));
        m_archWidthStuff.back()->AddRelatedEntity(first);
        m_archWidthStuff.back()->AddRelatedEntity(second);
    }
}

void mVCacheStuff::ShowToothFASystem(bool show)
{
    if (!show)
    {
        m_crosses.clear();
        return;
    }
    if (m_render == nullptr || m_render->GetModel() == nullptr)
        return;
    for (mVTooth* tooth : m_render->GetModel()->GetTeeth())
    {
        if (tooth->GetToothRef().GetFacc() == nullptr)
            continue;
        std::vector<mVPoint> first;
        std::vector<mVPoint> second;
        mVToothHelper::GetCrossChainAtFAPoint(tooth, first, second);
        auto cross = std::make_unique<mVAstToothCross>(tooth);
        cross->SetInfo(first, second);
        m_crosses.push_back(std::move(cross));
    }
}

void mVCacheStuff::ShowGrid(bool show)
{
    m_grid.reset();
    if (!show)
        return;
    m_grid = std::make_unique<mVAstGrid>();
    m_grid->SetRender(m_render);
}

void mVCacheStuff::LayOutNotes(mVView* view)
{
    if (view == nullptr)
        return;
    NoteSpace space(*view);
    std::vector<ShownNote> shown;
    for (mVAstNote* note : ShownNotes(*view))
    {
        note->SetScreenShift(mVScreenPoint());
        note->SetScreenScale(1.0);
        note->SetLeftOut(false);
        double depth = 0.0;
        const mVScreenPoint anchor = view->MapModelPointToScreen(note->GetAnchorPoint(), depth);
        // A value that cannot be read, or that measures teeth the view does not show
        // (outside it, or cut away), is left out.
        if (!note->HasValue() || !space.Shows(anchor) ||
            ClippedAway(view->GetDrawInfos(), note->GetAnchorPoint()))
        {
            note->SetLeftOut(true);
            continue;
        }
        // A view that shows the case small draws the value larger than its model size, up
        // to a height that reads.
        const double height = note->ValueHeight(view);
        if (height > 0.0 && height < MinValueHeight)
            note->SetScreenScale(MinValueHeight / height);
        const mVRect box = note->ScreenBox(view);
        const int centreY = box.Center().Y();
        shown.push_back({note, box, centreY > anchor.Y() ? 1 : -1, std::abs(centreY - anchor.Y())});
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const ShownNote& a, const ShownNote& b) { return a.reach < b.reach; });
    for (ShownNote& note : shown)
    {
        const std::optional<mVScreenPoint> shift = space.Place(note.box, note.away);
        if (!shift)
        {
            note.note->SetLeftOut(true);
            continue;
        }
        space.Take(Moved(note.box, *shift));
        note.note->SetScreenShift(*shift);
    }
}

void mVCacheStuff::DrawNoteLeaders(mVView* view)
{
    if (view == nullptr)
        return;
    for (mVAstNote* note : ShownNotes(*view))
        note->DrawLeader(view);
}

void mVCacheStuff::DrawNotes(mVView* view)
{
    if (view == nullptr)
        return;
    for (mVAstNote* note : ShownNotes(*view))
        note->DrawBox(view);
}

std::vector<mVAstNote*> mVCacheStuff::ShownNotes(const mVView& view) const
{
    const mVViewDrawInfo& info = view.GetDrawInfos();
    std::vector<mVAstNote*> shown;
    for (const auto* notes : {&m_gapNotes, &m_iprNotes, &m_contactNotes})
    {
        for (const std::unique_ptr<mVAstNote>& note : *notes)
        {
            if (note->IsVisible() && !info.IsHideAstObject(note.get()))
                shown.push_back(note.get());
        }
    }
    return shown;
}

bool mVCacheStuff::IsExistOcclusalContact() const
{
    return !m_contactNotes.empty() || !m_contactFaces.empty();
}

void mVCacheStuff::Draw(mVView* view)
{
    if (view == nullptr)
        return;
    for (const auto& label : m_fdiStuff)
        label->Draw(view);
    for (const auto& label : m_widthStuff)
        label->Draw(view);
    for (const auto& label : m_torqueStuff)
        label->Draw(view);
    for (const auto& label : m_tipStuff)
        label->Draw(view);
    for (const auto& cross : m_crosses)
        cross->Draw(view);
    if (m_grid)
        m_grid->Draw(view);
    for (const auto& label : m_archWidthStuff)
        label->Draw(view);
    for (const auto& label : m_archDepthStuff)
        label->Draw(view);
    DrawReplacedGums(view);
    DrawCbctImage(view);
}

void mVCacheStuff::DrawReplacedGums(mVView* view) const
{
    const mVViewDrawInfo& info = view->GetDrawInfos();
    for (const auto& [gum, replacement] : info.GetReplaceGum())
    {
        if (replacement == nullptr || info.IsHideEntity(gum))
            continue;
        if (mVDrawer* drawer = mVDrawerMgr::GetInstance()->GetDrawer(replacement->GetObjectType()))
            drawer->Draw(view, replacement.get());
    }
}

void mVCacheStuff::DrawCbctImage(mVView* view) const
{
    const mVModel* model = m_render != nullptr ? m_render->GetModel() : nullptr;
    const mVCbct* cbct = model != nullptr ? model->GetCbct() : nullptr;
    if (cbct != nullptr && cbct->IsVisible())
        m_cbctImage->Draw(view);
}
