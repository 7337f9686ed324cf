// The photo pages of a case tab on the sample case's photos: landmarks placed, dragged and
// stored, the cephalometric table and its highlight, the face proportion ratios against hand
// geometry (fixtures/face_proportion_ratios.py), the model kept off the photo and given back
// as it was, pages whose photo did not load, and a landmark's drag or the photo's pan cut by a
// wait.
#include "AppTestCase.h"
#include "app/CephMeasurePage.h"
#include "app/FaceProfileMeasurePage.h"
#include "app/FaceProportionMeasurePage.h"
#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "common/HeldWait.h"
#include "common/fwTestHelpers.h"
#include "core/mesh/mVEntity.h"
#include "core/model/mVDescriptor.h"
#include "core/model/mVJaw.h"
#include "core/model/mVMeasureData.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVImageButton.h"
#include "framework/mVMainWnd.h"
#include "framework/mVReviewPlanForm.h"
#include "framework/mVToolbar.h"
#include "kit/mVImage.h"
#include "kit/mVScreenPoint.h"
#include "math/mVPoint.h"
#include "render/mVAstImage.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "render/mVViewDrawInfo.h"
#include "render/mVViewMgr.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPolygonF>
#include <QSlider>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using Landmarks = std::map<ImagePointTag, std::pair<double, double>>;

// The landmarks of the proportion fixture (ratio coordinates on the 1000 x 1200 photo).
const Landmarks kProportion = {
    {1, {0.40, 0.40}}, {2, {0.60, 0.41}},  {3, {0.50, 0.10}},  {4, {0.50, 0.30}},
    {5, {0.50, 0.54}}, {6, {0.50, 0.84}},  {7, {0.10, 0.40}},  {8, {0.27, 0.40}},
    {9, {0.37, 0.40}}, {10, {0.58, 0.41}}, {11, {0.70, 0.41}}, {12, {0.88, 0.42}},
};
const Landmarks kProfile = {
    {13, {0.20, 0.45}}, {14, {0.45, 0.40}}, {15, {0.75, 0.50}},
    {16, {0.70, 0.80}}, {5, {0.72, 0.58}},
};

template <class Measure> std::unique_ptr<Measure> MakeMeasure(const Landmarks& landmarks)
{
    auto measure = std::make_unique<Measure>();
    for (const auto& [tag, at] : landmarks)
        measure->AddMeasurePoint(mVImagePoint(tag, at.first, at.second));
    return measure;
}

QComboBox* Combo(const CephMeasurePage& page)
{
    return page.findChild<QComboBox*>("comboBox");
}

QTableView* Table(const CephMeasurePage& page)
{
    return page.findChild<QTableView*>("tableView");
}

std::vector<ImagePointTag> Tags(const mVImageMeasure& measure)
{
    std::vector<ImagePointTag> tags;
    for (const mVImagePoint& point : measure.GetMeasurePoint())
        tags.push_back(point.GetTag());
    return tags;
}

class PhotoPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tab.exposed);
        mVCurrentCase* current = mVCurrentCase::GetInstance();
        current->SetCaseRoot(QString::fromStdString(app_test::SampleCaseFolder()));
        ASSERT_TRUE(current->LoadCasePhoto());
    }
    void TearDown() override { mVCurrentCase::GetInstance()->Reset(); }

    ModelTabView& Tab() { return *tab.tab; }
    ModelView& View() { return *Tab().GetFirstView(); }
    mVMeasureData& Data() { return View().GetModel()->GetMeasureData(); }

    template <class Page> Page* Open(mV::CaseImageType type)
    {
        Tab().OnImageSelected(type);
        return dynamic_cast<Page*>(View().GetActivePage());
    }
    static QPoint At(const ImageMeasurePage& page, double x, double y)
    {
        const mVScreenPoint p = page.GetImageShape()->GetScreenRect().MapToScreenPoint(x, y);
        return {p.X(), p.Y()};
    }
    void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&View(), &event);
    }
    void Click(QPoint at)
    {
        Send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // Hover (the view finds the landmark), press, one move, release.
    void Drag(QPoint from, QPoint to)
    {
        Send(QEvent::MouseMove, from, Qt::NoButton, Qt::NoButton);
        Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
    // The wizard line's text; empty while it is hidden.
    QString Wizard()
    {
        for (const QLabel* label : View().findChildren<QLabel*>())
            if (label->text().startsWith(QStringLiteral("请选择：")) && !label->isHidden())
                return label->text();
        return {};
    }
    static QString Desc(ImagePointTag tag)
    {
        return QString::fromStdString(mVDescriptor::GetInstance()->GetPointTagDesc(tag));
    }
    // Places every landmark the analysis still needs, spread over the photo.
    void CompleteAnalysis(CephMeasurePage& page)
    {
        for (int i = 0; page.GetMeasure()->GetNextPointTag() != 0 && i < 100; ++i)
        {
            const int n = static_cast<int>(page.GetMeasure()->GetMeasurePoint().size());
            Click(At(page, 0.1 + 0.8 * ((n * 37) % 41) / 41.0, 0.1 + 0.8 * ((n * 23) % 29) / 29.0));
        }
    }

    app_test::CaseTab tab;
};

TEST_F(PhotoPageTest, ProfileLandmarksArePlacedInCandidateOrder)
{
    FaceProfileMeasurePage* page = Open<FaceProfileMeasurePage>(mV::Profile);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetImageShape(), nullptr);
    EXPECT_EQ(page->GetTabBtnId(), 3);
    EXPECT_EQ(Wizard(), QStringLiteral("请选择：") + Desc(13));
    // Outside the photo nothing is placed.
    Click(At(*page, 1.3, 0.5));
    EXPECT_TRUE(page->GetMeasure()->GetMeasurePoint().empty());
    for (const auto& [tag, at] : kProfile)
        Click(At(*page, at.first, at.second));
    Click(At(*page, 0.5, 0.5)); // after the last landmark
    EXPECT_EQ(Tags(*page->GetMeasure()), (std::vector<ImagePointTag>{13, 14, 15, 16, 5}));
    EXPECT_EQ(page->GetImageShape()->GetAttachedPoint().size(), 5u);
    EXPECT_EQ(Wizard(), QString());
    // Landmarks keep the colours the measure gives them.
    const mVColor& noseTip = page->GetImageShape()->GetAttachedPoint(2).GetColor();
    EXPECT_EQ(std::make_tuple(noseTip.GetR(), noseTip.GetG(), noseTip.GetB()),
              std::make_tuple(0, 255, 0));
}

