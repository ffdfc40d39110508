// The waveform's peaks of a generated file with known loud and silent seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "convert/waveform_peaks.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

constexpr std::uint32_t kRate = 44100;
// Silent in even seconds, a loud tone in odd ones: 0-1 silent, 1-2 loud, 2-3 silent, 3-4 loud.
constexpr char kAlternating[] = "aevalsrc='if(mod(floor(t),2),0.8*sin(2*PI*440*t),0)':s=44100:d=4";

class WaveformPeaksTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        test::Ffmpeg({"-f", "lavfi", "-i", kAlternating, "-ac", "2", "-c:a", "flac",
                      *media_ / "alternating.flac"});
    }
    static void TearDownTestSuite() { delete media_; }

    static WaveformPeaks Compute(const std::string& path) {
        std::atomic<bool> stop = false;
        WaveformPeaks peaks;
        WaveformObserver observer;
        observer.started = [&](const PcmFormat& format) {
            peaks = WaveformPeaks(format.sampleRate, format.channels);
        };
        observer.blocksReady = [&](std::span<const PeakPair> blocks, std::int64_t covered) {
            peaks.AppendBlocks(blocks, covered);
        };
        observer.deliveryInterval = std::chrono::milliseconds(0);  // every read delivers
        EXPECT_EQ(ComputeWaveform(path, -1, stop, observer).result, ConversionResult::Done);
        return peaks;
    }

    static test::TempDir* media_;
};
test::TempDir* WaveformPeaksTest::media_ = nullptr;

TEST_F(WaveformPeaksTest, ColumnsAreLoudAndSilentWhereTheSoundIs) {
    const WaveformPeaks peaks = Compute(*media_ / "alternating.flac");
    ASSERT_EQ(peaks.FramesCovered(), 4 * kRate);
    struct Row {
        double viewStart;  // seconds
        double viewLength;
        int columns;
        double at;  // seconds: the column holding this time
        bool loud;
    };
    // The whole file in 400 columns (10 ms each), and 200 ms around the first onset in 200
    // columns (1 ms each).
    const Row rows[] = {
        {0, 4, 400, 0.50, false}, {0, 4, 400, 1.50, true},      {0, 4, 400, 2.50, false},
        {0, 4, 400, 3.95, true},  {0.9, 0.2, 200, 0.99, false}, {0.9, 0.2, 200, 1.01, true},
    };
    for (const Row& row : rows) {
        const double framesPerColumn = row.viewLength * kRate / row.columns;
        const auto columns = peaks.Columns(row.viewStart * kRate, framesPerColumn, row.columns);
        const auto index =
            static_cast<std::size_t>((row.at - row.viewStart) / row.viewLength * row.columns);
        ASSERT_TRUE(columns[index].has_value()) << row.at;
        const int swing = columns[index]->high - columns[index]->low;
        if (row.loud)
            EXPECT_GT(swing, 30000) << "at " << row.at << " s, view from " << row.viewStart;
        else
            EXPECT_EQ(swing, 0) << "at " << row.at << " s, view from " << row.viewStart;
    }
    // Past the end of the sound there is nothing to draw.
    EXPECT_FALSE(peaks.Columns(4.1 * kRate, 10, 1)[0].has_value());
}

TEST_F(WaveformPeaksTest, BlocksHoldThePeaksOfTheDecodedSamples) {
    const WaveformPeaks peaks = Compute(*media_ / "alternating.flac");
    const std::vector<std::uint8_t> bytes = test::DecodeWithFfmpeg(*media_ / "alternating.flac");
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    WaveformPeaks expected(kRate, 2);
    expected.AddFrames(samples.data(), samples.size() / 2);
    expected.Finish();
    EXPECT_EQ(peaks.FramesCovered(), expected.FramesCovered());
    EXPECT_TRUE(std::ranges::equal(peaks.Blocks(), expected.Blocks()));
    // Summaries and single blocks give the same answer over any span.
    EXPECT_EQ(peaks.PeakOver(1000, 150000), expected.PeakOver(1000, 150000));
    EXPECT_EQ(peaks.PeakOver(0, 4 * kRate)->high, *std::ranges::max_element(samples));
}

TEST_F(WaveformPeaksTest, AStopEndsTheComputationWithoutPeaks) {
    std::atomic<bool> stop = true;
    bool delivered = false;
    WaveformObserver observer;
    observer.blocksReady = [&](std::span<const PeakPair>, std::int64_t) { delivered = true; };
    EXPECT_EQ(ComputeWaveform(*media_ / "alternating.flac", -1, stop, observer).result,
              ConversionResult::StoppedBeforeOutput);
    EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace tarvex
