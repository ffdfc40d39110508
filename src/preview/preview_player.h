// The preview's player: one media file in libmpv, its transport, its audio tracks and its
// position, polled on a timer. The video reaches a screen through a native surface the player
// draws into from its own threads; without one, the player has no video at all.
#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/media_time.h"

struct mpv_event;
struct mpv_event_property;
struct mpv_handle;

namespace tarvex {

class PreviewPlayer : public QObject {
    Q_OBJECT
  public:
    enum class PlayState { Stopped, Paused, Running, Closed };

    explicit PreviewPlayer(std::chrono::milliseconds pollInterval = std::chrono::seconds(1),
                           QObject* parent = nullptr);
    ~PreviewPlayer() override;

    // Starts opening `path`: creates the player drawing into `surfaceId` (see Create), loads the
    // file paused at its start (again with the video on for a file that has only video), reads
    // its tracks, takes the audio track with stream index `audioStreamIndex` when there is one,
    // and starts the poll. opened() or openFailed() tells the outcome; Close before then abandons
    // the opening.
    void Open(const QString& path, std::int64_t surfaceId, int audioStreamIndex = -1);
    // Open has started and neither opened() nor openFailed() has come yet.
    bool IsOpening() const { return opening_; }
    // The file of the last Open; empty once closed.
    const QString& MediaPath() const { return mediaPath_; }

    // The steps of Open, each on its own.
    // Creates the player, which plays nothing until Play and has its video off until
    // EnableVideo. `surfaceId`: the native window the video is drawn into; 0 for none, and then
    // the video stays off. 0, or the failing call's negative mpv error code, which is signalled.
    int Create(std::int64_t surfaceId = 0);
    // Starts loading `path` into the created player, paused at its start; loaded() tells the
    // outcome. 0, or mpv's negative error code when the load could not even start (then nothing
    // is signalled).
    int Load(const QString& path);
    // Starts loading the file again with the video on; the outcome comes as Load's does.
    void ReloadWithVideo();
    // A load has started and its outcome has not come yet.
    bool IsLoading() const { return loading_; }
    // What playbackFailed said for the loaded file; empty while it plays.
    const QString& PlaybackFailure() const { return playbackFailure_; }
    // Reads the loaded file's tracks: video, its size, and the audio tracks. False when the file
    // has neither sound nor video.
    bool ReadTracks();
    // Watches the player for the end of the file and starts the position poll. 0 or the mpv error
    // code, which is signalled.
    int Start();
    // Asks the player to turn the video on without waiting: it sets up its video output on its own
    // threads. A failure is signalled when its reply comes.
    void EnableVideo();
    // Stops the poll and ends the player: player released, state Closed.
    void Close();

    void Play();
    void Pause();
    void Stop();
    // Absolute exact seek to `target` (negative = 0) keeping the play state. 0 or the mpv error
    // code.
    int SeekTo(MediaTime target);
    // Relative exact seek by `seconds` (negative: back) keeping the play state, within the file.
    int SeekBy(double seconds);
    // One video frame forward or back; playback pauses first, as in mpv.
    void StepFrame(bool forward);
    // Plays the audio track with this stream index (the stream's index in the file, the number
    // the conversion selects a stream by); false when the file has none such.
    bool SelectAudioTrack(int streamIndex);

    // Reads the length and the current position, stops at the end of the file, and posts
    // positionPolled(). Runs on the poll timer ("positionPoll", a child of the player).
    void PollPosition();
    // Handles mpv's waiting events; the end of the file runs the stop sequence.
    void DrainEvents();

    PlayState State() const { return state_; }
    // A player exists: from Create until Close.
    bool HasPlayer() const { return mpv_ != nullptr; }
    // True after ReadTracks for a file without video, and after Close.
    bool IsAudioOnly() const { return audioOnly_; }
    // Native size of the video; invalid without video or when the player did not tell it.
    QSize VideoSize() const { return videoSize_; }
    // The stream index of the audio track the player says it plays, as of its last report; -1:
    // none, or none said yet.
    int PlayingAudioStream() const { return playingAudioStream_; }
    // Positions as of the last poll, 0 before the first.
    MediaTime PolledPosition() const { return current_; }
    MediaTime PolledLength() const { return length_; }
    // The file's duration as probed when it was opened. A file that states none (Matroska or
    // WebM written to a pipe) gets from the player only the end of what it has read so far, which
    // grows while it plays: the polled length is never taken below this one.
    void SetProbedLength(MediaTime length) { probedLength_ = length; }
    // The position of playback at this moment, playing or paused, and the target of a seek just
    // asked for; the polled position when the player cannot tell. Asks the player and waits for
    // its answer: for the user's presses (marks, relative seeks), not for anything on a timer.
    MediaTime LivePosition() const;
    // The same as the player last reported it, without asking: for what follows playback on a
    // timer (the timeline's playhead).
    MediaTime ReportedPosition() const;

