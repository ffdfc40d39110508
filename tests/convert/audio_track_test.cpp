// Files with several audio tracks: listing them, and converting the one chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "convert/audio_stream.h"
#include "convert/conversion.h"
#include "convert/media_probe.h"
#include "support/media_fixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace tarvex {
namespace {

// The tone of a decoded stream's first channel, from its zero crossings.
double DominantFrequency(AudioSource& stream) {
    // Expects 16-bit samples with the first channel at the start of each frame.
    const PcmFormat format = stream.GetFormat();
    std::vector<std::uint8_t> buffer(format.blockAlign * 4096);
    std::int64_t frames = 0;
    int crossings = 0;
    // Zero counts as positive, so a stream that begins below zero gains one crossing, too little
    // to matter among hundreds a second.
    int previous = 0;
    std::size_t filled = 0;
    // Any result other than Data ends the loop, a failure as well as the end; the tone then comes
    // from the frames read so far.
    while (stream.Read(buffer.data(), buffer.size(), &filled) == ReadResult::Data) {
        for (std::size_t at = 0; at + 2 <= filled; at += format.blockAlign) {
            std::int16_t sample;
            std::memcpy(&sample, buffer.data() + at, 2);
            if ((sample >= 0) != (previous >= 0))
                ++crossings;
            previous = sample;
            ++frames;
        }
    }
    // A sine crosses zero twice a cycle: 3 s of 440 Hz give about 2640 crossings, so 1320 cycles
    // in 3 s. A stream without frames gives 0 instead of a division by zero.
    return frames == 0 ? 0 : crossings / 2.0 / (double(frames) / format.sampleRate);
}

// The two films are made once and shared by all tests of the suite. Tests add files of their own
// to the same folder, so their names must differ from each other and from the films.
class AudioTrackTest : public testing::Test {
  protected:
    // A video, then a 440 Hz English track and a 1000 Hz German commentary.
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        // The films differ only in which track carries the default mark, so a test can tell the
        // marked track from the first one.
        for (const bool secondIsDefault : {false, true}) {
            test::TwoTrackFilm film;
            film.firstCodec = "aac";
            film.firstChannels = 2;
            film.firstDisposition = secondIsDefault ? "0" : "default";
            film.secondDisposition = secondIsDefault ? "default" : "0";
            test::MakeTwoTrackFilm(*media_ / (secondIsDefault ? "second_default.mkv" : "two.mkv"),
                                   film);
        }
    }
    static void TearDownTestSuite() { delete media_; }
    static std::string Media(const char* name) { return *media_ / name; }

    static test::TempDir* media_;
};
test::TempDir* AudioTrackTest::media_ = nullptr;

TEST_F(AudioTrackTest, ListsEveryAudioTrackWithItsDetails) {
    std::vector<AudioTrackInfo> tracks;
    // Neither a stream index nor the -1 for "no audio", so a listing that never set it would show
    // in the check for -1 below.
    int defaultIndex = -2;
    ASSERT_EQ(ListAudioTracks(Media("two.mkv"), tracks, defaultIndex).result,
              ConversionResult::Done);
    ASSERT_EQ(tracks.size(), 2u);
    // These are the container's indexes, where the video is stream 0. The number at the start of a
    // description is the one passed in, counted from 1 among the audio tracks.
    EXPECT_EQ(tracks[0].streamIndex, 1);
    EXPECT_EQ(tracks[1].streamIndex, 2);
    EXPECT_EQ(DescribeAudioTrack(tracks[0], 1), "1: eng, aac, 2 ch, 44100 Hz");
    EXPECT_EQ(DescribeAudioTrack(tracks[1], 2), "2: ger, Commentary, flac, 1 ch, 48000 Hz");

    // MP4 marks a track without a language "und", undetermined: no language.
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "aac", *media_ / "und.m4a"});
    ASSERT_EQ(ListAudioTracks(Media("und.m4a"), tracks, defaultIndex).result,
              ConversionResult::Done);
    // The vector still held the film's two tracks, so a size of 1 also shows that a listing
    // replaces what was there.
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(DescribeAudioTrack(tracks[0], 1), "1: aac, 1 ch, 44100 Hz");

    // A file without sound lists nothing; one that is no media fails.
    test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1", "-c:v", "libx264", "-preset",
                  "ultrafast", *media_ / "silent.mp4"});
    ASSERT_EQ(ListAudioTracks(Media("silent.mp4"), tracks, defaultIndex).result,
              ConversionResult::Done);
    // No audio is a successful answer with an empty list, unlike a file that cannot be opened.
    EXPECT_TRUE(tracks.empty());
    EXPECT_EQ(defaultIndex, -1);
    EXPECT_EQ(ListAudioTracks(Media("nothing-here.mkv"), tracks, defaultIndex).result,
              ConversionResult::CannotOpenInput);
}

