// The samples before a packet deep in a stream, found from packet times coarser than a sample
// (Matroska's milliseconds) where the times were written from the sample count: each time is that
// count, moved by one offset for the whole stream, rounded to the tick. Packets counted from the
// start narrow the offset, packets read after a seek narrow the count there plus the offset, and
// the codec's frames, all multiples of one quantum, leave one count in the window or none.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace tarvex {

// (packet time, samples before its frame), in the order of the stream.
using TimedPackets = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The count of samples before the first packet of `run`, whose samples are counted from that
// packet on, given `counted`, packets whose samples are counted from the start of the stream;
// `timeBase` is the stream's, `rate` the codec's sample rate. Every count before a packet is a
// multiple of `quantum` away from `phase`. None where the times contradict one offset for both,
// or leave more than one count or none.
std::optional<std::int64_t> SamplesBeforeRun(const TimedPackets& counted, const TimedPackets& run,
                                             AVRational timeBase, int rate, std::int64_t quantum,
                                             std::int64_t phase);

// The quantum of a Vorbis stream's frames: every frame holds a quarter of the short block and of
// its neighbour, each a power of two no shorter than the short block, so every count of samples
// is a multiple of the short block's quarter. Read from the identification header in the codec's
// extradata; none when there is no such header.
std::optional<std::int64_t> VorbisQuantum(const std::uint8_t* extradata, int size);

}  // namespace tarvex
