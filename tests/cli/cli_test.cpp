// tarvex-convert as a script uses it: exit statuses, one-line errors, signals as Stop, and an
// output that is only ever replaced by a finished file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "convert/wav_writer.h"
#include "program_copy.h"
#include "support/media_fixture.h"

extern "C" {
#include <libavformat/avformat.h>
}

extern char** environ;

namespace tarvex {
namespace {

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

// Starts tarvex-convert with `args` and the standard streams `arrange` sets up; returns the
// process id, or -1 when it could not be started.
pid_t Spawn(const std::vector<std::string>& args,
            const std::function<void(posix_spawn_file_actions_t*)>& arrange) {
    std::vector<std::string> argv = {TARVEX_CONVERT_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    arrange(&actions);
    pid_t pid = -1;
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Starts tarvex-convert with its output streams in files; returns the process id.
pid_t Start(const std::vector<std::string>& args, const std::string& outFile,
            const std::string& errFile) {
    return Spawn(args, [&](posix_spawn_file_actions_t* actions) {
        posix_spawn_file_actions_addopen(actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    });
}

std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// True once the process catches the stop signals.
bool CatchesStopSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
            const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
            const unsigned long long wanted =
                1ull << (SIGINT - 1) | 1ull << (SIGTERM - 1) | 1ull << (SIGHUP - 1);
            return (caught & wanted) == wanted;
        }
    }
    return false;
}

// True while the process holds `path` open.
bool HoldsOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error) == path)
            return true;
    }
    return false;
}

// The temporary files a conversion writes beside its output: hidden, ending in ".part".
std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& name : test::FolderEntries(folder)) {
        if (name.front() == '.' && name.ends_with(".part"))
            found.push_back(name);
    }
    return found;
}

// A file cut inside its first audio packet: the container opens, no packet decodes.
void WriteCutInFirstPacket(const std::string& source, const std::string& cut) {
    AVFormatContext* context = nullptr;
    ASSERT_EQ(avformat_open_input(&context, source.c_str(), nullptr, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    ASSERT_EQ(av_read_frame(context, packet), 0);
    const std::int64_t end = packet->pos + packet->size / 2;
    av_packet_free(&packet);
    avformat_close_input(&context);
    ASSERT_GT(end, 0);
    const auto bytes = test::ReadFileBytes(source);
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), end);
}

class CliTest : public testing::Test {
  protected:
    Outcome Convert(const std::vector<std::string>& args) {
        return Finish(Start(args, outFile_, errFile_));
    }
    Outcome Finish(pid_t pid) {
        Outcome run;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        }
        run.out = ReadText(outFile_);
        run.err = ReadText(errFile_);
        return run;
    }
    test::TempDir dir_;
    std::string outFile_ = dir_ / "stdout.txt", errFile_ = dir_ / "stderr.txt";
};

