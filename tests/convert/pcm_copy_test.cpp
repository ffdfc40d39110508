// PCM in a WAV file converted to its own format is copied, not decoded: the files and outcomes
// are those of the decode, for every range and every way the run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "convert/audio_stream.h"
#include "convert/extract_audio.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

// Makes noise files with ffmpeg and converts each range of them twice, once from the opened stream
// and once through a wrapper that hides its bytes, then compares results, positions reached and
// output bytes. The fixture's Convert does both runs and notes in copies_ whether the stream
// offered its samples, which the test checks before it compares. A second test converts nothing:
// it opens streams for output that differs from the samples in the file and expects no offer.
constexpr MediaTime kSecond = kUnitsPerSecond;

// The same source with its bytes hidden: the range is decoded, as before copies were made.
class DecodedOnly final : public AudioSource {
  public:
    // Takes ownership of the opened stream. SamplesInFile is deliberately not among the forwarded
    // calls below, so the base class answers it; forwarding it would turn the decoded run into a
    // second copy.
    explicit DecodedOnly(std::unique_ptr<AudioSource> source) : source_(std::move(source)) {}
    PcmFormat GetFormat() const override { return source_->GetFormat(); }
    bool Seek(MediaTime position) override { return source_->Seek(position); }
    ReadResult Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) override {
        return source_->Read(buffer, capacity, filled);
    }
    std::optional<StatedEnd> StatedAudioEnd() const override { return source_->StatedAudioEnd(); }
    std::string FailureCause() const override { return source_->FailureCause(); }

  private:
    std::unique_ptr<AudioSource> source_;
};

struct QuietObserver final : ConversionObserver {
    void SetProgress(int) override {}
};

class PcmCopyTest : public testing::Test {
  protected:
    std::string Make(const std::string& name, const std::vector<std::string>& options, int rate,
                     int channels) {
        const std::string path = dir_ / name;
        std::vector<std::string> args = {
            "-f",  "lavfi",
            "-i",  "anoisesrc=c=white:a=0.3:d=4:r=" + std::to_string(rate),
            "-ac", std::to_string(channels)};
        // The options follow the input, so ffmpeg applies them to the output file. The noise has
        // no fixed seed and differs between runs, which is harmless because both conversions read
        // the same file.
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(path);
        test::Ffmpeg(args);
        return path;
    }

    // The outcome and the file of [start, end), copied or decoded.
    std::pair<ConversionOutcome, std::vector<std::uint8_t>> Convert(
        const std::string& input, MediaTime start, MediaTime end, bool toTheEnd, bool copied,
        const OutputFormat& format, const ExtractionLimits& limits = {}) {
        std::unique_ptr<AudioSource> stream;
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value; hence the separate null check.
        EXPECT_EQ(OpenAudioStream(input, stream, -1, nullptr, format).result,
                  ConversionResult::Done);
        if (!stream)
            return {};
        if (copied)
            copies_ = stream->SamplesInFile().has_value();
        else
            stream = std::make_unique<DecodedOnly>(std::move(stream));
        const std::string output = dir_ / (copied ? "copied.wav" : "decoded.wav");
        // A file left by the previous range would otherwise be read back as this one's when the
        // run writes nothing.
        std::filesystem::remove(output);
        ConversionRequest request{input, start, end, output};
        request.toTheEnd = toTheEnd;
        const ConversionOutcome outcome = ExtractAudio(*stream, request, stop_, observer_, limits);
        // A run that leaves no file gives empty bytes, so two runs agree only if both or neither
        // wrote samples.
        if (!std::filesystem::exists(output))
            return {outcome, {}};
        return {outcome, test::ReadFileBytes(output)};
    }

    test::TempDir dir_;
    std::atomic<bool> stop_{false};
    QuietObserver observer_;
    // Set by copied runs only; the decoded run leaves it alone.
    bool copies_ = false;
};

