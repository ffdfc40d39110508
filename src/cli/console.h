// What tarvex-convert says on its standard streams: its exit statuses, its one-line messages and
// the progress bar.
#pragma once

#include <string>

#include "convert/conversion.h"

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

// Draws progress as a bar on standard error that redraws only when it moves.
class TerminalObserver final : public ConversionObserver {
  public:
    explicit TerminalObserver(bool drawBar) : drawBar_(drawBar) {}

    void SetProgress(int permille) override;
    // Ends the bar's line, when one was drawn.
    void EndBar();

  private:
    bool drawBar_;
    int shownPercent_ = -1;
};

}  // namespace tarvex::cli
