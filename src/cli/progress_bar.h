// The progress of a run of tarvex-convert, as a bar on standard error.
#pragma once

#include "convert/conversion.h"

namespace tarvex::cli {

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
