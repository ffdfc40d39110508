// The preview window: hosts the player's video in a top-level window of its own, with a context
// menu, full screen and the left-click toggles. The opening and the playing are the player's
// (PreviewPlayer); the window shows itself once the player has opened the file.
#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/audio_track.h"
#include "preview/preview_player.h"
#include "preview/video_widget.h"

class QAction;
class QMenu;

namespace tarvex {

// Commands of the preview's context menu (menu 129), carried by its items as their data.
inline constexpr int IDM_PREVIEW_PLAY = 32771;
inline constexpr int IDM_PREVIEW_PAUSE = 32772;
inline constexpr int IDM_PREVIEW_STOP = 32773;
inline constexpr int IDM_PREVIEW_CLOSE = 32774;
inline constexpr int IDM_PREVIEW_FULL_SCREEN = 32775;
inline constexpr int IDM_PREVIEW_NORMAL_SIZE = 32776;
// The "Audio track" submenu; its items carry this plus the track's stream index.
inline constexpr int IDM_PREVIEW_AUDIO_TRACK_FIRST = 33000;

// A full-screen cursor is hidden once this long has passed without mouse activity.
inline constexpr std::uint32_t kCursorIdleLimitMs = 100000;

// Periods and the clock of the preview, replaceable so tests need not wait for them.
struct PreviewTimings {
    std::chrono::milliseconds cursorCheckInterval{50000};
    // Milliseconds that wrap around like a 32-bit tick count; empty: a monotonic clock.
    std::function<std::uint32_t()> clock;
};

class PreviewWindow : public QWidget {
    Q_OBJECT
  public:
    // `mainWindow` is the placement reference and the window that left clicks raise or hide.
    // Hosts `player`'s video and gives it the window's keys and menu; the player belongs to the
    // open file and outlives the window.
    PreviewWindow(QWidget* mainWindow, PreviewPlayer& player, PreviewTimings timings = {});
    // Closes the preview first when the owner has not.
    ~PreviewWindow() override;

    // The native window the player draws the video into (PreviewPlayer::Open's surface). The
    // window shows itself once the player has opened the file, at the video's size (a file
    // without video keeps it hidden); a file that cannot be played closes it.
    std::int64_t VideoSurface();
    // Ends the preview: window hidden, video surface gone, player released, state Closed.
    void Close();

    PreviewPlayer& Player() { return player_; }
    const PreviewPlayer& Player() const { return player_; }

    // The open file's audio tracks, listed by the Audio track menu, and the one chosen.
    void SetAudioTracks(std::vector<AudioTrackInfo> tracks, int chosenStream);

    // The preview's keys, as players have them: Space, Left/Right (Shift: finer), comma and
    // period, Home, I and O, F. True when the key was one of them.
    bool HandleKey(const QKeyEvent& key);

    // Where the preview goes when it opens, as PlaceToRemember gave it: the frame's top-left
    // corner and the client size, into which the video is fitted with its aspect. Ignored when
    // empty or off every screen.
    void SetRememberedPlace(const QRect& place) { rememberedPlace_ = place; }
    // The windowed place of a shown preview (the one before full screen); empty without video.
    QRect PlaceToRemember() const;
    // The main window had to be left above the preview: there was no room beside it.
    bool IsMainWindowKeptAbove() const { return mainWindowAbove_; }

    // Sizes the window to the video's size scaled by multiplier / divider, leaving full screen
    // first; 0 or a negative error code.
    int ShowAtVideoSize(int multiplier, int divider);
    bool EnterFullScreen();
    bool LeaveFullScreen();
    bool SwitchFullScreen();
    // Hides the full-screen cursor after kCursorIdleLimitMs without mouse activity; runs on the
    // cursor timer.
    void CheckCursorIdle();

    // The context menu, its items in order, each carrying its command as data.
    QMenu* ContextMenu() const { return contextMenu_; }
    QMenu* AudioTrackMenu() const { return audioTrackMenu_; }
    // Checks "Full screen" in full screen, greys the items the play state rules out and lists the
    // file's audio tracks.
    void PrepareContextMenu();

