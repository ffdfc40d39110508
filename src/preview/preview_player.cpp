#include "preview/preview_player.h"

#include <mpv/client.h>

#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <utility>

#include "preview/dropped_file.h"
#include "preview/preview_message.h"
#include "preview/preview_placement.h"
#include "preview/video_widget.h"

namespace tarvex {

int g_bRaisePreviewNext = 1;

namespace {

const char kCannotPlayText[] =
    "Cannot play the file.  The file is either corrupt or\nthe player does not support the format "
    "you are trying to play.\nIf you want more decoders, please visit our website.";

QString FailedText(int code, const QString& call) {
    return QString::asprintf("FAILED(hr=0x%x) in ", static_cast<unsigned>(code)) + call + "\n";
}

// Fields of one entry of mpv's track list; a missing field or one of another type gives the
// fallback.
const mpv_node* Field(const mpv_node_list* fields, const char* name, mpv_format format) {
    for (int f = 0; f < fields->num; ++f) {
        if (std::strcmp(fields->keys[f], name) == 0 && fields->values[f].format == format) {
            return &fields->values[f];
        }
    }
    return nullptr;
}

QString StringField(const mpv_node_list* fields, const char* name) {
    const mpv_node* value = Field(fields, name, MPV_FORMAT_STRING);
    return value ? QString::fromUtf8(value->u.string) : QString();
}

std::int64_t IntField(const mpv_node_list* fields, const char* name, std::int64_t fallback) {
    const mpv_node* value = Field(fields, name, MPV_FORMAT_INT64);
    return value ? value->u.int64 : fallback;
}

bool FlagField(const mpv_node_list* fields, const char* name) {
    const mpv_node* value = Field(fields, name, MPV_FORMAT_FLAG);
    return value && value->u.flag != 0;
}

REFERENCE_TIME ToReferenceTime(double seconds) {
    return static_cast<REFERENCE_TIME>(std::llround(seconds * kUnitsPerSecond));
}

// Showing, hiding and stacking the main window go through its native window: changing a shown
// widget's window flags through QWidget re-creates the window, which hides it and loses its place.
void SetWindowVisible(QWidget* widget, bool visible) {
    if (QWindow* window = widget->windowHandle()) {
        window->setVisible(visible);
    } else {
        widget->setVisible(visible);
    }
}

void SetStaysOnTop(QWidget* widget, bool onTop) {
    if (QWindow* window = widget->windowHandle()) {
        window->setFlag(Qt::WindowStaysOnTopHint, onTop);
    }
}

}  // namespace

CPreviewPlayer::CPreviewPlayer(QWidget* pMainWindow, PreviewTimings timings)
    : m_hwndMain(pMainWindow), m_timings(std::move(timings)) {
    m_pollTimer.setInterval(m_timings.pollInterval);
    m_cursorTimer.setInterval(m_timings.cursorCheckInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &CPreviewPlayer::PollPosition);
    connect(&m_cursorTimer, &QTimer::timeout, this, &CPreviewPlayer::CheckCursorIdle);
}

CPreviewPlayer::~CPreviewPlayer() {
    // mpv's threads call back into this object until mpv is destroyed.
    if (m_state != Closed) {
        ClosePreview();
    }
}

// ---- Playback ----

bool CPreviewPlayer::OpenPreview() {
    m_state = Stopped;
    CreatePreviewWindow();
    if (BuildGraph(m_szMediaPath) < 0) {
        ClosePreview();
        return false;
    }
    return true;
}

int CPreviewPlayer::BuildGraph(const QString& path) {
    // libmpv refuses to start under any other number format.
    std::setlocale(LC_NUMERIC, "C");
    m_mpv = mpv_create();
    if (!m_mpv) {
        ShowMessage(FailedText(MPV_ERROR_NOMEM, "mpv_create()"));
        return MPV_ERROR_NOMEM;
    }
    static constexpr std::pair<const char*, const char*> kOptions[] = {
        {"vo", "libmpv"},
        // At the end of the file mpv pauses there instead of closing it, so Stop can rewind.
        {"keep-open", "yes"},
        // Without a sound device a file still plays, silently.
        {"audio-fallback-to-null", "yes"},
        // Nothing plays until Play.
        {"pause", "yes"},
        // Video can only start once the render context exists, that is once a window with video
        // has been shown; a file without video keeps its window hidden.
        {"vid", "no"},
        // A cover picture of a sound file is not video.
        {"audio-display", "no"},
    };
    for (const auto& [name, value] : kOptions) {
        if (int result = mpv_set_option_string(m_mpv, name, value); result < 0) {
            ShowMessage(FailedText(
                result,
                QStringLiteral("mpv_set_option_string(mpv, \"%1\", \"%2\")").arg(name, value)));
            return result;
        }
    }
    if (int result = mpv_initialize(m_mpv); result < 0) {
        ShowMessage(FailedText(result, "mpv_initialize(mpv)"));
        return result;
    }

    const QByteArray file = QFile::encodeName(path);
    const char* loadCommand[] = {"loadfile", file.constData(), nullptr};
    int result = mpv_command(m_mpv, loadCommand);
    if (result >= 0) {
        result = WaitForFileLoaded();
    }
    // With video off, a file that has only video has nothing to play: load it again with the
    // video on, once the window and so the render context exist.
    if (result == MPV_ERROR_NOTHING_TO_PLAY) {
        m_pVideo->AttachPlayer(m_mpv);
        m_hwndPreview->showNormal();
        result = m_pVideo->RenderContextResult();
        if (result >= 0) {
            result = mpv_set_property_string(m_mpv, "vid", "auto");
        }
        if (result >= 0) {
            result = mpv_command(m_mpv, loadCommand);
        }
        if (result >= 0) {
            result = WaitForFileLoaded();
        }
    }
    if (result >= 0 && !DetectVideo()) {
        result = MPV_ERROR_NOTHING_TO_PLAY;
    }
    if (result < 0) {
        ShowPreviewMessage(kCannotPlayText, "Error");
        return result;
    }
    // The conversion's track, so that what is heard is what is converted.
    if (m_nInitialAudioStream >= 0) {
        SelectAudioTrack(m_nInitialAudioStream);
    }

    // Changes of these wake the player to look for the end of the file.
    for (const char* property : {"eof-reached", "pause"}) {
        result = mpv_observe_property(m_mpv, 0, property, MPV_FORMAT_FLAG);
        if (result < 0) {
            ShowMessage(FailedText(
                result, QStringLiteral("mpv_observe_property(mpv, 0, \"%1\", MPV_FORMAT_FLAG)")
                            .arg(property)));
            return result;
        }
    }
    mpv_set_wakeup_callback(m_mpv, &CPreviewPlayer::OnMpvWakeup, this);

    if (!m_bAudioOnly) {
        m_pVideo->AttachPlayer(m_mpv);
        result = InitVideoWindow(1, 1);
        if (result < 0) {
            ShowMessage(FailedText(result, "InitVideoWindow(1, 1)"));
            return result;
        }
        m_bWindowShown = 1;
        m_hwndPreview->showNormal();
        result = m_pVideo->RenderContextResult();
        if (result < 0) {
            ShowMessage(FailedText(result, "mpv_render_context_create(&render, mpv, params)"));
            return result;
        }
        result = mpv_set_property_string(m_mpv, "vid", "auto");
        if (result < 0) {
            ShowMessage(FailedText(result, "mpv_set_property_string(mpv, \"vid\", \"auto\")"));
            return result;
        }
        m_hwndPreview->raise();
        m_hwndPreview->activateWindow();
        m_pVideo->setFocus();
    } else {
        m_hwndPreview->hide();
    }
    RefreshTitle();
    m_pollTimer.start();
    return 0;
}

// Loading runs on mpv's own thread; the open waits for its outcome, as opening a file is one
// step for the caller.
int CPreviewPlayer::WaitForFileLoaded() {
    for (;;) {
        const mpv_event* event = mpv_wait_event(m_mpv, -1);
        switch (event->event_id) {
            case MPV_EVENT_FILE_LOADED:
                return 0;
            case MPV_EVENT_END_FILE: {
                const auto* end = static_cast<const mpv_event_end_file*>(event->data);
                return end->reason == MPV_END_FILE_REASON_ERROR && end->error < 0
                           ? end->error
                           : MPV_ERROR_LOADING_FAILED;
            }
            case MPV_EVENT_SHUTDOWN:
                return MPV_ERROR_LOADING_FAILED;
            default:
                break;
        }
    }
}

bool CPreviewPlayer::DetectVideo() {
    m_bAudioOnly = 1;
    m_videoSize = QSize();
    mpv_node tracks;
    if (int result = mpv_get_property(m_mpv, "track-list", MPV_FORMAT_NODE, &tracks); result < 0) {
        ShowMessage(
            FailedText(result, "mpv_get_property(mpv, \"track-list\", MPV_FORMAT_NODE, &tracks)"));
        m_bAudioOnly = 0;
        return true;
    }
    bool hasVideo = false;
    m_audioTracks.clear();
    if (tracks.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < tracks.u.list->num; ++i) {
            const mpv_node& track = tracks.u.list->values[i];
            if (track.format != MPV_FORMAT_NODE_MAP) {
                continue;
            }
            const mpv_node_list* fields = track.u.list;
            const QString type = StringField(fields, "type");
            if (type == "audio") {
                PreviewAudioTrack audio;
                audio.mpvId = static_cast<int>(IntField(fields, "id", -1));
                audio.streamIndex = static_cast<int>(IntField(fields, "ff-index", -1));
                audio.language = StringField(fields, "lang");
                audio.title = StringField(fields, "title");
                audio.codec = StringField(fields, "codec");
                audio.channels = static_cast<int>(IntField(fields, "demux-channel-count", 0));
                audio.sampleRate = static_cast<int>(IntField(fields, "demux-samplerate", 0));
                if (FlagField(fields, "selected")) {
                    m_audioStreamIndex = audio.streamIndex;
                }
                m_audioTracks.push_back(audio);
            } else if (type == "video" && !FlagField(fields, "albumart") && !hasVideo) {
                hasVideo = true;
                const auto width = IntField(fields, "demux-w", 0);
                const auto height = IntField(fields, "demux-h", 0);
                if (width > 0 && height > 0) {
                    m_videoSize = QSize(static_cast<int>(width), static_cast<int>(height));
                }
            }
        }
    }
    mpv_free_node_contents(&tracks);
    m_bAudioOnly = hasVideo ? 0 : 1;
    return !m_audioTracks.empty() || hasVideo;
}

