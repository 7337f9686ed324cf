#include "common/fwTestHelpers.h"
#include "framework/mVCheckBox.h"
#include "framework/mVClickGuard.h"
#include "framework/mVGuideWorker.h"
#include "framework/mVIconLabel.h"
#include "framework/mVTextCellDelegate.h"
#include "framework/mVWaitCursor.h"
#include "kit/mVScreenPoint.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyleHints>
#include <QTableView>
#include <QTest>
#include <QWindow>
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

// A window whose button "first", once clicked, gives its place to the button "next" (as a row
// of buttons laid out from the shown ones does), and opens a popup beside it. The user's
// presses come through the window system interface with the stamps given.
class ClickGuardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(400, 200);
        first.setGeometry(20, 20, 80, 40);
        next.setGeometry(first.geometry());
        next.hide();
        popup.setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
        popup.resize(60, 30);
        QObject::connect(&first, &QPushButton::clicked,
                         [this]
                         {
                             first.hide();
                             next.show();
                         });
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        s_stamp += 100000; // far from every earlier test's presses
    }
    void OpenPopupOnFirst()
    {
        QObject::connect(&first, &QPushButton::clicked,
                         [this]
                         {
                             popup.move(window.mapToGlobal(QPoint(200, 120)));
                             popup.show();
                         });
    }

    // A press and a release at the point, the press ms after the last one.
    void ClickAfter(int ms, QPoint at)
    {
        s_stamp += ms;
        Send(QEvent::MouseButtonPress, at, s_stamp);
        Send(QEvent::MouseButtonRelease, at, s_stamp + 1);
    }
    // Two clicks at the point, their presses a few ms apart: Qt makes a double-click of them.
    void DoubleClickAt(QPoint at)
    {
        ClickAfter(1, at);
        ClickAfter(3, at);
    }
    QPoint FirstCentre() const { return first.geometry().center(); }
    static int Interval() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

    QWidget window;
    QPushButton first{QStringLiteral("first"), &window};
    QPushButton next{QStringLiteral("next"), &window};
    QWidget popup;

    static inline int s_stamp = 1000;

private:
    void Send(QEvent::Type type, QPoint at, int stamp)
    {
        QWindow* handle = window.windowHandle();
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        qt_handleMouseEvent(handle, at, handle->mapToGlobal(at), held, Qt::LeftButton, type, {},
                            stamp);
        QApplication::processEvents();
    }
};

// The probe first: unguarded, the double-click's second click reaches the button that took
// the first one's place.
TEST_F(ClickGuardTest, UnguardedTheReplacingButtonTakesTheSecondClick)
{
    QSignalSpy firstClicked(&first, &QPushButton::clicked);
    QSignalSpy nextClicked(&next, &QPushButton::clicked);
    DoubleClickAt(FirstCentre());
    EXPECT_EQ(firstClicked.size(), 1);
    EXPECT_EQ(nextClicked.size(), 1);
}

// Guarded, the button that a click brought under the pointer takes nothing of its
// double-click; a click later than the interval, or a quick one elsewhere, it takes.
TEST_F(ClickGuardTest, TheReplacingButtonTakesNoPartOfTheDoubleClick)
{
    mVClickGuard::Guard(&next);
    QSignalSpy firstClicked(&first, &QPushButton::clicked);
    QSignalSpy nextClicked(&next, &QPushButton::clicked);
    QSignalSpy nextPressed(&next, &QPushButton::pressed);
    DoubleClickAt(FirstCentre());
    EXPECT_EQ(firstClicked.size(), 1);
    EXPECT_EQ(nextPressed.size(), 0);
    EXPECT_EQ(nextClicked.size(), 0);

    ClickAfter(Interval() + 1, FirstCentre());
    EXPECT_EQ(nextClicked.size(), 1) << "a later click on the button is lost";

    // Brought up again, a quick click on it away from the bringing click's point is the user's.
    next.hide();
    first.show();
    ClickAfter(Interval() + 1, FirstCentre());
    ASSERT_TRUE(next.isVisible());
    ClickAfter(Interval() / 4, FirstCentre() + QPoint(30, 0));
    EXPECT_EQ(nextClicked.size(), 2) << "a quick click elsewhere on the button is lost";
}

// A guarded popup that a click opens stays open through the rest of that double-click; a
// later click outside closes it, as a popup closes.
TEST_F(ClickGuardTest, APopupStaysOpenThroughTheDoubleClickThatOpenedIt)
{
    OpenPopupOnFirst();
    mVClickGuard::Guard(&popup);
    DoubleClickAt(FirstCentre());
    EXPECT_TRUE(popup.isVisible()) << "the double-click that opened the popup closed it";
    ClickAfter(Interval() + 1, FirstCentre());
    EXPECT_FALSE(popup.isVisible());
}

// A press the program sends itself is never held back.
TEST_F(ClickGuardTest, AProgramsOwnPressIsTaken)
{
    mVClickGuard::Guard(&next);
    QSignalSpy nextClicked(&next, &QPushButton::clicked);
    ClickAfter(1, FirstCentre());
    ASSERT_TRUE(next.isVisible());
    const QPoint at = next.rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, at, next.mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(static_cast<ulong>(s_stamp + 2));
    QApplication::sendEvent(&next, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, next.mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(static_cast<ulong>(s_stamp + 3));
    QApplication::sendEvent(&next, &release);
    EXPECT_EQ(nextClicked.size(), 1);
}
} // namespace
