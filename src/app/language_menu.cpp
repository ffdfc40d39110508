#include "app/language_menu.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include "i18n/language_manager.h"
#include "ui/dialog_builder.h"
#include "ui/dialog_templates.h"
#include "ui/language_apply.h"

namespace tarvex {

std::unique_ptr<QMenu> BuildLanguageMenu() {
    std::unique_ptr<QMenu> menu = BuildMenu(LanguagePopupMenuTemplate());
    if (LanguagePopup(menu.get()) == nullptr)
        return nullptr;
    FillLanguageMenu(menu.get());
    return menu;
}

QMenu* LanguagePopup(QMenu* menu) {
    QAction* first = menu != nullptr ? menu->actions().value(0) : nullptr;
    return first != nullptr ? first->menu() : nullptr;
}

bool FillLanguageMenu(QMenu* menu) {
    QMenu* popup = LanguagePopup(menu);
    QAction* languageItem = popup != nullptr ? popup->actions().value(0) : nullptr;
    QMenu* languages = languageItem ? languageItem->menu() : nullptr;
    if (languages == nullptr)
        return false;
    languages->removeAction(languages->actions().value(0));
    const QString current = g_languageManager.GetCurrentLanguage();
    for (int i = 0; i < g_languageManager.GetLanguageCount(); ++i) {
        const QString name = g_languageManager.GetLanguageName(i);
        QAction* item = languages->addAction(name);
        item->setData(IDM_LANGUAGE_FIRST + i);
        // Only the current language carries a mark; the others show none, checked or not.
        const bool isCurrent = name.compare(current, Qt::CaseInsensitive) == 0;
        item->setCheckable(isCurrent);
        item->setChecked(isCurrent);
    }
    ApplyLanguageToMenu(g_languageManager, menu, IDR_MENU_LANGUAGE_POPUP, true);
    return true;
}

std::optional<int> LanguageIndexOfCommand(int id) {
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
    if (mouse->button() != Qt::RightButton || widget == nullptr || !widget->isEnabled()) {
        return false;
    }
    mouse->accept();
    return true;
}

}  // namespace tarvex
