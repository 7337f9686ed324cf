#include "app/CephMeasurePage.h"

#include "app/OpenGLView.h"
#include "core/model/mVDescriptor.h"
#include "core/model/mVMeasureData.h"
#include "framework/mVTextCellDelegate.h"
#include "kit/mVImage.h"
#include "kit/mVScreenPoint.h"
#include "render/mVAstImage.h"
#include "render/mVAstLine.h"
#include "render/mVOpenGLRender.h"
#include "ui_CephMeasurePage.h"

#include <QHeaderView>
#include <QIcon>
#include <QStandardItemModel>

namespace
{
// The cell data role that carries a result row's measurement item.
constexpr int kItemNameRole = 1;
} // namespace

CephMeasurePage::CephMeasurePage(int tabBtnId, QWidget* parent)
    : ImageMeasurePage(mV::Cephalometric, tabBtnId, parent),
      m_ui(std::make_unique<Ui::CephMeasurePage>())
{
    m_ui->setupUi(this);
    FollowPageSize(m_ui->layoutWidget);
    QTableView* table = m_ui->tableView;
    m_resultModel = new QStandardItemModel(table);
    table->setModel(m_resultModel);
    // A name longer than its column (Steiner's) is cut: its tooltip gives it whole.
    table->setItemDelegate(new mVTextCellDelegate(table));
    m_resultModel->setHorizontalHeaderLabels(
        {QStringLiteral("项目"), QStringLiteral("结果"), QStringLiteral("参考值")});
    table->verticalHeader()->hide();
    table->setColumnWidth(0, 200);
    table->setColumnWidth(1, 100);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setProperty("KeepStyle", true);
    table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: lightblue; }"));

    for (const QString& name :
         {tr("Jarabak"), tr("Ricketts"), tr("WCSS"), tr("Downs"), tr("Steiner"), tr("Tweed"),
          tr("Wits"), tr("PKU"), tr("Shanghai Ninth People’s Hospital")})
        m_ui->comboBox->addItem(QIcon(), name, QVariant());

    for (QSlider* slider : {m_ui->sliderBright, m_ui->sliderContrast})
    {
        slider->setStyleSheet(
            QStringLiteral("QSlider::handle {background: rgb(0,0,224);border-radius: 4px;}"));
        slider->setRange(-255, 255);
        slider->setValue(0);
        connect(slider, SIGNAL(valueChanged(int)), this, SLOT(slotSliderValueChanged(int)));
    }
    connect(m_ui->comboBox, SIGNAL(currentIndexChanged(int)), this,
            SLOT(slotComboxIndexChanged(int)));
    connect(table->selectionModel(),
            SIGNAL(selectionChanged(const QItemSelection&, const QItemSelection&)), this,
            SLOT(slotTableSelectionChanged(const QItemSelection&, const QItemSelection&)));
}

CephMeasurePage::~CephMeasurePage() = default;

void CephMeasurePage::Initialize()
{
    ImageMeasurePage::Initialize();
    if (!m_imageShape)
        return;
    m_measure = FindOrCreateMeasure<mVCephMeasure>(CephalometricMeasure, m_created);
    m_measure->SetImageRect(m_imageShape->GetScreenRect());
    // Measured on the X-ray's own pixels: the table does not change with the view or window.
    m_measure->SetImageSize(m_image->Width(), m_image->Height());
    m_backup = *m_measure;
    PrepareAnalysis(m_ui->comboBox->currentIndex());
}

bool CephMeasurePage::IsDummy() const
{
    return false;
}

void CephMeasurePage::PrepareAnalysis(int index)
{
    if (!m_measure)
        return;
    m_measure->PrepareCandidate(static_cast<mVCephMeasure::CephMeasureMode>(index));
    m_measure->Compute();
    FillResultTable();
    std::vector<ImagePointTag> tags;
    m_measure->GetCandidatePoints(tags);
    m_imageShape->ShowAttachedPoint(tags);
    UpdateWizard(m_measure);
    UpdateParentView();
    UpdateWizard(m_measure);
}

void CephMeasurePage::slotComboxIndexChanged(int index)
{
    PrepareAnalysis(index);
}

