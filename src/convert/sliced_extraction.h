// A range decoded in slices at once: each slice by a source of its own, started by the exact seek
// of a range, and written at its own place in the output file. A range holds exactly the samples
// a decode of the whole holds between its marks, so the slices join into the bytes that one
// decode of the range gives.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/audio_source.h"
#include "convert/conversion_types.h"
#include "convert/wav_writer.h"

namespace tarvex {

// One slice of a range: the frames from the one at its mark to the one at the next slice's.
struct Slice {
    MediaTime start = 0;
    std::uint64_t offset = 0;            // bytes of the range before it
    std::optional<std::uint64_t> bytes;  // none: it runs on to the end of the audio
    bool operator==(const Slice&) const = default;
};

// The cores the program may run on (its affinity, as `taskset` sets it), at least 1.
int UsableCores();

// Beyond this many slices one file gains no speed (the file system takes one write at a time) and
// each costs its demuxer and decoder: the slices of a count of 0 are at most this many.
inline constexpr int kMostSlicesByDefault = 8;

// The slices of the range [start, end) in `format`: `count` of them (0: UsableCores(), at most
// kMostSlicesByDefault), fewer
// where they would be shorter than `shortest`, and one where the range is too short for two. The
// marks between them lie on samples, so that each slice begins with the sample the one before
// stops short of. With `toTheEnd` the last one runs on to the end of the audio.
std::vector<Slice> PlanSlices(MediaTime start, MediaTime end, bool toTheEnd,
                              const PcmFormat& format, int count, MediaTime shortest);

// Opens another source of the same audio for a slice, one whose reads give up once `halt` is set;
// null, with the reason in `cause`, when it cannot.
using SourceOpener =
    std::function<std::unique_ptr<AudioSource>(const std::atomic<bool>* halt, std::string& cause)>;

// How data written at its places (slices, or bytes copied) ended, as the one-piece loop would
// tell it.
struct PlacedRun {
    std::uint64_t bytes = 0;    // the data from the range's start up to the first gap
    bool limitReached = false;  // the last slice, or the copy, reached the size limit
    bool readFailed = false;
    bool streamEnded =
        false;  // the audio ended before the end of a slice, or the last one ran to it
    std::string failureCause;
    int writeError = 0;  // errno of a write that failed
};

// Decodes `slices` at once, the first one with `first` and the others with sources `open` makes,
// writing each at its place in `writer`'s data (after BeginPlacedData). `sizeLimit`: the data the
// last slice may fill up to, when the file cannot grow past it. `stop` ends every slice after its
// next buffer; then, as after a failure or audio that ends early, the data counts up to the first
// gap. Progress goes to `observer` on the calling thread, in permille of `budget` bytes.
PlacedRun ExtractSlices(AudioSource& first, const SourceOpener& open,
                        const std::vector<Slice>& slices, WavWriter& writer,
                        std::optional<std::uint64_t> sizeLimit, const std::atomic<bool>& stop,
                        ConversionObserver& observer, std::uint64_t budget);

}  // namespace tarvex
