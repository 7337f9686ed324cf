/*
 * Draws a pair of polylines tied to a tooth, following its visibility and its placement in the
 * view. Colour and translucency are handed on to the polylines, which do the drawing. The tooth is
 * not owned here, so it has to stay alive as long as Draw may be called.
 */
#include "render/mVAstToothCross.h"

#include "core/model/mVTooth.h"
#include "render/mVAstPolyline.h"
#include "render/mVTransformEntity.h"
#include "render/mVView.h"

#include <GL/glew.h>

mVAstToothCross::mVAstToothCross(mVTooth* tooth)
    : m_tooth(tooth), m_first(std::make_unique<mVAstPolyline>()),
      m_second(std::make_unique<mVAstPolyline>())
{
}

mVAstToothCross::~mVAstToothCross() = default;

void mVAstToothCross::SetInfo(const std::vector<mVPoint>& first, const std::vector<mVPoint>& second)
{
    m_first->SetInfo(first);
    m_second->SetInfo(second);
}

void mVAstToothCross::SetColor(const mVColor& first, const mVColor& second)
{
    m_first->SetColor(first);
    m_second->SetColor(second);
}

void mVAstToothCross::SetAlpha(bool on)
{
    mVObject::SetAlpha(on);
    m_first->SetAlpha(on);
    m_second->SetAlpha(on);
}

void mVAstToothCross::Draw(mVView* view)
{
    if (m_tooth == nullptr || view == nullptr || !m_tooth->IsVisible() ||
        view->GetDrawInfos().IsHideEntity(m_tooth))
        return;
    const mVTransformEntity* placed = view->GetDrawInfos().GetTransform(m_tooth, false);
    // Without a transform the lines are drawn where their points are. The pop below repeats this
    // condition to keep the matrix stack balanced.
    if (placed != nullptr)
    {
        double m[16];
        placed->GetMatrix().ToArray(m);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glMultMatrixd(m);
    }
    m_first->Draw(view);
    m_second->Draw(view);
    if (placed != nullptr)
        glPopMatrix();
}