TEST_F(PhotoPageTest, CephTableHoldsTheValidItemsOfEachAnalysis)
{
    CephMeasurePage* page = Open<CephMeasurePage>(mV::Cephalometric);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetMeasure(), nullptr);
    EXPECT_EQ(Combo(*page)->count(), 9);
    EXPECT_EQ(page->GetResultModel()->rowCount(), 0);
    for (int analysis = 0; analysis < 9; ++analysis)
    {
        SCOPED_TRACE(analysis);
        Combo(*page)->setCurrentIndex(analysis);
        const size_t placed = page->GetMeasure()->GetMeasurePoint().size();
        CompleteAnalysis(*page);
        // Switching keeps the landmarks placed for earlier analyses.
        EXPECT_GE(page->GetMeasure()->GetMeasurePoint().size(), placed);
        // One row per valid item, in the analysis's order, never the ruler.
        std::vector<MeasureItemName> expected;
        for (const mVCephItem& item : page->GetMeasure()->GetResult())
            if (item.IsValid() && item.GetItemName() != 0)
                expected.push_back(item.GetItemName());
        EXPECT_GT(expected.size(), 0u);
        std::vector<MeasureItemName> rows;
        for (int row = 0; row < page->GetResultModel()->rowCount(); ++row)
            rows.push_back(page->GetResultModel()->index(row, 0).data(1).toInt());
        EXPECT_EQ(rows, expected);
        std::vector<ImagePointTag> candidates;
        page->GetMeasure()->GetCandidatePoints(candidates);
        for (const mVImagePoint& point : page->GetImageShape()->GetAttachedPoint())
            EXPECT_EQ(point.IsVisible(),
                      std::count(candidates.begin(), candidates.end(), point.GetTag()) == 1);
    }
}

// A Steiner row's name longer than its column is cut: hovering it gives the whole name, and a
// name the column shows whole gives no tooltip.
TEST_F(PhotoPageTest, CephRowNameCutShortGivesItWholeAsATooltip)
{
    CephMeasurePage* page = Open<CephMeasurePage>(mV::Cephalometric);
    ASSERT_NE(page, nullptr);
    Combo(*page)->setCurrentIndex(4);
    CompleteAnalysis(*page);
    QTableView& table = *Table(*page);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QStandardItemModel& rows = *page->GetResultModel();
    const QFontMetrics metrics(table.font());
    QModelIndex cut;
    QModelIndex whole;
    for (int row = 0; row < rows.rowCount(); ++row)
    {
        const QModelIndex name = rows.index(row, 0);
        if (name.data().toString().startsWith(QStringLiteral("上齿槽座点—鼻根点—下齿槽")))
            cut = name;
        else if (metrics.horizontalAdvance(name.data().toString()) < table.columnWidth(0) / 2)
            whole = name;
    }
    ASSERT_TRUE(cut.isValid());
    ASSERT_TRUE(whole.isValid());
    ASSERT_GT(metrics.horizontalAdvance(cut.data().toString()), table.columnWidth(0));
    table.scrollTo(cut);
    EXPECT_EQ(ToolTipOver(table, cut), cut.data().toString());
    table.scrollTo(whole);
    EXPECT_EQ(ToolTipOver(table, whole), QString());
}

TEST_F(PhotoPageTest, CephSharedPairOfASelectedItemIsBlue)
{
    CephMeasurePage* page = Open<CephMeasurePage>(mV::Cephalometric);
    ASSERT_NE(page, nullptr);
    CompleteAnalysis(*page);
    const mVCephMeasure& measure = *page->GetMeasure();
    // Two rows whose items share a landmark pair.
    int selectedRow = -1;
    ItemSegment shared(0, 0);
    QStandardItemModel& rows = *page->GetResultModel();
    for (int a = 0; a < rows.rowCount() && selectedRow < 0; ++a)
        for (int b = 0; b < rows.rowCount() && selectedRow < 0; ++b)
        {
            std::vector<ItemSegment> first;
            std::vector<ItemSegment> second;
            measure.GetMeasureSegment(rows.index(a, 0).data(1).toInt(), first);
            measure.GetMeasureSegment(rows.index(b, 0).data(1).toInt(), second);
            for (const ItemSegment& s : first)
                for (const ItemSegment& t : second)
                    if (a != b && !(s < t) && !(t < s))
                    {
                        selectedRow = a;
                        shared = s;
                    }
        }
    ASSERT_GE(selectedRow, 0);
    const mVImagePoint& from =
        measure.GetMeasurePoint(measure.TryFindPoint(shared.GetPointTagFrom()));
    const mVImagePoint& to = measure.GetMeasurePoint(measure.TryFindPoint(shared.GetPointTagTo()));
    const QPoint middle = (At(*page, from.X(), from.Y()) + At(*page, to.X(), to.Y())) / 2;
    const auto blueNear = [&]()
    {
        const QImage frame = View().grabFramebuffer();
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const QColor c = frame.pixelColor(middle + QPoint(dx, dy));
                if (c.blue() > 200 && c.red() < 60 && c.green() < 60)
                    return true;
            }
        return false;
    };
    EXPECT_FALSE(blueNear());
    Table(*page)->selectRow(selectedRow);
    EXPECT_EQ(page->GetSelectedItems().size(), 1u);
    EXPECT_TRUE(blueNear());
}

TEST_F(PhotoPageTest, ApplyAddsANewMeasureOnceAndKeepsAnExistingOne)
{
    CephMeasurePage* page = Open<CephMeasurePage>(mV::Cephalometric);
    ASSERT_NE(page, nullptr);
    {
        ModalAnswerer answer({PressButton(QMessageBox::Ok)});
        Tab().EnterFunction(mVPage::OperOk);
        EXPECT_EQ(answer.Texts(), QStringList{"Measurement not completed!"});
    }
    EXPECT_EQ(View().GetActivePage(), page);
    EXPECT_TRUE(Data().GetMeasures().empty());
    CompleteAnalysis(*page);
    const mVCephMeasure* working = page->GetMeasure();
    Tab().EnterFunction(mVPage::OperOk);
    EXPECT_EQ(View().GetActivePage(), nullptr);
    ASSERT_EQ(Data().GetMeasures().size(), 1u);
    EXPECT_EQ(Data().GetImageMeasure(CephalometricMeasure), working);

    // Reopened: the stored measure is edited in place and shown at once, nothing to place.
    page = Open<CephMeasurePage>(mV::Cephalometric);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetMeasure(), working);
    EXPECT_EQ(page->GetImageShape()->GetAttachedPoint().size(), working->GetMeasurePoint().size());
    EXPECT_EQ(Wizard(), QString());
    EXPECT_GT(page->GetResultModel()->rowCount(), 0);
    Tab().EnterFunction(mVPage::OperOk);
    EXPECT_EQ(View().GetActivePage(), nullptr);
    EXPECT_EQ(Data().GetMeasures().size(), 1u);
    EXPECT_EQ(Data().GetImageMeasure(CephalometricMeasure), working);
}

