/*
 * Shows a coordinate frame as axis arrows and arcs that can be dragged, and turns a drag into a
 * rigid motion. UpdateHandles derives the handles' positions and colours from m_frame and m_size,
 * so it has to run after either changes, as it does in SetInfo and Drag. HitTest stores the handle
 * under the cursor in m_hitHandle for DrawHighlight, while Drag works on m_dragHandle. Drag both
 * moves m_frame and returns the matrix of that step.
 */
#include "render/mVAstFrame.h"

#include "AstDragCommon.h"
#include "render/mVAstArc.h"
#include "render/mVAstArrow.h"

#include <cassert>

mVAstFrame::mVAstFrame(FrameType type, bool translatable)
    : m_type(type), m_bTranslatable(translatable)
{
    for (auto& arrow : m_arrows)
        arrow = std::make_unique<mVAstArrow>();
    for (auto& arc : m_arcs)
        arc = std::make_unique<mVAstArc>();
    // Arrow 2k points along axis k and arrow 2k + 1 against it, so hiding 1, 3 and 5 leaves the
    // positive directions. A hidden arrow cannot be hit either.
    if (m_type == FramePositive)
        for (const int i : {1, 3, 5})
            m_arrows[static_cast<size_t>(i)]->SetVisible(false);
}

mVAstFrame::~mVAstFrame() = default;

double mVAstFrame::GetRadius(bool bold, bool thin)
{
    // Bold wins when both flags are set.
    if (bold)
        return 0.3;
    return thin ? 0.02 : 0.1;
}

mVAstArrow* mVAstFrame::GetArrow(int index) const
{
    assert(index >= 0 && index < 6);
    return m_arrows[static_cast<size_t>(index)].get();
}

mVAstArc* mVAstFrame::GetArc(int index) const
{
    assert(index >= 0 && index < 3);
    return m_arcs[static_cast<size_t>(index)].get();
}

void mVAstFrame::SetInfo(const mVFrame& frame, double size)
{
    m_frame = frame;
    m_size = size;
    UpdateHandles();
    for (auto& arrow : m_arrows)
    {
        arrow->SetRender(GetRender());
        arrow->SetDrawHidden(true);
    }
    for (auto& arc : m_arcs)
    {
        arc->SetRender(GetRender());
        arc->SetDrawHidden(true);
    }
}

void mVAstFrame::UpdateHandles()
{
    const mVPoint& o = m_frame.GetOrigin();
    const mVVector axes[3] = {m_frame.DirX(), m_frame.DirY(), m_frame.DirZ()};
    const mVColor colors[3] = {mVColor(255, 0, 0, 255), mVColor(0, 255, 0, 255),
                               mVColor(0, 0, 255, 255)};
    for (size_t k = 0; k < 3; ++k)
    {
        m_arrows[2 * k]->SetInfo(o, o + axes[k] * m_size, false);
        m_arrows[2 * k + 1]->SetInfo(o, o - axes[k] * m_size, false);
        m_arrows[2 * k]->SetColor(colors[k]);
        m_arrows[2 * k + 1]->SetColor(colors[k]);
    }
    const double sweep = m_type == FrameFull ? 360.0 : 90.0;
    // With m_size 10 the arrows reach 10 from the origin and the arcs lie at 6.
    const double radius = 0.6 * m_size;
    // Arc k spans the two other axes and carries axis k's colour: arc 0 starts at Y, lies in the
    // Y-Z plane and is red like X.
    m_arcs[0]->SetInfo(mVCircleArc(o, radius, axes[1], axes[2], sweep));
    m_arcs[1]->SetInfo(mVCircleArc(o, radius, axes[0], axes[2], sweep));
    m_arcs[2]->SetInfo(mVCircleArc(o, radius, axes[0], axes[1], sweep));
    for (size_t k = 0; k < 3; ++k)
        m_arcs[k]->SetColor(colors[k]);
}

// Flags that are false change nothing: a style set earlier stays on, since this does not call
// ResetStyle.
void mVAstFrame::SetCustomStyle(bool bold, bool thin)
{
    for (auto& arrow : m_arrows)
    {
        if (bold)
            arrow->EnableBoldStyle();
        if (thin)
            arrow->EnableThinStyle();
    }
    for (auto& arc : m_arcs)
    {
        if (bold)
            arc->EnableBoldStyle();
        if (thin)
            arc->EnableThinStyle();
    }
}

int mVAstFrame::ArrowIndex(const mVAstObject* handle) const
{
    for (size_t i = 0; i < m_arrows.size(); ++i)
        if (m_arrows[i].get() == handle)
            return static_cast<int>(i);
    return -1;
}

int mVAstFrame::ArcIndex(const mVAstObject* handle) const
{
    for (size_t i = 0; i < m_arcs.size(); ++i)
        if (m_arcs[i].get() == handle)
            return static_cast<int>(i);
    return -1;
}

mVMatrix mVAstFrame::Drag(const mVScreenPoint& from, const mVScreenPoint& to)
{
    const mVView* view = AstDrag::ActiveView(GetRender());
    const int arrow = ArrowIndex(m_dragHandle);
    if (arrow >= 0)
    {
        const mVVector v = AstDrag::Translation(
            view, m_frame.GetOrigin(), m_arrows[static_cast<size_t>(arrow)]->Direction(), from, to);
        m_frame.SetOrigin(m_frame.GetOrigin() + v);
        UpdateHandles();
        return AstDrag::Rigid(nullptr, v);
    }
    const int arc = ArcIndex(m_dragHandle);
    mVVector axis;
    double angle = 0.0;
    // arc < 0 is tested first, so that -1 is not used as an index. With no handle, or no rotation
    // found, the frame stays as it was and the motion returned has a zero shift.
    if (arc < 0 ||
        !AstDrag::Rotation(view, m_frame.GetOrigin(), m_arcs[static_cast<size_t>(arc)]->Normal(),
                           from, to, axis, angle))
        return AstDrag::Rigid(nullptr, mVVector());
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(axis, angle);
    const mVVector& x = m_frame.DirX();
    const mVVector& y = m_frame.DirY();
    // For arcs 0 and 1 the axis being turned about is passed on unrotated, so repeated drags add
    // no rounding to it. Arc 2 turns about Z, so X and Y both rotate.
    if (arc == 0)
        m_frame.SetFrame(x, r * y);
    else if (arc == 1)
        m_frame.SetFrame(r * x, y);
    else
        m_frame.SetFrame(r * x, r * y);
    UpdateHandles();
    return AstDrag::RotationAbout(r, m_frame.GetOrigin());
}

void mVAstFrame::Draw(mVView* view)
{
    for (size_t i = 0; i < 5; ++i)
        m_arrows[i]->Draw(view);
    for (auto& arc : m_arcs)
        arc->Draw(view);
}

void mVAstFrame::DrawHighlight(mVView* view)
{
    if (m_hitHandle != nullptr)
        m_hitHandle->DrawHighlight(view);
}

bool mVAstFrame::HitTest(mVView* view, const mVScreenPoint& p)
{
    // Cleared first so that a miss leaves no old handle to highlight. Arrows come before arcs and
    // the first hit wins; in a frame that is not translatable the arrows are passed over.
    m_hitHandle = nullptr;
    if (m_bTranslatable)
        for (auto& arrow : m_arrows)
            if (arrow->HitTest(view, p))
            {
                m_hitHandle = arrow.get();
                return true;
            }
    for (auto& arc : m_arcs)
        if (arc->HitTest(view, p))
        {
            m_hitHandle = arc.get();
            return true;
        }
    return false;
}
