/*
 * Shows the steps of the active plan stage as a grid, one row per tooth and one column per step,
 * with column 0 holding the tooth numbers. The pane looks up the active stage and hands it with
 * the step to the table, which rebuilds its item model only when the stage changes and otherwise
 * just repaints. The model holds no more than the tooth labels and their missing flags. Bands,
 * icons and the current step's highlight are worked out by the delegate at paint time from the
 * table's stage and step, so moving to another step touches no items.
 */
#include "app/StepInfoPane.h"

#include "app/ModelView.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "framework/mVIconLabel.h"
#include "ui_StepInfoPane.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <set>

namespace
{
// The order runs along the upper arch, then the lower one. The -1 between them makes a row without
// a tooth, which gets no item and so reads back as -1 in GetRowFdi.
const int kRowFdi[StepTable::kRows] = {18, 17, 16, 15, 14, 13, 12, 11, 21, 22, 23,
                                       24, 25, 26, 27, 28, -1, 38, 37, 36, 35, 34,
                                       33, 32, 31, 41, 42, 43, 44, 45, 46, 47, 48};

const QColor kBandOn(0, 134, 205, 255);
const QColor kBandOff(234, 234, 234, 255);
// Translucent, because it is painted over the band, which has to stay visible through it.
const QColor kCurrentColumn(192, 192, 192, 100);

// Keeps the icon's own size and only places it: a 16 wide icon in a 30 wide cell starts 7 to the
// right of the cell's left edge. An icon larger than the cell gets a negative offset and hangs
// over on both sides.
QRect CentredRect(const QRect& cell, const QSize& size)
{
    return QRect(cell.left() + (cell.width() - size.width()) / 2,
                 cell.top() + (cell.height() - size.height()) / 2, size.width(), size.height());
}

// Null when no plan is active. The view itself must not be null.
mVPlanStage* ActiveStage(const ModelView* view)
{
    mVPlan* plan = view->GetModel()->GetPlanMgr().GetActivePlan();
    return plan ? plan->GetActiveStage() : nullptr;
}

// The attachment icons of an aligner stage's cell: bonded at this step, removed after it.
void PaintAttachIcon(QPainter* painter, const QRect& cell, const mVAlignerStage& stage,
                     const mVTooth* tooth, int column)
{
    // Local statics load at the first paint, when the application object that QPixmap needs
    // already exists, and are then shared by all cells.
    static const QPixmap add(QStringLiteral("://res/PNG/add_attach.png"));
    static const QPixmap remove(QStringLiteral("://res/PNG/remove_attach.png"));
    if (const mVAttach* alive = stage.GetToothAttach(tooth, column))
    {
        // Bonding wins: when one attachment ends at step 5 and the next starts at 6, column 6
        // shows only the add icon.
        if (column == alive->GetStartStep())
        {
            painter->drawPixmap(CentredRect(cell, add.size()), add);
            return;
        }
        // Removal is normally drawn in the column after the stop step. The last step has no such
        // column, so its icon is pushed out of the cell to the right.
        if (stage.GetStepCount() == column + 1 && column == alive->GetStopStep())
        {
            // The shift puts the icon's left edge on the cell's right edge: for a 40 wide cell and
            // a 16 wide icon, 12 from centring plus 8 + 20 gives 40.
            const QRect r = CentredRect(cell, remove.size())
                                .translated(remove.width() / 2 + cell.width() / 2, 0);
            painter->drawPixmap(r, remove);
            return;
        }
    }
    // Column 0 has no step before it to ask about.
    if (column < 1)
        return;
    const mVAttach* before = stage.GetToothAttach(tooth, column - 1);
    // An attachment whose stop step is 5 gets its removal icon in column 6.
    if (before && column == before->GetStopStep() + 1)
        painter->drawPixmap(CentredRect(cell, remove.size()), remove);
}
} // namespace

// Paints in layers: the default cell, then the lost icon, step number or band, then the current
// column's tint, and the attachment icons on top. Outside a StepTable, or without a stage, only
// the default cell is drawn.
void QItemDelegateEx::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    if (!index.isValid())
        return;
    QStyleOptionViewItem plain(option);
    // Without this the base class would draw a focus frame around the cell.
    plain.state &= ~QStyle::State_HasFocus;
    QItemDelegate::paint(painter, plain, index);

    const auto* table = qobject_cast<const StepTable*>(option.widget);
    if (!table || !table->GetStage())
        return;
    const int row = index.row();
    const int column = index.column();
    // Only the item in column 0 carries the flag, so every cell of the row asks there. The
    // separator row has no item and yields false.
    const bool missing = index.model()->index(row, 0).data(StepTable::kMissingRole).toBool();
    const int current = table->GetCurrentStep();
    const QRect cell = option.rect;
    const mVPlanStage* stage = table->GetStage();

    if (missing)
    {
        static const QPixmap lost(QStringLiteral("://res/PNG/tooth_lost.png"));
        if (column == 1)
            painter->drawPixmap(CentredRect(cell, lost.size()), lost);
    }
    else if (row == StepTable::kSeparatorRow)
    {
        // The separator row doubles as the step indicator. Step 0 gets neither a number nor a
        // tint, its column being the one with the tooth labels.
        if (current != 0 && column == current)
        {
            QFont font = table->font();
            font.setPointSize(15);
            painter->save();
            painter->setFont(font);
            const QFontMetrics metrics(font);
            const QString text = QString::number(current);
            const int x = cell.left() + (cell.width() - metrics.horizontalAdvance(text)) / 2;
            // drawText takes the baseline, not the top: with a bottom of 29, a height of 30 and an
            // ascent of 18 the text stands at 29 - 6 - 2 = 21.
            const int baseline = cell.bottom() - (cell.height() - metrics.ascent()) / 2 - 2;
            painter->drawText(x, baseline, text);
            painter->restore();
        }
    }
    else if (column != 0)
    {
        // Leaves a band 5 or 6 pixels high in the middle: height 21 gives an inset of 8 and a band
        // of 5, height 20 an inset of 7 and a band of 6.
        const int inset = (cell.height() - 5) / 2;
        const QRect band = cell.adjusted(0, inset, 0, -inset);
        const bool moves = stage->GetToothStep(table->GetRowFdi(row), column, false) != nullptr;
        painter->fillRect(band, moves ? kBandOn : kBandOff);
    }
    if (current != 0 && row != StepTable::kSeparatorRow && column == current)
        painter->fillRect(cell, kCurrentColumn);

    // Attachments are drawn for aligner stages only. The separator row has no tooth to look up.
    const auto* aligner = dynamic_cast<const mVAlignerStage*>(stage);
    const int fdi = table->GetRowFdi(row);
    if (!aligner || fdi == -1)
        return;
    if (const mVTooth* tooth = stage->FindTooth(fdi))
        PaintAttachIcon(painter, cell, *aligner, tooth, column);
}

