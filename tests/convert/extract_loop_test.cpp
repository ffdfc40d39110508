// The extraction loop and the WAV writer on scripted sources: budget, progress, stop, limits and
// the header after every way the loop can end.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <numeric>

#include "convert/extract_audio.h"
#include "convert/wav_writer.h"
#include "media_fixture.h"

namespace tarvex {
namespace {

using test::ReadWav;

WAVEFORMATEX Pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

// Delivers `total` bytes of a counting pattern, as full buffers as possible.
class ScriptedSource final : public AudioSource {
  public:
    ScriptedSource(WAVEFORMATEX format, std::uint64_t total) : format_(format), left_(total) {}
    WAVEFORMATEX GetFormat() const override { return format_; }
    int Seek(REFERENCE_TIME position) override {
        seekedTo = position;
        return 0;
    }
    int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) override {
        *filled = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left_));
        for (std::size_t i = 0; i < *filled; ++i)
            buffer[i] = static_cast<std::uint8_t>(next_++);
        left_ -= *filled;
        return *filled > 0 ? 0 : MS_S_ENDOFSTREAM;
    }
    REFERENCE_TIME seekedTo = -1;

  private:
    WAVEFORMATEX format_;
    std::uint64_t left_;
    std::uint8_t next_ = 0;
};

struct RecordingObserver final : ConversionObserver {
    void ShowMessage(const std::string& text, const std::string& caption) override {
        messages.push_back(caption + ": " + text);
    }
    void SetProgress(int permille) override {
        progress.push_back(permille);
        if (stopAfterProgress && stop != nullptr)
            stop->store(1);
    }
    std::vector<std::string> messages;
    std::vector<int> progress;
    bool stopAfterProgress = false;
    std::atomic<int>* stop = nullptr;
};

class ExtractLoopTest : public testing::Test {
  protected:
    int Extract(AudioSource& source, REFERENCE_TIME start, REFERENCE_TIME end,
                const ExtractionLimits& limits = {}) {
        return ExtractAudio(source, {"in.media", start, end, output}, stop, observer, limits);
    }
    test::TempDir dir;
    std::string output = dir / "out.wav";
    std::atomic<int> stop{0};
    RecordingObserver observer;
};

TEST_F(ExtractLoopTest, BudgetCutsTheLastBufferAndProgressNeverReaches1000) {
    ScriptedSource source(Pcm(1, 8000, 16), 1'000'000);  // 16000 bytes per second
    ASSERT_EQ(Extract(source, 5 * kUnitsPerSecond, 6 * kUnitsPerSecond), kExtractOk);

    EXPECT_EQ(source.seekedTo, 5 * kUnitsPerSecond);
    const auto wav = ReadWav(output);
    test::ExpectConsistentHeader(wav);
    EXPECT_EQ(wav.dataSize, 16000u);  // three whole buffers and 1000 bytes of the fourth
    EXPECT_EQ(observer.progress, (std::vector<int>{312, 625, 937}));
    EXPECT_TRUE(observer.messages.empty());
    for (std::size_t i = 0; i < wav.data.size(); ++i)
        ASSERT_EQ(wav.data[i], i % 256);
}

TEST_F(ExtractLoopTest, DataEndsAtTheLastWholeFrameOfTheBudget) {
    WAVEFORMATEX zeroRate = Pcm(2, 44100, 16);
    zeroRate.nAvgBytesPerSec = 0;
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        REFERENCE_TIME start, end;
        std::uint32_t expectedData;
    };
    const Case cases[] = {
        {"a millisecond of 48 kHz mono is 48 frames", Pcm(1, 48000, 16), 100'000'000, 100'010'000,
         96},
        {"a second of 44.1 kHz stereo", Pcm(2, 44100, 16), 0, kUnitsPerSecond, 176400},
        {"57.6 bytes of six channels: four frames", Pcm(6, 48000, 16), 0, 1000, 48},
        {"8-bit mono ends on the budget's byte", Pcm(1, 11025, 8), 0, 12345, 13},
        {"range shorter than one byte", Pcm(2, 44100, 16), 0, 1, 0},
        {"format without average bytes", zeroRate, 0, 3600 * kUnitsPerSecond, 0},
        {"end before the start", Pcm(2, 44100, 16), 2 * kUnitsPerSecond, kUnitsPerSecond, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.format, 1'000'000);
        ASSERT_EQ(Extract(source, c.start, c.end), kExtractOk);
        const auto wav = ReadWav(output);
        test::ExpectConsistentHeader(wav);
        EXPECT_EQ(wav.dataSize, c.expectedData);
        EXPECT_EQ(wav.avgBytesPerSec, c.format.nAvgBytesPerSec);
        for (std::size_t i = 0; i < wav.data.size(); ++i)
            ASSERT_EQ(wav.data[i], i % 256);
    }
}

TEST_F(ExtractLoopTest, StopRequestFinishesTheBufferInHandAndLeavesValidFile) {
    ScriptedSource source(Pcm(2, 44100, 16), 10'000'000);
    observer.stop = &stop;
    observer.stopAfterProgress = true;
    ASSERT_EQ(Extract(source, 0, 3600 * kUnitsPerSecond), kExtractOk);

    const auto wav = ReadWav(output);
    test::ExpectConsistentHeader(wav);
    EXPECT_EQ(wav.dataSize, 2 * 5000u);  // stop seen after the second buffer
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(observer.progress.size(), 1u);
}