TEST_F(PhotoPageTest, CancelAfterADragRestoresTheLandmarks)
{
    Data().AddImageMeasure(MakeMeasure<mVFaceProfile>(kProfile));
    const std::vector<mVImagePoint> opening =
        Data().GetImageMeasure(FaceProfileMeasure)->GetMeasurePoint();
    FaceProfileMeasurePage* page = Open<FaceProfileMeasurePage>(mV::Profile);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetImageShape()->GetAttachedPoint().size(), 5u);
    Drag(At(*page, 0.75, 0.50), At(*page, 0.60, 0.30));
    const mVImageMeasure& stored = *Data().GetImageMeasure(FaceProfileMeasure);
    const mVImagePoint& moved = stored.GetMeasurePoint(stored.TryFindPoint(15));
    EXPECT_NEAR(moved.X(), 0.60, 0.01);
    EXPECT_NEAR(moved.Y(), 0.30, 0.01);
    EXPECT_EQ(page->GetMeasure()->GetMeasurePoint().size(), 5u); // the drag placed nothing
    Tab().EnterFunction(mVPage::OperCancel);
    EXPECT_EQ(View().GetActivePage(), nullptr);
    const std::vector<mVImagePoint>& restored =
        Data().GetImageMeasure(FaceProfileMeasure)->GetMeasurePoint();
    ASSERT_EQ(restored.size(), opening.size());
    for (size_t i = 0; i < restored.size(); ++i)
    {
        EXPECT_EQ(restored[i].GetTag(), opening[i].GetTag());
        EXPECT_EQ(restored[i].X(), opening[i].X());
        EXPECT_EQ(restored[i].Y(), opening[i].Y());
    }
}

// Column texts of the proportion table, top to bottom.
QStringList Column(const QStandardItemModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

struct ProportionCase
{
    const char* name;
    Landmarks landmarks;
    QStringList thirds;
    QStringList fifths;
};

void PrintTo(const ProportionCase& c, std::ostream* os)
{
    *os << c.name;
}

Landmarks Without(Landmarks landmarks, ImagePointTag tag)
{
    landmarks.erase(tag);
    return landmarks;
}

Landmarks With(Landmarks landmarks, ImagePointTag tag, std::pair<double, double> at)
{
    landmarks[tag] = at;
    return landmarks;
}

class ProportionTableTest : public PhotoPageTest,
                            public ::testing::WithParamInterface<ProportionCase>
{
};

TEST_P(ProportionTableTest, RatiosToTheSmallestPart)
{
    Data().AddImageMeasure(MakeMeasure<mVFaceProportion>(GetParam().landmarks));
    FaceProportionMeasurePage* page = Open<FaceProportionMeasurePage>(mV::FrontalRepose);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetImage(), nullptr);
    // The fixture's photo size.
    EXPECT_EQ(page->GetImage()->Width(), 1000);
    EXPECT_EQ(page->GetImage()->Height(), 1200);
    EXPECT_EQ(Column(*page->GetTableModel(), 0), GetParam().thirds);
    EXPECT_EQ(Column(*page->GetTableModel(), 1), GetParam().fifths);
}

const QStringList kEmpty = {"", "", "", "", ""};
INSTANTIATE_TEST_SUITE_P(
    Landmarks, ProportionTableTest,
    ::testing::Values(ProportionCase{"AllPlaced",
                                     kProportion,
                                     {"1.0", "1.2", "1.5", "", ""},
                                     {"1.7", "1.0", "2.1", "1.2", "1.8"}},
                      ProportionCase{"OneFifthsLandmarkMissing",
                                     Without(kProportion, 12),
                                     {"1.0", "1.2", "1.5", "", ""},
                                     kEmpty},
                      // Hairline and glabella on one guide line: the smallest third is 0.
                      ProportionCase{"SmallestThirdIsZero",
                                     With(kProportion, 4, {0.50, 0.10}),
                                     kEmpty,
                                     {"1.7", "1.0", "2.1", "1.2", "1.8"}},
                      // Both eye centres on one point give no axes: nothing is measured.
                      ProportionCase{"EyesOnOnePoint", With(kProportion, 2, {0.40, 0.40}), kEmpty,
                                     kEmpty}),
    [](const ::testing::TestParamInfo<ProportionCase>& info) { return info.param.name; });

// Landmarks of every cephalometric analysis, spread over the X-ray, with a ruler as short as
// those drawn on X-rays: a pixel more or less of it moves every length.
Landmarks CephLandmarks()
{
    Landmarks landmarks;
    for (ImagePointTag tag = 13; tag <= 48; ++tag)
        landmarks[tag] = {0.08 + 0.84 * ((tag * 37) % 41) / 41.0,
                          0.08 + 0.84 * ((tag * 23) % 29) / 29.0};
    landmarks[19] = {0.05, 0.05};
    landmarks[20] = {0.05, 0.08};
    return landmarks;
}

// The rows of the cephalometric table, three texts each, for every analysis in turn.
std::vector<QStringList> CephTables(const CephMeasurePage& page)
{
    std::vector<QStringList> tables;
    for (int analysis = 0; analysis < Combo(page)->count(); ++analysis)
    {
        Combo(page)->setCurrentIndex(analysis);
        QStringList texts;
        const QStandardItemModel& rows = *page.GetResultModel();
        for (int row = 0; row < rows.rowCount(); ++row)
            for (int column = 0; column < 3; ++column)
                texts << rows.index(row, column).data().toString();
        tables.push_back(texts);
    }
    return tables;
}

// What a reviewer reads of the measured photos, each page opened over the view as it is and
// closed again.
struct Readings
{
    std::vector<QStringList> ceph;
    QStringList proportion; // both columns
    double level = 0.0;     // the profile turned to its natural head position
};

