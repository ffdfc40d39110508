// The main window's language popup menu: built from its template, the catalogue's languages
// listed with the current one marked, in the current language's texts. The window opens it on a
// right click on its free area or on a disabled control.
#pragma once

#include <QObject>
#include <memory>
#include <optional>

class QMenu;

namespace tarvex {

class LanguageManager;

// Builds the menu from its template and fills it; the popup shown is LanguagePopup of it. Null
// when the template has no popup.
std::unique_ptr<QMenu> BuildLanguageMenu(const LanguageManager& language);

// The popup inside a menu built from the template; null when there is none.
QMenu* LanguagePopup(QMenu* menu);

// Replaces the template's placeholder in the Language submenu by one item per catalogue entry
// (the first 1,000, which have commands), the current language alone carrying a mark, and puts
// the language's texts on the menu. The submenu scrolls where it is taller than the screen.
// False when the menu has no Language submenu.
bool FillLanguageMenu(QMenu* menu, const LanguageManager& language);

// The catalogue index a command of the language list stands for; nothing for other commands.
std::optional<int> LanguageIndexOfCommand(int id);

// Buttons, the slider and the edit box keep their right clicks: without this Qt hands the clicks
// they ignore to the window, which would open the language menu over them.
class RightClickKeeper final : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace tarvex
