/*
 * Builds the language menu in two steps: a template supplies the nested popups, then the Language
 * submenu gets its items from the catalogue. A language's catalogue index travels as a command
 * number, so the numbering used while filling and the range test that turns a command back into an
 * index must agree. A separate event filter keeps right clicks on enabled widgets from reaching
 * their parents.
 */
#include "app/language_menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QStyle>
#include <QWidget>
#include <algorithm>

#include "i18n/language_manager.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"
#include "dialogs/language_apply.h"

namespace tarvex {
namespace {

// A menu taller than the screen scrolls instead of opening more columns: a folder of many
// language files would otherwise cover the screen with them.
class ScrollingMenuStyle final : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

std::unique_ptr<QMenu> BuildLanguageMenu(const LanguageManager& language) {
    std::unique_ptr<QMenu> menu = BuildMenu(LanguagePopupMenuTemplate());
    if (LanguagePopup(menu.get()) == nullptr)
        return nullptr;
    FillLanguageMenu(menu.get(), language);
    return menu;
}

QMenu* LanguagePopup(QMenu* menu) {
    // QList::value gives null for an empty list, so a null menu and an empty one both end as null.
    QAction* first = menu != nullptr ? menu->actions().value(0) : nullptr;
    return first != nullptr ? first->menu() : nullptr;
}

bool FillLanguageMenu(QMenu* menu, const LanguageManager& language) {
    QMenu* popup = LanguagePopup(menu);
    QAction* languageItem = popup != nullptr ? popup->actions().value(0) : nullptr;
    QMenu* languages = languageItem ? languageItem->menu() : nullptr;
    if (languages == nullptr)
        return false;
    languages->removeAction(languages->actions().value(0));
    // Created by name, the proxy gets a base style of its own; given the application's style
    // object, it would take ownership of it.
    auto* style = new ScrollingMenuStyle(QApplication::style()->name());
    // setStyle takes no ownership, so the parent is what deletes the style.
    style->setParent(languages);
    languages->setStyle(style);
    const QString current = language.GetCurrentLanguage();
    // Only the languages that have a command are listed: an item past the last would do nothing.
    const int listed =
        std::min(language.GetLanguageCount(), IDM_LANGUAGE_LAST - IDM_LANGUAGE_FIRST + 1);
    for (int i = 0; i < listed; ++i) {
        const QString name = language.GetLanguageName(i);
        QAction* item = languages->addAction(name);
        // The item at i = 2 carries IDM_LANGUAGE_FIRST + 2, which LanguageIndexOfCommand turns
        // back into 2.
        item->setData(IDM_LANGUAGE_FIRST + i);
        // Only the current language carries a mark; the others show none, checked or not.
        const bool isCurrent = name.compare(current, Qt::CaseInsensitive) == 0;
        item->setCheckable(isCurrent);
        item->setChecked(isCurrent);
    }
    ApplyLanguageToMenu(language, menu, IDR_MENU_LANGUAGE_POPUP, true);
    return true;
}

std::optional<int> LanguageIndexOfCommand(int id) {
    // Both ends belong to the range; the catalogue's actual length is not consulted.
    if (id < IDM_LANGUAGE_FIRST || id > IDM_LANGUAGE_LAST)
        return std::nullopt;
    return id - IDM_LANGUAGE_FIRST;
}

bool RightClickKeeper::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick) {
        return false;
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // Clicks on a disabled widget pass through, so the window can still open its menu there.
    if (mouse->button() != Qt::RightButton || widget == nullptr || !widget->isEnabled()) {
        return false;
    }
    // Qt stops handing a mouse event to the parent only when it is accepted and the filter returns
    // true.
    mouse->accept();
    return true;
}

}  // namespace tarvex
