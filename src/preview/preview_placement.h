// Placement of the preview window and of its video: integers and rectangles in, rectangles out,
// so the rules can be exercised without a window system.
#pragma once

#include <QList>
#include <QMargins>
#include <QRect>
#include <QSize>

namespace tarvex {

// Where a window's frame goes beside another's: the frame rectangles of both windows, and
// whether the main window must stay above the preview because they overlap.
struct WindowPlacement {
    QRect preview;
    QRect mainWindow;
    bool mainWindowAbove = false;
};

// The preview's first place for a video of `videoSize`, given the work area, the main window's
// frame and the frame the window manager puts around the preview's client area. Both windows end
// inside the work area. The preview takes the largest size of the video's aspect, never above its
// own size, that fits beside, above or below the main window (the main window may move to an
// edge for it). Where no such size is at least half of what the work area alone allows, nor 240
// pixels wide (a picture still of use), the preview takes that size and covers part of the main
// window, which moves to the bottom-right corner and stays above it, so its controls remain in
// reach.
WindowPlacement PlaceFirstPreview(const QRect& workArea, const QSize& videoSize,
                                  const QRect& mainWindow, const QMargins& previewFrame);

// The preview's frame `preview` kept off the main window's frame `mainWindow` after either has
// changed size or comes from a remembered place: unchanged while they are apart; else moved, at
// its size, to the nearest place beside the main window where the work area has room for it; else
// placed as PlaceFirstPreview places it, never larger than it is.
WindowPlacement KeepApart(const QRect& workArea, const QRect& preview, const QRect& mainWindow,
                          const QMargins& previewFrame);

// `videoSize` scaled up or down to fill `box` with its aspect kept; `box` itself when its aspect
// is already the video's to within a pixel, so a size kept from one run does not creep.
QSize ScaleIntoBox(const QSize& videoSize, const QSize& box);

// A remembered frame rectangle is used only while part of it lies on one of the work areas.
bool IsOnAnyArea(const QRect& frame, const QList<QRect>& workAreas);

// `size` scaled down, aspect ratio kept, until it fits `area`; unchanged when it fits already. A
// video larger than the screen would otherwise open a window the user cannot see the edges of.
QSize FitIntoArea(const QSize& size, const QSize& area);

// `window` moved up and to the left as far as needed to lie inside `area`, but never past its
// top-left corner.
QRect MoveIntoArea(const QRect& window, const QRect& area);

// Where the video goes on a screen of `screen` size in full screen: ten times its native size
// when that fits, otherwise fitted to the width or the height with the aspect ratio kept and the
// odd pixel of a remainder given to the video.
QRect FullScreenVideoRect(const QSize& videoSize, const QSize& screen);

}  // namespace tarvex
