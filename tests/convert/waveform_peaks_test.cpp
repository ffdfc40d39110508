// The waveform's peaks of a generated file with known loud and silent seconds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/peaks_file.h"
#include "convert/waveform_peaks.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

// Checks waveform peaks against sound whose samples are known beforehand. The fixture's tests
// decode generated media and hold the result against the generating formula, ffmpeg's own decode,
// or a second computation over the same file. The two tests after them need no media: they feed
// samples from memory through AddFrames, close them with Finish, and then carry the blocks through
// Restore or a file on disk and back. Finish comes before the blocks are read or written, so that
// a partial last block is in place.
constexpr std::uint32_t kRate = 44100;
// Silent in even seconds, a loud tone in odd ones: 0-1 silent, 1-2 loud, 2-3 silent, 3-4 loud.
constexpr char kAlternating[] = "aevalsrc='if(mod(floor(t),2),0.8*sin(2*PI*440*t),0)':s=44100:d=4";
// Sample n of the left channel is (n * 37 % 201 - 100) * 300, the right one -1/2 of that: exact
// in 16 bits, and different from each neighbour.
constexpr char kPattern[] =
    "aevalsrc='(mod(n*37,201)-100)*300/32768|-(mod(n*37,201)-100)*150/32768':s=8000:d=3";
// Three seconds at 8000 Hz, so 24000 frames. It must follow the d and s of kPattern, because the
// stretch test takes it for the end of the sound.
constexpr std::int64_t kPatternFrames = 3 * 8000;

// Recomputes in integers what kPattern generates, as the lower and the higher of the two channels.
// Frame 0 gives left -30000 and right 15000, so {-30000, 15000}; frame 1 gives -18900 and 9450.
// Left stays within 30000 either way, which fits 16 bits, and is a multiple of 300, so halving it
// loses nothing.
PeakPair PatternFrame(std::int64_t n) {
    const auto left = static_cast<std::int16_t>((n * 37 % 201 - 100) * 300);
    const auto right = static_cast<std::int16_t>(-left / 2);
    return {std::min(left, right), std::max(left, right)};
}

class WaveformPeaksTest : public testing::Test {
  protected:
    // Runs once for the whole suite, so the tests share both files and must not change them.
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        // The expression describes a single channel; -ac 2 makes the file stereo, which the block
        // test relies on when it counts two samples to a frame.
        test::Ffmpeg({"-f", "lavfi", "-i", kAlternating, "-ac", "2", "-c:a", "flac",
                      *media_ / "alternating.flac"});
        // FLAC is lossless and the samples are kept at 16 bits, so the decoded frames can be
        // compared with PatternFrame for equality, without a tolerance.
        test::Ffmpeg({"-f", "lavfi", "-i", kPattern, "-sample_fmt", "s16", "-c:a", "flac",
                      *media_ / "pattern.flac"});
    }
    static void TearDownTestSuite() { delete media_; }

    // Computes the peaks of a file in one piece and checks the growth reports on the way: the
    // covered count may repeat but never shrink, and the last report must equal the final count.
    // The callback refers to locals of this function, so the observer must not outlive the call.
    static void Compute(const std::string& path, WaveformPeaks& peaks) {
        std::atomic<bool> stop = false;
        std::int64_t lastGrowth = 0;
        WaveformObserver observer;
        observer.grew = [&](std::int64_t covered) {
            EXPECT_GE(covered, lastGrowth);
            lastGrowth = covered;
        };
        observer.deliveryInterval = std::chrono::milliseconds(0);  // every read delivers
        EXPECT_EQ(ComputeWaveform(path, -1, stop, peaks, observer).result, ConversionResult::Done);
        EXPECT_EQ(lastGrowth, peaks.FramesCovered()) << "the last growth reaches the end";
    }

    static test::TempDir* media_;
};
test::TempDir* WaveformPeaksTest::media_ = nullptr;