TEST_F(CliTest, HelpAndRanges) {
    for (const char* asked : {"--help", "-h"}) {
        const Outcome help = Convert({asked});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(
            help.out.find(
                "Usage: tarvex-convert [--start T] [--end T] [--track N] [FORMAT] [--verbose] "
                "INPUT OUTPUT"),
            std::string::npos);
    }
    const Outcome version = Convert({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tarvex-convert ", 0), 0u) << version.out;

    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=8:r=8000", "-c:a", "flac", dir_ / "in.flac"});
    struct Case {
        std::vector<std::string> range;
        std::uint32_t minBytes, maxBytes;  // 8000 Hz mono: 16000 bytes a second
    };
    const Case cases[] = {
        {{}, 128000, 128000},  // the whole file
        {{"--start", "2.5", "--end", "00:04"}, 24000, 24000},
        {{"--start", "0:06.5"}, 24000, 24000},         // to the end of the file
        {{"--start", "5", "--end", "5.001"}, 16, 16},  // eight samples
        // From the sample playing at the start (16987.65) to the last before the end (19999).
        {{"--start", "2.123456789", "--end", "2.5"}, 6026, 6026},
        // The GNU spelling of the same options.
        {{"--start=2.5", "--end=00:04"}, 24000, 24000},
        {{"--start=2.5", "--end", "00:04", "--bits=16", "--channels=source"}, 24000, 24000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.range));
        auto args = c.range;
        args.push_back(dir_ / "in.flac");
        args.push_back(dir_ / "out.wav");
        const Outcome run = Convert(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");  // no progress bar when standard error is not a terminal
        const auto wav = test::ReadWav(dir_ / "out.wav");
        test::ExpectConsistentHeader(wav);
        EXPECT_GE(wav.dataSize, c.minBytes);
        EXPECT_LE(wav.dataSize, c.maxBytes);
    }
}

// On a terminal the progress bar is drawn on standard error and ends at 100 % when done.
TEST_F(CliTest, ProgressBarOnATerminalEndsComplete) {
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=30:r=8000", "-c:a", "flac", dir_ / "in.flac"});
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    const pid_t pid =
        Spawn({dir_ / "in.flac", dir_ / "out.wav"}, [&](posix_spawn_file_actions_t* actions) {
            posix_spawn_file_actions_addopen(actions, 2, terminal.c_str(), O_RDWR, 0);
        });
    ASSERT_GT(pid, 0);

    // Read until the program has closed its end of the terminal.
    std::string screen;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        screen.append(chunk, static_cast<std::size_t>(n));
    }
    close(master);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(screen.find("%"), screen.rfind("%")) << "the bar moved: " << screen;
    const std::string full = "[" + std::string(40, '#') + "] 100%";
    EXPECT_EQ(screen.rfind(full), screen.size() - full.size() - 2) << screen;  // then "\r\n"
}

TEST_F(CliTest, FailuresPrintOneLineAndExit1) {
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", dir_ / "in.wav"});
    test::Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=s=64x48:d=1", "-c:v", "libx264", dir_ / "video.mp4"});
    std::ofstream(dir_ / "text.txt") << "plain text\n";
    // 16 bits fit a WAV header at this rate, 24 do not.
    test::WriteSilentWav(dir_ / "fast.wav", 2, 1'073'741'823, 8000);
    const std::string in = dir_ / "in.wav", out = dir_ / "out.wav";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {{}, "INPUT and OUTPUT are needed"},
        {{in}, "INPUT and OUTPUT are needed"},
        {{in, out, "third"}, "too many arguments"},
        {{"--bogus", in, out}, "unknown option --bogus"},
        {{"--start", "soon", in, out}, "not a time: 'soon'"},
        {{"--end"}, "--end needs a time"},
        {{dir_ / "missing.wav", out}, "No such file or directory"},
        {{dir_ / "text.txt", out}, "as media"},
        {{dir_ / "video.mp4", out}, "has no audio stream"},
        {{in, dir_ / "no/such/folder/out.wav"},
         "Can not open " + (dir_ / "no/such/folder/out.wav")},
        {{"--start", "5", "--end", "5", in, out}, "The Start Time is bigger than the End Time!"},
        {{"--start", "00:01:00", in, out},
         "the start 00:01:00 lies past the end of " + in + " (00:00:01)"},
        {{"--bits", "20", in, out}, "not a sample depth: '20' (use source, 16, 24 or 32f)"},
        {{"--rate", "96000", in, out}, "not a sample rate: '96000' (use source, 44100 or 48000)"},
        {{"--channels", "6", in, out}, "not a channel choice: '6' (use source, 1 or 2)"},
        {{"--range", "5", in, out}, "not a range: '5'"},
        {{"--range", "1-x", in, out}, "not a range: '1-x'"},
        {{"--chapters", "--range", "0-1", in, out}, "--chapters and --range do not go together"},
        {{"--list-chapters", "--bits", "16", in}, "--list-chapters takes no other option"},
        {{"--chapters", in, dir_ / "parts"}, in + " has no chapters"},
        {{"--range", "0-0.5", "--range", "0.5-1", in, dir_ / "text.txt/parts"},
         "cannot make the folder " + (dir_ / "text.txt/parts")},
        {{"--bits", "24", dir_ / "fast.wav", out},
         "cannot be written as WAV: 1073741823 Hz, 2 channels of 24 bits make 6442450938 bytes a "
         "second, more than a WAV header can state"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome run = Convert(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << "no failure may leave an output behind";
}

// A film named as the output by mistake is not replaced on a reflex; a WAV file is, and an empty
// file holds nothing to lose.
TEST_F(CliTest, ExistingOutputThatIsNotAWavFileIsReplacedOnlyWithForce) {
    const std::string input = dir_ / "tone.flac";
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=1:r=8000", "-c:a", "flac", input});
    const std::string film = dir_ / "film.mp3";
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=220:d=1:r=8000", film});
    const auto original = test::ReadFileBytes(film);
    const Outcome refused = Convert({input, film});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(film + " exists and is not a WAV file; give --force"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_EQ(test::ReadFileBytes(film), original);

    std::ofstream(dir_ / "empty.wav").close();
    const std::string wav = dir_ / "old.wav";
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=220:d=2:r=8000", wav});
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--force", input, film},
                                                 {input, wav},
                                                 {input, dir_ / "empty.wav"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_EQ(Convert(args).status, 0);
        const auto bytes = test::ReadFileBytes(args.back());
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "WAVE");
        EXPECT_EQ(bytes.size(), 44u + 8000 * 2);
    }
}

// Three chapters (one with characters no file name may hold, one without a title) give three
// files named after them whose samples join to exactly those of the whole file; so do ranges.
TEST_F(CliTest, ChaptersAndRangesBecomeFilesThatJoinToTheWhole) {
    const std::string input = dir_ / "book.mka";
    test::MakeChapteredAudio(
        input, {{0, 1234, "Intro"}, {1234, 2871, "Part: Two/Three"}, {2871, 4000, ""}},
        {"-f", "lavfi", "-i", "anoisesrc=d=4:r=44100:a=0.5:s=3"}, {"-ac", "2", "-c:a", "flac"});
    const Outcome listed = Convert({"--list-chapters", input});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out,
              "1: 00:00:00.000-00:00:01.234 Intro\n"
              "2: 00:00:01.234-00:00:02.871 Part: Two/Three\n"
              "3: 00:00:02.871-00:00:04.000 \n");

    ASSERT_EQ(Convert({input, dir_ / "whole.wav"}).status, 0);
    const auto whole = test::ReadWav(dir_ / "whole.wav");
    ASSERT_EQ(whole.data.size(), 4u * 44100 * whole.blockAlign);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {{"--chapters", input, dir_ / "chapters"},
         {"01 - Intro.wav", "02 - Part_ Two_Three.wav", "03 - Chapter 3.wav"}},
        {{"--range", "0-1.5", "--range", "1.5-00:02.2222", "--range", "2.2222-", input,
          dir_ / "ranges"},
         {"01 - Range 1.wav", "02 - Range 2.wav", "03 - Range 3.wav"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome run = Convert(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string folder = c.args[c.args.size() - 1];
        EXPECT_EQ(test::FolderEntries(folder), c.files);
        std::vector<std::uint8_t> joined;
        for (const auto& file : c.files) {
            const auto part = test::ReadWav(folder + "/" + file);
            test::ExpectConsistentHeader(part);
            EXPECT_FALSE(part.data.empty());
            joined.insert(joined.end(), part.data.begin(), part.data.end());
        }
        EXPECT_TRUE(joined == whole.data) << "the parts do not join to the whole";
    }
}

// Converting onto the source would truncate it before a sample is read: every spelling of the
// same file is refused, and the source stays byte for byte what it was.
TEST_F(CliTest, OutputThatIsTheInputIsRefusedBySpellingLinkOrHardLink) {
    std::filesystem::create_directory(dir_ / "sub");
    const std::string input = dir_ / "talk.flac";
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=2:r=8000", "-c:a", "flac", input});
    std::filesystem::create_symlink(input, dir_ / "link.wav");
    std::filesystem::create_hard_link(input, dir_ / "hard.wav");
    const auto original = test::ReadFileBytes(input);
    for (const std::string& output :
         {input, dir_ / "sub/../talk.flac", dir_ / "link.wav", dir_ / "hard.wav"}) {
        SCOPED_TRACE(output);
        const Outcome run = Convert({input, output});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("is the open media file itself"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(test::ReadFileBytes(input), original);
    }
    // A different file beside it still converts.
    EXPECT_EQ(Convert({input, dir_ / "other.wav"}).status, 0);
}

TEST_F(CliTest, SignalStopsWithValidFileAndStatus130) {
    // Three hours of silence: small to store, long enough to be still converting when stopped.
    test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                  dir_ / "long.flac"});
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = dir_ / "stopped.wav";
        std::filesystem::remove(out);
        // In one piece: slices at once would finish the silence before the signal comes, and
        // the file's size would not be the audio kept (the slices' places lie apart).
        const pid_t pid = Start({"--threads", "1", dir_ / "long.flac", out}, outFile_, errFile_);
        ASSERT_GT(pid, 0);
        // Wait until audio is being written into the temporary file, then stop.
        const auto written = [&]() -> std::uintmax_t {
            const auto temporary = TemporaryFiles(dir_.path());
            std::error_code missing;
            const auto size =
                temporary.empty() ? 0 : std::filesystem::file_size(dir_ / temporary[0], missing);
            return missing ? 0 : size;
        };
        for (int i = 0; i < 6000 && written() < 2'000'000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, signal);
        const Outcome run = Finish(pid);
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_NE(run.err.find("stopped"), std::string::npos);
        const auto wav = test::ReadWav(out);
        test::ExpectConsistentHeader(wav);
        EXPECT_GT(wav.dataSize, 0u);
        EXPECT_LT(wav.dataSize, 10800u * 16000) << "stopped before the end";
        EXPECT_TRUE(TemporaryFiles(dir_.path()).empty());
    }
}

// A chapter batch stopped by a signal in its second file: the first stays whole, the second is
// finished as a valid file of what was converted, the third is never begun and no temporary file
// is left.
TEST_F(CliTest, SignalInAChapterBatchKeepsTheFinishedFilesAndFinishesTheOneInHand) {
    const std::string input = dir_ / "book.mka";
    test::MakeChapteredAudio(
        input, {{0, 60000, "First"}, {60000, 10740000, "Long"}, {10740000, 10800000, "Last"}},
        {"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono"}, {"-t", "10800", "-c:a", "flac"});
    const std::string folder = dir_ / "chapters";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        // In one piece, as above.
        const pid_t pid =
            Start({"--threads", "1", "--chapters", input, folder}, outFile_, errFile_);
        ASSERT_GT(pid, 0);
        // Stopped once the second file is being written.
        const auto secondWritten = [&]() -> std::uintmax_t {
            for (const auto& name : TemporaryFiles(folder)) {
                std::error_code missing;
                const auto size = std::filesystem::file_size(folder + "/" + name, missing);
                if (name.find("02 - Long") != std::string::npos && !missing)
                    return size;
            }
            return 0;
        };
        for (int i = 0; i < 6000 && secondWritten() < 2'000'000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(secondWritten(), 2'000'000u) << ReadText(errFile_);
        kill(pid, signal);
        const Outcome run = Finish(pid);
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_EQ(run.err, "tarvex-convert: stopped; 1 of 3 files written in " + folder + "; " +
                               folder + "/02 - Long.wav holds the audio converted so far\n");
        test::ExpectBatchStoppedInSecondChapter(folder, 2'000'000);
    }
}

TEST_F(CliTest, ListsTheAudioTracksAndConvertsTheOneChosen) {
    const std::string input = dir_ / "two tracks.mkv";
    test::MakeTwoTrackFilm(input);
    const Outcome list = Convert({"--list-tracks", input});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(
        list.out,
        "1: eng, flac, 1 ch, 44100 Hz  (default)\n2: ger, Commentary, flac, 1 ch, 48000 Hz\n");

    struct Case {
        std::vector<std::string> track;
        double tone;
        std::uint32_t rate;
    };
    const Case cases[] = {
        {{}, 440, 44100}, {{"--track", "1"}, 440, 44100}, {{"--track", "2"}, 1000, 48000}};
    for (const Case& c : cases) {
        std::vector<std::string> args = c.track;
        args.insert(args.end(), {input, dir_ / "out.wav"});
        const Outcome run = Convert(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto wav = test::ReadWav(dir_ / "out.wav");
        EXPECT_EQ(wav.sampleRate, c.rate);
        EXPECT_NEAR(test::ToneOf(wav), c.tone, 5);
    }

    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    };
    const Refusal refusals[] = {
        {{"--track", "3", input, dir_ / "x.wav"},
         "tarvex-convert: " + input + " has no audio track 3 (it has 2; see --list-tracks)\n"},
        {{"--track", "0", input, dir_ / "x.wav"},
         "tarvex-convert: not a track number: '0' (1 is the first audio track)\n"},
        {{"--track", "two", input, dir_ / "x.wav"},
         "tarvex-convert: not a track number: 'two' (1 is the first audio track)\n"},
        {{"--list-tracks", input, dir_ / "x.wav"},
         "tarvex-convert: --list-tracks takes INPUT alone\n"},
        {{"--list-tracks", "--track", "1", input},
         "tarvex-convert: --list-tracks takes no other option\n"},
    };
    for (const Refusal& r : refusals) {
        const Outcome run = Convert(r.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, r.message);
        EXPECT_FALSE(std::filesystem::exists(dir_ / "x.wav"));
    }
}

// Stops in the first moments of a run, while the input is opened and probed or just after the
// conversion began: the command always ends by its own exit with status 130, never by the signal,
// and the output is either untouched or a finished WAV file.
TEST_F(CliTest, StopsAtRandomEarlyMomentsExit130WithNoFileOrAFinishedOne) {
    test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                  dir_ / "long.flac"});
    // A video beside the sound makes probing slower: stops land in it too.
    test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:d=1", "-i", dir_ / "long.flac", "-c:v",
                  "libx264", "-c:a", "copy", dir_ / "long.mkv"});
    std::filesystem::create_directories(dir_ / "out");
    const std::string out = dir_ / "out/stopped.wav";
    const unsigned seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    int untouched = 0, finished = 0;
    for (int run = 0; run < 40; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const bool oldOutput = run % 4 < 2;
        std::filesystem::remove(out);
        if (oldOutput)
            std::ofstream(out) << "precious";
        const int signal = std::array{SIGINT, SIGTERM, SIGHUP}[(run / 2) % 3];
        const std::string input = dir_ / (run % 3 == 0 ? "long.mkv" : "long.flac");
        const pid_t pid = Start({"--force", input, out}, outFile_, errFile_);
        ASSERT_GT(pid, 0);
        // The moments count from the start of main, when either the handlers are there or the
        // input is being opened; before main the loader runs, which no program can guard.
        for (int i = 0; i < 5000 && !CatchesStopSignals(pid) && !HoldsOpen(pid, input); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40'000)(random)));
        kill(pid, signal);
        const Outcome stopped = Finish(pid);

        EXPECT_EQ(stopped.status, 130) << "ended by the signal itself when -1: " << stopped.err;
        EXPECT_EQ(std::count(stopped.err.begin(), stopped.err.end(), '\n'), 1) << stopped.err;
        EXPECT_NE(stopped.err.find("stopped"), std::string::npos) << stopped.err;
        EXPECT_TRUE(TemporaryFiles(dir_ / "out").empty());
        if (!std::filesystem::exists(out) || ReadText(out) == "precious") {
            EXPECT_EQ(std::filesystem::exists(out), oldOutput);
            EXPECT_NE(stopped.err.find("was not written"), std::string::npos) << stopped.err;
            ++untouched;
        } else {
            const auto wav = test::ReadWav(out);
            test::ExpectConsistentHeader(wav);
            EXPECT_NE(stopped.err.find("holds the audio converted so far"), std::string::npos)
                << stopped.err;
            ++finished;
        }
    }
    RecordProperty("untouched", untouched);
    RecordProperty("finished", finished);
}

