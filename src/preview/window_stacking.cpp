#include "preview/window_stacking.h"

#include <QWidget>
#include <QWindow>

namespace tarvex {

void ShowWindowInPlace(QWidget* widget) {
    if (!widget->isVisible()) {
        // A dialog that shows without having been moved centres itself anew, away from the place
        // the window manager or the user gave it.
        widget->setAttribute(Qt::WA_Moved);
        widget->show();
    }
}

void SetMinimized(QWidget* widget, bool minimized) {
    const Qt::WindowStates state = widget->windowState();
    const Qt::WindowStates wanted =
        minimized ? state | Qt::WindowMinimized : state & ~Qt::WindowMinimized;
    if (wanted != state) {
        widget->setWindowState(wanted);
    }
}

void SetStaysOnTop(QWidget* widget, bool onTop) {
    QWindow* window = widget->windowHandle();
    if (window == nullptr || widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) {
        return;
    }
    window->setFlag(Qt::WindowStaysOnTopHint, onTop);
    // The widget's own copy of the flags follows without a word to the window system: where the
    // two differ, the widget's next show re-creates its native window.
    widget->overrideWindowFlags(widget->windowFlags().setFlag(Qt::WindowStaysOnTopHint, onTop));
}

}  // namespace tarvex
