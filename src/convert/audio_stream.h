// The audio of a media file as PCM, decoded by FFmpeg.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "convert/audio_source.h"
#include "convert/conversion_types.h"

namespace tarvex {

// Opens an audio stream of the file at `path` (UTF-8) and its decoder: the stream with index
// `streamIndex`, or with -1 the best one (FFmpeg's choice). The stream delivers interleaved PCM
// in `output`'s depth, rate and channels (each the source's where it says so); every other stream
// of the file is discarded unread. Done with `stream` set, or what went wrong (CannotOpenInput,
// NoAudioStream, NoSuchAudioTrack, AudioNotDecodable, FormatNotWavable: a sample frame larger than
// a read can hand out). Whether a WAV header can state the format is the writer's question
// (WavFormatProblem). Once `stop` is set, opening and every later read of the stream give up
// instead of waiting for the file.
//
// `exactness` says what a seek must give: a conversion's range is the very bytes of the decode
// from the start; a picture of the sound (the timeline's single samples) needs every sample in
// its place, where a decoder's random noise (AAC's, WMA's) may differ from the continuous decode's
// by a little, and is spared a decode from the start for those codecs.
enum class SeekExactness { Bitwise, Placement };

ConversionOutcome OpenAudioStream(const std::string& path, std::unique_ptr<AudioSource>& stream,
                                  int streamIndex = -1, const std::atomic<bool>* stop = nullptr,
                                  const OutputFormat& output = {},
                                  SeekExactness exactness = SeekExactness::Bitwise);

}  // namespace tarvex
