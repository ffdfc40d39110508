// The output format choices on real media made by the ffmpeg command: each kind of source with
// each choice gives the header fields the choice asks for and the samples the ffmpeg command
// decodes at that format; the files open in sox, Python's wave (integer PCM) and libsndfile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "convert/conversion.h"
#include "convert/extract_audio.h"
#include "convert/media_probe.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

struct NoProgress final : ConversionObserver {
    void SetProgress(int /*permille*/) override {}
};

// Opens the file in every reader the files are for; true when each counts `frames` frames.
constexpr char kReadersScript[] = R"(
import subprocess, sys, wave
import soundfile
path, frames, integer = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1"
counts = [soundfile.info(path).frames, int(subprocess.check_output(["soxi", "-s", path]))]
if integer:
    with wave.open(path) as w:
        counts.append(w.getnframes())
sys.exit(0 if all(c == frames for c in counts) else 1)
)";

class MediaFormatTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        const auto at = [](const char* name) { return *media_ / name; };
        const std::string noise = "anoisesrc=d=2:c=pink:a=0.5:s=7:r=";
        test::Ffmpeg(
            {"-f", "lavfi", "-i", noise + "44100", "-ac", "2", "-c:a", "pcm_s16le", at("s16.wav")});
        test::Ffmpeg({"-f", "lavfi", "-i", noise + "96000", "-ac", "2", "-c:a", "flac",
                      "-sample_fmt", "s32", "-bits_per_raw_sample", "24", at("s24.flac")});
        test::Ffmpeg(
            {"-f", "lavfi", "-i", noise + "48000", "-ac", "2", "-c:a", "pcm_f32le", at("f32.wav")});
        test::Ffmpeg({"-f", "lavfi", "-i", noise + "48000", "-c:a", "pcm_s32le", at("s32.wav")});
        test::Ffmpeg({"-f", "lavfi", "-i", noise + "11025", "-c:a", "pcm_u8", at("u8.wav")});
        test::Ffmpeg(
            {"-f", "lavfi", "-i", noise + "44100", "-ac", "6", "-c:a", "aac", at("aac51.m4a")});
    }
    static void TearDownTestSuite() { delete media_; }
    static std::string Media(const std::string& name) { return *media_ / name; }

    static test::TempDir* media_;
    test::TempDir dir_;
};
test::TempDir* MediaFormatTest::media_ = nullptr;

TEST_F(MediaFormatTest, EachSourceAndChoiceGivesTheHeaderAndSamplesOfFfmpegAtThatFormat) {
    const OutputFormat source{};
    const std::string soxr = "aresample=resampler=soxr:precision=28:osr=";
    // Sources and outputs of at most 16 bits are resampled in float: in 16-bit integers, which
    // swr would choose for them, soxr dithers with a seed from the clock, so that the ffmpeg
    // command's own result differs from run to run and no result can equal it.
    const std::string soxrInFloat =
        "aresample=resampler=soxr:precision=28:internal_sample_fmt=fltp:osr=";
    struct Case {
        const char* file;
        OutputFormat choice;
        std::uint16_t tag, channels;
        std::uint32_t rate;
        std::uint16_t bits;
        // The ffmpeg command's decode at that format: its filters and raw sample format.
        std::vector<std::string> reference;
    };
    const Case cases[] = {
        {"s16.wav", source, 1, 2, 44100, 16, {"-f", "s16le"}},
        {"s24.flac", source, 1, 2, 96000, 24, {"-f", "s24le"}},
        {"f32.wav", source, 3, 2, 48000, 32, {"-f", "f32le"}},
        {"s32.wav", source, 1, 1, 48000, 32, {"-f", "s32le"}},
        {"u8.wav", source, 1, 1, 11025, 8, {"-f", "u8"}},
        {"aac51.m4a", source, 1, 6, 44100, 16, {"-f", "s16le"}},  // lossy: 16 bits
        {"s24.flac", {SampleDepth::Int16}, 1, 2, 96000, 16, {"-f", "s16le"}},
        {"f32.wav", {SampleDepth::Int16}, 1, 2, 48000, 16, {"-f", "s16le"}},  // no dither
        {"s16.wav", {SampleDepth::Int24}, 1, 2, 44100, 24, {"-f", "s24le"}},
        {"u8.wav", {SampleDepth::Float32}, 3, 1, 11025, 32, {"-f", "f32le"}},
        {"s24.flac",
         {SampleDepth::Float32, 44100},
         3,
         2,
         44100,
         32,
         {"-af", soxr + "44100", "-f", "f32le"}},
        {"aac51.m4a",
         {SampleDepth::Int24, 48000, 2},
         1,
         2,
         48000,
         24,
         {"-af", soxr + "48000", "-ac", "2", "-f", "s24le"}},
        {"aac51.m4a", {SampleDepth::Source, 0, 1}, 1, 1, 44100, 16, {"-ac", "1", "-f", "s16le"}},
        {"u8.wav", {SampleDepth::Source, 0, 2}, 1, 2, 11025, 8, {"-ac", "2", "-f", "u8"}},
        {"u8.wav",
         {SampleDepth::Source, 44100, 2},
         1,
         2,
         44100,
         8,
         {"-af", soxrInFloat + "44100", "-ac", "2", "-f", "u8"}},
        {"s16.wav",
         {SampleDepth::Source, 48000, 1},
         1,
         1,
         48000,
         16,
         {"-af", soxrInFloat + "48000", "-ac", "1", "-f", "s16le"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + std::to_string(c.bits) + " bits, " +
                     std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " ch");
        const std::string output = dir_ / "out.wav";
        ConversionRequest request;
        request.input = Media(c.file);
        request.output = output;
        request.format = c.choice;
        std::atomic<bool> stop{false};
        NoProgress progress;
        ASSERT_EQ(RunConversion(request, stop, progress).result, ConversionResult::Done);

        const auto wav = test::ReadWav(output);
        test::ExpectConsistentHeader(wav);
        EXPECT_EQ(wav.formatTag, c.tag);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.sampleRate, c.rate);
        EXPECT_EQ(wav.bitsPerSample, c.bits);
        EXPECT_EQ(wav.blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(wav.avgBytesPerSec, c.rate * wav.blockAlign);

        const std::string raw = dir_ / "reference.raw";
        std::vector<std::string> decode = {"-i", request.input};
        decode.insert(decode.end(), c.reference.begin(), c.reference.end());
        decode.push_back(raw);
        test::Ffmpeg(decode);
        const auto reference = test::ReadFileBytes(raw);
        // The whole file: every sample the decode delivers, a lossy stream's end padding
        // included, as ffmpeg's decode has them; never cut at the container's rounded duration.
        EXPECT_EQ(wav.data.size(), reference.size());
        ASSERT_LE(wav.data.size(), reference.size());
        EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), reference.begin()))
            << "the samples differ from ffmpeg's at that format";

        EXPECT_EQ(test::RunProgram({"/usr/bin/python3", "-c", kReadersScript, output,
                                    std::to_string(wav.data.size() / wav.blockAlign),
                                    c.tag == kWaveFormatPcm ? "1" : "0"}),
                  0)
            << "sox, wave or soundfile cannot read it";
    }
}

}  // namespace
}  // namespace tarvex
