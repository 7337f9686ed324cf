#pragma once

#include "framework/mVForm.h"
#include "framework/mVPage.h"
#include "framework/mVRestfulRecords.h"

#include <QString>
#include <memory>
#include <vector>

class ModelTabView;
class QLabel;
class QMenu;
class QMenuBar;
namespace Ui
{
class MultiPlanPage;
}

// Picks a second plan of the case from the server to show beside the current one: a menu of
// the case's plans by main version (FetchPlanList); the case tab loads the chosen plan into
// its second view.
class MultiPlanPage : public mVPage
{
    Q_OBJECT

public:
    MultiPlanPage(int tabBtnId, QWidget* parent);
    ~MultiPlanPage() override;
    MultiPlanPage(const MultiPlanPage&) = delete;
    MultiPlanPage& operator=(const MultiPlanPage&) = delete;

    bool Apply() override;
    void Cancel() override;
    void SetPosition() override;

    // The case's plans as the server lists them; false after a warning over parent that says
    // why they did not come (an empty list is no failure; one of more versions and plans than
    // mVRestfulApi::kMaxListEntries is refused). The page opens only once they came.
    static bool FetchPlanList(const QString& caseId, QWidget* parent,
                              std::vector<STTreatmentEntityListResults>& plans);
    // Builds the plan menu from the case's plans, in time and memory in proportion to their
    // number, shows the current plan's name and asks for the first plan of the list. The menu
    // names the plan the tab's second view shows, and asks for one while it shows none.
    void FillPlanMenus(const std::vector<STTreatmentEntityListResults>& plans,
                       QString currentPlanName);

    QMenu* GetPlanMenu() const { return m_planMenu; }
    QLabel* GetPlanNameLabel() const;

signals:
    void signLoadMultiPlan(QString treatmentPath);
    void signCloseMultiPlanView();

private:
    // Asks for the plan at path, named title once it is shown.
    void LoadPlan(const QString& title, const QString& path);
    // The case tab the page is open in; null when none.
    ModelTabView* OwnerTab() const;
    void NameShownPlan();

    std::unique_ptr<Ui::MultiPlanPage> m_ui;
    std::unique_ptr<QMenuBar> m_menuBar; // placed in the page's row
    QMenu* m_planMenu = nullptr;         // child of the menu bar
};
