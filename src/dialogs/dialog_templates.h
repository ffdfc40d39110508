// The built-in windows as data: dialog templates in dialog units and the language popup menu.
// Their identifiers are those of i18n/resource_ids.h; a control, dialog or menu item that a
// language file names shows the English of its row of i18n/resource_table.h until a language
// gives it another text.
#pragma once

#include <cstdint>
#include <span>

#include "i18n/resource_ids.h"

namespace tarvex {

// The property that carries a control's identifier on its widget.
inline constexpr char kControlIdProperty[] = "controlId";

enum class ControlKind { PushButton, DefPushButton, Static, Edit, Trackbar, Progress, Icon };

// Presentation flags of a control beyond its kind.
enum ControlStyle : unsigned {
    kStyleNone = 0,
    kStyleCenter = 1,    // text centred horizontally
    kStyleVCenter = 2,   // text centred vertically
    kStyleSunken = 4,    // sunken frame
    kStyleNoPrefix = 8,  // "&" shown as it is
};

struct ControlTemplate {
    int id;  // -1 for controls without an identifier
    const char* name;
    ControlKind kind;
    int x, y, cx, cy;  // dialog units
    unsigned style = kStyleNone;
    const char* ownText = "";  // the text of a control that no language file names
};

// The text a control is built with: its row's English, or its own text.
const char* ControlText(const ControlTemplate& control);

struct DialogTemplate {
    int id;  // its caption is its row's English
    const char* fontFace;
    int pointSize;
    int cx, cy;                                 // dialog units
    std::span<const ControlTemplate> controls;  // in tab and creation order
};

// The title a dialog is built with: its row's English.
const char* DialogCaption(const DialogTemplate& dialog);

const DialogTemplate& ConverterDialogTemplate();
const DialogTemplate& AboutDialogTemplate();

struct MenuTemplate {
    // An item's command, or a submenu's popup key (PopupKey); 0 for a separator or placeholder.
    std::uint32_t id;
    std::span<const MenuTemplate> submenu;  // not empty for an item that opens a submenu
    const char* ownText = "";               // the text of an item that no language file names
};

// The text a menu item is built with: its row's English, or its own text.
const char* MenuItemText(const MenuTemplate& item);

// Menu 130: one top-level popup holding the Language submenu (with an empty placeholder), the
// Output format submenu, Convert each chapter, Font and About.
std::span<const MenuTemplate> LanguagePopupMenuTemplate();

}  // namespace tarvex
