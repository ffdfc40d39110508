// tarvex-convert's two parts: what needs no media is answered without FFmpeg, a conversion loads
// the engine from the program's own installation (never from a search path), and an engine that
// is missing or is not this version's engine is a one-line refusal.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cli/conversion_engine.h"
#include "program_copy.h"
#include "support/media_fixture.h"

extern char** environ;

namespace tarvex {
namespace {

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// The libraries a run loaded, as the dynamic loader's own report (LD_DEBUG=libs) names them.
struct Loaded {
    std::string report;
    bool Has(const std::string& library) const {
        return report.find("/" + library) != std::string::npos;
    }
};

class EngineTest : public testing::Test {
  protected:
    // Runs `program` with `args` and the environment plus `extra`; the loader reports into
    // `report_` when `extra` asks it to.
    Outcome Run(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> rawArgs;
        for (auto& arg : argv)
            rawArgs.push_back(arg.data());
        rawArgs.push_back(nullptr);
        std::vector<std::string> environment = extra;
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        std::vector<char*> rawEnvironment;
        for (auto& variable : environment)
            rawEnvironment.push_back(variable.data());
        rawEnvironment.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int spawned =
            posix_spawn(&pid, rawArgs[0], &actions, nullptr, rawArgs.data(), rawEnvironment.data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome run;
        int status = 0;
        if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        run.out = ReadText(outFile_);
        run.err = ReadText(errFile_);
        return run;
    }

    // Runs tarvex-convert of the build with the loader reporting every library it loads.
    Outcome RunWatched(const std::vector<std::string>& args, Loaded& loaded) {
        std::filesystem::remove_all(reports_);
        std::filesystem::create_directories(reports_);
        const Outcome run = Run(TARVEX_CONVERT_EXE, args,
                                {"LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + (reports_ / "ld").string()});
        for (const auto& name : test::FolderEntries(reports_))
            loaded.report += ReadText(reports_ / name);
        return run;
    }

    // A tenth of a second of a tone, 8 kHz mono: 800 frames.
    std::string MakeTinyWav() {
        const std::string wav = dir_ / "tiny.wav";
        test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=440:r=8000:d=0.1", "-c:a", "pcm_s16le", wav});
        return wav;
    }

    test::TempDir dir_;
    std::string outFile_ = dir_ / "stdout.txt", errFile_ = dir_ / "stderr.txt";
    std::filesystem::path reports_ = dir_.path() / "loader";
};

// --help, --version and the command lines refused as they are read load neither FFmpeg nor the
// engine; a conversion loads both (the loader's report does name them when they are loaded).
TEST_F(EngineTest, WhatNeedsNoMediaIsAnsweredWithoutFfmpeg) {
    const std::string wav = MakeTinyWav();
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;  // a piece of standard output (status 0) or standard error
        bool loadsFfmpeg;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: tarvex-convert", false},
        {{"-h"}, 0, "Usage: tarvex-convert", false},
        {{"--version"}, 0, "tarvex-convert " TARVEX_VERSION "\n", false},
        {{}, 1, "INPUT and OUTPUT are needed", false},
        {{"--bits", "8", wav, dir_ / "out.wav"}, 1, "not a sample depth: '8'", false},
        {{"--start", "soon", wav, dir_ / "out.wav"}, 1, "not a time: 'soon'", false},
        {{"--list-tracks"}, 1, "--list-tracks takes INPUT alone", false},
        {{"--frobnicate", wav}, 1, "unknown option --frobnicate", false},
        {{"--join", wav, dir_ / "out.wav"}, 1, "--join needs --segments or --range", false},
        {{wav, dir_ / "out.wav"}, 0, "", true},
        {{"--list-tracks", wav}, 0, "1: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Loaded loaded;
        const Outcome run = RunWatched(c.args, loaded);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos)
            << run.out << run.err;
        // The report is the loader's: it names the C library every program loads.
        ASSERT_TRUE(loaded.Has("libc.so.6")) << loaded.report;
        for (const char* library : {"libavformat.so", "libavcodec.so", "libswresample.so",
                                    "libavutil.so", "libtarvex-convert-engine.so"}) {
            EXPECT_EQ(loaded.Has(library), c.loadsFfmpeg) << library;
        }
    }
}

// The program as installed: `cmake --install` of its own component to a prefix, run there and
// through a link from another folder; with a search path of the loader's pointing at an engine
// elsewhere, only the engine beside the program counts.
TEST_F(EngineTest, ConvertsFromAnInstallationWithTheEngineBesideTheProgram) {
    const std::string wav = MakeTinyWav();
    const auto prefix = dir_.path() / "usr";
    ASSERT_EQ(test::RunProgram({"sh", "-c", "\"$0\" \"$@\" >/dev/null", TARVEX_CMAKE, "--install",
                                TARVEX_BUILD_DIR, "--prefix", prefix.string(), "--component",
                                "tarvex-convert"}),
              0);
    const std::string program = (prefix / "bin/tarvex-convert").string();
    // As the program finds it: from its own file, links resolved.
    const auto engine = std::filesystem::weakly_canonical(
        std::filesystem::path(program).parent_path() / test::EngineFromProgram());
    ASSERT_TRUE(std::filesystem::is_regular_file(engine)) << engine;
    const std::vector<std::uint8_t> decoded = test::DecodeWithFfmpeg(wav);
    ASSERT_EQ(decoded.size(), 1600u);

    std::filesystem::create_directories(dir_ / "home/bin");
    const std::string link = dir_ / "home/bin/tarvex-convert";
    std::filesystem::create_symlink(program, link);
    for (const std::string& started : {program, link}) {
        SCOPED_TRACE(started);
        const std::string out = dir_ / "out.wav";
        std::filesystem::remove(out);
        const Outcome run = Run(started, {wav, out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(test::ReadWav(out).dataSize, 1600u);
        EXPECT_EQ(test::DecodeWithFfmpeg(out), decoded);
    }

    // Without its engine the installation is refused, whatever the search paths hold.
    const auto elsewhere = dir_.path() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::rename(engine, elsewhere / engine.filename());
    const Outcome run =
        Run(program, {wav, dir_ / "refused.wav"}, {"LD_LIBRARY_PATH=" + elsewhere.string()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarvex-convert: cannot load the conversion engine: " + engine.string() +
                           ": cannot open shared object file: No such file or directory (the "
                           "installation of tarvex-convert is incomplete)\n");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "refused.wav"));
}

// Whatever lies where the engine should be, a command that needs it ends with one line naming
// the engine's file and status 1, and writes nothing.
TEST_F(EngineTest, MissingOrForeignEngineIsRefusedInOneLine) {
    const std::string wav = MakeTinyWav();
    const auto copy = dir_.path() / "copy";
    const std::string program = test::CopyProgram(copy);
    const auto engine = std::filesystem::weakly_canonical(
        std::filesystem::path(program).parent_path() / test::EngineFromProgram());
    const std::string loadFailure =
        "tarvex-convert: cannot load the conversion engine: " + engine.string() + ": ";
    const std::string incomplete = " (the installation of tarvex-convert is incomplete)\n";
    const auto replace = std::filesystem::copy_options::overwrite_existing;
    // Past its headers: the parts to be loaded lie beyond the end.
    const auto cutShort = [&] { std::filesystem::resize_file(engine, 4096); };
    struct Case {
        const char* name;
        std::function<void()> make;  // puts it in the engine's place
        std::string said;            // the start of the line; it ends with `incomplete`
    };
    const Case cases[] = {
        {"missing", [&] { std::filesystem::remove(engine); },
         loadFailure + "cannot open shared object file: No such file or directory"},
        {"empty", [&] { std::ofstream(engine, std::ios::trunc); }, loadFailure + "file too short"},
        {"text",
         [&] {
             std::ofstream text(engine, std::ios::trunc);
             for (int line = 0; line < 10; ++line)
                 text << "not a library\n";
         },
         loadFailure + "invalid ELF header"},
        {"cut short", cutShort, loadFailure + "the file is cut short"},
        {"a folder",
         [&] {
             std::filesystem::remove(engine);
             std::filesystem::create_directory(engine);
         },
         loadFailure},
        {"another library",
         [&] { std::filesystem::copy_file(TARVEX_NOT_AN_ENGINE, engine, replace); },
         "tarvex-convert: " + engine.string() + " is not the conversion engine of tarvex-convert"},
        {"another version",
         [&] { std::filesystem::copy_file(TARVEX_OTHER_VERSION_ENGINE, engine, replace); },
         "tarvex-convert: " + engine.string() +
             " is the conversion engine of another version than tarvex-convert " TARVEX_VERSION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(engine);
        std::filesystem::copy_file(TARVEX_CONVERT_ENGINE, engine);
        c.make();
        const std::string out = dir_ / "out.wav";
        const Outcome run = Run(program, {wav, out});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err.rfind(c.said, 0), 0u) << run.err;
        EXPECT_TRUE(run.err.ends_with(incomplete)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        // What needs no engine still works.
        EXPECT_EQ(Run(program, {"--version"}).status, 0);
    }
}

// The engine hands itself only to the program of its own version, whose arguments it reads.
TEST(EngineEntryTest, AnswersOnlyItsOwnVersion) {
    void* library = dlopen(TARVEX_CONVERT_ENGINE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<cli::EngineEntry>(dlsym(library, cli::kEngineEntry));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry(TARVEX_VERSION), nullptr);
    EXPECT_EQ(entry("0.9"), nullptr);
    EXPECT_EQ(entry(""), nullptr);
    EXPECT_EQ(entry(TARVEX_VERSION ".1"), nullptr);
}

}  // namespace
}  // namespace tarvex
