// tarvex-convert with a label file's segments: one file each or all joined in one, every file the
// exact slice of the whole decode, the marks inside the file only when asked for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "support/media_fixture.h"

// Runs tarvex-convert as a child process and compares the WAV files it writes with byte ranges of
// one reference decode. For each test SetUp makes four seconds of noise and converts the whole of
// it into whole_. The tests then call Convert with label files or ranges, read the audio of each
// output with DataOf and set it against Slice of the reference. The comparison is byte for byte,
// so a cut that is one frame off fails.
extern char** environ;

namespace tarvex {
namespace {

constexpr std::size_t kFrameBytes = 4;  // 16-bit stereo

// Status stays -1 when the program could not be started or did not exit normally, so such a run
// matches neither the 0 nor the 1 the tests expect.
struct Outcome {
    int status = -1;
    std::string err;
};

class SegmentsCliTest : public testing::Test {
  protected:
    void SetUp() override {
        // Noise with a fixed seed: it is the same in every run, and a slice taken at the wrong
        // place differs from the right one, as silence would not.
        test::Ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=4:r=44100:a=0.5:s=3", "-ac", "2", "-c:a",
                      "flac", "-sample_fmt", "s16", input_});
        ASSERT_EQ(Convert({input_, dir_ / "whole.wav"}).status, 0);
        whole_ = test::ReadWav(dir_ / "whole.wav").data;
        // 4 s of 44100 frames of 4 bytes are 705600 bytes. Slice relies on this length for every
        // end up to 4 s.
        ASSERT_EQ(whole_.size(), 4u * 44100 * kFrameBytes);
    }