int CPreviewPlayer::SetPaused(bool bPaused) {
    int flag = bPaused ? 1 : 0;
    return mpv_set_property(m_mpv, "pause", MPV_FORMAT_FLAG, &flag);
}

void CPreviewPlayer::Play() {
    if (!m_mpv) {
        return;
    }
    if ((m_state == Stopped || m_state == Paused) && SetPaused(false) >= 0) {
        m_state = Running;
    }
    double speed = 1.0;
    if (mpv_set_property(m_mpv, "speed", MPV_FORMAT_DOUBLE, &speed) >= 0) {
        RefreshTitle();
    }
}

void CPreviewPlayer::Pause() {
    if (!m_mpv) {
        return;
    }
    if (m_state == Running && SetPaused(true) >= 0) {
        m_state = Paused;
    }
    RefreshTitle();
}

void CPreviewPlayer::Stop() {
    if (!m_mpv) {
        return;
    }
    if (m_state == Paused || m_state == Running) {
        m_cursorTimer.stop();
        SetPaused(true);
        m_state = Stopped;
        SeekTo(0);
    }
    RefreshTitle();
}

int CPreviewPlayer::SeekTo(REFERENCE_TIME target) {
    if (!m_mpv) {
        return 0;
    }
    if (target < 0) {
        target = 0;
    }
    const QByteArray seconds =
        QByteArray::number(static_cast<double>(target) / kUnitsPerSecond, 'f', 7);
    const char* command[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
    const int result = mpv_command(m_mpv, command);
    if (result >= 0) {
        m_rtSeekTarget = target;
    }
    return result;
}

bool CPreviewPlayer::SelectAudioTrack(int streamIndex) {
    if (!m_mpv) {
        return false;
    }
    for (const PreviewAudioTrack& track : m_audioTracks) {
        if (track.streamIndex != streamIndex) {
            continue;
        }
        std::int64_t id = track.mpvId;
        if (mpv_set_property(m_mpv, "aid", MPV_FORMAT_INT64, &id) < 0) {
            return false;
        }
        m_audioStreamIndex = streamIndex;
        return true;
    }
    return false;
}

QString CPreviewPlayer::AudioTrackLabel(const PreviewAudioTrack& track, int number) {
    QStringList parts;
    for (const QString& text : {track.language, track.title, track.codec}) {
        if (!text.isEmpty()) {
            parts << text;
        }
    }
    if (track.channels > 0) {
        parts << QStringLiteral("%1 ch").arg(track.channels);
    }
    if (track.sampleRate > 0) {
        parts << QStringLiteral("%1 Hz").arg(track.sampleRate);
    }
    return QStringLiteral("%1: ").arg(number) + parts.join(QStringLiteral(", "));
}

int CPreviewPlayer::SeekBy(double seconds) {
    if (!m_mpv) {
        return 0;
    }
    const REFERENCE_TIME from = LivePosition();
    const QByteArray offset = QByteArray::number(seconds, 'f', 3);
    const char* command[] = {"seek", offset.constData(), "relative+exact", nullptr};
    const int result = mpv_command(m_mpv, command);
    if (result >= 0) {
        REFERENCE_TIME target = std::max<REFERENCE_TIME>(from + ToReferenceTime(seconds), 0);
        if (m_rtStop > 0) {
            target = std::min(target, m_rtStop);
        }
        m_rtSeekTarget = target;
    }
    return result;
}

void CPreviewPlayer::StepFrame(bool forward) {
    if (!m_mpv) {
        return;
    }
    Pause();
    const char* command[] = {forward ? "frame-step" : "frame-back-step", nullptr};
    mpv_command(m_mpv, command);
}

bool CPreviewPlayer::HandleKey(const QKeyEvent& key) {
    const bool fine = key.modifiers().testFlag(Qt::ShiftModifier);
    switch (key.key()) {
        case Qt::Key_Space:
            m_state == Running ? Pause() : Play();
            return true;
        case Qt::Key_Left:
            SeekBy(fine ? -1 : -5);
            return true;
        case Qt::Key_Right:
            SeekBy(fine ? 1 : 5);
            return true;
        case Qt::Key_Comma:
            StepFrame(false);
            return true;
        case Qt::Key_Period:
            StepFrame(true);
            return true;
        case Qt::Key_Home:
            SeekTo(0);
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

void CPreviewPlayer::PollPosition() {
    if (!m_mpv) {
        return;
    }
    // A missed wake-up must not keep a finished seek pending.
    DrainGraphEvents();
    if (!m_mpv) {
        return;
    }
    double stop = 0;
    double current = 0;
    if (mpv_get_property(m_mpv, "duration", MPV_FORMAT_DOUBLE, &stop) < 0) {
        return;
    }
    m_rtStop = ToReferenceTime(stop);
    if (mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &current) < 0) {
        return;
    }
    m_rtCurrent = ToReferenceTime(current);
    // A missed wake-up must not leave the player "playing" at the end for good.
    StopAtEndOfStream();
    if (m_hwndMain) {
        QMetaObject::invokeMethod(
            this, [this] { emit positionPolled(); }, Qt::QueuedConnection);
    }
}

REFERENCE_TIME CPreviewPlayer::LivePosition() const {
    if (m_rtSeekTarget) {
        return *m_rtSeekTarget;
    }
    double current = 0;
    if (!m_mpv || mpv_get_property(m_mpv, "time-pos", MPV_FORMAT_DOUBLE, &current) < 0) {
        return m_rtCurrent;
    }
    return ToReferenceTime(current);
}

// Runs on one of mpv's threads: only queue the draining into the GUI thread.
void CPreviewPlayer::OnMpvWakeup(void* context) {
    QMetaObject::invokeMethod(static_cast<CPreviewPlayer*>(context),
                              &CPreviewPlayer::DrainGraphEvents, Qt::QueuedConnection);
}

void CPreviewPlayer::DrainGraphEvents() {
    if (!m_mpv) {
        return;
    }
    for (;;) {
        const mpv_event_id event = mpv_wait_event(m_mpv, 0)->event_id;
        if (event == MPV_EVENT_NONE) {
            break;
        }
        // Playback goes on from the place of the last seek.
        if (event == MPV_EVENT_PLAYBACK_RESTART) {
            m_rtSeekTarget.reset();
        }
    }
    StopAtEndOfStream();
}

// With keep-open, mpv pauses itself at the end of the file. Its "eof-reached" notice is no
// signal of that: it can come while the last sound still plays, and none comes when Play is
// pressed at the end. So the end is read from mpv's state: playing as far as this player knows,
// yet paused at the end of the file.
void CPreviewPlayer::StopAtEndOfStream() {
    if (m_state != Running) {
        return;
    }
    int endReached = 0;
    int paused = 0;
    if (mpv_get_property(m_mpv, "eof-reached", MPV_FORMAT_FLAG, &endReached) >= 0 && endReached &&
        mpv_get_property(m_mpv, "pause", MPV_FORMAT_FLAG, &paused) >= 0 && paused) {
        Stop();
    }
}

void CPreviewPlayer::RefreshTitle() {
    if (!m_hwndPreview) {
        return;
    }
    QString title = FileNameFromPath(m_szMediaPath) + "  ";
    if (m_state == Paused) {
        title += "(Paused)";
    }
    m_hwndPreview->setWindowTitle(title);
}

void CPreviewPlayer::ClosePreview() {
    if (m_mpv) {
        SetPaused(true);
    }
    m_state = Stopped;
    m_bAudioOnly = 1;
    if (m_bWindowCreated) {
        DestroyPreviewWindow();
    }
    ReleaseGraph();
    m_szMediaPath.clear();
    m_state = Closed;
    if (m_hwndMain) {
        m_hwndMain->update();
    }
}

void CPreviewPlayer::ReleaseGraph() {
    // The render context must go before mpv does.
    if (m_pVideo) {
        m_pVideo->DetachPlayer();
        m_pVideo = nullptr;
    }
    if (m_mpv) {
        mpv_set_wakeup_callback(m_mpv, nullptr, nullptr);
        mpv_terminate_destroy(m_mpv);
        m_mpv = nullptr;
    }
    m_videoSize = QSize();
    m_audioTracks.clear();
    m_audioStreamIndex = -1;
    m_rtSeekTarget.reset();
}

QString CPreviewPlayer::FileNameFromPath(const QString& path) {
    const qsizetype separator = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(separator + 1);
}

// ---- Window ----

bool CPreviewPlayer::CreatePreviewWindow() {
    // A fixed frame with title, system menu, minimize and close boxes; no maximize box.
    auto* window =
        new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                 Qt::WindowCloseButtonHint);
    window->setWindowTitle("Video Window");
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
    // Moves count as activity for the full-screen cursor.
    window->setMouseTracking(true);
    // A file dropped here opens as with Open Media File; the video below takes no drops itself.
    window->setAcceptDrops(true);
    const QRect rect = ComputeInitialRect();
    window->move(rect.topLeft());
    window->resize(rect.size());

    auto* video = new CVideoWidget(window);
    video->setMouseTracking(true);
    video->setFocusPolicy(Qt::StrongFocus);
    video->setGeometry(window->rect());

    window->installEventFilter(this);
    video->installEventFilter(this);
    m_hwndPreview = window;
    m_pVideo = video;
    m_bWindowCreated = true;
    return true;
}

QRect CPreviewPlayer::ComputeInitialRect() const {
    if (!m_hwndMain) {
        // Without a main window the band reaches the bottom of the work area.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        return InitialPreviewRect(work, QRect(work.left(), work.bottom() + 1, 0, 0));
    }
    return InitialPreviewRect(m_hwndMain->screen()->availableGeometry(),
                              m_hwndMain->frameGeometry());
}

int CPreviewPlayer::InitVideoWindow(int nMultiplier, int nDivider) {
    if (m_bFullScreen && m_bWindowShown) {
        LeaveFullScreen();
    }
    if (!m_pVideo || !m_videoSize.isValid()) {
        return 0;
    }
    if (nDivider == 0) {
        return MPV_ERROR_INVALID_PARAMETER;
    }
    // Fitted into the screen's work area with its frame, and moved in where it would reach past
    // it; the position is kept otherwise.
    const QRect work = m_hwndPreview->screen()->availableGeometry();
    const QSize frame = m_hwndPreview->frameGeometry().size() - m_hwndPreview->size();
    const QSize size = FitIntoArea(m_videoSize * nMultiplier / nDivider, work.size() - frame);
    m_hwndPreview->setFixedSize(size);
    const QRect placed =
        MoveIntoArea(QRect(m_hwndPreview->frameGeometry().topLeft(), size + frame), work);
    m_hwndPreview->move(placed.topLeft());
    m_hwndPreview->raise();
    FitVideoToClient();
    return 0;
}

QSize CPreviewPlayer::ScreenSize() const {
    return m_hwndPreview->screen()->geometry().size();
}

void CPreviewPlayer::FitVideoToClient() {
    if (!m_pVideo || !m_hwndPreview) {
        return;
    }
    // In full screen the window manager may resize the window after EnterFullScreen has
    // returned; the video keeps its full-screen placement then.
    m_pVideo->setGeometry(m_bFullScreen ? FullScreenVideoRect(m_videoSize, ScreenSize())
                                        : m_hwndPreview->rect());
}

bool CPreviewPlayer::EnterFullScreen() {
    // Without video there is nothing to place; checked before the window changes so that a
    // refused request leaves it as it was.
    if (!m_pVideo || !m_mpv || !m_videoSize.isValid()) {
        return false;
    }
    const QRect screen = m_hwndPreview->screen()->geometry();
    m_rcSaved = m_hwndPreview->geometry();
    m_hwndPreview->setMinimumSize(0, 0);
    m_hwndPreview->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_hwndPreview->setWindowState(Qt::WindowFullScreen);
    // Without a window manager the full-screen state alone moves nothing.
    m_hwndPreview->setGeometry(screen);
    m_hwndPreview->show();
    m_hwndPreview->raise();
    // Active, so that Escape reaches it.
    m_hwndPreview->activateWindow();
    m_pVideo->setGeometry(FullScreenVideoRect(m_videoSize, screen.size()));
    m_dwLastActivity = Now();
    m_cursorTimer.start();
    m_bFullScreen = 1;
    m_bMainShown = 1;
    return true;
}

bool CPreviewPlayer::LeaveFullScreen() {
    if (!m_pVideo || !m_mpv) {
        return false;
    }
    m_hwndPreview->setWindowState(Qt::WindowNoState);
    m_hwndPreview->setGeometry(m_rcSaved);
    m_hwndPreview->setFixedSize(m_rcSaved.size());
    m_hwndPreview->setVisible(m_bWindowShown != 0);
    m_cursorTimer.stop();
    SetCursorVisible(true);
    m_bFullScreen = 0;
    FitVideoToClient();
    // The main window comes back in case a full-screen click had hidden it; the preview ends
    // above it.
    if (m_hwndMain) {
        SetWindowVisible(m_hwndMain, true);
        m_hwndMain->raise();
    }
    if (m_bWindowShown) {
        m_hwndPreview->raise();
    }
    return true;
}

bool CPreviewPlayer::SwitchFullScreen() {
    if (m_bAudioOnly || !m_pVideo) {
        return false;
    }
    return m_bFullScreen ? LeaveFullScreen() : EnterFullScreen();
}

void CPreviewPlayer::SetCursorVisible(bool bShow) {
    if (bShow) {
        if (m_nCursorCount < 0) {
            m_nCursorCount = 0;
            if (m_hwndPreview) {
                m_hwndPreview->unsetCursor();
            }
        }
        m_dwLastActivity = Now();
    } else if (m_nCursorCount >= 0) {
        m_nCursorCount = -1;
        if (m_hwndPreview) {
            m_hwndPreview->setCursor(Qt::BlankCursor);
        }
    }
}

void CPreviewPlayer::CheckCursorIdle() {
    if (m_bFullScreen &&
        static_cast<std::uint32_t>(Now() - m_dwLastActivity) > kCursorIdleLimitMs) {
        SetCursorVisible(false);
    }
}

void CPreviewPlayer::ToggleFrontWindow() {
    if (!m_pVideo || !m_hwndMain) {
        return;
    }
    if (m_bFullScreen) {
        // The first click after entering full screen hides the main window, the next one shows it
        // above the video.
        SetStaysOnTop(m_hwndMain, !m_bMainShown);
        SetWindowVisible(m_hwndMain, !m_bMainShown);
        if (!m_bMainShown) {
            m_hwndMain->raise();
            m_hwndMain->activateWindow();
        }
        m_bMainShown = !m_bMainShown;
        return;
    }
    // Alternately bring the preview forward and keep the main window on top.
    SetStaysOnTop(m_hwndMain, !g_bRaisePreviewNext);
    SetWindowVisible(m_hwndMain, true);
    QWidget* front = g_bRaisePreviewNext ? m_hwndPreview.data() : m_hwndMain.data();
    front->show();
    front->raise();
    front->activateWindow();
    g_bRaisePreviewNext = !g_bRaisePreviewNext;
}

QMenu* CPreviewPlayer::CreateContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    // The key shown beside an item is the preview window's own; the menu does not act on it.
    const auto addItem = [menu](const char* text, int command, QKeySequence key = {}) {
        QAction* action = menu->addAction(QString::fromLatin1(text));
        action->setData(command);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WidgetShortcut);
    };
    addItem("Full screen", IDM_PREVIEW_FULL_SCREEN, Qt::Key_F);
    addItem("Normal size", IDM_PREVIEW_NORMAL_SIZE);
    menu->addSeparator();
    addItem("Play", IDM_PREVIEW_PLAY, Qt::Key_Space);
    addItem("pause", IDM_PREVIEW_PAUSE, Qt::Key_Space);
    addItem("Stop", IDM_PREVIEW_STOP);
    menu->addSeparator();
    // Filled with the file's tracks when the menu is about to show.
    menu->addMenu(QStringLiteral("Audio track"));
    menu->addSeparator();
    addItem("Close", IDM_PREVIEW_CLOSE);
    return menu;
}

