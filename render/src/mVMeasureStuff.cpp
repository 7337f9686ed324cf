/*
 * Builds the on-screen measurements of teeth and arches: number, width, tip, torque, arch width
 * and arch depth. Each constructor does the geometry once and stores ready shapes; DrawCore then
 * just draws those that exist. Input that cannot be measured leaves the shapes null, so the object
 * stays usable and shows nothing. As nothing is recomputed on drawing, a tooth that has moved
 * needs a new object.
 */
#include "render/mVMeasureStuff.h"

#include "core/model/mVFacc.h"
#include "core/model/mVJaw.h"
#include "core/model/mVStepMeasure.h"
#include "core/model/mVTooth.h"
#include "kit/mVUtility.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"
#include "render/mVAstArrow.h"
#include "render/mVAstLine.h"
#include "render/mVAstNote.h"
#include "render/mVAstText.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Carries the rule that a null shape means "not measured", so the DrawCore methods need no checks
// of their own.
template <typename T> void DrawIf(const std::unique_ptr<T>& shape, mVView* view)
{
    if (shape)
        shape->Draw(view);
}

std::unique_ptr<mVAstNote> MakeNote(const std::string& text, const mVPoint& at)
{
    auto note = std::make_unique<mVAstNote>(mVAstNote::NotePlain);
    note->SetText(text);
    note->SetNotePoint(at);
    note->SetDrawHidden(true);
    return note;
}

std::unique_ptr<mVAstArrow> MakeArrow(const mVPoint& start, const mVPoint& end, bool twoHeaded)
{
    auto arrow = std::make_unique<mVAstArrow>();
    arrow->SetInfo(start, end, twoHeaded);
    arrow->SetDrawHidden(true);
    return arrow;
}

// The frame the tooth number is placed in: on the facial axis, lifted along its normal
// clear of the crown; all zero when the axis has no curve.
mVFrame FDILabelFrame(const mVTooth& tooth, const mVFacc& facc)
{
    const mVSplineCurve* curve = facc.GetCurve();
    if (curve == nullptr)
        return mVFrame();
    mVFrame f;
    mVFrame g;
    // The label sits at the middle of the curve; the sample at 0.9 serves only to settle which way
    // the axes point.
    curve->FrenetFrame(0.5, f);
    curve->FrenetFrame(0.9, g);
    // The Frenet frame flips where the curve's curvature changes side; keep the tip's one.
    if (f.DirY().Dot(g.DirY()) < 0.0)
        f.SetFrame(g.DirX(), g.DirY());
    mVVector x = f.DirX();
    mVVector y = f.DirY();
    // Negating both axes turns a lower tooth's number half a turn about the normal, without
    // mirroring it.
    if (!tooth.IsUpper())
    {
        x = -x;
        y = -y;
    }
    mVVector n = f.DirZ();
    // The normal must agree with the tooth's own third direction. Flipping x along with n keeps
    // the frame right-handed; flipping n alone would show the digits mirrored.
    if (tooth.Direction(2).Dot(n) < 0.0)
    {
        n = -n;
        x = -x;
    }
    // The lift is the height of the farthest vertex along n. Heights of -1, 0.4 and 1.2 give 1.2,
    // and starting at 0 keeps the label from sinking below the axis.
    double h = 0.0;
    for (const mVVertex& v : tooth.GetVertices())
        h = std::max(h, (v.GetPos() - f.GetOrigin()).Dot(n));
    return mVFrame(f.GetOrigin() + n * h, x, y);
}

// The first buccal feature vertex of the tooth projected onto the plane; false when there
// is none.
bool BuccalTip(const mVTooth& tooth, const mVPlane& plane, mVPoint& out)
{
    int32_t first = -1;
    int32_t second = -1;
    tooth.GetToothRef().GetFeatureVtx(mV::Buccal, first, second);
    // The indices start at -1 and are checked before use; on false, out is left untouched. Of the
    // two feature vertices only the first counts.
    if (!tooth.IsValidVtx(first))
        return false;
    out = plane.ProjectPoint(tooth.GetVertex(first).GetPos());
    return true;
}

