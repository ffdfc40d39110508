/*
 * Makes media files for tests, with ffmpeg or byte by byte, and reads results back to check them.
 * The makers that use ffmpeg build an argument list that goes through Ffmpeg or FfmpegToPipe to
 * RunProgramWithOutput, which waits for the child to end, so a successful call leaves a finished
 * file. On the reading side ReadWav takes a file apart at fixed offsets, and the header check and
 * ToneOf work on the WavFile it returns. Failures are reported through gtest, so the helpers
 * belong inside a running test.
 */
#include "support/media_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

extern char** environ;

namespace tarvex::test {

// The process id and a random number keep test programs that run side by side out of each other's
// folders.
TempDir::TempDir() {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("tarvex-test-" + std::to_string(getpid()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The overload with an error code does not throw on a failed removal; an exception leaving a
    // destructor would end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

namespace {
// Gives the child's exit status, or -1 when it could not be started or did not exit by itself. A
// null stdoutPath leaves the child writing to the test's own standard output. argv must hold at
// least the program's name, which is looked up in PATH.
int RunProgramWithOutput(const std::vector<std::string>& argv, const std::string* stdoutPath) {
    std::vector<char*> args;
    // The pointers borrow the strings of argv, which must stay unchanged until the spawn; the null
    // pointer added after them marks the end of the list.
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath != nullptr) {
        // Descriptor 1 is replaced in the child only, so the test's own output still goes where it
        // went.
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit status; -1 keeps it apart from the real ones, which
    // run from 0 to 255.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
}  // namespace

int RunProgram(const std::vector<std::string>& argv) {
    return RunProgramWithOutput(argv, nullptr);
}

// Output goes through descriptor 1, which ffmpeg treats as a stream it cannot seek in, so its
// muxer cannot go back to fill in sizes at the end.
void FfmpegToPipe(const std::vector<std::string>& args, const std::string& path) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("pipe:1");
    ASSERT_EQ(RunProgramWithOutput(argv, &path), 0)
        << "ffmpeg failed: " << testing::PrintToString(args);
}

// A failed ASSERT returns from this function only: the caller goes on, with the failure recorded.
void Ffmpeg(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(RunProgram(argv), 0) << "ffmpeg failed: " << testing::PrintToString(args);
}

// The metadata file must become input number 1 for -map_metadata, so the input options have to
// name exactly one input, which is number 0. The text file stays beside the audio.
void MakeChapteredAudio(const std::string& path, const std::vector<ChapterMark>& chapters,
                        const std::vector<std::string>& input,
                        const std::vector<std::string>& output) {
    const std::string metadata = path + ".chapters.txt";
    {
        // The inner block closes the stream, so that the whole text is in the file before ffmpeg
        // opens it.
        std::ofstream file(metadata);
        file << ";FFMETADATA1\n";
        for (const ChapterMark& chapter : chapters) {
            // A time base of 1/1000 lets the marks go in as milliseconds: START=1500 is 1.5
            // seconds.
            file << "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" << chapter.startMs
                 << "\nEND=" << chapter.endMs << "\n";
            if (!chapter.title.empty())
                file << "title=" << chapter.title << "\n";
        }
    }
    std::vector<std::string> args = input;
    // The options that follow the inputs: a -t before the metadata's -i would cut that input.
    args.insert(args.end(), {"-i", metadata, "-map_metadata", "1"});
    args.insert(args.end(), output.begin(), output.end());
    args.push_back(path);
    Ffmpeg(args);
}

// Tells whether a conversion under way has written sound yet. The first hidden ".part" entry with
// the name in it decides; a first sample of zero counts as not yet written.
bool TemporaryFileHasItsFirstAudio(const std::filesystem::path& folder, const std::string& name) {
    for (const std::string& entry : FolderEntries(folder)) {
        if (entry.front() != '.' || !entry.ends_with(".part") ||
            entry.find(name) == std::string::npos) {
            continue;
        }
        std::ifstream file(folder / entry, std::ios::binary);
        char sample[2] = {};
        // Samples start after the 44-byte header. A file that ends before byte 46 makes the read
        // fail, which gives false.
        file.seekg(44);
        return file.read(sample, 2) && (sample[0] != 0 || sample[1] != 0);
    }
    return false;
}

void ExpectBatchStoppedInSecondChapter(const std::string& folder, std::uint32_t secondAtLeast) {
    // The list must match exactly, so a temporary file left in the folder fails the check too.
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"01 - First.wav", "02 - Long.wav"}));
    const WavFile first = ReadWav(folder + "/01 - First.wav");
    ExpectConsistentHeader(first);
    // The first chapter must be whole, exactly 960000 bytes, while the second only has to lie
    // between secondAtLeast and its full 170880000, since the moment of the stop varies.
    EXPECT_EQ(first.dataSize, 60u * 8000 * 2);
    const WavFile second = ReadWav(folder + "/02 - Long.wav");
    ExpectConsistentHeader(second);
    EXPECT_GE(second.dataSize, secondAtLeast);
    EXPECT_LT(second.dataSize, 10680u * 8000 * 2) << "stopped before its end";
}

// The tracks differ in tone, 440 Hz in the first and 1000 Hz in the second, so ToneOf can tell
// from a converted file which one was taken. The -map order fixes which is a:0 and which a:1.
void MakeTwoTrackFilm(const std::string& path, const TwoTrackFilm& film) {
    std::vector<std::string> args = {"-f",
                                     "lavfi",
                                     "-i",
                                     "testsrc2=s=160x120:r=25:d=3",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=f=440:d=3:r=44100",
                                     "-f",
                                     "lavfi",
                                     "-i",
                                     "sine=f=1000:d=3:r=48000",
                                     "-map",
                                     "0",
                                     "-map",
                                     "1",
                                     "-map",
                                     "2",
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "ultrafast",
                                     "-c:a:0",
                                     film.firstCodec,
                                     "-ac:a:0",
                                     std::to_string(film.firstChannels),
                                     "-c:a:1",
                                     "flac",
                                     "-ac:a:1",
                                     std::to_string(film.secondChannels),
                                     "-metadata:s:a:0",
                                     "language=eng",
                                     "-metadata:s:a:1",
                                     "language=ger",
                                     "-metadata:s:a:1",
                                     "title=Commentary"};
    // An empty disposition adds no option and leaves the flags to ffmpeg.
    if (!film.firstDisposition.empty())
        args.insert(args.end(), {"-disposition:a:0", film.firstDisposition});
    if (!film.secondDisposition.empty())
        args.insert(args.end(), {"-disposition:a:1", film.secondDisposition});
    args.push_back(path);
    Ffmpeg(args);
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteSilentWav(const std::string& path, std::uint32_t channels, std::uint32_t rate,
                    std::uint32_t frames) {
    // Two bytes per sample: 2 channels and 1000 frames give a blockAlign of 4, a dataSize of 4000
    // and a file of 4044 bytes. The zeros that fill the vector are already the silence.
    const std::uint32_t blockAlign = channels * 2;
    const std::uint32_t dataSize = blockAlign * frames;
    std::vector<std::uint8_t> bytes(44 + dataSize, 0);
    // Writes the lowest byte first, as WAV wants: 44100 (0xAC44) in four bytes becomes 44 AC 00
    // 00.
    const auto put = [&](std::size_t at, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    std::copy_n("RIFF", 4, bytes.begin());
    // The RIFF size leaves out the 8 bytes of its own tag and size field, hence 36 and not 44.
    put(4, 36 + dataSize, 4);
    std::copy_n("WAVEfmt ", 8, bytes.begin() + 8);
    put(16, 16, 4);
    put(20, 1, 2);
    put(22, channels, 2);
    put(24, rate, 4);
    put(28, rate * blockAlign, 4);
    put(32, blockAlign, 2);
    put(34, 16, 2);
    std::copy_n("data", 4, bytes.begin() + 36);
    put(40, dataSize, 4);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives bare 16-bit samples without a header, comparable with WavFile::data. If ffmpeg fails, the
// failure is recorded and the result may be empty.
std::vector<std::uint8_t> DecodeWithFfmpeg(const std::string& path) {
    const std::string raw = path + ".reference.raw";
    // AC-3's dither seeded from each frame, as the conversion decodes it (the option is ignored by
    // every other decoder).
    Ffmpeg({"-cons_noisegen", "1", "-i", path, "-vn", "-f", "s16le", "-c:a", "pcm_s16le", raw});
    auto bytes = ReadFileBytes(raw);
    std::filesystem::remove(raw);
    return bytes;
}

namespace {
std::uint16_t Le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t Le32(const std::uint8_t* p) {
    // Each byte is widened before its shift: a top byte of 0x80 or more would not fit a signed int
    // when moved up by 24.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
}  // namespace

WavFile ReadWav(const std::string& path) {
    WavFile wav;
    const auto bytes = ReadFileBytes(path);
    EXPECT_GE(bytes.size(), 44u) << path;
    // ASSERT cannot be used in a function that returns a value, so a short file is reported above
    // and leaves here with the fields unread.
    if (bytes.size() < 44)
        return wav;
    const std::uint8_t* h = bytes.data();
    wav.tagsValid = std::equal(h, h + 4, "RIFF") && std::equal(h + 8, h + 16, "WAVEfmt ") &&
                    std::equal(h + 36, h + 40, "data");
    wav.riffSize = Le32(h + 4);
    wav.fmtSize = Le32(h + 16);
    wav.formatTag = Le16(h + 20);
    wav.channels = Le16(h + 22);
    wav.sampleRate = Le32(h + 24);
    wav.avgBytesPerSec = Le32(h + 28);
    wav.blockAlign = Le16(h + 32);
    wav.bitsPerSample = Le16(h + 34);
    wav.dataSize = Le32(h + 40);
    // Takes everything after the header, whatever dataSize says, so that ExpectConsistentHeader
    // can compare the two.
    wav.data.assign(bytes.begin() + 44, bytes.end());
    return wav;
}

void ExpectConsistentHeader(const WavFile& wav) {
    EXPECT_TRUE(wav.tagsValid);
    EXPECT_EQ(wav.fmtSize, 16u);
    EXPECT_EQ(wav.dataSize, wav.data.size());
    EXPECT_EQ(wav.riffSize, wav.dataSize + 36);
}

// Reads the 80-byte layout with a 28-byte chunk between "WAVE" and "fmt ". riffId and reservedId
// are returned without being judged by tagsValid, so a caller must compare them itself. Bytes
// missing from a short file stay zero.
Rf64Header ReadRf64Header(const std::string& path) {
    Rf64Header header;
    std::ifstream file(path, std::ios::binary);
    std::uint8_t h[80] = {};
    file.read(reinterpret_cast<char*>(h), sizeof h);
    EXPECT_EQ(file.gcount(), 80) << path;
    const auto le64 = [](const std::uint8_t* p) {
        return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
    };
    header.riffId.assign(h, h + 4);
    header.riffSize = Le32(h + 4);
    header.reservedId.assign(h + 12, h + 16);
    header.riffSize64 = le64(h + 20);
    header.dataSize64 = le64(h + 28);
    header.sampleCount = le64(h + 36);
    header.formatTag = Le16(h + 56);
    header.blockAlign = Le16(h + 68);
    header.dataSize = Le32(h + 76);
    header.tagsValid = std::equal(h + 8, h + 12, "WAVE") && Le32(h + 16) == 28 &&
                       std::equal(h + 48, h + 52, "fmt ") && Le32(h + 52) == 16 &&
                       std::equal(h + 72, h + 76, "data");
    return header;
}

// Estimates the frequency from sign changes, two per period: 3 seconds of 440 Hz have about 2640,
// and 2640 / 2 / 3 is 440. Only the first channel is read, and blockAlign must not be zero or the
// loop would not advance. No data gives 0.
double ToneOf(const WavFile& wav) {
    int crossings = 0;
    bool positive = true;
    std::size_t frames = 0;
    for (std::size_t at = 0; at + 2 <= wav.data.size(); at += wav.blockAlign, ++frames) {
        // The cast to 16 bits restores the sign: bytes 00 80 make 0x8000, which is -32768.
        const auto sample = static_cast<std::int16_t>(wav.data[at] | wav.data[at + 1] << 8);
        if ((sample >= 0) != positive)
            ++crossings;
        positive = sample >= 0;
    }
    return frames == 0 ? 0 : crossings / 2.0 / (double(frames) / wav.sampleRate);
}

}  // namespace tarvex::test
