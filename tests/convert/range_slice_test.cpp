// A range is a slice of the whole: for each format of the table, the audio of several ranges is
// exactly the audio that a conversion of the whole file holds at the same times (sample k of the
// whole at k / rate), bit for bit, decoders with memory and dither (Opus, AC-3, MP2) included,
// and the whole is ffmpeg's own continuous decode of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "convert/audio_stream.h"
#include "convert/conversion.h"
#include "convert/extract_audio.h"
#include "convert/media_probe.h"
#include "range_conversion.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

constexpr MediaTime kSecond = kUnitsPerSecond;
constexpr double kSourceSeconds = 6;

struct Row {
    const char* name;
    const char* file;
    std::uint32_t sourceRate;
    std::vector<std::string> encode;  // ffmpeg output options
    // The pictures start this long before the sound; the whole begins with that much silence.
    double leadSeconds = 0;
    double sourceSeconds = kSourceSeconds;
    // A whole file or a range of it may be decoded in slices at once.
    bool slices = true;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

std::string Name(const testing::TestParamInfo<Row>& info) {
    std::string name;
    for (const char c : std::string(info.param.name))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

using test::QuietObserver;

class RangeSliceTest : public testing::TestWithParam<Row> {
  protected:
    static void SetUpTestSuite() { media_ = new test::TempDir; }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

    // White noise, a different signal in each channel: a range off by one sample, or channels
    // swapped, cannot match by accident.
    static std::string Source(std::uint32_t rate, double seconds) {
        const std::string path = *media_ / ("noise" + std::to_string(rate) + "-" +
                                            std::to_string(std::lround(seconds)) + ".wav");
        if (!std::filesystem::exists(path)) {
            const auto noise = [rate, seconds](int seed) {
                return "anoisesrc=c=white:a=0.3:d=" + std::to_string(seconds) +
                       ":r=" + std::to_string(rate) + ":s=" + std::to_string(seed);
            };
            test::Ffmpeg({"-f", "lavfi", "-i", noise(1), "-f", "lavfi", "-i", noise(2),
                          "-filter_complex", "amerge", "-c:a", "pcm_s24le", path});
        }
        return path;
    }

    static std::string Make(const Row& row) {
        const std::string path = *media_ / row.file;
        std::vector<std::string> args;
        if (row.leadSeconds > 0) {
            args = {"-f",         "lavfi",
                    "-i",         "testsrc2=s=160x120:r=25:d=" + std::to_string(row.sourceSeconds),
                    "-itsoffset", std::to_string(row.leadSeconds)};
        }
        args.insert(args.end(), {"-i", Source(row.sourceRate, row.sourceSeconds)});
        args.insert(args.end(), row.encode.begin(), row.encode.end());
        args.push_back(path);
        test::Ffmpeg(args);
        return path;
    }

    // The conversion of [start, end) as 16-bit samples.
    std::vector<std::int16_t> Convert(const std::string& input, MediaTime start, MediaTime end) {
        const test::WavFile wav =
            test::ConvertRange(input, start, end, dir_ / "range.wav", &format_);
        test::ExpectConsistentHeader(wav);
        std::vector<std::int16_t> samples(wav.data.size() / 2);
        std::memcpy(samples.data(), wav.data.data(), samples.size() * 2);
        return samples;
    }

    static test::TempDir* media_;
    test::TempDir dir_;
    std::atomic<bool> stop_{false};
    QuietObserver observer_;
    PcmFormat format_;
};
test::TempDir* RangeSliceTest::media_ = nullptr;

TEST_P(RangeSliceTest, RangesAreSlicesOfTheWhole) {
    const Row& row = GetParam();
    const std::string input = Make(row);
    const std::vector<std::int16_t> whole = Convert(input, 0, 3600 * kSecond);
    const std::size_t channels = format_.channels;
    const std::uint32_t rate = format_.sampleRate;
    ASSERT_GT(channels, 0u);
    const std::size_t wholeFrames = whole.size() / channels;

    // The whole is ffmpeg's continuous decode, after the silence before the sound begins.
    const auto decoded = test::DecodeWithFfmpeg(input);
    ASSERT_LE(decoded.size() / 2, whole.size());
    const std::size_t lead = whole.size() - decoded.size() / 2;
    // The muxer may move the sound by a few milliseconds from where it was asked to be.
    EXPECT_NEAR(double(lead / channels) / rate, row.leadSeconds, 0.02);
    EXPECT_TRUE(std::all_of(whole.begin(), whole.begin() + lead, [](auto v) { return v == 0; }));
    EXPECT_EQ(std::memcmp(whole.data() + lead, decoded.data(), decoded.size()), 0)
        << "the whole differs from ffmpeg's decode";
    EXPECT_NEAR(double(wholeFrames) / rate, row.sourceSeconds + row.leadSeconds, 0.1);

    const double length = double(wholeFrames) / rate;
    const struct {
        double start, end;
    } ranges[] = {
        {0, 0.7},
        {1.0, 2.5},
        {2.0123457, 3.3333333},
        // Two ranges that meet, the first starting on a sample: joined, they hold every sample
        // of the whole between their outer marks once. (The length of a range is its span at
        // the byte rate, truncated, so a first range starting between two samples ends one
        // sample short of the second.)
        {2.5, 3.7654321},
        {3.7654321, 4.9},
        // MP2 in MPEG-TS: two seeks agreed with each other here and not with the whole, as the
        // decoder rounds each sample with the remainder of the one before.
        {3.75, 5.2},
        {length - 0.3, length - 0.05},  // near the end
        {length - 1.2, length + 5},     // the end beyond the stream
        {length - 3, length + 5},
    };
    double previousEnd = -1;
    std::size_t previousStop = 0;  // the sample after the previous range
    for (const auto& range : ranges) {
        const auto start = static_cast<MediaTime>(std::llround(range.start * kSecond));
        const auto end = static_cast<MediaTime>(std::llround(range.end * kSecond));
        SCOPED_TRACE(testing::Message() << range.start << " s to " << range.end << " s");
        const std::vector<std::int16_t> part = Convert(input, start, end);

        const auto first = static_cast<std::size_t>(start * rate / kSecond);
        const std::size_t frames = std::min<std::size_t>(
            wholeFrames - first, RangeBytes(start, end, format_) / format_.blockAlign);
        ASSERT_EQ(part.size(), frames * channels) << "the range ends at the end mark";
        if (range.start == previousEnd) {
            EXPECT_EQ(first, previousStop) << "the range does not join the one before";
        }
        previousEnd = range.end;
        previousStop = first + frames;
        const std::int16_t* slice = whole.data() + first * channels;
        EXPECT_EQ(std::memcmp(part.data(), slice, part.size() * 2), 0)
            << "the range differs from the whole at the same times";
    }
}

// Decoded in slices at once, the whole file and a range are the same files, byte for byte, as
// decoded in one piece; a codec that cannot be sliced exactly is decoded in one piece anyway.
TEST_P(RangeSliceTest, SlicesJoinIntoTheOnePieceFile) {
    const Row& row = GetParam();
    const std::string input = Make(row);
    std::unique_ptr<AudioSource> stream;
    ASSERT_EQ(OpenAudioStream(input, stream).result, ConversionResult::Done);
    EXPECT_EQ(stream->SlicesExactly(), row.slices);
    const auto convert = [&](std::optional<MediaTime> end, int slices, const std::string& name) {
        ConversionRequest request{input, kSecond / 3, end, dir_ / name};
        request.slices = slices;
        request.shortestSlice = kSecond / 2;
        EXPECT_EQ(RunConversion(request, stop_, observer_).result, ConversionResult::Done);
        return test::ReadFileBytes(request.output);
    };
    const std::optional<MediaTime> ends[] = {std::nullopt, 5 * kSecond + 12345};
    for (const std::optional<MediaTime>& end : ends) {
        SCOPED_TRACE(end ? "a range" : "to the end");
        const auto whole = convert(end, 1, "one.wav");
        ASSERT_GT(whole.size(), 44u + 4 * 44100);
        for (const int slices : {2, 3, 5, 7}) {
            SCOPED_TRACE(testing::Message() << slices << " slices");
            EXPECT_TRUE(convert(end, slices, "sliced.wav") == whole)
                << "the slices do not join into the file of one piece";
        }
    }
}

// Vorbis from libvorbis at 44.1 kHz, of sound whose block sizes switch often: Ogg's times after
// a seek name the first packet of a page by its page's end, counted back with block sizes it
// cannot know; a range taken by those times starts 448 samples early. Ranges near the end, and
// those that run past it, are the slices of the whole decode.
TEST(VorbisNearTheEndTest, RangesAreSlicesOfTheWholeDecode) {
    test::TempDir dir;
    const std::string master = dir / "master.wav";
    const std::string left =
        "0.35*sin(2*PI*(100*mod(t\\,7)+850*mod(t\\,7)*mod(t\\,7)))+0.2*sin(2*PI*523.25*t)+"
        "0.1*sin(2*PI*3137*t+2*sin(2*PI*1.3*t))+0.02*(2*random(0)-1)";
    const std::string right =
        "0.35*sin(2*PI*(200*mod(t+3\\,5)+1100*mod(t+3\\,5)*mod(t+3\\,5)))+"
        "0.2*sin(2*PI*659.26*t)+0.02*(2*random(0)-1)";
    test::Ffmpeg(
        {"-f", "lavfi", "-i", "aevalsrc=exprs='" + left + "|" + right + "':s=48000:d=30", master});
    const std::string input = dir / "v.ogg";
    test::Ffmpeg({"-i", master, "-ar", "44100", "-c:a", "libvorbis", "-q:a", "5", input});
    const std::vector<std::uint8_t> whole = test::DecodeWithFfmpeg(input);
    constexpr std::size_t kFrameBytes = 4;
    const std::size_t wholeFrames = whole.size() / kFrameBytes;
    ASSERT_GT(wholeFrames, 29u * 44100);

    const std::pair<double, double> ranges[] = {
        {27, 99}, {27, 30}, {26.5, 27}, {7.46, 13.86}, {29.9, 40}};
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE(testing::Message() << from << " s to " << to << " s");
        const auto start = static_cast<MediaTime>(std::llround(from * kSecond));
        const auto end = static_cast<MediaTime>(std::llround(to * kSecond));
        std::unique_ptr<AudioSource> stream;
        ASSERT_EQ(OpenAudioStream(input, stream, -1, nullptr, {SampleDepth::Int16}).result,
                  ConversionResult::Done);
        const std::string output = dir / "range.wav";
        std::atomic<bool> stop{false};
        QuietObserver observer;
        ASSERT_EQ(ExtractAudio(*stream, {input, start, end, output}, stop, observer).result,
                  ConversionResult::Done);
        const auto part = test::ReadWav(output).data;
        const auto first = static_cast<std::size_t>(FrameAt(start, 44100));
        const std::size_t last = std::min<std::size_t>(wholeFrames, FrameAt(end, 44100));
        ASSERT_EQ(part.size(), (last - first) * kFrameBytes);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + first * kFrameBytes))
            << "the range differs from the whole decode at the same times";
    }
}

