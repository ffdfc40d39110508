// Media times that stand exactly for a sample: a range holds the samples from the one at its start
// mark, floor(start * rate / 1 s), up to (not including) the one at its end mark, so marks kept on
// these times cut exactly where the user put them and ranges that share a mark join.
#pragma once

#include <cstdint>

#include "core/media_time.h"

namespace tarvex {

// The sample a conversion starting at `time` begins with.
// Whole seconds and the rest apart, so that no product overflows. Times before 0 have no sample.
inline std::int64_t SampleAtTime(MediaTime time, std::uint32_t sampleRate) {
    if (time <= 0)
        return 0;
    const std::int64_t rate = sampleRate;
    return time / kUnitsPerSecond * rate + time % kUnitsPerSecond * rate / kUnitsPerSecond;
}

// The earliest time at which `sample` starts: SampleAtTime gives it back.
inline MediaTime SampleStartTime(std::int64_t sample, std::uint32_t sampleRate) {
    if (sample <= 0)
        return 0;
    const std::int64_t rate = sampleRate;
    return sample / rate * kUnitsPerSecond + (sample % rate * kUnitsPerSecond + rate - 1) / rate;
}

// The end mark of a range that holds exactly the samples before `endSample`: the time at which
// that sample starts, whatever the start mark.
inline MediaTime ExactEndTime(std::int64_t endSample, std::uint32_t sampleRate) {
    return SampleStartTime(endSample, sampleRate);
}

}  // namespace tarvex
