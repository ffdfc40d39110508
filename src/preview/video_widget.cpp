#include "preview/video_widget.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPalette>
#include <cstdlib>

namespace tarvex {

VideoWidget::VideoWidget(QWidget* parent) : QWidget(parent) {
    // A window of its own for the player to draw in; the window around it stays Qt's.
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    // Black until the player's first picture, and wherever its picture leaves room.
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::black);
    setPalette(background);
    setAutoFillBackground(true);
}

std::int64_t VideoWidget::SurfaceId() {
    const WId id = winId();
    // The player checks the window over a connection of its own: the server must have made it
    // by then, or the player opens a window of its own on the desktop.
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        xcb_connection_t* connection = x11->connection();
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    return static_cast<std::int64_t>(id);
}

}  // namespace tarvex
