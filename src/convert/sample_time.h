// Media times that stand exactly for a sample: a conversion starts at the sample
// floor(start * rate / 1 s) and writes floor((end - start) * rate / 1 s) frames, so marks kept on
// these times cut exactly where the user put them.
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

// The end mark after `start` whose range holds exactly the samples up to `endSample` (not
// included): its span converts to endSample - SampleAtTime(start) frames, and SampleAtTime of it
// is endSample.
inline MediaTime ExactEndTime(MediaTime start, std::int64_t endSample, std::uint32_t sampleRate) {
    const std::int64_t frames = endSample - SampleAtTime(start, sampleRate);
    return start + SampleStartTime(frames, sampleRate);
}

}  // namespace tarvex
