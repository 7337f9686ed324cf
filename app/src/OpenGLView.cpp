#include "app/OpenGLView.h"

#include "core/model/mVModel.h"
#include "render/mVOpenGLRender.h"

OpenGLView::OpenGLView(QWidget* parent) : QOpenGLWidget(parent)
{
    m_model = new mVModel();
    m_render = new mVOpenGLRender(m_model);
}

OpenGLView::~OpenGLView()
{
    makeCurrent();
    delete m_render;
    delete m_model;
    doneCurrent();
}

void OpenGLView::initializeGL()
{
    if (m_render->Initialize())
        m_render->GetViewMgr().CreateSingleView();
}

void OpenGLView::resizeGL(int w, int h)
{
    m_render->ResizeViewport(w, h);
    m_render->GetViewMgr().SetTotalViewSize(w, h);
    m_render->GetViewMgr().AdjustSingleView();
}

void OpenGLView::paintGL()
{
    m_render->RenderScene();
    m_render->Flush();
}
