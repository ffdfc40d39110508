// Media access on FFmpeg: the primary audio of a file as PCM, and the duration probe.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/audio_source.h"
#include "convert/chapters.h"
#include "convert/conversion.h"
#include "core/audio_track.h"

namespace tarvex {

// Opens an audio stream of the file at `path` (UTF-8) and its decoder: the stream with index
// `streamIndex`, or with -1 the best one (FFmpeg's choice). The stream delivers interleaved PCM
// in `output`'s depth, rate and channels (each the source's where it says so); every other stream
// of the file is discarded unread. Done with `stream` set, or what went wrong (CannotOpenInput,
// NoAudioStream, NoSuchAudioTrack, AudioNotDecodable, FormatNotWavable). Once `stop` is set,
// opening and every later read of the stream give up instead of waiting for the file.
ConversionOutcome OpenAudioStream(const std::string& path, std::unique_ptr<AudioSource>& stream,
                                  int streamIndex = -1, const std::atomic<bool>* stop = nullptr,
                                  const OutputFormat& output = {});

// The audio streams of `path` in file order, and the index of the one OpenAudioStream takes by
// default (-1 when there is none). Done, or CannotOpenInput.
ConversionOutcome ListAudioTracks(const std::string& path, std::vector<AudioTrackInfo>& tracks,
                                  int& defaultStreamIndex);

// What opening a file shows: its duration in 100 ns units (none when it has no known duration),
// its audio streams in file order and the index of the one OpenAudioStream takes by default (-1
// when there is none).
struct MediaProbe {
    std::optional<MediaTime> duration;
    std::vector<AudioTrackInfo> tracks;
    int defaultStreamIndex = -1;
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
