// How the player opens a file: load, the reload with video for a file that has only video, the
// tracks, the audio track to start on and the poll. Each step's outcome comes from mpv's events,
// so nothing here waits for the file.
#include <mpv/client.h>

#include <cstring>
#include <string_view>

#include "preview/preview_player.h"

namespace tarvex {

namespace {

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

}  // namespace tarvex
