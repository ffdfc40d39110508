// The preview player: plays the opened media file with libmpv in a top-level window of its own,
// with a context menu, full screen and the left-click toggles, and reports its position to the
// main window once a second.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "convert/wave_format.h"

class QEvent;
class QKeyEvent;
class QMenu;
class QWidget;
struct mpv_handle;

namespace tarvex {

class CVideoWidget;

// Commands of the preview's context menu (menu 129).
inline constexpr int IDM_PREVIEW_PLAY = 32771;
inline constexpr int IDM_PREVIEW_PAUSE = 32772;
inline constexpr int IDM_PREVIEW_STOP = 32773;
inline constexpr int IDM_PREVIEW_CLOSE = 32774;
inline constexpr int IDM_PREVIEW_FULL_SCREEN = 32775;
inline constexpr int IDM_PREVIEW_NORMAL_SIZE = 32776;
// The "Audio track" submenu; its items carry this plus the track's stream index.
inline constexpr int IDM_PREVIEW_AUDIO_TRACK_FIRST = 33000;

// An audio track of the loaded file as the player lists it.
struct PreviewAudioTrack {
    int mpvId = -1;
    // The stream's index in the file, the same number the conversion selects a stream by.
    int streamIndex = -1;
    QString language;
    QString title;
    QString codec;
    int channels = 0;
    int sampleRate = 0;
};

// A full-screen cursor is hidden once this long has passed without mouse activity.
inline constexpr std::uint32_t kCursorIdleLimitMs = 100000;

// The windowed left click alternates between raising the preview (1) and making the main window
// stay on top (0). Process-wide, starts at 1 and carries over from one player to the next.
extern int g_bRaisePreviewNext;

// Periods and the clock of the player, replaceable so tests need not wait for them.
struct PreviewTimings {
    std::chrono::milliseconds pollInterval{1000};
    std::chrono::milliseconds cursorCheckInterval{50000};
    // Milliseconds that wrap around like a 32-bit tick count; empty: a monotonic clock.
    std::function<std::uint32_t()> clock;
};

class CPreviewPlayer : public QObject {
    Q_OBJECT
  public:
    enum PlayState { Stopped = 0, Paused = 1, Running = 2, Closed = 3 };

    // `pMainWindow` is the placement reference, the receiver of the player's reports and the
    // window that left clicks raise or hide. The player starts Closed; set m_szMediaPath and call
    // OpenPreview once.
    explicit CPreviewPlayer(QWidget* pMainWindow, PreviewTimings timings = {});
    // Closes the player first when the owner has not.
    ~CPreviewPlayer() override;

    // Opens m_szMediaPath: creates the window, loads the file paused at its start, shows the window
    // at the video's size (or keeps it hidden for a file without video) and starts the position
    // poll. False after a failure, which has been reported and has closed the player.
    bool OpenPreview();
    // Loads `path` into a new mpv player; 0 or the failing mpv call's negative error code.
    int BuildGraph(const QString& path);
    // Sets m_bAudioOnly and m_videoSize from the loaded file's tracks. False when the file has
    // neither sound nor video.
    bool DetectVideo();

    void Play();
    void Pause();
    void Stop();
    // Absolute seek to `target` (100 ns units, negative = 0) keeping the play state. 0 or the mpv
    // error code.
    int SeekTo(REFERENCE_TIME target);
    // Plays the audio track with this stream index; false when the file has none such.
    bool SelectAudioTrack(int streamIndex);
    // "2: ger, Commentary, aac, 2 ch, 48000 Hz": the number counts the audio tracks from 1; empty
    // parts are left out.
    static QString AudioTrackLabel(const PreviewAudioTrack& track, int number);
    // Relative exact seek by `seconds` (negative: back), keeping the play state.
    int SeekBy(double seconds);
    // One video frame forward or back; playback pauses first, as in mpv.
    void StepFrame(bool forward);
    // The preview's keys, as players have them: Space, Left/Right (Shift: finer), comma and
    // period, Home, I and O, F. True when the key was one of them.
    bool HandleKey(const QKeyEvent& key);
    // Reads the stop and current positions into m_rtStop and m_rtCurrent and posts
    // positionPolled(). Run once a second.
    void PollPosition();
    // The position of playback at this moment, playing or paused, and the target of a seek just
    // asked for; m_rtCurrent when the player cannot tell. m_rtCurrent is left as it is.
    REFERENCE_TIME LivePosition() const;
    // Handles mpv's waiting events; the end of the file runs the stop sequence.
    void DrainGraphEvents();
    // Runs the stop sequence when playback has reached the end of the file.
    void StopAtEndOfStream();
    void RefreshTitle();
    // Ends the player: window destroyed, mpv released, state Closed.
    void ClosePreview();
    void ReleaseGraph();

