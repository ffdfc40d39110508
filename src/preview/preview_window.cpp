#include "preview/preview_window.h"

#include <mpv/client.h>

#include <QAction>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <algorithm>
#include <utility>

#include "preview/dropped_file.h"
#include "preview/preview_placement.h"
#include "preview/video_widget.h"
#include "preview/window_stacking.h"

namespace tarvex {

namespace {

const char kCannotPlayText[] =
    "Cannot play the file.  The file is either corrupt or\nthe player does not support the format "
    "you are trying to play.\nIf you want more decoders, please visit our website.";

// The file opened, but the player cannot go on with it.
const char kCannotPlaySoundText[] = "The player cannot play the sound of this file: %1.";
const char kCannotPlayOnText[] = "The player cannot play this file any further: %1.";

QString FailedText(int code, const QString& call) {
    return QStringLiteral("The player could not be set up: %1 failed: %2.")
        .arg(call, QString::fromUtf8(mpv_error_string(code)));
}

}  // namespace

// A fixed frame with title, system menu, minimize and close boxes; no maximize box.
PreviewWindow::PreviewWindow(QWidget* mainWindow, PreviewPlayer& player, PreviewTimings timings)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      player_(player),
      timings_(std::move(timings)),
      mainWindow_(mainWindow) {
    setWindowTitle("Video Window");
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::black);
    setPalette(background);
    setAutoFillBackground(true);
    // Moves count as activity for the full-screen cursor.
    setMouseTracking(true);
    // A file dropped here opens as with Open Media File; the video below takes no drops itself.
    setAcceptDrops(true);

    video_ = new VideoWidget(this);
    video_->setMouseTracking(true);
    video_->setFocusPolicy(Qt::StrongFocus);
    video_->setGeometry(rect());

    // A window manager frames a window a moment after it is shown; until then the frames the
    // placement allowed for may be wrong (none at all when the main window was not framed yet
    // either).
    frameTimer_.setInterval(std::chrono::milliseconds(100));
    connect(&frameTimer_, &QTimer::timeout, this, &PreviewWindow::PlaceAgainOnceFramed);
    apartTimer_.setSingleShot(true);
    apartTimer_.setInterval(0);
    connect(&apartTimer_, &QTimer::timeout, this, &PreviewWindow::KeepApartFromMainWindow);
    if (mainWindow_) {
        mainWindow_->installEventFilter(this);
    }
    cursorTimer_.setObjectName("cursorCheck");
    cursorTimer_.setInterval(timings_.cursorCheckInterval);
    connect(&cursorTimer_, &QTimer::timeout, this, &PreviewWindow::CheckCursorIdle);
    connect(&player_, &PreviewPlayer::stateChanged, this, &PreviewWindow::OnStateChanged);
    connect(&player_, &PreviewPlayer::callFailed, this, &PreviewWindow::ReportFailedCall);
    connect(&player_, &PreviewPlayer::opened, this, &PreviewWindow::ShowOpenedFile);
    // The window stays hidden until the player says the file plays: a file with nothing to play
    // would flash an empty window.
    connect(&player_, &PreviewPlayer::openFailed, this, [this](bool unplayable) {
        if (unplayable)
            emit messageRaised(kCannotPlayText, "Error");
        Close();
    });
    connect(&player_, &PreviewPlayer::playbackFailed, this, [this](const QString& reason) {
        const char* text = player_.IsAudioOnly() ? kCannotPlaySoundText : kCannotPlayOnText;
        emit messageRaised(QString::fromLatin1(text).arg(reason), "Error");
    });
    BuildContextMenu();
}

PreviewWindow::~PreviewWindow() {
    // mpv's threads call back into the player until it is released.
    Close();
}

// ---- Opening and closing ----

void PreviewWindow::ReportFailedCall(int code, const QString& call) {
    emit messageRaised(FailedText(code, call), "Message");
}

std::int64_t PreviewWindow::VideoSurface() {
    // A stand-in place until the video's size is known.
    move(WorkArea().topLeft());
    video_->setGeometry(rect());
    return video_->SurfaceId();
}

void PreviewWindow::ShowOpenedFile() {
    if (!player_.IsAudioOnly()) {
        PlaceForVideo();
        videoShown_ = true;
        showNormal();
        player_.EnableVideo();
        raise();
        activateWindow();
        video_->setFocus();
        frameChecks_ = 0;
        frameTimer_.start();
        if (mainWindowAbove_ && mainWindow_) {
            mainWindow_->raise();
        }
    } else {
        // The window stays hidden: a sound file has nothing to show.
        hide();
    }
    RefreshTitle();
}