TEST_F(WaveformPeaksTest, ColumnsAreLoudAndSilentWhereTheSoundIs) {
    WaveformPeaks peaks;
    Compute(*media_ / "alternating.flac", peaks);
    ASSERT_EQ(peaks.FramesCovered(), 4 * kRate);
    // Each row is one view of the sound and one moment in it, with the loudness expected there.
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
        // 441 frames a column for the whole file, but 44.1 for the close view, so fractional
        // column widths are covered too.
        const double framesPerColumn = row.viewLength * kRate / row.columns;
        const auto columns = peaks.Columns(row.viewStart * kRate, framesPerColumn, row.columns);
        // The cast cuts off the fraction, so rounding may move an index down by one: 0.99 s falls
        // in column 89 or 90 of the close view. Both end before the onset at column 100, so the
        // expectation holds either way.
        const auto index =
            static_cast<std::size_t>((row.at - row.viewStart) / row.viewLength * row.columns);
        ASSERT_TRUE(columns[index].has_value()) << row.at;
        // A silent column must have no swing at all, as the silence is lossless. The loud limit
        // leaves room because a 1 ms column holds only 0.44 of a 440 Hz period and may miss one of
        // the extremes.
        const int swing = columns[index]->high - columns[index]->low;
        if (row.loud)
            EXPECT_GT(swing, 30000) << "at " << row.at << " s, view from " << row.viewStart;
        else
            EXPECT_EQ(swing, 0) << "at " << row.at << " s, view from " << row.viewStart;
    }
    // Past the end of the sound there is nothing to draw.
    EXPECT_FALSE(peaks.Columns(4.1 * kRate, 10, 1)[0].has_value());
}

// Uses ffmpeg's decode as an independent reference: its samples go through AddFrames directly, and
// the resulting blocks must match those ComputeWaveform made from the file.
TEST_F(WaveformPeaksTest, BlocksHoldThePeaksOfTheDecodedSamples) {
    WaveformPeaks peaks;
    Compute(*media_ / "alternating.flac", peaks);
    const std::vector<std::uint8_t> bytes = test::DecodeWithFfmpeg(*media_ / "alternating.flac");
    std::vector<std::int16_t> samples(bytes.size() / 2);
    // Two bytes make one sample, taken in the machine's own byte order.
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    WaveformPeaks expected(kRate, 2);
    // AddFrames counts frames, not samples, so the interleaved stereo count is halved: 352800
    // samples are 176400 frames.
    expected.AddFrames(samples.data(), samples.size() / 2);
    expected.Finish();
    EXPECT_EQ(peaks.FramesCovered(), expected.FramesCovered());
    EXPECT_TRUE(peaks.BlocksFrom(0, peaks.BlockCount()) ==
                expected.BlocksFrom(0, expected.BlockCount()));
    // Summaries and single blocks give the same answer over any span.
    EXPECT_EQ(peaks.PeakOver(1000, 150000), expected.PeakOver(1000, 150000));
    // The samples of both channels lie in one list, so this also checks that a peak spans the
    // channels rather than just the first.
    EXPECT_EQ(peaks.PeakOver(0, 4 * kRate)->high, *std::ranges::max_element(samples));
}

TEST_F(WaveformPeaksTest, AStretchOfFramesHoldsEachSampleWhereAConversionPutsIt) {
    struct Row {
        std::int64_t first;
        std::int64_t end;
    };
    // From the start, across a FLAC frame boundary, and past the end of the sound.
    const Row rows[] = {{0, 40}, {4090, 4200}, {kPatternFrames - 25, kPatternFrames + 100}};
    // The end of a row is exclusive, and a range beyond the sound is cut, not refused. The last
    // row asks for frames 23975 to 24100 and must get 25 of them, up to 24000.
    for (const Row& row : rows) {
        std::atomic<bool> stop = false;
        FrameStretch stretch;
        ASSERT_EQ(ReadFrameStretch(*media_ / "pattern.flac", -1, row.first, row.end, stop, stretch)
                      .result,
                  ConversionResult::Done);
        EXPECT_EQ(stretch.sampleRate, 8000U);
        EXPECT_EQ(stretch.firstFrame, row.first);
        ASSERT_EQ(static_cast<std::int64_t>(stretch.frames.size()),
                  std::min(row.end, kPatternFrames) - row.first);
        for (std::size_t index = 0; index < stretch.frames.size(); ++index) {
            const std::int64_t frame = row.first + static_cast<std::int64_t>(index);
            EXPECT_EQ(stretch.frames[index], PatternFrame(frame)) << "frame " << frame;
        }
    }
}

// The flag is already set when the computation starts, so the outcome doesn't depend on timing: no
// growth is reported and the peaks stay empty.
TEST_F(WaveformPeaksTest, AStopEndsTheComputationWithoutPeaks) {
    std::atomic<bool> stop = true;
    bool delivered = false;
    WaveformPeaks peaks;
    WaveformObserver observer;
    observer.grew = [&](std::int64_t) { delivered = true; };
    EXPECT_EQ(ComputeWaveform(*media_ / "alternating.flac", -1, stop, peaks, observer).result,
              ConversionResult::StoppedBeforeOutput);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(peaks.FramesCovered(), 0);
}

