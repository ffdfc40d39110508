// The conversion core on real media made by the ffmpeg command: sample-exact starts, formats and
// lengths, inputs it must refuse, and paths of every shape.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "convert/audio_stream.h"
#include "convert/conversion.h"
#include "convert/extract_audio.h"
#include "convert/media_probe.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

// Runs the extraction on generated media and compares the WAV it writes with ffmpeg's own decode
// of the source, byte for byte for lossless input and by relative error for lossy input. The
// sources are made once for the suite, while each test has its own output folder and stop flag.
// Many tests go through Convert, which opens the input at 16 bits and hands the stream to the
// extraction; tests that seek repeatedly or stop partway open the stream themselves. A start mark
// becomes a byte offset in the reference: time times rate, rounded down to a whole frame, times
// the frame size.
struct QuietObserver final : ConversionObserver {
    void SetProgress(int permille) override { progress.push_back(permille); }
    std::vector<int> progress;
};

// Media shared by the tests of this file, made once.
class MediaTest : public testing::Test {
  protected:
    // The order of the steps matters, because later files are made from earlier ones: the MP3 and
    // the MP4 from stereo.wav, the Opus file and piped.mka from mono48k.flac, piped-video.mkv from
    // silent-video.mp4.
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        const auto at = [](const char* name) { return *media_ / name; };
        // Noise, not a tone: a start off by any number of samples cannot match by accident.
        const std::string noise = "anoisesrc=d=6:c=pink:r=44100:a=0.5:s=7";
        test::Ffmpeg(
            {"-f", "lavfi", "-i", noise, "-ac", "2", "-c:a", "pcm_s16le", at("stereo.wav")});
        test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=6:c=white:r=48000:a=0.3:s=3", "-c:a",
                      "flac", at("mono48k.flac")});
        // 8-bit mono with an odd number of samples.
        test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=1:r=11025:a=0.4:s=5", "-af",
                      "atrim=end_sample=11021", "-c:a", "pcm_u8", at("u8mono.wav")});
        test::Ffmpeg(
            {"-i", at("stereo.wav"), "-c:a", "libmp3lame", "-b:a", "192k", at("lossy.mp3")});
        test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=6", "-i", at("stereo.wav"),
                      "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-b:a", "192k",
                      "-shortest", at("video.mp4")});
        test::Ffmpeg(
            {"-i", at("mono48k.flac"), "-c:a", "libopus", "-b:a", "128k", at("lossy.opus")});
        // The six channels are one noise at different gains, so every channel carries signal for
        // the error measure.
        test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=6:r=48000:a=0.3:s=9", "-af",
                      "pan=5.1|c0=c0|c1=0.8*c0|c2=0.6*c0|c3=0.1*c0|c4=0.4*c0|c5=0.3*c0", "-c:a",
                      "ac3", "-b:a", "448k", at("surround.ac3")});
        test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-c:v", "libx264",
                      "-preset", "ultrafast", at("silent-video.mp4")});
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // test opens it.
        std::ofstream(at("notes.txt")) << "These are not media.\n";
        // Written to a pipe, the containers state no duration: it comes from the packets.
        test::FfmpegToPipe({"-i", at("mono48k.flac"), "-c:a", "flac", "-f", "matroska"},
                           at("piped.mka"));
        test::FfmpegToPipe({"-i", at("silent-video.mp4"), "-c:v", "copy", "-f", "matroska"},
                           at("piped-video.mkv"));
    }
    static void TearDownTestSuite() { delete media_; }

    static std::string Media(const char* name) { return *media_ / name; }

    // Returns the opening's result if that fails and the extraction's otherwise, so a caller sees
    // one result for both steps. The early return also keeps the null stream of a failed opening
    // from being dereferenced.
    ConversionResult Convert(const std::string& input, MediaTime start, MediaTime end,
                             const std::string& outputPath) {
        std::unique_ptr<AudioSource> stream;
        // 16 bits, as the ffmpeg command's reference decode gives them.
        const ConversionOutcome opened =
            OpenAudioStream(input, stream, -1, nullptr, {SampleDepth::Int16});
        if (opened.result != ConversionResult::Done)
            return opened.result;
        format_ = stream->GetFormat();
        return ExtractAudio(*stream, {input, start, end, outputPath}, stop_, observer_).result;
    }

    static test::TempDir* media_;
    // GoogleTest builds a new fixture object for each test, so outputs of different tests never
    // meet. It must stay declared before output_, whose initializer uses it.
    test::TempDir dir_;
    std::string output_ = dir_ / "out.wav";
    std::atomic<bool> stop_{false};
    QuietObserver observer_;
    PcmFormat format_;
};
test::TempDir* MediaTest::media_ = nullptr;