void CPreviewPlayer::PrepareContextMenu(QMenu* menu) const {
    for (QAction* action : menu->actions()) {
        if (QMenu* tracks = action->menu()) {
            tracks->clear();
            int number = 0;
            for (const PreviewAudioTrack& track : m_audioTracks) {
                QAction* item = tracks->addAction(AudioTrackLabel(track, ++number));
                item->setData(IDM_PREVIEW_AUDIO_TRACK_FIRST + track.streamIndex);
                // Only the playing track is checkable: unchecked boxes draw in some styles.
                item->setCheckable(track.streamIndex == m_audioStreamIndex);
                item->setChecked(track.streamIndex == m_audioStreamIndex);
            }
            action->setEnabled(!m_audioTracks.empty());
            continue;
        }
        switch (action->data().toInt()) {
            case IDM_PREVIEW_FULL_SCREEN:
                // Only a checked item is checkable: an unchecked checkable item draws an empty
                // box in some styles.
                action->setCheckable(m_bFullScreen != 0);
                action->setChecked(m_bFullScreen != 0);
                break;
            case IDM_PREVIEW_PLAY:
                action->setEnabled(m_state != Running);
                break;
            case IDM_PREVIEW_PAUSE:
                action->setEnabled(m_state == Running || m_state == Closed);
                break;
            case IDM_PREVIEW_STOP:
                action->setEnabled(m_state != Stopped);
                break;
            default:
                break;
        }
    }
}

