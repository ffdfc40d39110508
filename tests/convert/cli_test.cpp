// tarvex-convert as a script uses it: exit statuses, one-line errors, signals as Stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "media_fixture.h"

// Runs tarvex-convert as a separate process and judges it by its exit status, its output streams
// and the files it leaves. Start spawns it with both streams going to files, and Finish waits for
// the end and reads them; Convert does one after the other, while the signal test acts between the
// two. The terminal test spawns the program itself, as it needs a pseudoterminal in place of the
// error file. FFmpeg makes the media for each test in a folder of its own.
extern char** environ;

namespace tarvex {
namespace {

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

// Starts tarvex-convert with its output streams in files; returns the process id.
pid_t Start(const std::vector<std::string>& args, const std::string& outFile,
            const std::string& errFile) {
    std::vector<std::string> argv = {TARVEX_CONVERT_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers lead into the strings of argv, which must stay unchanged until the spawn; the
    // list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both files are emptied on every start, so a second run must not begin before the first one's
    // output has been read.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

class CliTest : public testing::Test {
  protected:
    Outcome Convert(const std::vector<std::string>& args) {
        return Finish(Start(args, outFile, errFile));
    }
    // Call it once for each started process, as waitpid releases the process id. The files are
    // read after the wait, when the program has written all it will.
    Outcome Finish(pid_t pid) {
        Outcome run;
        int status = 0;
        // The test for a positive id matters: waitpid with -1 would wait for any child at all.
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        }
        run.out = ReadText(outFile);
        run.err = ReadText(errFile);
        return run;
    }
    test::TempDir dir;
    // Declared after dir, because members are initialized in this order and both paths are built
    // from it.
    std::string outFile = dir / "stdout.txt", errFile = dir / "stderr.txt";
};

TEST_F(CliTest, HelpAndRanges) {
    const Outcome help = Convert({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: tarvex-convert [--start T] [--end T] [--track N] INPUT OUTPUT"),
              std::string::npos);

    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=8:r=8000", "-c:a", "flac", dir / "in.flac"});
    struct Case {
        std::vector<std::string> range;
        std::uint32_t minBytes, maxBytes;  // 8000 Hz mono: 16000 bytes a second
    };
    // The least and greatest sizes are equal, so each is exact. From 2.5 s to 4 s is 1.5 s, 24000
    // bytes, and so is 6.5 s to the end at 8 s. In the last case the start falls at sample
    // 16987.65; from 16988 up to 20000 there are 3012 samples, 6024 bytes.
    const Case cases[] = {
        {{}, 128000, 128000},  // the whole file
        {{"--start", "2.5", "--end", "00:04"}, 24000, 24000},
        {{"--start", "0:06.5"}, 24000, 24000},                     // to the end of the file
        {{"--start", "5", "--end", "5.001"}, 16, 16},              // eight samples
        {{"--start", "2.123456789", "--end", "2.5"}, 6024, 6024},  // 0.3765433 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.range));
        auto args = c.range;
        args.push_back(dir / "in.flac");
        args.push_back(dir / "out.wav");
        const Outcome run = Convert(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");  // no progress bar when standard error is not a terminal
        const auto wav = test::ReadWav(dir / "out.wav");
        // The header is checked first, since the sizes compared below are read from it.
        test::ExpectConsistentHeader(wav);
        EXPECT_GE(wav.dataSize, c.minBytes);
        EXPECT_LE(wav.dataSize, c.maxBytes);
    }
}

// On a terminal the progress bar is drawn on standard error and ends at 100 % when done.
TEST_F(CliTest, ProgressBarOnATerminalEndsComplete) {
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=30:r=8000", "-c:a", "flac", dir / "in.flac"});
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // grantpt and unlockpt have to come before anyone opens the other end, which the child does
    // during the spawn.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // ptsname returns a buffer that a later call may overwrite, so the name is copied.
    const std::string terminal = ptsname(master);
    std::vector<std::string> argv = {TARVEX_CONVERT_EXE, dir / "in.flac", dir / "out.wav"};
    std::vector<char*> raw;
    for (auto& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens the terminal by name and the test never does. If the test held that end open
    // too, the read loop below would not see it close and would wait forever.
    posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Read until the program has closed its end of the terminal.
    std::string screen;
    char chunk[4096];
    for (;;) {
        // Once the last user of the other end is gone, Linux reports an error here rather than an
        // end of file; zero and negative results both end the loop. Reading comes before waitpid,
        // as a program blocked on a full terminal buffer would never exit.
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0)
            break;
        screen.append(chunk, static_cast<std::size_t>(n));
    }
    close(master);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The first and the last percent sign lie at different places, so at least two states of the
    // bar were drawn.
    EXPECT_NE(screen.find("%"), screen.rfind("%")) << "the bar moved: " << screen;
    const std::string full = "[" + std::string(40, '#') + "] 100%";
    // The terminal turns the final newline into two characters, hence the 2: nothing else may
    // follow the full bar.
    EXPECT_EQ(screen.rfind(full), screen.size() - full.size() - 2) << screen;  // then "\r\n"
}

TEST_F(CliTest, FailuresPrintOneLineAndExit1) {
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1", dir / "in.wav"});
    test::Ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=s=64x48:d=1", "-c:v", "libx264", dir / "video.mp4"});
    std::ofstream(dir / "text.txt") << "plain text\n";
    const std::string in = dir / "in.wav", out = dir / "out.wav";
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // Each text is a part of the message, enough to tell the failures apart. The input lasts 1 s,
    // so a start at 00:01:00 without an end lies past the end of the file and gets the same
    // message as the empty range from 5 to 5.
    const Case cases[] = {
        {{}, "INPUT and OUTPUT are needed"},
        {{in}, "INPUT and OUTPUT are needed"},
        {{in, out, "third"}, "too many arguments"},
        {{"--bogus", in, out}, "unknown option --bogus"},
        {{"--start", "soon", in, out}, "not a time: 'soon'"},
        {{"--end"}, "--end needs a time"},
        {{dir / "missing.wav", out}, "No such file or directory"},
        {{dir / "text.txt", out}, "as media"},
        {{dir / "video.mp4", out}, "has no audio stream"},
        {{in, dir / "no/such/folder/out.wav"}, "Can not open " + (dir / "no/such/folder/out.wav")},
        {{"--start", "5", "--end", "5", in, out}, "is not before the end"},
        {{"--start", "00:01:00", in, out}, "is not before the end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome run = Convert(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Exactly one newline: neither a usage text nor log lines from the media libraries may
        // come along.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Nothing in the loop removes the file, so one check at the end covers all the cases that name
    // it.
    EXPECT_FALSE(std::filesystem::exists(out)) << "no failure may leave an output behind";
}

// Converting onto the source would truncate it before a sample is read: every spelling of the
// same file is refused, and the source stays byte for byte what it was.
TEST_F(CliTest, OutputThatIsTheInputIsRefusedBySpellingLinkOrHardLink) {
    // The folder must exist for the spelling "sub/../talk.flac" to lead anywhere.
    std::filesystem::create_directory(dir / "sub");
    const std::string input = dir / "talk.flac";
    test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=2:r=8000", "-c:a", "flac", input});
    std::filesystem::create_symlink(input, dir / "link.wav");
    // A hard link is a second name for the same file with no link to resolve, so comparing
    // resolved paths would not notice it.
    std::filesystem::create_hard_link(input, dir / "hard.wav");
    const auto original = test::ReadFileBytes(input);
    for (const std::string& output :
         {input, dir / "sub/../talk.flac", dir / "link.wav", dir / "hard.wav"}) {
        SCOPED_TRACE(output);
        const Outcome run = Convert({input, output});
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("is the media file itself"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Checked after every attempt, so a damaged source is reported with the spelling that
        // caused it.
        EXPECT_EQ(test::ReadFileBytes(input), original);
    }
    // A different file beside it still converts.
    EXPECT_EQ(Convert({input, dir / "other.wav"}).status, 0);
}

TEST_F(CliTest, SignalStopsWithValidFileAndStatus130) {
    // Three hours of silence: small to store, long enough to be still converting when stopped.
    test::Ffmpeg({"-f", "lavfi", "-i", "anullsrc=r=8000:cl=mono", "-t", "10800", "-c:a", "flac",
                  dir / "long.flac"});
    // Both signals must end in 130, the shell's number for SIGINT (128 + 2); SIGTERM does not get
    // one of its own.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const std::string out = dir / "stopped.wav";
        // Without this the second round would find the first round's file, already large enough,
        // and send its signal before any new audio was written.
        std::filesystem::remove(out);
        const pid_t pid = Start({dir / "long.flac", out}, outFile, errFile);
        ASSERT_GT(pid, 0);
        // Wait until audio is being written, then stop.
        const auto written = [&] {
            // The file may not exist yet. With an error code the size query does not throw, and a
            // missing file counts as 0 bytes.
            std::error_code missing;
            const auto size = std::filesystem::file_size(out, missing);
            return missing ? 0 : size;
        };
        // Waits at most 6000 times 10 ms, about a minute. 2,000,000 bytes are 125 s of the three
        // hours, so there is audio in the file and most of the work is still ahead.
        for (int i = 0; i < 6000 && written() < 2'000'000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The process has not been waited for yet, so its id still belongs to it even if it has
        // already ended.
        kill(pid, signal);
        const Outcome run = Finish(pid);
        // A program killed by the signal would give -1 here; 130 means that it caught the signal
        // and exited by itself.
        EXPECT_EQ(run.status, 130) << run.err;
        EXPECT_NE(run.err.find("stopped"), std::string::npos);
        const auto wav = test::ReadWav(out);
        // The sizes in the header must match the audio written up to the stop, not the length
        // first expected.
        test::ExpectConsistentHeader(wav);
        EXPECT_GT(wav.dataSize, 0u);
        EXPECT_LT(wav.dataSize, 10800u * 16000) << "stopped before the end";
    }
}

TEST_F(CliTest, ListsTheAudioTracksAndConvertsTheOneChosen) {
    // The space in the name must reach the program intact; no shell stands between, so it needs no
    // quoting.
    const std::string input = dir / "two tracks.mkv";
    test::Ffmpeg({"-f",
                  "lavfi",
                  "-i",
                  "sine=f=440:d=2:r=44100",
                  "-f",
                  "lavfi",
                  "-i",
                  "sine=f=1000:d=2:r=48000",
                  "-map",
                  "0",
                  "-map",
                  "1",
                  "-c:a",
                  "flac",
                  "-metadata:s:a:0",
                  "language=eng",
                  "-metadata:s:a:1",
                  "language=ger",
                  "-metadata:s:a:1",
                  "title=Commentary",
                  input});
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
    // Without --track the first track is taken, the one listed as default. The sample rates differ
    // as well as the tones, so each track must also keep its own rate.
    const Case cases[] = {
        {{}, 440, 44100}, {{"--track", "1"}, 440, 44100}, {{"--track", "2"}, 1000, 48000}};
    for (const Case& c : cases) {
        std::vector<std::string> args = c.track;
        // Options go before the two paths. Every round writes to the same out.wav, replacing the
        // WAV file of the round before.
        args.insert(args.end(), {input, dir / "out.wav"});
        const Outcome run = Convert(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto wav = test::ReadWav(dir / "out.wav");
        EXPECT_EQ(wav.sampleRate, c.rate);
        EXPECT_NEAR(test::ToneOf(wav), c.tone, 5);
    }

    struct Refusal {
        std::vector<std::string> args;
        std::string message;
    };
    // Tracks count from 1, so with two tracks 3 is one too many and 0 is no number of a track. The
    // whole text is compared here, including the program's name and the newline.
    const Refusal refusals[] = {
        {{"--track", "3", input, dir / "x.wav"},
         "tarvex-convert: " + input + " has no audio track 3 (it has 2; see --list-tracks)\n"},
        {{"--track", "0", input, dir / "x.wav"},
         "tarvex-convert: not a track number: '0' (1 is the first audio track)\n"},
        {{"--track", "two", input, dir / "x.wav"},
         "tarvex-convert: not a track number: 'two' (1 is the first audio track)\n"},
        {{"--list-tracks", input, dir / "x.wav"},
         "tarvex-convert: --list-tracks takes INPUT alone\n"},
        {{"--list-tracks", "--track", "1", input},
         "tarvex-convert: --list-tracks takes no other option\n"},
    };
    for (const Refusal& r : refusals) {
        const Outcome run = Convert(r.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, r.message);
        EXPECT_FALSE(std::filesystem::exists(dir / "x.wav"));
    }
}

}  // namespace
}  // namespace tarvex
