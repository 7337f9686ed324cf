#include "common/fwTestHelpers.h"
#include "framework/mVCheckBox.h"
#include "framework/mVGuideWorker.h"
#include "framework/mVIconLabel.h"
#include "framework/mVTextCellDelegate.h"
#include "framework/mVWaitCursor.h"
#include "kit/mVScreenPoint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <ostream>

namespace
{
TEST(mVCheckBoxTest, BoxStandsAfterTheText)
{
    mVCheckBox on("Wire", true);
    EXPECT_EQ(on.layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(on.isChecked());
    EXPECT_EQ(on.text(), "Wire");
    mVCheckBox off("Wire", false);
    EXPECT_FALSE(off.isChecked());
}

struct IconLabelCase
{
    int iconWidth;
    int iconHeight;
    const char* text;
};

std::ostream& operator<<(std::ostream& out, const IconLabelCase& c)
{
    return out << c.iconWidth << "x" << c.iconHeight << " [" << c.text << "]";
}

class mVIconLabelTest : public ::testing::TestWithParam<IconLabelCase>
{
};

// Fixed at (icon width + 10 + text width, max(icon height, font height)).
TEST_P(mVIconLabelTest, FixedToIconGapAndText)
{
    const IconLabelCase c = GetParam();
    QPixmap icon(c.iconWidth, c.iconHeight);
    icon.fill(Qt::red);
    mVIconLabel label(icon, c.text);
    const QFontMetrics metrics(label.font());
    const QSize expected(c.iconWidth + 10 + metrics.boundingRect(c.text).width(),
                         std::max(c.iconHeight, metrics.height()));
    EXPECT_EQ(label.minimumSize(), expected);
    EXPECT_EQ(label.maximumSize(), expected);
    EXPECT_EQ(label.text(), c.text);

    // The icon is painted at the left edge, vertically centred.
    label.show();
    const QImage shot = label.grab().toImage();
    EXPECT_EQ(shot.pixelColor(0, (expected.height() - c.iconHeight) / 2 + c.iconHeight / 2),
              QColor(Qt::red));
}

INSTANTIATE_TEST_SUITE_P(Sizes, mVIconLabelTest,
                         ::testing::Values(IconLabelCase{16, 16, "Brackets"},
                                           IconLabelCase{24, 60, "A"}, IconLabelCase{8, 8, ""}),
                         [](const ::testing::TestParamInfo<IconLabelCase>& info)
                         {
                             const IconLabelCase& c = info.param;
                             return "Icon" + std::to_string(c.iconWidth) + "x" +
                                    std::to_string(c.iconHeight) + (c.text[0] ? c.text : "NoText");
                         });

// A cell too narrow for its text gives it whole as a tooltip, wrapped or not; a cell that
// shows its text whole gives none.
TEST(mVTextCellDelegateTest, OnlyACutCellHasATooltip)
{
    const QString name = QStringLiteral("上齿槽座点—鼻根点—下齿槽座点角");
    QStandardItemModel model;
    model.appendRow({new QStandardItem(name), new QStandardItem(QStringLiteral("SNA"))});
    QTableView table;
    table.setModel(&model);
    table.setItemDelegate(new mVTextCellDelegate(&table));
    table.setColumnWidth(0, QFontMetrics(table.font()).horizontalAdvance(name) / 3);
    table.setColumnWidth(1, 200);
    table.resize(400, 200);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    for (const bool wrap : {true, false})
    {
        table.setWordWrap(wrap);
        EXPECT_EQ(ToolTipOver(table, model.index(0, 0)), name) << wrap;
        EXPECT_EQ(ToolTipOver(table, model.index(0, 1)), QString()) << wrap;
    }
}

TEST(mVGuideWorkerTest, LabelsFollowTheOwner)
{
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    mVGuideWorker worker;
    worker.SetOwner(&owner);
    const QList<QLabel*> labels = owner.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    QLabel* tooltip = labels[0]->styleSheet().contains("255, 255, 0") ? labels[0] : labels[1];
    QLabel* wizard = tooltip == labels[0] ? labels[1] : labels[0];
    EXPECT_EQ(tooltip->styleSheet(), "QLabel{color:rgb(255, 255, 0);}");
    EXPECT_EQ(wizard->styleSheet(), "QLabel{color:rgb(128, 128, 0);}");
    EXPECT_EQ(tooltip->font().family(), "Microsoft YaHei");
    EXPECT_EQ(tooltip->font().pointSize(), 12);
    EXPECT_FALSE(tooltip->isVisible());
    EXPECT_FALSE(wizard->isVisible());

    worker.ShowTooltip(mVScreenPoint(30, 40), "A");
    const QSize first = tooltip->size();
    worker.ShowTooltip(mVScreenPoint(30, 40), "Pick a tooth, then its neighbour");
    EXPECT_TRUE(tooltip->isVisible());
    EXPECT_EQ(tooltip->text(), "Pick a tooth, then its neighbour");
    EXPECT_EQ(tooltip->pos(), QPoint(50, 40));
    EXPECT_EQ(tooltip->size(), first); // not adjusted to the longer text
    worker.HideTooltip();
    EXPECT_FALSE(tooltip->isVisible());

    worker.ShowWizard("Step 1: pick the midline");
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(wizard->pos(), QPoint(100, 100));
    EXPECT_EQ(wizard->width(),
              QFontMetrics(wizard->font()).boundingRect("Step 1: pick the midline").width());
    worker.HideWizard();
    EXPECT_FALSE(wizard->isVisible());
}

TEST(mVWaitCursorTest, NestedCursorsRestoreOneLevelEach)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    QApplication::setOverrideCursor(Qt::CrossCursor);
    {
        mVWaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            mVWaitCursor inner;
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QApplication::restoreOverrideCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}
} // namespace
