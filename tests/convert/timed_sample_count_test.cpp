// The count before a packet found from millisecond times: Vorbis-like streams whose block sizes
// switch at random, their times rounded from the count (to the nearest tick or down), found at
// landings all through the stream; times that contradict one offset for the whole stream, or that
// leave the count open, find nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "convert/sample_index.h"
#include "convert/timed_sample_count.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

constexpr AVRational kMilliseconds{1, 1000};
constexpr std::int64_t kQuantum = 64;  // a quarter of libvorbis's short block of 256

struct Stream {
    std::vector<std::int64_t> before;  // samples before each packet's frame
    TimedPackets packets;              // (time, samples before)
};

// Packets of short (256) and long (2048) blocks; each after the first delivers a quarter of its
// block and of the one before. Times are the count moved by `offset` samples and rounded to the
// millisecond by `round`.
template <typename Round>
Stream MakeStream(int rate, double offset, Round round, std::size_t packets, unsigned seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution shortBlock(0.2);
    Stream stream;
    std::int64_t samples = 0;
    int previous = 0;
    for (std::size_t i = 0; i < packets; ++i) {
        const int block = shortBlock(random) ? 256 : 2048;
        stream.before.push_back(samples);
        const auto time = static_cast<std::int64_t>(round((samples + offset) * 1000.0 / rate));
        stream.packets.emplace_back(time, samples);
        if (i > 0)
            samples += (previous + block) / 4;
        previous = block;
    }
    return stream;
}

// The packets after a landing at packet `landing`, counted from the one after it.
TimedPackets RunAfter(const Stream& stream, std::size_t landing, std::size_t length) {
    TimedPackets run;
    const std::int64_t first = stream.before[landing + 1];
    for (std::size_t i = landing + 1; i < landing + 1 + length; ++i)
        run.emplace_back(stream.packets[i].first, stream.before[i] - first);
    return run;
}

TimedPackets Counted(const Stream& stream, std::size_t from, std::size_t to) {
    return TimedPackets(stream.packets.begin() + static_cast<std::ptrdiff_t>(from),
                        stream.packets.begin() + static_cast<std::ptrdiff_t>(to));
}

double Nearest(double value) {
    return std::round(value);
}
double Down(double value) {
    return std::floor(value);
}

TEST(TimedSampleCountTest, TimesRoundedFromTheCountFindItAtEveryLanding) {
    struct Case {
        const char* name;
        int rate;
        double offset;
        double (*round)(double);
    };
    const Case cases[] = {
        {"44.1 kHz, to the nearest", 44100, 130.3, Nearest},
        {"44.1 kHz, down", 44100, -1000.7, Down},
        {"48 kHz, to the nearest", 48000, 17, Nearest},
        {"22.05 kHz, down", 22050, 5, Down},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stream stream = MakeStream(c.rate, c.offset, c.round, 20000, 7);
        const TimedPackets counted = Counted(stream, 1, 257);
        for (std::size_t landing = 300; landing + 200 < stream.before.size(); landing += 997) {
            SCOPED_TRACE(testing::Message() << "landing at packet " << landing);
            const auto found = SamplesBeforeRun(counted, RunAfter(stream, landing, 64),
                                                kMilliseconds, c.rate, kQuantum, 0);
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(*found, stream.before[landing + 1]);
        }
    }
}

TEST(TimedSampleCountTest, TimesThatDoNotFollowTheCountFindNothing) {
    Stream stream = MakeStream(44100, 130.3, Nearest, 12000, 11);
    const TimedPackets counted = Counted(stream, 1, 257);
    // One packet counted and one after the landing: a window of two ticks (88 samples), wider
    // than the quantum's step.
    EXPECT_FALSE(SamplesBeforeRun(Counted(stream, 1, 2), RunAfter(stream, 5000, 1), kMilliseconds,
                                  44100, kQuantum, 0)
                     .has_value());

    // The times after packet 6000 moved by 10 ms (441 samples, off the quantum's steps), the
    // count running on: the offset found at the start does not hold there.
    Stream moved = stream;
    for (std::size_t i = 6000; i < moved.packets.size(); ++i)
        moved.packets[i].first += 10;
    EXPECT_FALSE(SamplesBeforeRun(counted, RunAfter(moved, 8000, 64), kMilliseconds, 44100,
                                  kQuantum, 0)
                     .has_value());
    // Across the move, the run's own times contradict each other.
    EXPECT_FALSE(SamplesBeforeRun(counted, RunAfter(moved, 5980, 64), kMilliseconds, 44100,
                                  kQuantum, 0)
                     .has_value());

    // Times off by more than the rounding (a muxer spreading the packets of a block evenly).
    Stream jittered = stream;
    for (std::size_t i = 0; i < jittered.packets.size(); i += 7)
        jittered.packets[i].first += 2;
    EXPECT_FALSE(SamplesBeforeRun(Counted(jittered, 1, 257), RunAfter(jittered, 8000, 64),
                                  kMilliseconds, 44100, kQuantum, 0)
                     .has_value());
    // Nothing to go by.
    EXPECT_FALSE(
        SamplesBeforeRun({}, RunAfter(stream, 8000, 64), kMilliseconds, 44100, kQuantum, 0)
            .has_value());
    EXPECT_FALSE(SamplesBeforeRun(counted, {}, kMilliseconds, 44100, kQuantum, 0).has_value());
}

TEST(TimedSampleCountTest, TheQuantumIsAQuarterOfTheShortBlock) {
    test::TempDir dir;
    const std::string path = dir / "sound.ogg";
    test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=a=0.3:r=44100:d=1", "-c:a", "libvorbis", path});
    FormatContextPtr input;
    ASSERT_EQ(OpenInput(path, input, nullptr), 0);
    const AVCodecParameters& parameters = *input->streams[0]->codecpar;
    const auto quantum = VorbisQuantum(parameters.extradata, parameters.extradata_size);
    ASSERT_TRUE(quantum.has_value());
    EXPECT_EQ(*quantum, 64);  // libvorbis's blocks of 256 and 2048 at 44.1 kHz

    const std::vector<std::uint8_t> truncated(parameters.extradata,
                                              parameters.extradata + 20);
    EXPECT_FALSE(VorbisQuantum(truncated.data(), static_cast<int>(truncated.size())).has_value());
    EXPECT_FALSE(VorbisQuantum(nullptr, 0).has_value());
}

}  // namespace
}  // namespace tarvex
