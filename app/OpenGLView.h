#pragma once

#include "framework/mVToolbar.h"

#include <QOpenGLWidget>
#include <QString>
#include <functional>
#include <map>

class QPushButton;
class mVAstTransform;
class mVBracket;
class mVBracketStage;
class mVEntity;
class mVImageButton;
class mVModel;
class mVOpenGLRender;
class mVPage;
class mVScreenPoint;
class mVTooth;
class mVView;
class OpenGLView;

// The view-direction bar over the active view: one jaw, or one of the seven orientations.
class ViewOpBar : public mVToolbar
{
    Q_OBJECT

public:
    explicit ViewOpBar(OpenGLView* owner);

    bool Process(int id) override;

private:
    OpenGLView* m_owner;
};

// The program's 3D widget: owns one case model, the renderer that draws it, the active
// function page and the view-direction bar, and turns input into view changes.
class OpenGLView : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit OpenGLView(QWidget* parent = nullptr);
    ~OpenGLView() override;
    OpenGLView(const OpenGLView&) = delete;
    OpenGLView& operator=(const OpenGLView&) = delete;

    virtual void UpdateAppliances();
    virtual void OnStepModified(int step);

    mVModel* GetModel() const { return m_model; }
    mVOpenGLRender* GetRender() const { return m_render; }
    mVPage* GetActivePage() const { return m_activePage; }
    mVAstTransform* GetManipulator() const { return m_manipulator; }
    mVBracketStage* GetBracketStage() const { return m_bracketStage; }
    ViewOpBar* GetViewOpBar() const { return m_viewBar; }
    mVImageButton* GetSwitchViewButton() const { return m_switchBtn; }
    QPushButton* GetModifyButton() const { return m_modifyBtn; }

    // Takes ownership of page (may be null); closes the open page first.
    void SetActivePage(mVPage* page);
    void SetViewOrient(mVView* view, int orient);
    void SetJawVisible(mVView* view, bool upper, bool lower);
    void SwitchSingleOrDoubleView(bool single);
    void SwitchMultiView(bool on);
    void ShowSwitchViewButton(bool show);
    void ShowViewOpBar(bool show);
    void ShowModifyButton(bool show);
    void LayoutOverlayWidgets();
    void SyncApplianceVisibility(mVView* view);
    void DeselectAll();
    void ClearSelection();
    void RemoveEntity(mVEntity* entity);
    int GetCurrentStep() const;
    void FitView();

    // True once initializeGL has set up the renderer and its first view.
    bool IsGLReady() const { return m_glReady; }

public slots:
    void OnBtnClickedSwitchView();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

    // Work that needs the views waits for the first initializeGL; of each kind only the
    // latest request is kept, and the kinds run in this order.
    enum class Deferred
    {
        Layout,
        Step,
    };
    void RunWhenReady(Deferred kind, std::function<void()> work);

    QPushButton* m_modifyBtn = nullptr; // plan modification; null until it is created
    QPushButton* m_savePlanBtn = nullptr;
    QPushButton* m_instructionsBtn = nullptr;
    mVAstTransform* m_manipulator = nullptr; // owned; handed to the renderer
    mVBracket* m_selectedBracket = nullptr;
    mVTooth* m_selectedTooth = nullptr;
    mVBracketStage* m_bracketStage = nullptr;
    QString m_bkgResource;
    mVOpenGLRender* m_render = nullptr;   // owned; borrows the model
    mVModel* m_model = nullptr;           // owned
    mVPage* m_activePage = nullptr;       // owned; null when no page is open
    ViewOpBar* m_viewBar = nullptr;       // owned
    mVImageButton* m_switchBtn = nullptr; // child

private:
    void ArcballRotate(const mVScreenPoint& point);
    void AfterLayoutChange();
    mVView* ActiveView() const;

    bool m_glReady = false;
    std::map<Deferred, std::function<void()>> m_deferred;
};
