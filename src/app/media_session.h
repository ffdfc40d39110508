// The open media file and its life from Open to Close: what one probe found (path, duration,
// audio tracks and the one converted, chapters), the marks, the output path, and the preview
// that plays the file. Opening never waits on the GUI thread: the probe runs on a worker and the
// player loads through its own events, so a file that answers slowly or never (a FIFO without a
// writer, a stalled mount) leaves the window responsive; Close or another Open drops it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "convert/chapters.h"
#include "core/audio_track.h"
#include "core/media_time.h"

class QWidget;

namespace tarvex {

class PreviewEngine;
class PreviewWindow;

class MediaSession : public QObject {
    Q_OBJECT
  public:
    enum class State { Closed, Opening, Open };
    // Why a file could not be opened.
    enum class OpenFailure { NotMedia, Unreadable };

    // `window` is the window the preview is placed beside and keeps above or below.
    explicit MediaSession(QWidget* window);
    ~MediaSession() override;

    // Starts opening `path`, dropping an opening under way. The open file stays as it is until
    // the new one has proved readable: one that cannot be read leaves it open.
    void Open(const QString& path);
    // Drops an opening under way and closes the open file.
    void Close();

    State CurrentState() const;
    // The file being opened; empty when nothing is.
    const QString& OpeningPath() const { return openingPath_; }

    // The open file; empty without one.
    const QString& Path() const { return path_; }
    MediaTime Duration() const { return duration_; }
    const std::vector<AudioTrackInfo>& Tracks() const { return tracks_; }
    // The audio stream Convert extracts: the file's default one until the preview's Audio track
    // menu picks another; -1 without a file.
    int AudioStream() const { return audioStream_; }
    // Empty without a file or chapters.
    const std::vector<Chapter>& Chapters() const { return chapters_; }
    MediaTime StartMark() const { return startMark_; }
    MediaTime EndMark() const { return endMark_; }
    void SetMarks(MediaTime start, MediaTime end);
    // The player's position at this moment becomes the start or the end mark; nothing without a
    // preview.
    void MarkStartHere();
    void MarkEndHere();
    // The path Convert writes to, as last taken from its box; outlives the open file.
    const QString& OutputFile() const { return outputFile_; }
    void SetOutputFile(const QString& path) { outputFile_ = path; }

    // The preview of the open file and its player; null when there is none.
    PreviewWindow* Preview() const { return preview_.get(); }
    PreviewEngine* Player() const;
    void Play();
    void Pause();
    void Stop();
    // Seeks to `fraction` (0 to 1) of the length the player polled; nothing before it knows one.
    void SeekToFraction(double fraction);

  signals:
    // An opening has begun (the window shows it is busy until one of the three signals below).
    void openingStarted(const QString& path);
    // The file has been probed and its preview plays it; its facts are set.
    void opened();
    // `path` could not be opened; the earlier file, if any, is open as it was.
    void openFailed(const QString& path, MediaSession::OpenFailure failure);
    // The file was closed, or an opening was dropped with nothing open.
    void closed();
    // The preview's position report, the start and end marks, the audio track chosen in it.
    void positionPolled();
    void marksChanged();
    void audioStreamChanged(int streamIndex);
    // The preview asks to tell the user `text` under `caption`.
    void messageRaised(const QString& text, const QString& caption);

  private:
    struct ProbeJob;
    // Called, by name, from the worker once its probe is done.
    Q_INVOKABLE void TakeProbe();
    void DropOpening();
    void CreatePreview();
    void DestroyPreview();
    void ForgetFile();

    QPointer<QWidget> window_;
    std::shared_ptr<ProbeJob> job_;
    QString openingPath_;
    std::unique_ptr<PreviewWindow> preview_;
    QString path_;
    MediaTime duration_ = 0;
    std::vector<AudioTrackInfo> tracks_;
    int audioStream_ = -1;
    std::vector<Chapter> chapters_;
    MediaTime startMark_ = 0;
    MediaTime endMark_ = 0;
    QString outputFile_;
};

}  // namespace tarvex
