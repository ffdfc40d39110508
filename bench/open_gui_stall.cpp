// The main window opening a file, and then converting it, while the GUI thread is watched: a
// timer asks to run every 5 ms, and the longest gap between its runs is the longest time the
// window could not answer the user. Prints, per phase, its length and the longest stall.
//
//   tarvex-open-gui-stall [--opens N] [--fresh] [--convert OUTPUT] [--give-up-after MS] INPUT
//
// First the window is watched idle for three seconds: the floor the machine's load sets.
// Opening is watched from Open until the file has opened and one second more (the preview shows
// its first picture, the waveform starts) and its whole waveform is in, N times (2 by default):
// the first open of a run also loads the player's video output, each later one is closed and
// opened again. Each open also says when the timeline first showed the whole file (the
// overview, or the whole waveform when it came first) and when its whole waveform was in.
// --fresh: the peaks cache is emptied before each open, so that every waveform is computed as for
// a file never opened before (run it with a cache folder of its own: XDG_CACHE_HOME).
// --give-up-after: a file still opening after MS is closed (a FIFO fed slowly), and the Close is
// timed too. --convert: then the whole file is converted to OUTPUT (which must not exist) with
// the Convert button.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/window_program.h"
#include "media/media_session.h"
#include "media/peaks_cache.h"
#include "media/waveform_loader.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "dialogs/dialog_builder.h"

#include "run_until.h"

namespace {

using tarvex::bench::RunUntil;

using tarvex::MainWindow;
using tarvex::MediaSession;

// The longest gap between two runs of a 5 ms timer since the last Restart.
class StallWatch {
  public:
    StallWatch() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 gap = sinceTick_.restart();
            if (gap > longest_) {
                longest_ = gap;
                longestEndedAt_ = sinceStart_.elapsed();
            }
        });
        timer_.start();
    }
    void Restart() {
        longest_ = 0;
        longestEndedAt_ = 0;
        sinceTick_.start();
        sinceStart_.start();
    }
    qint64 Longest() const { return longest_; }
    // When the longest gap ended, since the Restart.
    qint64 LongestEndedAt() const { return longestEndedAt_; }

  private:
    QTimer timer_;
    QElapsedTimer sinceTick_;
    QElapsedTimer sinceStart_;
    qint64 longest_ = 0;
    qint64 longestEndedAt_ = 0;
};