void CephMeasurePage::FillResultTable()
{
    m_resultModel->setRowCount(0);
    if (!m_measure)
        return;
    const mVDescriptor* descriptor = mVDescriptor::GetInstance();
    for (const mVCephItem& item : m_measure->GetResult())
    {
        if (!item.IsValid() || item.GetItemName() == 0)
            continue;
        m_resultModel->appendRow({new QStandardItem(QString::fromStdString(
                                      descriptor->GetMeasureItemDesc(item.GetItemName()))),
                                  new QStandardItem(QString::fromStdString(item.GetValueStr())),
                                  new QStandardItem(QString::fromStdString(item.GetRangeStr()))});
        const QModelIndex cell = m_resultModel->index(m_resultModel->rowCount() - 1, 0);
        QMap<int, QVariant> roles = m_resultModel->itemData(cell);
        roles[kItemNameRole] = static_cast<int>(item.GetItemName());
        m_resultModel->setItemData(cell, roles);
    }
}

std::set<MeasureItemName> CephMeasurePage::GetSelectedItems() const
{
    std::set<MeasureItemName> names;
    for (const QModelIndex& row : m_ui->tableView->selectionModel()->selectedRows(0))
        names.insert(m_resultModel->itemData(row).value(kItemNameRole, 0).toInt());
    return names;
}

void CephMeasurePage::Draw()
{
    mVOpenGLRender* render = Render();
    mVView* view = ActiveView();
    if (!m_measure || !render || !view)
        return;
    // A pair shared by several items is drawn once; a selected item's highlight wins.
    std::set<ItemSegment> segments;
    const std::set<MeasureItemName> selected = GetSelectedItems();
    for (MeasureItemName name : selected)
    {
        std::vector<ItemSegment> found;
        m_measure->GetMeasureSegment(name, found);
        for (ItemSegment& segment : found)
        {
            segment.SetHighlight(true);
            segments.insert(segment);
        }
    }
    for (const mVCephItem& item : m_measure->GetResult())
    {
        if (selected.count(item.GetItemName()) != 0)
            continue;
        std::vector<ItemSegment> found;
        m_measure->GetMeasureSegment(item.GetItemName(), found);
        segments.insert(found.begin(), found.end());
    }
    for (const ItemSegment& segment : segments)
    {
        const int from = m_measure->TryFindPoint(segment.GetPointTagFrom());
        const int to = m_measure->TryFindPoint(segment.GetPointTagTo());
        if (from < 0 || to < 0)
            continue;
        mVAstLine line;
        line.SetInfo(m_imageShape->MapToModelPoint(view, m_measure->GetMeasurePoint(from)),
                     m_imageShape->MapToModelPoint(view, m_measure->GetMeasurePoint(to)));
        if (segment.IsHighlight())
            line.SetColor(mVColor(0, 0, 255, 255));
        render->DrawObject(&line);
    }
}

void CephMeasurePage::MouseMoveCallback(const mVScreenPoint& point, Qt::MouseButtons buttons, bool)
{
    if (DragPressed(m_measure, point, buttons))
    {
        m_measure->Compute();
        FillResultTable();
    }
    UpdateToolTip(point);
}

void CephMeasurePage::MouseReleaseCallback(const mVScreenPoint& point, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    if (EndDrag())
        return;
    if (m_measure && PlaceLandmark(*m_measure, point))
    {
        m_measure->Compute();
        FillResultTable();
        UpdateWizard(m_measure);
    }
}

void CephMeasurePage::slotSliderValueChanged(int)
{
    if (!m_image || !m_imageShape)
        return;
    mVImage shown = *m_image;
    shown.AdjustBrightnessAndContrast(m_ui->sliderBright->value(), m_ui->sliderContrast->value());
    if (OpenGLView* view = HostView())
        view->makeCurrent();
    m_imageShape->SetInfo(shown);
    UpdateParentView();
}

void CephMeasurePage::slotTableSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    UpdateParentView();
}

bool CephMeasurePage::Apply()
{
    // Without a photo there is nothing to store: OK just closes the page.
    return !m_measure || StoreMeasure(*m_measure, m_created);
}

void CephMeasurePage::Cancel()
{
    if (m_measure)
        RestoreMeasure(m_backup);
}