class SameReadingsTest : public PhotoPageTest
{
protected:
    void SetUp() override
    {
        PhotoPageTest::SetUp();
        Data().AddImageMeasure(MakeMeasure<mVCephMeasure>(CephLandmarks()));
        Data().AddImageMeasure(MakeMeasure<mVFaceProportion>(kProportion));
        Data().AddImageMeasure(MakeMeasure<mVFaceProfile>(kProfile));
    }
    // The photo lies whole in the view, centred in the room left of the panel and spanning it
    // from side to side (up to a small gap before the panel) or from top to bottom; only where
    // that room is narrower than the narrowest photo beside the panel, in the whole view.
    ::testing::AssertionResult Fitted(const ImageMeasurePage& page)
    {
        const mVView& view = *View().GetRender()->GetViewMgr().GetActiveView();
        const mVOrientRect::Corners& c = page.GetImageShape()->GetScreenRect().GetCornerPoint();
        const int left = c[1].X() - view.Origin().X();
        const int top = c[1].Y() - view.Origin().Y();
        const int right = c[2].X() - view.Origin().X();
        const int bottom = c[0].Y() - view.Origin().Y();
        int room = view.Width();
        if (page.isVisible())
        {
            room = std::min(room, page.x() - view.Origin().X());
            for (const mVToolbar* bar : View().findChildren<mVToolbar*>())
                if (bar->isVisible())
                    room = std::min(room, bar->x() - view.Origin().X());
        }
        const bool besidePanel =
            room - ImageMeasurePage::kPhotoPanelGap >= ImageMeasurePage::kLeastPhotoWidth;
        const int width = besidePanel ? room : view.Width();
        constexpr int kGap = 16;
        const bool fitted =
            right <= width && std::abs(left - (width - right)) <= kGap &&
            ((left <= 1 && right >= width - kGap) || (top <= 1 && bottom >= view.Height() - 1));
        if (left >= 0 && top >= 0 && right <= view.Width() && bottom <= view.Height() && fitted)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the photo " << left << " " << top << " " << right << " " << bottom
               << " is not fitted " << (besidePanel ? "beside the panel into " : "into the view's ")
               << width << " of " << view.Width() << " x " << view.Height();
    }
    void ExpectFitted(const ImageMeasurePage& page) { EXPECT_TRUE(Fitted(page)); }
    void ExpectShownOnceOverTheWholeView(const ImageMeasurePage& page)
    {
        QApplication::processEvents();
        const std::vector<mVView*> views = View().GetRender()->GetViewMgr().GetAllViews();
        ASSERT_EQ(views.size(), 1u);
        EXPECT_EQ(views[0]->Width(), View().width());
        ExpectFitted(page);
    }
    Readings Read()
    {
        Readings readings;
        if (CephMeasurePage* ceph = Open<CephMeasurePage>(mV::Cephalometric))
        {
            ExpectShownOnceOverTheWholeView(*ceph);
            readings.ceph = CephTables(*ceph);
        }
        Tab().EnterFunction(mVPage::OperCancel);
        if (auto* proportion = Open<FaceProportionMeasurePage>(mV::FrontalRepose))
        {
            ExpectShownOnceOverTheWholeView(*proportion);
            readings.proportion =
                Column(*proportion->GetTableModel(), 0) + Column(*proportion->GetTableModel(), 1);
        }
        Tab().EnterFunction(mVPage::OperCancel);
        if (auto* profile = Open<FaceProfileMeasurePage>(mV::Profile))
        {
            ExpectShownOnceOverTheWholeView(*profile);
            profile->findChild<QCheckBox*>("checkBox")->click();
            readings.level = profile->GetImageShape()->GetRotateAngle();
        }
        Tab().EnterFunction(mVPage::OperCancel);
        QApplication::processEvents();
        return readings;
    }
    static void ExpectSame(const Readings& readings, const Readings& first)
    {
        EXPECT_EQ(readings.ceph, first.ceph);
        EXPECT_EQ(readings.proportion, first.proportion);
        EXPECT_NEAR(readings.level, first.level, 1e-9);
    }
};

// The same X-ray and photos read the same in one view, in two, in five and in a small window.
TEST_F(SameReadingsTest, InEveryLayoutAndWindowSize)
{
    const Readings one = Read();
    ASSERT_EQ(one.ceph.size(), 9u);
    for (const QStringList& table : one.ceph)
        EXPECT_FALSE(table.isEmpty());
    EXPECT_EQ(one.proportion.mid(0, 3), (QStringList{"1.0", "1.2", "1.5"}));
    EXPECT_NE(one.level, 0.0);

    View().GetSwitchViewButton()->click();
    ASSERT_EQ(View().GetRender()->GetViewMgr().GetAllViews().size(), 2u);
    {
        SCOPED_TRACE("two views");
        ExpectSame(Read(), one);
    }
    EXPECT_EQ(View().GetRender()->GetViewMgr().GetAllViews().size(), 2u);
    View().GetSwitchViewButton()->click();

    app_test::ToolButtonOf(Tab(), BtnMultiView)->click();
    ASSERT_EQ(View().GetRender()->GetViewMgr().GetAllViews().size(), 5u);
    {
        SCOPED_TRACE("five views");
        ExpectSame(Read(), one);
    }
    EXPECT_EQ(View().GetRender()->GetViewMgr().GetAllViews().size(), 5u);
    app_test::ToolButtonOf(Tab(), BtnMultiView)->click();

    tab.mainWnd->resize(1000, 650);
    QTest::qWait(50);
    {
        SCOPED_TRACE("1000 x 650");
        ExpectSame(Read(), one);
    }
}

// At the smallest window every value and range of every X-ray analysis, and every face
// ratio, fits its column in sight: readable whole once its row is scrolled to.
TEST_F(SameReadingsTest, PanelValuesReadWholeAtTheSmallestWindow)
{
    tab.mainWnd->resize(1280, 720);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.mainWnd->size() == QSize(1280, 720); }));
    const auto expectWhole = [](QTableView& table, int column)
    {
        QApplication::processEvents();
        const QFontMetrics metrics(table.font());
        const int right = table.columnViewportPosition(column) + table.columnWidth(column);
        EXPECT_LE(right, table.viewport()->width()) << "column " << column;
        for (int row = 0; row < table.model()->rowCount(); ++row)
        {
            const QString text = table.model()->index(row, column).data().toString();
            EXPECT_LE(metrics.horizontalAdvance(text) + 8, table.columnWidth(column))
                << text.toStdString();
        }
    };
    CephMeasurePage* ceph = Open<CephMeasurePage>(mV::Cephalometric);
    ASSERT_NE(ceph, nullptr);
    for (int analysis = 0; analysis < Combo(*ceph)->count(); ++analysis)
    {
        SCOPED_TRACE(analysis);
        Combo(*ceph)->setCurrentIndex(analysis);
        ASSERT_GT(ceph->GetResultModel()->rowCount(), 0);
        expectWhole(*Table(*ceph), 1);
        expectWhole(*Table(*ceph), 2);
    }
    Tab().EnterFunction(mVPage::OperCancel);
    auto* proportion = Open<FaceProportionMeasurePage>(mV::FrontalRepose);
    ASSERT_NE(proportion, nullptr);
    for (const int column : {0, 1})
        expectWhole(*proportion->findChild<QTableView*>("tableView"), column);
}

