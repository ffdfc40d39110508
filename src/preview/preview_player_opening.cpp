// How the player opens a file: load, the reload with video for a file that has only video, the
// tracks, the audio track to start on and the poll, and whether its sound can play. Each step's
// outcome comes from mpv's events, so nothing here waits for the file.
#include <mpv/client.h>

#include <cstring>
#include <string_view>

#include "preview/preview_player.h"

namespace tarvex {

namespace {

// What the player's failure to start a sound file's audio output is told as, however it came.
constexpr char kNoAudioOutput[] = "the audio output did not start";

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

std::string_view StringField(const mpv_node_list* fields, const char* name) {
    const mpv_node* value = Field(fields, name, MPV_FORMAT_STRING);
    return value ? std::string_view(value->u.string) : std::string_view();
}

std::int64_t IntField(const mpv_node_list* fields, const char* name, std::int64_t fallback) {
    const mpv_node* value = Field(fields, name, MPV_FORMAT_INT64);
    return value ? value->u.int64 : fallback;
}

bool FlagField(const mpv_node_list* fields, const char* name) {
    const mpv_node* value = Field(fields, name, MPV_FORMAT_FLAG);
    return value && value->u.flag != 0;
}

}  // namespace

void PreviewPlayer::Open(const QString& path, std::int64_t surfaceId, int audioStreamIndex) {
    mediaPath_ = path;
    audioStreamToSelect_ = audioStreamIndex;
    reloadingWithVideo_ = false;
    opening_ = true;
    // A failure is signalled by Create.
    if (Create(surfaceId) < 0) {
        EndOpening(false);
        return;
    }
    if (const int result = Load(path); result < 0) {
        OnOpeningLoaded(result);
    }
}

void PreviewPlayer::OnOpeningLoaded(int result) {
    if (!opening_) {
        return;
    }
    // With video off, a file that has only video has nothing to play: load it again with the
    // video on. A sound file the player cannot decode has nothing to play either.
    if (result == MPV_ERROR_NOTHING_TO_PLAY && !reloadingWithVideo_) {
        reloadingWithVideo_ = true;
        ReloadWithVideo();
        return;  // the reload's outcome comes as the load's did
    }
    // A file whose audio output failed may be gone from the player by now, its tracks with it;
    // it stays open, for its marks and its conversion, and that failure has been said.
    if (result >= 0 && !ReadTracks() && PlaybackFailure().isEmpty()) {
        result = MPV_ERROR_NOTHING_TO_PLAY;
    }
    if (result < 0) {
        EndOpening(false, true);
        return;
    }
    FinishOpening();
}

void PreviewPlayer::FinishOpening() {
    // The conversion's track, so that what is heard is what is converted.
    if (audioStreamToSelect_ >= 0) {
        SelectAudioTrack(audioStreamToSelect_);
    }
    EndOpening(Start() >= 0);
}

void PreviewPlayer::EndOpening(bool ok, bool unplayable) {
    opening_ = false;
    if (!ok) {
        Close();
        emit openFailed(unplayable);
        return;
    }
    emit opened();
}

bool PreviewPlayer::ReadTracks() {
    audioOnly_ = true;
    videoSize_ = QSize();
    mpv_node tracks;
    if (int result = mpv_get_property(mpv_.get(), "track-list", MPV_FORMAT_NODE, &tracks);
        result < 0) {
        Fail(result, "mpv_get_property(mpv, \"track-list\", MPV_FORMAT_NODE, &tracks)");
        audioOnly_ = false;
        return true;
    }
    bool hasVideo = false;
    audioTracks_.clear();
    if (tracks.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < tracks.u.list->num; ++i) {
            const mpv_node& track = tracks.u.list->values[i];
            if (track.format != MPV_FORMAT_NODE_MAP) {
                continue;
            }
            const mpv_node_list* fields = track.u.list;
            const std::string_view type = StringField(fields, "type");
            if (type == "audio") {
                const TrackId audio{static_cast<int>(IntField(fields, "ff-index", -1)),
                                    IntField(fields, "id", -1)};
                if (FlagField(fields, "selected")) {
                    playingAudioStream_ = audio.streamIndex;
                }
                audioTracks_.push_back(audio);
            } else if (type == "video" && !FlagField(fields, "albumart") && !hasVideo) {
                hasVideo = true;
                const auto width = IntField(fields, "demux-w", 0);
                const auto height = IntField(fields, "demux-h", 0);
                if (width > 0 && height > 0) {
                    videoSize_ = QSize(static_cast<int>(width), static_cast<int>(height));
                }
            }
        }
    }
    mpv_free_node_contents(&tracks);
    audioOnly_ = !hasVideo;
    return !audioTracks_.empty() || hasVideo;
}

