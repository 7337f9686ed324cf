/*
 * Shows a manipulator of three straight and six curved arrows around a frame, and turns mouse
 * drags or key steps into rigid motions. HitTest notes the handle under the cursor in m_hitHandle,
 * which feeds the highlight and the IsTranslate queries, while Drag and KeyMove act on
 * m_dragHandle. A motion first changes the frame, then UpdateHandles rebuilds the handles from it;
 * Drag and KeyMove return the matrix of that one step. Draw chooses which handles to show.
 */
#include "render/mVAstTransform.h"

#include "AstDragCommon.h"
#include "math/mVCircleArc.h"
#include "math/mVLine.h"
#include "render/mVView.h"

#include <cassert>
#include <cmath>

namespace
{
constexpr double KeyStep = 0.1;
constexpr double KeyDegrees = 0.5;
constexpr double FineFactor = 0.1;
} // namespace

mVAstTransform::mVAstTransform(bool fixedViewAxis) : m_bFixedViewAxis(fixedViewAxis)
{
    for (mVAstArrow& arrow : m_arrows)
    {
        arrow.SetColor(mVColor(255, 128, 0, 255));
        arrow.SetDrawHidden(true);
    }
    for (mVAstCurvedArrow& curved : m_curved)
    {
        curved.SetColor(mVColor(0, 128, 255, 255));
        curved.SetDrawHidden(true);
        curved.SynchronizeStuff();
    }
}

mVAstTransform::~mVAstTransform() = default;

mVAstArrow& mVAstTransform::GetArrow(int index)
{
    // Checked by assert alone, so a build with NDEBUG relies on the caller to keep the index in 0
    // to 2.
    assert(index >= 0 && index < 3);
    return m_arrows[static_cast<size_t>(index)];
}

mVAstCurvedArrow& mVAstTransform::GetCurvedArrow(int index)
{
    assert(index >= 0 && index < 6);
    return m_curved[static_cast<size_t>(index)];
}

void mVAstTransform::SetInfo(const mVFrame& frame, double size)
{
    m_frame = frame;
    m_size = size;
    UpdateHandles();
    for (mVAstArrow& arrow : m_arrows)
        arrow.SetRender(GetRender());
    for (mVAstCurvedArrow& curved : m_curved)
        curved.SetRender(GetRender());
}

// Arrow k runs along axis k, m_size to either side of the origin. Curved arrows 2k and 2k+1 lie on
// opposite sides in the plane perpendicular to axis k, so halving a curved index gives its axis,
// which TurnFrame's callers and Draw rely on.
void mVAstTransform::UpdateHandles()
{
    const mVPoint& o = m_frame.GetOrigin();
    const mVVector axes[3] = {m_frame.DirX(), m_frame.DirY(), m_frame.DirZ()};
    const double s = m_size;
    const double c = std::cos(3.14159265358979323846 / 3.0);
    const double n = std::sin(3.14159265358979323846 / 3.0);
    for (size_t k = 0; k < 3; ++k)
    {
        const mVVector& a = axes[k];
        m_arrows[k].SetInfo(o - a * s, o + a * s, true);
        const mVVector& b = axes[(k + 1) % 3];
        const mVVector& cc = axes[(k + 2) % 3];
        // Points 60 degrees from b towards cc: for k = 0 and s = 10 that is 5 along Y and about
        // 8.66 along Z.
        const mVVector v = b * (c * s) + cc * (n * s);
        m_curved[2 * k].SetInfo(mVCircleArc(o, s, v, a * v, 60.0));
        m_curved[2 * k + 1].SetInfo(mVCircleArc(o, s, -v, a * (-v), 60.0));
    }
}

// Matches by address, so a null handle or a curved arrow gives -1.
int mVAstTransform::ArrowIndex(const mVAstObject* handle) const
{
    for (size_t i = 0; i < m_arrows.size(); ++i)
        if (&m_arrows[i] == handle)
            return static_cast<int>(i);
    return -1;
}

int mVAstTransform::CurvedIndex(const mVAstObject* handle) const
{
    for (size_t i = 0; i < m_curved.size(); ++i)
        if (&m_curved[i] == handle)
            return static_cast<int>(i);
    return -1;
}

bool mVAstTransform::IsTranslate() const
{
    return ArrowIndex(m_hitHandle) >= 0;
}

bool mVAstTransform::IsTranslateZ() const
{
    return ArrowIndex(m_hitHandle) == 2;
}

// When turning about X or Y, that axis is passed on unrotated, so repeated steps do not make it
// drift by rounding. About Z, both X and Y turn.
void mVAstTransform::TurnFrame(int axis, const mVMatrix& r)
{
    const mVVector x = m_frame.DirX();
    const mVVector y = m_frame.DirY();
    if (axis == 0)
        m_frame.SetFrame(x, r * y);
    else if (axis == 1)
        m_frame.SetFrame(r * x, y);
    else
        m_frame.SetFrame(r * x, r * y);
}