// An open photo page fits its photo into the view again when the window changes size, and
// what it reads stays.
TEST_F(SameReadingsTest, AnOpenPhotoIsFittedAgainWhenTheWindowChangesSize)
{
    CephMeasurePage* page = Open<CephMeasurePage>(mV::Cephalometric);
    ASSERT_NE(page, nullptr);
    QTest::qWait(50);
    ExpectFitted(*page);
    const std::vector<QStringList> before = CephTables(*page);
    for (const QSize size : {QSize(1000, 650), QSize(1400, 900)})
    {
        SCOPED_TRACE(size.width());
        tab.mainWnd->resize(size);
        QTest::qWait(50);
        ExpectFitted(*page);
        EXPECT_EQ(CephTables(*page), before);
    }
}

// The check of a fitted photo itself, on each measuring page at the smallest window: the
// photo as the page lays it out passes, the photo laid over the whole view, under the panel
// beside which it has room, fails.
class FittedCheckTest : public SameReadingsTest,
                        public ::testing::WithParamInterface<mV::CaseImageType>
{
};

TEST_P(FittedCheckTest, FailsAPhotoUnderThePanel)
{
    tab.mainWnd->resize(1280, 720);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.mainWnd->size() == QSize(1280, 720); }));
    Tab().OnImageSelected(GetParam());
    auto* page = dynamic_cast<ImageMeasurePage*>(View().GetActivePage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetImageShape(), nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(Fitted(*page));
    ASSERT_TRUE(View().FitImageOverlay(*page->GetImageShape(), page->GetImage()->Width(),
                                       page->GetImage()->Height(), nullptr));
    const ::testing::AssertionResult underThePanel = Fitted(*page);
    EXPECT_FALSE(underThePanel);
    EXPECT_NE(std::string(underThePanel.message()).find("beside the panel"), std::string::npos)
        << underThePanel.message();
}

INSTANTIATE_TEST_SUITE_P(Pages, FittedCheckTest,
                         ::testing::Values(mV::Cephalometric, mV::FrontalRepose, mV::Profile),
                         [](const ::testing::TestParamInfo<mV::CaseImageType>& info)
                         {
                             return info.param == mV::Cephalometric   ? "Ceph"
                                    : info.param == mV::FrontalRepose ? "Proportion"
                                                                      : "Profile";
                         });

// In a small window a photo's panel keeps to the view and its table scrolls: the last row of
// every X-ray analysis and of the face proportions can be brought into sight.
TEST_F(PhotoPageTest, EveryTableRowCanBeReadInASmallWindow)
{
    tab.mainWnd->resize(1000, 650);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.mainWnd->size() == QSize(1000, 650); }));
    QApplication::processEvents();
    // The row lies in the table's viewport, in the view that clips the panel and in the
    // window once the table has scrolled to it.
    const auto expectReadable = [&](QTableView& table, int row)
    {
        const QModelIndex cell = table.model()->index(row, 0);
        QApplication::processEvents(); // the table lays out its new rows
        table.scrollTo(cell);
        QApplication::processEvents();
        const QRect rect = table.visualRect(cell);
        EXPECT_TRUE(table.viewport()->rect().contains(rect)) << row;
        const QRect inView(table.viewport()->mapTo(&View(), rect.topLeft()), rect.size());
        EXPECT_TRUE(View().rect().contains(inView)) << row;
        const QRect inWindow(table.viewport()->mapTo(tab.mainWnd.get(), rect.topLeft()),
                             rect.size());
        EXPECT_TRUE(tab.mainWnd->rect().contains(inWindow)) << row;
    };

    CephMeasurePage* ceph = Open<CephMeasurePage>(mV::Cephalometric);
    ASSERT_NE(ceph, nullptr);
    for (int analysis = 0; analysis < Combo(*ceph)->count(); ++analysis)
    {
        SCOPED_TRACE(analysis);
        Combo(*ceph)->setCurrentIndex(analysis);
        CompleteAnalysis(*ceph);
        const int rows = ceph->GetResultModel()->rowCount();
        ASSERT_GT(rows, 0);
        expectReadable(*Table(*ceph), rows - 1);
    }
    Tab().EnterFunction(mVPage::OperCancel);

    auto* proportion = Open<FaceProportionMeasurePage>(mV::FrontalRepose);
    ASSERT_NE(proportion, nullptr);
    expectReadable(*proportion->findChild<QTableView*>("tableView"),
                   proportion->GetTableModel()->rowCount() - 1);
}

// A photo page at the smallest window the program supports, its measure's landmarks stored,
// and the photo turned to the natural head position or not.
struct BesidePanelCase
{
    const char* name;
    mV::CaseImageType type;
    Landmarks landmarks;
    bool level;
};

void PrintTo(const BesidePanelCase& c, std::ostream* os)
{
    *os << c.name;
}

class PhotoBesidePanelTest : public PhotoPageTest,
                             public ::testing::WithParamInterface<BesidePanelCase>
{
protected:
    void StoreLandmarks()
    {
        const BesidePanelCase& c = GetParam();
        if (c.type == mV::Cephalometric)
            Data().AddImageMeasure(MakeMeasure<mVCephMeasure>(c.landmarks));
        else if (c.type == mV::FrontalRepose)
            Data().AddImageMeasure(MakeMeasure<mVFaceProportion>(c.landmarks));
        else if (c.type == mV::Profile)
            Data().AddImageMeasure(MakeMeasure<mVFaceProfile>(c.landmarks));
    }
    // What covers the view over the photo: the panel and the operation bar above it (a plain
    // photo has neither panel nor landmarks, only the bar).
    std::vector<QRect> Covers(const ImageMeasurePage& page)
    {
        if (!page.isVisible())
            return {};
        std::vector<QRect> covers{page.geometry()};
        for (const mVToolbar* bar : View().findChildren<mVToolbar*>())
            if (bar->isVisible())
                covers.push_back(bar->geometry());
        return covers;
    }
};

