// The step information and clinical guide panes from the sample plans and from attachments
// placed for the edge cases.
#include "AppTestCase.h"
#include "app/ClinicGuidePane.h"
#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/StepInfoPane.h"
#include "common/fwTestHelpers.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeo.h"
#include "core/model/mVClinicGuide.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothAttach.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace
{
using app_test::CaseTab;

QString Cell(const QStandardItemModel* model, int row, int column)
{
    return model->index(row, column).data().toString();
}

// Whether the cell's whole text is laid out within the part of the cell the table shows: the
// size its delegate needs at the cell's width fits the cell, the cell lies inside the
// viewport's width, and the font's advance of the text fits the lines the cell has room for.
::testing::AssertionResult ShowsWholeText(const QTableView& table, const QModelIndex& index)
{
    const QString text = index.data().toString();
    QStyleOptionViewItem option;
    option.initFrom(table.viewport());
    option.font = table.font();
    option.features =
        table.wordWrap() ? QStyleOptionViewItem::WrapText : QStyleOptionViewItem::None;
    option.rect = table.visualRect(index); // where it is painted: without the grid line
    const QSize needed = table.itemDelegate(index)->sizeHint(option, index);
    const QFontMetrics metrics(table.font());
    const int margins =
        2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
    const int lines = option.rect.height() / metrics.lineSpacing();
    if (needed.width() > option.rect.width() || needed.height() > option.rect.height() ||
        option.rect.right() >= table.viewport()->width() ||
        lines * (option.rect.width() - margins) < metrics.horizontalAdvance(text))
        return ::testing::AssertionFailure()
               << text.toStdString() << " needs " << needed.width() << " x " << needed.height()
               << " in a cell of " << option.rect.width() << " x " << option.rect.height()
               << " at x " << option.rect.x() << " of a viewport " << table.viewport()->width()
               << " wide";
    return ::testing::AssertionSuccess();
}

class SidePanesTest : public ::testing::Test
{
protected:
    explicit SidePanesTest(bool aligner = true) : tab(aligner) {}
    void SetUp() override { ASSERT_TRUE(tab.exposed); }

    ModelView& View() { return *tab.tab->GetFirstView(); }
    mVPlan& Plan() { return *View().GetModel()->GetPlanMgr().GetActivePlan(); }
    StepInfoPane& Info() { return *dynamic_cast<StepInfoPane*>(tab.tab->GetSideTabs()->widget(1)); }
    ClinicGuidePane& Guide()
    {
        return *dynamic_cast<ClinicGuidePane*>(tab.tab->GetSideTabs()->widget(2));
    }
    QTableView* Table(const char* name) { return Guide().findChild<QTableView*>(name); }

    // Replaces the stage's attachments by one on a tooth from start to stop with a shape type.
    void Attach(int fdi, int start, int stop, int type)
    {
        auto& stage = dynamic_cast<mVAlignerStage&>(*Plan().GetActiveStage());
        shapes.push_back(std::make_unique<mVAttachGeo>("test", static_cast<AttachType>(type)));
        auto* attach = new mVAttach();
        attach->SetAttachGeo(shapes.back().get());
        attach->SetTooth(View().GetModel()->GetTooth(fdi));
        attach->SetStartStep(start);
        attach->SetStopStep(stop);
        auto* record = new mVToothAttach();
        record->SetTooth(View().GetModel()->GetTooth(fdi));
        record->InsertAttach(attach);
        stage.AddToothAttach(record);
    }

    std::vector<std::unique_ptr<mVAttachGeo>> shapes; // outlive the tab's model
    CaseTab tab;
};

class BracketPanesTest : public SidePanesTest
{
protected:
    BracketPanesTest() : SidePanesTest(false) {}
};
} // namespace

TEST_F(SidePanesTest, FdiListsHaveNoSeparator)
{
    EXPECT_EQ(FormatFdiList({11, 21}), QStringLiteral("<11><21>"));
    EXPECT_EQ(FormatFdiList({}), QString());
}

