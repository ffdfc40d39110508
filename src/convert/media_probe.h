// What opening a media file with FFmpeg shows: its duration, audio tracks and chapters.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "convert/chapters.h"
#include "convert/conversion_types.h"
#include "core/audio_track.h"

namespace tarvex {

// The audio streams of `path` in file order, and the index of the one OpenAudioStream
// (audio_stream.h) takes by default (-1 when there is none). Done, or CannotOpenInput.
ConversionOutcome ListAudioTracks(const std::string& path, std::vector<AudioTrackInfo>& tracks,
                                  int& defaultStreamIndex);

// What opening a file shows: its duration in 100 ns units (none when it has no known duration),
// its audio streams in file order and the index of the one OpenAudioStream takes by default (-1
// when there is none).
struct MediaProbe {
    std::optional<MediaTime> duration;
    std::vector<AudioTrackInfo> tracks;
    int defaultStreamIndex = -1;
    // In the file's order, in media times (from the file's start).
    std::vector<Chapter> chapters;
};

// Probes `path` with one open of the file. Done, or CannotOpenInput. `stop` as for
// OpenAudioStream.
ConversionOutcome ProbeMedia(const std::string& path, MediaProbe& probe,
                             const std::atomic<bool>* stop = nullptr);

// The chapters of `path` in the file's order, in media times (from the file's start). Done, or
// CannotOpenInput.
ConversionOutcome ListChapters(const std::string& path, std::vector<Chapter>& chapters);

// Duration of the media at `path` in 100 ns units; none when the file cannot be opened as media
// or has no known duration. `stop` as for OpenAudioStream.
std::optional<MediaTime> ProbeMediaDuration(const std::string& path,
                                            const std::atomic<bool>* stop = nullptr);

}  // namespace tarvex
