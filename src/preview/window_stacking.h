// Showing, minimizing and stacking another top-level window (the main window, from the preview)
// without Qt re-creating its native window or moving it.
#pragma once

class QWidget;

namespace tarvex {

// Shows a hidden window where it was last, never centred anew as a dialog shown for the first
// time would be; nothing for a shown one.
void ShowWindowInPlace(QWidget* widget);

// Minimizes the window or brings it back. The preview's full screen takes the main window out of
// sight this way, not by hiding it: Qt re-creates a hidden window whose stays-on-top flag changed
// when it shows again, which loses its place and stacking.
void SetMinimized(QWidget* widget, bool minimized);

// Keeps the window above the others, or no longer, through its native window alone: changing a
// shown widget's window flags through QWidget re-creates the window, which hides it and loses its
// place.
void SetStaysOnTop(QWidget* widget, bool onTop);

}  // namespace tarvex
