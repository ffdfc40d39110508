// A range decoded in slices at once, on sources whose every byte is a function of its place: the
// file is the one-piece file, however the run ends, and a stop keeps the slices up to the first
// gap.
#include "convert/sliced_extraction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "convert/extract_audio.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

constexpr MediaTime kSecond = kUnitsPerSecond;

PcmFormat Pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    PcmFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.byteRate = rate * f.blockAlign;
    return f;
}

// The byte at `at` bytes of the audio from its start.
std::uint8_t ByteAt(std::uint64_t at) {
    return static_cast<std::uint8_t>((at * 7 + at / 251) & 0xFF);
}

// What the scripted audio is and does.
struct Script {
    PcmFormat format = Pcm(2, 8000, 16);
    std::uint64_t length = 0;  // bytes of audio; End after them
    // A read that reaches this byte of the audio fails there (0: none).
    std::uint64_t failAt = 0;
    // A read that reaches this byte of the audio sets the stop there (0: none).
    std::uint64_t stopAt = 0;
    std::atomic<bool>* stop = nullptr;
    // The read that would reach stopAt first waits until a read has delivered the byte before
    // this one (0: none), so that the slice before is done by then.
    std::uint64_t stopAfter = 0;
    std::atomic<bool> stopMayCome{false};
    bool slices = true;
};

// Audio whose bytes stand at fixed places, as a decode that is sample-exact after a seek.
class PlacedSource final : public AudioSource {
  public:
    explicit PlacedSource(Script& script) : script_(script) {}
    PcmFormat GetFormat() const override { return script_.format; }
    bool SlicesExactly() const override { return script_.slices; }
    bool Seek(MediaTime position) override {
        at_ = std::min(script_.length,
                       FrameAt(position, script_.format.sampleRate) * script_.format.blockAlign);
        return true;
    }
    ReadResult Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) override {
        *filled = 0;
        std::uint64_t end = std::min<std::uint64_t>(script_.length, at_ + capacity);
        if (script_.failAt > 0 && at_ >= script_.failAt)
            return ReadResult::Failed;
        if (script_.failAt > 0 && end > script_.failAt)
            end = script_.failAt;
        if (script_.stopAt > 0 && at_ < script_.stopAt && end >= script_.stopAt) {
            script_.stopMayCome.wait(false);
            script_.stop->store(true);
        }
        for (; at_ < end; ++at_)
            buffer[(*filled)++] = ByteAt(at_);
        if (script_.stopAfter > 0 && at_ == script_.stopAfter) {
            script_.stopMayCome.store(true);
            script_.stopMayCome.notify_all();
        }
        return *filled > 0 ? ReadResult::Data : ReadResult::End;
    }
    std::string FailureCause() const override { return "damaged"; }

  private:
    Script& script_;
    std::uint64_t at_ = 0;
};

struct QuietObserver final : ConversionObserver {
    void SetProgress(int permille) override { last = permille; }
    int last = -1;
};

class SlicedExtractionTest : public testing::Test {
  protected:
    // The outcome and the file of a conversion of [start, end) into `slices` slices.
    ConversionOutcome Convert(Script& script, MediaTime start, std::optional<MediaTime> end,
                              bool toTheEnd, int slices, const std::string& name,
                              const ExtractionLimits& limits = {}) {
        PlacedSource first(script);
        std::filesystem::remove(dir_ / name);
        ConversionRequest request{"in.media", start, end, dir_ / name};
        request.toTheEnd = toTheEnd;
        request.slices = slices;
        request.shortestSlice = kSecond;
        opened_ = 0;
        const SourceOpener more = [&](const std::atomic<bool>*, std::string&) {
            ++opened_;
            return std::make_unique<PlacedSource>(script);
        };
        return ExtractAudio(first, request, stop_, observer_, limits, more);
    }

    test::TempDir dir_;
    std::atomic<bool> stop_{false};
    QuietObserver observer_;
    std::atomic<int> opened_{0};
};

