#pragma once
// The interface of the content widget of every tab (the workbench or a case tab), mixed
// into a widget class beside its Qt base.

#include "framework/mVAssemblyExport.h"

#include <QList>
#include <QString>
#include <memory>

class mVImage;
class mVImageButton;

class MV_ASSEMBLY_EXPORT mVTabView
{
public:
    mVTabView() = default;
    // Copies share the button list.
    mVTabView(const mVTabView&) = default;
    mVTabView& operator=(const mVTabView&) = default;
    virtual ~mVTabView();

    // Painted at the right end of the tab bar row.
    virtual QString GetTitle() const;
    // One of the view's tab buttons was clicked.
    virtual void OnTabButtonClicked(int buttonId);
    // A function button of an operation bar inside the view was pressed.
    virtual void EnterFunction(int id);
    // The active page finished with ok or cancel.
    virtual void ExitFunction();
    // A check item of a layer form inside the view changed.
    virtual void ProcessLayerFormEvent(int itemId);
    // The step strip selected a step; reason 1 or 2 for the user, 3 for playback.
    virtual void SwitchStepCallback(int stage, int step, int reason);
    // A picture of the view's 3D scene for the caller; null when there is none.
    virtual std::unique_ptr<mVImage> GetViewSnapshot() const;

    // The buttons belong to their Qt parents, not to the list.
    const QList<mVImageButton*>& GetTabButtons() const { return m_tabButtons; }

protected:
    QList<mVImageButton*> m_tabButtons; // filled by the deriving view's constructor
};
