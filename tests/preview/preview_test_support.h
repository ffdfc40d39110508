// Helpers of the preview's window tests: generated media, a stand-in for the main window, the
// captured messages and waiting for a condition.
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

namespace tarvex {

class PreviewPlayer;
class PreviewWindow;

namespace test {

// Media made with the ffmpeg command once per test program.
struct PreviewMedia {
    // 320x240, 25 frames a second, 3 seconds of a moving test picture with a 440 Hz tone.
    QString video;
    // The video's first frame as ffmpeg decodes it.
    QString firstFrame;
    // The same pictures without sound.
    QString videoOnly;
    // 3 seconds of a tone, no picture.
    QString audio;
    // The same as an MP3 file with a cover picture.
    QString audioWithCover;
    // The tests' two-track film (support/media_fixture.h) with its second track in stereo.
    QString twoTracks;
    // A text file named like a video.
    QString notMedia;
    // WAV files the player opens but cannot sound: a format tag no decoder knows (0x9999), a
    // sample rate of 1 Hz that no audio output takes, and 65 channels, more than the player has.
    QString unknownFormatTag;
    QString oneHertz;
    QString tooManyChannels;
    bool ok = false;
};

const PreviewMedia& Media();

// Stands in for the main window: counts the player's reports, received as the main window will
// receive them (queued).
class TestHostWindow : public QWidget {
  public:
    TestHostWindow();
    void Attach(PreviewWindow& preview);

    int positionReports = 0;
    int closeRequests = 0;
};

struct CapturedMessage {
    QString text;
    QString caption;
};

// Records the messages a preview raises, in place of the main window that would show them.
class MessageCapture {
  public:
    void Attach(PreviewWindow& preview);
    std::vector<CapturedMessage> messages;
};

// Runs the event loop until `condition` holds or 20 seconds have passed.
bool WaitFor(const std::function<bool()>& condition);

// Opens `path` in `preview` and runs the event loop until it has opened (true) or failed.
bool OpenAndWait(PreviewWindow& preview, const QString& path, int audioStreamIndex = -1);

// Starts loading `path` in the created `engine` and runs the event loop until the outcome: 0 or
// mpv's negative error code.
int LoadAndWait(PreviewPlayer& engine, const QString& path);

// The mean absolute difference of two pictures' colour channels, 0..255; 255 when the sizes
// differ.
double MeanDifference(const QImage& a, const QImage& b);

// What the screen shows of `widget`'s own native window, windows inside it included (the
// player draws into one of its own there).
QImage ShownPicture(QWidget& widget);

}  // namespace test
}  // namespace tarvex
