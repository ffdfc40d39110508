#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include "preview/seek_slider.h"
#include "preview_test_support.h"

namespace tarvex {
namespace {

// Counts the mouse and context-menu events that reach the slider's parent.
class CountingParent : public QWidget {
  public:
    int m_nMouseEvents = 0;
    int m_nContextMenus = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override { ++m_nMouseEvents; }
    void mouseReleaseEvent(QMouseEvent*) override { ++m_nMouseEvents; }
    void contextMenuEvent(QContextMenuEvent*) override { ++m_nContextMenus; }
};

class TestSlider : public CSeekSlider {
  public:
    using CSeekSlider::CSeekSlider;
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
        m_parent.setGeometry(100, 100, 500, 100);
        m_slider = new TestSlider(&m_parent);
        m_slider->setGeometry(20, 40, 400, 20);
        m_slider->setRange(0, 600);
        m_slider->setPageStep(100);
        m_slider->SetHeldFlag(&m_bHeld);
        m_parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_parent));
        // The flag as it stood whenever the release was reported.
        QObject::connect(m_slider, &CSeekSlider::released,
                         [this] { m_heldAtRelease.push_back(m_bHeld); });
    }

    CountingParent m_parent;
    TestSlider* m_slider = nullptr;
    int m_bHeld = 0;
    std::vector<int> m_heldAtRelease;
};

TEST_F(SeekSliderTest, PressSetsTheFlagAndTheReleaseClearsItBeforeReporting) {
    const QPoint handle = m_slider->HandleCentre();
    QTest::mousePress(m_slider, Qt::LeftButton, {}, handle);
    EXPECT_EQ(m_bHeld, 1);
    EXPECT_TRUE(m_heldAtRelease.empty());
    QTest::mouseRelease(m_slider, Qt::LeftButton, {}, handle);
    EXPECT_EQ(m_bHeld, 0);
    EXPECT_EQ(m_heldAtRelease, std::vector<int>{0});
}

TEST_F(SeekSliderTest, DragEndsInOneRelease) {
    const QPoint handle = m_slider->HandleCentre();
    QTest::mousePress(m_slider, Qt::LeftButton, {}, handle);
    // Sent to the slider itself: QTest would move the display's real pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, handle.y()),
                     QPointF(m_slider->mapToGlobal(QPoint(200, handle.y()))), Qt::LeftButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_slider, &move);
    EXPECT_EQ(m_bHeld, 1);
    QTest::mouseRelease(m_slider, Qt::LeftButton, {}, QPoint(200, handle.y()));
    EXPECT_GT(m_slider->value(), 200);
    EXPECT_LT(m_slider->value(), 400);
    EXPECT_EQ(m_heldAtRelease, std::vector<int>{0});
}

TEST_F(SeekSliderTest, ClickOnTheTrackPutsTheThumbThereAndEndsInOneRelease) {
    // Through the window system, at three quarters of the groove: the value follows the click,
    // not a page step (100).
    QTest::mouseClick(m_parent.windowHandle(), Qt::LeftButton, {},
                      m_slider->mapTo(&m_parent, QPoint(300, 10)));
    EXPECT_NEAR(m_slider->value(), 450, 15);
    EXPECT_EQ(m_heldAtRelease, std::vector<int>{0});
    EXPECT_EQ(m_bHeld, 0);
}

TEST_F(SeekSliderTest, KeyboardMovesReportNoRelease) {
    m_slider->setFocus();
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_PageUp, Qt::Key_End, Qt::Key_Home}) {
        const int before = m_slider->value();
        QTest::keyClick(m_slider, key);
        EXPECT_NE(m_slider->value(), before) << key;
    }
    EXPECT_TRUE(m_heldAtRelease.empty());
    EXPECT_EQ(m_bHeld, 0);
}

TEST_F(SeekSliderTest, OtherButtonsStayWithTheSliderAndMoveNothing) {
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(m_slider, button, {}, QPoint(300, 10));
    }
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(300, 10),
                                m_slider->mapToGlobal(QPoint(300, 10)));
    QApplication::sendEvent(m_slider, &menuEvent);
    EXPECT_EQ(m_parent.m_nMouseEvents, 0);
    EXPECT_EQ(m_parent.m_nContextMenus, 0);
    EXPECT_EQ(m_slider->value(), 0);
    EXPECT_TRUE(m_heldAtRelease.empty());
    EXPECT_EQ(m_bHeld, 0);
}

}  // namespace
}  // namespace tarvex