// Times count ten million units to the second, so 12'500'000 is 1.25 s.
constexpr MediaTime kSecond = kUnitsPerSecond;

PcmFormat FormatOf(const test::WavFile& wav) {
    return {wav.formatTag,      wav.channels,   wav.sampleRate,
            wav.avgBytesPerSec, wav.blockAlign, wav.bitsPerSample};
}

// The length rule: the frames from the start mark's to the end mark's, unless the stream ends
// first.
void ExpectLengthRule(const test::WavFile& wav, MediaTime start, MediaTime end) {
    // For 2.3 s to 4.1 s at 44100 Hz in 16-bit stereo, the marks are frames 101430 and 180810,
    // which gives 79380 frames of 4 bytes, or 317520 bytes.
    EXPECT_EQ(wav.dataSize, RangeBytes(start, end, FormatOf(wav)));
}

TEST_F(MediaTest, LosslessStartIsSampleExact) {
    struct Case {
        const char* file;
        MediaTime start, end;
        std::uint16_t channels;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {"stereo.wav", 12'500'000, 35'000'000, 2, 44100},    // 1.25 s = sample 55125
        {"mono48k.flac", 31'234'567, 52'000'000, 1, 48000},  // 3.1234567 s = sample 149925.9
        {"stereo.wav", 0, 60 * kSecond, 2, 44100},           // end beyond the end: all of it
        {"u8mono.wav", 0, 60 * kSecond, 1, 11025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " from " + std::to_string(c.start));
        ASSERT_EQ(Convert(Media(c.file), c.start, c.end, output_), ConversionResult::Done);
        const auto wav = test::ReadWav(output_);
        test::ExpectConsistentHeader(wav);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.sampleRate, c.rate);
        // Holds for the 8-bit source too, since Convert asks for 16 bits whatever the input has.
        EXPECT_EQ(wav.bitsPerSample, 16);
        EXPECT_EQ(wav.blockAlign, 2 * c.channels);
        EXPECT_EQ(wav.avgBytesPerSec, c.rate * 2 * c.channels);

        const auto reference = test::DecodeWithFfmpeg(Media(c.file));
        // Multiplying before dividing keeps the fraction of a second, and the division then drops
        // the partial frame: 31'234'567 at 48000 Hz gives frame 149925, byte 299850 in mono.
        // Rounding up would compare against the next sample.
        const std::size_t first =
            static_cast<std::size_t>(c.start * c.rate / kSecond) * wav.blockAlign;
        // Both sizes are unsigned, so without this check the subtraction below could wrap to a
        // huge value.
        ASSERT_LE(first, reference.size());
        const std::size_t expected = std::min<std::size_t>(
            reference.size() - first, RangeBytes(c.start, c.end, FormatOf(wav)));
        // Output that reaches the end of the reference must hold exactly what was left after the
        // start. Output that stops short goes to the length rule instead, so a file cut too early
        // in a case with a 60 s end mark fails there: the source has not that many frames.
        if (first + wav.dataSize >= reference.size()) {
            EXPECT_EQ(wav.dataSize, reference.size() - first) << "stream end not reached";
        } else {
            ExpectLengthRule(wav, c.start, c.end);
        }
        // The comparison below takes no end for the reference, so this bound is what keeps it from
        // reading past it.
        ASSERT_LE(wav.data.size(), expected);
        EXPECT_TRUE(std::equal(wav.data.begin(), wav.data.end(), reference.begin() + first))
            << "samples differ from the source at the start mark";
    }
}

// Mean square of the difference against the signal's own, over the first `samples` values.
double RelativeError(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                     std::size_t wantOffset, std::size_t samples) {
    // Identical samples give 0, and unrelated noise of equal power gives about 2, since the two
    // powers add up. The caller must make sure that both buffers hold the 16-bit values asked for;
    // `samples` counts single values, not frames, while `wantOffset` is in bytes. With no samples,
    // or silence on both sides, the result is NaN, which fails the caller's less-than check.
    double diff = 0, signal = 0;
    for (std::size_t i = 0; i < samples; ++i) {
        // Joins the bytes low first and restores the sign through the cast: FF FF becomes 65535
        // and then -1.
        const auto a = static_cast<std::int16_t>(got[2 * i] | got[2 * i + 1] << 8);
        const auto b =
            static_cast<std::int16_t>(want[wantOffset + 2 * i] | want[wantOffset + 2 * i + 1] << 8);
        // The difference can reach 65535, whose square does not fit a 32-bit int, so one factor
        // becomes a double before multiplying.
        diff += double(a - b) * (a - b);
        signal += double(b) * b;
    }
    return diff / signal;
}

