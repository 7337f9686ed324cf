#include "app/ClinicGuidePane.h"

#include "app/ModelView.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeo.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVClinicGuide.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "framework/mVTextCellDelegate.h"
#include "framework/mVUtilityTool.h"
#include "ui_ClinicGuidePane.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <map>

namespace
{
const QString kHeaderStyle =
    QStringLiteral("QHeaderView::section { background-color: lightblue; }");

// Lays a guide cell's text out on as many lines as the cell's width needs. A tooth list
// ("<11><21>...") is one word to the line breaker: a break is offered before each tooth, on
// the screen only.
class GuideCellDelegate : public mVTextCellDelegate
{
public:
    using mVTextCellDelegate::mVTextCellDelegate;

    // Rows are as high as their text: a little room above and below keeps it off the grid.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return mVTextCellDelegate::sizeHint(option, index) + QSize(0, 8);
    }

    QString displayText(const QVariant& value, const QLocale& locale) const override
    {
        return mVTextCellDelegate::displayText(value, locale)
            .replace(QLatin1Char('<'), QStringLiteral("\u200B<"));
    }
};

QStandardItemModel* SetUpTable(QTableView* table, const QStringList& headers)
{
    auto* model = new QStandardItemModel(table);
    model->setHorizontalHeaderLabels(headers);
    table->setModel(model);
    table->setItemDelegate(new GuideCellDelegate(table));
    // Each row as high as its wrapped text, whatever width the pane is given.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStyleSheet(kHeaderStyle);
    return model;
}

// A clinician's note of a page or two shows whole.
constexpr int kMaxCommentChars = 4000;

// A text of the plan file as the pane shows it.
QString FileText(const std::string& text, int maxChars = mVUtilityTool::kShortTextChars)
{
    return mVUtilityTool::ShortText(QString::fromStdString(text), maxChars);
}

QStandardItem* CentredItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

QString StepLabel(int step)
{
    return QStringLiteral("第 %1 步").arg(step);
}

void AppendTextRow(QStandardItemModel* model, const QString& text)
{
    model->appendRow({new QStandardItem(), new QStandardItem(text)});
}

// Attachment events of one step, in the order of the stage's attachment list.
struct AttachEvent
{
    const mVTooth* tooth;
    bool bonded;
    int type;
};
} // namespace

QString FormatFdiList(const std::vector<int>& fdis)
{
    QString text;
    for (const int fdi : fdis)
        text += QStringLiteral("<%1>").arg(fdi);
    return text;
}

ClinicGuidePane::ClinicGuidePane(ModelView* view, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::ClinicGuidePane>()), m_view(view)
{
    m_ui->setupUi(this);
    m_ui->verticalLayout->setContentsMargins(0, 20, 0, 20);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_ui->verticalLayoutWidget);

    m_attachModel = SetUpTable(m_ui->tableViewAttach, {QStringLiteral("附件粘接"), QString()});
    m_wireModel = SetUpTable(m_ui->tableViewBracket, {QStringLiteral("弓丝更换"), QString()});
    m_iprModel = SetUpTable(m_ui->tableViewIPR, {QStringLiteral("邻面去釉")});
    for (QTableView* table : {m_ui->tableViewAttach, m_ui->tableViewBracket})
    {
        table->setColumnWidth(0, 80);
        table->horizontalHeader()->setStretchLastSection(true);
    }
    QHeaderView* iprHeader = m_ui->tableViewIPR->horizontalHeader();
    iprHeader->setSectionResizeMode(QHeaderView::Stretch);
    iprHeader->setSectionResizeMode(0, QHeaderView::Fixed);
    m_ui->tableViewIPR->setColumnWidth(0, 80);
    iprHeader->setMinimumSectionSize(50);

    mVPlan* plan = m_view->GetModel()->GetPlanMgr().GetActivePlan();
    if (plan && plan->GetActiveStage())
        UpdateGuide(m_view->GetCurrentStep());
}

ClinicGuidePane::~ClinicGuidePane() = default;

void ClinicGuidePane::UpdateGuide(int step)
{
    mVPlan* plan = m_view->GetModel()->GetPlanMgr().GetActivePlan();
    mVPlanStage* stage = plan ? plan->GetActiveStage() : nullptr;
    if (!stage)
        return;
    FillAttachTable(stage, step);
    FillWireTable(stage, step);
    FillIPRTable(stage, step);
    FillComment(stage);
}

