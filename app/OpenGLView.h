#pragma once

#include <QOpenGLWidget>

class mVModel;
class mVOpenGLRender;

// The program's 3D widget: owns one case model and the renderer that draws it.
class OpenGLView : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit OpenGLView(QWidget* parent = nullptr);
    ~OpenGLView() override;

    mVModel* GetModel() const { return m_model; }
    mVOpenGLRender* GetRender() const { return m_render; }

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    mVOpenGLRender* m_render = nullptr; // owned; borrows the model
    mVModel* m_model = nullptr;         // owned
};
