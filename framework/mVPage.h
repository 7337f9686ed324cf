#pragma once
// The base of the program's tool and measurement pages: a semi-transparent panel over a
// view with an operation bar (ok 1001, cancel 1003, undo 1002, collapse 1004 and the
// page's own buttons) and the callbacks through which the hosting view feeds it.

#include "framework/mVAssemblyExport.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class mVForm;
class mVObject;
class mVScreenPoint;
class mVToolbar;
class mVUndoData;
class mVView;

class MV_ASSEMBLY_EXPORT mVPage : public QWidget
{
    Q_OBJECT

public:
    enum OperationId
    {
        OperOk = 1001,
        OperUndo = 1002,
        OperCancel = 1003,
        OperCollapse = 1004
    };
    // Undo records kept; the oldest goes first.
    static constexpr int kMaxUndoRecords = 31;

    // tabBtnId: the tool button that opened the page.
    mVPage(int tabBtnId, QWidget* parent = nullptr);
    // Deletes the operation bar, the property form and the undo records left.
    ~mVPage() override;

    int GetTabBtnId() const { return m_tabBtnId; }
    mVForm* GetPropForm() const { return m_propForm; }

    // The bar on the page's parent: the page's own buttons, then ok, cancel, undo, collapse.
    void CreateOperBar();
    // Routes an operation-bar button: ok, cancel (both end the page through the owning tab
    // view), undo, collapse, or the page's own.
    void ProcessOperation(int id);
    // Takes the record; beyond kMaxUndoRecords the oldest is dropped.
    void PushUndoData(std::unique_ptr<mVUndoData> record);
    // Undoes and drops the newest record, if any.
    void UndoOneStep();
    // Places the page, then its bar right-aligned 5 pixels above it.
    void UpdateLocation();
    // Hides the page with its bar while another page is open over it, or shows both again.
    void SetShown(bool shown);

    virtual void Initialize();
    // A dummy page is never shown, only its operation bar.
    virtual bool IsDummy() const;
    // Ok was pressed; true ends the page.
    virtual bool Apply();
    virtual void Cancel();
    // True makes the panel almost clear.
    virtual bool RequireLightBackground() const;
    virtual void SetPosition();
    virtual void OnPaint(QPaintEvent* event);
    // Adds the page's own buttons to the bar, before the standard ones.
    virtual void AppendOperBtn();
    virtual void ProcessPageOperation(int id);
    virtual void Draw();
    virtual void MousePressCallback(const mVScreenPoint& point, Qt::MouseButton button);
    virtual void MouseReleaseCallback(const mVScreenPoint& point, Qt::MouseButton button);
    virtual void MouseMoveCallback(const mVScreenPoint& point, Qt::MouseButtons buttons, bool hit);
    virtual void MouseDoubleClickCallback(const mVScreenPoint& point, Qt::MouseButton button);
    virtual void SelectObjectCallback(mVObject* object);
    virtual void ChangeEntityVisibleCallback(mVView* view);
    virtual void ChangeStepCallback();
    // Whether the step strip stays in use while the page is open.
    virtual bool ShowReviewForm() const;
    // The step the page shows when the step strip is not shown.
    virtual int GetCurrentStep() const;
    virtual void ImageChangedCallback();

protected:
    void ShowHidePage();
    void ShowPropForm(bool show);
    void UpdateParentView();

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Null until CreateOperBar; owned (guarded against the parent's deletion). A page's
    // AppendOperBtn adds its own buttons here.
    QPointer<mVToolbar> m_operBar;
    // Set by a deriving page that wants one; the page then owns it.
    QPointer<mVForm> m_propForm;

private:
    void UpdateUndoButton();

    int m_tabBtnId;
    std::vector<std::unique_ptr<mVUndoData>> m_undoList; // oldest first
};