  signals:
    // The file of Open plays (paused at its start).
    void opened();
    // The file of Open could not be played, and the player is closed. `unplayable`: the player
    // has nothing to play in it (else a failed call was signalled).
    void openFailed(bool unplayable);
    // The load started by Load or ReloadWithVideo has ended: 0 once the file is loaded, else mpv's
    // negative error code; MPV_ERROR_NOTHING_TO_PLAY from a file that has only video: show its
    // surface and call ReloadWithVideo.
    void loaded(int result);
    // Posted after each position poll: the polled position and length.
    void positionPolled(tarvex::MediaTime position, tarvex::MediaTime length);
    // Play, Pause, Stop or the end of the file changed the play state.
    void stateChanged();
    // Playback reached the end of the file and stopped at its start.
    void endOfFile();
    // An mpv call failed while setting the player up: its error code and the call.
    void callFailed(int code, const QString& call);
    // The loaded file cannot be played, or its sound cannot: the player ended it with an error, or
    // its audio output did not start (`reason` says which, in mpv's words). Said once when it
    // happens, and again on each Play of a sound file, which then has nothing to play.
    void playbackFailed(const QString& reason);

  private:
    struct MpvDeleter {
        void operator()(mpv_handle* mpv) const;
    };

    // An audio track of the loaded file: the stream's index in the file and the player's number.
    struct TrackId {
        int streamIndex = -1;
        std::int64_t mpvId = -1;
    };

    static void OnWakeup(void* context);
    // The steps of Open after the load.
    void OnOpeningLoaded(int result);
    void FinishOpening();
    // `unplayable`: the player has nothing to play in the file.
    void EndOpening(bool ok, bool unplayable = false);
    int Fail(int code, const QString& call);
    // The outcome of a load from one of mpv's events; none when the event says nothing of it. A
    // load ends with the first restart of playback after the file has loaded, once the audio
    // output is up or has failed, or with an end of the file.
    std::optional<int> LoadOutcome(const mpv_event& event);
    // Keeps a reported change of the position, the length or the audio track: true; false for the
    // other watched properties, which only wake the check for the end of the file.
    bool TakeWatchedChange(const mpv_event_property& change);
    int SetPaused(bool paused);
    void SetState(PlayState state);
    void StopAtEndOfFile();
    // From the load's end on: an end of the file with an error, or a first restart of playback
    // with an audio track and no audio output, means the sound cannot be played.
    void CheckSound(const mpv_event& event);
    std::int64_t TrackCount() const;
    bool HasAudioTrack() const;
    bool HasAudioOutput() const;

    QByteArray path_;
    bool loading_ = false;
    bool fileLoaded_ = false;
    bool soundChecked_ = false;
    QString playbackFailure_;
    PlayState state_ = PlayState::Closed;
    bool audioOnly_ = true;
    QSize videoSize_;
    std::vector<TrackId> audioTracks_;
    int playingAudioStream_ = -1;
    QString mediaPath_;
    bool opening_ = false;
    bool reloadingWithVideo_ = false;
    int audioStreamToSelect_ = -1;
    MediaTime current_ = 0;
    MediaTime length_ = 0;
    MediaTime probedLength_ = 0;
    // The target of a seek that the player has not finished yet: until it has, mpv still reports
    // the position from before it.
    std::optional<MediaTime> seekTarget_;
    // The player's latest reports of the properties Start watches.
    struct Watched {
        std::optional<double> position;
        std::optional<double> duration;
    } watched_;
    QTimer pollTimer_{this};
    std::unique_ptr<mpv_handle, MpvDeleter> mpv_;
};

}  // namespace tarvex