// Three shapes that exist together or not at all: an invalid angle leaves them null.
struct AngleShapes
{
    std::unique_ptr<mVAstArrow> first;
    std::unique_ptr<mVAstArrow> second;
    std::unique_ptr<mVAstNote> note;
};

AngleShapes MakeAngleShapes(const AngleInfo& info, const mVColor& secondColor)
{
    AngleShapes shapes;
    if (!info.valid)
        return shapes;
    shapes.first = MakeArrow(info.origin, info.origin + info.direction1 * 10.0, false);
    shapes.first->SetColor(mVColor(255, 0, 0, 255));
    shapes.second = MakeArrow(info.origin, info.origin + info.direction2 * 10.0, false);
    shapes.second->SetColor(secondColor);
    // Half the second arrow's factor of 10, so the value sits at the middle of that arrow.
    shapes.note = MakeNote(mVUtility::FormatAngle(info.angle), info.origin + info.direction2 * 5.0);
    return shapes;
}
} // namespace

// --- tooth number ---

mVToothFDIStuff::mVToothFDIStuff(mVTooth* tooth) : m_tooth(tooth)
{
    // A missing tooth or facial axis leaves m_text null, and DrawCore then shows nothing.
    const mVFacc* facc = tooth != nullptr ? tooth->GetToothRef().GetFacc() : nullptr;
    if (facc == nullptr)
        return;
    const mVFrame frame = FDILabelFrame(*tooth, *facc);
    // Sixteen characters hold any 32-bit int, sign and terminator included.
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(tooth->GetFDI()));
    m_text = std::make_unique<mVAstText>(TextTexture);
    m_text->SetColor(mVColor(0, 0, 0, 255));
    m_text->SetInfo(text);
    m_text->SetPos(frame.GetOrigin(), frame.DirX(), frame.DirY());
}

mVToothFDIStuff::~mVToothFDIStuff() = default;

mVEntity* mVToothFDIStuff::GetOwner() const
{
    return m_tooth;
}

void mVToothFDIStuff::DrawCore(mVView* view)
{
    DrawIf(m_text, view);
}

// --- tooth width ---

mVToothWidthStuff::mVToothWidthStuff(mVTooth* tooth) : m_tooth(tooth)
{
    if (tooth == nullptr || tooth->GetVertexCount() == 0)
        return;
    // Width is the extent of the vertices along the tooth's x direction, not a distance between
    // two picked points. Feet at -4.1 and 4.3 on the axis give 8.4.
    const mVLine axis(tooth->GetFrame().GetOrigin(), tooth->GetFrame().DirX());
    double tMin = 1e10;
    double tMax = -1e10;
    mVPoint pMin;
    mVPoint pMax;
    for (const mVVertex& v : tooth->GetVertices())
    {
        double t = 0.0;
        const mVPoint foot = axis.ProjectPoint(v.GetPos(), &t);
        // Two separate tests, not an else: the first vertex must replace both start values, and
        // with a single vertex it is both ends.
        if (t < tMin)
        {
            tMin = t;
            pMin = foot;
        }
        if (t > tMax)
        {
            tMax = t;
            pMax = foot;
        }
    }
    m_note = MakeNote(mVUtility::FormatDistance(tMax - tMin), pMin + (pMax - pMin) * 0.5);
    // The arrow joins the feet on the axis, so its length matches the number in the note.
    m_arrow = MakeArrow(pMax, pMin, true);
}

mVToothWidthStuff::~mVToothWidthStuff() = default;

mVEntity* mVToothWidthStuff::GetOwner() const
{
    return m_tooth;
}

void mVToothWidthStuff::DrawCore(mVView* view)
{
    DrawIf(m_note, view);
    DrawIf(m_arrow, view);
}

// --- tip and torque ---

mVToothAngleStuff::mVToothAngleStuff(const AngleInfo& info, const mVColor& secondColor)
{
    // The angle arrives already calculated, so tip and torque share this constructor and differ in
    // the calculation and in the second arrow's colour.
    AngleShapes shapes = MakeAngleShapes(info, secondColor);
    m_first = std::move(shapes.first);
    m_second = std::move(shapes.second);
    m_note = std::move(shapes.note);
}

mVToothAngleStuff::~mVToothAngleStuff() = default;

