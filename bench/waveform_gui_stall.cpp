// The timeline filling with the waveform of a file while the GUI thread is watched: a timer
// asks to run every millisecond, and the longest gap between its runs is the longest time the
// window could not answer the user. The strip is wired to the loader as the window wires it
// (only the columns of new peaks painted again), so its painting counts too. Watching starts
// once the window has appeared. Prints the time to the whole waveform, the longest stall, how many
// gaps passed 50 ms, and the longest paint of the strip. With --idle SECONDS it watches the
// same window with nothing loading for that long: the stalls the machine's load alone causes.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>

#include "i18n/language_manager.h"
#include "widgets/timeline_strip.h"
#include "media/media_session.h"
#include "media/waveform_loader.h"
#include "settings/settings_store.h"
#include "convert/media_probe.h"

namespace {

class TimedStrip : public tarvex::TimelineStrip {
  public:
    using TimelineStrip::TimelineStrip;
    qint64 longestPaint = 0;
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QElapsedTimer paint;
        paint.start();
        TimelineStrip::paintEvent(event);
        longestPaint = std::max(longestPaint, paint.elapsed());
        ++paints;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool idle = argc == 4 && std::string(argv[1]) == "--idle";
    if (argc != 2 && !idle) {
        std::fprintf(stderr, "usage: tarvex-waveform-gui-stall [--idle SECONDS] INPUT\n");
        return 2;
    }
    const char* input = argv[argc - 1];
    const std::optional<tarvex::MediaTime> duration = tarvex::ProbeMediaDuration(input);
    if (!duration)
        return 1;
    // The strip shows the open file's model, as in the window; the model's preview plays the
    // file as it does there, and its waveform starts once the file plays.
    tarvex::SettingsStore settings;
    tarvex::MediaSession media(settings);
    tarvex::WaveformLoader& loader = media.Waveform();
    const tarvex::LanguageManager english;
    TimedStrip strip(english);
    // The ruler drawn before watching starts: the first text a program draws loads its fonts.
    strip.SetMedia(&media);
    strip.resize(1000, 96);
    strip.show();
    QObject::connect(&loader, &tarvex::WaveformLoader::peaksGrew, &strip,
                     &tarvex::TimelineStrip::ShowNewPeaks);
    QObject::connect(&loader, &tarvex::WaveformLoader::overviewGrew, &strip,
                     &tarvex::TimelineStrip::ShowNewOverview);
    int deliveries = 0;
    QObject::connect(&loader, &tarvex::WaveformLoader::peaksGrew, [&] { ++deliveries; });

    QElapsedTimer total;
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    qint64 longestStallAt = 0;
    int stallsOver50 = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        if (gap > 50)
            ++stallsOver50;
        if (gap > longestStall) {
            longestStall = gap;
            longestStallAt = total.elapsed();
        }
    });
    QObject::connect(
        &loader, &tarvex::WaveformLoader::finished, [&](bool complete, const QString&) {
            std::printf(
                "%s: whole waveform in %lld ms, longest GUI stall %lld ms (ending %lld ms in), "
                "%d gaps over 50 ms, %d deliveries, %d paints (longest %lld ms), %lld frames\n",
                complete ? "done" : "failed", static_cast<long long>(total.elapsed()),
                static_cast<long long>(longestStall), static_cast<long long>(longestStallAt),
                stallsOver50, deliveries, strip.paints, static_cast<long long>(strip.longestPaint),
                static_cast<long long>(loader.Peaks().FramesCovered()));
            app.exit(complete ? 0 : 1);
        });
    // Once the window has appeared and painted itself.
    QTimer::singleShot(300, [&] {
        strip.paints = 0;
        strip.longestPaint = 0;
        total.start();
        sinceTick.start();
        watch.start();
        if (!idle) {
            media.Open(QString::fromLocal8Bit(input));
            QObject::connect(&media, &tarvex::MediaSession::opened, &strip,
                             [&] { strip.SetMedia(&media); });
            return;
        }
        QTimer::singleShot(std::stoi(argv[2]) * 1000, [&] {
            std::printf("idle: %lld ms watched, longest GUI stall %lld ms, %d gaps over 50 ms\n",
                        static_cast<long long>(total.elapsed()),
                        static_cast<long long>(longestStall), stallsOver50);
            app.exit(0);
        });
    });
    return app.exec();
}