TEST_F(MediaTest, LossyFormatsKeepFormatLengthAndPosition) {
    struct Case {
        const char* file;
        std::uint16_t channels;
        std::uint32_t rate;
        double tolerance;  // a start off by one sample gives errors above 1
    };
    // The tolerances are ratios of power: 1e-3 puts the difference 30 dB below the signal, 0.1
    // only 10 dB.
    const Case cases[] = {
        {"lossy.mp3", 2, 44100, 1e-3},
        {"video.mp4", 2, 44100, 1e-3},
        {"lossy.opus", 1, 48000, 1e-3},
        // The AC-3 decoder dithers from a generator whose state depends on where decoding began.
        {"surround.ac3", 6, 48000, 0.1},
    };
    // Both marks lie well inside the six seconds of each source, so the stream's end cannot
    // shorten the output and the length rule applies in full.
    const MediaTime start = 23'000'000, end = 41'000'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(Convert(Media(c.file), start, end, output_), ConversionResult::Done);
        const auto wav = test::ReadWav(output_);
        test::ExpectConsistentHeader(wav);
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.sampleRate, c.rate);
        EXPECT_EQ(wav.bitsPerSample, 16);
        ExpectLengthRule(wav, start, end);

        // Against ffmpeg's decode of the whole file, the output starts at the same sample: a start
        // off by even a few samples makes the noise signals uncorrelated.
        const auto reference = test::DecodeWithFfmpeg(Media(c.file));
        const std::size_t first =
            static_cast<std::size_t>(start * c.rate / kSecond) * wav.blockAlign;
        // RelativeError checks no bounds itself, so the reference must cover the whole compared
        // range first.
        ASSERT_GE(reference.size(), first + wav.data.size());
        const double error = RelativeError(wav.data, reference, first, wav.data.size() / 2);
        EXPECT_LT(error, c.tolerance);
        RecordProperty(c.file, std::to_string(error));
    }
}

// Matroska counts milliseconds: a seek back starts decoding again from the beginning, so the
// samples after it are still those of the source at that time.
TEST_F(MediaTest, SeekingBackInAStreamWithMillisecondTimesStaysExact) {
    // piped.mka holds the same samples, encoded losslessly again, so the decode of its source
    // serves as the reference.
    const auto reference = test::DecodeWithFfmpeg(Media("mono48k.flac"));
    std::unique_ptr<AudioSource> stream;
    ASSERT_EQ(OpenAudioStream(Media("piped.mka"), stream, -1, nullptr, {SampleDepth::Int16}).result,
              ConversionResult::Done);
    std::uint8_t buffer[4000];
    // One stream serves all three seeks: forward, back, and forward again. The middle time falls
    // between milliseconds: 1.1234567 s is frame 53925, byte 107850.
    for (const MediaTime at : {3 * kSecond, 1 * kSecond + 1234567, 2 * kSecond}) {
        SCOPED_TRACE(at);
        ASSERT_TRUE(stream->Seek(at));
        std::size_t filled = 0;
        ASSERT_EQ(stream->Read(buffer, sizeof buffer, &filled), ReadResult::Data);
        // One Read has to fill the whole buffer, 2000 mono frames or about 42 ms, so the
        // comparison spans many container milliseconds.
        ASSERT_EQ(filled, sizeof buffer);
        const std::size_t first = static_cast<std::size_t>(at * 48000 / kSecond) * 2;
        ASSERT_LE(first + filled, reference.size());
        EXPECT_TRUE(std::equal(buffer, buffer + filled, reference.begin() + first));
    }
}

