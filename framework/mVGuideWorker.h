#pragma once
// Two coloured text labels that guide the user over an owner widget: a tooltip beside the
// cursor and a wizard line at (100, 100).

#include "framework/mVAssemblyExport.h"

#include <QLabel>

class mVScreenPoint;

// The labels are members: destroy the worker before its owner widget.
class MV_ASSEMBLY_EXPORT mVGuideWorker
{
public:
    mVGuideWorker();
    ~mVGuideWorker();
    mVGuideWorker(const mVGuideWorker&) = delete;
    mVGuideWorker& operator=(const mVGuideWorker&) = delete;

    // Both labels become (hidden) children of owner.
    void SetOwner(QWidget* owner);
    // The tooltip's top-left at (point x + 20, point y); its size is left as it was.
    void ShowTooltip(const mVScreenPoint& point, const QString& text);
    void HideTooltip();
    void ShowWizard(const QString& text);
    void HideWizard();

private:
    QLabel m_tooltip;
    QLabel m_wizard;
};
