// The timeline's ruler: the font of its labels, its height and the time between two ticks, so
// that labels never run into each other, however long the file or large the font.
#pragma once

#include <QFont>

#include "core/media_time.h"

namespace tarvex {

// The labels' font: four fifths of the strip's, in whichever unit that font is given.
QFont RulerFont(const QFont& stripFont);

// Room for a label above its tick; never below 16 pixels.
int RulerHeight(const QFont& stripFont);

// The time between two ticks of a view `viewLength` long across `width` pixels: the first of the
// usual steps (milliseconds to hours, then doubling days) that leaves at least `labelWidth`
// pixels, and never less than 90, from one tick to the next.
MediaTime RulerTickStep(MediaTime viewLength, int width, int labelWidth);

}  // namespace tarvex