void PreviewWindow::Close() {
    if (player_.State() == PreviewPlayer::PlayState::Closed && !video_) {
        return;
    }
    hide();
    if (fullScreen_) {
        // Leaving full screen restores the window (hidden) and shows the main window again.
        videoShown_ = false;
        LeaveFullScreen();
        hide();
    }
    cursorTimer_.stop();
    frameTimer_.stop();
    apartTimer_.stop();
    // The player goes first: it draws into the video's window until it ends.
    player_.Close();
    if (video_) {
        video_->hide();
        // Later, as this may run while the video is still handling one of its own events.
        video_->deleteLater();
        video_ = nullptr;
    }
    if (mainWindow_) {
        mainWindow_->update();
    }
}

QString PreviewWindow::FileNameFromPath(const QString& path) {
    const qsizetype separator = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(separator + 1);
}

void PreviewWindow::OnStateChanged() {
    if (player_.State() == PreviewPlayer::PlayState::Stopped) {
        cursorTimer_.stop();
    }
    RefreshTitle();
}

void PreviewWindow::RefreshTitle() {
    QString title = FileNameFromPath(player_.MediaPath()) + "  ";
    if (player_.State() == PreviewPlayer::PlayState::Paused) {
        title += "(Paused)";
    }
    setWindowTitle(title);
}

// ---- Keys ----

bool PreviewWindow::HandleKey(const QKeyEvent& key) {
    // As a click does (ToggleFrontWindow), a key ends the wait for the window manager's frame.
    frameTimer_.stop();
    const bool fine = key.modifiers().testFlag(Qt::ShiftModifier);
    switch (key.key()) {
        case Qt::Key_Space:
            player_.State() == PreviewPlayer::PlayState::Running ? player_.Pause() : player_.Play();
            return true;
        case Qt::Key_Left:
            player_.SeekBy(fine ? -1 : -5);
            return true;
        case Qt::Key_Right:
            player_.SeekBy(fine ? 1 : 5);
            return true;
        case Qt::Key_Comma:
            player_.StepFrame(false);
            return true;
        case Qt::Key_Period:
            player_.StepFrame(true);
            return true;
        case Qt::Key_Home:
            player_.SeekTo(0);
            return true;
        case Qt::Key_I:
            emit startMarkRequested();
            return true;
        case Qt::Key_O:
            emit endMarkRequested();
            return true;
        case Qt::Key_F:
            SwitchFullScreen();
            return true;
        default:
            return false;
    }
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        escapePressedHere_ = true;
    }
    if (!HandleKey(*event)) {
        QWidget::keyPressEvent(event);
    }
}

void PreviewWindow::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    // Only an Escape pressed here: the release of one that closed the context menu belongs to
    // the menu.
    const bool pressedHere = std::exchange(escapePressedHere_, false);
    if (fullScreen_ && pressedHere) {
        LeaveFullScreen();
    }
}

// ---- Mouse, drops, size and the close box ----

void PreviewWindow::mouseMoveEvent(QMouseEvent* event) {
    if (fullScreen_) {
        SetCursorVisible(true);
    }
    QWidget::mouseMoveEvent(event);
}

void PreviewWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (fullScreen_) {
        SetCursorVisible(true);
    }
    if (event->button() == Qt::LeftButton) {
        ToggleFrontWindow();
    } else if (event->button() == Qt::RightButton) {
        ShowContextMenu(event->globalPosition().toPoint());
    } else {
        QWidget::mouseReleaseEvent(event);
    }
}

void PreviewWindow::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void PreviewWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!DroppedLocalFile(event->mimeData()).IsEmpty()) {
        event->acceptProposedAction();
    }
}

void PreviewWindow::dropEvent(QDropEvent* event) {
    const LocalFileName name = DroppedLocalFile(event->mimeData());
    if (name.IsEmpty()) {
        return;
    }
    event->acceptProposedAction();
    // Posted: opening the file ends this preview, and a message would keep the source waiting.
    QMetaObject::invokeMethod(
        this,
        [this, name] {
            if (name.path.isEmpty()) {
                emit messageRaised(UnreadableNameMessage(name.unreadableName), "Error");
            } else {
                emit mediaDropped(name.path);
            }
        },
        Qt::QueuedConnection);
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (videoShown_) {
        FitVideoToClient();
    }
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    // The main window closes the media, which ends this preview; posted, so that nothing is
    // destroyed while this event is being handled.
    event->ignore();
    QMetaObject::invokeMethod(
        this, [this] { emit closeMediaRequested(); }, Qt::QueuedConnection);
}

