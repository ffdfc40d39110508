// What the tests of tarvex-convert share: starting it as a script does, with its output streams
// in files, and what they look at in a running or ended process.
#pragma once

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

namespace tarvex::cli_test {

struct Outcome {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out, err;
};

// Starts tarvex-convert with `args` and the standard streams `arrange` sets up; returns the
// process id, or -1 when it could not be started.
inline pid_t Spawn(const std::vector<std::string>& args,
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
inline pid_t Start(const std::vector<std::string>& args, const std::string& outFile,
                   const std::string& errFile) {
    return Spawn(args, [&](posix_spawn_file_actions_t* actions) {
        posix_spawn_file_actions_addopen(actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    });
}

inline std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// True once the process catches the stop signals.
inline bool CatchesStopSignals(pid_t pid) {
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
inline bool HoldsOpen(pid_t pid, const std::string& path) {
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        if (std::filesystem::read_symlink(fd.path(), error) == path)
            return true;
    }
    return false;
}

// The temporary files a conversion writes beside its output: hidden, ending in ".part".
inline std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& name : test::FolderEntries(folder)) {
        if (name.front() == '.' && name.ends_with(".part"))
            found.push_back(name);
    }
    return found;
}

// A file cut inside its first audio packet: the container opens, no packet decodes.
inline void WriteCutInFirstPacket(const std::string& source, const std::string& cut) {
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

}  // namespace tarvex::cli_test