// The whole photo lies in the view's part of the window and clear of the panel, and so does
// every landmark on it: nothing the reviewer checks is hidden.
TEST_P(PhotoBesidePanelTest, PhotoAndLandmarksLieClearOfThePanel)
{
    const BesidePanelCase& c = GetParam();
    tab.mainWnd->resize(1280, 720);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.mainWnd->size() == QSize(1280, 720); }));
    StoreLandmarks();
    Tab().OnImageSelected(c.type);
    auto* page = dynamic_cast<ImageMeasurePage*>(View().GetActivePage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetImageShape(), nullptr);
    if (c.level)
        page->findChild<QCheckBox*>("checkBox")->click();
    QApplication::processEvents();

    // Edges, not pixels: the photo's corners lie on the edges of the pixels it covers.
    const QRectF shown =
        View().rect() & QRect(View().mapFrom(tab.mainWnd.get(), QPoint()), tab.mainWnd->size());
    std::vector<QPolygonF> covers;
    for (const QRect& cover : Covers(*page))
        covers.emplace_back(QRectF(cover));
    const auto clear = [&covers](const QPolygonF& area)
    {
        return std::none_of(covers.begin(), covers.end(),
                            [&area](const QPolygonF& cover) { return area.intersects(cover); });
    };
    QPolygonF photo;
    for (const mVScreenPoint& corner : page->GetImageShape()->GetScreenRect().GetCornerPoint())
        photo << QPointF(corner.X(), corner.Y());
    const QRectF box = photo.boundingRect();
    EXPECT_TRUE(shown.contains(box))
        << "the photo " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height()
        << " reaches out of the view's " << shown.width() << "x" << shown.height();
    EXPECT_TRUE(clear(photo)) << "the panel stands over the photo";
    for (const auto& [tag, at] : c.landmarks)
    {
        const QPoint point = At(*page, at.first, at.second);
        const QRectF pixel(point, QSizeF(1.0, 1.0));
        EXPECT_TRUE(shown.contains(pixel) && clear(pixel))
            << "landmark " << tag << " at " << point.x() << "," << point.y();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, PhotoBesidePanelTest,
    ::testing::Values(BesidePanelCase{"Ceph", mV::Cephalometric, CephLandmarks(), false},
                      BesidePanelCase{"Proportion", mV::FrontalRepose, kProportion, false},
                      BesidePanelCase{"ProportionLevelled", mV::FrontalRepose, kProportion, true},
                      BesidePanelCase{"Profile", mV::Profile, kProfile, false},
                      BesidePanelCase{"ProfileLevelled", mV::Profile, kProfile, true},
                      BesidePanelCase{"PlainPhoto", mV::Upper, {}, false}),
    [](const ::testing::TestParamInfo<BesidePanelCase>& info) { return info.param.name; });

TEST_F(PhotoPageTest, HeadAxesNeedTwoLandmarksApart)
{
    Data().AddImageMeasure(MakeMeasure<mVFaceProfile>(With(kProfile, 14, kProfile.at(13))));
    FaceProfileMeasurePage* page = Open<FaceProfileMeasurePage>(mV::Profile);
    ASSERT_NE(page, nullptr);
    mVVector u;
    mVVector v;
    EXPECT_FALSE(page->GetHeadAxes(u, v));
    page->findChild<QCheckBox*>("checkBox")->click();
    EXPECT_EQ(page->GetImageShape()->GetRotateAngle(), 0.0);

    // Moved apart, the axes are the unit direction on the photo and its perpendicular.
    Drag(At(*page, 0.20, 0.45), At(*page, 0.20, 0.30));
    ASSERT_TRUE(page->GetHeadAxes(u, v));
    EXPECT_NEAR(u[0] * u[0] + u[1] * u[1], 1.0, 1e-12);
    EXPECT_NEAR(u[0] * v[0] + u[1] * v[1], 0.0, 1e-12);
    EXPECT_NEAR(v[0], -u[1], 1e-12);
}

class PhotoClickedAgainTest : public PhotoPageTest,
                              public ::testing::WithParamInterface<mV::CaseImageType>
{
protected:
    // The model's teeth and the step strip, hidden under a photo, shown without one.
    void ExpectModelShown(bool shown, const char* when)
    {
        const std::vector<mVTooth*>& teeth = View().GetModel()->GetTeeth();
        const auto visible = std::count_if(teeth.begin(), teeth.end(),
                                           [](const mVTooth* tooth) { return tooth->IsVisible(); });
        EXPECT_EQ(static_cast<size_t>(visible), shown ? teeth.size() : 0u) << when;
        EXPECT_EQ(Tab().GetFirstStrip()->isVisible(), shown) << when;
    }
    // The view's picture once the layout changes that the last input asked for are done.
    QImage SettledFrame()
    {
        QApplication::processEvents();
        return View().grabFramebuffer();
    }
};