// Each way a run can fail leaves the old output as it was, and nothing beside it, with one line
// that says why.
TEST_F(CliTest, EachFailureKeepsTheOldOutputAndSaysWhyInOneLine) {
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=2", dir_ / "in.flac"});
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=5", "-c:a", "wmav2", dir_ / "whole.wma"});
    WriteCutInFirstPacket(dir_ / "whole.wma", dir_ / "cut.wma");
    test::WriteSilentWav(dir_ / "65-channels.wav", 65, 8000, 8000);
    test::WriteSilentWav(dir_ / "fast.wav", 2, 1'073'741'825, 8000);
    test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "600", "-c:a", "flac",
                  dir_ / "ten-minutes.flac"});
    std::filesystem::create_directories(dir_ / "out");
    const std::string out = dir_ / "out/kept.wav";
    // An output path of 4090 bytes, valid though a temporary name beside it would be too long.
    std::string longFolder = dir_ / "long";
    while (longFolder.size() + 1 + 200 + 1 + 8 < 4090)
        longFolder += "/" + std::string(200, 'd');
    longFolder += "/" + std::string(4090 - longFolder.size() - 1 - 1 - 8, 'e');
    std::filesystem::create_directories(longFolder);
    const std::string longOut = longFolder + "/kept.wav";
    ASSERT_EQ(longOut.size(), 4090u);
    struct Case {
        std::string input;
        std::string says;
        rlim_t fileSizeLimit = RLIM_INFINITY;
        std::string output;  // empty: `out`
    };
    std::vector<Case> cases = {
        {dir_ / "missing.flac", "No such file or directory", RLIM_INFINITY, {}},
        {dir_ / "cut.wma",
         "Can not decode the audio of " + (dir_ / "cut.wma") + ": wmav2: ",
         RLIM_INFINITY,
         {}},
        {dir_ / "65-channels.wav",
         "65 channels at 8000 Hz cannot be converted to 16-bit PCM (SWR: ",
         RLIM_INFINITY,
         {}},
        {dir_ / "fast.wav",
         "The audio of " + (dir_ / "fast.wav") +
             " cannot be written as WAV: 1073741825 Hz, 2 channels of 16 bits "
             "make 4294967300 bytes a second, more than a WAV header can state",
         RLIM_INFINITY,
         {}},
        // The disk fills up.
        {dir_ / "ten-minutes.flac", "Can not write " + out + ": File too large", 3'000'000, {}},
        {dir_ / "ten-minutes.flac", "Can not write " + longOut + ": File too large", 3'000'000,
         longOut},
    };
    // A disk with no free inode, where the test may mount one.
    const std::string noInodes = dir_ / "no-inodes";
    std::filesystem::create_directories(noInodes);
    const bool mounted = mount("tmpfs", noInodes.c_str(), "tmpfs", 0, "size=1m,nr_inodes=2") == 0;
    if (mounted) {
        cases.push_back({dir_ / "in.flac",
                         "Can not open " + noInodes + "/kept.wav: No space left on device",
                         RLIM_INFINITY, noInodes + "/kept.wav"});
    } else {
        std::printf("no tmpfs could be mounted: the row without free inodes is left out\n");
    }
    std::signal(SIGXFSZ, SIG_IGN);  // the child inherits it: a write past the limit fails
    for (const auto& c : cases) {
        const std::string output = c.output.empty() ? out : c.output;
        SCOPED_TRACE(c.input + " to " + output.substr(0, 100));
        std::ofstream(output) << "precious";
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = c.fileSizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const pid_t pid = Start({"--force", c.input, output}, outFile_, errFile_);
        setrlimit(RLIMIT_FSIZE, &old);
        const Outcome run = Finish(pid);

        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(ReadText(output), "precious");
        EXPECT_EQ(test::FolderEntries(std::filesystem::path(output).parent_path()),
                  std::vector<std::string>{"kept.wav"});
    }
    // With room, the long path converts like any other.
    EXPECT_EQ(Convert({"--force", dir_ / "in.flac", longOut}).status, 0);
    test::ExpectConsistentHeader(test::ReadWav(longOut));
    if (mounted)
        umount2(noInodes.c_str(), MNT_DETACH);
    std::signal(SIGXFSZ, SIG_DFL);

    // FFmpeg's own lines appear on request.
    const Outcome verbose = Convert({"--verbose", "--force", dir_ / "cut.wma", out});
    EXPECT_EQ(verbose.status, 1);
    EXPECT_NE(verbose.err.find("[wmav2 @ "), std::string::npos) << verbose.err;
}

