// Where tarvex-convert writes: the old output kept on every failure, folders closed to new files,
// standard output and FIFOs, sources cut short, and batches that meet links.
#include "cli_fixture.h"

namespace tarvex::cli_test {
namespace {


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

}  // namespace
}  // namespace tarvex::cli_test