// Loading runs on mpv's own thread and may take as long as the file takes to answer; its outcome
// comes as an event, so the GUI thread never waits for it.
std::optional<int> PreviewPlayer::LoadOutcome(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_FILE_LOADED:
            fileLoaded_ = true;
            return std::nullopt;
        case MPV_EVENT_PLAYBACK_RESTART:
            // A file the player has dropped again by now (its audio output failed) ends the load
            // with its end, which says why.
            return fileLoaded_ && TrackCount() > 0 ? std::optional<int>(0) : std::nullopt;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            if (end->reason != MPV_END_FILE_REASON_ERROR || end->error >= 0)
                return MPV_ERROR_LOADING_FAILED;
            // Loaded, only its sound cannot play: the file stays open (its marks, its conversion)
            // and CheckSound says so.
            return fileLoaded_ && end->error == MPV_ERROR_AO_INIT_FAILED ? 0 : end->error;
        }
        case MPV_EVENT_SHUTDOWN:
            return MPV_ERROR_LOADING_FAILED;
        default:
            return std::nullopt;
    }
}

std::int64_t PreviewPlayer::TrackCount() const {
    std::int64_t count = 0;
    return mpv_get_property(mpv_.get(), "track-list/count", MPV_FORMAT_INT64, &count) < 0 ? 0
                                                                                          : count;
}

bool PreviewPlayer::HasAudioTrack() const {
    const std::int64_t count = TrackCount();
    for (std::int64_t i = 0; i < count; ++i) {
        const QByteArray name = "track-list/" + QByteArray::number(i) + "/type";
        char* type = mpv_get_property_string(mpv_.get(), name.constData());
        const bool audio = type != nullptr && std::strcmp(type, "audio") == 0;
        mpv_free(type);
        if (audio)
            return true;
    }
    return false;
}

bool PreviewPlayer::HasAudioOutput() const {
    char* output = mpv_get_property_string(mpv_.get(), "current-ao");
    const bool up = output != nullptr;
    mpv_free(output);
    return up;
}

void PreviewPlayer::CheckSound(const mpv_event& event) {
    QString failure;
    if (event.event_id == MPV_EVENT_END_FILE) {
        // With keep-open a file ends only by an error (or a new load, which is not one).
        const auto* end = static_cast<const mpv_event_end_file*>(event.data);
        if (end->reason == MPV_END_FILE_REASON_ERROR && end->error < 0)
            failure = end->error == MPV_ERROR_AO_INIT_FAILED
                          ? QString::fromLatin1(kNoAudioOutput)
                          : QString::fromUtf8(mpv_error_string(end->error));
    } else if (event.event_id == MPV_EVENT_PLAYBACK_RESTART && !soundChecked_) {
        soundChecked_ = true;
        // mpv restarts playback once the audio output is up or has failed; a track it could not
        // sound (too many channels for the player, a rate no output takes) stays silent.
        if (HasAudioTrack() && !HasAudioOutput())
            failure = QString::fromLatin1(kNoAudioOutput);
    }
    if (!failure.isEmpty() && playbackFailure_.isEmpty()) {
        playbackFailure_ = failure;
        if (state_ == PlayState::Running && audioOnly_)
            Stop();
        // Posted: whoever hears of it may show a message and run an event loop, which would
        // drain the player's events while this drain is still going on.
        QMetaObject::invokeMethod(
            this, [this, failure] { emit playbackFailed(failure); }, Qt::QueuedConnection);
    }
}

}  // namespace tarvex