    // The file name part of a path: after the last slash or backslash.
    static QString FileNameFromPath(const QString& path);

    // The preview window.
    bool CreatePreviewWindow();
    QRect ComputeInitialRect() const;
    // Sizes the window to the video's size scaled by nMultiplier / nDivider, leaving full screen
    // first; 0 or a negative error code.
    int InitVideoWindow(int nMultiplier, int nDivider);
    // Lays the video over the client area, or where the full-screen placement puts it.
    void FitVideoToClient();
    bool EnterFullScreen();
    bool LeaveFullScreen();
    bool SwitchFullScreen();
    void SetCursorVisible(bool bShow);
    // Timer 1: hides the full-screen cursor after kCursorIdleLimitMs without mouse activity.
    void CheckCursorIdle();
    // The left click in the window.
    void ToggleFrontWindow();
    void ShowContextMenu(const QPoint& globalPos);
    // Menu 129's popup with its items in order, each carrying its command id as data.
    static QMenu* CreateContextMenu(QWidget* parent);
    // Checks "Full screen" in full screen and greys the items the play state rules out.
    void PrepareContextMenu(QMenu* menu) const;
    void OnPreviewCommand(int nCommand);
    void DestroyPreviewWindow();
    // A failure message with the caption "Message".
    static void ShowMessage(const QString& text);

    // Main window and window.
    QPointer<QWidget> m_hwndMain;
    QPointer<QWidget> m_hwndPreview;
    QPointer<CVideoWidget> m_pVideo;
    bool m_bWindowCreated = false;
    int m_bWindowShown = 0;
    int m_bFullScreen = 0;
    QRect m_rcSaved;
    int m_bMainShown = 1;
    std::uint32_t m_dwLastActivity = 0;
    // 0 while the cursor shows, -1 while it is hidden.
    int m_nCursorCount = 0;

    // Playback.
    QString m_szMediaPath;
    PlayState m_state = Closed;
    int m_bAudioOnly = 0;
    mpv_handle* m_mpv = nullptr;
    // Native size of the video; invalid without video.
    QSize m_videoSize;
    // The file's audio tracks, and the stream index of the one playing (-1: none). Set
    // m_nInitialAudioStream before OpenPreview to start on that track.
    std::vector<PreviewAudioTrack> m_audioTracks;
    int m_audioStreamIndex = -1;
    int m_nInitialAudioStream = -1;
    // Positions as of the last poll, 0 before the first.
    REFERENCE_TIME m_rtCurrent = 0;
    REFERENCE_TIME m_rtStop = 0;
    // The target of a seek that the player has not finished yet: until it has, mpv still reports
    // the position from before it.
    std::optional<REFERENCE_TIME> m_rtSeekTarget;

    // Timer 2, the position poll, runs while the window exists; timer 1, the full-screen cursor
    // check, from entering full screen until leaving it or Stop.
    QTimer m_pollTimer;
    QTimer m_cursorTimer;

  signals:
    // Posted after each position poll (WM_PREVIEW_POSITION).
    void positionPolled();
    // Posted when the user closes the preview window: the main window closes the media
    // (command 1015, IDC_BUTTON_CLOSE).
    void closeMediaRequested();
    // Posted when a file is dropped on the preview window: the main window opens it.
    void mediaDropped(const QString& path);
    // The I and O keys: the main window takes the start or the end mark, as its buttons do.
    void startMarkRequested();
    void endMarkRequested();
    // The user chose another audio track from the menu.
    void audioTrackChosen(int streamIndex);

  protected:
    // The preview window's procedure, for the window and the video drawn on it.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static void OnMpvWakeup(void* context);
    std::uint32_t Now() const;
    int SetPaused(bool bPaused);
    int WaitForFileLoaded();
    QSize ScreenSize() const;

    PreviewTimings m_timings;
};

}  // namespace tarvex
