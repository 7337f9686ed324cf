#pragma once

#include "framework/mVForm.h"
#include "framework/mVPage.h"

#include <memory>

class QComboBox;
class ModelView;
class mVPlan;
class mVPlanStage;
class mVView;

// Two synchronised views of the case: the left at the start of a stage, the right at its
// target; "全部" compares the start of the first stage with the target of the last.
class CompareViewPage : public mVPage
{
    Q_OBJECT

public:
    CompareViewPage(int tabBtnId, QWidget* parent);
    ~CompareViewPage() override;
    CompareViewPage(const CompareViewPage&) = delete;
    CompareViewPage& operator=(const CompareViewPage&) = delete;

    void Initialize() override;
    void SetPosition() override;

    // Called by the case view in place of its own placement while this page is open.
    void ShowAttaches();
    void ShowBrackets();

    QComboBox* GetCombo() const;

public slots:
    void slotComboxIndexChanged(int index);

private:
    struct Form;
    // The stage and step view i (0 left, 1 right) shows; null stage without one.
    mVPlanStage* ViewStage(int i) const;
    int ViewStep(int i) const;
    // Both views at the front, with stages each at its end of the chosen stages.
    void ShowStages();
    // The left view at the start of the chosen stages, the right at their target.
    void ShowStageEnds(mVPlan& plan, mVView& left, mVView& right);
    template <typename Stage, typename Item> void PlaceAppliances();

    std::unique_ptr<Form> m_form;
    ModelView* m_view;
};
