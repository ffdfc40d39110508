#include "preview/seek_slider.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace tarvex {

CSeekSlider::CSeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

void CSeekSlider::SetHeld(int bHeld) {
    if (m_pbHeld) {
        *m_pbHeld = bHeld;
    }
}

// Only the left button works the slider. The others are taken here too: left unhandled, Qt
// would pass them on to the main window, whose right click opens its popup menu.
void CSeekSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    SetHeld(1);
    m_bLeftButtonDown = true;
    QSlider::mousePressEvent(event);
    update();
}

void CSeekSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    SetHeld(0);
    QSlider::mouseReleaseEvent(event);
    update();
    if (m_bLeftButtonDown) {
        m_bLeftButtonDown = false;
        emit released();
    }
}

void CSeekSlider::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

}  // namespace tarvex
