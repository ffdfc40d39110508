#include "convert/timed_sample_count.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace tarvex {
namespace {

// floor(a / b) and ceil(a / b), b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t quotient = a / b;
    return a % b != 0 && a < 0 ? quotient - 1 : quotient;
}
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) {
    return -FloorDiv(-a, b);
}

// Each packet's time less its count, in samples times the time base's denominator: the stream's
// offset, off by at most half a tick where the times were rounded from the count.
struct Residues {
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    std::int64_t most = std::numeric_limits<std::int64_t>::min();
};

std::optional<Residues> ResiduesOf(const TimedPackets& packets, std::int64_t tick,
                                   std::int64_t den) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 61;
    Residues residues;
    for (const auto& [time, samples] : packets) {
        if (time > kLimit / tick || time < -kLimit / tick || samples > kLimit / den ||
            samples < -kLimit / den) {
            return std::nullopt;
        }
        const std::int64_t residue = time * tick - samples * den;
        residues.least = std::min(residues.least, residue);
        residues.most = std::max(residues.most, residue);
    }
    // Times rounded from one count each lie within one tick of each other after it.
    if (packets.empty() || residues.most - residues.least > tick)
        return std::nullopt;
    return residues;
}

}  // namespace

std::optional<std::int64_t> SamplesBeforeRun(const TimedPackets& counted, const TimedPackets& run,
                                             AVRational timeBase, int rate, std::int64_t quantum,
                                             std::int64_t phase) {
    if (timeBase.num <= 0 || timeBase.den <= 0 || rate <= 0 || quantum <= 0)
        return std::nullopt;
    // One tick of the stream's times in samples, times the denominator.
    const std::int64_t tick = std::int64_t{timeBase.num} * rate;
    const std::int64_t den = timeBase.den;
    const std::optional<Residues> offset = ResiduesOf(counted, tick, den);
    const std::optional<Residues> shifted = ResiduesOf(run, tick, den);
    if (!offset || !shifted)
        return std::nullopt;
    // offset:  the stream's offset lies within [most - tick / 2, least + tick / 2];
    // shifted: the run's first count plus the offset, within the same about its own residues.
    const std::int64_t low = shifted->most - offset->least - tick;
    const std::int64_t high = shifted->least - offset->most + tick;
    // Narrower than the quantum: one count of the quantum's steps at most.
    if (high < low || high - low >= quantum * den)
        return std::nullopt;
    const std::int64_t first = CeilDiv(low, den);
    const std::int64_t last = FloorDiv(high, den);
    const std::int64_t count = phase + CeilDiv(first - phase, quantum) * quantum;
    if (count > last)
        return std::nullopt;
    return count;
}

std::optional<std::int64_t> VorbisQuantum(const std::uint8_t* extradata, int size) {
    // The identification header: type 1, "vorbis", and at byte 28 the two block sizes' exponents.
    static constexpr std::uint8_t kSignature[] = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    constexpr int kBlockSizesAt = 28;
    if (extradata == nullptr)
        return std::nullopt;
    const std::uint8_t* end = extradata + size;
    const std::uint8_t* header =
        std::search(extradata, end, std::begin(kSignature), std::end(kSignature));
    if (end - header <= kBlockSizesAt)
        return std::nullopt;
    const int shortBlock = header[kBlockSizesAt] & 0x0f;
    const int longBlock = header[kBlockSizesAt] >> 4;
    // Block sizes from 64 to 8192 samples, the short one no longer than the long one.
    if (shortBlock < 6 || longBlock > 13 || shortBlock > longBlock)
        return std::nullopt;
    return (std::int64_t{1} << shortBlock) / 4;
}

}  // namespace tarvex
