// The preview window on real libmpv in full screen: placing, the clicks that hide and show the
// main window, the cursor.
#include "preview_window_fixture.h"

namespace tarvex::preview_test {
namespace {

// ---- Full screen ----

TEST_F(PreviewWindowTest, FullScreenPlacesTheVideoAndEscapeRestores) {
    ASSERT_TRUE(Open(Media().video));
    const QRect windowed = Window().geometry();
    const QRect screen = Window().screen()->geometry();

    // Escape in a window does nothing.
    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_FALSE(Preview().IsFullScreenShown());
    EXPECT_EQ(Window().geometry(), windowed);

    ASSERT_TRUE(Preview().SwitchFullScreen());
    EXPECT_TRUE(Preview().IsFullScreenShown());
    EXPECT_TRUE(Preview().IsMainWindowShown());
    EXPECT_TRUE(Timer(Preview(), "cursorCheck").isActive());
    EXPECT_TRUE(WaitFor([&] { return Window().geometry() == screen; }));
    EXPECT_EQ(Video().geometry(), FullScreenVideoRect(kClipSize, screen.size()));

    Preview().PrepareContextMenu();
    EXPECT_TRUE(MenuActions(*Preview().ContextMenu())[IDM_PREVIEW_FULL_SCREEN]->isChecked());

    // The release of an Escape that closed the context menu: the menu's, full screen stays.
    QTest::keyRelease(&Video(), Qt::Key_Escape);
    EXPECT_TRUE(Preview().IsFullScreenShown());

    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_FALSE(Preview().IsFullScreenShown());
    EXPECT_FALSE(Timer(Preview(), "cursorCheck").isActive());
    EXPECT_TRUE(WaitFor([&] { return Window().geometry() == windowed; }));
    EXPECT_EQ(Video().geometry(), Window().rect());
    EXPECT_TRUE(Window().isVisible());
    EXPECT_TRUE(host_.isVisible());

    // "Normal size" leaves full screen too.
    ASSERT_TRUE(Preview().SwitchFullScreen());
    MenuActions(*Preview().ContextMenu())[IDM_PREVIEW_NORMAL_SIZE]->trigger();
    EXPECT_FALSE(Preview().IsFullScreenShown());
    EXPECT_TRUE(WaitFor([&] { return Window().geometry() == windowed; }));
}

// A mouse move delivered to the widget itself: QTest moves the display's real pointer, whose
// events go to whatever window lies on top, perhaps another test's.
void MoveMouse(QWidget& widget, QPoint pos) {
    QMouseEvent move(QEvent::MouseMove, pos, widget.mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

bool StaysOnTop(QWidget& widget) {
    return widget.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
}

// Out of sight: minimized, never hidden, so that its native window and its place live on.
bool InSight(const QWidget& widget) {
    return widget.isVisible() && !widget.isMinimized();
}

TEST_F(PreviewWindowTest, FullScreenClicksHideAndShowTheMainWindow) {
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(Preview().SwitchFullScreen());
    const WId nativeWindow = host_.windowHandle()->winId();
    const QPoint place = host_.pos();

    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(InSight(host_));
    EXPECT_FALSE(Preview().IsMainWindowShown());
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(InSight(host_));
    EXPECT_TRUE(StaysOnTop(host_));
    EXPECT_TRUE(Preview().IsMainWindowShown());

    // A right click's menu puts the toggle back to "hide next".
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(InSight(host_));
    QTest::mouseClick(&Video(), Qt::RightButton, {}, QPoint(100, 100));
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
    }));
    menu->close();
    EXPECT_TRUE(Preview().IsMainWindowShown());
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(InSight(host_));

    // Closing from full screen brings the main window back, the same window at the same place.
    Preview().Close();
    EXPECT_TRUE(InSight(host_));
    EXPECT_EQ(host_.windowHandle()->winId(), nativeWindow);
    EXPECT_EQ(host_.pos(), place);
}

TEST_F(PreviewWindowTest, FullScreenClickHidesAModalMainWindowWithoutEndingItsRun) {
    QDialog dialog;
    dialog.setGeometry(200, 600, 400, 150);
    PreviewPlayer itsPlayer(kTestPollInterval);
    std::unique_ptr<PreviewWindow> player;
    bool hidden = false;
    bool shownAgain = false;
    // Each step runs inside the dialog's modal run; a run ended by the hide would never get to
    // the second step and would return 0.
    QTimer::singleShot(0, &dialog, [&] {
        player = std::make_unique<PreviewWindow>(&dialog, itsPlayer, timings_);
        if (OpenAndWait(*player, Media().video) && player->SwitchFullScreen()) {
            QTest::mouseClick(player->Video(), Qt::LeftButton, {}, QPoint(100, 100));
            hidden = !InSight(dialog);
        }
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(player->Video(), Qt::LeftButton, {}, QPoint(100, 100));
            shownAgain = InSight(dialog);
            dialog.done(7);
        });
    });
    EXPECT_EQ(dialog.exec(), 7);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(shownAgain);
}

