// Builds a window's controls from its dialog template: dialog units become pixels through the
// template font's base units (a quarter of its average character width, an eighth of its height).
#pragma once

#include <QFont>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "dialogs/dialog_templates.h"

class QDialog;
class QMenu;
class QWidget;

namespace tarvex {

// Average character width and height of a font, in pixels.
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;
};

DialogBaseUnits BaseUnitsOf(const QFont& font);

// A rectangle in dialog units turned into pixels: x * cx / 4 and y * cy / 8, rounded.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

// The template's own font: its face, or the system's sans-serif stand-in, at its point size.
QFont TemplateFont(const DialogTemplate& dialogTemplate);

// Creates the controls of `dialogTemplate` on `dialog` in creation order, each with its name as
// object name and its identifier as the "controlId" property, explicitly in the template font so
// that a font later put on the dialog does not reach them. Sizes the dialog and sets its title.
// `makeTrackbar` creates the trackbar controls.
void BuildDialog(QDialog* dialog, const DialogTemplate& dialogTemplate,
                 const std::function<QWidget*(QWidget* parent)>& makeTrackbar = {});

// Lays the controls of a dialog made by BuildDialog out again for the fonts they show now: the
// dialog units scale with the largest base units among the template font and the controls'
// fonts, and grow further where a text from the template or a language would not fit its
// control (data shown in a control, such as a file name, does not count). The dialog takes the
// new size. Where that is larger than the dialog's room (DialogRoom), it gives way: narrower
// units as long as every text fits across; in height, first the gaps between rows of controls,
// then a control placed with InsertBelowControl down to its minimum size, then the rows down to
// the height their controls need. A shown dialog that now reaches past an edge of its screen's
// work area moves back inside it. Nothing changes for a dialog not made by BuildDialog.
void FitDialogToTexts(QWidget* dialog);

// The room FitDialogToTexts keeps a dialog within: the one set by SetDialogRoom, or else the
// work area of the dialog's screen (without task bars) less the window's frame.
QSize DialogRoom(const QWidget* dialog);
void SetDialogRoom(QWidget* dialog, const QSize& room);

// Puts `widget` into the layout of a dialog made by BuildDialog, under its control `above`, as
// wide as it and `heightUnits` dialog units high after a gap of `gapUnits`: the controls below
// move down and the dialog grows by `heightUnits`. Kept in dialog units, so that FitDialogToTexts
// lays it out with the rest; it gives up height before the template's controls there. False, with
// nothing changed, when `above` is not such a control.
bool InsertBelowControl(QWidget* dialog, const QWidget* above, QWidget* widget, int heightUnits,
                        int gapUnits);

// Puts `widget`, which shows data rather than a text of the template, into the layout of a dialog
// made by BuildDialog at `units` (dialog units), so that FitDialogToTexts lays it out with the
// rest. False, with nothing changed, for another dialog.
bool PlaceControl(QWidget* dialog, QWidget* widget, const QRect& units);

// Where a control of such a layout lies in dialog units, or the size of the dialog itself at
// (0, 0); none for other widgets.
std::optional<QRect> ControlUnits(const QWidget* widget);

// The identifier of a control made by BuildDialog; 0 for other widgets.
int ControlId(const QWidget* widget);

// The direct child with that identifier, or null.
QWidget* FindControl(const QWidget* dialog, int id);

// A menu built from its template: every item carries its command identifier as data, an item
// with a submenu opens a QMenu of its own.
std::unique_ptr<QMenu> BuildMenu(std::span<const MenuTemplate> items);

}  // namespace tarvex
