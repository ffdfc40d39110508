// The timeline's overview: sparse stretches of long generated files picture the whole sound,
// coarse points first; short files and pipes get none; the exact peaks replace it where they
// reach.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <ostream>
#include <cstdlib>
#include <string>
#include <vector>

#include "convert/media_probe.h"
#include "convert/sample_time.h"
#include "convert/waveform_overview.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

constexpr MediaTime kMinute = 60 * kUnitsPerSecond;
// Twenty minutes at 8 kHz: silent for the first ten, a loud tone for the last ten.
constexpr char kHalfLoud[] = "aevalsrc='if(gte(t,600),0.8*sin(2*PI*440*t),0)':s=8000:d=1200";

struct OverviewCase {
    const char* name;
    std::vector<std::string> codec;
};
void PrintTo(const OverviewCase& row, std::ostream* out) {
    *out << row.name;
}

class WaveformOverviewTest : public testing::Test {
  protected:
    static void SetUpTestSuite() { media_ = new test::TempDir; }
    static void TearDownTestSuite() { delete media_; }

    static std::string Made(const std::string& name, const std::vector<std::string>& codec,
                            const char* source = kHalfLoud) {
        const std::string path = *media_ / name;
        std::vector<std::string> args = {"-f", "lavfi", "-i", source};
        args.insert(args.end(), codec.begin(), codec.end());
        args.push_back(path);
        test::Ffmpeg(args);
        return path;
    }

    static test::TempDir* media_;
};
test::TempDir* WaveformOverviewTest::media_ = nullptr;

class WaveformOverviewCodecTest : public WaveformOverviewTest,
                                  public testing::WithParamInterface<OverviewCase> {};

// No budget that a slow (sanitized) build could reach: every point is decoded.
constexpr std::chrono::milliseconds kNoBudget{600000};

TEST_P(WaveformOverviewCodecTest, PicturesTheWholeSoundCoarsePointsFirst) {
    const OverviewCase& row = GetParam();
    const std::string path = Made(std::string("half-loud.") + row.name, row.codec);
    const std::optional<MediaTime> duration = ProbeMediaDuration(path);
    ASSERT_TRUE(duration);
    ASSERT_NEAR(static_cast<double>(*duration), 20.0 * kMinute, kUnitsPerSecond);

    std::atomic<bool> stop = false;
    WaveformOverview overview;
    std::vector<int> rounds;
    std::vector<bool> spannedAtRound;
    ASSERT_TRUE(ComputeWaveformOverview(
        path, -1, *duration, stop, overview,
        [&] {
            rounds.push_back(overview.PointsDecoded());
            spannedAtRound.push_back(overview.PeakOver(0, *duration).has_value() &&
                                     overview.PeakOver(*duration - kUnitsPerSecond, *duration));
        },
        kNoBudget));
    EXPECT_EQ(overview.SampleRate(), 8000u);
    EXPECT_EQ(overview.Duration(), *duration);
    EXPECT_EQ(overview.PointsDecoded(), WaveformOverview::kPoints);
    // Each round doubles the points, from every 16th span on; the first already spans the sound.
    EXPECT_EQ(rounds, (std::vector<int>{32, 64, 128, 256, 512}));
    EXPECT_EQ(spannedAtRound, std::vector<bool>(rounds.size(), true));

    // The picture is the sound's: every span of the silent half quiet, of the loud half loud
    // (the spans next to the change may hold either).
    for (int point = 0; point < WaveformOverview::kPoints; ++point) {
        const MediaTime start = overview.SpanStart(point);
        const std::optional<PeakPair> peak = overview.PeakOver(start, start + 1);
        ASSERT_TRUE(peak) << point;
        if (start + kMinute / 2 < 10 * kMinute) {
            EXPECT_LE(std::max(-peak->low, +peak->high), 400) << "silent span " << point;
        } else if (start > 10 * kMinute + kMinute / 2) {
            EXPECT_GE(peak->high, 20000) << "loud span " << point;
            EXPECT_LE(peak->low, -20000) << "loud span " << point;
        }
    }
    EXPECT_FALSE(overview.PeakOver(*duration, *duration + kMinute)) << "nothing past the end";
}

