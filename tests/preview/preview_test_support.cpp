#include "preview_test_support.h"

#include <mpv/client.h>

#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <optional>

#include "preview/preview_engine.h"
#include "preview/preview_window.h"

namespace tarvex::test {

namespace {

bool Ffmpeg(const QStringList& arguments) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

PreviewMedia MakeMedia(const QTemporaryDir& dir) {
    PreviewMedia media;
    media.video = dir.filePath("clip.mkv");
    media.firstFrame = dir.filePath("first.png");
    media.videoOnly = dir.filePath("silent.mkv");
    media.audio = dir.filePath("tone.wav");
    media.audioWithCover = dir.filePath("song.mp3");
    media.notMedia = dir.filePath("notes.mp4");
    media.twoTracks = dir.filePath("two tracks.mkv");
    media.ok = dir.isValid() &&
               Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-f",
                       "lavfi", "-i", "sine=frequency=440:duration=3", "-c:v", "mpeg4", "-q:v", "2",
                       "-g", "25", "-c:a", "pcm_s16le", "-shortest", media.video}) &&
               Ffmpeg({"-i", media.video, "-frames:v", "1", media.firstFrame}) &&
               Ffmpeg({"-i", media.video, "-an", "-c:v", "copy", media.videoOnly}) &&
               Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", media.audio}) &&
               Ffmpeg({"-i",
                       media.video,
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=frequency=880:duration=3:sample_rate=48000",
                       "-map",
                       "0:v",
                       "-map",
                       "0:a",
                       "-map",
                       "1:a",
                       "-c:v",
                       "copy",
                       "-c:a",
                       "flac",
                       "-ac:a:1",
                       "2",
                       "-metadata:s:a:0",
                       "language=eng",
                       "-metadata:s:a:1",
                       "language=ger",
                       "-metadata:s:a:1",
                       "title=Commentary",
                       media.twoTracks}) &&
               Ffmpeg({"-i", media.audio, "-f", "lavfi", "-i", "color=red:size=64x64:duration=1",
                       "-map", "0", "-map", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
                       media.audioWithCover});
    QFile text(media.notMedia);
    media.ok = media.ok && text.open(QIODevice::WriteOnly) &&
               text.write("These are notes, not a video.\n") > 0;
    return media;
}

}  // namespace

const PreviewMedia& Media() {
    static QTemporaryDir dir;
    static const PreviewMedia kMedia = MakeMedia(dir);
    return kMedia;
}

TestHostWindow::TestHostWindow() {
    setWindowTitle("Test host");
}

void TestHostWindow::Attach(PreviewWindow& preview) {
    connect(
        &preview, &PreviewWindow::positionPolled, this, [this] { ++positionReports; },
        Qt::QueuedConnection);
    connect(
        &preview, &PreviewWindow::closeMediaRequested, this, [this] { ++closeRequests; },
        Qt::QueuedConnection);
}

void MessageCapture::Attach(PreviewWindow& preview) {
    QObject::connect(&preview, &PreviewWindow::messageRaised,
                     [this](const QString& text, const QString& caption) {
                         messages.push_back({text, caption});
                     });
}

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 20000);
}

bool OpenAndWait(PreviewWindow& preview, const QString& path, int audioStreamIndex) {
    // Either may come before Open returns.
    std::optional<bool> outcome;
    const QMetaObject::Connection opened =
        QObject::connect(&preview, &PreviewWindow::opened, [&] { outcome = true; });
    const QMetaObject::Connection failed =
        QObject::connect(&preview, &PreviewWindow::openFailed, [&] { outcome = false; });
    preview.Open(path, audioStreamIndex);
    WaitFor([&] { return outcome.has_value(); });
    QObject::disconnect(opened);
    QObject::disconnect(failed);
    return outcome.value_or(false);
}

int LoadAndWait(PreviewEngine& engine, const QString& path) {
    if (const int started = engine.Load(path); started < 0) {
        return started;
    }
    std::optional<int> outcome;
    const QMetaObject::Connection loaded =
        QObject::connect(&engine, &PreviewEngine::loaded, [&](int result) { outcome = result; });
    WaitFor([&] { return outcome.has_value(); });
    QObject::disconnect(loaded);
    return outcome.value_or(MPV_ERROR_GENERIC);
}

double MeanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return 255.0;
    }
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    double total = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            total += std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
                     std::abs(qBlue(p[x]) - qBlue(q[x]));
        }
    }
    return total / (3.0 * left.width() * left.height());
}

}  // namespace tarvex::test
