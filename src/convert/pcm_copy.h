// A range of PCM whose conversion keeps every byte (a WAV file to the same format) is copied from
// the file's data chunk into the output's, within the kernel where it can, rather than decoded.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "convert/audio_source.h"
#include "convert/sliced_extraction.h"
#include "convert/wav_writer.h"

namespace tarvex {

// Copies the frames of `samples` from the one at `start` on: `budget` bytes, or with `toTheEnd`
// up to the end of the samples; no further than `sizeLimit` where the file cannot grow past it.
// Between pieces of a few seconds the stop is read and the progress reported, in permille of
// `budget`. Writes into `writer`'s data after BeginPlacedData; ends as the one-piece loop would.
PlacedRun CopyPcmRange(const AudioSource::BytesInFile& samples, MediaTime start, bool toTheEnd,
                       std::uint64_t budget, const PcmFormat& format, WavWriter& writer,
                       std::optional<std::uint64_t> sizeLimit, const std::atomic<bool>& stop,
                       ConversionObserver& observer);

}  // namespace tarvex
