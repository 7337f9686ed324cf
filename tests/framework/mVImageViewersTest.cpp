// Image viewers and editing widgets: the image label's fit, zoom and pan, the image view's
// fit and page hosting, hover highlighting of the graphics items, the layer form's tree and
// the range slider's handles; each drag (the pan, the picture, the handles) cut by a wait.
#include "common/HeldWait.h"
#include "common/fwTestHelpers.h"
#include "framework/mVForm.h"
#include "framework/mVGraphicItem.h"
#include "framework/mVImageLabel.h"
#include "framework/mVImageView.h"
#include "framework/mVLayerForm.h"
#include "framework/mVPage.h"
#include "framework/mVRangeSlider.h"
#include "framework/mVToolbar.h"

#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
QPixmap Picture(int width, int height)
{
    QPixmap pixmap(width, height);
    // A new pixmap's content is undefined until it is filled.
    pixmap.fill(Qt::darkGreen);
    return pixmap;
}

void Wheel(QWidget& widget, const QPoint& at, int delta)
{
    // A delta of 120 is one notch of a common wheel. The global position is derived from the local
    // one so that both name the same point.
    QWheelEvent event(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

void Mouse(QWidget& widget, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
           Qt::MouseButtons buttons)
{
    // For a move, button must be NoButton and the held ones go in buttons. This constructor takes
    // the global position from the real cursor, so code under test that reads it would not see the
    // point passed here.
    QMouseEvent event(type, at, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// --- image label --------------------------------------------------------------------------

class ImageLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        label.resize(400, 400);
        // The fit takes the smaller ratio: 400 / 1000 = 0.4 against 400 / 500 = 0.8. The picture
        // is then 400 x 200, which leaves 100 px above and below.
        label.setImage(Picture(1000, 500));
    }
    mVImageLabel label;
};

TEST_F(ImageLabelTest, FirstPictureIsFittedAndCentred)
{
    EXPECT_DOUBLE_EQ(label.GetScale(), 0.4);
    EXPECT_EQ(label.GetOffset(), QPointF(0, 100));
    // Later pictures keep the view; a null one shows nothing and changes nothing.
    label.setImage(Picture(10, 10));
    EXPECT_DOUBLE_EQ(label.GetScale(), 0.4);
    label.setImage(QPixmap());
    EXPECT_DOUBLE_EQ(label.GetScale(), 0.4);
    EXPECT_EQ(label.GetOffset(), QPointF(0, 100));
}

TEST_F(ImageLabelTest, ZoomKeepsThePixelUnderTheCursorAndStopsAtItsLimits)
{
    // At scale 0.4 and offset (0, 100) this point is image pixel (750, 250). After one notch the
    // picture is 460 px wide, and x offset 300 - 750 * 0.46 = -45 keeps that pixel in place
    // without baring an edge.
    const QPoint cursor(300, 200);
    QPointF before;
    ASSERT_TRUE(label.ConvertWidgetPosToImage(cursor, before));
    Wheel(label, cursor, 120);
    EXPECT_DOUBLE_EQ(label.GetScale(), 0.4 * 1.15);
    QPointF after;
    ASSERT_TRUE(label.ConvertWidgetPosToImage(cursor, after));
    EXPECT_NEAR(after.x(), before.x(), 1e-9);
    // From 0.4, about 35 notches of 1.15 reach 50, so 60 more run well into the limit.
    for (int i = 0; i < 60; ++i)
        Wheel(label, cursor, 120);
    EXPECT_DOUBLE_EQ(label.GetScale(), 50.0);
    const QPointF offset = label.GetOffset();
    // At the limit a further notch must not shift the offset either, or the picture would creep
    // while its scale stands still.
    Wheel(label, cursor, 120);
    EXPECT_EQ(label.GetOffset(), offset);
    for (int i = 0; i < 80; ++i)
        Wheel(label, cursor, -120);
    EXPECT_DOUBLE_EQ(label.GetScale(), 0.05);
    // Smaller than the label: centred on both axes.
    EXPECT_DOUBLE_EQ(label.GetOffset().x(), (400 - 1000 * 0.05) / 2);
    // The picture is now 50 x 25, so the offsets are 175 and 187.5.
    EXPECT_DOUBLE_EQ(label.GetOffset().y(), (400 - 500 * 0.05) / 2);
}

TEST_F(ImageLabelTest, RightDragOfASmallerPictureKeepsItCentred)
{
    Mouse(label, QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton, Qt::RightButton);
    // At the fitted scale the picture is 400 x 200, no larger than the label on either axis, so
    // there is no room to pan and the move by (60, -50) is absorbed.
    Mouse(label, QEvent::MouseMove, QPoint(260, 150), Qt::NoButton, Qt::RightButton);
    Mouse(label, QEvent::MouseButtonRelease, QPoint(260, 150), Qt::RightButton, Qt::NoButton);
    EXPECT_EQ(label.GetOffset(), QPointF(0, 100));
}

// A pan moves only while the right button is down: when its release went elsewhere (a wait
// began), a move without it ends the pan, and a later move with the button held, with no
// press of its own, pans nothing.
TEST_F(ImageLabelTest, APanEndsAtAMoveWithoutItsButton)
{
    // Five notches give 0.4 * 1.15^5, about 0.80, so the picture is about 804 x 402: wider than
    // the label by some 400 px, enough for the 30 px steps below.
    for (int i = 0; i < 5; ++i)
        Wheel(label, QPoint(200, 200), 120);
    Mouse(label, QEvent::MouseButtonPress, QPoint(200, 200), Qt::RightButton, Qt::RightButton);
    Mouse(label, QEvent::MouseMove, QPoint(170, 200), Qt::NoButton, Qt::RightButton);
    const QPointF panned = label.GetOffset();
    ASSERT_NE(panned, QPointF(0, 100));
    Mouse(label, QEvent::MouseMove, QPoint(140, 200), Qt::NoButton, Qt::NoButton);
    Mouse(label, QEvent::MouseMove, QPoint(110, 200), Qt::NoButton, Qt::RightButton);
    EXPECT_EQ(label.GetOffset(), panned);
}

TEST_F(ImageLabelTest, WidgetToImageIncludesTheBottomRightCorner)
{
    QPointF out;
    // The fitted picture covers x 0 to 400 and y 100 to 300, both ends included. Point 401 would
    // map to image x 1002.5, past the width of 1000, and is refused.
    EXPECT_TRUE(label.ConvertWidgetPosToImage(QPoint(400, 300), out));
    EXPECT_EQ(out, QPointF(1000, 500));
    EXPECT_FALSE(label.ConvertWidgetPosToImage(QPoint(401, 300), out));
    EXPECT_EQ(label.ConvertImagePosToWidget(QPointF(500, 250)), QPoint(200, 200));
}

TEST(ImageLabel, ResetOnAZeroSizeLabelChangesNothing)
{
    mVImageLabel label;
    // A minimum size would clamp the resize below, and the label would not reach zero.
    label.setMinimumSize(0, 0);
    label.resize(0, 0);
    label.setImage(Picture(100, 100));
    // Fitting into zero pixels would give scale 0, which cannot be inverted to map positions back,
    // so the starting scale and offset must stay.
    EXPECT_DOUBLE_EQ(label.GetScale(), 1.0);
    EXPECT_EQ(label.GetOffset(), QPointF(0, 0));
}

// --- image view ---------------------------------------------------------------------------

class CountingPage : public mVPage
{
public:
    // The counter belongs to the test and must outlive the page, since the destructor writes to
    // it; a count kept in the page could not be read after deletion.
    explicit CountingPage(int* deleted) : mVPage(7), m_deleted(deleted) {}
    ~CountingPage() override { ++*m_deleted; }
    void Initialize() override { ++initialized; }
    void MousePressCallback(const mVScreenPoint&, Qt::MouseButton) override { ++presses; }
    int initialized = 0;
    int presses = 0;

private:
    int* m_deleted;
};

TEST(ImageView, PictureIsFittedIntoTheSceneAndTheWheelScales)
{
    mVImageView view;
    view.resize(800, 600);
    view.show();
    // Delivers the pending show and resize events, so the view has its final size before the
    // picture is fitted.
    QApplication::processEvents();
    view.SetImage(Picture(400, 400));
    ASSERT_NE(view.GetItem(), nullptr);
    // The smaller ratio wins: 600 / 400 = 1.5 against 800 / 400 = 2. The picture becomes 600 x
    // 600, and (800 - 600) / 2 = 100 centres it across.
    EXPECT_DOUBLE_EQ(view.GetItem()->scale(), 1.5);
    EXPECT_EQ(view.GetItem()->pos(), QPointF(100, 0));
    // A graphics view takes its mouse and wheel input through its viewport, so the events go
    // there. The zoom shows up in the view's transform, not in the item's scale.
    Wheel(*view.viewport(), QPoint(10, 10), 120);
    EXPECT_NEAR(view.transform().m11(), 1.1, 1e-12);
    EXPECT_EQ(view.GetHitItem(true), nullptr);
}

TEST(ImageView, ActivePageIsOwnedAndSettingItAgainKeepsIt)
{
    // Declared outside the block so that it is still there when the view's destructor deletes the
    // last page.
    int deleted = 0;
    {
        mVImageView view;
        auto* page = new CountingPage(&deleted);
        view.SetActivePage(page);
        EXPECT_EQ(page->initialized, 1);
        view.SetActivePage(page); // the Part would delete it and then use it
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(view.GetActivePage(), page);
        view.show();
        QApplication::processEvents();
        Mouse(*view.viewport(), QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton,
              Qt::LeftButton);
        EXPECT_EQ(page->presses, 1);
        // Replacing the page deletes the old one at once; the new one is deleted with the view,
        // which brings the count to 2.
        view.SetActivePage(new CountingPage(&deleted));
        EXPECT_EQ(deleted, 1);
    }
    EXPECT_EQ(deleted, 2);
}

// --- graphics items -----------------------------------------------------------------------

class LimitedPoint : public mVGraphicPoint
{
public:
    // Caps x at 50 and lets y through, so a position of (80, 5) shows in one step that the limit
    // was applied and that the other axis is untouched.
    QPointF LimitPositionChange(const QPointF& position) const override
    {
        return QPointF(std::min(position.x(), 50.0), position.y());
    }
};

TEST(GraphicItems, GeometryHoverAndPositionLimit)
{
    mVGraphicLine line;
    // The item sits at the first point and its rectangle is local to it. The second point is (-6,
    // 10) from there, so the rectangle must be normalised to start at x -6 with a positive width.
    line.SetInfo(QPointF(10, 20), QPointF(4, 30));
    EXPECT_EQ(line.pos(), QPointF(10, 20));
    EXPECT_EQ(line.boundingRect(), QRectF(-6, 0, 6, 10));
    mVGraphicPoint point;
    EXPECT_EQ(point.boundingRect(), QRectF(-5, -5, 10, 10));

    QGraphicsScene scene;
    auto* limited = new LimitedPoint;
    // The scene takes ownership and deletes the item. The item must also be in the scene before
    // sendEvent below, which delivers to the scene's own items.
    scene.addItem(limited);
    limited->SetInfo(QPointF(80, 5));
    EXPECT_EQ(limited->pos(), QPointF(50, 5));
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    scene.sendEvent(limited, &enter);
    // Hovering is expressed as selection, so entering selects the item and leaving clears it.
    EXPECT_TRUE(limited->isSelected());
    QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
    scene.sendEvent(limited, &leave);
    EXPECT_FALSE(limited->isSelected());
}

// --- layer form ---------------------------------------------------------------------------

class LayerTabView : public RecordingTabView
{
public:
    // Records each id in order, so the test can check both which clicks arrived and that no others
    // did.
    void ProcessLayerFormEvent(int id) override { events.push_back(id); }
    std::vector<int> events;
};

TEST(LayerForm, GroupsItemsAndClicksReachTheOwningTabView)
{
    LayerTabView tab;
    auto* form = new mVLayerForm(&tab);
    // The tree built here has three top-level rows: the loose item, Teeth holding ids 1 and 2, and
    // Shared holding id 3. An item goes under the group added last, and one name may serve both an
    // item and a group.
    form->AddItem("loose", 9, true); // before any group: top level
    form->AddGroup("Teeth");
    form->AddItem("Upper", 1, true);
    form->AddItem("Shared", 2, false);
    form->AddGroup("Shared");
    form->AddItem("Lower", 3, false);
    EXPECT_EQ(form->topLevelItemCount(), 3);
    EXPECT_TRUE(form->IsChecked(9));
    EXPECT_TRUE(form->IsChecked(1));
    EXPECT_FALSE(form->IsChecked(2));
    // An unknown id reads as unchecked rather than failing.
    EXPECT_FALSE(form->IsChecked(42));
    form->SetChecked(2, true);
    EXPECT_TRUE(form->IsChecked(2));
    form->SetEnabled(3, false);
    form->SetChecked(42, true); // unknown: ignored

    form->HideItem("Teeth", true);
    const QTreeWidgetItem* teeth = form->topLevelItem(1);
    EXPECT_TRUE(teeth->isHidden());
    // Hiding a heading also marks its children hidden, not just the heading's own row.
    EXPECT_TRUE(teeth->child(0)->isHidden());
    EXPECT_TRUE(teeth->child(1)->isHidden());
    form->HideItem("Teeth", false);
    form->HideItem("Shared", true); // the item under Teeth comes first in tree order
    EXPECT_TRUE(teeth->child(1)->isHidden());
    EXPECT_FALSE(form->topLevelItem(2)->isHidden());

    // Emitting the tree's signal stands in for a mouse click and needs no shown window.
    emit form->itemClicked(teeth->child(0), 0);
    emit form->itemClicked(const_cast<QTreeWidgetItem*>(teeth), 0); // a heading: ignored
    EXPECT_EQ(tab.events, std::vector<int>{1});
}

// --- range slider -------------------------------------------------------------------------

TEST(RangeSlider, HandlesGrabWithinNinePixelsAndNeverCross)
{
    mVRangeSlider slider;
    // The track is inset by 10 px at each side, so value v lies at x = 10 + 2 * v and the low
    // handle starts at x = 10.
    slider.resize(220, 30); // track 200 px: value 0..100 at 2 px a step
    slider.setRange(0, 100);
    QSignalSpy changed(&slider, &mVRangeSlider::valueChanged);
    QSignalSpy finished(&slider, &mVRangeSlider::dragFinished);

    Mouse(slider, QEvent::MouseButtonPress, QPoint(10 - 10, 15), Qt::LeftButton, Qt::LeftButton);
    Mouse(slider, QEvent::MouseMove, QPoint(50, 15), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(changed.isEmpty()) << "10 px away grabs nothing";
    Mouse(slider, QEvent::MouseButtonRelease, QPoint(50, 15), Qt::LeftButton, Qt::NoButton);
    // A release that ends no drag must not report one as finished.
    EXPECT_TRUE(finished.isEmpty());

    // Nine pixels off still grabs. The handle then follows the cursor itself, without keeping the
    // 9 px offset: x 110 gives (110 - 10) / 2 = 50.
    Mouse(slider, QEvent::MouseButtonPress, QPoint(10 + 9, 15), Qt::LeftButton, Qt::LeftButton);
    Mouse(slider, QEvent::MouseMove, QPoint(110, 15), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0), (QList<QVariant>{50, 100}));
    // Past the track's end the low handle is held at the high value of 100, so the two may meet
    // but not swap.
    Mouse(slider, QEvent::MouseMove, QPoint(400, 15), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(changed.at(1), (QList<QVariant>{100, 100})) << "stops at the high value";
    Mouse(slider, QEvent::MouseButtonRelease, QPoint(400, 15), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(finished.size(), 1);
}

// One slider with no usable track or span. With 10 px taken at each side, width 20 leaves a track
// of 0 and width 3 a negative one, while a range of 5 to 5 has no span; mapping between pixels and
// values would divide by zero or run backwards.
struct DegenerateSlider
{
    const char* name;
    int width;
    int minimum;
    int maximum;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const DegenerateSlider& c, std::ostream* os)
{
    *os << c.name;
}

class RangeSliderDegenerate : public ::testing::TestWithParam<DegenerateSlider>
{
};

TEST_P(RangeSliderDegenerate, IgnoresPressesAndPaints)
{
    mVRangeSlider slider;
    // Lifts any minimum width, which would otherwise widen the narrow cases and defeat them.
    slider.setMinimumSize(0, 30);
    slider.resize(GetParam().width, 30);
    slider.setRange(GetParam().minimum, GetParam().maximum);
    QSignalSpy changed(&slider, &mVRangeSlider::valueChanged);
    // Aims at x 10, where the low handle of a usable slider stands, so a grab would happen if the
    // slider accepted one.
    Mouse(slider, QEvent::MouseButtonPress, QPoint(10, 15), Qt::LeftButton, Qt::LeftButton);
    Mouse(slider, QEvent::MouseMove, QPoint(12, 15), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(changed.isEmpty());
    // Keeps the target at least 1 x 1, because a null pixmap cannot be painted on.
    QPixmap target(slider.size().expandedTo(QSize(1, 1)));
    // There is no expectation on the pixels: the check is that painting gets through the same
    // degenerate geometry.
    slider.render(&target);
}

const DegenerateSlider kDegenerate[] = {
    {"EmptyRange", 200, 5, 5}, {"Width20", 20, 0, 100}, {"Width3", 3, 0, 100}};
// GoogleTest requires these names to be unique and made of letters, digits and, at most,
// underscores.
INSTANTIATE_TEST_SUITE_P(Sliders, RangeSliderDegenerate, ::testing::ValuesIn(kDegenerate),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RangeSlider, WideRangeComputesWithoutOverflow)
{
    mVRangeSlider slider;
    slider.resize(1020, 30);
    // The span of 4,000,000,000 does not fit a signed 32-bit int. Over a 1000 px track one pixel
    // is 4,000,000, so x 510 is 500 px along and gives -2,000,000,000 + 2,000,000,000 = 0.
    slider.setRange(-2000000000, 2000000000);
    QSignalSpy changed(&slider, &mVRangeSlider::valueChanged);
    Mouse(slider, QEvent::MouseButtonPress, QPoint(10, 15), Qt::LeftButton, Qt::LeftButton);
    Mouse(slider, QEvent::MouseMove, QPoint(510, 15), Qt::NoButton, Qt::LeftButton);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 0);
}

// --- a drag cut by a wait -----------------------------------------------------------------

// The dragging widgets side by side in one shown window; the label zoomed in, so that its
// picture has room to pan.
struct DragsWindow
{
    DragsWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        // Fixed sizes keep the layout from stretching the widgets, since the press points and fits
        // below count on these dimensions.
        label->setFixedSize(400, 200);
        view->setFixedSize(400, 300);
        slider->setFixedSize(400, 30);
        // Adding to the window's layout makes the window the widget's parent, so it deletes all
        // three and the raw pointers need no cleanup.
        layout->addWidget(label);
        layout->addWidget(view);
        layout->addWidget(slider);
        window.show();
        // Stored rather than asserted, because GoogleTest's fatal assertions cannot be used in a
        // constructor; the test checks it first.
        exposed = QTest::qWaitForWindowExposed(&window);
        // Set after the window is exposed, so the fit sees the final size: 0.4 for a 400 x 200
        // label. Five notches then make the picture about 804 x 402.
        label->setImage(Picture(1000, 500));
        for (int i = 0; i < 5; ++i)
            Wheel(*label, QPoint(200, 100), 120);
        view->SetImage(Picture(400, 400));
    }
    // A point of widget in the window, where a user's press comes through the window.
    QPoint In(const QWidget* widget, QPoint at) const { return widget->mapTo(&window, at); }

    QWidget window;
    mVImageLabel* label = new mVImageLabel;
    mVImageView* view = new mVImageView;
    mVRangeSlider* slider = new mVRangeSlider;
    bool exposed = false;
};

// One widget's drag: where its press comes, which way the mouse goes with which button, and
// what the drag moves.
struct DragKind
{
    const char* name;
    // A function rather than a fixed point, as the place in the window is known once the layout
    // has run. The lambdas in the table capture nothing, so they convert to plain function
    // pointers.
    QPoint (*pressAt)(const DragsWindow&);
    // Has to lead to where the widget has room, so the low handle is sent right and the high
    // handle left; the other way they would be stuck at the track's ends.
    QPoint step;
    Qt::MouseButton button;
    // Returns every coordinate the drag could change as plain numbers, so states of quite
    // different widgets can be compared with ==.
    std::vector<double> (*moved)(const DragsWindow&);
};

const DragKind kDragKinds[] = {
    {"ImagePan", [](const DragsWindow& w) { return w.In(w.label, QPoint(200, 100)); },
     QPoint(-5, 0), Qt::RightButton,
     [](const DragsWindow& w) -> std::vector<double> {
         return {w.label->GetOffset().x(), w.label->GetOffset().y()};
     }},
    // The picture, fitted at three quarters and centred, under the middle of the view.
    {"ImageViewPicture", [](const DragsWindow& w) { return w.In(w.view, QPoint(200, 150)); },
     QPoint(5, 0), Qt::LeftButton,
     [](const DragsWindow& w) -> std::vector<double> {
         return {w.view->GetItem()->pos().x(), w.view->GetItem()->pos().y()};
     }},
    // The handles of the range 0..100 at the track's ends, 10 px in from the slider's edges.
    {"RangeLowHandle", [](const DragsWindow& w) { return w.In(w.slider, QPoint(10, 15)); },
     QPoint(5, 0), Qt::LeftButton,
     [](const DragsWindow& w) -> std::vector<double> {
         // Both ends are read, so a change to the other handle would be noticed too.
         return {double(w.slider->GetLow()), double(w.slider->GetHigh())};
     }},
    {"RangeHighHandle", [](const DragsWindow& w) { return w.In(w.slider, QPoint(390, 15)); },
     QPoint(-5, 0), Qt::LeftButton,
     [](const DragsWindow& w) -> std::vector<double> {
         return {double(w.slider->GetLow()), double(w.slider->GetHigh())};
     }},
};

class DragCutByAWaitTest : public ::testing::TestWithParam<std::tuple<DragKind, test_common::LetGo>>
{
};

// Pressed, dragged, then a wait begins; the mouse goes on and the button is let go during the
// wait or after it, and the mouse moves on with no button: what the drag moved stays where the
// wait found it.
TEST_P(DragCutByAWaitTest, EndsWhereItStood)
{
    // Structured bindings give names to the two halves of the parameter: the kind of drag and when
    // the button is let go.
    const auto& [kind, letGo] = GetParam();
    DragsWindow widgets;
    ASSERT_TRUE(widgets.exposed);
    const std::vector<double> before = kind.moved(widgets);
    // The drag is aimed at the native window, with the press point in window coordinates, so
    // events find the widget as a user's would. windowHandle() is null until the window has been
    // created, which showing it ensured.
    const test_common::Drag drag{widgets.window.windowHandle(), kind.pressAt(widgets), kind.step,
                                 kind.button};
    const QPoint dragged = test_common::PressAndDrag(drag);
    const std::vector<double> cut = kind.moved(widgets);
    // Without this check a drag that never started would pass, since nothing would have moved
    // after the wait either.
    ASSERT_NE(cut, before) << "the drag moved nothing before the wait";
    ASSERT_TRUE(test_common::CutByAWait(drag, dragged, letGo)) << "the download never waited";
    // Exact equality is meant: no tolerance, as even one step taken after the cut would be a
    // failure.
    EXPECT_EQ(kind.moved(widgets), cut);
}

// Crosses the four kinds with the two moments of letting go, which makes eight tests.
INSTANTIATE_TEST_SUITE_P(Drags, DragCutByAWaitTest,
                         ::testing::Combine(::testing::ValuesIn(kDragKinds),
                                            ::testing::Values(test_common::LetGo::InTheWait,
                                                              test_common::LetGo::AfterTheWait)),
                         [](const auto& info)
                         {
                             // The drag's name comes first and the moment second, so the name of a
                             // failing test tells both.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    test_common::NameOf(std::get<1>(info.param));
                         });
} // namespace
