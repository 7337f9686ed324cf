/*
 * Tabulates how far each tooth of one jaw has moved at the current step, measured from the start
 * step of the active stage: a column per tooth, three translations and three rotations as rows.
 * Opening the page, changing the step and switching the jaw all lead to the same refill, which
 * empties the model and builds it anew. The jaw shown is a flag of the page that the bar's switch
 * button flips, and the refill reads it to pick and order the teeth.
 */
#include "app/ToothMoveDataPage.h"

#include "app/OpenGLView.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "framework/mVImageButton.h"
#include "framework/mVToolbar.h"
#include "kit/mVUtility.h"
#include "ui_ToothMoveDataPage.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace
{
const char* const kUpperIcon = "://res/PNG/switch_jaw_upper.png";
const char* const kLowerIcon = "://res/PNG/switch_jaw_lower.png";
// The order is tied to FillMovementTable: translation i goes to row i and rotation i to row i + 3.
const char* const kRowLabels[] = {"近远中", "颊舌侧", "垂直向", "扭转", "轴倾", "转矩"};

// Arch order: 18 ... 11, 21 ... 28 (and 38 ... 31, 41 ... 48 before the lower reversal).
int ArchKey(int fdi)
{
    // Odd quadrants count down towards the midline, so their numbers are mirrored within the
    // quadrant: 18 gives 20 + 9 - 18 = 11 and 11 gives 18, just ahead of 21, which keeps its
    // value.
    return (fdi / 10) % 2 == 0 ? fdi : 20 * (fdi / 10) + 9 - fdi;
}

// The caller hands the item to the model, which then owns it.
QStandardItem* Cell(const std::string& text)
{
    auto* item = new QStandardItem(QString::fromStdString(text));
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}
} // namespace

ToothMoveDataPage::ToothMoveDataPage(OpenGLView* view, int tabBtnId, QWidget* parent)
    : mVPage(tabBtnId, parent), m_ui(std::make_unique<Ui::ToothMoveDataPage>()), m_view(view)
{
    m_ui->setupUi(this);
    m_table = new QTableView(this);
    m_model = new QStandardItemModel(m_table);
    m_table->setModel(m_model);
    m_ui->tabWidget->addTab(m_table, QStringLiteral("冠"));
    // Hiding the bar leaves just the table's content in view, without the tab's caption.
    m_ui->tabWidget->tabBar()->hide();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_ui->verticalLayoutWidget);

    QHeaderView* columns = m_table->horizontalHeader();
    columns->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: lightblue; }"));
    columns->setSectionResizeMode(QHeaderView::Stretch);
    columns->setMinimumSectionSize(50);
    QHeaderView* rows = m_table->verticalHeader();
    rows->setDefaultSectionSize(5);
    rows->setFont(QFont(QStringLiteral("Microsoft YaHei"), 10));
    rows->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->setSelectionBehavior(QAbstractItemView::SelectColumns);
}

ToothMoveDataPage::~ToothMoveDataPage() = default;

void ToothMoveDataPage::Initialize()
{
    FillMovementTable();
}

void ToothMoveDataPage::ChangeStepCallback()
{
    FillMovementTable();
}

// clear() drops the header labels along with the cells, so both sets of labels are written on
// every refill.
void ToothMoveDataPage::FillMovementTable()
{
    m_model->clear();
    QStringList rowLabels;
    for (const char* label : kRowLabels)
        rowLabels << QString::fromUtf8(label);
    // A missing view counts as a missing plan, and the code below then ends with an empty table.
    mVPlan* plan = m_view ? m_view->GetModel()->GetPlanMgr().GetActivePlan() : nullptr;
    std::vector<mVTooth*> teeth;
    if (plan)
    {
        for (mVTooth* tooth : plan->GetValidTooth())
        {
            if (tooth->IsUpper() == m_upper)
                teeth.push_back(tooth);
        }
    }
    std::stable_sort(teeth.begin(), teeth.end(),
                     [](const mVTooth* a, const mVTooth* b)
                     { return ArchKey(a->GetFDI()) < ArchKey(b->GetFDI()); });
    // Sorting puts the lower teeth as 38 ... 31, 41 ... 48. Reversed they run 48 ... 41, 31 ...
    // 38, so both jaws are listed from the same side of the mouth: 48 comes first as 18 does.
    if (!m_upper)
        std::reverse(teeth.begin(), teeth.end());

    // Without an active stage the table keeps only its row labels.
    mVPlanStage* stage = plan ? plan->GetActiveStage() : nullptr;
    if (!stage)
        teeth.clear();
    m_model->setColumnCount(static_cast<int>(teeth.size()));
    m_model->setRowCount(static_cast<int>(std::size(kRowLabels)));
    QStringList columnLabels;
    for (const mVTooth* tooth : teeth)
        columnLabels << QString::number(tooth->GetFDI());
    m_model->setHorizontalHeaderLabels(columnLabels);
    m_model->setVerticalHeaderLabels(rowLabels);
    if (!stage)
        return;

    // The view is known to exist here, as the stage was reached through it.
    const int step = m_view->GetCurrentStep();
    for (int c = 0; c < static_cast<int>(teeth.size()); ++c)
    {
        const mVTooth* tooth = teeth[static_cast<size_t>(c)];
        double translation[3] = {0, 0, 0};
        double rotation[3] = {0, 0, 0};
        const mVToothStep* start = stage->GetStartStep(tooth);
        const mVToothStep* current = stage->GetToothStep(tooth, step, true);
        // When either step is missing the arrays keep their zeros, and the column shows zero
        // movement instead of blank cells.
        if (start && current)
            stage->EvaluateStepMovement(start, current, translation, rotation);
        for (int i = 0; i < 3; ++i)
        {
            m_model->setItem(
                i, c, Cell(mVUtility::FormatToothTranslate(i, translation[i], tooth->GetFDI())));
            m_model->setItem(i + 3, c, Cell(mVUtility::FormatToothRotate(i, rotation[i])));
        }
    }
}

void ToothMoveDataPage::AppendOperBtn()
{
    if (m_operBar)
        m_operBar->AddButton(kSwitchJawButton, QString::fromLatin1(kUpperIcon), false, false);
}

void ToothMoveDataPage::ProcessPageOperation(int id)
{
    if (id != kSwitchJawButton)
        return;
    // Flipped before the refill, which selects the teeth by this flag.
    m_upper = !m_upper;
    FillMovementTable();
    if (m_operBar)
    {
        // The icon names the jaw now listed, not the one a click would bring.
        if (mVImageButton* button = m_operBar->GetBtn(kSwitchJawButton))
            button->SwitchIcon(QString::fromLatin1(m_upper ? kUpperIcon : kLowerIcon));
    }
}

void ToothMoveDataPage::SetPosition()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // Full width along the parent's lower edge at the page's present height: a page 200 high in a
    // parent 800 high starts at 600.
    setGeometry(0, parent->height() - height(), parent->width(), height());
    // The views stand above the table and its bar (5 points above it), so that the arches
    // whose movements it lists stay in sight.
    if (m_view)
        m_view->KeepViewsClearOf(*this, m_operBar ? m_operBar->height() + 5 : 0);
}
