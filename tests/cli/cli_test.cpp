// tarvex-convert as a script uses it: the help, ranges, whole files and listings, the one-line
// failures, the tracks, the GNU forms of the options, and an output that is only ever replaced by
// a finished file.
#include "cli_fixture.h"

namespace tarvex::cli_test {
namespace {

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
}  // namespace tarvex::cli_test