// An aligner stage shows the attachment table, hides the archwire table; the IPR table of
// steps 8 and 10 (three reductions each) has two rows per step under a spanning label.
TEST_F(SidePanesTest, AlignerGuideFromTheSamplePlan)
{
    EXPECT_FALSE(Table("tableViewAttach")->isHidden());
    EXPECT_TRUE(Table("tableViewBracket")->isHidden());
    EXPECT_FALSE(Table("tableViewIPR")->isHidden());
    const QStandardItemModel* ipr = Guide().GetIPRModel();
    ASSERT_EQ(ipr->rowCount(), 4);
    ASSERT_EQ(ipr->columnCount(), 4);
    EXPECT_EQ(Cell(ipr, 0, 0), QStringLiteral("第 8 步"));
    EXPECT_EQ(Cell(ipr, 0, 1), QStringLiteral("11-21"));
    EXPECT_EQ(Cell(ipr, 1, 1), QStringLiteral("0.2"));
    EXPECT_EQ(Cell(ipr, 1, 2), QStringLiteral("0.1"));
    EXPECT_EQ(Cell(ipr, 2, 0), QStringLiteral("第 10 步"));
    EXPECT_EQ(Table("tableViewIPR")->rowSpan(2, 0), 2);
    EXPECT_TRUE(Guide()
                    .findChild<QPlainTextEdit*>("plainTextEdit")
                    ->toPlainText()
                    .startsWith(QStringLiteral("前牙拥挤")));
}

// From step 3 to 7 of the stage: bonding under step 3, removal under step 8; an attachment
// stopping at the last step is removed at "矫治完成"; a lingual button and a template bonding
// at the same step give two rows under one label.
TEST_F(SidePanesTest, AttachmentRowsForTheEdgeCases)
{
    auto& stage = dynamic_cast<mVAlignerStage&>(*Plan().GetActiveStage());
    stage.ClearAttach();
    Attach(13, 3, 7, 0);
    Attach(23, 12, mVSamplePlans::AlignerSteps - 1, 0);
    Attach(16, 5, 20, 1);
    Attach(14, 5, 20, 0);
    Guide().UpdateGuide(0);
    const QStandardItemModel* rows = Guide().GetAttachModel();
    QStringList texts;
    for (int r = 0; r < rows->rowCount(); ++r)
        texts << Cell(rows, r, 0) + "|" + Cell(rows, r, 1);
    EXPECT_EQ(texts,
              QStringList({"第 3 步|在该步矫治之前，请使用上颌附件模板T3，在<13>牙位上粘接附件",
                           "第 5 步|在该步矫治之前，请使用上颌附件模板T5，在<14>牙位上粘接附件",
                           "|在该步矫治之前，在<16>牙位上粘舌侧扣或挂牵引钩",
                           "第 8 步|在该步矫治之前，请去除<13>牙位上的附件",
                           "第 12 步|在该步矫治之前，请使用上颌附件模板T12，在<23>牙位上粘接附件",
                           "第 21 步|在该步矫治之前，请去除<16><14>牙位上的附件",
                           "矫治完成|在该步矫治之前，请去除<23>牙位上的附件"}));
    EXPECT_EQ(Table("tableViewAttach")->rowSpan(1, 0), 2);
}

