/*
 * Puts each message on one line of standard error and pairs it with an exit status the caller can
 * return directly.
 */
#include "cli/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "convert/printable_name.h"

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
    // Printed text may still sit in the buffer, so a full disk can show only at the flush; ferror
    // remembers a write that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return Fail(std::string("Can not write to standard output\n") + std::strerror(errno));
    }
    return status;
}

}  // namespace tarvex::cli
