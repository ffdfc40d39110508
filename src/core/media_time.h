// Media times: signed counts of 100-nanosecond units, the unit in which the conversion and the
// preview both measure positions and lengths.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <ratio>

namespace tarvex {

using MediaTime = std::int64_t;
// The same unit as a std::chrono duration, for conversions to and from other units.
using MediaDuration = std::chrono::duration<MediaTime, std::ratio<1, 10'000'000>>;

inline constexpr MediaTime kUnitsPerSecond = MediaDuration(std::chrono::seconds(1)).count();

// The media time nearest to `seconds`.
inline MediaTime MediaTimeFromSeconds(double seconds) {
    return static_cast<MediaTime>(std::llround(seconds * static_cast<double>(kUnitsPerSecond)));
}

inline double MediaTimeToSeconds(MediaTime time) {
    return static_cast<double>(time) / static_cast<double>(kUnitsPerSecond);
}

}  // namespace tarvex
