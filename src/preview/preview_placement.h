// Placement of the preview window and of its video: integers and rectangles in, rectangles out,
// so the rules can be exercised without a window system.
#pragma once

#include <QRect>
#include <QSize>

namespace tarvex {

// The preview's first rectangle: 100 pixels in from the left of the work area, 5 below its top,
// filling the band down to the top of the main window with a 4:3 width. The size may come out
// empty or negative when the main window sits at the top of the work area.
QRect InitialPreviewRect(const QRect& workArea, const QRect& mainWindow);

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