TEST_F(ExtractLoopTest, EndOfStreamFinishesHeaderWithTheStreamsFormat) {
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        std::uint64_t bytes;
        std::uint32_t expectedData;
    };
    const Case cases[] = {
        {"ends at once", Pcm(1, 48000, 16), 0, 0},
        {"8-bit mono of odd size, no pad byte", Pcm(1, 11025, 8), 4999, 4999},
        {"six channels, buffers of whole frames", Pcm(6, 48000, 16), 12000, 12000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.format, c.bytes);
        ASSERT_EQ(Extract(source, 0, 3600 * kUnitsPerSecond), kExtractOk);
        const auto wav = ReadWav(output);
        test::ExpectConsistentHeader(wav);
        EXPECT_EQ(wav.dataSize, c.expectedData);
        EXPECT_EQ(std::filesystem::file_size(output), 44 + c.expectedData);
        EXPECT_EQ(wav.formatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(wav.channels, c.format.nChannels);
        EXPECT_EQ(wav.sampleRate, c.format.nSamplesPerSec);
        EXPECT_EQ(wav.avgBytesPerSec, c.format.nAvgBytesPerSec);
        EXPECT_EQ(wav.blockAlign, c.format.nBlockAlign);
        EXPECT_EQ(wav.bitsPerSample, c.format.wBitsPerSample);
    }
}

TEST_F(ExtractLoopTest, SizeLimitStopsAtLastWholeFrameAndReportsIt) {
    ScriptedSource source(Pcm(2, 44100, 16), 1'000'000);
    ASSERT_EQ(Extract(source, 0, 3600 * kUnitsPerSecond, {12'345}), kExtractSizeLimitReached);
    const auto wav = ReadWav(output);
    test::ExpectConsistentHeader(wav);
    EXPECT_EQ(wav.dataSize, 12'344u);
    ASSERT_EQ(observer.messages.size(), 1u);
    EXPECT_EQ(observer.messages[0].rfind("Warning: " + output, 0), 0u) << observer.messages[0];
}

TEST_F(ExtractLoopTest, OutputFailuresAreReported) {
    struct Case {
        const char* name;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"folder does not exist", dir / "missing/out.wav",
         "Error: Can not open " + (dir / "missing/out.wav")},
        {"device is full", "/dev/full", "Error: Can not write /dev/full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        observer.messages.clear();
        ScriptedSource source(Pcm(2, 44100, 16), 100'000);
        EXPECT_EQ(ExtractAudio(source, {"in", 0, 10 * kUnitsPerSecond, c.path}, stop, observer),
                  kExtractWriteFailed);
        EXPECT_EQ(observer.messages, std::vector<std::string>{c.message});
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// A write that fails while the audio is appended leaves the template header on disk: a file that
// declares no audio rather than one whose sizes lie.
TEST_F(ExtractLoopTest, AppendFailureLeavesTemplateHeader) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1'500'000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ScriptedSource source(Pcm(1, 8000, 16), 10'000'000);
    const int result = Extract(source, 0, 3600 * kUnitsPerSecond);
    setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(result, kExtractWriteFailed);
    EXPECT_EQ(observer.messages, std::vector<std::string>{"Error: Can not write " + output});
    const auto bytes = test::ReadFileBytes(output);
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_TRUE(std::equal(g_wavHeaderTemplate.begin(), g_wavHeaderTemplate.end(), bytes.begin()));
    const auto wav = ReadWav(output);
    EXPECT_EQ(wav.sampleRate, 44100u);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.dataSize, 0u);
}

TEST(ExtractArithmetic, ByteBudget) {
    struct Case {
        REFERENCE_TIME start, end;
        std::uint32_t avg;
        std::int64_t budget;
    };
    const Case cases[] = {
        {0, 10 * kUnitsPerSecond, 176400, 1'764'000},
        {25'000'000, 70'000'000, 88200, 396'900},
        {0, 1, 176400, 0},                                      // 0.01764 bytes
        {0, 3, 4'000'000'000u, 1200},                           // the rate taken as unsigned
        {10 * kUnitsPerSecond, 0, 176400, -1'764'000},          // a reversed range never gets far
        {0, 36'000'000'000'000, 1'536'000, 5'529'600'000'000},  // 1000 hours of 8 x 48 kHz
        {INT64_MIN, INT64_MAX, 4'000'000'000u, INT64_MAX},      // saturates instead of overflowing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeByteBudget(c.start, c.end, c.avg), c.budget) << c.start << ".." << c.end;
    }
    EXPECT_EQ(BudgetInWholeFrames(1'764'001, 4), 1'764'000u);
    EXPECT_EQ(BudgetInWholeFrames(INT64_MAX, 12), INT64_MAX / 12 * 12);
    EXPECT_EQ(BudgetInWholeFrames(-1'764'000, 4), 0u);
    EXPECT_EQ(BudgetInWholeFrames(7, 0), 7u);
}

TEST(ExtractArithmetic, PermilleAndBufferCapacity) {
    EXPECT_EQ(ComputePermille(5000, 16000), 312);
    EXPECT_EQ(ComputePermille(15999, 16000), 999);
    EXPECT_EQ(ComputePermille(3'000'000'000u, 4'000'000'000), 750);  // above 2^31
    EXPECT_EQ(ComputePermille(4'294'967'295u, 4'294'967'296), 999);
    EXPECT_EQ(ComputePermille(20000, 16000), 1000);

    EXPECT_EQ(BufferCapacity(4), 5000u);
    EXPECT_EQ(BufferCapacity(6), 4998u);
    EXPECT_EQ(BufferCapacity(12), 4992u);
    EXPECT_EQ(BufferCapacity(1), 5000u);
    EXPECT_EQ(BufferCapacity(0), 5000u);
}

}  // namespace
}  // namespace tarvex
