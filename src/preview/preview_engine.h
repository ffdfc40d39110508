// The preview's player without any window: one media file in libmpv, its transport, its audio
// tracks and its position, polled on a timer. The video reaches a screen through the render
// context, which a video surface creates with its OpenGL context current.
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

#include "core/audio_track.h"
#include "core/media_time.h"

struct mpv_event;
struct mpv_handle;
struct mpv_render_context;

namespace tarvex {

// An audio track of the loaded file as the player lists it.
struct PreviewAudioTrack {
    // The player's own number of the track.
    int mpvId = -1;
    // `info.streamIndex` is the stream's index in the file, the same number the conversion
    // selects a stream by.
    AudioTrackInfo info;
};

class PreviewEngine : public QObject {
    Q_OBJECT
  public:
    enum class PlayState { Stopped, Paused, Running, Closed };

    // Resolves the OpenGL functions of the current context for the render context.
    using ProcAddressResolver = void* (*)(void* context, const char* name);

    explicit PreviewEngine(std::chrono::milliseconds pollInterval = std::chrono::seconds(1),
                           QObject* parent = nullptr);
    ~PreviewEngine() override;

    // Creates the player, which plays nothing until Play and has its video off: video can only
    // start once a render context exists. 0, or the failing call's negative mpv error code, which
    // is signalled.
    int Create();
    // Starts loading `path` into the created player, paused at its start; loaded() tells the
    // outcome. 0, or mpv's negative error code when the load could not even start (then nothing
    // is signalled).
    int Load(const QString& path);
    // Starts loading the file again with the video on, as Load does.
    int ReloadWithVideo();
    // A load has started and its outcome has not come yet.
    bool IsLoading() const { return loading_; }
    // Reads the loaded file's tracks: video, its size, and the audio tracks. False when the file
    // has neither sound nor video.
    bool ReadTracks();
    // Watches the player for the end of the file and starts the position poll. 0 or the mpv error
    // code, which is signalled.
    int Start();
    // Turns the video on once the render context exists. 0 or the mpv error code, which is
    // signalled.
    int EnableVideo();
    // Stops the poll and ends the player: render context and player released, state Closed.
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
    // Plays the audio track with this stream index; false when the file has none such.
    bool SelectAudioTrack(int streamIndex);

    // Reads the length and the current position, stops at the end of the file, and posts
    // positionPolled(). Runs on the poll timer.
    void PollPosition();
    // Handles mpv's waiting events; the end of the file runs the stop sequence.
    void DrainEvents();

    // The render context for the current OpenGL context; 0 or the mpv error code.
    int CreateRenderContext(ProcAddressResolver resolver);
    // Frees the render context; the OpenGL context it was made in must be current.
    void FreeRenderContext();
    bool HasRenderContext() const { return renderContext_ != nullptr; }
    // Draws the current frame into the framebuffer object `fbo` of the current OpenGL context.
    void RenderFrame(int fbo, int width, int height);

    PlayState State() const { return state_; }
    // A player exists: from Create until Close.
    bool HasPlayer() const { return mpv_ != nullptr; }
    // True after ReadTracks for a file without video, and after Close.
    bool IsAudioOnly() const { return audioOnly_; }
    // Native size of the video; invalid without video or when the player did not tell it.
    QSize VideoSize() const { return videoSize_; }
    const std::vector<PreviewAudioTrack>& AudioTracks() const { return audioTracks_; }
    // The stream index of the track playing; -1: none.
    int AudioStreamIndex() const { return audioStreamIndex_; }
    // Positions as of the last poll, 0 before the first.
    MediaTime PolledPosition() const { return current_; }
    MediaTime PolledLength() const { return length_; }
    // The file's duration as probed when it was opened. A file that states none (Matroska or
    // WebM written to a pipe) gets from the player only the end of what it has read so far, which
    // grows while it plays: the polled length is never taken below this one.
    void SetProbedLength(MediaTime length) { probedLength_ = length; }
    // The position of playback at this moment, playing or paused, and the target of a seek just
    // asked for; the polled position when the player cannot tell.
    MediaTime LivePosition() const;
    const QTimer& PollTimer() const { return pollTimer_; }
    // The player itself, for reading its properties; null while none is loaded.
    mpv_handle* Handle() const { return mpv_.get(); }

  signals:
    // The load started by Load or ReloadWithVideo has ended: 0 once the file is loaded, else mpv's
    // negative error code; MPV_ERROR_NOTHING_TO_PLAY from a file that has only video: create the
    // render context and call ReloadWithVideo.
    void loaded(int result);
    // Posted after each position poll.
    void positionPolled();
    // Play, Pause, Stop or the end of the file changed the play state.
    void stateChanged();
    // Playback reached the end of the file and stopped at its start.
    void endOfFile();
    // An mpv call failed while setting the player up: its error code and the call.
    void callFailed(int code, const QString& call);
    // The render context has a new frame to draw.
    void frameReady();

  private:
    struct MpvDeleter {
        void operator()(mpv_handle* mpv) const;
    };
    struct RenderContextDeleter {
        void operator()(mpv_render_context* render) const;
    };

    static void OnWakeup(void* context);
    static void OnRenderUpdate(void* context);
    int Fail(int code, const QString& call);
    int LoadFile();
    // The outcome of a load from one of mpv's events; none when the event says nothing of it.
    static std::optional<int> LoadOutcome(const mpv_event& event);
    int SetPaused(bool paused);
    void SetState(PlayState state);
    void StopAtEndOfFile();

    QByteArray path_;
    bool loading_ = false;
    PlayState state_ = PlayState::Closed;
    bool audioOnly_ = true;
    QSize videoSize_;
    std::vector<PreviewAudioTrack> audioTracks_;
    int audioStreamIndex_ = -1;
    MediaTime current_ = 0;
    MediaTime length_ = 0;
    MediaTime probedLength_ = 0;
    // The target of a seek that the player has not finished yet: until it has, mpv still reports
    // the position from before it.
    std::optional<MediaTime> seekTarget_;
    QTimer pollTimer_;
    // Declared after the player so that it is destroyed first: a render context must never
    // outlive its player.
    std::unique_ptr<mpv_handle, MpvDeleter> mpv_;
    std::unique_ptr<mpv_render_context, RenderContextDeleter> renderContext_;
};

}  // namespace tarvex