// Where no file can be made beside the output (a folder the user may not create files in) the
// output is written in place, as the only way to write it at all; a full disk then leaves the
// template header, which declares no audio rather than sizes that lie. The command runs as an
// ordinary user for this, since the administrator may create files anywhere.
TEST_F(CliTest, OutputInAFolderClosedToNewFilesIsWrittenInPlace) {
    test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "600", "-c:a", "flac",
                  dir_ / "in.flac"});
    const bool administrator = geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    // Copied beside the input: the build folder may lie where that user cannot reach it.
    const std::string program = test::CopyProgram(dir_.path());
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);  // reach the files
    const auto folder = dir_ / "closed";
    std::filesystem::create_directories(folder);
    const std::string out = folder + "/kept.wav";

    std::signal(SIGXFSZ, SIG_IGN);
    for (const rlim_t limit : {RLIM_INFINITY, rlim_t{100'000}}) {
        SCOPED_TRACE(limit == RLIM_INFINITY ? "room" : "disk full");
        std::ofstream(out) << "precious";
        std::filesystem::permissions(out, std::filesystem::perms::all);
        std::filesystem::permissions(
            folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                        std::filesystem::perms::others_exec);
        if (!administrator)
            std::filesystem::permissions(folder, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        struct stat before {};
        ASSERT_EQ(stat(out.c_str(), &before), 0);

        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            dup2(err, 2);
            const rlimit fileSize{limit, limit};
            setrlimit(RLIMIT_FSIZE, &fileSize);
            if (administrator && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
                _exit(99);
            execl(program.c_str(), program.c_str(), "--force", (dir_ / "in.flac").c_str(),
                  out.c_str(), static_cast<char*>(nullptr));
            _exit(98);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        const std::string err = ReadText(errFile_);

        struct stat after {};
        ASSERT_EQ(stat(out.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, written in place";
        EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"kept.wav"});
        const auto wav = test::ReadWav(out);
        if (limit == RLIM_INFINITY) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << err;
            test::ExpectConsistentHeader(wav);
            EXPECT_EQ(wav.dataSize, 600u * 16000);
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 1) << err;
            EXPECT_NE(err.find("Can not write " + out), std::string::npos) << err;
            const auto bytes = test::ReadFileBytes(out);
            ASSERT_GE(bytes.size(), 44u);
            EXPECT_TRUE(
                std::equal(kWavHeaderTemplate.begin(), kWavHeaderTemplate.end(), bytes.begin()));
        }
    }
    std::signal(SIGXFSZ, SIG_DFL);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// A tiny file whose header declares a huge chunk cannot make FFmpeg take the memory it declares:
// it is refused as the damaged file it is.
TEST_F(CliTest, HeaderThatDeclaresAGigabyteTakesNoGigabyte) {
    const auto le32 = [](std::uint32_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    const std::string format = "fmt " + le32(16) + std::string("\1\0\1\0", 4) + le32(8000) +
                               le32(16000) + std::string("\2\0\20\0", 4);
    const std::string list = "LIST" + le32(0x40000000) + "INFOINAM" + le32(0x38000000) + "abcd";
    const std::string body = "WAVE" + format + list + "data" + le32(8) + std::string(8, '\0');
    std::ofstream(dir_ / "crafted.wav", std::ios::binary)
        << "RIFF" + le32(static_cast<std::uint32_t>(body.size()) + 0x40000000) + body;

    const pid_t pid = Start({dir_ / "crafted.wav", dir_ / "out.wav"}, outFile_, errFile_);
    ASSERT_GT(pid, 0);
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(pid, &status, 0, &usage), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << ReadText(errFile_);
    EXPECT_LT(usage.ru_maxrss, 300'000) << "kilobytes at the peak";
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.wav"));
}

// The header of a stream, as a reader gets it.
struct StreamHeader {
    std::uint32_t riffSize = 0, sampleRate = 0, dataSize = 0;
};
StreamHeader HeaderOf(const std::vector<std::uint8_t>& bytes) {
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
               std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
    };
    return bytes.size() < 44 ? StreamHeader{} : StreamHeader{le32(4), le32(24), le32(40)};
}

// "-" is standard output and a FIFO is written as a stream: one header with the range's size,
// then the audio, and success is success. The open of a FIFO with no reader yet waits for one,
// and a stop ends the wait.
TEST_F(CliTest, StreamsToStandardOutputAndToAFifo) {
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=3:r=8000", "-c:a", "flac", dir_ / "in.flac"});
    const std::string fifo = dir_ / "fifo.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& output : {std::string("-"), fifo}) {
        SCOPED_TRACE(output);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t pid = Spawn(
            {"--start", "0.5", dir_ / "in.flac", output}, [&](posix_spawn_file_actions_t* actions) {
                posix_spawn_file_actions_adddup2(actions, ends[1], 1);
                posix_spawn_file_actions_addclose(actions, ends[0]);
                posix_spawn_file_actions_addopen(actions, 2, errFile_.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
            });
        ASSERT_GT(pid, 0);
        close(ends[1]);
        // The FIFO's reader comes a moment after the writer began to wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(output == fifo ? 300 : 0));
        const int from = output == fifo ? open(fifo.c_str(), O_RDONLY) : ends[0];
        std::vector<std::uint8_t> received;
        std::uint8_t chunk[4096];
        for (ssize_t n; (n = read(from, chunk, sizeof chunk)) > 0;)
            received.insert(received.end(), chunk, chunk + n);
        close(ends[0]);
        if (from != ends[0])
            close(from);
        const Outcome run = Finish(pid);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const StreamHeader header = HeaderOf(received);
        EXPECT_EQ(header.dataSize, 2u * 2500 * 8) << "2.5 s of 16-bit 8 kHz mono";
        EXPECT_EQ(header.riffSize, header.dataSize + 36);
        EXPECT_EQ(header.sampleRate, 8000u);
        EXPECT_EQ(received.size(), 44 + header.dataSize);
    }

    // No reader comes: Ctrl+C ends the wait like any stop before the conversion began.
    const pid_t pid = Start({dir_ / "in.flac", fifo}, outFile_, errFile_);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 5000 && !CatchesStopSignals(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGINT);
    const Outcome stopped = Finish(pid);
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    EXPECT_EQ(stopped.err, "tarvex-convert: stopped; " + fifo + " was not written\n");
}

// What the command prints must arrive: a full disk under standard output is a failure, and a
// closed standard error does not kill the command with SIGPIPE.
TEST_F(CliTest, OutputThatCannotBeWrittenIsAFailureNeverASignal) {
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", dir_ / "in.flac"});
    const auto run = [&](const std::vector<std::string>& args, const char* out, bool closedErr) {
        int ends[2];
        EXPECT_EQ(pipe(ends), 0);
        close(ends[0]);  // nobody reads standard error
        const pid_t pid = Spawn(args, [&](posix_spawn_file_actions_t* actions) {
            posix_spawn_file_actions_addopen(actions, 1, out, O_WRONLY, 0);
            if (closedErr)
                posix_spawn_file_actions_adddup2(actions, ends[1], 2);
            else
                posix_spawn_file_actions_addopen(actions, 2, errFile_.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644);
        });
        EXPECT_GT(pid, 0);
        close(ends[1]);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    };
    EXPECT_EQ(run({"--list-tracks", dir_ / "in.flac"}, "/dev/full", false), 1);
    EXPECT_EQ(ReadText(errFile_),
              "tarvex-convert: Can not write to standard output: No space left on device\n");
    EXPECT_EQ(run({"--help"}, "/dev/full", false), 1);
    EXPECT_EQ(run({dir_ / "in.flac", "-"}, "/dev/full", false), 1);
    EXPECT_EQ(ReadText(errFile_),
              "tarvex-convert: Can not write standard output: No space left on device\n");
    EXPECT_EQ(run({dir_ / "missing.flac", dir_ / "out.wav"}, "/dev/null", true), 1);
}

// A fault ends the command at once, as it would without a handler, but takes the temporary file
// with it.
TEST_F(CliTest, FaultSignalRemovesTheTemporaryFile) {
    test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                  dir_ / "long.flac"});
    std::filesystem::create_directories(dir_ / "out");
    const pid_t pid = Start({dir_ / "long.flac", dir_ / "out/x.wav"}, outFile_, errFile_);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 6000 && TemporaryFiles(dir_ / "out").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(TemporaryFiles(dir_ / "out").empty());
    kill(pid, SIGSEGV);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // By the signal, or by a sanitizer's report of it where a sanitizer had the signal before.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) ||
                (WIFEXITED(status) && WEXITSTATUS(status) != 0))
        << status;
    EXPECT_EQ(test::FolderEntries(dir_ / "out"), std::vector<std::string>{});
}

