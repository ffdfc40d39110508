// Media access on FFmpeg: the primary audio of a file as PCM, and the duration probe.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "convert/audio_source.h"
#include "core/audio_track.h"

namespace tarvex {

// Failures of OpenAudioStream besides FFmpeg's own error codes (all negative).
inline constexpr int kNoAudioStream = -0x54560001;
inline constexpr int kAudioNotDecodable = -0x54560002;
// The stream index asked for is no audio stream of the file.
inline constexpr int kNoSuchAudioTrack = -0x54560003;
// The stream's format cannot be described by a WAV header.
inline constexpr int kFormatNotWavable = -0x54560004;

// Opens an audio stream of the file at `path` (UTF-8) and its decoder: the stream with index
// `streamIndex`, or with -1 the best one (FFmpeg's choice). The stream delivers interleaved
// signed 16-bit PCM at the stream's own sample rate and channel count; every other stream of the
// file is discarded unread. Returns 0 and sets `stream`, or a negative code and, when `cause` is
// given, what made it fail beyond the code. When `stop` becomes 1, opening and every later read
// of the stream give up (AVERROR_EXIT) instead of waiting for the file.
int OpenAudioStream(const std::string& path, std::unique_ptr<AudioSource>& stream,
                    int streamIndex = -1, const std::atomic<int>* stop = nullptr,
                    std::string* cause = nullptr);

// The audio streams of `path` in file order, and the index of the one OpenAudioStream takes by
// default (-1 when there is none). 0, or a negative code when the file cannot be opened.
int ListAudioTracks(const std::string& path, std::vector<AudioTrackInfo>& tracks,
                    int& defaultStreamIndex);

// One line for the user on why OpenAudioStream failed, naming the file.
std::string DescribeOpenFailure(int result, const std::string& path, const std::string& cause = {});

// Duration of the media at `path` in 100 ns units. Returns 1 and sets `duration`, or 0 when the
// file cannot be opened as media or has no known duration. `stop` as for OpenAudioStream.
int QueryMediaDuration(const std::string& path, REFERENCE_TIME& duration,
                       const std::atomic<int>* stop = nullptr);

}  // namespace tarvex