void RunFor(qint64 ms) {
    RunUntil([] { return false; }, ms);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString output;
    qint64 giveUpAfter = -1;
    int opens = 2;
    bool fresh = false;
    QString input;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--opens") == 0 && i + 1 < argc) {
            opens = std::max(1, std::stoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--fresh") == 0) {
            fresh = true;
        } else if (std::strcmp(argv[i], "--convert") == 0 && i + 1 < argc) {
            output = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--give-up-after") == 0 && i + 1 < argc) {
            giveUpAfter = std::stoll(argv[++i]);
        } else {
            input = QString::fromLocal8Bit(argv[i]);
        }
    }
    // Emptying the cache is for a cache of the bench's own, not the user's.
    if (fresh && qEnvironmentVariableIsEmpty("XDG_CACHE_HOME")) {
        std::fprintf(stderr, "--fresh empties the peaks cache: set XDG_CACHE_HOME to a folder of "
                             "the bench's own\n");
        return 2;
    }
    if (input.isEmpty()) {
        std::fprintf(
            stderr, "usage: tarvex-open-gui-stall [--opens N] [--fresh] [--convert OUTPUT] "
                    "[--give-up-after MS] INPUT\n");
        return 2;
    }
    tarvex::WindowProgram program;
    QString language = "English";
    program.Language().Initialize(program.Language().GetProgramFolder(), language);
    MainWindow& window = program.MakeWindow();
    window.show();
    RunFor(500);  // shown and framed
    StallWatch watch;
    MediaSession& session = window.Session();

    // The floor: the same watch over the window doing nothing, as the machine's load allows.
    watch.Restart();
    RunFor(3000);
    std::printf("idle: longest GUI stall %lld ms in 3 s\n",
                static_cast<long long>(watch.Longest()));

    QElapsedTimer phase;
    // When the timeline first showed the whole file (the overview's first round), and when its
    // whole waveform was in, each counted from the current Open.
    const tarvex::WaveformLoader& loader = session.Waveform();
    qint64 firstStripMs = -1;
    qint64 wholeStripMs = -1;
    QObject::connect(&loader, &tarvex::WaveformLoader::overviewGrew, [&] {
        if (firstStripMs < 0 && phase.isValid())
            firstStripMs = phase.elapsed();
    });
    QObject::connect(&loader, &tarvex::WaveformLoader::finished, [&](bool complete) {
        if (complete && phase.isValid()) {
            wholeStripMs = phase.elapsed();
            if (firstStripMs < 0)
                firstStripMs = wholeStripMs;
        }
    });
    std::vector<qint64> stalls;
    std::vector<qint64> firstShown;
    std::vector<qint64> wholeShown;
    for (int open = 0; open < opens; ++open) {
        const char* which = open == 0 ? "first" : "again";
        session.Close();
        if (fresh)
            tarvex::TrimPeaksCache(0);
        RunFor(500);
        firstStripMs = wholeStripMs = -1;
        watch.Restart();
        phase.start();
        window.OpenMediaPath(input);
        const bool settled =
            RunUntil([&] { return session.CurrentState() != MediaSession::State::Opening; },
                     giveUpAfter >= 0 ? giveUpAfter : 600000);
        const qint64 openMs = phase.elapsed();
        if (!settled) {
            const qint64 stall = watch.Longest();
            QElapsedTimer closing;
            closing.start();
            session.Close();
            std::printf(
                "open %s: still opening after %lld ms, longest GUI stall %lld ms; Close "
                "took %lld ms\n",
                qPrintable(input), static_cast<long long>(openMs), static_cast<long long>(stall),
                static_cast<long long>(closing.elapsed()));
            return 0;
        }
        if (session.CurrentState() != MediaSession::State::Open) {
            std::fprintf(stderr, "%s could not be opened\n", qPrintable(input));
            return 1;
        }
        RunFor(1000);
        RunUntil([&] { return wholeStripMs >= 0; }, 600000);
        stalls.push_back(watch.Longest());
        firstShown.push_back(firstStripMs);
        wholeShown.push_back(wholeStripMs);
        std::printf("%s open %s: opened in %lld ms, timeline first shown at %lld ms, whole at "
                    "%lld ms; longest GUI stall %lld ms (ending %lld ms in)\n",
                    which, qPrintable(input), static_cast<long long>(openMs),
                    static_cast<long long>(firstStripMs), static_cast<long long>(wholeStripMs),
                    static_cast<long long>(watch.Longest()),
                    static_cast<long long>(watch.LongestEndedAt()));
    }
    if (opens > 2) {
        const auto median = [](std::vector<qint64> values) {
            std::sort(values.begin(), values.end());
            return static_cast<long long>(values[values.size() / 2]);
        };
        const auto over = std::count_if(stalls.begin(), stalls.end(),
                                        [](qint64 stall) { return stall >= 50; });
        std::printf("%d opens: timeline first shown at %lld ms (median), whole at %lld ms; longest "
                    "GUI stall %lld ms, median %lld ms, %lld at 50 ms or more\n",
                    opens, median(firstShown), median(wholeShown),
                    static_cast<long long>(*std::max_element(stalls.begin(), stalls.end())),
                    median(stalls), static_cast<long long>(over));
    }

    if (output.isEmpty())
        return 0;
    window.SetOutputFile(output);
    bool finished = false;
    QObject::connect(&window, &MainWindow::conversionFinished, [&] { finished = true; });
    watch.Restart();
    phase.restart();
    static_cast<QPushButton*>(tarvex::FindControl(&window, tarvex::IDC_BUTTON_CONVERT))->click();
    if (!RunUntil([&] { return finished; }, 600000)) {
        std::fprintf(stderr, "the conversion did not end\n");
        return 1;
    }
    std::printf("convert %s: whole file in %lld ms, longest GUI stall %lld ms\n", qPrintable(input),
                static_cast<long long>(phase.elapsed()), static_cast<long long>(watch.Longest()));
    return 0;
}
