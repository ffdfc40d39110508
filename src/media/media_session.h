// The open media file, the one model of it the windows watch: what one probe found (path,
// duration, its audio tracks and the one converted, chapters), its waveform and frame rate, the
// marks, the player's position, and the player itself. A video host (the preview window) shows
// the player's video; the model knows no window. The timeline, the fields and the main
// window keep no copies: they read it here and follow its signals, which carry the values; seeks
// and mark changes go through it.
//
// The segment list is kept per media file (segment_store.h): opening a file brings back its list
// as it was left.
//
// Opening never waits on the GUI thread: the probe runs on a worker and the player loads through
// its own events, so a file that answers slowly or never (a FIFO without a writer, a stalled
// mount) leaves the window responsive; Close or another Open drops it.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "convert/chapters.h"
#include "core/audio_track.h"
#include "core/media_time.h"
#include "media/marked_ranges.h"
#include "media/waveform_loader.h"
#include "work/background_work.h"


namespace tarvex {

class PreviewPlayer;
class SettingsStore;

// Where a player's video is shown: the window side makes a surface for each new player and
// takes it away before the player goes.
class VideoHost {
  public:
    // The native window `player`'s video is drawn into; 0: none (the player plays no video).
    virtual std::int64_t HostVideo(PreviewPlayer& player) = 0;
    // The surface of the last player goes; called before that player is released.
    virtual void ReleaseVideo() = 0;

  protected:
    ~VideoHost() = default;
};

class MediaSession : public QObject {
    Q_OBJECT
  public:
    enum class State { Closed, Opening, Open };
    // Why a file could not be opened.
    enum class OpenFailure { NotMedia, Unreadable };

    // The last media folder is kept in `settings`.
    explicit MediaSession(SettingsStore& settings);
    ~MediaSession() override;

    // Shows the video of the players made from now on; null: none. A player still playing when
    // its host changes is released, its video gone with the host.
    void SetVideoHost(VideoHost* host);

    // Starts opening `path`, dropping an opening under way. The open file stays as it is until
    // the new one has proved readable: one that cannot be read leaves it open.
    void Open(const QString& path);
    // Drops an opening under way and closes the open file.
    void Close();

    State CurrentState() const;

    // The open file; empty without one.
    const QString& Path() const { return path_; }
    MediaTime Duration() const { return duration_; }
    // The file's audio tracks as the probe lists them; empty without a file.
    const std::vector<AudioTrackInfo>& AudioTracks() const { return audioTracks_; }
    // The audio stream Convert extracts and the player plays: the file's default one until
    // ChooseAudioStream; -1 without a file.
    int AudioStream() const { return audioStream_; }
    // The track with this stream index becomes the one heard and converted; the waveform follows.
    void ChooseAudioStream(int streamIndex);
    // Empty without a file or chapters.
    const std::vector<Chapter>& Chapters() const { return chapters_; }
    // The waveform of the chosen track, computed in the background from the moment it opens.
    WaveformLoader& Waveform() { return waveform_; }
    const WaveformLoader& Waveform() const { return waveform_; }
    // The video's frames per second once known; none for sound alone.
    std::optional<double> FrameRate() const { return waveform_.FrameRate(); }

    MediaTime StartMark() const { return ranges_.StartMark(); }
    MediaTime EndMark() const { return ranges_.EndMark(); }
    // Moves the marks, and the selected segment with them.
    void SetMarks(MediaTime start, MediaTime end);
    // The player's position at this moment becomes the start or the end mark; nothing without a
    // preview.
    void MarkStartHere();
    void MarkEndHere();

