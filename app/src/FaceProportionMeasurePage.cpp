/*
 * Places landmarks on the frontal photo, draws guide lines through them and tabulates how the
 * parts between them compare. Initialize picks the measure to work on and keeps a copy in
 * m_backup; each landmark placed or dragged then changes the measure, which the table and Draw
 * read. Table, lines and levelling depend on the axes derived from landmarks 1 and 2, and do
 * without a result until GetHeadAxes succeeds. Apply stores the measure, while Cancel puts the
 * copy back.
 */
#include "app/FaceProportionMeasurePage.h"

#include "core/model/mVMeasureData.h"
#include "kit/mVImage.h"
#include "kit/mVScreenPoint.h"
#include "math/mVPoint.h"
#include "render/mVAstImage.h"
#include "render/mVAstLine.h"
#include "render/mVOpenGLRender.h"
#include "ui_FaceProportionMeasurePage.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <algorithm>

namespace
{
constexpr ImagePointTag kRightEye = 1;
constexpr ImagePointTag kLeftEye = 2;
} // namespace

FaceProportionMeasurePage::FaceProportionMeasurePage(int tabBtnId, QWidget* parent)
    : ImageMeasurePage(mV::FrontalRepose, tabBtnId, parent),
      m_ui(std::make_unique<Ui::FaceProportionMeasurePage>())
{
    m_ui->setupUi(this);
    // Has to follow setupUi, since the margins and the full height are read from the geometry the
    // form has just set.
    FollowPageSize(m_ui->verticalLayoutWidget);
    QTableView* table = m_ui->tableView;
    m_tableModel = new QStandardItemModel(5, 2, table);
    m_tableModel->setHorizontalHeaderLabels({QStringLiteral("三庭"), QStringLiteral("五眼")});
    table->setModel(m_tableModel);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->setColumnWidth(0, 100);
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: lightblue; }"));
    connect(m_ui->checkBox, SIGNAL(clicked()), this, SLOT(slotCheckClicked()));
}

FaceProportionMeasurePage::~FaceProportionMeasurePage() = default;

void FaceProportionMeasurePage::Initialize()
{
    ImageMeasurePage::Initialize();
    if (!m_imageShape)
        return;
    m_measure = FindOrCreateMeasure<mVFaceProportion>(FaceProportionMeasure, m_created);
    // Copies only the mVImageMeasure part, before the user can move anything, so that Cancel has
    // the landmarks as the page found them.
    static_cast<mVImageMeasure&>(m_backup) = *m_measure;
    FillProportionTable();
    UpdateWizard(m_measure);
}

bool FaceProportionMeasurePage::IsDummy() const
{
    return false;
}

bool FaceProportionMeasurePage::GetHeadAxes(mVVector& u, mVVector& v) const
{
    return AxesBetween(m_measure, kRightEye, kLeftEye, u, v);
}

void FaceProportionMeasurePage::slotCheckClicked()
{
    mVVector u;
    mVVector v;
    // When the box is cleared or the axes are missing, level is false and LevelPhoto turns the
    // photo back to angle 0 without reading u.
    const bool level = m_ui->checkBox->isChecked() && GetHeadAxes(u, v);
    LevelPhoto(level, u);
}

void FaceProportionMeasurePage::Draw()
{
    mVVector u;
    mVVector v;
    mVOpenGLRender* render = Render();
    mVView* view = ActiveView();
    if (!render || !view || !GetHeadAxes(u, v))
        return;
    for (const bool second : {false, true})
    {
        std::vector<ImagePointTag> group;
        // Only the tags of the group come from m_backup; positions and colours are read from
        // m_measure, so the lines follow a landmark while it is dragged.
        m_backup.GetPointTagGroup(second, group);
        for (ImagePointTag tag : group)
        {
            // A landmark not placed yet has a negative index and gets no line. The first group's
            // lines run along u, the second's along v.
            const int index = m_measure->TryFindPoint(tag);
            mVPoint ends[2];
            if (index < 0 || !m_imageShape->EvaluateLineRange(
                                 view, ScreenPointOf(m_measure->GetMeasurePoint(index)),
                                 OnScreen(second ? v : u), ends))
                continue;
            mVAstLine line;
            line.SetInfo(ends[0], ends[1]);
            line.SetType(AstLineDashed);
            line.SetColor(m_measure->GetPointColor(tag));
            render->DrawObject(&line);
        }
    }
}

void FaceProportionMeasurePage::FillProportionTable()
{
    mVVector u;
    mVVector v;
    if (!GetHeadAxes(u, v))
        return;
    FillColumn(false);
    FillColumn(true);
}

void FaceProportionMeasurePage::FillColumn(bool second)
{
    // Measured on the photo itself: the ratios do not change with the view or the window.
    std::vector<double> distances;
    if (!static_cast<const mVFaceProportion*>(m_measure)->GetPartLengths(
            second, m_image->Width(), m_image->Height(), distances))
        return;
    // The shortest part is the unit of its column: lengths 50, 60 and 55 become 1.0, 1.2 and 1.1.
    const double smallest = *std::min_element(distances.begin(), distances.end());
    const int column = second ? 1 : 0;
    for (size_t i = 0; i < distances.size(); ++i)
    {
        // Two landmarks on one guide line leave no part to compare with: no ratio.
        const QString text = smallest > 0.0 ? QStringLiteral("%1").arg(distances[i] / smallest, 0,
                                                                       'f', 1, QLatin1Char(' '))
                                            : QString();
        // The model takes ownership of the cell and deletes the one it replaces, so refilling the
        // table leaks nothing.
        auto* cell = new QStandardItem(text);
        cell->setTextAlignment(Qt::AlignCenter);
        m_tableModel->setItem(static_cast<int>(i), column, cell);
    }
}

void FaceProportionMeasurePage::MouseMoveCallback(const mVScreenPoint& point,
                                                  Qt::MouseButtons buttons, bool)
{
    // The table is not refilled during the drag; MouseReleaseCallback does that once the landmark
    // is let go.
    DragPressed(m_measure, point, buttons);
    UpdateToolTip(point);
}

void FaceProportionMeasurePage::MouseReleaseCallback(const mVScreenPoint& point,
                                                     Qt::MouseButton button)
{
    if (button != Qt::LeftButton || !m_measure)
        return;
    // Tested before placing: a press that hit a landmark ends here even if the mouse never moved,
    // so a click on a landmark does not put the next one on top of it.
    if (EndDrag())
    {
        FillProportionTable();
        return;
    }
    if (PlaceLandmark(*m_measure, point))
    {
        FillProportionTable();
        UpdateWizard(m_measure);
    }
}

bool FaceProportionMeasurePage::Apply()
{
    // Without a photo there is nothing to store: OK just closes the page.
    return !m_measure || StoreMeasure(*m_measure, m_created);
}

void FaceProportionMeasurePage::Cancel()
{
    // A measure created by this page and never stored needs no undoing: RestoreMeasure finds none
    // of its type and does nothing.
    if (m_measure)
        RestoreMeasure(m_backup);
}