TEST_F(SlicedExtractionTest, PlansSlicesThatMeetOnSamples) {
    const PcmFormat format = Pcm(2, 44100, 16);
    struct Case {
        const char* name;
        MediaTime start, end;
        bool toTheEnd;
        int count;
        MediaTime shortest;
        std::vector<Slice> slices;
    };
    const Case cases[] = {
        {"too short for two", 0, 3 * kSecond, false, 4, 2 * kSecond, {{0, 0, 529200}}},
        {"fewer where they would be too short",
         0,
         5 * kSecond,
         false,
         4,
         2 * kSecond,
         {{0, 0, 441000}, {25000000, 441000, 441000}}},
        // 1.5 s to 2.5 s is 44100 frames; thirds of them start 14700 frames apart, at times whose
        // frame is that very one.
        {"thirds, the marks on samples",
         15000000,
         25000000,
         false,
         3,
         0,
         {{15000000, 0, 58800}, {18333334, 58800, 58800}, {21666667, 117600, 58800}}},
        {"the last one runs on to the end",
         0,
         4 * kSecond,
         true,
         2,
         kSecond,
         {{0, 0, 352800}, {20000000, 352800, std::nullopt}}},
        {"a start between two samples keeps its own mark",
         1,
         2 * kSecond + 1,
         false,
         2,
         0,
         {{1, 0, 176400}, {10000000, 176400, 176400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlanSlices(c.start, c.end, c.toTheEnd, format, c.count, c.shortest), c.slices);
    }
    EXPECT_EQ(PlanSlices(0, 3600 * kSecond, false, format, 0, kSecond).size(),
              static_cast<std::size_t>(std::min(UsableCores(), kMostSlicesByDefault)));
}

// Every way a run ends gives the one-piece file's bytes and outcome.
TEST_F(SlicedExtractionTest, EveryEndingGivesTheOnePieceFile) {
    const std::uint64_t second = 8000 * 4;
    struct Case {
        const char* name;
        std::uint64_t length;
        MediaTime start;
        std::optional<MediaTime> end;
        bool toTheEnd;
        std::uint64_t failAt;
        std::uint64_t maxDataBytes;
        ConversionResult result;
    };
    const Case cases[] = {
        {"a range", 20 * second, 2 * kSecond + 3, 17 * kSecond + 5, false, 0, kMaxWavDataBytes,
         ConversionResult::Done},
        {"to the end, past the stated length", 20 * second + 444, 0, 15 * kSecond, true, 0,
         kMaxWavDataBytes, ConversionResult::Done},
        {"to the end, short of the stated length", 13 * second + 4, 0, 15 * kSecond, true, 0,
         kMaxWavDataBytes, ConversionResult::Done},
        {"audio that ends within a slice", 7 * second, kSecond, 12 * kSecond, false, 0,
         kMaxWavDataBytes, ConversionResult::Done},
        {"a decode that fails in a later slice", 20 * second, 0, 16 * kSecond, false, 11 * second,
         kMaxWavDataBytes, ConversionResult::DecodeFailed},
        {"the limit of a plain file, reached by the last slice", 20 * second, 0, 10 * kSecond, true,
         0, 12 * second + 2, ConversionResult::SizeLimitReached},
        {"RF64 for a range past the limit", 20 * second, 0, 16 * kSecond, false, 0, 5 * second,
         ConversionResult::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Script script;
        script.length = c.length;
        script.failAt = c.failAt;
        ExtractionLimits limits;
        limits.maxDataBytes = c.maxDataBytes;
        const ConversionOutcome one =
            Convert(script, c.start, c.end, c.toTheEnd, 1, "one.wav", limits);
        EXPECT_EQ(opened_, 0);
        const ConversionOutcome sliced =
            Convert(script, c.start, c.end, c.toTheEnd, 4, "sliced.wav", limits);
        EXPECT_EQ(opened_, 3) << "four slices";
        EXPECT_EQ(one.result, c.result);
        EXPECT_EQ(sliced.result, one.result);
        EXPECT_EQ(sliced.reached, one.reached);
        EXPECT_EQ(sliced.cause, one.cause);
        if (c.result == ConversionResult::DecodeFailed) {
            EXPECT_FALSE(std::filesystem::exists(dir_ / "sliced.wav"));
            continue;
        }
        const auto bytes = test::ReadFileBytes(dir_ / "one.wav");
        EXPECT_TRUE(test::ReadFileBytes(dir_ / "sliced.wav") == bytes)
            << "the slices do not join into the one-piece file";
        ASSERT_GT(bytes.size(), 80u);
    }
}

// A stop leaves a finished file that holds the slices done, up to the first that was not, and of
// that one what it had written: the start of the one-piece file's audio.
TEST_F(SlicedExtractionTest, StopKeepsTheSlicesUpToTheFirstGap) {
    const std::uint64_t second = 8000 * 4;
    Script script;
    script.length = 40 * second;
    script.stop = &stop_;
    script.stopAt = 13 * second;     // in the second of four slices of 10 s
    script.stopAfter = 10 * second;  // once the first is done
    const ConversionOutcome outcome = Convert(script, 0, 40 * kSecond, false, 4, "stopped.wav");
    EXPECT_EQ(outcome.result, ConversionResult::Stopped);
    const auto wav = test::ReadWav(dir_ / "stopped.wav");
    test::ExpectConsistentHeader(wav);
    EXPECT_GE(wav.data.size(), 13 * second) << "the first slice and the start of the second kept";
    EXPECT_LT(wav.data.size(), 20 * second) << "nothing after the gap in the second";
    EXPECT_EQ(wav.data.size() % 4, 0u);
    for (std::size_t i = 0; i < wav.data.size(); ++i)
        ASSERT_EQ(wav.data[i], ByteAt(i)) << "at byte " << i;
}

// Sources that cannot be sliced, and streams, are decoded in one piece.
TEST_F(SlicedExtractionTest, OnePieceWhereSlicesWouldNotJoin) {
    Script script;
    script.length = 8000 * 4 * 30;
    script.slices = false;
    EXPECT_EQ(Convert(script, 0, 30 * kSecond, false, 4, "one.wav").result, ConversionResult::Done);
    EXPECT_EQ(opened_, 0);
}

}  // namespace
}  // namespace tarvex
