#pragma once

#include "framework/mVForm.h"
#include "framework/mVPage.h"

#include <QString>
#include <memory>

class QLabel;
class QMenu;
class QMenuBar;
namespace Ui
{
class MultiPlanPage;
}

// Picks a second plan of the case from the server to show beside the current one: a menu of
// the case's plans by main version; the case tab loads the chosen plan into its second view.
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

    // Builds the plan menu from the server's plan list, shows the current plan's name and
    // asks for the first plan of the list.
    void FillPlanMenus(QString caseId, QString currentPlanName);

    QMenu* GetPlanMenu() const { return m_planMenu; }
    QLabel* GetPlanNameLabel() const;

signals:
    void signLoadMultiPlan(QString treatmentPath);
    void signCloseMultiPlanView();

private:
    std::unique_ptr<Ui::MultiPlanPage> m_ui;
    std::unique_ptr<QMenuBar> m_menuBar; // placed in the page's row
    QMenu* m_planMenu = nullptr;         // child of the menu bar
};