TEST_F(PreviewWindowTest, CursorHidesOnlyInFullScreenAfterTheIdleLimit) {
    ASSERT_TRUE(Open(Media().video));
    // In a window the idle time does not matter.
    now_ += 10 * kCursorIdleLimitMs;
    Preview().CheckCursorIdle();
    EXPECT_FALSE(Preview().IsCursorHidden());

    // Entering full screen counts as activity: the limit runs from now.
    ASSERT_TRUE(Preview().SwitchFullScreen());
    now_ += kCursorIdleLimitMs;
    Preview().CheckCursorIdle();
    EXPECT_FALSE(Preview().IsCursorHidden());
    now_ += 1;
    Preview().CheckCursorIdle();
    EXPECT_TRUE(Preview().IsCursorHidden());
    EXPECT_EQ(Window().cursor().shape(), Qt::BlankCursor);

    // Mouse activity shows it again; keys are no activity.
    MoveMouse(Video(), QPoint(30, 30));
    EXPECT_FALSE(Preview().IsCursorHidden());
    EXPECT_NE(Window().cursor().shape(), Qt::BlankCursor);
    now_ += kCursorIdleLimitMs;
    Preview().CheckCursorIdle();
    EXPECT_FALSE(Preview().IsCursorHidden());
    now_ += 1;
    QTest::keyClick(&Video(), Qt::Key_A);
    Preview().CheckCursorIdle();
    EXPECT_TRUE(Preview().IsCursorHidden());

    // The clock wraps around like a 32-bit tick count.
    now_ = 0xFFFFFFF0u;
    MoveMouse(Video(), QPoint(40, 40));
    now_ += kCursorIdleLimitMs;
    Preview().CheckCursorIdle();
    EXPECT_FALSE(Preview().IsCursorHidden());
    now_ += 1;
    Preview().CheckCursorIdle();
    EXPECT_TRUE(Preview().IsCursorHidden());

    // Leaving full screen shows the cursor.
    QTest::keyClick(&Video(), Qt::Key_Escape);
    EXPECT_FALSE(Preview().IsCursorHidden());
}

TEST_F(PreviewWindowTest, CursorCheckRunsOnItsTimerUntilStop) {
    timings_.cursorCheckInterval = std::chrono::milliseconds(20);
    ASSERT_TRUE(Open(Media().video));
    ASSERT_TRUE(Preview().SwitchFullScreen());
    now_ += kCursorIdleLimitMs + 1;
    EXPECT_TRUE(WaitFor([&] { return Preview().IsCursorHidden(); }));

    MoveMouse(Video(), QPoint(30, 30));
    Player().Play();
    Player().Stop();
    EXPECT_FALSE(Timer(Preview(), "cursorCheck").isActive());
    EXPECT_TRUE(Preview().IsFullScreenShown());
}

TEST_F(PreviewWindowTest, WindowedClicksAlternateAndCarryOverToTheNextPlayer) {
    PreviewWindow::SetRaisePreviewNext(true);
    ASSERT_TRUE(Open(Media().video));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(PreviewWindow::RaisePreviewNext());
    EXPECT_FALSE(StaysOnTop(host_));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(PreviewWindow::RaisePreviewNext());
    EXPECT_TRUE(StaysOnTop(host_));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(PreviewWindow::RaisePreviewNext());
    EXPECT_FALSE(StaysOnTop(host_));
    EXPECT_TRUE(host_.isVisible());

    // The next player's first click keeps the main window on top.
    ASSERT_TRUE(Open(Media().video));
    QTest::mouseClick(&Video(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_TRUE(StaysOnTop(host_));
    EXPECT_TRUE(PreviewWindow::RaisePreviewNext());
}

}  // namespace
}  // namespace tarvex::preview_test
