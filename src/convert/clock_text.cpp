/*
 * Turns media times into clock text and back. Parsing splits the text at its colons, sends each
 * field through one digits-only parser and folds the fields together in base 60, with bounds
 * tested before the products that could overflow.
 */
#include "convert/clock_text.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

namespace tarvex {
namespace {

// One second below the quotient, so that a fraction can still be added without overflow.
constexpr std::int64_t kMaxSeconds = INT64_MAX / kUnitsPerSecond - 1;

// Digits with an optional fraction of any length, kept to 100 ns: digits past the seventh are
// dropped.
std::optional<MediaTime> ParseSecondsField(std::string_view text, bool allowFraction) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    // Twelve digits, leading zeros included, keep the sum below within 64 bits until the range
    // test.
    if (whole.empty() || whole.size() > 12)
        return std::nullopt;
    std::int64_t seconds = 0;
    for (char c : whole) {
        if (c < '0' || c > '9')
            return std::nullopt;
        seconds = seconds * 10 + (c - '0');
    }
    MediaTime fraction = 0;
    if (dot != std::string_view::npos) {
        const std::string_view digits = text.substr(dot + 1);
        if (!allowFraction || digits.empty())
            return std::nullopt;
        MediaTime scale = kUnitsPerSecond;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            // Reaches 0 after the seventh digit: later digits are still checked but add nothing.
            // "0.12" gives 1,000,000 + 200,000 units.
            scale /= 10;
            fraction += (c - '0') * scale;
        }
    }
    if (seconds > kMaxSeconds)
        return std::nullopt;
    return seconds * kUnitsPerSecond + fraction;
}

}  // namespace

std::string FormatClockText(std::int64_t seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d", seconds / 3600,
                  static_cast<int>(seconds % 3600 / 60), static_cast<int>(seconds % 60));
    return text;
}

std::string FormatPreciseClockText(MediaTime time, int decimals) {
    const MediaTime magnitude = time < 0 ? -time : time;
    char fraction[9];
    // The point, seven digits and the terminator fill the nine bytes.
    std::snprintf(fraction, sizeof fraction, ".%07" PRId64, magnitude % kUnitsPerSecond);
    std::string digits(fraction, 1 + static_cast<std::size_t>(std::clamp(decimals, 3, 7)));
    // Four characters are the point and three decimals: ".2500000" becomes ".250".
    while (digits.size() > 4 && digits.back() == '0')
        digits.pop_back();
    return (time < 0 ? "-" : "") + FormatClockText(magnitude / kUnitsPerSecond) + digits;
}

std::optional<MediaTime> ParseTimeArgument(std::string_view text) {
    std::vector<std::string_view> fields;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t colon = text.find(':', begin);
        // Without a colon the count is huge, and substr cuts it to the rest of the text.
        fields.push_back(text.substr(begin, colon - begin));
        if (colon == std::string_view::npos)
            break;
        begin = colon + 1;
    }
    if (fields.size() == 1)
        return ParseSecondsField(fields[0], true);
    if (fields.size() > 3)
        return std::nullopt;

    MediaTime total = 0;
    // Folds all fields but the last into minutes: "1:02:03.5" gives 1, then 62. The first field
    // may exceed 59, so "90:00" is 90 minutes.
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        const auto value = ParseSecondsField(fields[i], false);
        if (!value)
            return std::nullopt;
        const std::int64_t count = *value / kUnitsPerSecond;
        // Minutes below hours stay under 60, as do seconds below minutes.
        if (i > 0 && count >= 60)
            return std::nullopt;
        if (total > kMaxSeconds / 60)
            return std::nullopt;
        total = total * 60 + count;
    }
    const auto seconds = ParseSecondsField(fields.back(), true);
    if (!seconds || *seconds >= 60 * kUnitsPerSecond)
        return std::nullopt;
    // Leaves room for the 59 whole seconds the last field can add.
    if (total > (kMaxSeconds - 59) / 60)
        return std::nullopt;
    return total * 60 * kUnitsPerSecond + *seconds;
}

}  // namespace tarvex
