#include "cli/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tarvex::cli {

void Say(std::string message) {
    for (std::size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n'))
        message.replace(at, 1, ": ");
    std::fprintf(stderr, "tarvex-convert: %s\n", message.c_str());
}

int Fail(const std::string& message) {
    Say(message);
    return kExitFailure;
}

int StoppedBeforeOutput(const std::string& output) {
    Say("stopped; " + PrintableName(output) + " was not written");
    return kExitStopped;
}

int FinishStandardOutput(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return Fail(std::string("Can not write to standard output\n") + std::strerror(errno));
    }
    return status;
}

void TerminalObserver::SetProgress(int permille) {
    if (!drawBar_ || permille / 10 == shownPercent_)
        return;
    shownPercent_ = permille / 10;
    constexpr int kWidth = 40;
    const int full = permille * kWidth / 1000;
    char bar[kWidth + 1];
    std::memset(bar, '#', full);
    std::memset(bar + full, '-', kWidth - full);
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%", bar, shownPercent_);
    std::fflush(stderr);
}

void TerminalObserver::EndBar() {
    if (shownPercent_ >= 0)
        std::fputc('\n', stderr);
    shownPercent_ = -1;
}

}  // namespace tarvex::cli
