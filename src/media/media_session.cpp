#include "media/media_session.h"

#include <QFile>
#include <QFileInfo>

#include "convert/ffmpeg_log.h"
#include "convert/media_probe.h"
#include "media/segment_store.h"
#include "preview/preview_player.h"
#include "settings/settings_store.h"

namespace tarvex {
namespace {

// How often the playhead follows the player, and how closely a PlaySpan is watched for its end
// (well within a video frame).
constexpr int kFollowIntervalMs = 50;
constexpr int kPlayUntilIntervalMs = 5;

}  // namespace

// What the probe found, or why the file cannot be opened.
struct MediaSession::Probe {
    MediaProbe facts;
    std::optional<OpenFailure> failure;
};

MediaSession::MediaSession(SettingsStore& settings) : settings_(settings) {
    playheadTimer_.setInterval(kFollowIntervalMs);
    connect(&playheadTimer_, &QTimer::timeout, this, &MediaSession::FollowPlayhead);
}

MediaSession::~MediaSession() {
    KeepSegments();
    DropOpening();
    ReleasePlayer();
}

MediaSession::State MediaSession::CurrentState() const {
    if (!openingPath_.isEmpty())
        return State::Opening;
    return path_.isEmpty() ? State::Closed : State::Open;
}

void MediaSession::Open(const QString& path) {
    DropOpening();
    // A file whose preview was still loading is given up with it.
    if (player_ != nullptr && player_->IsOpening())
        ForgetFile();
    openingPath_ = path;
    emit openingStarted(path);
    // The probe may never return (a FIFO without a writer keeps it in open() for good): it is
    // left behind detached, and what it hands back afterwards is dropped.
    const bool started = probing_.Start([path = QFile::encodeName(path).toStdString(),
                                         this](const WorkContext& context) {
        auto probe = std::make_shared<Probe>();
        ProbeMedia(path, probe->facts, &context.StopFlag());
        if (!probe->facts.duration) {
            probe->failure = OpenFailure::NotMedia;
        } else if (QFile file(QFile::decodeName(path.c_str())); !file.open(QIODevice::ReadOnly)) {
            probe->failure = OpenFailure::Unreadable;
        }
        context.HandBack([this, probe] { TakeProbe(*probe); });
    });
    if (!started) {
        openingPath_.clear();
        emit openFailed(path, OpenFailure::Unreadable);
    }
}

void MediaSession::DropOpening() {
    probing_.Cancel();
    openingPath_.clear();
}

void MediaSession::TakeProbe(const Probe& probe) {
    const QString path = openingPath_;
    if (probe.failure) {
        openingPath_.clear();
        emit openFailed(path, *probe.failure);
        return;
    }
    // The file has proved readable: it takes the place of the open one, whose list is kept.
    KeepSegments();
    dragging_ = false;
    ReleasePlayer();
    // The next Open dialog starts where this file lies.
    settings_.SetMediaFolder(QFileInfo(path).absolutePath());
    path_ = path;
    duration_ = *probe.facts.duration;
    // FFmpeg's choice; the preview starts on the same track, so what is heard is what is
    // converted.
    audioStream_ = probe.facts.defaultStreamIndex;
    chapters_ = probe.facts.chapters;
    audioTracks_ = probe.facts.tracks;
    const MarkedRanges::State before = ranges_.Current();
    // The segments the file had when it was last open.
    ranges_.Reset(0, duration_, segment_store::Load(path_, duration_));
    position_ = playhead_ = 0;
    CreatePlayer();
    Publish(before);
}

void MediaSession::SetVideoHost(VideoHost* host) {
    if (host == videoHost_)
        return;
    ReleasePlayer();
    videoHost_ = host;
}

void MediaSession::CreatePlayer() {
    player_ = std::make_unique<PreviewPlayer>();
    PreviewPlayer* player = player_.get();
    // The host makes its window for the player first, so that the window follows the opening
    // before the model's own (posted) handlers run.
    const std::int64_t surface = videoHost_ != nullptr ? videoHost_->HostVideo(*player) : 0;
    // The player's reports are posted; with the player as their context, a report still on its
    // way when the player goes is dropped with it.
    connect(
        player, &PreviewPlayer::opened, player,
        [this] {
            openingPath_.clear();
            RouteFfmpegLog(false);  // see ReleasePlayer
            waveform_.Start(path_, audioStream_, duration_);
            playheadTimer_.start(kFollowIntervalMs);
            emit opened();
        },
        Qt::QueuedConnection);
    // What could not be played was said; the file is closed, as nothing of it can be shown.
    connect(
        player, &PreviewPlayer::openFailed, player, [this] { Close(); }, Qt::QueuedConnection);
    connect(
        player, &PreviewPlayer::positionPolled, player,
        [this](MediaTime position, MediaTime length) {
            position_ = position;
            emit positionPolled(position, length);
        },
        Qt::QueuedConnection);
    player->SetProbedLength(duration_);
    player->Open(path_, surface, audioStream_);
    RouteFfmpegLog(false);
}

void MediaSession::ChooseAudioStream(int streamIndex) {
    if (streamIndex == audioStream_ || path_.isEmpty())
        return;
    audioStream_ = streamIndex;
    // The waveform follows the track that is heard and converted.
    waveform_.Start(path_, audioStream_, duration_);
    emit audioStreamChanged(streamIndex);
}

void MediaSession::ReleasePlayer() {
    playheadTimer_.stop();
    playUntil_.reset();
    if (player_ == nullptr)
        return;
    // The video's window goes first: the player draws into it until it ends.
    if (videoHost_ != nullptr)
        videoHost_->ReleaseVideo();
    player_->Close();
    player_.reset();
    // libmpv takes FFmpeg's log for itself when a player starts and hands it to FFmpeg's own
    // printer when it ends; the log goes back to the program either way.
    RouteFfmpegLog(false);
}

void MediaSession::ForgetFile() {
    KeepSegments();
    dragging_ = false;
    ReleasePlayer();
    waveform_.Clear();
    path_.clear();
    duration_ = 0;
    audioStream_ = -1;
    chapters_.clear();
    audioTracks_.clear();
    const MarkedRanges::State before = ranges_.Current();
    ranges_.Reset(0, 0);
    position_ = playhead_ = 0;
    Publish(before);
}

void MediaSession::Close() {
    DropOpening();
    ForgetFile();
    emit closed();
}

template <typename Edit> bool MediaSession::EditRanges(Edit edit) {
    ranges_.SetSampleRate(waveform_.Peaks().SampleRate());
    const MarkedRanges::State before = ranges_.Current();
    const bool changed = edit(ranges_);
    if (!changed)
        return false;
    // Kept for the next time the file is opened, at each change (a drag's at its end), so that
    // no ending loses it.
    if (ranges_.Segments() != before.segments) {
        keepDue_ = true;
        if (!dragging_)
            KeepSegments();
    }
    Publish(before);
    return true;
}

void MediaSession::SetMarks(MediaTime start, MediaTime end) {
    if (!EditRanges([&](MarkedRanges& ranges) { return ranges.SetMarks(start, end); })) {
        // Nothing changed, but the views that asked for these marks show them again.
        emit marksChanged(start, end);
    }
}

void MediaSession::Publish(const MarkedRanges::State& before) {
    const MarkedRanges::State& now = ranges_.Current();
    if (now.startMark != before.startMark || now.endMark != before.endMark)
        emit marksChanged(now.startMark, now.endMark);
    if (now.segments != before.segments || now.selected != before.selected)
        emit segmentsChanged(now.segments, now.selected);
    emit historyChanged(ranges_.CanUndo(), ranges_.CanRedo());
}

void MediaSession::AddMarkedSegment(const QString& namePattern) {
    EditRanges([&](MarkedRanges& ranges) { return ranges.AddMarkedRange(namePattern); });
}

void MediaSession::RemoveSegment(int index) {
    EditRanges([&](MarkedRanges& ranges) { return ranges.Remove(index); });
}

void MediaSession::RenameSegment(int index, const QString& name) {
    EditRanges([&](MarkedRanges& ranges) { return ranges.Rename(index, name); });
}

bool MediaSession::SetSegmentRange(int index, MediaTime start, MediaTime end) {
    if (index < 0 || index >= static_cast<int>(Segments().size()))
        return false;
    if (start >= end || end > duration_)
        return false;
    EditRanges([&](MarkedRanges& ranges) { return ranges.SetRange(index, start, end); });
    return true;
}

void MediaSession::MoveSegment(int from, int to) {
    EditRanges([&](MarkedRanges& ranges) { return ranges.Move(from, to); });
}

void MediaSession::SelectSegment(int index) {
    EditRanges([&](MarkedRanges& ranges) { return ranges.Select(index); });
}

void MediaSession::AppendSegments(const std::vector<Segment>& segments) {
    EditRanges([&](MarkedRanges& ranges) { return ranges.Append(segments); });
}

void MediaSession::BeginMarkGesture() {
    ranges_.BeginGesture();
    dragging_ = true;
}

void MediaSession::EndMarkGesture() {
    ranges_.EndGesture();
    dragging_ = false;
    KeepSegments();
}

void MediaSession::KeepSegments() {
    if (keepDue_ && !path_.isEmpty())
        segment_store::Save(path_, ranges_.Segments());
    keepDue_ = false;
}

void MediaSession::Undo() {
    EditRanges([](MarkedRanges& ranges) { return ranges.Undo(); });
}

void MediaSession::Redo() {
    EditRanges([](MarkedRanges& ranges) { return ranges.Redo(); });
}

void MediaSession::MarkStartHere() {
    // The player's position at the press, not as of its last once-a-second report.
    if (PreviewPlayer* player = Player())
        SetMarks(player->LivePosition(), EndMark());
}

void MediaSession::MarkEndHere() {
    if (PreviewPlayer* player = Player())
        SetMarks(StartMark(), player->LivePosition());
}

void MediaSession::Play() {
    if (PreviewPlayer* player = Player())
        player->Play();
}

void MediaSession::Pause() {
    if (PreviewPlayer* player = Player())
        player->Pause();
}

void MediaSession::Stop() {
    if (PreviewPlayer* player = Player())
        player->Stop();
}

void MediaSession::SeekTo(MediaTime position) {
    PreviewPlayer* player = Player();
    if (player == nullptr)
        return;
    playUntil_.reset();
    player->SeekTo(position);
    playhead_ = position;
    emit playheadMoved(position);
}

void MediaSession::SeekToFraction(double fraction) {
    PreviewPlayer* player = Player();
    if (player == nullptr || player->PolledLength() == 0)
        return;
    player->SeekTo(static_cast<MediaTime>(static_cast<double>(player->PolledLength()) * fraction));
}

void MediaSession::PlaySpan(MediaTime from, MediaTime until) {
    PreviewPlayer* player = Player();
    if (player == nullptr || until <= from)
        return;
    player->SeekTo(from);
    player->Play();
    playUntil_ = until;
    playheadTimer_.start(kPlayUntilIntervalMs);
}

void MediaSession::FollowPlayhead() {
    PreviewPlayer* player = Player();
    if (player == nullptr)
        return;
    const MediaTime position = player->ReportedPosition();
    if (position != playhead_) {
        playhead_ = position;
        emit playheadMoved(position);
    }
    if (!playUntil_)
        return;
    if (player->State() != PreviewPlayer::PlayState::Running) {
        // The user paused or stopped meanwhile.
        playUntil_.reset();
    } else if (position >= *playUntil_) {
        player->Pause();
        playUntil_.reset();
    }
    if (!playUntil_)
        playheadTimer_.start(kFollowIntervalMs);
}

}  // namespace tarvex