    // The open file's segments, in the list's order, and the one the marks follow (-1: none).
    // Each edit is one undo step (see MarkedRanges); its times go on sample boundaries.
    const std::vector<Segment>& Segments() const { return ranges_.Segments(); }
    int SelectedSegment() const { return ranges_.Selected(); }
    // The marked range becomes a segment named `namePattern` with a number ("Segment %1").
    void AddMarkedSegment(const QString& namePattern);
    void RemoveSegment(int index);
    void RenameSegment(int index, const QString& name);
    // False when the range is empty or reversed; nothing changes then.
    bool SetSegmentRange(int index, MediaTime start, MediaTime end);
    void MoveSegment(int from, int to);
    void SelectSegment(int index);
    void AppendSegments(const std::vector<Segment>& segments);
    // A drag of a mark: what changes in between is one undo step.
    void BeginMarkGesture();
    void EndMarkGesture();
    bool CanUndo() const { return ranges_.CanUndo(); }
    bool CanRedo() const { return ranges_.CanRedo(); }
    void Undo();
    void Redo();

    // The position of the player's once-a-second report; 0 without one.
    MediaTime Position() const { return position_; }
    // The playhead as the timeline follows it, or the place last sought to.
    MediaTime Playhead() const { return playhead_; }

    // The player of the open file; null when there is none.
    PreviewPlayer* Player() const { return player_.get(); }
    void Play();
    void Pause();
    void Stop();
    void SeekTo(MediaTime position);
    // Seeks to `fraction` (0 to 1) of the length the player polled; nothing before it knows one.
    void SeekToFraction(double fraction);
    // Plays from `from` and pauses at `until` (well within a video frame); a pause, a stop or a
    // seek of the user's meanwhile ends it.
    void PlaySpan(MediaTime from, MediaTime until);

  signals:
    // An opening has begun (the window shows it is busy until one of the three signals below).
    void openingStarted(const QString& path);
    // The file has been probed and its preview plays it; its facts are set.
    void opened();
    // `path` could not be opened; the earlier file, if any, is open as it was.
    void openFailed(const QString& path, MediaSession::OpenFailure failure);
    // The file was closed, or an opening was dropped with nothing open.
    void closed();
    // The player's once-a-second report: its position and the length it knows.
    void positionPolled(MediaTime position, MediaTime length);
    // The playhead while the file plays, often enough for a line to follow it.
    void playheadMoved(MediaTime position);
    void marksChanged(MediaTime start, MediaTime end);
    // The list or its selection changed.
    void segmentsChanged(const std::vector<tarvex::Segment>& segments, int selected);
    void historyChanged(bool canUndo, bool canRedo);
    void audioStreamChanged(int streamIndex);

  private:
    struct Probe;
    void TakeProbe(const Probe& probe);
    void DropOpening();
    void CreatePlayer();
    void ReleasePlayer();
    void ForgetFile();
    void FollowPlayhead();
    // Says what an edit of the ranges changed, from the state `before` it.
    void Publish(const MarkedRanges::State& before);
    // Runs `edit` on the ranges with the sound's sample rate as now known, and says what changed.
    template <typename Edit> bool EditRanges(Edit edit);
    // Writes the segment list to the store when it changed since it was last kept.
    void KeepSegments();

    SettingsStore& settings_;
    VideoHost* videoHost_ = nullptr;
    BackgroundWork probing_{BackgroundWork::Ending::Detach};
    QString openingPath_;
    // The player of the open file; its video host lets go of it first.
    std::unique_ptr<PreviewPlayer> player_;
    QString path_;
    MediaTime duration_ = 0;
    int audioStream_ = -1;
    std::vector<Chapter> chapters_;
    // The probe's list, which the preview's Audio track menu shows; the player takes a track by
    // its stream index.
    std::vector<AudioTrackInfo> audioTracks_;
    WaveformLoader waveform_;
    MarkedRanges ranges_;
    // A drag of a mark is under way; the list it moves is kept at its end.
    bool dragging_ = false;
    bool keepDue_ = false;
    MediaTime position_ = 0;
    MediaTime playhead_ = 0;
    // Follows the playhead while playing, and ends a PlaySpan at its end.
    QTimer playheadTimer_;
    std::optional<MediaTime> playUntil_;
};

}  // namespace tarvex
