/*
 * Makes the media that the preview tests play and gives them ways to wait for, count and compare
 * what the preview does. The media are produced on the first call of Media() and shared by the
 * whole test program. The waiting helpers turn signals into return values: they store the outcome
 * in a local variable while WaitFor runs the event loop, then disconnect before that variable goes
 * away. MeanDifference reduces two pictures to one number, so that a test can allow for small
 * differences in decoding.
 */
#include "preview_test_support.h"

#include <gtest/gtest.h>
#include <mpv/client.h>

#include <QFile>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "preview/preview_player.h"
#include "preview/preview_window.h"
#include "support/media_fixture.h"

namespace tarvex::test {

namespace {

// A PCM WAV file of silence, its header written field by field.
bool WriteWav(const QString& path, std::uint16_t formatTag, std::uint16_t channels,
              std::uint32_t rate, std::uint32_t frames) {
    // Samples are 16 bits, so a frame takes two bytes per channel: 65 channels give 130 bytes, and
    // 8000 such frames give 1,040,000 bytes of data.
    const std::uint32_t blockAlign = 2u * channels;
    const QByteArray data(static_cast<qsizetype>(frames * blockAlign), '\0');
    QByteArray header;
    // Appends the low `bytes` bytes of the value, lowest first, as RIFF requires on any host:
    // 16000 (0x3E80) in four bytes becomes 80 3E 00 00.
    const auto add = [&header](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    header.append("RIFF");
    // The RIFF size leaves out its own eight leading bytes: 4 for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples.
    add(36 + static_cast<std::uint32_t>(data.size()), 4);
    header.append("WAVEfmt ");
    add(16, 4);
    add(formatTag, 2);
    add(channels, 2);
    add(rate, 4);
    add(rate * blockAlign, 4);
    add(blockAlign, 2);
    add(16, 2);
    header.append("data");
    add(static_cast<std::uint32_t>(data.size()), 4);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(header + data) == header.size() + data.size();
}

// The order matters: the first frame and the silent clip are made from the finished video, and the
// song from the finished tone.
PreviewMedia MakeMedia(const TempDir& dir) {
    const auto path = [&dir](const char* name) { return QString::fromStdString(dir / name); };
    PreviewMedia media;
    media.video = path("clip.mkv");
    media.firstFrame = path("first.png");
    media.videoOnly = path("silent.mkv");
    media.audio = path("tone.wav");
    media.audioWithCover = path("song.mp3");
    media.notMedia = path("notes.mp4");
    media.twoTracks = path("two tracks.mkv");
    const std::string video = media.video.toStdString();
    const std::string audio = media.audio.toStdString();
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
            "sine=frequency=440:duration=3", "-c:v", "mpeg4", "-q:v", "2", "-g", "25", "-c:a",
            "pcm_s16le", "-shortest", video});
    Ffmpeg({"-i", video, "-frames:v", "1", media.firstFrame.toStdString()});
    // Copying the stream instead of encoding it again keeps the pictures identical to those of the
    // clip with sound.
    Ffmpeg({"-i", video, "-an", "-c:v", "copy", media.videoOnly.toStdString()});
    Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=3", audio});
    TwoTrackFilm film;
    film.secondChannels = 2;
    MakeTwoTrackFilm(media.twoTracks.toStdString(), film);
    // The attached_pic disposition marks the red picture as cover art, not as a video track to
    // play.
    Ffmpeg({"-i", audio, "-f", "lavfi", "-i", "color=red:size=64x64:duration=1", "-map", "0",
            "-map", "1", "-c:v", "mjpeg", "-disposition:v", "attached_pic",
            media.audioWithCover.toStdString()});
    media.unknownFormatTag = path("unknown format.wav");
    media.oneHertz = path("one hertz.wav");
    media.tooManyChannels = path("65 channels.wav");
    const bool wavs = WriteWav(media.unknownFormatTag, 0x9999, 1, 8000, 16000) &&
                      WriteWav(media.oneHertz, 1, 1, 1, 10) &&
                      WriteWav(media.tooManyChannels, 1, 65, 8000, 8000);
    QFile text(media.notMedia);
    // No Ffmpeg call here returns a result that is checked; a failure recorded in the running test
    // is what clears `ok`.
    media.ok = !testing::Test::HasFailure() && wavs && text.open(QIODevice::WriteOnly) &&
               text.write("These are notes, not a video.\n") > 0;
    return media;
}

}  // namespace

const PreviewMedia& Media() {
    // The directory is constructed before the media and so destroyed after them, at program exit.
    static const TempDir kDir;
    static const PreviewMedia kMedia = MakeMedia(kDir);
    return kMedia;
}

TestHostWindow::TestHostWindow() {
    setWindowTitle("Test host");
}

// Queued delivery means the counters only rise once the event loop runs, not while the signal is
// being emitted.
void TestHostWindow::Attach(PreviewWindow& preview) {
    connect(
        &preview.Player(), &PreviewPlayer::positionPolled, this, [this] { ++positionReports; },
        Qt::QueuedConnection);
    connect(
        &preview, &PreviewWindow::closeMediaRequested, this, [this] { ++closeRequests; },
        Qt::QueuedConnection);
}

// The connection has no context object to end it, so this capture must stay alive as long as the
// preview can raise messages.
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
    PreviewPlayer& player = preview.Player();
    const QMetaObject::Connection opened =
        QObject::connect(&player, &PreviewPlayer::opened, [&] { outcome = true; });
    const QMetaObject::Connection failed =
        QObject::connect(&player, &PreviewPlayer::openFailed, [&] { outcome = false; });
    // Both connections are in place by now, so an outcome reported during this call is kept and
    // the wait ends at once.
    player.Open(path, preview.VideoSurface(), audioStreamIndex);
    WaitFor([&] { return outcome.has_value(); });
    QObject::disconnect(opened);
    QObject::disconnect(failed);
    return outcome.value_or(false);
}

// A timeout returns MPV_ERROR_GENERIC, which is negative, so callers see it as a failed load.
int LoadAndWait(PreviewPlayer& engine, const QString& path) {
    if (const int started = engine.Load(path); started < 0) {
        return started;
    }
    std::optional<int> outcome;
    const QMetaObject::Connection loaded =
        QObject::connect(&engine, &PreviewPlayer::loaded, [&](int result) { outcome = result; });
    WaitFor([&] { return outcome.has_value(); });
    QObject::disconnect(loaded);
    return outcome.value_or(MPV_ERROR_GENERIC);
}

QImage ShownPicture(QWidget& widget) {
    return widget.screen()->grabWindow(widget.winId()).toImage();
}

double MeanDifference(const QImage& a, const QImage& b) {
    // Two null pictures have equal sizes, so the null check is needed to keep the division at the
    // end from being by zero.
    if (a.size() != b.size() || a.isNull()) {
        return 255.0;
    }
    // RGB32 stores each pixel as one QRgb, which the casts of the scan lines below depend on.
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
    // Averages over three channels per pixel: pure red against black differs by 255 in one
    // channel, giving 85.
    return total / (3.0 * left.width() * left.height());
}

}  // namespace tarvex::test
