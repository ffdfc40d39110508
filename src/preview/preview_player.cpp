#include "preview/preview_player.h"

#include <mpv/client.h>

#include <QFile>
#include <algorithm>
#include <clocale>
#include <string_view>
#include <utility>

namespace tarvex {

namespace {

// Reply ids of the requests that do not wait.
constexpr std::uint64_t kLoadReply = 1;
constexpr std::uint64_t kVideoOnReply = 2;
// Play, pause, seeks and track changes: the player's core takes them in the order asked, so none
// needs to wait for the one before.
constexpr std::uint64_t kTransportReply = 3;
constexpr const char* kVideoOnCall = "mpv_set_property_async(mpv, \"vid\", \"auto\")";

}  // namespace

void PreviewPlayer::MpvDeleter::operator()(mpv_handle* mpv) const {
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    mpv_terminate_destroy(mpv);
}

PreviewPlayer::PreviewPlayer(std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent) {
    pollTimer_.setObjectName("positionPoll");
    pollTimer_.setInterval(pollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, &PreviewPlayer::PollPosition);
    connect(this, &PreviewPlayer::loaded, this, &PreviewPlayer::OnOpeningLoaded);
}

PreviewPlayer::~PreviewPlayer() = default;

int PreviewPlayer::Fail(int code, const QString& call) {
    emit callFailed(code, call);
    return code;
}

int PreviewPlayer::Create(std::int64_t surfaceId) {
    state_ = PlayState::Stopped;
    // libmpv refuses to start under any other number format.
    std::setlocale(LC_NUMERIC, "C");
    mpv_.reset(mpv_create());
    if (!mpv_) {
        return Fail(MPV_ERROR_NOMEM, "mpv_create()");
    }
    const QByteArray surface = QByteArray::number(static_cast<qlonglong>(surfaceId));
    // The player draws into a window of its own inside the surface, from its own threads, and
    // leaves the pointer and the keys to the program: they pass on to the surface.
    const std::pair<const char*, const char*> surfaceOptions[] = {
        {"wid", surface.constData()},
        // Only outputs that draw into a given X window; auto-probing would take SDL's window of
        // its own where OpenGL is rendered in software.
        {"vo", "gpu,x11"},
        {"gpu-context", "x11egl"},
        {"input-cursor", "no"},
        {"input-vo-keyboard", "no"},
        {"cursor-autohide", "no"},
    };
    const std::pair<const char*, const char*> noSurfaceOptions[] = {{"vo", "null"}};
    static constexpr std::pair<const char*, const char*> kOptions[] = {
        // At the end of the file mpv pauses there instead of closing it, so Stop can rewind.
        {"keep-open", "yes"},
        // Without a sound device a file still plays, silently.
        {"audio-fallback-to-null", "yes"},
        // Nothing plays until Play.
        {"pause", "yes"},
        // Video starts once a window is there to show it; a file without video keeps its window
        // hidden.
        {"vid", "no"},
        // A cover picture of a sound file is not video.
        {"audio-display", "no"},
    };
    const auto setOptions = [this](const auto& options) {
        for (const auto& [name, value] : options) {
            if (int result = mpv_set_option_string(mpv_.get(), name, value); result < 0) {
                return Fail(
                    result,
                    QStringLiteral("mpv_set_option_string(mpv, \"%1\", \"%2\")").arg(name, value));
            }
        }
        return 0;
    };
    if (int result = setOptions(kOptions); result < 0) {
        return result;
    }
    if (int result = surfaceId != 0 ? setOptions(surfaceOptions) : setOptions(noSurfaceOptions);
        result < 0) {
        return result;
    }
    if (int result = mpv_initialize(mpv_.get()); result < 0) {
        return Fail(result, "mpv_initialize(mpv)");
    }
    // The load's outcome and, once started, the end of the file come through here.
    mpv_set_wakeup_callback(mpv_.get(), &PreviewPlayer::OnWakeup, this);
    return 0;
}

int PreviewPlayer::Load(const QString& path) {
    path_ = QFile::encodeName(path);
    fileLoaded_ = false;
    soundChecked_ = false;
    playbackFailure_.clear();
    const char* loadCommand[] = {"loadfile", path_.constData(), nullptr};
    const int result = mpv_command(mpv_.get(), loadCommand);
    loading_ = result >= 0;
    return result;
}

// Neither waits: the player's core handles requests in turn, so a load asked for after the video
// was turned on would wait for the video output to be set up.
void PreviewPlayer::ReloadWithVideo() {
    EnableVideo();
    const char* loadCommand[] = {"loadfile", path_.constData(), nullptr};
    loading_ = true;
    fileLoaded_ = false;
    if (const int result = mpv_command_async(mpv_.get(), kLoadReply, loadCommand); result < 0) {
        loading_ = false;
        // As the reply would have said.
        QMetaObject::invokeMethod(
            this, [this, result] { emit loaded(result); }, Qt::QueuedConnection);
    }
}

void PreviewPlayer::EnableVideo() {
    char value[] = "auto";
    char* text = value;
    if (const int result =
            mpv_set_property_async(mpv_.get(), kVideoOnReply, "vid", MPV_FORMAT_STRING, &text);
        result < 0) {
        Fail(result, kVideoOnCall);
    }
}

int PreviewPlayer::Start() {
    // The player reports changes of these as events; asking for them would wait for its core,
    // which may be busy for a long time setting up the video. A change of "pause" only wakes the
    // check for the end of the file.
    static constexpr std::pair<const char*, mpv_format> kWatched[] = {
        {"eof-reached", MPV_FORMAT_FLAG},
        {"pause", MPV_FORMAT_FLAG},
        {"time-pos", MPV_FORMAT_DOUBLE},
        {"duration", MPV_FORMAT_DOUBLE},
        {"aid", MPV_FORMAT_INT64},
    };
    for (const auto& [property, format] : kWatched) {
        if (int result = mpv_observe_property(mpv_.get(), 0, property, format); result < 0) {
            return Fail(result,
                        QStringLiteral("mpv_observe_property(mpv, 0, \"%1\", %2)")
                            .arg(property, format == MPV_FORMAT_FLAG     ? "MPV_FORMAT_FLAG"
                                           : format == MPV_FORMAT_INT64 ? "MPV_FORMAT_INT64"
                                                                        : "MPV_FORMAT_DOUBLE"));
        }
    }
    pollTimer_.start();
    return 0;
}

void PreviewPlayer::Close() {
    pollTimer_.stop();
    if (mpv_) {
        SetPaused(true);
    }
    mpv_.reset();
    state_ = PlayState::Closed;
    opening_ = false;
    mediaPath_.clear();
    loading_ = false;
    audioOnly_ = true;
    videoSize_ = QSize();
    audioTracks_.clear();
    playingAudioStream_ = -1;
    seekTarget_.reset();
    watched_ = {};
    path_.clear();
}

int PreviewPlayer::SetPaused(bool paused) {
    int flag = paused ? 1 : 0;
    return mpv_set_property_async(mpv_.get(), kTransportReply, "pause", MPV_FORMAT_FLAG, &flag);
}

void PreviewPlayer::SetState(PlayState state) {
    if (state_ == state) {
        return;
    }
    state_ = state;
    emit stateChanged();
}

void PreviewPlayer::Play() {
    if (!mpv_) {
        return;
    }
    if (!playbackFailure_.isEmpty() && audioOnly_) {
        emit playbackFailed(playbackFailure_);
        return;
    }
    if ((state_ == PlayState::Stopped || state_ == PlayState::Paused) && SetPaused(false) >= 0) {
        SetState(PlayState::Running);
    }
    double speed = 1.0;
    mpv_set_property_async(mpv_.get(), kTransportReply, "speed", MPV_FORMAT_DOUBLE, &speed);
}

void PreviewPlayer::Pause() {
    if (mpv_ && state_ == PlayState::Running && SetPaused(true) >= 0) {
        SetState(PlayState::Paused);
    }
}

void PreviewPlayer::Stop() {
    if (mpv_ && (state_ == PlayState::Paused || state_ == PlayState::Running)) {
        SetPaused(true);
        SeekTo(0);
        SetState(PlayState::Stopped);
    }
}

int PreviewPlayer::SeekTo(MediaTime target) {
    if (!mpv_) {
        return 0;
    }
    target = std::max<MediaTime>(target, 0);
    const QByteArray seconds = QByteArray::number(MediaTimeToSeconds(target), 'f', 7);
    const char* command[] = {"seek", seconds.constData(), "absolute+exact", nullptr};
    const int result = mpv_command_async(mpv_.get(), kTransportReply, command);
    if (result >= 0) {
        seekTarget_ = target;
    }
    return result;
}

int PreviewPlayer::SeekBy(double seconds) {
    if (!mpv_) {
        return 0;
    }
    const MediaTime from = LivePosition();
    const QByteArray offset = QByteArray::number(seconds, 'f', 3);
    const char* command[] = {"seek", offset.constData(), "relative+exact", nullptr};
    const int result = mpv_command_async(mpv_.get(), kTransportReply, command);
    if (result >= 0) {
        MediaTime target = std::max<MediaTime>(from + MediaTimeFromSeconds(seconds), 0);
        if (length_ > 0) {
            target = std::min(target, length_);
        }
        seekTarget_ = target;
    }
    return result;
}

void PreviewPlayer::StepFrame(bool forward) {
    if (!mpv_) {
        return;
    }
    Pause();
    const char* command[] = {forward ? "frame-step" : "frame-back-step", nullptr};
    mpv_command_async(mpv_.get(), kTransportReply, command);
}

bool PreviewPlayer::SelectAudioTrack(int streamIndex) {
    if (!mpv_) {
        return false;
    }
    for (const TrackId& track : audioTracks_) {
        if (track.streamIndex != streamIndex) {
            continue;
        }
        std::int64_t id = track.mpvId;
        return mpv_set_property_async(mpv_.get(), kTransportReply, "aid", MPV_FORMAT_INT64, &id) >=
               0;
    }
    return false;
}

void PreviewPlayer::PollPosition() {
    if (!mpv_) {
        return;
    }
    // A missed wake-up must not keep a finished seek pending.
    DrainEvents();
    if (!mpv_) {
        return;
    }
    if (!watched_.duration && probedLength_ <= 0) {
        return;
    }
    length_ =
        std::max(watched_.duration ? MediaTimeFromSeconds(*watched_.duration) : 0, probedLength_);
    if (!watched_.position) {
        return;
    }
    current_ = MediaTimeFromSeconds(*watched_.position);
    // A missed wake-up must not leave the player "playing" at the end for good.
    StopAtEndOfFile();
    // A poll still queued when the player closes reports nothing: there is no position then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (mpv_)
                emit positionPolled(current_, length_);
        },
        Qt::QueuedConnection);
}

