#pragma once

#include <QItemDelegate>
#include <QTableView>
#include <QWidget>
#include <memory>

class ModelView;
class QStandardItemModel;
class mVPlanStage;

namespace Ui
{
class StepInfoPane;
}

// Paints a step-table cell: the tooth's band where it has a step, the missing-tooth and
// attachment icons, and the current step's highlight.
class QItemDelegateEx : public QItemDelegate
{
    Q_OBJECT

public:
    using QItemDelegate::QItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// One row per tooth position in arch order (upper 18..28, a separator, lower 38..48), one
// column per step of a stage; column 0 holds the tooth numbers.
class StepTable : public QTableView
{
    Q_OBJECT

public:
    static constexpr int kRows = 33;
    static constexpr int kSeparatorRow = 16;
    // Item-data role of a tooth-number cell: true when the plan has no valid tooth of it.
    static constexpr int kMissingRole = 1;

    explicit StepTable(QWidget* parent = nullptr);

    void SetStageStep(mVPlanStage* stage, int step);
    void Rebuild();
    int GetRowFdi(int row) const;

    mVPlanStage* GetStage() const { return m_stage; }
    int GetCurrentStep() const { return m_currentStep; }
    QStandardItemModel* GetItemModel() const { return m_itemModel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    mVPlanStage* m_stage = nullptr;
    int m_currentStep = -1;
    QStandardItemModel* m_itemModel; // child
};

// The step information pane: a legend and the step table of the active stage.
class StepInfoPane : public QWidget
{
    Q_OBJECT

public:
    StepInfoPane(ModelView* view, QWidget* parent = nullptr);
    ~StepInfoPane() override;

    void UpdateStep(int step);
    StepTable* GetStepTable() const { return m_table; }

private:
    std::unique_ptr<Ui::StepInfoPane> m_ui;
    StepTable* m_table; // child
    ModelView* m_view;
};