// ---- Context menu ----

void PreviewWindow::BuildContextMenu() {
    contextMenu_ = new QMenu(this);
    // The key shown beside an item is the preview window's own; the menu does not act on it.
    const auto addItem = [this](const char* text, int command, QKeySequence key = {}) {
        QAction* action = contextMenu_->addAction(QString::fromLatin1(text));
        action->setData(command);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
        return action;
    };
    fullScreenAction_ = addItem("Full screen", IDM_PREVIEW_FULL_SCREEN, Qt::Key_F);
    normalSizeAction_ = addItem("Normal size", IDM_PREVIEW_NORMAL_SIZE);
    contextMenu_->addSeparator();
    playAction_ = addItem("Play", IDM_PREVIEW_PLAY, Qt::Key_Space);
    pauseAction_ = addItem("pause", IDM_PREVIEW_PAUSE, Qt::Key_Space);
    stopAction_ = addItem("Stop", IDM_PREVIEW_STOP);
    contextMenu_->addSeparator();
    // Filled with the file's tracks when the menu is about to show.
    audioTrackMenu_ = contextMenu_->addMenu(QStringLiteral("Audio track"));
    contextMenu_->addSeparator();
    closeAction_ = addItem("Close", IDM_PREVIEW_CLOSE);

    connect(fullScreenAction_, &QAction::triggered, this, [this] { SwitchFullScreen(); });
    connect(normalSizeAction_, &QAction::triggered, this, [this] { ShowAtVideoSize(1, 1); });
    connect(playAction_, &QAction::triggered, &player_, &PreviewPlayer::Play);
    connect(pauseAction_, &QAction::triggered, &player_, &PreviewPlayer::Pause);
    connect(stopAction_, &QAction::triggered, &player_, &PreviewPlayer::Stop);
    connect(closeAction_, &QAction::triggered, this, [this] { close(); });
    connect(contextMenu_, &QMenu::aboutToHide, this, [this] { mainShown_ = true; });
}

void PreviewWindow::SetAudioTracks(std::vector<AudioTrackInfo> tracks, int chosenStream) {
    audioTracks_ = std::move(tracks);
    chosenAudioStream_ = chosenStream;
}

void PreviewWindow::PrepareContextMenu() {
    audioTrackMenu_->clear();
    int number = 0;
    for (const AudioTrackInfo& track : audioTracks_) {
        const int streamIndex = track.streamIndex;
        QAction* item =
            audioTrackMenu_->addAction(QString::fromStdString(DescribeAudioTrack(track, ++number)));
        item->setData(IDM_PREVIEW_AUDIO_TRACK_FIRST + streamIndex);
        // Only the chosen track is checkable: unchecked boxes draw in some styles.
        item->setCheckable(streamIndex == chosenAudioStream_);
        item->setChecked(streamIndex == chosenAudioStream_);
        connect(item, &QAction::triggered, this, [this, streamIndex] {
            if (player_.SelectAudioTrack(streamIndex)) {
                chosenAudioStream_ = streamIndex;
                emit audioTrackChosen(streamIndex);
            }
        });
    }
    audioTrackMenu_->menuAction()->setEnabled(!audioTracks_.empty());

    const PreviewPlayer::PlayState state = player_.State();
    // Only a checked item is checkable: an unchecked checkable item draws an empty box in some
    // styles.
    fullScreenAction_->setCheckable(fullScreen_);
    fullScreenAction_->setChecked(fullScreen_);
    playAction_->setEnabled(state != PreviewPlayer::PlayState::Running);
    pauseAction_->setEnabled(state == PreviewPlayer::PlayState::Running ||
                             state == PreviewPlayer::PlayState::Closed);
    stopAction_->setEnabled(state != PreviewPlayer::PlayState::Stopped);
}

void PreviewWindow::ShowContextMenu(const QPoint& globalPos) {
    PrepareContextMenu();
    // The main window's font is the interface font the user chose; menus are windows of their
    // own and take no font from their parent.
    if (mainWindow_) {
        contextMenu_->setFont(mainWindow_->font());
        audioTrackMenu_->setFont(mainWindow_->font());
    }
    contextMenu_->popup(globalPos);
}

std::uint32_t PreviewWindow::Now() const {
    if (timings_.clock) {
        return timings_.clock();
    }
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace tarvex
