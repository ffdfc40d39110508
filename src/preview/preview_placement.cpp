#include "preview/preview_placement.h"

namespace tarvex {

QRect InitialPreviewRect(const QRect& workArea, const QRect& mainWindow) {
    const int left = workArea.left() + 100;
    const int top = workArea.top() + 5;
    const int right = workArea.left() + (4 * (mainWindow.top() - workArea.top() - 5)) / 3;
    const int bottom = mainWindow.top();
    return QRect(left, top, right - left, bottom - top);
}

QSize FitIntoArea(const QSize& size, const QSize& area) {
    if (size.isEmpty() || area.isEmpty() ||
        (size.width() <= area.width() && size.height() <= area.height())) {
        return size;
    }
    return size.scaled(area, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QRect MoveIntoArea(const QRect& window, const QRect& area) {
    QRect moved = window;
    if (moved.right() > area.right())
        moved.moveRight(area.right());
    if (moved.bottom() > area.bottom())
        moved.moveBottom(area.bottom());
    if (moved.left() < area.left())
        moved.moveLeft(area.left());
    if (moved.top() < area.top())
        moved.moveTop(area.top());
    return moved;
}

QRect FullScreenVideoRect(const QSize& videoSize, const QSize& screen) {
    const int cx = screen.width();
    const int cy = screen.height();
    // Without a size there is no aspect ratio to keep (and the float division below would give a
    // value that cannot be converted to int).
    if (videoSize.width() <= 0 || videoSize.height() <= 0) {
        return QRect(0, 0, cx, cy);
    }
    const int w = 10 * videoSize.width();
    const int h = 10 * videoSize.height();
    if (w <= cx && h <= cy) {
        return QRect((cx - w) / 2, (cy - h) / 2, w, h);
    }
    // Single-precision ratios, double-precision products, as the placement has always computed.
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    const float scaleX = static_cast<float>(cx) / static_cast<float>(w);
    const float scaleY = static_cast<float>(cy) / static_cast<float>(h);
    const bool fitWidth = (w > cx && h <= cy) || (w > cx && h > cy && scaleX < scaleY);
    if (fitWidth) {
        const int fittedHeight =
            static_cast<int>(static_cast<double>(static_cast<float>(cx)) / aspect);
        const int top = (cy - fittedHeight) / 2;
        return QRect(0, top, cx, cy - 2 * top);
    }
    const int fittedWidth = static_cast<int>(static_cast<double>(static_cast<float>(cy)) * aspect);
    const int left = (cx - fittedWidth) / 2;
    return QRect(left, 0, cx - 2 * left, cy);
}

}  // namespace tarvex
