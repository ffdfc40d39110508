// Putting the current language's texts and font on windows and menus built from the templates.
#pragma once

#include <cstdint>

class QMenu;
class QWidget;

namespace tarvex {

class LanguageManager;

// Puts the current language's texts on a dialog built from a template: its title and the
// controls with a text, which also take the interface font; every other control (and what the
// window holds beside its template) keeps its own face at the interface font's size. False when
// the catalogue is empty.
bool ApplyLanguageToDialog(const LanguageManager& language, QWidget* dialog,
                           std::uint32_t dialogId);

// Puts the current language's texts and the interface font on the items and submenus of a menu.
// False when the catalogue is empty.
bool ApplyLanguageToMenu(const LanguageManager& language, QMenu* menu, std::uint32_t menuId,
                         bool topLevel);

}  // namespace tarvex
