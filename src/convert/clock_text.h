// Media times as the user reads and types them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/pcm_format.h"

namespace tarvex {

// "HH:MM:SS" of a count of whole seconds; hours take more digits when needed (100:00:00).
std::string FormatClockText(std::int64_t seconds);

// "HH:MM:SS.fff" of a media time truncated toward zero to `decimals` decimals (3 to 7), of which
// trailing zeros past the third are left out; negative times get a "-". 3 gives the milliseconds
// the timeline shows, kAllDecimals every 100 ns unit, as ParseTimeArgument reads it back exactly.
inline constexpr int kAllDecimals = 7;
std::string FormatPreciseClockText(MediaTime time, int decimals = 3);

// Whole seconds of a media time, truncated toward zero.
inline std::int64_t WholeSeconds(MediaTime time) {
    return time / kUnitsPerSecond;
}

// Parses "12.5" (seconds) or "[HH:]MM:SS[.fff]" into 100 ns units; the fraction may have any
// number of digits, those past 100 ns are dropped. Nothing for anything else, including negative
// or out-of-range values.
std::optional<MediaTime> ParseTimeArgument(std::string_view text);

}  // namespace tarvex