void ClinicGuidePane::FillAttachTable(mVPlanStage* stage, int)
{
    m_attachModel->removeRows(0, m_attachModel->rowCount());
    m_ui->tableViewAttach->clearSpans();
    const auto* aligner = dynamic_cast<const mVAlignerStage*>(stage);
    m_ui->tableViewAttach->setVisible(aligner != nullptr);
    if (!aligner)
        return;
    std::map<int, std::vector<AttachEvent>> events;
    for (const mVAttach* attach : aligner->GetAttaches())
    {
        const int type = attach->GetAttachGeo() ? attach->GetAttachGeo()->GetType() : 0;
        events[attach->GetStartStep()].push_back({attach->GetTooth(), true, type});
        events[attach->GetStopStep() + 1].push_back({attach->GetTooth(), false, type});
    }
    int last = stage->GetStepCount();
    if (stage->GetJumpStepIndex() != -1)
        --last;
    for (const auto& [step, list] : events)
    {
        std::vector<int> removed;
        std::vector<int> upperTemplate;
        std::vector<int> upperButton;
        std::vector<int> lowerTemplate;
        std::vector<int> lowerButton;
        for (const AttachEvent& event : list)
        {
            if (!event.tooth)
                continue;
            const int fdi = event.tooth->GetFDI();
            if (!event.bonded)
                removed.push_back(fdi);
            else if (event.tooth->IsUpper())
                (event.type == 1 ? upperButton : upperTemplate).push_back(fdi);
            else
                (event.type == 1 ? lowerButton : lowerTemplate).push_back(fdi);
        }
        const int first = m_attachModel->rowCount();
        if (!removed.empty())
            AppendTextRow(
                m_attachModel,
                QStringLiteral("在该步矫治之前，请去除%1牙位上的附件").arg(FormatFdiList(removed)));
        const QString buttonText = QStringLiteral("在该步矫治之前，在%1牙位上粘舌侧扣或挂牵引钩");
        if (!upperTemplate.empty())
            AppendTextRow(
                m_attachModel,
                QStringLiteral("在该步矫治之前，请使用上颌附件模板T%1，在%2牙位上粘接附件")
                    .arg(step)
                    .arg(FormatFdiList(upperTemplate)));
        if (!upperButton.empty())
            AppendTextRow(m_attachModel, buttonText.arg(FormatFdiList(upperButton)));
        if (!lowerTemplate.empty())
            AppendTextRow(
                m_attachModel,
                QStringLiteral("在该步矫治之前，请使用下颌附件模板T%1，在%2牙位上粘接附件")
                    .arg(step)
                    .arg(FormatFdiList(lowerTemplate)));
        if (!lowerButton.empty())
            AppendTextRow(m_attachModel, buttonText.arg(FormatFdiList(lowerButton)));
        const int added = m_attachModel->rowCount() - first;
        if (added == 0)
            continue;
        m_attachModel->setItem(
            first, 0, CentredItem(step >= last ? QStringLiteral("矫治完成") : StepLabel(step)));
        if (added > 1)
            m_ui->tableViewAttach->setSpan(first, 0, added, 1);
    }
}

void ClinicGuidePane::FillWireTable(mVPlanStage* stage, int)
{
    m_wireModel->removeRows(0, m_wireModel->rowCount());
    const bool bracket = dynamic_cast<const mVBracketStage*>(stage) != nullptr;
    m_ui->tableViewBracket->setVisible(bracket);
    if (!bracket)
        return;
    for (const auto& [step, wire] : stage->GetClinicGuide().GetWireInfo())
    {
        m_wireModel->appendRow(
            {CentredItem(StepLabel(step)),
             new QStandardItem(
                 QStringLiteral("在该步矫治之前，请将弓丝更换为<%1><%2><%3>丝")
                     .arg(FileText(wire.third), FileText(wire.second), FileText(wire.first)))});
    }
}

void ClinicGuidePane::FillIPRTable(mVPlanStage* stage, int)
{
    m_iprModel->removeRows(0, m_iprModel->rowCount());
    m_ui->tableViewIPR->clearSpans();
    const mVClinicGuide::IPRMap& ipr = stage->GetClinicGuide().GetIPRInfo();
    int widest = 0;
    for (const auto& entry : ipr)
        widest = std::max(widest, static_cast<int>(entry.second.size()));
    m_iprModel->setColumnCount(widest + 1);
    for (int c = 1; c <= widest; ++c)
        m_iprModel->setHeaderData(c, Qt::Horizontal, QString(), Qt::EditRole);
    m_iprModel->setRowCount(2 * static_cast<int>(ipr.size()));
    int k = 0;
    for (const auto& [step, reductions] : ipr)
    {
        m_iprModel->setItem(2 * k, 0, CentredItem(StepLabel(step)));
        int j = 1;
        for (const mVClinicGuide::IPR& reduction : reductions)
        {
            m_iprModel->setItem(
                2 * k, j,
                CentredItem(
                    QStringLiteral("%1-%2").arg(reduction.firstTooth).arg(reduction.secondTooth)));
            m_iprModel->setItem(2 * k + 1, j,
                                CentredItem(QString::number(reduction.amount, 'f', 1)));
            ++j;
        }
        m_ui->tableViewIPR->setSpan(2 * k, 0, 2, 1);
        ++k;
    }
}

void ClinicGuidePane::FillComment(mVPlanStage* stage)
{
    m_ui->plainTextEdit->setPlainText(
        FileText(stage->GetClinicGuide().GetComment(), kMaxCommentChars));
}
