#include "preview/preview_placement.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace tarvex {

namespace {

QSize FrameExtent(const QMargins& frame) {
    return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

// The client of the video's aspect, never larger than the video, whose frame fits `room`.
QSize ClientFitting(const QSize& videoSize, const QSize& room, const QMargins& frame) {
    const QSize space = room - FrameExtent(frame);
    // A frame that uses up the room gives a default QSize, whose isEmpty() tells callers that
    // nothing fits.
    if (space.width() <= 0 || space.height() <= 0) {
        return {};
    }
    return FitIntoArea(videoSize, space);
}

// The narrowest picture a preview shrinks to for keeping off the main window; narrower, it would
// be of no use, and it takes the work area under the main window instead.
constexpr int kSmallestApartWidth = 240;

int Clamped(int value, int low, int high) {
    return std::max(low, std::min(value, high));
}

enum class Side { Above, Below, Left, Right };

// The free room on one side of the main window, inside the work area.
QRect RoomBeside(const QRect& work, const QRect& main, Side side) {
    switch (side) {
        case Side::Above:
            return {work.topLeft(), QPoint(work.right(), main.top() - 1)};
        case Side::Below:
            return {QPoint(work.left(), main.bottom() + 1), work.bottomRight()};
        case Side::Left:
            return {work.topLeft(), QPoint(main.left() - 1, work.bottom())};
        case Side::Right:
            return {QPoint(main.right() + 1, work.top()), work.bottomRight()};
    }
    return {};
}

struct Candidate {
    WindowPlacement placement;
    QSize client;
};

// The preview in the free room on one side of the main window, next to it and centred on it
// along the shared edge as far as the room allows.
std::optional<Candidate> BesideMainWindow(const QRect& work, const QSize& videoSize,
                                          const QRect& main, const QMargins& frame, Side side) {
    const QRect room = RoomBeside(work, main, side);
    if (room.width() <= 0 || room.height() <= 0) {
        return std::nullopt;
    }
    const QSize client = ClientFitting(videoSize, room.size(), frame);
    if (client.isEmpty()) {
        return std::nullopt;
    }
    const QSize outer = client + FrameExtent(frame);
    QPoint topLeft;
    if (side == Side::Above || side == Side::Below) {
        topLeft.setX(Clamped(main.center().x() - outer.width() / 2, room.left(),
                             room.right() + 1 - outer.width()));
        topLeft.setY(side == Side::Above ? room.bottom() + 1 - outer.height() : room.top());
    } else {
        topLeft.setY(Clamped(main.center().y() - outer.height() / 2, room.top(),
                             room.bottom() + 1 - outer.height()));
        topLeft.setX(side == Side::Left ? room.right() + 1 - outer.width() : room.left());
    }
    return Candidate{{QRect(topLeft, outer), main, false}, client};
}

qint64 Area(const QSize& size) {
    return static_cast<qint64>(size.width()) * size.height();
}

// The largest preview beside the main window, which may move to an edge of the work area for it.
std::optional<Candidate> LargestBeside(const QRect& workArea, const QSize& videoSize,
                                       const QRect& main, const QMargins& previewFrame) {
    // Where the main window is now comes first, so that it moves only for a larger preview.
    QList<QRect> mainPlaces{main};
    for (int edge = 0; edge < 4; ++edge) {
        QRect moved = main;
        switch (edge) {
            case 0:
                moved.moveBottom(workArea.bottom());
                break;
            case 1:
                moved.moveRight(workArea.right());
                break;
            case 2:
                moved.moveTop(workArea.top());
                break;
            default:
                moved.moveLeft(workArea.left());
                break;
        }
        mainPlaces.append(MoveIntoArea(moved, workArea));
    }
    std::optional<Candidate> best;
    for (const QRect& place : mainPlaces) {
        for (Side side : {Side::Above, Side::Below, Side::Left, Side::Right}) {
            const std::optional<Candidate> candidate =
                BesideMainWindow(workArea, videoSize, place, previewFrame, side);
            if (candidate && (!best || Area(candidate->client) > Area(best->client))) {
                best = candidate;
            }
        }
    }
    return best;
}

// No room for both: the preview takes the work area's top-left corner at its largest, the main
// window the opposite corner, above the preview.
WindowPlacement Overlapping(const QRect& workArea, const QSize& largest, const QRect& main,
                            const QMargins& previewFrame) {
    QRect corner = main;
    corner.moveBottomRight(workArea.bottomRight());
    return {QRect(workArea.topLeft(), largest.expandedTo(QSize(1, 1)) + FrameExtent(previewFrame)),
            MoveIntoArea(corner, workArea), true};
}

}  // namespace

WindowPlacement PlaceFirstPreview(const QRect& workArea, const QSize& videoSize,
                                  const QRect& mainWindow, const QMargins& previewFrame) {
    const QRect main = MoveIntoArea(mainWindow, workArea);
    const std::optional<Candidate> best = LargestBeside(workArea, videoSize, main, previewFrame);
    const QSize largest = ClientFitting(videoSize, workArea.size(), previewFrame);
    // Apart where the room beside is half of what the work area alone allows, or still of use.
    if (best && (2 * best->client.width() >= largest.width() ||
                 best->client.width() >= std::min(videoSize.width(), kSmallestApartWidth))) {
        return best->placement;
    }
    return Overlapping(workArea, largest, main, previewFrame);
}

WindowPlacement KeepApart(const QRect& workArea, const QRect& preview, const QRect& mainWindow,
                          const QMargins& previewFrame) {
    if (!preview.intersects(mainWindow)) {
        return {preview, mainWindow, false};
    }
    // The nearest place, at the preview's size, in the room on one of the main window's sides.
    std::optional<QRect> nearest;
    qint64 nearestDistance = 0;
    for (Side side : {Side::Above, Side::Below, Side::Left, Side::Right}) {
        const QRect room = RoomBeside(workArea, mainWindow, side);
        if (room.width() < preview.width() || room.height() < preview.height()) {
            continue;
        }
        const QPoint corner(
            Clamped(preview.left(), room.left(), room.right() + 1 - preview.width()),
            Clamped(preview.top(), room.top(), room.bottom() + 1 - preview.height()));
        const QPoint step = corner - preview.topLeft();
        const qint64 distance =
            static_cast<qint64>(step.x()) * step.x() + static_cast<qint64>(step.y()) * step.y();
        if (!nearest || distance < nearestDistance) {
            nearest = QRect(corner, preview.size());
            nearestDistance = distance;
        }
    }
    if (nearest) {
        return {*nearest, mainWindow, false};
    }
    // Smaller beside the main window, as long as the picture stays of use; the client's size
    // stands for the video's, so that the preview never grows.
    const QSize client = (preview.size() - FrameExtent(previewFrame)).expandedTo(QSize(1, 1));
    const QRect main = MoveIntoArea(mainWindow, workArea);
    const std::optional<Candidate> best = LargestBeside(workArea, client, main, previewFrame);
    if (best && best->client.width() >= std::min(client.width(), kSmallestApartWidth)) {
        return best->placement;
    }
    return Overlapping(workArea, ClientFitting(client, workArea.size(), previewFrame), main,
                       previewFrame);
}

QSize ScaleIntoBox(const QSize& videoSize, const QSize& box) {
    if (videoSize.isEmpty() || box.isEmpty()) {
        return box;
    }
    const qint64 skew = static_cast<qint64>(box.width()) * videoSize.height() -
                        static_cast<qint64>(box.height()) * videoSize.width();
    // Cross-multiplied to compare aspects without division. For a 1920x1080 video, a box of
    // 854x480 has a skew of 720, under 1920, and is kept; scaling would shrink it to 853x480.
    if (std::abs(skew) < std::max(videoSize.width(), videoSize.height())) {
        return box;
    }
    return videoSize.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

bool IsOnAnyArea(const QRect& frame, const QList<QRect>& workAreas) {
    return std::any_of(workAreas.begin(), workAreas.end(),
                       [&frame](const QRect& area) { return area.intersects(frame); });
}

QSize FitIntoArea(const QSize& size, const QSize& area) {
    if (size.isEmpty() || area.isEmpty() ||
        (size.width() <= area.width() && size.height() <= area.height())) {
        return size;
    }
    // Rounding can lose a side: 10000x10 in 100x100 scales to 100x0, which becomes 100x1.
    return size.scaled(area, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QRect MoveIntoArea(const QRect& window, const QRect& area) {
    QRect moved = window;
    // Left and top are corrected last, so they win for a window larger than the area: 1200 wide in
    // 1000 goes to -200, then back to 0.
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
    // When both sides are too large, the smaller scale decides; equal scales fit the height. A
    // 320x240 video on 1920x1080 has scales 0.6 and 0.45, so it becomes 1440x1080 with `left` at
    // 240.
    const bool fitWidth = (w > cx && h <= cy) || (w > cx && h > cy && scaleX < scaleY);
    if (fitWidth) {
        const int fittedHeight =
            static_cast<int>(static_cast<double>(static_cast<float>(cx)) / aspect);
        const int top = (cy - fittedHeight) / 2;
        // Taking the height from `top` keeps the bars equal: a fitted height of 817 on 1080 gives
        // bars of 131 and a height of 818.
        return QRect(0, top, cx, cy - 2 * top);
    }
    const int fittedWidth = static_cast<int>(static_cast<double>(static_cast<float>(cy)) * aspect);
    const int left = (cx - fittedWidth) / 2;
    return QRect(left, 0, cx - 2 * left, cy);
}

}  // namespace tarvex