INSTANTIATE_TEST_SUITE_P(Codecs, WaveformOverviewCodecTest,
                         testing::Values(OverviewCase{"flac", {"-c:a", "flac"}},
                                         OverviewCase{"ogg", {"-c:a", "libvorbis"}},
                                         OverviewCase{"m4a", {"-c:a", "aac", "-b:a", "32k"}}),
                         [](const testing::TestParamInfo<OverviewCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(WaveformOverviewTest, ABudgetKeepsThePointsDecodedAndStillSpansTheSound) {
    const std::string path = Made("budget.flac", {"-c:a", "flac"});
    std::atomic<bool> stop = false;
    WaveformOverview overview;
    int rounds = 0;
    // A budget that has run out after the first point: one point, shown everywhere, told once.
    ASSERT_TRUE(ComputeWaveformOverview(path, -1, 20 * kMinute, stop, overview, [&] { ++rounds; },
                                        std::chrono::milliseconds(0)));
    EXPECT_EQ(overview.PointsDecoded(), 1);
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(overview.PeakOver(0, 1), overview.PeakOver(20 * kMinute - 1, 20 * kMinute));
}

TEST_F(WaveformOverviewTest, AShortFileAndAPipeGetNone) {
    std::atomic<bool> stop = false;
    WaveformOverview overview;
    const std::string shortFile =
        Made("short.flac", {"-c:a", "flac"}, "sine=f=440:r=8000:d=50");
    int rounds = 0;
    EXPECT_FALSE(ComputeWaveformOverview(shortFile, -1, 50 * kUnitsPerSecond, stop, overview,
                                         [&] { ++rounds; }, kNoBudget));

    // The long file's first bytes waiting in a FIFO, its length as a probe of the file itself
    // would say: the FIFO is not read at all (what the overview took, the full decode would miss).
    const std::string file = Made("piped.flac", {"-c:a", "flac"});
    const std::string fifo = *media_ / "piped.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Read and write ends at once, without waiting for another side.
    const int pipe = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    std::vector<std::uint8_t> bytes = test::ReadFileBytes(file);
    bytes.resize(16384);
    ASSERT_EQ(write(pipe, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_FALSE(ComputeWaveformOverview(fifo, -1, 20 * kMinute, stop, overview,
                                         [&] { ++rounds; }, kNoBudget));
    std::vector<std::uint8_t> left(bytes.size() + 1);
    EXPECT_EQ(read(pipe, left.data(), left.size()), static_cast<ssize_t>(bytes.size()))
        << "every byte is still in the FIFO";
    close(pipe);
    EXPECT_EQ(rounds, 0);
    EXPECT_FALSE(overview.SpansTheSound());
    EXPECT_EQ(overview.PointsDecoded(), 0);
}

// The strip's columns: the peaks where they reach, exact; the overview beyond them; all the
// peaks' own once they are whole.
TEST(ShownColumnsTest, ThePeaksReplaceTheOverviewWhereTheyReach) {
    constexpr std::uint32_t kRate = 1000;
    constexpr std::int64_t kFrames = 64 * WaveformPeaks::kFramesPerBlock;
    WaveformOverview overview;
    overview.Reset(kRate, SampleStartTime(kFrames, kRate));
    overview.SetPoint(0, {-5, 5});
    overview.SetPoint(WaveformOverview::kPoints / 2, {-9, 9});

    std::vector<std::int16_t> sound(kFrames);
    for (std::int64_t frame = 0; frame < kFrames; ++frame)
        sound[static_cast<std::size_t>(frame)] = static_cast<std::int16_t>(frame % 300 - 150);
    WaveformPeaks peaks(kRate, 1);
    peaks.AddFrames(sound.data(), kFrames / 4);  // a quarter in

    constexpr int kColumns = 16;
    const double perColumn = static_cast<double>(kFrames) / kColumns;
    const std::vector<std::optional<ShownPeak>> partial =
        ShownColumns(peaks, overview, kRate, 0, perColumn, kColumns);
    const std::vector<std::optional<PeakPair>> exact = peaks.Columns(0, perColumn, kColumns);
    ASSERT_EQ(partial.size(), static_cast<std::size_t>(kColumns));
    for (int column = 0; column < kColumns; ++column) {
        const std::optional<ShownPeak>& shown = partial[static_cast<std::size_t>(column)];
        ASSERT_TRUE(shown) << column;
        if (column < kColumns / 4) {
            EXPECT_TRUE(shown->exact) << column;
            EXPECT_EQ(shown->peak, *exact[static_cast<std::size_t>(column)]) << column;
        } else {
            EXPECT_FALSE(shown->exact) << column;
            EXPECT_EQ(shown->peak, (column < kColumns / 2 ? PeakPair{-5, 5} : PeakPair{-9, 9}))
                << column;
        }
    }
    EXPECT_FALSE(ShownColumns(peaks, overview, kRate, kFrames, perColumn, 1)[0])
        << "nothing past the end";

    peaks.AddFrames(sound.data() + kFrames / 4, kFrames - kFrames / 4);
    peaks.Finish();
    const std::vector<std::optional<ShownPeak>> whole =
        ShownColumns(peaks, overview, kRate, 0, perColumn, kColumns);
    const std::vector<std::optional<PeakPair>> wholeExact = peaks.Columns(0, perColumn, kColumns);
    for (int column = 0; column < kColumns; ++column) {
        const std::optional<ShownPeak>& shown = whole[static_cast<std::size_t>(column)];
        ASSERT_TRUE(shown && shown->exact) << column;
        EXPECT_EQ(shown->peak, *wholeExact[static_cast<std::size_t>(column)]) << column;
    }
}

}  // namespace
}  // namespace tarvex
