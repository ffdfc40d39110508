// What tarvex-convert says on its standard streams: its exit statuses and its one-line messages.
#pragma once

#include <string>

namespace tarvex::cli {

constexpr int kExitFailure = 1;
constexpr int kExitSizeLimit = 2;
constexpr int kExitSourceEndedEarly = 3;
constexpr int kExitStopped = 130;

// One line on standard error: the lines of a message (its text, the system's reason) joined.
void Say(std::string message);

// Says `message` and gives the failure's exit status.
int Fail(const std::string& message);

// A stop before the conversion made its file.
int StoppedBeforeOutput(const std::string& output);

// Standard output must have taken all that was printed: a full disk or a closed pipe is a failure.
int FinishStandardOutput(int status);

}  // namespace tarvex::cli