// A range that begins after the audio has ended is told as such, and an output already there
// stays as it was: an empty file reported as done would hide the mistake.
TEST_F(MediaTest, StartAfterTheEndIsToldAndLeavesTheOutputAsItWas) {
    std::ofstream(output_) << "old";
    EXPECT_EQ(Convert(Media("mono48k.flac"), 100 * kSecond, 200 * kSecond, output_),
              ConversionResult::RangePastTheEnd);
    EXPECT_EQ(test::ReadFileBytes(output_), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

TEST_F(MediaTest, StopAfterFirstBufferLeavesValidFileOfTwoBuffers) {
    struct StopOnProgress final : ConversionObserver {
        std::atomic<bool>* stop;
        void SetProgress(int) override { stop->store(true); }
    } stopper;
    // Must be set before the extraction starts, as the first progress report writes through this
    // pointer.
    stopper.stop = &stop_;
    std::unique_ptr<AudioSource> stream;
    ASSERT_EQ(OpenAudioStream(Media("video.mp4"), stream).result, ConversionResult::Done);
    ASSERT_EQ(
        ExtractAudio(*stream, {"video.mp4", kSecond, 5 * kSecond, output_}, stop_, stopper).result,
        ConversionResult::Stopped);
    const auto wav = test::ReadWav(output_);
    test::ExpectConsistentHeader(wav);
    // At 4 bytes a frame this is 2500 frames, far below the 705600 bytes that the four seconds
    // asked for would take.
    EXPECT_EQ(wav.dataSize, 10000u);
}

TEST_F(MediaTest, InputsThatCannotBeConvertedAreRefusedWithAClearReason) {
    // A file cut in the middle still converts what it holds, and says that it ended early.
    const auto whole = test::ReadFileBytes(Media("lossy.mp3"));
    std::ofstream(dir_ / "cut.mp3", std::ios::binary)
        .write(reinterpret_cast<const char*>(whole.data()), whole.size() / 2);
    ASSERT_EQ(Convert(dir_ / "cut.mp3", 0, 60 * kSecond, output_),
              ConversionResult::SourceEndedEarly);
    const auto wav = test::ReadWav(output_);
    test::ExpectConsistentHeader(wav);
    // Half of the file should give about 3 s, or 529200 bytes. The bounds allow from 1 s (176400
    // bytes) to 4 s (705600 bytes), since the cut falls at no exact time.
    EXPECT_GT(wav.dataSize, 2u * 44100 * 2);
    EXPECT_LT(wav.dataSize, 4u * 44100 * 4);

    // A container cut before its index does not open at all.
    const auto video = test::ReadFileBytes(Media("video.mp4"));
    std::ofstream(dir_ / "cut.mp4", std::ios::binary)
        .write(reinterpret_cast<const char*>(video.data()), video.size() / 3);

    struct Case {
        std::string path;
        std::string message;
    };
    // Each message is only the expected beginning. Where it ends in "as media: ", the reason that
    // follows is left open; for the missing file the reason is part of the check.
    const Case cases[] = {
        {Media("notes.txt"), "Can not open " + Media("notes.txt") + " as media: "},
        {dir_ / "cut.mp4", "Can not open " + (dir_ / "cut.mp4") + " as media: "},
        {dir_ / "missing.mp3",
         "Can not open " + (dir_ / "missing.mp3") + " as media: No such file"},
        {Media("silent-video.mp4"), Media("silent-video.mp4") + " has no audio stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<AudioSource> stream;
        const ConversionOutcome opened = OpenAudioStream(c.path, stream);
        EXPECT_TRUE(IsFailure(opened.result));
        EXPECT_EQ(stream, nullptr);
        ConversionRequest request;
        request.input = c.path;
        const std::string message = ConversionMessage(opened, request);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << message;
    }
}

TEST_F(MediaTest, DurationProbe) {
    struct Case {
        std::string path;
        int result;
        double seconds;
    };
    const Case cases[] = {
        {Media("stereo.wav"), 1, 6.0},
        {Media("mono48k.flac"), 1, 6.0},
        {Media("video.mp4"), 1, 6.0},
        {Media("silent-video.mp4"), 1, 2.0},  // plays in the preview even without sound
        {Media("piped.mka"), 1, 6.0},
        {Media("piped-video.mkv"), 1, 2.0},
        {Media("notes.txt"), 0, 0},
        {dir_ / "missing.wav", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<MediaTime> duration = ProbeMediaDuration(c.path);
        EXPECT_EQ(duration.has_value(), c.result == 1);
        if (duration) {
            // The tolerance is a little more than one video frame at 25 per second, 0.04 s, so a
            // duration that is off by one frame still passes.
            EXPECT_NEAR(*duration / 1e7, c.seconds, 0.05);
        }
    }
}

TEST_F(MediaTest, PathsWithSpacesColonsNonAsciiAndBeyond300Characters) {
    std::filesystem::path deep = dir_.path();
    // Each pass adds 33 characters with the separator, so the whole path grows past 300 while each
    // folder name stays short enough for the file system.
    while (deep.string().size() < 320)
        deep /= "a folder with a rather long name";
    std::filesystem::create_directories(deep);
    std::filesystem::create_directories(dir_ / "Müsik ünd 音楽");
    const std::string names[] = {
        dir_ / "with spaces and 'quotes'.flac",
        dir_ / "Müsik ünd 音楽/Lied: Ärger.flac",  // a colon must not read as a protocol
        (deep / "deep.flac").string(),
    };
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        std::filesystem::copy_file(Media("mono48k.flac"), name);
        EXPECT_TRUE(ProbeMediaDuration(name).has_value());
        // The output name extends the input's, so writing meets the same quotes, colon, non-ASCII
        // letters and length as reading.
        const std::string out = name + " out.wav";
        ASSERT_EQ(Convert(name, kSecond, 2 * kSecond, out), ConversionResult::Done);
        const auto wav = test::ReadWav(out);
        test::ExpectConsistentHeader(wav);
        ExpectLengthRule(wav, kSecond, 2 * kSecond);
    }
}

}  // namespace
}  // namespace tarvex