const Row kRows[] = {
    // The AAC encoder's noise substitution is off: the decoder fills such bands with random noise.
    {"AAC in MP4",
     "aac.mp4",
     44100,
     {"-c:a", "aac", "-b:a", "160k", "-aac_pns", "0"},
     0,
     kSourceSeconds,
     false},
    // Decoded from the start for every range.
    {"MS ADPCM in WAV", "adpcm.wav", 44100, {"-c:a", "adpcm_ms"}, 0, kSourceSeconds, false},
    {"AAC in ADTS",
     "aac.aac",
     44100,
     {"-c:a", "aac", "-b:a", "160k", "-aac_pns", "0", "-f", "adts"},
     0,
     kSourceSeconds,
     false},
    {"MP3 CBR", "cbr.mp3", 44100, {"-c:a", "libmp3lame", "-b:a", "160k"}},
    {"MP3 VBR with a LAME tag", "vbr.mp3", 44100, {"-c:a", "libmp3lame", "-q:a", "2"}},
    {"Opus in Ogg", "ogg.opus", 48000, {"-c:a", "libopus", "-b:a", "128k"}},
    {"Opus in WebM", "opus.webm", 48000, {"-c:a", "libopus", "-b:a", "128k"}},
    {"Vorbis in Ogg", "vorbis.ogg", 44100, {"-c:a", "libvorbis", "-q:a", "5"}},
    {"Vorbis in WebM", "vorbis.webm", 44100, {"-c:a", "libvorbis", "-q:a", "5"}},
    {"FLAC", "noise.flac", 44100, {"-c:a", "flac"}},
    {"ALAC in M4A", "alac.m4a", 44100, {"-c:a", "alac"}},
    {"AC-3 5.1",
     "surround.ac3",
     48000,
     {"-af", "pan=5.1|c0=c0|c1=c1|c2=0.5*c0|c3=0.2*c1|c4=0.6*c0|c5=0.6*c1", "-c:a", "ac3", "-b:a",
      "640k"}},
    {"E-AC-3 5.1",
     "surround.eac3",
     48000,
     {"-af", "pan=5.1|c0=c0|c1=c1|c2=0.5*c0|c3=0.2*c1|c4=0.6*c0|c5=0.6*c1", "-c:a", "eac3", "-b:a",
      "640k"}},
    {"DTS", "noise.dts", 48000, {"-c:a", "dca", "-strict", "-2"}},
    {"MP2 in MPEG-PS",
     "mp2.mpg",
     48000,
     {"-c:a", "mp2", "-b:a", "256k", "-f", "vob"},
     0,
     kSourceSeconds,
     false},
    {"MP2 in MPEG-TS", "mp2.ts", 48000, {"-c:a", "mp2", "-b:a", "256k"}, 0, kSourceSeconds, false},
    {"WMA v2", "noise.wma", 44100, {"-c:a", "wmav2", "-b:a", "128k"}, 0, kSourceSeconds, false},
    {"PCM in AVI", "pcm.avi", 44100, {"-c:a", "pcm_s16le"}},
    {"AAC in Matroska",
     "aac.mka",
     44100,
     {"-c:a", "aac", "-b:a", "160k", "-aac_pns", "0"},
     0,
     kSourceSeconds,
     false},
    // 10 ms missing from the times at 2.5 s: the frame grid of the times after it disagrees
    // with the samples counted from the start.
    {"AAC in Matroska with a gap in its times",
     "gap.mka",
     44100,
     {"-c:a", "aac", "-b:a", "160k", "-aac_pns", "0", "-bsf:a",
      "setts=ts=if(gte(TS\\,110250)\\,TS+441\\,TS)"},
     0,
     kSourceSeconds,
     false},
    {"AC-3 in Matroska with pictures first",
     "ac3.mkv",
     48000,
     {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "ac3", "-b:a", "192k"},
     0.3},
    {"E-AC-3 in Matroska", "eac3.mka", 48000, {"-c:a", "eac3", "-b:a", "192k"}},
    {"FLAC in Matroska", "flac.mka", 44100, {"-c:a", "flac"}},
    {"MP3 in Matroska", "mp3.mka", 44100, {"-c:a", "libmp3lame", "-b:a", "160k"}},
    {"AAC in FLV",
     "aac.flv",
     44100,
     {"-c:a", "aac", "-b:a", "160k", "-aac_pns", "0"},
     0,
     kSourceSeconds,
     false},
    {"MP3 in FLV", "mp3.flv", 44100, {"-c:a", "libmp3lame", "-b:a", "160k"}},
    {"MP3 in AVI", "mp3.avi", 44100, {"-c:a", "libmp3lame", "-b:a", "160k"}},
    {"AC-3 in AVI", "ac3.avi", 48000, {"-c:a", "ac3", "-b:a", "192k"}},
    {"Vorbis in Ogg, 30 s", "long.ogg", 44100, {"-c:a", "libvorbis", "-q:a", "5"}, 0, 30},
    {"PCM in MOV", "pcm.mov", 44100, {"-c:a", "pcm_s16le"}},
    {"PCM in Matroska", "pcm.mkv", 44100, {"-c:a", "pcm_s16le"}},
    {"FLAC 96 kHz 24-bit", "hires.flac", 96000, {"-c:a", "flac", "-sample_fmt", "s32"}},
    {"MPEG-TS whose sound starts after the pictures",
     "late.ts",
     48000,
     {"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "mp2", "-b:a", "256k"},
     0.5,
     kSourceSeconds,
     false},
};
INSTANTIATE_TEST_SUITE_P(Formats, RangeSliceTest, testing::ValuesIn(kRows), Name);

}  // namespace
}  // namespace tarvex
