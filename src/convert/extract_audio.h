// The extraction loop: pulls PCM buffers from an audio source from the start mark until a byte
// budget is reached, the stream ends or a stop is requested, and writes them to a WAV file. The
// buffer that reaches the budget is written only up to the budget's last whole sample frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "convert/audio_source.h"
#include "convert/conversion.h"

namespace tarvex {

// The bytes a buffer can hold, and the data size the 32-bit RIFF size field still describes.
inline constexpr std::size_t kExtractBufferSize = 5000;
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

struct ExtractionLimits {
    std::uint64_t maxDataBytes = kMaxWavDataBytes;
};

// Audio bytes that cover the range at the format's average byte rate, truncated toward zero.
std::int64_t ComputeByteBudget(MediaTime start, MediaTime end, std::uint32_t avgBytesPerSec);

// count / budget in permille, truncated toward zero, at most 1000. budget must be positive.
int ComputePermille(std::uint64_t count, std::int64_t budget);

// The bytes of the whole sample frames within the budget: where the data of a range ends.
std::uint64_t BudgetInWholeFrames(std::int64_t budget, std::uint16_t blockAlign);

// Bytes of whole sample frames that fit the extraction buffer.
std::size_t BufferCapacity(std::uint16_t blockAlign);

// Runs one extraction of `request`, whose end must be set. `stop` is read after every buffer;
// once set, the loop stops. The output is replaced only by a finished file: at the end of the
// range or the stream, at a stop, or at the size limit. Done or Stopped (the stop was set when
// the file was finished), SourceEndedEarly, or what went wrong. An output that cannot be gone
// back in (a pipe) gets its header once, with the range's size, and silence after audio that
// ends before the end mark, so that the header holds.
ConversionOutcome ExtractAudio(AudioSource& stream, const ConversionRequest& request,
                               const std::atomic<bool>& stop, ConversionObserver& observer,
                               const ExtractionLimits& limits = {});

}  // namespace tarvex