// One open gives what opening a file in the window needs: the duration, the tracks and the
// default, the same as each asked alone.
TEST_F(AudioTrackTest, OneProbeGivesDurationTracksAndTheDefault) {
    for (const char* file : {"two.mkv", "second_default.mkv"}) {
        SCOPED_TRACE(file);
        MediaProbe probe;
        ASSERT_EQ(ProbeMedia(Media(file), probe).result, ConversionResult::Done);
        ASSERT_TRUE(probe.duration.has_value());
        // Compares the two optionals for equality; the value itself is checked on the next line,
        // in seconds.
        EXPECT_EQ(probe.duration, ProbeMediaDuration(Media(file)));
        EXPECT_NEAR(double(*probe.duration) / kUnitsPerSecond, 3, 0.1);
        std::vector<AudioTrackInfo> tracks;
        int defaultIndex = -2;
        ASSERT_EQ(ListAudioTracks(Media(file), tracks, defaultIndex).result,
                  ConversionResult::Done);
        ASSERT_EQ(probe.tracks.size(), tracks.size());
        // Both sides get the number 1, so only the details of the tracks can make the texts
        // differ.
        for (std::size_t i = 0; i < tracks.size(); ++i)
            EXPECT_EQ(DescribeAudioTrack(probe.tracks[i], 1), DescribeAudioTrack(tracks[i], 1));
        EXPECT_EQ(probe.defaultStreamIndex, defaultIndex);
        EXPECT_TRUE(probe.chapters.empty());
    }
    // The chapters come with the same open.
    const std::string book = Media("book.mka");
    // Chapter times are in milliseconds; the second chapter has no title, to show that both ways
    // of reading agree on an empty one too.
    test::MakeChapteredAudio(book, {{0, 1234, "One"}, {1234, 2000, ""}},
                             {"-f", "lavfi", "-i", "sine=d=2:r=8000"}, {"-c:a", "pcm_s16le"});
    MediaProbe chaptered;
    ASSERT_EQ(ProbeMedia(book, chaptered).result, ConversionResult::Done);
    std::vector<Chapter> listed;
    ASSERT_EQ(ListChapters(book, listed).result, ConversionResult::Done);
    // Both sizes are asserted before the loop, as it indexes the two lists together.
    ASSERT_EQ(chaptered.chapters.size(), 2u);
    ASSERT_EQ(listed.size(), 2u);
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(chaptered.chapters[i].start, listed[i].start);
        EXPECT_EQ(chaptered.chapters[i].end, listed[i].end);
        EXPECT_EQ(chaptered.chapters[i].title, listed[i].title);
    }
    // Multiplies before dividing: in whole numbers 1234 / 1000 would be 1 and lose the 234 ms.
    EXPECT_EQ(chaptered.chapters[1].start, 1234 * kUnitsPerSecond / 1000);
    EXPECT_EQ(chaptered.chapters[0].title, "One");

    MediaProbe probe;
    // A leftover from an earlier file: a failed probe must reset it to -1, or a caller that reuses
    // the object would take 7 for this file's default.
    probe.defaultStreamIndex = 7;
    EXPECT_EQ(ProbeMedia(Media("nothing-here.mkv"), probe).result,
              ConversionResult::CannotOpenInput);
    EXPECT_FALSE(probe.duration.has_value());
    EXPECT_TRUE(probe.tracks.empty());
    EXPECT_EQ(probe.defaultStreamIndex, -1);
}

TEST_F(AudioTrackTest, EachTrackConvertsItsOwnSoundAndTheDefaultIsTheListedOne) {
    struct Case {
        const char* file;
        int streamIndex;  // -1: the default
        double frequency;
    };
    // Stream 1 is the 440 Hz track and stream 2 the 1000 Hz one in both films. Only the result for
    // -1 changes with the film, so the default follows the mark and not the order.
    const Case cases[] = {
        {"two.mkv", 1, 440},
        {"two.mkv", 2, 1000},
        {"two.mkv", -1, 440},
        {"second_default.mkv", -1, 1000},
        {"second_default.mkv", 1, 440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " stream " + std::to_string(c.streamIndex));
        std::unique_ptr<AudioSource> stream;
        ASSERT_EQ(OpenAudioStream(Media(c.file), stream, c.streamIndex).result,
                  ConversionResult::Done);
        EXPECT_NEAR(DominantFrequency(*stream), c.frequency, 5);
        // Opens the file again by the index the listing calls the default; it must sound like the
        // track that -1 chose, so what is listed is what gets converted.
        if (c.streamIndex < 0) {
            std::vector<AudioTrackInfo> tracks;
            int defaultIndex = -1;
            ASSERT_EQ(ListAudioTracks(Media(c.file), tracks, defaultIndex).result,
                      ConversionResult::Done);
            std::unique_ptr<AudioSource> listed;
            ASSERT_EQ(OpenAudioStream(Media(c.file), listed, defaultIndex).result,
                      ConversionResult::Done);
            EXPECT_NEAR(DominantFrequency(*listed), c.frequency, 5);
        }
    }
}