// A source that ends before its stated length (here cut while it is read) leaves a valid file of
// what there was, and says so with an exit status of its own.
TEST_F(CliTest, SourceCutWhileReadSaysItEndedEarlyWithStatus3) {
    test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=r=8000:a=0.1", "-t", "1800", "-c:a", "flac",
                  dir_ / "long.flac"});
    const std::string out = dir_ / "out.wav";
    const pid_t pid = Start({dir_ / "long.flac", out}, outFile_, errFile_);
    ASSERT_GT(pid, 0);
    for (int i = 0; i < 6000 && TemporaryFiles(dir_.path()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(truncate((dir_ / "long.flac").c_str(), 2'000'000), 0);
    const Outcome run = Finish(pid);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_NE(run.err.find("ended at "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", before its stated length; " + out + " holds the audio up to there"),
              std::string::npos)
        << run.err;
    const auto wav = test::ReadWav(out);
    test::ExpectConsistentHeader(wav);
    EXPECT_LT(wav.dataSize, 1800u * 16000);
}

// A whole file holds every sample the decode delivers: lengths that no microsecond states
// (63,010 frames at 48 kHz is 1.31270833 s) and streams without a stated length (ADTS) lose none
// to a rounded duration, lossy or not.
TEST_F(CliTest, WholeFilesHoldEverySampleOfTheDecode) {
    const struct {
        const char* file;
        const char* rate;
        std::vector<std::string> encode;
    } rows[] = {
        {"odd.wav", "48000", {"-c:a", "pcm_s16le"}},
        {"odd.aiff", "44100", {"-c:a", "pcm_s16be"}},
        {"odd.caf", "22050", {"-c:a", "pcm_s16le"}},
        {"odd.flac", "44100", {"-c:a", "flac"}},
        {"odd.wv", "48000", {"-c:a", "wavpack"}},
        {"odd.ogg", "44100", {"-c:a", "libvorbis"}},
        {"odd.aac", "44100", {"-c:a", "aac", "-f", "adts"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string input = dir_ / row.file;
        std::vector<std::string> make = {"-f",  "lavfi",
                                         "-i",  std::string("anoisesrc=a=0.3:d=3:r=") + row.rate,
                                         "-af", "atrim=end_sample=63010"};
        make.insert(make.end(), row.encode.begin(), row.encode.end());
        make.push_back(input);
        test::Ffmpeg(make);
        const std::string out = dir_ / "whole.wav";
        const Outcome run = Convert({"--bits", "16", input, out});
        ASSERT_EQ(run.status, 0) << run.err;
        const auto decoded = test::DecodeWithFfmpeg(input);
        EXPECT_TRUE(test::ReadWav(out).data == decoded)
            << test::ReadWav(out).data.size() << " bytes, the decode has " << decoded.size();
    }
}

// A range that begins where the audio has ended says so and writes nothing; one that begins
// inside and runs past the end holds the audio to its end.
TEST_F(CliTest, RangesPastTheEndSaySoAndWriteNothing) {
    const std::string input = dir_ / "six.flac";
    test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=a=0.3:d=6:r=8000", "-c:a", "flac", input});
    const std::string out = dir_ / "out.wav";
    const Outcome past = Convert({"--start", "60", "--end", "120", input, out});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(
        past.err.find("The range from 00:01:00.000 lies past the end of the audio of " + input),
        std::string::npos)
        << past.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    const Outcome batch =
        Convert({"--range", "1-2", "--range", "1:00-2:00", input, dir_ / "ranges"});
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE(batch.err.find(dir_ / "ranges/02 - Range 2.wav: The range from 00:01:00.000 lies "
                                    "past the end"),
              std::string::npos)
        << batch.err;
    const Outcome partly = Convert({"--start", "4", "--end", "100", input, out});
    EXPECT_EQ(partly.status, 0) << partly.err;
    EXPECT_EQ(test::ReadWav(out).data.size(), 2u * 8000 * test::ReadWav(out).blockAlign);
}

// Titles are the file's own: their control characters reach the terminal escaped, as in the
// messages, and each entry stays on its one line.
TEST_F(CliTest, ListingsShowTitlesControlCharactersEscaped) {
    const std::string input = dir_ / "titled.mka";
    test::MakeChapteredAudio(
        input, {{0, 1000, "Evil\x1b]0;owned\x07\x1b[2J"}, {1000, 2000, "Two\\\nLines"}},
        {"-f", "lavfi", "-i", "sine=d=2:r=8000"},
        {"-c:a", "flac", "-metadata:s:a:0", "title=Bell\x07\tTab"});
    const Outcome chapters = Convert({"--list-chapters", input});
    ASSERT_EQ(chapters.status, 0) << chapters.err;
    EXPECT_EQ(chapters.out,
              "1: 00:00:00.000-00:00:01.000 Evil\\x1b]0;owned\\x07\\x1b[2J\n"
              "2: 00:00:01.000-00:00:02.000 Two\\nLines\n");
    const Outcome tracks = Convert({"--list-tracks", input});
    ASSERT_EQ(tracks.status, 0) << tracks.err;
    EXPECT_EQ(tracks.out, "1: Bell\\x07\\tTab, flac, 1 ch, 8000 Hz  (default)\n");
}

// Every file of a batch follows the single OUTPUT's rules, and the batch writes inside OUTDIR
// only: a symbolic link under a batch file's name is replaced by the new file, never written
// through (an archive unpacked into the folder can hold such links), and a file that is not a
// WAV file, behind a link or not, is kept without --force.
TEST_F(CliTest, BatchFilesNeverWriteThroughLinksNorOverOtherFilesWithoutForce) {
    const std::string input = dir_ / "in.flac";
    test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=a=0.3:d=3:r=8000", "-c:a", "flac", input});
    const std::string elsewhere = dir_ / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::string notes = elsewhere + "/notes.txt";
    const std::string otherWav = elsewhere + "/other.wav";
    ASSERT_EQ(Convert({"--end", "0.5", input, otherWav}).status, 0);
    const auto otherBefore = test::ReadFileBytes(otherWav);
    const std::string kNotes = "my notes\n";

    enum class Target { LinkToText, LinkToWav, DanglingLink, Text, PrivateWav };
    const struct {
        const char* name;
        Target target;
        bool refusedWithoutForce;
    } rows[] = {
        {"a link out of OUTDIR to a text", Target::LinkToText, true},
        {"a link out of OUTDIR to a WAV", Target::LinkToWav, false},
        {"a link to nothing", Target::DanglingLink, false},
        {"a text under the batch name", Target::Text, true},
        {"a WAV only its owner may read", Target::PrivateWav, false},
    };
    for (const auto& row : rows) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (force ? ", --force" : ""));
            const std::string folder = dir_ / "batch";
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            std::ofstream(notes) << kNotes;
            const std::string second = folder + "/02 - Range 2.wav";
            switch (row.target) {
                case Target::LinkToText:
                    std::filesystem::create_symlink(notes, second);
                    break;
                case Target::LinkToWav:
                    std::filesystem::create_symlink(otherWav, second);
                    break;
                case Target::DanglingLink:
                    std::filesystem::create_symlink(elsewhere + "/missing.wav", second);
                    break;
                case Target::Text:
                    std::ofstream(second) << kNotes;
                    break;
                case Target::PrivateWav:
                    ASSERT_EQ(Convert({"--end", "0.2", input, second}).status, 0);
                    ASSERT_EQ(chmod(second.c_str(), 0600), 0);
                    break;
            }
            std::vector<std::string> args = {"--range", "0-1", "--range", "1-2", input, folder};
            if (force)
                args.insert(args.begin(), "--force");
            const Outcome run = Convert(args);
            // Nothing outside OUTDIR changes, whatever the answer.
            EXPECT_EQ(ReadText(notes), kNotes);
            EXPECT_TRUE(test::ReadFileBytes(otherWav) == otherBefore);
            EXPECT_FALSE(std::filesystem::exists(elsewhere + "/missing.wav"));
            if (row.refusedWithoutForce && !force) {
                EXPECT_EQ(run.status, 1);
                EXPECT_NE(run.err.find(second + " exists and is not a WAV file; give --force"),
                          std::string::npos)
                    << run.err;
                EXPECT_FALSE(std::filesystem::exists(folder + "/01 - Range 1.wav"))
                    << "nothing is written before the refusal";
                continue;
            }
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_FALSE(std::filesystem::is_symlink(second));
            const auto wav = test::ReadWav(second);
            test::ExpectConsistentHeader(wav);
            EXPECT_EQ(wav.data.size(), 8000u * wav.blockAlign) << "the second of the range";
            struct stat status {};
            ASSERT_EQ(stat(second.c_str(), &status), 0);
            if (row.target == Target::PrivateWav) {
                EXPECT_EQ(status.st_mode & 0777, 0600u);
            }
        }
    }
}

