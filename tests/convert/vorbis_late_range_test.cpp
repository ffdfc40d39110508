// Late ranges of Vorbis are the slices of the decode from the start, bit for bit: in Ogg, whose
// times after a seek are counted back from a page's end; in WebM and in Matroska beside pictures,
// whose millisecond times are placed on the sample count by the packets read after the seek; and
// in mkvmerge's Matroska, whose packets are laced, so that the demuxer makes up the times of all
// but the first of a block from its own counts, which start differently from the muxer's. The
// sound switches block sizes often, so a range placed by a packet off by one block, or decoded
// from a decoder whose state is not yet the continuous one, differs from the whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "convert/audio_stream.h"
#include "convert/conversion.h"
#include "convert/extract_audio.h"
#include "convert/ffmpeg_input.h"
#include "convert/sample_index.h"
#include "range_conversion.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

constexpr MediaTime kSecond = kUnitsPerSecond;
constexpr std::size_t kFrameBytes = 4;  // 16-bit stereo

using test::QuietObserver;

struct Row {
    const char* name;
    const char* file;
    int rate;
    bool pictures;  // H.264 beside the sound, from 0.3 s before it, a key frame every second
    // mkvmerge's Matroska of ffmpeg's Ogg (`file` less ".mka"): laced packets; "ms" at the end of
    // the name keeps millisecond times, else mkvmerge's times of about a sample.
    bool mkvmerge = false;
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class VorbisLateRangeTest : public testing::TestWithParam<Row> {
  protected:
    static void SetUpTestSuite() { media_ = new test::TempDir; }
    static void TearDownTestSuite() {
        delete media_;
        media_ = nullptr;
    }

    // A minute of sweeps and tones over a little noise: the encoder switches between short and
    // long blocks all through it.
    static std::string Master() {
        const std::string path = *media_ / "master.wav";
        if (std::filesystem::exists(path))
            return path;
        const std::string left =
            "0.35*sin(2*PI*(100*mod(t\\,7)+850*mod(t\\,7)*mod(t\\,7)))+0.2*sin(2*PI*523.25*t)+"
            "0.1*sin(2*PI*3137*t+2*sin(2*PI*1.3*t))+0.02*(2*random(0)-1)";
        const std::string right =
            "0.35*sin(2*PI*(200*mod(t+3\\,5)+1100*mod(t+3\\,5)*mod(t+3\\,5)))+"
            "0.2*sin(2*PI*659.26*t)+0.02*(2*random(0)-1)";
        test::Ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc=exprs='" + left + "|" + right + "':s=48000:d=60", path});
        return path;
    }

    static std::string Make(const Row& row) {
        const std::string path = *media_ / row.file;
        if (row.mkvmerge) {
            const std::string ogg = path + ".ogg";
            test::Ffmpeg({"-i", Master(), "-ar", std::to_string(row.rate), "-c:a", "libvorbis",
                          "-q:a", "5", ogg});
            std::vector<std::string> mkvmerge = {"mkvmerge", "-q", "-o", path, ogg};
            if (std::string_view(row.file).ends_with("ms.mka"))
                mkvmerge.insert(mkvmerge.begin() + 2, {"--timestamp-scale", "1000000"});
            EXPECT_EQ(test::RunProgram(mkvmerge), 0) << "mkvmerge failed";
            return path;
        }
        std::vector<std::string> args;
        if (row.pictures) {
            args = {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=60.3", "-itsoffset", "0.3"};
        }
        args.insert(args.end(), {"-i", Master()});
        if (row.pictures)
            args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-g", "25"});
        args.insert(args.end(), {"-ar", std::to_string(row.rate), "-c:a", "libvorbis", "-q:a",
                                 "5", path});
        test::Ffmpeg(args);
        return path;
    }

    // [start, end) of `input` as 16-bit samples, from one stream in one piece.
    std::vector<std::uint8_t> Convert(const std::string& input, MediaTime start, MediaTime end) {
        return test::ConvertRange(input, start, end, dir_ / "range.wav").data;
    }

    // The same as a conversion decoded in three slices at once.
    std::vector<std::uint8_t> ConvertInSlices(const std::string& input, MediaTime start,
                                              MediaTime end) {
        ConversionRequest request{input, start, end, dir_ / "sliced.wav"};
        request.format.depth = SampleDepth::Int16;
        request.slices = 3;
        request.shortestSlice = kSecond / 10;
        EXPECT_EQ(RunConversion(request, stop_, observer_).result, ConversionResult::Done);
        return test::ReadWav(request.output).data;
    }

    static test::TempDir* media_;
    test::TempDir dir_;
    std::atomic<bool> stop_{false};
    QuietObserver observer_;
};
test::TempDir* VorbisLateRangeTest::media_ = nullptr;

TEST_P(VorbisLateRangeTest, LateRangesAreSlicesOfTheDecodeFromTheStart) {
    const Row& row = GetParam();
    const std::string input = Make(row);
    const std::vector<std::uint8_t> whole = Convert(input, 0, 3600 * kSecond);

    // The whole is ffmpeg's continuous decode, after the silence before the sound begins.
    const std::vector<std::uint8_t> decoded = test::DecodeWithFfmpeg(input);
    ASSERT_LE(decoded.size(), whole.size());
    const std::size_t lead = whole.size() - decoded.size();
    EXPECT_NEAR(double(lead / kFrameBytes) / row.rate, row.pictures ? 0.3 : 0, 0.02);
    EXPECT_TRUE(std::all_of(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(lead),
                            [](std::uint8_t v) { return v == 0; }));
    ASSERT_TRUE(std::equal(decoded.begin(), decoded.end(),
                           whole.begin() + static_cast<std::ptrdiff_t>(lead)))
        << "the whole differs from ffmpeg's decode";
    const std::size_t wholeFrames = whole.size() / kFrameBytes;
    const double length = double(wholeFrames) / row.rate;
    ASSERT_GT(length, 59.0);

    // Whole, in slices that each begin with a seek.
    EXPECT_TRUE(ConvertInSlices(input, 0, static_cast<MediaTime>(std::ceil(length * kSecond))) ==
                whole)
        << "the whole decoded in slices differs from the one of one piece";

    const std::pair<double, double> ranges[] = {
        {0.25, 1.75},
        {7.123, 9.5},
        {length - 20, length - 19.5},
        // Just after a picture's key frame, where a seek by the pictures lands.
        {std::floor(length) - 12 + 0.002, length - 11},
        {length - 9.8765432, length - 4.3210987},
        {length - 3 + 1.0 / 3, length + 5},  // on past the end
        {length - 0.05, length + 1},
        {30, 30.5},
        {45.5, 47.25},
    };
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE(testing::Message() << from << " s to " << to << " s");
        const auto start = static_cast<MediaTime>(std::llround(from * kSecond));
        const auto end = static_cast<MediaTime>(std::llround(to * kSecond));
        const auto first = static_cast<std::size_t>(FrameAt(start, row.rate));
        const std::size_t last = std::min<std::size_t>(wholeFrames, FrameAt(end, row.rate));
        const auto slice = whole.begin() + static_cast<std::ptrdiff_t>(first * kFrameBytes);

        const std::vector<std::uint8_t> part = Convert(input, start, end);
        ASSERT_EQ(part.size(), (last - first) * kFrameBytes);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), slice))
            << "the range differs from the decode from the start at the same times";
        EXPECT_TRUE(ConvertInSlices(input, start, end) == part)
            << "the range decoded in slices differs from the one of one piece";
    }

    // Matroska's late ranges were placed by the times of the packets after their seeks: the
    // packets before the marks were not counted (beyond the few seconds that give the offset).
    if (std::string_view(row.file).ends_with(".ogg") || row.mkvmerge)
        return;
    FormatContextPtr opened;
    ASSERT_EQ(OpenInput(input, opened, nullptr), 0);
    const int audio = av_find_best_stream(opened.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(audio, 0);
    const std::shared_ptr<PacketSampleIndex> index = PacketSampleIndex::For(input, audio, nullptr);
    ASSERT_NE(index, nullptr);
    const std::lock_guard lock(index->Lock());
    EXPECT_FALSE(index->Covers(20'000)) << "the packets up to the marks were counted";
}

const Row kRows[] = {
    {"Vorbis in Ogg", "vorbis.ogg", 44100, false},
    {"Vorbis in WebM", "vorbis.webm", 44100, false},
    {"Vorbis at 48 kHz in WebM", "vorbis48.webm", 48000, false},
    {"Vorbis in Matroska beside pictures", "vorbis.mkv", 44100, true},
    {"Vorbis laced by mkvmerge", "mkvmerge.mka", 44100, false, true},
    {"Vorbis at 22.05 kHz laced by mkvmerge", "mkvmerge22.mka", 22050, false, true},
    {"Vorbis laced by mkvmerge in milliseconds", "mkvmergems.mka", 44100, false, true},
};
INSTANTIATE_TEST_SUITE_P(Containers, VorbisLateRangeTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace tarvex