void CPreviewPlayer::ShowContextMenu(const QPoint& globalPos) {
    if (!m_hwndPreview) {
        return;
    }
    QMenu* menu = CreateContextMenu(m_hwndPreview);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    PrepareContextMenu(menu);
    connect(menu, &QMenu::triggered, this,
            [this](QAction* action) { OnPreviewCommand(action->data().toInt()); });
    connect(menu, &QMenu::aboutToHide, this, [this] { m_bMainShown = 1; });
    menu->popup(globalPos);
}

void CPreviewPlayer::OnPreviewCommand(int nCommand) {
    switch (nCommand) {
        case IDM_PREVIEW_PLAY:
            Play();
            break;
        case IDM_PREVIEW_PAUSE:
            Pause();
            break;
        case IDM_PREVIEW_STOP:
            Stop();
            break;
        case IDM_PREVIEW_CLOSE:
            if (m_hwndPreview) {
                m_hwndPreview->close();
            }
            break;
        case IDM_PREVIEW_FULL_SCREEN:
            SwitchFullScreen();
            break;
        case IDM_PREVIEW_NORMAL_SIZE:
            InitVideoWindow(1, 1);
            break;
        default:
            if (nCommand >= IDM_PREVIEW_AUDIO_TRACK_FIRST &&
                SelectAudioTrack(nCommand - IDM_PREVIEW_AUDIO_TRACK_FIRST)) {
                emit audioTrackChosen(m_audioStreamIndex);
            }
            break;
    }
}