void mVToothAngleStuff::DrawCore(mVView* view)
{
    DrawIf(m_first, view);
    DrawIf(m_second, view);
    DrawIf(m_note, view);
}

// The step measure is a temporary that lives until the base constructor has finished; the shapes
// keep what they need from its result.
mVToothTipStuff::mVToothTipStuff(mVTooth* tooth, mVPlanStage* stage, int step)
    : mVToothAngleStuff(mVStepMeasure(stage, step).CalculateToothTip(tooth),
                        mVColor(0, 0, 255, 255))
{
}

mVToothTorqueStuff::mVToothTorqueStuff(mVTooth* tooth, mVPlanStage* stage, int step)
    : mVToothAngleStuff(mVStepMeasure(stage, step).CalculateToothTorque(tooth),
                        mVColor(0, 255, 0, 255))
{
}

// --- arch width ---

mVArchWidthStuff::mVArchWidthStuff(mVTooth* first, mVTooth* second, const mVPoint& /*point*/)
    : m_first(first), m_second(second)
{
    if (first == nullptr || second == nullptr || first->GetParent() == nullptr)
        return;
    const mVFrame& jaw = first->GetParent()->GetFrame();
    // Both tips are flattened onto the jaw's x-y plane, so a height difference between the teeth
    // does not count. The first tooth's jaw supplies the frame for both.
    const mVPlane plane(jaw.GetOrigin(), jaw.DirZ());
    mVPoint b;
    mVPoint e;
    // Coinciding tips define no line, so they are refused before the intersection.
    if (!BuccalTip(*first, plane, b) || !BuccalTip(*second, plane, e) || b == e)
        return;
    mVPoint c;
    // The line between the tips has to cross the jaw's x axis; when it runs parallel to it, no
    // width is shown.
    if (!mVLine(b, e).Intersect(mVLine(jaw.GetOrigin(), jaw.DirX()), c))
        return;
    // Measures across the jaw, not along the slanted line between the tips. Tips at (10, -20) and
    // (12, 22) cross the x axis at about x = 10.95 and give a width of 42.
    const mVLine across(c, jaw.DirY());
    const mVPoint fb = across.ProjectPoint(b);
    const mVPoint fe = across.ProjectPoint(e);
    m_note = MakeNote(mVUtility::FormatDistance(fb.DistanceToPoint(fe)), c);
    m_arrow = MakeArrow(fb, fe, true);
}

mVArchWidthStuff::~mVArchWidthStuff() = default;

void mVArchWidthStuff::DrawCore(mVView* view)
{
    DrawIf(m_note, view);
    DrawIf(m_arrow, view);
}

// --- arch depth ---

mVArchDepthStuff::mVArchDepthStuff(mVTooth* tooth, const mVPoint& incisorMid) : m_tooth(tooth)
{
    if (tooth == nullptr || tooth->GetParent() == nullptr)
        return;
    const mVFrame& jaw = tooth->GetParent()->GetFrame();
    const mVPlane plane(jaw.GetOrigin(), jaw.DirZ());
    mVPoint b;
    if (!BuccalTip(*tooth, plane, b))
        return;
    const mVPoint a = plane.ProjectPoint(incisorMid);
    // Depth runs along the jaw's x direction from the incisor point a to c, the foot of the
    // tooth's tip b. With a = (50, 0) and b = (20, 25), c is (20, 0) and the depth is 30.
    const mVPoint c = mVLine(a, jaw.DirX()).ProjectPoint(b);
    // The note goes 15 back from a and a quarter of the way towards the tooth's side, which keeps
    // it off the arrow: (35, 6.25) for those points.
    m_note = MakeNote(mVUtility::FormatDistance(c.DistanceToPoint(a)),
                      a - jaw.DirX() * 15.0 + (b - c) * 0.25);
    m_line = std::make_unique<mVAstLine>();
    m_line->SetInfo(c, b);
    m_line->SetDrawHidden(true);
    m_arrow = MakeArrow(c, a, false);
}

mVArchDepthStuff::~mVArchDepthStuff() = default;

void mVArchDepthStuff::DrawCore(mVView* view)
{
    DrawIf(m_note, view);
    DrawIf(m_line, view);
    DrawIf(m_arrow, view);
}
