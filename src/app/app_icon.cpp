/*
 * Draws the icon in fractions of its side, so one routine serves any size; MakeApplicationIcon
 * runs it on transparent pixmaps and gathers them into one QIcon.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>

namespace tarvex {

void PaintApplicationIcon(QPainter& painter, int size) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1f, 0x5f, 0x8f));
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
    // A sound wave between two marks.
    QPainterPath wave;
    wave.moveTo(size * 0.12, size * 0.5);
    // Four arcs, each 0.19 of the side wide, run from 0.12 to 0.12 + 4 * 0.19 = 0.88, the places
    // of the two marks; odd ones bend up, even ones down.
    for (int i = 1; i <= 4; ++i) {
        const double x = size * (0.12 + 0.19 * i);
        wave.quadTo(x - size * 0.095, size * (i % 2 ? 0.15 : 0.85), x, size * 0.5);
    }
    painter.setPen(QPen(Qt::white, std::max(1.0, size / 14.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(wave);
    painter.setPen(QPen(QColor(0xff, 0xc8, 0x3c), std::max(1.0, size / 16.0)));
    painter.drawLine(QPointF(size * 0.12, size * 0.1), QPointF(size * 0.12, size * 0.9));
    painter.drawLine(QPointF(size * 0.88, size * 0.1), QPointF(size * 0.88, size * 0.9));
}

QIcon MakeApplicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        PaintApplicationIcon(painter, size);
        // Ends painting before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace tarvex
