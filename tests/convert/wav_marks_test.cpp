// The marks written into a WAV file, read back by readers that are not ours: ffprobe (chapters
// from the cue points, bext's time reference), Python (its wave module for the sizes, its struct
// module for the chunks) and sox, which must still play the audio as it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <sstream>

#include "convert/audio_stream.h"
#include "convert/conversion.h"
#include "convert/extract_audio.h"
#include "convert/file_marks.h"
#include "convert/media_probe.h"
#include "convert/sample_time.h"
#include "support/media_fixture.h"

extern char** environ;

namespace tarvex {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kFrameBytes = 4;  // 16-bit stereo

// What a program printed on its standard output; fails the test when it does not exit with 0.
std::string OutputOf(std::vector<std::string> argv) {
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> raw;
    for (auto& word : argv)
        raw.push_back(word.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    close(out[0]);
    int status = -1;
    EXPECT_EQ(spawned, 0) << argv[0];
    EXPECT_TRUE(spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0)
        << argv[0] << " " << argv.back();
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The chunks and marks as Python's struct module reads them (wav_chunks.py).
std::vector<std::string> Chunks(const std::string& path) {
    return Lines(OutputOf({"python3", TARVEX_WAV_CHUNKS_PY, path}));
}

// Frames, rate, channels and sample width as Python's wave module reads them; it fails when the
// frames it reads are fewer.
std::string PythonWaveSizes(const std::string& path) {
    return OutputOf({"python3", "-c",
                     "import sys, wave\n"
                     "w = wave.open(sys.argv[1])\n"
                     "n, width = w.getnframes(), w.getnchannels() * w.getsampwidth()\n"
                     "print(n, w.getframerate(), w.getnchannels(), w.getsampwidth())\n"
                     "assert len(w.readframes(n)) == n * width\n",
                     path});
}

// Each chapter ffprobe finds in the file: "start end title", start and end in samples.
std::vector<std::string> FfprobeChapters(const std::string& path) {
    return Lines(OutputOf({"ffprobe", "-v", "error", "-show_entries",
                           "chapter=start,end:chapter_tags=title", "-of", "csv=p=0", path}));
}

std::string FfprobeTimeReference(const std::string& path) {
    return OutputOf({"ffprobe", "-v", "error", "-show_entries", "format_tags=time_reference", "-of",
                     "default=nw=1:nk=1", path});
}

// The audio as sox plays it, as raw 16-bit samples.
std::vector<std::uint8_t> SoxSamples(const std::string& path, const std::string& raw) {
    EXPECT_EQ(test::RunProgram({"sox", path, "-t", "raw", raw}), 0);
    return test::ReadFileBytes(raw);
}

class WavMarksTest : public testing::Test {
  protected:
    void SetUp() override {
        // A tone whose every sample differs from its neighbours, so that a slice shifted by one
        // sample is a different slice; three chapters, the last without a title.
        test::MakeChapteredAudio(
            source_, {{0, 1000, "Intro"}, {1000, 2500, "Zweites Stück"}, {2500, 4000, ""}},
            {"-f", "lavfi", "-i", "aevalsrc=sin(2*PI*440*t)*0.5|sin(2*PI*523*t)*0.4:s=44100:d=4"},
            {"-c:a", "flac", "-sample_fmt", "s16"});
        whole_ = test::DecodeWithFfmpeg(source_);
        ASSERT_EQ(whole_.size(), 4 * kRate * kFrameBytes);
    }

    std::vector<std::uint8_t> Slice(std::uint64_t fromFrame, std::uint64_t toFrame) const {
        return {whole_.begin() + static_cast<std::ptrdiff_t>(fromFrame * kFrameBytes),
                whole_.begin() + static_cast<std::ptrdiff_t>(toFrame * kFrameBytes)};
    }

    ConversionRequest Request(MediaTime start, MediaTime end, const std::string& output) const {
        ConversionRequest request;
        request.input = source_;
        request.start = start;
        request.end = end;
        request.output = output;
        request.format.markers = true;
        return request;
    }

    ConversionResult Run(const ConversionRequest& request) {
        return RunConversion(request, stop_, observer_).result;
    }

    struct : ConversionObserver {
        void SetProgress(int) override {}
    } observer_;
    std::atomic<bool> stop_{false};
    test::TempDir dir_;
    std::string source_ = dir_ / "source.mka";
    std::vector<std::uint8_t> whole_;
};

TEST_F(WavMarksTest, ChaptersOfARangeBecomeCuePointsWithNamesAndLengths) {
    std::vector<Chapter> chapters;
    ASSERT_EQ(ListChapters(source_, chapters).result, ConversionResult::Done);
    const std::string output = dir_ / "range.wav";
    ConversionRequest request = Request(5'000'000, 32'000'000, output);  // 0.5 s to 3.2 s
    request.marks = ChapterMarks(chapters, request.start, *request.end);
    ASSERT_EQ(Run(request), ConversionResult::Done);

    const std::uint64_t frames = 119'070;  // 2.7 s
    const std::uint64_t dataBytes = frames * kFrameBytes;
    const std::uint64_t fileSize = test::ReadFileBytes(output).size();
    EXPECT_EQ(
        Chunks(output),
        (std::vector<std::string>{
            "riff RIFF " + std::to_string(fileSize - 8) + " ok", "chunk fmt  16", "chunk bext 602",
            "bext 22050 1 Tarvex", "chunk data " + std::to_string(dataBytes), "chunk cue  76",
            "cue 1 0 0", "cue 2 22050 22050", "cue 3 88200 88200", "chunk LIST 148", "labl 1 Intro",
            "labl 2 Zweites Stück", "labl 3 ", "ltxt 1 22050 rgn ", "ltxt 2 66150 rgn ",
            "ltxt 3 30870 rgn "}));
    EXPECT_EQ(PythonWaveSizes(output), std::to_string(frames) + " 44100 2 2\n");
    EXPECT_EQ(
        FfprobeChapters(output),
        (std::vector<std::string>{"0,22050,Intro", "22050,88200,Zweites Stück", "88200,119070,"}));
    EXPECT_EQ(FfprobeTimeReference(output), "22050\n");
    EXPECT_EQ(OutputOf({"soxi", "-s", output}), std::to_string(frames) + "\n");
    EXPECT_EQ(SoxSamples(output, dir_ / "sox.raw"), Slice(22'050, 22'050 + frames));
    // The audio is the one of the file without marks, byte for byte.
    ConversionRequest plain = request;
    plain.format.markers = false;
    plain.output = dir_ / "plain.wav";
    ASSERT_EQ(Run(plain), ConversionResult::Done);
    const test::WavFile wav = test::ReadWav(plain.output);
    EXPECT_EQ(wav.data, Slice(22'050, 22'050 + frames));
    EXPECT_EQ(test::ReadFileBytes(plain.output).size(), 44 + dataBytes);
}

TEST_F(WavMarksTest, AJoinedFileHoldsItsRangesInOrderWithAPointAtEachJoin) {
    const std::string output = dir_ / "joined.wav";
    // A later range first, then two that meet at 1 s: the second starts where the first ended.
    ConversionRequest request = Request(20'000'000, 30'000'000, output);
    request.joined = {{5'000'000, 10'000'000}, {10'000'000, 15'000'000}};
    request.marks = {{0, 20'000'000, 30'000'000, "Chorus"},
                     {1, 5'000'000, 10'000'000, "Verse"},
                     {2, 10'000'000, 15'000'000, "Bridge"}};
    ASSERT_EQ(Run(request), ConversionResult::Done);

    std::vector<std::uint8_t> expected = Slice(88'200, 132'300);
    for (const auto& slice : {Slice(22'050, 44'100), Slice(44'100, 66'150)})
        expected.insert(expected.end(), slice.begin(), slice.end());
    EXPECT_EQ(SoxSamples(output, dir_ / "sox.raw"), expected);
    EXPECT_EQ(PythonWaveSizes(output), "88200 44100 2 2\n");
    EXPECT_EQ(
        FfprobeChapters(output),
        (std::vector<std::string>{"0,44100,Chorus", "44100,66150,Verse", "66150,88200,Bridge"}));
    EXPECT_EQ(FfprobeTimeReference(output), "88200\n");
    const std::vector<std::string> chunks = Chunks(output);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks[0].substr(chunks[0].size() - 2), "ok");
    for (const char* fact : {"ltxt 1 44100 rgn ", "ltxt 2 22050 rgn ", "ltxt 3 22050 rgn "})
        EXPECT_NE(std::find(chunks.begin(), chunks.end(), fact), chunks.end()) << fact;
}

TEST_F(WavMarksTest, AStreamCountsTheChunksAfterItsOddDataInItsHeader) {
    // A file opened for appending cannot be gone back in: it gets a stream's header.
    const std::string output = dir_ / "stream.wav";
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    // 22051 frames of 24-bit mono: an odd data size, which a pad byte follows.
    ConversionRequest request = Request(10'000'000, ExactEndTime(66'151, kRate), output);
    request.format.depth = SampleDepth::Int24;
    request.format.channels = 1;
    request.outputDescriptor = fd;
    request.marks = {{0, request.start, *request.end, "Odd"}};
    ASSERT_EQ(Run(request), ConversionResult::Done);
    close(fd);
    const std::vector<std::string> chunks = Chunks(output);
    ASSERT_GE(chunks.size(), 6u);
    EXPECT_EQ(chunks[0].substr(chunks[0].size() - 2), "ok");
    EXPECT_EQ(chunks[4], "chunk data 66153");
    EXPECT_EQ(chunks[6], "cue 1 0 0");
    EXPECT_EQ(chunks.back(), "ltxt 1 22051 rgn ");
    EXPECT_EQ(PythonWaveSizes(output), "22051 44100 1 3\n");
    EXPECT_EQ(FfprobeChapters(output), (std::vector<std::string>{"0,22051,Odd"}));
    EXPECT_EQ(OutputOf({"soxi", "-s", output}), "22051\n");
}

TEST_F(WavMarksTest, AnRf64FileKeepsItsMarksAndItsSizesInTheDs64Chunk) {
    std::unique_ptr<AudioSource> stream;
    ASSERT_EQ(OpenAudioStream(source_, stream).result, ConversionResult::Done);
    const std::string output = dir_ / "rf64.wav";
    ConversionRequest request = Request(0, 20'000'000, output);
    request.marks = {{0, 0, 10'000'000, "One"}, {0, 10'000'000, 20'000'000, "Two"}};
    // The 32-bit sizes made to end at 100 000 bytes, so that two seconds outgrow them.
    ASSERT_EQ(ExtractAudio(*stream, request, stop_, observer_, {100'000}).result,
              ConversionResult::Done);
    const std::vector<std::string> chunks = Chunks(output);
    ASSERT_GE(chunks.size(), 5u);
    EXPECT_EQ(chunks[0].substr(0, 5), "riff ");
    EXPECT_EQ(chunks[0].substr(chunks[0].size() - 2), "ok");
    EXPECT_EQ(std::vector<std::string>(chunks.begin() + 1, chunks.begin() + 6),
              (std::vector<std::string>{"chunk ds64 28", "chunk fmt  16", "chunk bext 602",
                                        "bext 0 1 Tarvex", "chunk data 352800"}));
    EXPECT_EQ(chunks[0].substr(0, 9), "riff RF64");
    for (const char* fact : {"cue 2 44100 44100", "labl 2 Two", "ltxt 2 44100 rgn "})
        EXPECT_NE(std::find(chunks.begin(), chunks.end(), fact), chunks.end()) << fact;
    EXPECT_EQ(SoxSamples(output, dir_ / "sox.raw"), Slice(0, 88'200));
    EXPECT_EQ(FfprobeChapters(output),
              (std::vector<std::string>{"0,44100,One", "44100,88200,Two"}));
}

TEST_F(WavMarksTest, AFileThatEndsShortKeepsThePointsItHolds) {
    // A source cut at 1.5 s: the range asks for 3 s.
    const std::string shortSource = dir_ / "short.wav";
    test::Ffmpeg(
        {"-i", source_, "-af", "atrim=end_sample=66150", "-c:a", "pcm_s16le", shortSource});
    const std::string output = dir_ / "short-marks.wav";
    ConversionRequest request = Request(0, 30'000'000, output);
    request.input = shortSource;
    request.marks = {{0, 0, 10'000'000, "Kept"},
                     {0, 10'000'000, 20'000'000, "Cut"},
                     {0, 20'000'000, 30'000'000, "Gone"}};
    const ConversionResult result = Run(request);
    EXPECT_TRUE(result == ConversionResult::Done || result == ConversionResult::SourceEndedEarly);
    EXPECT_EQ(FfprobeChapters(output),
              (std::vector<std::string>{"0,44100,Kept", "44100,66150,Cut"}));
    const std::vector<std::string> chunks = Chunks(output);
    EXPECT_NE(std::find(chunks.begin(), chunks.end(), "ltxt 2 22050 rgn "), chunks.end());
}

}  // namespace
}  // namespace tarvex
