/*
 * Joins an arc and two one-headed arrows into an arc with a head at both ends. SetInfo places the
 * three parts, and styles, drawing and hit tests are passed on to them. Colour and the draw-hidden
 * flag reach the parts through SynchronizeStuff, which Draw does not call, so it has to run after
 * either changes.
 */
#include "render/mVAstCurvedArrow.h"

#include "render/mVAstArc.h"
#include "render/mVAstArrow.h"

mVAstCurvedArrow::mVAstCurvedArrow()
    : m_arc(std::make_unique<mVAstArc>()), m_first(std::make_unique<mVAstArrow>()),
      m_second(std::make_unique<mVAstArrow>())
{
}

// Defined here, where mVAstArc and mVAstArrow are complete types, as unique_ptr needs to delete
// them.
mVAstCurvedArrow::~mVAstCurvedArrow() = default;

void mVAstCurvedArrow::SetInfo(const mVCircleArc& arc)
{
    m_arc->SetInfo(arc);
    mVPoint p0, p1;
    mVVector t0, t1;
    arc.Evaluate(0.0, p0, t0);
    arc.Evaluate(arc.Angle(), p1, t1);
    // t0 is subtracted and t1 added so that the arrows lead away from the arc at both ends; the
    // vectors' lengths are also the arrows' lengths.
    m_first->SetInfo(p0, p0 - t0, false);
    m_second->SetInfo(p1, p1 + t1, false);
}

mVVector mVAstCurvedArrow::Normal() const
{
    return m_arc->Normal();
}

void mVAstCurvedArrow::EnableBoldStyle()
{
    m_arc->EnableBoldStyle();
    m_first->EnableBoldStyle();
    m_second->EnableBoldStyle();
}

void mVAstCurvedArrow::EnableThinStyle()
{
    m_arc->EnableThinStyle();
    m_first->EnableThinStyle();
    m_second->EnableThinStyle();
}

void mVAstCurvedArrow::ResetStyle()
{
    m_arc->ResetStyle();
    m_first->ResetStyle();
    m_second->ResetStyle();
}

void mVAstCurvedArrow::SynchronizeStuff()
{
    for (mVAstObject* part :
         {static_cast<mVAstObject*>(m_arc.get()), static_cast<mVAstObject*>(m_first.get()),
          static_cast<mVAstObject*>(m_second.get())})
    {
        part->SetColor(GetColor());
        part->SetDrawHidden(IsDrawHidden());
    }
}

void mVAstCurvedArrow::Draw(mVView* view)
{
    if (!IsVisible())
        return;
    m_arc->Draw(view);
    m_first->Draw(view);
    m_second->Draw(view);
}

void mVAstCurvedArrow::DrawHighlight(mVView* view)
{
    m_arc->DrawHighlight(view);
    m_first->DrawHighlight(view);
    m_second->DrawHighlight(view);
}

bool mVAstCurvedArrow::HitTest(mVView* view, const mVScreenPoint& p)
{
    if (!IsVisible())
        return false;
    return m_arc->HitTest(view, p) || m_first->HitTest(view, p) || m_second->HitTest(view, p);
}
