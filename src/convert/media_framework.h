// Media access on FFmpeg: the primary audio of a file as PCM, and the duration probe.
#pragma once

#include <memory>
#include <string>

#include "convert/audio_source.h"

namespace tarvex {

// Failures of OpenAudioStream besides FFmpeg's own error codes (all negative).
inline constexpr int kNoAudioStream = -0x54560001;
inline constexpr int kAudioNotDecodable = -0x54560002;

// Opens the best audio stream of the file at `path` (UTF-8) and its decoder. The stream delivers
// interleaved signed 16-bit PCM at the stream's own sample rate and channel count; every other
// stream of the file is discarded unread. Returns 0 and sets `stream`, or a negative code.
int OpenAudioStream(const std::string& path, std::unique_ptr<AudioSource>& stream);

// One line for the user on why OpenAudioStream failed, naming the file.
std::string DescribeOpenFailure(int result, const std::string& path);

// Duration of the media at `path` in 100 ns units. Returns 1 and sets `duration`, or 0 when the
// file cannot be opened as media or has no known duration.
int QueryMediaDuration(const std::string& path, REFERENCE_TIME& duration);

}  // namespace tarvex
