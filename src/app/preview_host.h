// The preview window of the open file's player: made when the model makes a player, placed
// beside the main window where it was last, and gone before the player is. The window hosts the
// player's video and gives it the window's keys and menu; what it asks of the file (marks, a
// track, closing, a dropped file) goes to the model.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>

#include "media/media_session.h"


namespace tarvex {

class PreviewWindow;
class SettingsStore;

class PreviewHost : public QObject, public VideoHost {
    Q_OBJECT
  public:
    // Hosts the video of `media`'s players from now on; the window's place is kept in
    // `settings`. Both outlive the host.
    PreviewHost(MediaSession& media, SettingsStore& settings);
    // Ends the video of a player still playing: the model releases it.
    ~PreviewHost() override;
    PreviewHost(const PreviewHost&) = delete;
    PreviewHost& operator=(const PreviewHost&) = delete;

    // The window the preview is placed beside and keeps above or below; null: none.
    void SetMainWindow(QWidget* window) { mainWindow_ = window; }
    // The preview of the open file; null when there is none.
    PreviewWindow* Window() const { return window_.get(); }

    std::int64_t HostVideo(PreviewPlayer& player) override;
    void ReleaseVideo() override;

  signals:
    // The preview asks to tell the user `text` under `caption`.
    void messageRaised(const QString& text, const QString& caption);

  private:
    MediaSession& media_;
    SettingsStore& settings_;
    QPointer<QWidget> mainWindow_;
    std::unique_ptr<PreviewWindow> window_;
};

}  // namespace tarvex
