// The timeline filling with the waveform of a file while the GUI thread is watched: a timer
// asks to run every millisecond, and the longest gap between its runs is the longest time the
// window could not answer the user. The strip is repainted at once on every delivery, so its
// painting counts too. Prints the time to the whole waveform and the longest stall.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/timeline_strip.h"
#include "app/waveform_loader.h"
#include "convert/media_framework.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvex-waveform-gui-stall INPUT\n");
        return 2;
    }
    const std::optional<tarvex::MediaTime> duration = tarvex::ProbeMediaDuration(argv[1]);
    if (!duration)
        return 1;
    tarvex::TimelineStrip strip;
    strip.resize(1000, 96);
    strip.show();
    tarvex::WaveformLoader loader;
    qint64 longestPaint = 0;
    QObject::connect(&loader, &tarvex::WaveformLoader::peaksGrew, &strip, [&] {
        QElapsedTimer paint;
        paint.start();
        strip.repaint();
        longestPaint = std::max(longestPaint, paint.elapsed());
    });

    QElapsedTimer total;
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    qint64 longestStallAt = 0;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        if (gap > longestStall) {
            longestStall = gap;
            longestStallAt = total.elapsed();
        }
    });
    QObject::connect(&loader, &tarvex::WaveformLoader::finished, [&](bool complete, const QString&) {
        std::printf("%s: whole waveform in %lld ms, longest GUI stall %lld ms (ending %lld ms in), longest repaint %lld ms, %lld frames\n",
                    complete ? "done" : "failed", static_cast<long long>(total.elapsed()),
                    static_cast<long long>(longestStall), static_cast<long long>(longestStallAt),
                    static_cast<long long>(longestPaint),
                    static_cast<long long>(loader.Peaks().FramesCovered()));
        app.exit(complete ? 0 : 1);
    });
    total.start();
    sinceTick.start();
    watch.start();
    loader.Start(QString::fromLocal8Bit(argv[1]), -1);
    strip.SetMedia(*duration, &loader.Peaks());
    return app.exec();
}