// A WAV file shorter than its header says was cut short, by however little: its header counts
// the bytes, and FFmpeg, finding fewer, only estimates the length.
TEST_F(CliTest, WavFileShorterThanItsHeaderSaysEndsWithStatus3) {
    const std::string whole = dir_ / "whole.wav";
    test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=a=0.3:d=4:r=44100", "-c:a", "pcm_s16le", whole});
    for (const std::uintmax_t cut : {std::uintmax_t{4}, std::filesystem::file_size(whole) / 2}) {
        SCOPED_TRACE(cut);
        const std::string input = dir_ / "cut.wav";
        std::filesystem::copy_file(whole, input, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(input, std::filesystem::file_size(whole) - cut);
        const Outcome run = Convert({input, dir_ / "out.wav"});
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find("before its stated length"), std::string::npos) << run.err;
    }
    EXPECT_EQ(Convert({whole, dir_ / "out.wav"}).status, 0);
}

// A folder made read-only during a conversion: the finished file cannot take the output's place
// nor be removed, and the message says where it is. Run as an ordinary user, whom the folder's
// mode binds.
TEST_F(CliTest, FinishedFileThatCannotReplaceTheOutputIsNamed) {
    test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "3600", "-c:a", "flac",
                  dir_ / "in.flac"});
    constexpr uid_t kNobody = 65534;
    const bool administrator = geteuid() == 0;
    const std::string program = test::CopyProgram(dir_.path());
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    const auto folder = dir_ / "music";
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const std::string out = folder + "/song.wav";
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(err, 2);
        if (administrator && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(99);
        // The sanitizer run's preload (tests/sanitizers) lies in the build folder, which the
        // other user may not read (a clone in a private temporary folder): the loader's line
        // about it would be the first of the messages. The run does without it.
        if (administrator)
            unsetenv("LD_PRELOAD");
        execl(program.c_str(), program.c_str(), (dir_ / "in.flac").c_str(), out.c_str(),
              static_cast<char*>(nullptr));
        _exit(98);
    }
    for (int i = 0; i < 6000 && TemporaryFiles(folder).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::others_read |
                                             std::filesystem::perms::others_exec);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string err = ReadText(errFile_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << err;
    const auto kept = TemporaryFiles(folder);
    ASSERT_EQ(kept.size(), 1u) << err;
    EXPECT_EQ(err, "tarvex-convert: Can not write " + out +
                       ": Permission denied. The finished file is kept as " + folder + "/" +
                       kept[0] + "\n");
    const auto wav = test::ReadWav(folder + "/" + kept[0]);
    test::ExpectConsistentHeader(wav);
    EXPECT_EQ(wav.dataSize, 3600u * 16000);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
}