// Decoded in slices at once, each beginning on a block, the peaks are those of the decode in one
// piece, block for block, and they still grow from frame 0 on.
TEST_F(WaveformPeaksTest, SlicesGiveTheBlocksOfTheDecodeInOnePiece) {
    const struct {
        const char* file;
        std::vector<std::string> encode;
    } codecs[] = {
        {"noise.flac", {"-c:a", "flac"}},
        {"noise.mp3", {"-c:a", "libmp3lame", "-b:a", "160k"}},
        {"noise.mka", {"-c:a", "ac3", "-b:a", "192k"}},
        {"noise.opus", {"-c:a", "libopus"}},
        {"noise.m4a", {"-c:a", "aac"}},  // in one piece
    };
    for (const auto& codec : codecs) {
        SCOPED_TRACE(codec.file);
        const std::string path = *media_ / codec.file;
        std::vector<std::string> args = {"-f",  "lavfi", "-i", "anoisesrc=c=pink:a=0.5:d=9:r=48000",
                                         "-ac", "2"};
        args.insert(args.end(), codec.encode.begin(), codec.encode.end());
        args.push_back(path);
        test::Ffmpeg(args);
        WaveformPeaks whole;
        Compute(path, whole);
        // Only a lower bound, 384000 of the nominal 432000 frames, since lossy codecs may change
        // the length a little. It shows that there is enough sound to slice; the exact count is
        // compared between the two computations.
        ASSERT_GT(whole.FramesCovered(), 8 * 48000);
        for (const int slices : {2, 4}) {
            SCOPED_TRACE(testing::Message() << slices << " slices");
            std::atomic<bool> stop = false;
            std::int64_t lastGrowth = 0;
            WaveformObserver observer;
            observer.grew = [&](std::int64_t covered) {
                EXPECT_GE(covered, lastGrowth);
                lastGrowth = covered;
            };
            WaveformPeaks sliced;
            EXPECT_EQ(ComputeWaveformInSlices(path, -1, 9 * kUnitsPerSecond, slices, stop, sliced,
                                              observer, kUnitsPerSecond)
                          .result,
                      ConversionResult::Done);
            EXPECT_EQ(lastGrowth, sliced.FramesCovered());
            EXPECT_EQ(sliced.FramesCovered(), whole.FramesCovered());
            // Stops here on a mismatch, since the comparison below asks each side for its own
            // number of blocks.
            ASSERT_EQ(sliced.BlockCount(), whole.BlockCount());
            EXPECT_TRUE(sliced.BlocksFrom(0, sliced.BlockCount()) ==
                        whole.BlocksFrom(0, whole.BlockCount()))
                << "the slices' blocks differ from those of one piece";
        }
    }
}

// Restored peaks answer as the peaks they were made from, whatever their count: within one
// summary, across summaries and across chunks, the last summary and block partial.
TEST(PeaksRestoreTest, RestoredPeaksAnswerAsTheOriginal) {
    constexpr std::int64_t kBlock = WaveformPeaks::kFramesPerBlock;
    constexpr std::int64_t kChunk = WaveformPeaks::kBlocksPerChunk;
    for (const std::int64_t blocks : {std::int64_t{1}, std::int64_t{64}, std::int64_t{65},
                                      kChunk, kChunk + 65, 2 * kChunk + 1}) {
        WaveformPeaks original(8000, 1);
        // Three frames short of full blocks, so the last block is partial for every count.
        std::vector<std::int16_t> sound(static_cast<std::size_t>(blocks * kBlock - 3));
        // The subtraction is unsigned and wraps below zero; the cast to 16 bits brings the
        // intended value back. Frame 1 gives 7919 - 30000, which becomes -22081. The results stay
        // between -30000 and 30000.
        for (std::size_t frame = 0; frame < sound.size(); ++frame)
            sound[frame] = static_cast<std::int16_t>((frame * 7919 + frame / 300) % 60001 - 30000);
        original.AddFrames(sound.data(), sound.size());
        original.Finish();
        WaveformPeaks restored;
        // The frame count is passed beside the blocks because they alone don't tell how full the
        // last one is.
        restored.Restore(8000, 1, original.BlocksFrom(0, original.BlockCount()),
                         original.FramesCovered());
        ASSERT_EQ(restored.BlockCount(), blocks);
        EXPECT_EQ(restored.FramesCovered(), original.FramesCovered());
        EXPECT_EQ(restored.BlocksFrom(0, blocks), original.BlocksFrom(0, blocks)) << blocks;
        const std::int64_t frames = original.FramesCovered();
        // The fixed spans are not fitted to the block count. With a single block, the third and
        // fourth start past the end of the sound, and there both objects must still give the same
        // answer.
        for (const auto& [first, end] : std::vector<std::pair<std::int64_t, std::int64_t>>{
                 {0, frames}, {1, frames - 1}, {63 * kBlock + 5, 65 * kBlock + 1},
                 {kChunk * kBlock - 1, kChunk * kBlock + 1}, {frames / 3, frames / 2}}) {
            EXPECT_EQ(restored.PeakOver(first, end), original.PeakOver(first, end))
                << blocks << " blocks, frames " << first << " to " << end;
        }
        EXPECT_EQ(restored.Columns(0, static_cast<double>(frames) / 97, 97),
                  original.Columns(0, static_cast<double>(frames) / 97, 97))
            << blocks;
    }
}