MediaTime PreviewPlayer::LivePosition() const {
    if (seekTarget_) {
        return *seekTarget_;
    }
    double current = 0;
    if (!mpv_ || mpv_get_property(mpv_.get(), "time-pos", MPV_FORMAT_DOUBLE, &current) < 0) {
        return current_;
    }
    return MediaTimeFromSeconds(current);
}

MediaTime PreviewPlayer::ReportedPosition() const {
    if (seekTarget_) {
        return *seekTarget_;
    }
    return watched_.position ? std::max<MediaTime>(MediaTimeFromSeconds(*watched_.position), 0)
                             : current_;
}

bool PreviewPlayer::TakeWatchedChange(const mpv_event_property& change) {
    const auto number = [&change] {
        return change.format == MPV_FORMAT_DOUBLE
                   ? std::optional<double>(*static_cast<const double*>(change.data))
                   : std::nullopt;
    };
    const std::string_view name = change.name;
    if (name == "duration") {
        watched_.duration = number();
        return true;
    }
    if (name == "time-pos") {
        watched_.position = number();
        return true;
    }
    if (name == "aid") {
        // "no" comes without a number.
        const std::int64_t id =
            change.format == MPV_FORMAT_INT64 ? *static_cast<const std::int64_t*>(change.data) : -1;
        playingAudioStream_ = -1;
        for (const TrackId& track : audioTracks_) {
            if (track.mpvId == id)
                playingAudioStream_ = track.streamIndex;
        }
        return true;
    }
    return false;
}