// Teeth that get their attachments at step 2 and lose them when the treatment ends give rows
// whose tooth lists are far wider than the pane: at the tab's default split each row wraps
// and shows every tooth, and no tooltip is needed.
TEST_F(SidePanesTest, GuideRowsShowTheirWholeTextAtTheDefaultSplit)
{
    auto& stage = dynamic_cast<mVAlignerStage&>(*Plan().GetActiveStage());
    stage.ClearAttach();
    for (const int fdi : {17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27,
                          37, 36, 35, 34, 33, 32, 31, 41, 42, 43, 44, 45, 46, 47})
        Attach(fdi, 2, mVSamplePlans::AlignerSteps - 1, 0);
    Guide().UpdateGuide(0);
    tab.tab->GetSideTabs()->setCurrentWidget(&Guide());
    QTableView& table = *Table("tableViewAttach");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    QApplication::processEvents();

    const QStandardItemModel* rows = Guide().GetAttachModel();
    ASSERT_EQ(rows->rowCount(), 3);
    for (int r = 0; r < rows->rowCount(); ++r)
    {
        const QModelIndex text = rows->index(r, 1);
        EXPECT_TRUE(Cell(rows, r, 1).endsWith(QStringLiteral("附件"))) << r;
        EXPECT_TRUE(ShowsWholeText(table, text)) << r;
        EXPECT_EQ(ToolTipOver(table, text), QString()) << r;
    }

    // A text column narrower than a tooth cuts the text: its tooltip gives it whole.
    table.horizontalHeader()->setStretchLastSection(false);
    table.setColumnWidth(1, 20);
    QApplication::processEvents();
    const QModelIndex bonding = rows->index(0, 1);
    ASSERT_FALSE(ShowsWholeText(table, bonding));
    EXPECT_EQ(ToolTipOver(table, bonding), bonding.data().toString());
}

TEST_F(BracketPanesTest, BracketGuideShowsTheWireChanges)
{
    EXPECT_TRUE(Table("tableViewAttach")->isHidden());
    EXPECT_FALSE(Table("tableViewBracket")->isHidden());
    const QStandardItemModel* wires = Guide().GetWireModel();
    ASSERT_EQ(wires->rowCount(), 2);
    EXPECT_EQ(Cell(wires, 0, 0), QStringLiteral("第 0 步"));
    EXPECT_EQ(Cell(wires, 0, 1),
              QStringLiteral("在该步矫治之前，请将弓丝更换为<圆><镍钛><0.014>丝"));
    EXPECT_EQ(Cell(wires, 1, 1),
              QStringLiteral("在该步矫治之前，请将弓丝更换为<方><镍钛><0.018x0.025>丝"));
    EXPECT_EQ(Guide().GetIPRModel()->rowCount(), 0);
}

// A plan file's texts of millions of characters: a wire's size, material or shape, or the
// guide's note.
enum class GuideText
{
    WireSize,
    WireMaterial,
    WireShape,
    Note
};

struct LongGuideText
{
    const char* name;
    GuideText text;
};

void PrintTo(const LongGuideText& c, std::ostream* os)
{
    *os << c.name;
}

class LongGuideTextTest : public BracketPanesTest,
                          public ::testing::WithParamInterface<LongGuideText>
{
};