StepTable::StepTable(QWidget* parent)
    : QTableView(parent), m_itemModel(new QStandardItemModel(this))
{
    setModel(m_itemModel);
    setShowGrid(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    // A view does not take ownership of its delegate, so the table is made its parent to have it
    // deleted along with it.
    setItemDelegate(new QItemDelegateEx(this));
}

// Compares stage pointers: the same stage with another step needs no new rows, only the repaint at
// the end.
void StepTable::SetStageStep(mVPlanStage* stage, int step)
{
    m_currentStep = step;
    if (stage != m_stage)
    {
        m_stage = stage;
        Rebuild();
    }
    viewport()->update();
}

// Column index and step number are the same thing here, which the delegate relies on when it
// passes its column to the stage as a step. A null stage leaves the table empty.
void StepTable::Rebuild()
{
    m_itemModel->clear();
    if (!m_stage)
        return;
    m_itemModel->setColumnCount(m_stage->GetStepCount());
    // Comes after the column count, since a header ignores widths for sections it does not have.
    setColumnWidth(0, 30);
    m_itemModel->setRowCount(kRows);
    // Without a parent plan the set stays empty and every tooth row is flagged as missing.
    std::set<int> valid;
    if (const mVPlan* plan = m_stage->GetParentPlan())
    {
        for (const mVTooth* tooth : plan->GetValidTooth())
            valid.insert(tooth->GetFDI());
    }
    for (int row = 0; row < kRows; ++row)
    {
        const int fdi = kRowFdi[row];
        if (fdi == -1)
            continue;
        auto* item = new QStandardItem(QString::number(fdi));
        item->setTextAlignment(Qt::AlignCenter);
        item->setData(valid.count(fdi) == 0, kMissingRole);
        m_itemModel->setItem(row, 0, item);
    }
}

// Reads the number back from the row's label. A row without an item has no text, the conversion
// fails and the result is -1.
int StepTable::GetRowFdi(int row) const
{
    bool ok = false;
    const int fdi = m_itemModel->index(row, 0).data(Qt::DisplayRole).toString().toInt(&ok);
    return ok ? fdi : -1;
}

void StepTable::resizeEvent(QResizeEvent*)
{
    if (m_itemModel->rowCount() == 0)
        return;
    const int columns = m_itemModel->columnCount();
    // The remaining width is divided by the number of step columns, which would be zero with
    // column 0 alone.
    if (columns >= 2)
    {
        // With a width of 600, 11 columns and a first column of 30, each step column gets (600 -
        // 30 - 30) / 10 = 54.
        const int width = (this->width() - columnWidth(0) - 30) / (columns - 1);
        for (int c = 1; c < columns; ++c)
            setColumnWidth(c, width);
    }
    const int height = (this->height() - 30) / kRows;
    for (int r = 0; r < kRows; ++r)
        setRowHeight(r, height);
}

StepInfoPane::StepInfoPane(ModelView* view, QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::StepInfoPane>()), m_view(view)
{
    m_ui->setupUi(this);
    struct Legend
    {
        const char* icon;
        const char* text;
    };
    static const Legend kLegend[] = {
        {"://res/PNG/tooth_lost.png", "缺牙/拔牙"},
        {"://res/PNG/ipr.png", "邻面去釉"},
        {"://res/PNG/add_attach.png", "附件粘接"},
        {"://res/PNG/remove_attach.png", "附件磨除"},
    };
    for (const Legend& legend : kLegend)
        m_ui->horizontalLayout->addWidget(new mVIconLabel(QPixmap(QString::fromLatin1(legend.icon)),
                                                          QString::fromUtf8(legend.text),
                                                          m_ui->verticalLayoutWidget));
    m_table = new StepTable(m_ui->verticalLayoutWidget);
    m_ui->verticalLayout->addWidget(m_table);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_ui->verticalLayoutWidget);
    // Fills the table at once, so the pane does not wait for the first UpdateStep.
    m_table->SetStageStep(ActiveStage(m_view), m_view->GetCurrentStep());
}

StepInfoPane::~StepInfoPane() = default;

// Looks the active stage up again each time, so a switch of plan or stage is picked up here
// together with the step.
void StepInfoPane::UpdateStep(int step)
{
    m_table->SetStageStep(ActiveStage(m_view), step);
}