// Runs on one of mpv's threads: only queue the draining into the GUI thread.
void PreviewPlayer::OnWakeup(void* context) {
    QMetaObject::invokeMethod(static_cast<PreviewPlayer*>(context), &PreviewPlayer::DrainEvents,
                              Qt::QueuedConnection);
}

void PreviewPlayer::DrainEvents() {
    if (!mpv_) {
        return;
    }
    std::optional<int> loadOutcome;
    // Position reports come many times a second while playing; they tell nothing of the end.
    bool endMayHaveCome = false;
    for (;;) {
        const mpv_event& event = *mpv_wait_event(mpv_.get(), 0);
        if (event.event_id == MPV_EVENT_NONE) {
            break;
        }
        // Playback goes on from the place of the last seek.
        if (event.event_id == MPV_EVENT_PLAYBACK_RESTART) {
            seekTarget_.reset();
        }
        if (event.event_id == MPV_EVENT_PROPERTY_CHANGE) {
            const bool positionReport =
                TakeWatchedChange(*static_cast<const mpv_event_property*>(event.data));
            endMayHaveCome = endMayHaveCome || !positionReport;
        } else {
            endMayHaveCome = true;
        }
        if (event.event_id == MPV_EVENT_SET_PROPERTY_REPLY &&
            event.reply_userdata == kVideoOnReply && event.error < 0) {
            Fail(event.error, kVideoOnCall);
        }
        const bool loaded = !loading_ || (loadOutcome && *loadOutcome >= 0);
        if (loading_ && !loadOutcome) {
            loadOutcome = event.event_id == MPV_EVENT_COMMAND_REPLY &&
                                  event.reply_userdata == kLoadReply && event.error < 0
                              ? std::optional<int>(event.error)
                              : LoadOutcome(event);
        }
        // The event that ends the load is the first to tell of the sound.
        if (loaded || (loadOutcome && *loadOutcome >= 0)) {
            CheckSound(event);
        }
    }
    if (endMayHaveCome) {
        StopAtEndOfFile();
    }
    // Last: whoever hears of the outcome may close the player.
    if (loadOutcome) {
        loading_ = false;
        emit loaded(*loadOutcome);
    }
}

// With keep-open, mpv pauses itself at the end of the file. Its "eof-reached" notice is no
// signal of that: it can come while the last sound still plays, and none comes when Play is
// pressed at the end (mpv pauses again before it reports anything). So the end is read from
// mpv's state: playing as far as this player knows, yet paused at the end of the file. The
// questions wait for mpv's core, which takes them after every request asked before; they are
// asked only while playing, on the poll and on the player's events other than position reports.
void PreviewPlayer::StopAtEndOfFile() {
    if (state_ != PlayState::Running) {
        return;
    }
    int endReached = 0;
    int paused = 0;
    if (mpv_get_property(mpv_.get(), "eof-reached", MPV_FORMAT_FLAG, &endReached) >= 0 &&
        endReached && mpv_get_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &paused) >= 0 &&
        paused) {
        Stop();
        emit endOfFile();
    }
}

}  // namespace tarvex