// The GNU forms of the options: a value after "=", options among the names, a shortened name that
// fits one option alone, "--" before a name that starts with a dash, and the same words whatever
// POSIXLY_CORRECT says.
TEST_F(CliTest, TakesTheGnuFormsOfTheOptions) {
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=8:r=8000", "-c:a", "flac", dir_ / "in.flac"});
    std::filesystem::copy_file(dir_ / "in.flac", dir_ / "-dash.flac");
    const std::string in = dir_ / "in.flac", out = dir_ / "out.wav";
    struct Case {
        std::vector<std::string> args;
        bool posixlyCorrect;
        std::uint32_t dataBytes;  // 8000 Hz mono: 16000 bytes a second
    };
    const Case cases[] = {
        {{"--start=2.5", "--end", "4", in, out}, false, 24000},
        {{in, "--start", "2.5", out, "--end=4"}, false, 24000},
        {{in, "--start", "2.5", out, "--end=4"}, true, 24000},
        {{"--sta=2.5", "--en", "4", in, out}, false, 24000},
        {{"--end=0.5", "--", dir_ / "-dash.flac", out}, false, 8000},
        {{"--end=0.5", "--bits=24", in, out}, false, 12000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        if (c.posixlyCorrect)
            setenv("POSIXLY_CORRECT", "1", 1);
        const Outcome run = Convert(c.args);
        unsetenv("POSIXLY_CORRECT");
        ASSERT_EQ(run.status, 0) << run.err;
        const auto wav = test::ReadWav(out);
        test::ExpectConsistentHeader(wav);
        EXPECT_EQ(wav.dataSize, c.dataBytes);
        std::filesystem::remove(out);
    }

    struct Refused {
        std::vector<std::string> args;
        std::string says;
    };
    const Refused refused[] = {
        {{"--force=yes", in, out}, "tarvex-convert: --force takes no value\n"},
        {{"--list", in},
         "tarvex-convert: ambiguous option --list (--list-tracks, --list-chapters)\n"},
        {{"--ver"}, "tarvex-convert: ambiguous option --ver (--version, --verbose)\n"},
        {{"-x", in, out}, "tarvex-convert: unknown option -x\n"},
        {{"-start", "1", in, out}, "tarvex-convert: unknown option -start\n"},
        {{"--", "--start", in, out}, "tarvex-convert: too many arguments\n"},
        {{"--start=", in, out},
         "tarvex-convert: not a time: '' (use seconds or [HH:]MM:SS[.fff])\n"},
        {{"--range"}, "tarvex-convert: --range needs START-END\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome run = Convert(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.says);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // --help comes before anything after it; a fault before it is reported.
    EXPECT_EQ(Convert({"-h", "--bogus"}).status, 0);
    EXPECT_EQ(Convert({"--bogus", "--help"}).err, "tarvex-convert: unknown option --bogus\n");
}

}  // namespace
}  // namespace tarvex
