#include "app/preview_host.h"

#include <QWidget>
#include <QWindow>

#include "media/window_places.h"
#include "preview/preview_window.h"

namespace tarvex {

PreviewHost::PreviewHost(MediaSession& media, SettingsStore& settings)
    : media_(media), settings_(settings) {
    media_.SetVideoHost(this);
}

PreviewHost::~PreviewHost() {
    media_.SetVideoHost(nullptr);
}

std::int64_t PreviewHost::HostVideo(PreviewPlayer& player) {
    window_ = std::make_unique<PreviewWindow>(mainWindow_, player);
    PreviewWindow* window = window_.get();
    // Posted, with the window as their context: a request still on its way when the window goes
    // is dropped with it.
    connect(
        window, &PreviewWindow::closeMediaRequested, window, [this] { media_.Close(); },
        Qt::QueuedConnection);
    connect(
        window, &PreviewWindow::mediaDropped, window,
        [this](const QString& path) { media_.Open(path); }, Qt::QueuedConnection);
    connect(window, &PreviewWindow::startMarkRequested, &media_, &MediaSession::MarkStartHere);
    connect(window, &PreviewWindow::endMarkRequested, &media_, &MediaSession::MarkEndHere);
    connect(window, &PreviewWindow::audioTrackChosen, &media_, &MediaSession::ChooseAudioStream);
    connect(window, &PreviewWindow::messageRaised, this, &PreviewHost::messageRaised);
    window->SetRememberedPlace(RememberedPreviewPlace(settings_));
    window->SetAudioTracks(media_.AudioTracks(), media_.AudioStream());
    return window->VideoSurface();
}

void PreviewHost::ReleaseVideo() {
    if (window_ == nullptr)
        return;
    RememberPreviewPlace(settings_, window_->PlaceToRemember());
    window_->Close();
    window_.reset();
    // The preview's click may have kept the main window above every program's; without a
    // preview there is nothing to keep it above.
    if (mainWindow_ != nullptr && mainWindow_->windowHandle() != nullptr)
        mainWindow_->windowHandle()->setFlag(Qt::WindowStaysOnTopHint, false);
}

}  // namespace tarvex