// The pane shows such a text cut short with "…", so that laying it out, at each resize too,
// costs what a name a person writes costs; the plan keeps the text whole.
TEST_P(LongGuideTextTest, IsShownCutAndKeptWhole)
{
    const std::string huge(4000000, 'w');
    mVClinicGuide& guide = Plan().GetActiveStage()->GetClinicGuide();
    const GuideText text = GetParam().text;
    if (text == GuideText::Note)
        guide.SetComment(huge);
    else
        guide.UpdateWireInfo(5, text == GuideText::WireSize ? huge : "0.016",
                             text == GuideText::WireMaterial ? huge : "镍钛",
                             text == GuideText::WireShape ? huge : "圆");
    Guide().UpdateGuide(0);
    tab.tab->GetSideTabs()->setCurrentWidget(&Guide());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Table("tableViewBracket")));
    QWidget* window = Guide().window();
    window->resize(window->width() - 40, window->height());
    QApplication::processEvents();

    QString shown;
    if (text == GuideText::Note)
        shown = Guide().findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText();
    else
    {
        const QStandardItemModel* wires = Guide().GetWireModel();
        ASSERT_EQ(wires->rowCount(), 3);
        for (int row = 0; row < wires->rowCount(); ++row)
        {
            if (Cell(wires, row, 0) == QStringLiteral("第 5 步"))
                shown = Cell(wires, row, 1);
        }
    }
    EXPECT_GT(shown.size(), 100);
    EXPECT_LT(shown.size(), 5000);
    EXPECT_TRUE(shown.contains(QStringLiteral("ww\u2026"))) << shown.right(40).toStdString();
    if (text == GuideText::Note)
        EXPECT_EQ(guide.GetComment(), huge);
    else
    {
        // A copy: the guide's map comes by value, and a reference into it would outlive it.
        const mVClinicGuide::WireInfo wire = guide.GetWireInfo().at(5);
        EXPECT_EQ(std::max({wire.first.size(), wire.second.size(), wire.third.size()}),
                  huge.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, LongGuideTextTest,
                         ::testing::Values(LongGuideText{"WireSize", GuideText::WireSize},
                                           LongGuideText{"WireMaterial", GuideText::WireMaterial},
                                           LongGuideText{"WireShape", GuideText::WireShape},
                                           LongGuideText{"Note", GuideText::Note}),
                         [](const ::testing::TestParamInfo<LongGuideText>& info)
                         { return std::string(info.param.name); });

// Rows in arch order with a separator; a missing tooth is marked.
TEST_F(SidePanesTest, StepTableRowsAndMissingTeeth)
{
    StepTable& table = *Info().GetStepTable();
    ASSERT_EQ(table.GetItemModel()->rowCount(), StepTable::kRows);
    EXPECT_EQ(table.GetItemModel()->columnCount(), mVSamplePlans::AlignerSteps);
    EXPECT_EQ(table.GetRowFdi(0), 18);
    EXPECT_EQ(table.GetRowFdi(15), 28);
    EXPECT_EQ(table.GetRowFdi(StepTable::kSeparatorRow), -1);
    EXPECT_EQ(table.GetRowFdi(17), 38);
    EXPECT_EQ(table.GetRowFdi(32), 48);
    // The sample has no third molars.
    EXPECT_TRUE(table.GetItemModel()->index(0, 0).data(StepTable::kMissingRole).toBool());
    EXPECT_FALSE(table.GetItemModel()->index(1, 0).data(StepTable::kMissingRole).toBool());

    Plan().SetToothExtracted(View().GetModel()->GetTooth(36), true);
    table.Rebuild();
    EXPECT_TRUE(table.GetItemModel()->index(19, 0).data(StepTable::kMissingRole).toBool());
}

// Bands in the tooth colour where the tooth has a step, grey elsewhere; the current column is
// highlighted; a step move only moves the highlight.
TEST_F(SidePanesTest, StepTablePaintsBandsAndHighlight)
{
    StepTable table;
    table.resize(1230, 700);
    table.SetStageStep(Plan().GetActiveStage(), 10);
    table.show();
    const QImage picture = table.viewport()->grab().toImage();
    const auto centre = [&table](int row, int column)
    { return table.visualRect(table.GetItemModel()->index(row, column)).center(); };
    const int row11 = 7;
    EXPECT_EQ(QColor(picture.pixel(centre(row11, 5))), QColor(0, 134, 205));
    EXPECT_NE(QColor(picture.pixel(centre(row11, 10))), QColor(0, 134, 205));
    EXPECT_EQ(QColor(picture.pixel(centre(0, 5))), QColor(255, 255, 255)); // missing 18
    mVPlanStage* stage = table.GetStage();
    table.SetStageStep(stage, 12);
    EXPECT_EQ(table.GetStage(), stage);
    EXPECT_EQ(table.GetCurrentStep(), 12);
}

TEST_F(SidePanesTest, StepChangeFromTheFirstStripReachesThePanes)
{
    tab.tab->SwitchStepCallback(0, 9, 1);
    EXPECT_EQ(Info().GetStepTable()->GetCurrentStep(), 9);
    tab.tab->SwitchStepCallback(0, 11, 2);
    EXPECT_EQ(Info().GetStepTable()->GetCurrentStep(), 9);
}