TEST_F(PcmCopyTest, CopiesGiveTheFilesOfTheDecode) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        int rate, channels;
    } formats[] = {
        {"u8.wav", {"-c:a", "pcm_u8"}, 22050, 1},
        {"s16.wav", {"-c:a", "pcm_s16le", "-bitexact"}, 44100, 2},  // data right after 44 bytes
        {"s24.wav", {"-c:a", "pcm_s24le"}, 96000, 6},
        {"s32.wav", {"-c:a", "pcm_s32le"}, 8000, 3},
        {"f32.wav", {"-c:a", "pcm_f32le"}, 48000, 2},
    };
    // Times are in units of 100 ns, so "inside" starts and ends between samples: at 44.1 kHz,
    // 10,012,345 units is frame 44,154.44. The limit of 100,003 bytes also falls inside a frame
    // for s16.wav: 25,000 frames of 4 bytes and 3 bytes over.
    const struct {
        const char* name;
        MediaTime start, end;
        bool toTheEnd;
        std::uint64_t maxDataBytes;
    } ranges[] = {
        {"the whole", 0, 4 * kSecond, true, kMaxWavDataBytes},
        {"inside", kSecond + 12345, 3 * kSecond + 1, false, kMaxWavDataBytes},
        {"past the end", 3 * kSecond, 9 * kSecond, false, kMaxWavDataBytes},
        {"after the end", 5 * kSecond, 9 * kSecond, false, kMaxWavDataBytes},
        {"to a plain file's limit", 0, 2 * kSecond, true, 100'003},
        {"RF64 for a range past the limit", 0, 3 * kSecond, false, 100'003},
    };
    for (const auto& format : formats) {
        const std::string input = Make(format.name, format.options, format.rate, format.channels);
        // Cut short of the length its header states.
        const std::string cut = dir_ / (std::string("cut-") + format.name);
        const auto bytes = test::ReadFileBytes(input);
        // The cut can split a frame: s16.wav has 44 + 705,600 bytes, of which 470,430 stay, so its
        // data ends after 117,596 and a half frames, near 2.67 s. The temporary stream closes the
        // file at the end of the statement, before it is converted.
        std::ofstream(cut, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size() * 2 / 3 + 1));
        for (const std::string& file : {input, cut}) {
            for (const auto& range : ranges) {
                SCOPED_TRACE(testing::Message() << file << ", " << range.name);
                ExtractionLimits limits;
                limits.maxDataBytes = range.maxDataBytes;
                // Cleared for each range, so that a stream that fails to open cannot pass the
                // check below on the value of an earlier one.
                copies_ = false;
                const auto copied =
                    Convert(file, range.start, range.end, range.toTheEnd, true, {}, limits);
                // Without this, two decodes would be compared and match, proving nothing about the
                // copy.
                ASSERT_TRUE(copies_) << "the samples are copied";
                const auto decoded =
                    Convert(file, range.start, range.end, range.toTheEnd, false, {}, limits);
                EXPECT_EQ(copied.first.result, decoded.first.result);
                EXPECT_EQ(copied.first.reached, decoded.first.reached);
                EXPECT_TRUE(copied.second == decoded.second) << "the files differ";
            }
        }
    }
}

TEST_F(PcmCopyTest, ConversionsToAnotherFormatAreDecoded) {
    const std::string input = Make("s24.wav", {"-c:a", "pcm_s24le"}, 48000, 2);
    // Each entry departs from the 24-bit, 48 kHz stereo source in one respect: depth, rate or
    // channel count.
    const OutputFormat others[] = {
        {SampleDepth::Int16},
        {SampleDepth::Source, 44100},
        {SampleDepth::Source, 0, 1},
    };
    for (const OutputFormat& format : others) {
        std::unique_ptr<AudioSource> stream;
        ASSERT_EQ(OpenAudioStream(input, stream, -1, nullptr, format).result,
                  ConversionResult::Done);
        EXPECT_FALSE(stream->SamplesInFile());
    }
    const std::string doubles = Make("f64.wav", {"-c:a", "pcm_f64le"}, 48000, 2);
    std::unique_ptr<AudioSource> stream;
    // No output format is requested here, yet the samples still change on the way out. ASSERT
    // stops the test before a stream that failed to open is dereferenced.
    ASSERT_EQ(OpenAudioStream(doubles, stream).result, ConversionResult::Done);
    EXPECT_FALSE(stream->SamplesInFile()) << "64-bit float is written as 32-bit float";
}

}  // namespace
}  // namespace tarvex