// A second click on the shown photo's thumbnail, and a double-click, keep its page as it was:
// the picture does not change and the model stays hidden until the page closes.
TEST_P(PhotoClickedAgainTest, KeepsThePageAndTheModelHidden)
{
    Tab().BuildSidePanes(); // the thumbnails of the photos loaded above
    QApplication::processEvents();
    auto* thumbnail =
        Tab().GetSideTabs()->widget(0)->findChild<QLabel*>(QString::number(GetParam()));
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_TRUE(thumbnail->isVisible());
    const QPoint middle = thumbnail->rect().center();
    // From the front, as a case opens.
    View().SetViewOrient(View().GetRender()->GetViewMgr().GetActiveView(), mV::FrontView);
    mVTooth* tooth = View().GetModel()->GetTooth(11);
    ASSERT_NE(tooth, nullptr);
    ASSERT_TRUE(app_test::WhereDrawn(View(), *tooth));

    app_test::Click(*thumbnail, middle);
    const QPointer<ImageMeasurePage> page = dynamic_cast<ImageMeasurePage*>(View().GetActivePage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetImageShape(), nullptr);
    const QImage photo = SettledFrame();
    ExpectModelShown(false, "under the photo");

    app_test::Click(*thumbnail, middle);
    EXPECT_EQ(View().GetActivePage(), page);
    EXPECT_TRUE(SettledFrame() == photo) << "after a second click";
    ExpectModelShown(false, "after a second click");
    // A double-click arrives as a click, then a double-click event and its release.
    app_test::Click(*thumbnail, middle);
    app_test::Mouse(*thumbnail, QEvent::MouseButtonDblClick, middle, Qt::LeftButton,
                    Qt::LeftButton);
    app_test::Mouse(*thumbnail, QEvent::MouseButtonRelease, middle, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(View().GetActivePage(), page);
    EXPECT_TRUE(SettledFrame() == photo) << "after a double-click";
    ExpectModelShown(false, "after a double-click");

    Tab().EnterFunction(mVPage::OperCancel);
    EXPECT_TRUE(page.isNull());
    ExpectModelShown(true, "after the page");
    EXPECT_TRUE(app_test::WhereDrawn(View(), *tooth));
}

INSTANTIATE_TEST_SUITE_P(Photos, PhotoClickedAgainTest, ::testing::Values(mV::Upper, mV::Profile),
                         [](const ::testing::TestParamInfo<mV::CaseImageType>& info)
                         { return std::string(info.param == mV::Upper ? "Plain" : "Measured"); });

struct CoverCase
{
    const char* name;
    mV::CaseImageType photo;
    bool userHid; // the lower jaw and a tooth hidden before the page
};

void PrintTo(const CoverCase& c, std::ostream* os)
{
    *os << c.name;
}

class PhotoCoverTest : public PhotoPageTest, public ::testing::WithParamInterface<CoverCase>
{
protected:
    // Each entity's visibility by its id.
    std::map<int32_t, bool> Visibility()
    {
        std::vector<mVEntity*> entities;
        View().GetModel()->GetEntities(entities);
        std::map<int32_t, bool> visible;
        for (const mVEntity* entity : entities)
            visible[entity->GetID()] = entity->IsVisible();
        return visible;
    }
    // The picture with the photo alone: every entity and every other shape left out of every
    // view through the views' own hidden sets, which the photo pages do not use.
    QImage PhotoAloneFrame(const ImageMeasurePage& page)
    {
        mVOpenGLRender& render = *View().GetRender();
        std::vector<mVEntity*> entities;
        View().GetModel()->GetEntities(entities);
        std::vector<mVObject*> others(entities.begin(), entities.end());
        for (mVAstObject* shape : render.GetAssistObjects())
            if (shape != page.GetImageShape())
                others.push_back(shape);
        std::vector<std::pair<mVViewDrawInfo*, mVObject*>> added;
        for (mVView* view : render.GetViewMgr().GetAllViews())
            for (mVObject* object : others)
                if (!view->GetDrawInfos().IsHideEntity(object))
                {
                    view->GetDrawInfos().AddHideEntity(object);
                    added.emplace_back(&view->GetDrawInfos(), object);
                }
        const QImage frame = View().grabFramebuffer();
        for (const auto& [info, object] : added)
            info->RemoveHideEntity(object);
        return frame;
    }
};

// Nothing of the model covers a photo while its page is open, and closing the page gives every
// entity the visibility it had: a jaw and a tooth the user hid stay hidden.
TEST_P(PhotoCoverTest, NothingOfTheModelCoversThePhotoAndClosingRestoresEachEntity)
{
    ASSERT_TRUE(View().GetModel()->GetJaw(true)->IsVisible());
    ASSERT_TRUE(View().GetModel()->GetJaw(false)->IsVisible());
    if (GetParam().userHid)
    {
        View().GetModel()->GetJaw(false)->SetVisible(false);
        View().GetModel()->GetTooth(11)->SetVisible(false);
    }
    View().SetViewOrient(View().GetRender()->GetViewMgr().GetActiveView(), mV::FrontView);
    const std::map<int32_t, bool> before = Visibility();

    Tab().OnImageSelected(GetParam().photo);
    auto* page = dynamic_cast<ImageMeasurePage*>(View().GetActivePage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetImageShape(), nullptr);
    QApplication::processEvents();
    std::vector<mVEntity*> entities;
    View().GetModel()->GetEntities(entities);
    for (const mVEntity* entity : entities)
        EXPECT_FALSE(entity->IsVisible())
            << "entity " << entity->GetID() << " of kind " << entity->GetObjectType();
    const QImage shown = View().grabFramebuffer();
    const QImage alone = PhotoAloneFrame(*page);
    ASSERT_EQ(shown.size(), alone.size());
    const double ratio = shown.devicePixelRatio();
    const QPoint a = At(*page, 0.0, 0.0) * ratio;
    const QPoint b = At(*page, 1.0, 1.0) * ratio;
    const QRect photo = QRect(a, b).normalized().intersected(shown.rect());
    ASSERT_GT(photo.width() * photo.height(), 10000);
    int covered = 0;
    for (int y = photo.top(); y <= photo.bottom(); ++y)
        for (int x = photo.left(); x <= photo.right(); ++x)
            covered += shown.pixel(x, y) != alone.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(covered, 0) << "pixels of the photo covered by the model";

    Tab().EnterFunction(mVPage::OperCancel);
    EXPECT_EQ(View().GetActivePage(), nullptr);
    EXPECT_EQ(Visibility(), before);
    EXPECT_EQ(View().GetModel()->GetJaw(true)->IsVisible(), true);
    EXPECT_EQ(View().GetModel()->GetJaw(false)->IsVisible(), !GetParam().userHid);
}

INSTANTIATE_TEST_SUITE_P(Photos, PhotoCoverTest,
                         ::testing::Values(CoverCase{"Plain", mV::Upper, false},
                                           CoverCase{"Profile", mV::Profile, false},
                                           CoverCase{"Cephalometric", mV::Cephalometric, false},
                                           CoverCase{"PlainAfterTheUserHid", mV::Upper, true},
                                           CoverCase{"ProportionAfterTheUserHid", mV::FrontalRepose,
                                                     true}),
                         [](const ::testing::TestParamInfo<CoverCase>& info)
                         { return info.param.name; });

TEST_F(PhotoPageTest, APhotoThatFailsToLoadLeavesASafePage)
{
    mVCurrentCase::GetInstance()->Reset();
    for (const mV::CaseImageType type :
         {mV::FrontalRepose, mV::Profile, mV::Cephalometric, mV::Upper})
    {
        SCOPED_TRACE(static_cast<int>(type));
        ModalAnswerer answer({PressButton(QMessageBox::Ok)});
        auto* page = Open<ImageMeasurePage>(type);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(answer.Texts(), QStringList{QStringLiteral("图片加载失败！")});
        EXPECT_EQ(page->GetImageShape(), nullptr);
        if (auto* ceph = dynamic_cast<CephMeasurePage*>(page))
        {
            EXPECT_EQ(ceph->GetMeasure(), nullptr);
            Combo(*ceph)->setCurrentIndex(3);
            ceph->findChild<QSlider*>("sliderBright")->setValue(40);
            Table(*ceph)->selectAll();
        }
        if (auto* profile = dynamic_cast<FaceProfileMeasurePage*>(page))
        {
            EXPECT_EQ(profile->GetMeasure(), nullptr);
            profile->slotCheckClicked();
        }
        if (auto* proportion = dynamic_cast<FaceProportionMeasurePage*>(page))
        {
            EXPECT_EQ(proportion->GetMeasure(), nullptr);
            proportion->slotCheckClicked();
            proportion->FillProportionTable();
        }
        Click(QPoint(300, 300));
        Drag(QPoint(300, 300), QPoint(320, 340));
        View().grabFramebuffer(); // paints, so the page draws
        page->Cancel();
        Tab().EnterFunction(mVPage::OperOk);
        EXPECT_EQ(View().GetActivePage(), nullptr);
        EXPECT_TRUE(Data().GetMeasures().empty());
    }
}

// --- a drag cut by a wait ------------------------------------------------------------------

// A drag over a photo page: the photo, the landmark dragged (0 for the photo itself, panned
// with the right button; -1 for the first landmark of the cephalometric analysis), where the
// press comes on the photo when it is not a landmark, and which way the mouse goes.
struct PhotoDrag
{
    const char* name;
    mV::CaseImageType photo;
    int tag;
    std::pair<double, double> at;
    QPoint step;
    Qt::MouseButton button;
};

void PrintTo(const PhotoDrag& drag, std::ostream* os)
{
    *os << drag.name;
}

const PhotoDrag kPhotoDrags[] = {
    // A face-edge landmark of the frontal photo, inwards: the fifths shown change.
    {"FrontalFaceEdge", mV::FrontalRepose, 7, {}, QPoint(5, 0), Qt::LeftButton},
    {"ProfileNoseTip", mV::Profile, 15, {}, QPoint(0, 5), Qt::LeftButton},
    {"CephLandmark", mV::Cephalometric, -1, {}, QPoint(5, 5), Qt::LeftButton},
    {"FrontalPhotoPan", mV::FrontalRepose, 0, {0.30, 0.70}, QPoint(5, 0), Qt::RightButton},
};

class PhotoDragCutTest
    : public PhotoPageTest,
      public ::testing::WithParamInterface<std::tuple<PhotoDrag, test_common::LetGo>>
{
protected:
    // What the drag moves: the landmark's ratio point on the photo, or the photo's centre on
    // the screen.
    std::vector<double> Moved(const ImageMeasurePage& page, int index) const
    {
        if (index < 0)
        {
            const mVScreenPoint centre = page.GetImageShape()->GetScreenRect().Center();
            return {double(centre.X()), double(centre.Y())};
        }
        const mVImagePoint& landmark = page.GetImageShape()->GetAttachedPoint(index);
        return {landmark.X(), landmark.Y()};
    }
    // The measures the page shows; with refill, as it computes them now from its landmarks.
    static std::string Shown(ImageMeasurePage& page, bool refill)
    {
        if (auto* proportion = dynamic_cast<FaceProportionMeasurePage*>(&page))
        {
            if (refill)
                proportion->FillProportionTable();
            return (Column(*proportion->GetTableModel(), 0) +
                    Column(*proportion->GetTableModel(), 1))
                .join('|')
                .toStdString();
        }
        if (auto* ceph = dynamic_cast<CephMeasurePage*>(&page))
        {
            if (refill)
                ceph->FillResultTable();
            return Column(*ceph->GetResultModel(), 1).join('|').toStdString();
        }
        return {};
    }
};

// Pressed on a landmark (or on the photo with the right button), dragged, then a wait begins;
// the mouse goes on and the button is let go during the wait or after it, and the mouse moves
// on with no button: the landmark (or the photo) stays where the wait found it, and the page
// shows the measures of that point.
TEST_P(PhotoDragCutTest, EndsWhereItStood)
{
    const auto& [kind, letGo] = GetParam();
    Data().AddImageMeasure(MakeMeasure<mVFaceProportion>(kProportion));
    Data().AddImageMeasure(MakeMeasure<mVFaceProfile>(kProfile));
    Tab().OnImageSelected(kind.photo);
    auto* page = dynamic_cast<ImageMeasurePage*>(View().GetActivePage());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetImageShape(), nullptr);
    if (auto* ceph = dynamic_cast<CephMeasurePage*>(page))
        CompleteAnalysis(*ceph);
    const std::vector<mVImagePoint>& landmarks = page->GetImageShape()->GetAttachedPoint();
    int index = kind.tag == -1 ? 0 : -1;
    for (int i = 0; i < static_cast<int>(landmarks.size()) && kind.tag > 0; ++i)
        if (landmarks[i].GetTag() == kind.tag)
            index = i;
    ASSERT_TRUE(kind.tag == 0 || (index >= 0 && index < static_cast<int>(landmarks.size())));
    const std::pair<double, double> at =
        index < 0 ? kind.at : std::make_pair(landmarks[index].X(), landmarks[index].Y());

    QWidget& window = *tab.mainWnd;
    const QPoint on = View().mapTo(&window, At(*page, at.first, at.second));
    // Hovered first: the view finds what lies under the cursor.
    QTest::mouseMove(window.windowHandle(), on);
    const std::vector<double> before = Moved(*page, index);
    const test_common::Drag drag{window.windowHandle(), on, kind.step, kind.button};
    const QPoint dragged = test_common::PressAndDrag(drag);
    const std::vector<double> cut = Moved(*page, index);
    ASSERT_NE(cut, before) << "the drag moved nothing before the wait";
    ASSERT_TRUE(test_common::CutByAWait(drag, dragged, letGo)) << "the download never waited";
    EXPECT_EQ(Moved(*page, index), cut);
    const std::string shown = Shown(*page, false);
    EXPECT_EQ(shown, Shown(*page, true)) << "the page shows the measures of another point";
}

INSTANTIATE_TEST_SUITE_P(Drags, PhotoDragCutTest,
                         ::testing::Combine(::testing::ValuesIn(kPhotoDrags),
                                            ::testing::Values(test_common::LetGo::InTheWait,
                                                              test_common::LetGo::AfterTheWait)),
                         [](const auto& info)
                         {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    test_common::NameOf(std::get<1>(info.param));
                         });
} // namespace
