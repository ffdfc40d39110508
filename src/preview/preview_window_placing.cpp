// The preview window's size and place: fitted to its video, kept apart from the main window, full
// screen and back, the cursor in full screen, and the left click that brings one of the two
// windows to the front. The class is in preview_window.h.
#include "preview/preview_window.h"

#include <mpv/client.h>

#include <QGuiApplication>
#include <QMoveEvent>
#include <QScreen>
#include <algorithm>

#include "preview/preview_placement.h"
#include "preview/video_widget.h"
#include "preview/window_stacking.h"

namespace tarvex {

namespace {

// Process-wide: it carries over from one preview to the next.
bool g_raisePreviewNext = true;

}  // namespace

// ---- Size and full screen ----

QRect PreviewWindow::WorkArea() const {
    const QScreen* screen = mainWindow_ ? mainWindow_->screen() : QGuiApplication::primaryScreen();
    return screen->availableGeometry();
}

QMargins PreviewWindow::FrameMargins() const {
    // Until the window manager has framed the preview, its frame is taken to be the main
    // window's: both are framed alike.
    const QWidget* framed =
        (frameGeometry() != geometry() || !mainWindow_) ? this : mainWindow_.data();
    const QRect outer = framed->frameGeometry();
    const QRect inner = framed->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void PreviewWindow::PlaceForVideo() {
    const QSize videoSize = player_.VideoSize();
    mainWindowAbove_ = false;
    if (!videoSize.isValid()) {
        return;
    }
    const QMargins frame = FrameMargins();
    placedWithFrame_ = frame;
    const QSize extent(frame.left() + frame.right(), frame.top() + frame.bottom());
    QList<QRect> workAreas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        workAreas.append(screen->availableGeometry());
    }
    QRect placed;
    const QRect rememberedFrame(rememberedPlace_.topLeft(), rememberedPlace_.size() + extent);
    if (!rememberedPlace_.isEmpty() && IsOnAnyArea(rememberedFrame, workAreas)) {
        // The remembered size is the box the video is fitted into, so the aspect is the video's.
        const auto onArea = std::find_if(workAreas.begin(), workAreas.end(), [&](const QRect& a) {
            return a.intersects(rememberedFrame);
        });
        const QSize client =
            FitIntoArea(ScaleIntoBox(videoSize, rememberedPlace_.size()), onArea->size() - extent);
        placed = MoveIntoArea(QRect(rememberedPlace_.topLeft(), client + extent), *onArea);
        // The main window may have grown since (a larger font, a longer language).
        if (mainWindow_) {
            const QRect mainFrame = mainWindow_->frameGeometry();
            const WindowPlacement apart = KeepApart(*onArea, placed, mainFrame, frame);
            placed = apart.preview;
            mainWindowAbove_ = apart.mainWindowAbove;
            if (apart.mainWindow.topLeft() != mainFrame.topLeft()) {
                mainWindow_->move(apart.mainWindow.topLeft());
            }
        }
    } else if (mainWindow_) {
        const QRect mainFrame = mainWindow_->frameGeometry();
        const WindowPlacement placement =
            PlaceFirstPreview(WorkArea(), videoSize, mainFrame, frame);
        placed = placement.preview;
        mainWindowAbove_ = placement.mainWindowAbove;
        if (placement.mainWindow.topLeft() != mainFrame.topLeft()) {
            mainWindow_->move(placement.mainWindow.topLeft());
        }
    } else {
        const QRect work = WorkArea();
        placed = QRect(work.topLeft(), FitIntoArea(videoSize, work.size() - extent) + extent);
    }
    move(placed.topLeft());
    resize(placed.size() - extent);
    FitVideoToClient();
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mainWindow_ && event->type() == QEvent::Resize) {
        apartTimer_.start();
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::KeepApartFromMainWindow() {
    if (!videoShown_ || fullScreen_ || !mainWindow_ || !isVisible()) {
        return;
    }
    const QMargins frame = FrameMargins();
    const QRect mainFrame = mainWindow_->frameGeometry();
    const WindowPlacement apart = KeepApart(WorkArea(), frameGeometry(), mainFrame, frame);
    mainWindowAbove_ = apart.mainWindowAbove;
    if (apart.preview != frameGeometry()) {
        move(apart.preview.topLeft());
        resize(apart.preview.size() -
               QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    }
    if (apart.mainWindow.topLeft() != mainFrame.topLeft()) {
        mainWindow_->move(apart.mainWindow.topLeft());
    }
    if (mainWindowAbove_) {
        mainWindow_->raise();
    }
}

void PreviewWindow::PlaceAgainOnceFramed() {
    if (++frameChecks_ > kFrameChecks) {
        frameTimer_.stop();
        return;
    }
    PlaceAgainIfFramed();
}

void PreviewWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // A window manager that frames the window moves it; under load that can take longer than
    // the checks on the timer wait.
    if (frameTimer_.isActive())
        PlaceAgainIfFramed();
}

void PreviewWindow::PlaceAgainIfFramed() {
    const bool framed = frameGeometry() != geometry();
    if (!videoShown_ || fullScreen_) {
        frameTimer_.stop();
    } else if (framed) {
        frameTimer_.stop();
        if (FrameMargins() != placedWithFrame_) {
            PlaceForVideo();
        }
        // A window manager stacks a newly mapped window on top, after the raise in Open.
        if (mainWindowAbove_ && mainWindow_) {
            mainWindow_->raise();
        }
    }
}

QRect PreviewWindow::PlaceToRemember() const {
    if (!videoShown_) {
        return {};
    }
    const QRect windowed = fullScreen_ ? savedGeometry_ : geometry();
    const QMargins frame = FrameMargins();
    return {windowed.topLeft() - QPoint(frame.left(), frame.top()), windowed.size()};
}

int PreviewWindow::ShowAtVideoSize(int multiplier, int divider) {
    if (fullScreen_ && videoShown_) {
        LeaveFullScreen();
    }
    const QSize videoSize = player_.VideoSize();
    if (!video_ || !videoSize.isValid()) {
        return 0;
    }
    if (divider == 0) {
        return MPV_ERROR_INVALID_PARAMETER;
    }
    // Fitted into the screen's work area with its frame, and moved in where it would reach past
    // it; the position is kept otherwise.
    const QRect work = screen()->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QSize fitted = FitIntoArea(videoSize * multiplier / divider, work.size() - frame);
    resize(fitted);
    const QRect placed = MoveIntoArea(QRect(frameGeometry().topLeft(), fitted + frame), work);
    move(placed.topLeft());
    raise();
    FitVideoToClient();
    return 0;
}

QSize PreviewWindow::ScreenSize() const {
    return screen()->geometry().size();
}

void PreviewWindow::FitVideoToClient() {
    if (!video_) {
        return;
    }
    // In full screen the window manager may resize the window after EnterFullScreen has
    // returned; the video keeps its full-screen placement then.
    video_->setGeometry(fullScreen_ ? FullScreenVideoRect(player_.VideoSize(), ScreenSize())
                                    : rect());
}

bool PreviewWindow::EnterFullScreen() {
    // Without video there is nothing to place; checked before the window changes so that a
    // refused request leaves it as it was.
    if (!video_ || !player_.HasPlayer() || !player_.VideoSize().isValid()) {
        return false;
    }
    const QRect screenRect = screen()->geometry();
    savedGeometry_ = geometry();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setWindowState(Qt::WindowFullScreen);
    // Without a window manager the full-screen state alone moves nothing.
    setGeometry(screenRect);
    show();
    raise();
    // Active, so that Escape reaches it.
    activateWindow();
    video_->setGeometry(FullScreenVideoRect(player_.VideoSize(), screenRect.size()));
    lastActivity_ = Now();
    cursorTimer_.start();
    fullScreen_ = true;
    mainShown_ = true;
    return true;
}

bool PreviewWindow::LeaveFullScreen() {
    if (!video_ || !player_.HasPlayer()) {
        return false;
    }
    setWindowState(Qt::WindowNoState);
    setGeometry(savedGeometry_);
    setVisible(videoShown_);
    cursorTimer_.stop();
    SetCursorVisible(true);
    fullScreen_ = false;
    FitVideoToClient();
    // The main window comes back in case a full-screen click had hidden it; the preview ends
    // above it.
    if (mainWindow_) {
        ShowWindowInPlace(mainWindow_);
        SetMinimized(mainWindow_, false);
        mainWindow_->raise();
    }
    if (videoShown_) {
        raise();
    }
    return true;
}

bool PreviewWindow::SwitchFullScreen() {
    if (player_.IsAudioOnly() || !video_) {
        return false;
    }
    return fullScreen_ ? LeaveFullScreen() : EnterFullScreen();
}

void PreviewWindow::SetCursorVisible(bool visible) {
    if (visible) {
        if (cursorHidden_) {
            cursorHidden_ = false;
            unsetCursor();
        }
        lastActivity_ = Now();
    } else if (!cursorHidden_) {
        cursorHidden_ = true;
        setCursor(Qt::BlankCursor);
    }
}

void PreviewWindow::CheckCursorIdle() {
    if (fullScreen_ && static_cast<std::uint32_t>(Now() - lastActivity_) > kCursorIdleLimitMs) {
        SetCursorVisible(false);
    }
}

bool PreviewWindow::RaisePreviewNext() {
    return g_raisePreviewNext;
}

void PreviewWindow::SetRaisePreviewNext(bool raisePreview) {
    g_raisePreviewNext = raisePreview;
}

void PreviewWindow::ToggleFrontWindow() {
    // The user has taken the window where it is: a frame that comes later moves it no more.
    frameTimer_.stop();
    if (!video_ || !mainWindow_) {
        return;
    }
    if (fullScreen_) {
        // The first click after entering full screen hides the main window, the next one shows it
        // above the video.
        SetStaysOnTop(mainWindow_, !mainShown_);
        ShowWindowInPlace(mainWindow_);
        SetMinimized(mainWindow_, mainShown_);
        if (!mainShown_) {
            mainWindow_->raise();
            mainWindow_->activateWindow();
        }
        mainShown_ = !mainShown_;
        return;
    }
    // Alternately bring the preview forward and keep the main window on top.
    SetStaysOnTop(mainWindow_, !g_raisePreviewNext);
    ShowWindowInPlace(mainWindow_);
    QWidget* front = g_raisePreviewNext ? static_cast<QWidget*>(this) : mainWindow_.data();
    front->show();
    front->raise();
    front->activateWindow();
    g_raisePreviewNext = !g_raisePreviewNext;
}

}  // namespace tarvex