    // The video is shown in the window (a file without video keeps it hidden).
    bool IsVideoShown() const { return videoShown_; }
    bool IsFullScreenShown() const { return fullScreen_; }
    // In full screen: the main window is shown, so the next left click hides it.
    bool IsMainWindowShown() const { return mainShown_; }
    bool IsCursorHidden() const { return cursorHidden_; }
    // The video surface; null once closed.
    VideoWidget* Video() const { return video_; }

    // The file name part of a path: after the last slash or backslash.
    static QString FileNameFromPath(const QString& path);
    // The windowed left click alternates between raising the preview (true) and making the main
    // window stay on top (false). Process-wide, starts true and carries over from one preview
    // to the next.
    static bool RaisePreviewNext();
    static void SetRaisePreviewNext(bool raisePreview);

  signals:
    // Posted when the user closes the preview window: the main window closes the media.
    void closeMediaRequested();
    // Posted when a file is dropped on the preview window: the main window opens it.
    void mediaDropped(const QString& path);
    // The I and O keys: the main window takes the start or the end mark, as its buttons do.
    void startMarkRequested();
    void endMarkRequested();
    // The user chose another audio track from the menu.
    void audioTrackChosen(int streamIndex);
    // Something went wrong that the user is told of: the text and the caption of the message.
    // The preview shows no message itself.
    void messageRaised(const QString& text, const QString& caption);

  protected:
    // Watches the main window's size: a window grown by a font or a language moves the preview.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void BuildContextMenu();
    void ShowContextMenu(const QPoint& globalPos);
    void ReportFailedCall(int code, const QString& call);
    // Shows the window for the file the player has opened.
    void ShowOpenedFile();
    void OnStateChanged();
    void RefreshTitle();
    // The work area of the main window's screen.
    QRect WorkArea() const;
    // The window manager's frame around the client area.
    QMargins FrameMargins() const;
    // Sizes and places the window for its video: at the remembered place when that is on a
    // screen, else beside the main window.
    void PlaceForVideo();
    // Moves the shown preview off the main window where the work area has room for both.
    void KeepApartFromMainWindow();
    // Places the window again once the window manager has framed it, if the frame differs from
    // the one allowed for: on each move, and on the frame timer, which gives up after
    // kFrameChecks ticks (no window manager frames it) or at the user's first click or key in
    // the window, which takes it where it is.
    void PlaceAgainOnceFramed();
    void PlaceAgainIfFramed();
    static constexpr int kFrameChecks = 100;
    QSize ScreenSize() const;
    // Lays the video over the client area, or where the full-screen placement puts it.
    void FitVideoToClient();
    void SetCursorVisible(bool visible);
    // The left click in the window.
    void ToggleFrontWindow();
    std::uint32_t Now() const;

    PreviewPlayer& player_;
    PreviewTimings timings_;
    QPointer<QWidget> mainWindow_;
    QPointer<VideoWidget> video_;
    std::vector<AudioTrackInfo> audioTracks_;
    int chosenAudioStream_ = -1;
    bool videoShown_ = false;
    bool fullScreen_ = false;
    bool mainShown_ = true;
    bool cursorHidden_ = false;
    // Escape went down in this window (not in its menu) and has not come up yet.
    bool escapePressedHere_ = false;
    QRect savedGeometry_;
    QRect rememberedPlace_;
    bool mainWindowAbove_ = false;
    QMargins placedWithFrame_;
    QTimer frameTimer_;
    // Runs KeepApartFromMainWindow once the main window's change of size has ended, its move back
    // into the work area included.
    QTimer apartTimer_;
    int frameChecks_ = 0;
    std::uint32_t lastActivity_ = 0;
    // Runs from entering full screen until leaving it or Stop ("cursorCheck", a child).
    QTimer cursorTimer_{this};

    QMenu* contextMenu_ = nullptr;
    QAction* fullScreenAction_ = nullptr;
    QAction* normalSizeAction_ = nullptr;
    QAction* playAction_ = nullptr;
    QAction* pauseAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    QMenu* audioTrackMenu_ = nullptr;
    QAction* closeAction_ = nullptr;
};

}  // namespace tarvex
