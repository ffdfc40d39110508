// The extraction loop: pulls PCM buffers from an audio source from the start mark until a byte
// budget is reached, the stream ends or a stop is requested, and writes them to a WAV file. The
// buffer that reaches the budget is written only up to the budget's last whole sample frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "convert/audio_source.h"
#include "convert/conversion_types.h"
#include "convert/sliced_extraction.h"
#include "convert/wav_writer.h"

namespace tarvex {

// The bytes a buffer can hold.
inline constexpr std::size_t kExtractBufferSize = 5000;

struct ExtractionLimits {
    // Beyond this data size a file whose length is known in advance is written as RF64, and one
    // whose length is not is cut there.
    std::uint64_t maxDataBytes = kMaxWavDataBytes;
};

// The index of the sample frame playing at `time` (negative times count as 0).
std::uint64_t FrameAt(MediaTime time, std::uint32_t sampleRate);

// The audio bytes of a range: the frames from the one at the start mark up to, not including, the
// one at the end mark, so that ranges sharing a mark join without a gap or an overlap. 0 for a
// reversed range or a format without a byte rate; saturates instead of overflowing.
std::uint64_t RangeBytes(MediaTime start, MediaTime end, const PcmFormat& format);

// count / budget in permille, truncated toward zero, at most 1000. budget must be positive.
int ComputePermille(std::uint64_t count, std::uint64_t budget);

// Bytes of whole sample frames that fit the extraction buffer.
std::size_t BufferCapacity(std::uint16_t blockAlign);

// Runs one extraction of `request`. `stop` is read after every buffer; once set, the loop stops.
// The output is replaced only by a finished file: at the end of the range or the stream, at a
// stop, or at the size limit. A request with an end has a length known in advance: when its data
// exceeds the limit, the file is written as RF64. Without an end it runs to the end of the
// stream and is cut at the limit. Done or Stopped (the stop was set when the file was finished),
// SourceEndedEarly, or what went wrong. The ranges joined to the request's follow in the same file,
// each begun by a seek to its start mark; a source that ends before the last of them has ended
// early. An output that cannot be gone back in (a pipe) gets its
// header once, with the range's size, and silence after audio that ends before the end mark, so
// that the header holds.
//
// With `more`, which opens further sources of the same audio, a range of a source that slices
// exactly (AudioSource::SlicesExactly) into a file that does not stream is decoded in slices at
// once, as the request's `slices` and `shortestSlice` say (sliced_extraction.h); the file is the
// same. A stop then keeps the slices done up to the first one that was not.
ConversionOutcome ExtractAudio(AudioSource& stream, const ConversionRequest& request,
                               const std::atomic<bool>& stop, ConversionObserver& observer,
                               const ExtractionLimits& limits = {}, const SourceOpener& more = {});

}  // namespace tarvex
