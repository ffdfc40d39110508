// tarvex-convert stopped by a signal, as a script stops it: a valid file of what was converted
// and status 130, the finished files of a batch kept, and no temporary file left by a fault.
#include "cli_fixture.h"

namespace tarvex::cli_test {
namespace {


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

}  // namespace
}  // namespace tarvex::cli_test