// The frame moves on with the drag, so from and to should be successive cursor positions:
// repeating the drag's start as from would add the same stretch again. Without a usable handle or
// rotation the result is a motion of zero.
mVMatrix mVAstTransform::Drag(const mVScreenPoint& from, const mVScreenPoint& to, bool fine)
{
    const mVView* view = AstDrag::ActiveView(GetRender());
    const int arrow = ArrowIndex(m_dragHandle);
    if (arrow >= 0)
    {
        mVVector v = AstDrag::Translation(
            view, m_frame.GetOrigin(), m_arrows[static_cast<size_t>(arrow)].Direction(), from, to);
        if (fine)
            v *= FineFactor;
        m_frame.SetOrigin(m_frame.GetOrigin() + v);
        UpdateHandles();
        return AstDrag::Rigid(nullptr, v);
    }
    const int curved = CurvedIndex(m_dragHandle);
    mVVector axis;
    double angle = 0.0;
    if (curved < 0 ||
        !AstDrag::Rotation(view, m_frame.GetOrigin(),
                           m_curved[static_cast<size_t>(curved)].Normal(), from, to, axis, angle))
        return AstDrag::Rigid(nullptr, mVVector());
    if (fine)
        angle *= FineFactor;
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(axis, angle);
    TurnFrame(curved / 2, r);
    UpdateHandles();
    return AstDrag::RotationAbout(r, m_frame.GetOrigin());
}

// The index is not checked here; KeyMove and SetMoveHandle make sure of it.
mVVector mVAstTransform::KeyTranslate(int arrow, double amount)
{
    const mVVector v = m_arrows[static_cast<size_t>(arrow)].Direction() * amount;
    m_frame.SetOrigin(m_frame.GetOrigin() + v);
    UpdateHandles();
    return v;
}

// Returns the bare rotation, which KeyMove then ties to the frame's origin. Degrees become radians
// here, 0.5 giving about 0.0087.
mVMatrix mVAstTransform::KeyRotate(int curved, double degrees)
{
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(m_curved[static_cast<size_t>(curved)].Normal(),
                                                     degrees * 3.14159265359 / 180.0);
    TurnFrame(curved / 2, r);
    UpdateHandles();
    return r;
}

mVMatrix mVAstTransform::KeyMove(bool forward)
{
    const int arrow = ArrowIndex(m_dragHandle);
    if (arrow >= 0)
        return AstDrag::Rigid(nullptr, KeyTranslate(arrow, forward ? KeyStep : -KeyStep));
    const int curved = CurvedIndex(m_dragHandle);
    if (curved >= 0)
        return AstDrag::RotationAbout(KeyRotate(curved, forward ? KeyDegrees : -KeyDegrees),
                                      m_frame.GetOrigin());
    return AstDrag::Rigid(nullptr, mVVector());
}

// The amount is a length for straight arrows and degrees for curved ones. An index out of range
// for its kind is ignored.
void mVAstTransform::SetMoveHandle(int index, bool translate, bool positive, double amount)
{
    if (!positive)
        amount = -amount;
    if (translate && index >= 0 && index < 3)
        KeyTranslate(index, amount);
    else if (!translate && index >= 0 && index < 6)
        KeyRotate(index, amount);
}

void mVAstTransform::SetCustomStyle(bool bold, bool thin)
{
    for (mVAstArrow& arrow : m_arrows)
    {
        if (bold)
            arrow.EnableBoldStyle();
        if (thin)
            arrow.EnableThinStyle();
    }
    for (mVAstCurvedArrow& curved : m_curved)
    {
        if (bold)
            curved.EnableBoldStyle();
        if (thin)
            curved.EnableThinStyle();
    }
}

void mVAstTransform::ResetCunstomStyle()
{
    for (mVAstArrow& arrow : m_arrows)
        arrow.ResetStyle();
    for (mVAstCurvedArrow& curved : m_curved)
        curved.ResetStyle();
}

void mVAstTransform::Draw(mVView* view)
{
    int facing = 2;
    if (!m_bFixedViewAxis)
    {
        const mVVector d = view->GetCursorRay(mVScreenPoint(10, 10)).Direction();
        const mVVector axes[3] = {m_frame.DirX(), m_frame.DirY(), m_frame.DirZ()};
        facing = 0;
        // Finds the axis closest to the line of sight, whichever way it points. Dot products of
        // 0.1, -0.9 and 0.4 give 1, so arrows 0 and 2 and curved arrows 2 and 3 are shown.
        for (int k = 1; k < 3; ++k)
            if (std::abs(axes[k].Dot(d)) > std::abs(axes[facing].Dot(d)))
                facing = k;
    }
    for (size_t i = 0; i < m_arrows.size(); ++i)
    {
        // An arrow along the line of sight would appear end on, while the arcs around that axis
        // face the viewer. Visibility is set anew on each draw, so a value set on a handle from
        // outside does not last.
        m_arrows[i].SetVisible(static_cast<int>(i) != facing);
        m_arrows[i].Draw(view);
    }
    for (size_t k = 0; k < m_curved.size(); ++k)
    {
        m_curved[k].SetVisible(static_cast<int>(k / 2) == facing);
        m_curved[k].Draw(view);
    }
}

void mVAstTransform::DrawHighlight(mVView* view)
{
    // The renderer keeps a hidden manipulator as its hit shape until the cursor moves over the
    // view again: hidden, it draws no handle at all.
    if (m_hitHandle != nullptr && IsVisible())
        m_hitHandle->DrawHighlight(view);
}

bool mVAstTransform::HitTest(mVView* view, const mVScreenPoint& p)
{
    // Cleared first, so that a miss leaves no stale handle to highlight. Straight arrows are tried
    // before curved ones and win where they overlap.
    m_hitHandle = nullptr;
    for (mVAstArrow& arrow : m_arrows)
        if (arrow.HitTest(view, p))
        {
            m_hitHandle = &arrow;
            return true;
        }
    for (mVAstCurvedArrow& curved : m_curved)
        if (curved.HitTest(view, p))
        {
            m_hitHandle = &curved;
            return true;
        }
    return false;
}