    Outcome Convert(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {TARVEX_CONVERT_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> raw;
        // These pointers lead into the strings of argv, so argv must not change between here and
        // the spawn.
        for (auto& word : argv)
            raw.push_back(word.data());
        raw.push_back(nullptr);
        const std::string errFile = dir_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Only standard error is redirected. O_TRUNC empties the file for each run, so err never
        // holds the message of an earlier one.
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = -1;
        Outcome run;
        int status = 0;
        // The order matters: the process id is valid only after a successful spawn, and the status
        // only after waitpid has returned that process.
        if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0 &&
            waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            run.status = WEXITSTATUS(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        const auto bytes = test::ReadFileBytes(errFile);
        run.err.assign(bytes.begin(), bytes.end());
        return run;
    }

    // The whole decode's samples from `from` seconds to `to` seconds.
    std::vector<std::uint8_t> Slice(double from, double to) const {
        // Rounds to a whole frame first and then multiplies, so a cut never splits a frame: 1.25 s
        // is frame 55125, byte 220500.
        const auto at = [](double seconds) {
            return static_cast<std::ptrdiff_t>(seconds * 44100 + 0.5) *
                   static_cast<std::ptrdiff_t>(kFrameBytes);
        };
        // The end is exclusive, so slices that meet at 1.25 s share no frame. Both times must lie
        // within the 4 s of whole_.
        return {whole_.begin() + at(from), whole_.begin() + at(to)};
    }

    std::string LabelFile(const std::string& name, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before the program is started.
        std::ofstream(dir_ / name) << text;
        return dir_ / name;
    }

    test::TempDir dir_;
    std::string input_ = dir_ / "in.flac";
    std::vector<std::uint8_t> whole_;
};

// The audio after the header, whatever chunks the header holds; the chunks after the audio apart.
std::vector<std::uint8_t> DataOf(const std::string& path, bool* marked = nullptr) {
    const auto bytes = test::ReadFileBytes(path);
    // Skips "RIFF", the size and "WAVE", 12 bytes in all; the first chunk follows.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
        // The size is little-endian. The top byte is widened to unsigned before the shift, as a
        // value of 128 or more would not fit a signed int.
        const std::uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                   static_cast<std::uint32_t>(bytes[at + 7]) << 24;
        // The flag is only ever set, never cleared, so callers start it at false. A "bext" chunk
        // counts only when it stands before "data", where the walk ends.
        if (id == "bext" && marked)
            *marked = true;
        if (id == "data") {
            const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(at + 8);
            return {begin, begin + size};
        }
        // Chunks are padded to an even length: one of 5 bytes moves the position by 8 + 5 + 1 =
        // 14.
        at += 8 + size + size % 2;
    }
    ADD_FAILURE() << path << " has no data chunk";
    return {};
}

TEST_F(SegmentsCliTest, SegmentsBecomeFilesOrOneJoinedFileOfTheirExactSlices) {
    // Out of order, two that meet at 1.25 s, a frequency line, one without a name, one to the end.
    const std::string cuts = LabelFile("cuts.txt",
                                       "2.5\t3\tChorus\n"
                                       "0.5\t1.25\tIntro\n"
                                       "1.25\t2\tSong: one/two\n"
                                       "\\\t100.0\t2000.0\n"
                                       "3.5\t4.0\t\n");
    // Four slices for five lines, in the order of the file and not of time; the frequency line
    // gives none.
    const std::vector<std::vector<std::uint8_t>> slices = {Slice(2.5, 3), Slice(0.5, 1.25),
                                                           Slice(1.25, 2), Slice(3.5, 4)};
    // The numbers count segments, not lines, so the last is 04. The colon and the slash become
    // underscores, and the empty name becomes "Segment 4".
    const std::vector<std::string> files = {"01 - Chorus.wav", "02 - Intro.wav",
                                            "03 - Song_ one_two.wav", "04 - Segment 4.wav"};
    std::vector<std::uint8_t> joined;
    for (const auto& slice : slices)
        joined.insert(joined.end(), slice.begin(), slice.end());
    struct Case {
        std::vector<std::string> args;
        bool marked;
        std::vector<std::string> files;  // in OUTDIR; none for a joined file
    };
    // The last case names the same four stretches as ranges, the open "3.5-" running to the end at
    // 4 s, and must give the same joined audio.
    const Case cases[] = {
        {{"--segments", cuts, input_, dir_ / "each"}, false, files},
        {{"--segments=" + cuts, "--markers", input_, dir_ / "marked"}, true, files},
        {{"--segments", cuts, "--join", input_, dir_ / "joined.wav"}, false, {}},
        {{"--join", "--markers", "--segments", cuts, input_, dir_ / "joined-marked.wav"}, true, {}},
        {{"--range", "2.5-3", "--range", "0.5-1.25", "--range", "1.25-2", "--range", "3.5-",
          "--join", input_, dir_ / "ranges.wav"},
         false,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome run = Convert(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string output = c.args.back();
        if (c.files.empty()) {
            bool marked = false;
            EXPECT_TRUE(DataOf(output, &marked) == joined) << "not the slices joined";
            EXPECT_EQ(marked, c.marked);
            if (!c.marked) {
                // 44 bytes are the plain header: 12 for RIFF, 24 for the format chunk and 8 before
                // the samples. Any further chunk would show here.
                EXPECT_EQ(test::ReadFileBytes(output).size(), 44 + joined.size());
            }
            continue;
        }
        EXPECT_EQ(test::FolderEntries(output), c.files);
        for (std::size_t i = 0; i < c.files.size() && i < slices.size(); ++i) {
            bool marked = false;
            EXPECT_TRUE(DataOf(output + "/" + c.files[i], &marked) == slices[i]) << c.files[i];
            EXPECT_EQ(marked, c.marked) << c.files[i];
        }
    }
}

TEST_F(SegmentsCliTest, ABadLabelFileOrAForeignFileInTheFolderWritesNothing) {
    const std::string folder = dir_ / "out";
    std::filesystem::create_directories(folder);
    // This is the very name that the label in good.txt leads to.
    std::ofstream(folder + "/01 - Film.wav") << "not a WAV file";
    const std::string good = LabelFile("good.txt", "0\t1\tFilm\n");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // In bad.txt and point.txt the first line is valid, so a program that wrote segments while
    // still reading labels would leave a file in the folder.
    const Case cases[] = {
        {{"--segments", LabelFile("bad.txt", "0\t1\tfine\n1\tsoon\tbad\n"), input_, folder},
         dir_ / "bad.txt" + ", line 2: the end 'soon' is not a time in seconds"},
        {{"--segments", LabelFile("point.txt", "1\t2\ta\n3\t3\tclap\n"), input_, folder},
         dir_ / "point.txt" + ", line 2: the label 'clap' ends where it starts; a segment needs "
                              "a length"},
        {{"--segments", LabelFile("empty.txt", "\n\n"), input_, folder},
         dir_ / "empty.txt" + " holds no label"},
        {{"--segments", dir_ / "missing.txt", input_, folder},
         "cannot read " + dir_ / "missing.txt" + ": No such file or directory"},
        {{"--segments", good, input_, folder},
         folder + "/01 - Film.wav exists and is not a WAV file; give --force to replace it "
                  "(nothing was written)"},
        {{"--join", input_, dir_ / "x.wav"}, "--join needs --segments or --range"},
        {{"--segments", good, "--start", "1", input_, folder},
         "--segments goes with none of --chapters, --range, --start and --end"},
        {{"--list-chapters", "--markers", input_}, "--list-chapters takes no other option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome run = Convert(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tarvex-convert: " + c.says + "\n");
        EXPECT_EQ(test::FolderEntries(folder), std::vector<std::string>{"01 - Film.wav"});
    }
    // --force replaces it, as in a chapter batch.
    const Outcome forced = Convert({"--segments", good, "--force", input_, folder});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(DataOf(folder + "/01 - Film.wav") == Slice(0, 1));
}

}  // namespace
}  // namespace tarvex
