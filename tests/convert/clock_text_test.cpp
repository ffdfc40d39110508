/*
 * Pins down the text forms of media times, counted in 100 ns units (10,000,000 a second):
 * formatting cuts surplus digits instead of rounding, and parsing yields no value for text it
 * rejects.
 */
#include "convert/clock_text.h"

#include <gtest/gtest.h>

namespace tarvex {
namespace {

TEST(ClockText, FormatsWholeSecondsWithUnboundedHours) {
    EXPECT_EQ(FormatClockText(0), "00:00:00");
    EXPECT_EQ(FormatClockText(WholeSeconds(599'900'000)), "00:00:59");     // 59.99 s truncates
    EXPECT_EQ(FormatClockText(WholeSeconds(37'259'000'000)), "01:02:05");  // 3725.9 s
    // Hours are neither wrapped at 24 nor held to two digits.
    EXPECT_EQ(FormatClockText(100 * 3600), "100:00:00");
}

TEST(ClockText, FormatsMillisecondsTruncated) {
    EXPECT_EQ(FormatPreciseClockText(0), "00:00:00.000");
    // 3725.9999999 s: rounding would carry into the seconds and give 01:02:06.000.
    EXPECT_EQ(FormatPreciseClockText(37'259'999'999), "01:02:05.999");
    // One sign leads the whole text; the fields show the magnitude, 1.5 s.
    EXPECT_EQ(FormatPreciseClockText(-15'000'000), "-00:00:01.500");
}

TEST(ClockText, FormatsEveryUnitWithAllDecimalsAndAtLeastThree) {
    EXPECT_EQ(FormatPreciseClockText(37'259'999'999, kAllDecimals), "01:02:05.9999999");
    // Trailing zeros are dropped, but never below three decimals: 1.5 s keeps .500, while
    // 1.2345600 s below ends at .23456.
    EXPECT_EQ(FormatPreciseClockText(15'000'000, kAllDecimals), "00:00:01.500");
    EXPECT_EQ(FormatPreciseClockText(12'345'600, kAllDecimals), "00:00:01.23456");
    EXPECT_EQ(FormatPreciseClockText(-12'345'600, 5), "-00:00:01.23456");
}

TEST(ClockText, ParsesSecondsAndClockForms) {
    struct Case {
        const char* text;
        std::optional<MediaTime> time;
    };
    // The leading field may pass 59 (90:00 is 5400 s), later ones may not, and only the last takes
    // a fraction. 9999999999 hours would be 3.6e20 units, beyond 64 bits, so it is rejected rather
    // than wrapped.
    const Case cases[] = {
        {"12.5", 125'000'000},
        {"0", 0},
        {"90", 900'000'000},
        {"1:30", 900'000'000},
        {"90:00", 54'000'000'000},
        {"01:02:03.25", 37'232'500'000},
        {"100:00:00", 3'600'000'000'000},
        {"0.0000001", 1},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"1e3", std::nullopt},
        {"1:60", std::nullopt},
        {"1:60:00", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"1.5:00", std::nullopt},
        {"12.", std::nullopt},
        {"0.00000001", 0},  // below 100 ns
        {"12.3456789", 123'456'789},
        {"12.345678987654321", 123'456'789},  // any number of decimals, kept to 100 ns
        {"1:02.50000009", 625'000'000},
        {"99999999999999999999", std::nullopt},
        {"9999999999:00:00", std::nullopt},
    };
    // The quotes keep the empty input visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(ParseTimeArgument(c.text), c.time) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tarvex
