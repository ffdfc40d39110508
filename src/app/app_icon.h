// The application's icon, drawn rather than shipped.
#pragma once

#include <QIcon>

class QPainter;

namespace tarvex {

QIcon MakeApplicationIcon();
// Paints the icon's picture on a square of `size` pixels; also what the icon files installed for
// the desktop are made from.
void PaintApplicationIcon(QPainter& painter, int size);

}  // namespace tarvex
