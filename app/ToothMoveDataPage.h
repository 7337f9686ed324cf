#pragma once

#include "framework/mVForm.h"
#include "framework/mVPage.h"

#include <memory>

class QStandardItemModel;
class QTableView;
class OpenGLView;
namespace Ui
{
class ToothMoveDataPage;
}

// How far each tooth of one jaw has moved from the start of the active stage to the current
// step: three translations and three rotations per tooth, one column per tooth in arch order.
class ToothMoveDataPage : public mVPage
{
    Q_OBJECT

public:
    static constexpr int kSwitchJawButton = 1011;

    ToothMoveDataPage(OpenGLView* view, int tabBtnId, QWidget* parent);
    ~ToothMoveDataPage() override;

    void Initialize() override;
    void SetPosition() override;
    void AppendOperBtn() override;
    void ProcessPageOperation(int id) override;
    void ChangeStepCallback() override;
    bool ShowReviewForm() const override { return true; }

    void FillMovementTable();

    QStandardItemModel* GetTableModel() const { return m_model; }
    bool IsUpperShown() const { return m_upper; }

private:
    std::unique_ptr<Ui::ToothMoveDataPage> m_ui;
    QTableView* m_table = nullptr;         // child
    QStandardItemModel* m_model = nullptr; // child of the table
    OpenGLView* m_view;
    bool m_upper = true;
};
