/*
 * Drives a slider with simulated mouse and key input and watches its value, whether it is held
 * down, and what it reports. The fixture puts it in a parent that counts the events the slider
 * lets through, and notes at each reported release whether the slider was still down. A press, a
 * drag or a click on the track must end in exactly one report, made after the slider has let go,
 * while keys move it without any. The parent is shown and exposed before a test begins, because
 * one click goes through its native window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "widgets/seek_slider.h"
#include "preview_test_support.h"

namespace tarvex {
namespace {

// Counts the mouse and context-menu events that reach the slider's parent.
class CountingParent : public QWidget {
  public:
    // Qt hands a mouse or context-menu event that a child ignores on to its parent, so a count
    // above 0 means the slider did not keep it.
    int mouseEvents = 0;
    int contextMenus = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override { ++mouseEvents; }
    void mouseReleaseEvent(QMouseEvent*) override { ++mouseEvents; }
    void contextMenuEvent(QContextMenuEvent*) override { ++contextMenus; }
};

// A subclass is needed because initStyleOption() is protected. The style is asked where the handle
// is, so the tests hold for any handle size.
class TestSlider : public SeekSlider {
  public:
    using SeekSlider::SeekSlider;
    QPoint HandleCentre() {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this)
            .center();
    }
};

class SeekSliderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        parent_.setGeometry(100, 100, 500, 100);
        // Owned by parent_, which deletes it as its child.
        slider_ = new TestSlider(&parent_);
        slider_->setGeometry(20, 40, 400, 20);
        slider_->setRange(0, 600);
        slider_->setPageStep(100);
        parent_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
        // Whether the slider was down whenever the release was reported.
        QObject::connect(slider_, &SeekSlider::released,
                         [this] { heldAtRelease_.push_back(slider_->isSliderDown()); });
    }

    CountingParent parent_;
    TestSlider* slider_ = nullptr;
    // One entry for each report, so comparing the whole list checks both the number of releases
    // and the state at each.
    std::vector<bool> heldAtRelease_;
};

TEST_F(SeekSliderTest, PressHoldsTheSliderDownAndTheReleaseLetsGoBeforeReporting) {
    const QPoint handle = slider_->HandleCentre();
    QTest::mousePress(slider_, Qt::LeftButton, {}, handle);
    EXPECT_TRUE(slider_->isSliderDown());
    EXPECT_TRUE(heldAtRelease_.empty());
    QTest::mouseRelease(slider_, Qt::LeftButton, {}, handle);
    EXPECT_FALSE(slider_->isSliderDown());
    EXPECT_EQ(heldAtRelease_, std::vector<bool>{false});
}

TEST_F(SeekSliderTest, DragEndsInOneRelease) {
    const QPoint handle = slider_->HandleCentre();
    QTest::mousePress(slider_, Qt::LeftButton, {}, handle);
    // Sent to the slider itself: QTest would move the display's real pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, handle.y()),
                     QPointF(slider_->mapToGlobal(QPoint(200, handle.y()))), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(slider_, &move);
    EXPECT_TRUE(slider_->isSliderDown());
    QTest::mouseRelease(slider_, Qt::LeftButton, {}, QPoint(200, handle.y()));
    // x = 200 is the middle of the 400 pixels, so the value should be near 300. The wide bounds
    // leave room for the handle's width, which differs between styles.
    EXPECT_GT(slider_->value(), 200);
    EXPECT_LT(slider_->value(), 400);
    EXPECT_EQ(heldAtRelease_, std::vector<bool>{false});
}

TEST_F(SeekSliderTest, ClickOnTheTrackPutsTheThumbThereAndEndsInOneRelease) {
    // Through the window system, at three quarters of the groove: the value follows the click,
    // not a page step (100).
    QTest::mouseClick(parent_.windowHandle(), Qt::LeftButton, {},
                      slider_->mapTo(&parent_, QPoint(300, 10)));
    // 300 of 400 pixels is three quarters, and three quarters of 600 is 450. The 15 units either
    // way are about 10 pixels, for the handle's width.
    EXPECT_NEAR(slider_->value(), 450, 15);
    EXPECT_EQ(heldAtRelease_, std::vector<bool>{false});
    EXPECT_FALSE(slider_->isSliderDown());
}

TEST_F(SeekSliderTest, KeyboardMovesReportNoRelease) {
    slider_->setFocus();
    // The order matters, as each key must change the value: Right leaves 0, PageUp goes further,
    // End goes to 600 and Home returns to 0. Home first would find the slider already there.
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
        const int before = slider_->value();
        QTest::keyClick(slider_, key);
        EXPECT_NE(slider_->value(), before) << key;
    }
    EXPECT_TRUE(heldAtRelease_.empty());
    EXPECT_FALSE(slider_->isSliderDown());
}

TEST_F(SeekSliderTest, OtherButtonsStayWithTheSliderAndMoveNothing) {
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(slider_, button, {}, QPoint(300, 10));
    }
    // Sent separately from the clicks, so that the slider's handling of this event is checked in
    // its own right.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(300, 10),
                                slider_->mapToGlobal(QPoint(300, 10)));
    QApplication::sendEvent(slider_, &menuEvent);
    EXPECT_EQ(parent_.mouseEvents, 0);
    EXPECT_EQ(parent_.contextMenus, 0);
    // A left click at this same spot would have moved the value to about 450.
    EXPECT_EQ(slider_->value(), 0);
    EXPECT_TRUE(heldAtRelease_.empty());
    EXPECT_FALSE(slider_->isSliderDown());
}

}  // namespace
}  // namespace tarvex