void CPreviewPlayer::DestroyPreviewWindow() {
    if (m_hwndPreview) {
        m_hwndPreview->hide();
        if (m_bFullScreen) {
            // Leaving full screen restores the window (hidden) and shows the main window again.
            m_bWindowShown = 0;
            LeaveFullScreen();
            m_hwndPreview->hide();
        }
        m_hwndPreview->removeEventFilter(this);
        if (m_pVideo) {
            m_pVideo->removeEventFilter(this);
        }
        // Later, as this may run while the window is still handling one of its own events.
        m_hwndPreview->deleteLater();
        m_hwndPreview = nullptr;
    }
    m_pollTimer.stop();
    m_cursorTimer.stop();
    if (m_hwndMain) {
        m_hwndMain->update();
    }
    m_bWindowCreated = false;
}

void CPreviewPlayer::ShowMessage(const QString& text) {
    ShowPreviewMessage(text, "Message");
}

bool CPreviewPlayer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_hwndPreview && watched != m_pVideo) {
        return false;
    }
    switch (event->type()) {
        case QEvent::Resize:
            if (watched == m_hwndPreview && m_bWindowShown) {
                FitVideoToClient();
            }
            return false;
        case QEvent::Close:
            if (watched != m_hwndPreview) {
                return false;
            }
            // The main window closes the media, which destroys this window; posted, so that
            // nothing is destroyed while this event is being handled.
            event->ignore();
            QMetaObject::invokeMethod(
                this, [this] { emit closeMediaRequested(); }, Qt::QueuedConnection);
            return true;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!DroppedLocalFile(drag->mimeData()).isEmpty())
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QString path = DroppedLocalFile(drop->mimeData());
            if (path.isEmpty())
                return true;
            drop->acceptProposedAction();
            // Posted: opening the file ends this player and its window.
            QMetaObject::invokeMethod(
                this, [this, path] { emit mediaDropped(path); }, Qt::QueuedConnection);
            return true;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            return HandleKey(*key);
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Escape || key->isAutoRepeat()) {
                return false;
            }
            if (m_bFullScreen) {
                LeaveFullScreen();
            }
            return true;
        }
        case QEvent::MouseMove:
            if (m_bFullScreen) {
                SetCursorVisible(true);
            }
            return false;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_bFullScreen) {
                SetCursorVisible(true);
            }
            if (mouse->button() == Qt::LeftButton) {
                ToggleFrontWindow();
                return true;
            }
            if (mouse->button() == Qt::RightButton) {
                ShowContextMenu(mouse->globalPosition().toPoint());
                return true;
            }
            return false;
        }
        default:
            return false;
    }
}

std::uint32_t CPreviewPlayer::Now() const {
    if (m_timings.clock) {
        return m_timings.clock();
    }
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace tarvex
