#include "app/media_session.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "app/converter_app.h"
#include "app/window_places.h"
#include "convert/ffmpeg_log.h"
#include "convert/media_framework.h"
#include "preview/preview_window.h"
#include "settings/settings_store.h"

namespace tarvex {

// One probe on a worker. The worker may outlive its session (a FIFO without a writer keeps it in
// open() for good), so all it touches is this, shared; it tells the session by name, never
// through a functor whose holder it would release on its own thread.
struct MediaSession::ProbeJob {
    std::string path;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    // Guarded by the mutex: null once the session has dropped the job.
    MediaSession* session = nullptr;
    bool done = false;
    bool taken = false;
    std::optional<OpenFailure> failure;
    MediaProbe probe;
};

MediaSession::MediaSession(QWidget* window) : window_(window) {}

MediaSession::~MediaSession() {
    DropOpening();
    DestroyPreview();
}

MediaSession::State MediaSession::CurrentState() const {
    if (!openingPath_.isEmpty())
        return State::Opening;
    return path_.isEmpty() ? State::Closed : State::Open;
}

void MediaSession::Open(const QString& path) {
    DropOpening();
    // A file whose preview was still loading is given up with it.
    if (preview_ != nullptr && preview_->IsOpening())
        ForgetFile();
    openingPath_ = path;
    auto job = std::make_shared<ProbeJob>();
    job->path = QFile::encodeName(path).toStdString();
    job->session = this;
    job_ = job;
    emit openingStarted(path);
    std::thread([job] {
        MediaProbe probe;
        std::optional<OpenFailure> failure;
        ProbeMedia(job->path, probe, &job->stop);
        if (!probe.duration) {
            failure = OpenFailure::NotMedia;
        } else if (QFile file(QFile::decodeName(job->path.c_str()));
                   !file.open(QIODevice::ReadOnly)) {
            failure = OpenFailure::Unreadable;
        }
        const std::lock_guard lock(job->mutex);
        job->probe = std::move(probe);
        job->failure = failure;
        job->done = true;
        if (job->session != nullptr)
            QMetaObject::invokeMethod(job->session, "TakeProbe", Qt::QueuedConnection);
    }).detach();
}

void MediaSession::DropOpening() {
    if (job_ != nullptr) {
        const std::lock_guard lock(job_->mutex);
        job_->session = nullptr;
        job_->stop = true;
    }
    job_.reset();
    openingPath_.clear();
}

void MediaSession::TakeProbe() {
    if (job_ == nullptr)
        return;
    {
        const std::lock_guard lock(job_->mutex);
        // A call posted by a job dropped since may arrive while the current one still probes.
        if (!job_->done || job_->taken)
            return;
        job_->taken = true;
    }
    const std::shared_ptr<ProbeJob> job = std::exchange(job_, nullptr);
    const QString path = openingPath_;
    if (job->failure) {
        openingPath_.clear();
        emit openFailed(path, *job->failure);
        return;
    }
    // The file has proved readable: it takes the place of the open one.
    DestroyPreview();
    // The next Open dialog starts where this file lies.
    g_app.Settings().SetMediaFolder(QFileInfo(path).absolutePath());
    path_ = path;
    duration_ = *job->probe.duration;
    tracks_ = job->probe.tracks;
    // FFmpeg's choice; the preview starts on the same track, so what is heard is what is
    // converted.
    audioStream_ = job->probe.defaultStreamIndex;
    chapters_ = job->probe.chapters;
    startMark_ = 0;
    endMark_ = duration_;
    CreatePreview();
}

void MediaSession::CreatePreview() {
    preview_ = std::make_unique<PreviewWindow>(window_);
    PreviewWindow* preview = preview_.get();
    // The preview's reports are posted; with the preview as their context, a report still on its
    // way when the preview goes is dropped with it.
    connect(
        preview, &PreviewWindow::opened, preview,
        [this] {
            openingPath_.clear();
            RouteFfmpegLog(false);  // see DestroyPreview
            emit opened();
        },
        Qt::QueuedConnection);
    // What could not be played was said; the file is closed, as nothing of it can be shown.
    connect(
        preview, &PreviewWindow::openFailed, preview, [this] { Close(); }, Qt::QueuedConnection);
    connect(preview, &PreviewWindow::positionPolled, this, &MediaSession::positionPolled,
            Qt::QueuedConnection);
    connect(
        preview, &PreviewWindow::closeMediaRequested, preview, [this] { Close(); },
        Qt::QueuedConnection);
    connect(preview, &PreviewWindow::startMarkRequested, this, &MediaSession::MarkStartHere);
    connect(preview, &PreviewWindow::endMarkRequested, this, &MediaSession::MarkEndHere);
    connect(preview, &PreviewWindow::mediaDropped, this, &MediaSession::Open, Qt::QueuedConnection);
    connect(preview, &PreviewWindow::audioTrackChosen, this, [this](int streamIndex) {
        audioStream_ = streamIndex;
        emit audioStreamChanged(streamIndex);
    });
    connect(preview, &PreviewWindow::messageRaised, this, &MediaSession::messageRaised);
    preview->SetRememberedPlace(RememberedPreviewPlace(g_app.Settings()));
    preview->Engine().SetProbedLength(duration_);
    preview->Open(path_, audioStream_);
    RouteFfmpegLog(false);
}

void MediaSession::DestroyPreview() {
    if (preview_ == nullptr)
        return;
    RememberPreviewPlace(g_app.Settings(), preview_->PlaceToRemember());
    preview_->Close();
    preview_.reset();
    // libmpv takes FFmpeg's log for itself when a player starts and hands it to FFmpeg's own
    // printer when it ends; the log goes back to the program either way.
    RouteFfmpegLog(false);
    // The preview's click may have kept the window above every program's; without a preview
    // there is nothing to keep it above.
    if (window_ != nullptr && window_->windowHandle() != nullptr)
        window_->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, false);
}

void MediaSession::ForgetFile() {
    DestroyPreview();
    path_.clear();
    duration_ = 0;
    tracks_.clear();
    audioStream_ = -1;
    chapters_.clear();
    startMark_ = endMark_ = 0;
}

void MediaSession::Close() {
    DropOpening();
    ForgetFile();
    emit closed();
}

void MediaSession::SetMarks(MediaTime start, MediaTime end) {
    startMark_ = start;
    endMark_ = end;
    emit marksChanged();
}

void MediaSession::MarkStartHere() {
    // The player's position at the press, not as of its last once-a-second report.
    if (PreviewEngine* player = Player())
        SetMarks(player->LivePosition(), endMark_);
}

void MediaSession::MarkEndHere() {
    if (PreviewEngine* player = Player())
        SetMarks(startMark_, player->LivePosition());
}

PreviewEngine* MediaSession::Player() const {
    return preview_ != nullptr ? &preview_->Engine() : nullptr;
}

void MediaSession::Play() {
    if (PreviewEngine* player = Player())
        player->Play();
}

void MediaSession::Pause() {
    if (PreviewEngine* player = Player())
        player->Pause();
}

void MediaSession::Stop() {
    if (PreviewEngine* player = Player())
        player->Stop();
}

void MediaSession::SeekToFraction(double fraction) {
    PreviewEngine* player = Player();
    if (player == nullptr || player->PolledLength() == 0)
        return;
    player->SeekTo(static_cast<MediaTime>(static_cast<double>(player->PolledLength()) * fraction));
}

}  // namespace tarvex
