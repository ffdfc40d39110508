// The surface the preview's video is shown on: a native window of its own, into which the player
// draws from its own threads, so that no picture is ever drawn on the GUI thread.
#pragma once

#include <QWidget>
#include <cstdint>

namespace tarvex {

class VideoWidget : public QWidget {
    Q_OBJECT
  public:
    explicit VideoWidget(QWidget* parent);

    // The window system's id of the surface, made on the first call; the player draws into a
    // window of its own made inside it.
    std::int64_t SurfaceId();
};

}  // namespace tarvex