TEST_F(AudioTrackTest, AStreamThatIsNoAudioTrackIsRefused) {
    // 0 is a real stream but the video, 3 is one past the last stream, and 99 is far outside.
    for (int index : {0, 3, 99}) {
        std::unique_ptr<AudioSource> stream;
        EXPECT_EQ(OpenAudioStream(Media("two.mkv"), stream, index).result,
                  ConversionResult::NoSuchAudioTrack)
            << index;
        EXPECT_EQ(stream, nullptr);
    }
    // The message is built from the request alone, so a.mkv need not exist.
    ConversionRequest request;
    request.input = "a.mkv";
    EXPECT_EQ(ConversionMessage({ConversionResult::NoSuchAudioTrack, {}}, request),
              "a.mkv has no such audio track");
}

// Chapters are placed on the time line of the sound converted by default: a second track that
// starts a few milliseconds earlier (Opus, whose codec delay Matroska writes as a negative start)
// moves neither the chapters nor their files.
TEST_F(AudioTrackTest, ChaptersLieOnTheTimeLineOfTheConvertedTrack) {
    const std::string film = Media("two-tracks-chapters.mka");
    const std::string metadata = film + ".chapters.txt";
    // With the time base 1/1000 the numbers are milliseconds: the chapters meet at 1.5 s and end
    // at 3 s.
    std::ofstream(metadata) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\n"
                               "title=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3000\n"
                               "title=Two\n";
    // The metadata file is the third input, hence chapters from input 2. The disposition 0 clears
    // the default mark of the Opus track, so the FLAC track stays the default.
    test::Ffmpeg({"-f",
                  "lavfi",
                  "-i",
                  "anoisesrc=d=3:r=44100:a=0.3",
                  "-f",
                  "lavfi",
                  "-i",
                  "anoisesrc=d=3:r=48000:a=0.3:s=5",
                  "-i",
                  metadata,
                  "-map",
                  "0",
                  "-map",
                  "1",
                  "-map_chapters",
                  "2",
                  "-c:a:0",
                  "flac",
                  "-c:a:1",
                  "libopus",
                  "-disposition:a:1",
                  "0",
                  film});
    // Where each track starts in the container's time, as FFmpeg reads it.
    AVFormatContext* context = nullptr;
    ASSERT_EQ(avformat_open_input(&context, film.c_str(), nullptr, nullptr), 0);
    // Reads into the streams to fill in details the header may lack, so it comes before the start
    // times are used.
    ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
    ASSERT_EQ(context->nb_streams, 2u);
    // Converts from the time base of the stream to kUnitsPerSecond, the unit of the chapters. It
    // reads through context, so both starts are taken before the file is closed.
    const auto startOf = [&](int index) {
        const AVStream* stream = context->streams[index];
        return av_rescale_q(stream->start_time, stream->time_base, {1, kUnitsPerSecond});
    };
    const MediaTime flacStart = startOf(0);
    const MediaTime opusStart = startOf(1);
    avformat_close_input(&context);
    // If both started together, the checks below would hold whichever track the chapters were
    // measured from.
    ASSERT_LT(opusStart, flacStart) << "the case needs the other track to start earlier";

    MediaProbe probe;
    ASSERT_EQ(ProbeMedia(film, probe).result, ConversionResult::Done);
    ASSERT_EQ(probe.defaultStreamIndex, 0);
    ASSERT_EQ(probe.chapters.size(), 2u);
    EXPECT_EQ(probe.chapters[0].start, 0);
    // Chapter times count from the first sample of the FLAC track. If that started at 7 ms, this
    // chapter would begin at 1493 ms and end at 2993 ms. The first chapter begins at 0 all the
    // same.
    EXPECT_EQ(probe.chapters[1].start, kUnitsPerSecond * 3 / 2 - flacStart);
    EXPECT_EQ(probe.chapters[1].end, kUnitsPerSecond * 3 - flacStart);
}

}  // namespace
}  // namespace tarvex
