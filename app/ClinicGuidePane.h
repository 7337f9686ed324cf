#pragma once

#include <QWidget>
#include <memory>
#include <vector>

class ModelView;
class QStandardItemModel;
class mVPlanStage;

namespace Ui
{
class ClinicGuidePane;
}

// The concatenation of "<n>" for each number, without separators: 11, 21 give "<11><21>".
QString FormatFdiList(const std::vector<int>& fdis);

// The treatment instructions of the active stage: attachments to bond or remove before a step
// (aligner stages), archwire changes (bracket stages), interproximal reductions and the
// plan's free comment.
class ClinicGuidePane : public QWidget
{
    Q_OBJECT

public:
    ClinicGuidePane(ModelView* view, QWidget* parent = nullptr);
    ~ClinicGuidePane() override;

    void UpdateGuide(int step);
    void FillAttachTable(mVPlanStage* stage, int step);
    void FillWireTable(mVPlanStage* stage, int step);
    void FillIPRTable(mVPlanStage* stage, int step);
    void FillComment(mVPlanStage* stage);

    QStandardItemModel* GetAttachModel() const { return m_attachModel; }
    QStandardItemModel* GetWireModel() const { return m_wireModel; }
    QStandardItemModel* GetIPRModel() const { return m_iprModel; }

private:
    std::unique_ptr<Ui::ClinicGuidePane> m_ui;
    ModelView* m_view;
    QStandardItemModel* m_attachModel = nullptr; // children of their tables
    QStandardItemModel* m_wireModel = nullptr;
    QStandardItemModel* m_iprModel = nullptr;
};
