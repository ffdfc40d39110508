/*
 * Draws a text bar that rewrites its own line with a carriage return, once per whole percent;
 * EndBar closes the line and forgets the percentage, so a later run draws afresh.
 */
#include "cli/progress_bar.h"

#include <cstdio>
#include <cstring>

namespace tarvex::cli {

void TerminalObserver::SetProgress(int permille) {
    if (!drawBar_ || permille / 10 == shownPercent_)
        return;
    shownPercent_ = permille / 10;
    constexpr int kWidth = 40;
    // Needs permille within 0 to 1000 to stay inside the bar: 437 fills 17 of the 40 cells.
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