// The peaks kept on disk come back exactly, the partial last block and the frame rate with them;
// a file that is not exactly one of ours (cut, another kind, lying about its size) is refused and
// leaves the peaks as they were.
TEST(PeaksFileTest, KeptPeaksComeBackExactlyAndAnythingElseIsRefused) {
    test::TempDir dir;
    WaveformPeaks peaks(44100, 2);
    // Interleaved stereo, left 7i and right -i. The channels run in opposite directions, so the
    // whole sound has a low of -999 from the right and a high of 6993 from the left.
    std::vector<std::int16_t> frames;
    for (int i = 0; i < 1000; ++i)
        frames.insert(frames.end(),
                      {static_cast<std::int16_t>(i * 7), static_cast<std::int16_t>(-i)});
    peaks.AddFrames(frames.data(), 1000);
    peaks.Finish();
    const std::string path = dir / "kept.peaks";
    ASSERT_TRUE(WritePeaksFile(path, peaks, 25.0));
    WaveformPeaks back;
    std::optional<double> rate;
    ASSERT_TRUE(ReadPeaksFile(path, back, rate));
    EXPECT_EQ(back.SampleRate(), 44100u);
    EXPECT_EQ(back.Channels(), 2);
    EXPECT_EQ(back.FramesCovered(), 1000);
    EXPECT_EQ(back.BlocksFrom(0, back.BlockCount()), peaks.BlocksFrom(0, peaks.BlockCount()));
    EXPECT_EQ(back.PeakOver(0, 1000), peaks.PeakOver(0, 1000));
    EXPECT_EQ(rate, 25.0);

    std::ifstream in(path, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    // Overwrites the eight bytes at offset 24 in a copy of the good file, leaving its length
    // alone, so that only the stated frame count disagrees with the blocks. The offset has to
    // follow the layout WritePeaksFile uses.
    const auto withFrames = [&](std::int64_t framesCovered) {
        std::string bytes = good;
        std::memcpy(bytes.data() + 24, &framesCovered, sizeof framesCovered);
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } bad[] = {
        {"empty", ""},
        {"cut in the header", good.substr(0, 20)},
        {"cut in the blocks", good.substr(0, good.size() - 2)},
        {"longer than its blocks", good + "xxxx"},
        {"another kind of file", "RIFF" + good.substr(4)},
        {"more frames than its blocks hold", withFrames(100000)},
        {"a block more than its frames", withFrames(100)},
    };
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the file is read. Truncation clears what the previous case left.
        std::ofstream(dir / "bad.peaks", std::ios::binary | std::ios::trunc) << bytes;
        // Starts with a rate and channel count unlike the kept file's 44100 and 2, so a refused
        // read that had already taken over the header's rate would show.
        WaveformPeaks untouched(8000, 1);
        std::optional<double> noRate;
        EXPECT_FALSE(ReadPeaksFile(dir / "bad.peaks", untouched, noRate));
        EXPECT_EQ(untouched.SampleRate(), 8000u);
        EXPECT_EQ(untouched.FramesCovered(), 0);
    }
}

}  // namespace
}  // namespace tarvex
