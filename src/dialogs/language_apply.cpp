#include "dialogs/language_apply.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "i18n/language_manager.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_templates.h"

namespace tarvex {
namespace {

// Edit boxes, lists and spin boxes hold the user's data, never a language text.
bool KeepsItsText(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractItemView*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

void SetControlText(QWidget* widget, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else {
        widget->setWindowTitle(text);
    }
}

constexpr char kOwnFontProperty[] = "tarvexOwnFont";

// The font a control showed before any language reached it: the template's, or its own.
QFont OwnFont(QWidget* widget) {
    const QVariant kept = widget->property(kOwnFontProperty);
    if (kept.isValid())
        return kept.value<QFont>();
    QFont own = widget->font();
    own.setResolveMask(QFont::AllPropertiesResolved);
    widget->setProperty(kOwnFontProperty, own);
    return own;
}

// `own` at the size of `font`; `own` itself where both sizes come out as the same pixels, so that
// the default size leaves the template's layout as it was.
QFont AtSizeOf(const QFont& own, const QFont& font) {
    QFont sized = own;
    if (font.pixelSize() > 0)
        sized.setPixelSize(font.pixelSize());
    else
        sized.setPointSizeF(font.pointSizeF());
    return QFontInfo(sized).pixelSize() == QFontInfo(own).pixelSize() ? own : sized;
}

// Qt hands a window's font on to each child for every property the child's own font leaves
// open (bold, italic, underline among them). The controls that take a text get the interface
// font later; every other one keeps its own face and style, whole, at the interface font's size,
// so that a user who needs large text gets it in the data fields, the timeline and the status
// line too.
void SizeChildFonts(QWidget* dialog, const QFont& font) {
    for (QObject* child : dialog->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget->isWindow())
            continue;
        widget->setFont(AtSizeOf(OwnFont(widget), font));
    }
}

// A menu and its submenus, which are windows of their own and take no font from their parent.
void SetMenuFont(QMenu* menu, const QFont& font) {
    menu->setFont(font);
    for (QAction* item : menu->actions()) {
        if (QMenu* submenu = item->menu())
            SetMenuFont(submenu, font);
    }
}

// One walk counts the submenus below the top level in depth-first order; the count is the last
// part of a submenu's key.
void ApplyToMenuItems(const LanguageManager& language, QMenu* menu, bool topLevel,
                      std::uint32_t& popupKey) {
    const QList<QAction*> items = menu->actions();
    for (QAction* item : items) {
        QMenu* submenu = item->menu();
        if (item->isSeparator() || (submenu == nullptr && item->data().toInt() == 0))
            continue;
        if (topLevel) {
            if (submenu != nullptr)
                ApplyToMenuItems(language, submenu, false, popupKey);
            continue;
        }
        if (submenu == nullptr) {
            const QString text = language.GetMenuText(item->data().toUInt());
            if (!text.isEmpty()) {
                item->setText(text);
                item->setCheckable(false);
                item->setEnabled(true);
            }
            continue;
        }
        const QString text = language.GetMenuText(popupKey++);
        if (!text.isEmpty())
            submenu->setTitle(text);
        ApplyToMenuItems(language, submenu, false, popupKey);
    }
}

}  // namespace

bool ApplyLanguageToDialog(const LanguageManager& language, QWidget* dialog,
                           std::uint32_t dialogId) {
    if (language.GetLanguageCount() == 0)
        return false;
    // Without a font the controls take the platform's default one.
    const QFont font = language.GetFont().value_or(QApplication::font());
    const QString caption = language.GetDialogText(dialogId);
    SizeChildFonts(dialog, font);
    if (!caption.isEmpty()) {
        dialog->setFont(font);
        dialog->setWindowTitle(caption);
    }
    for (QObject* child : dialog->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || KeepsItsText(widget))
            continue;
        const QVariant property = widget->property(kControlIdProperty);
        if (!property.isValid())
            continue;
        const int id = static_cast<std::int16_t>(property.toInt());
        if (id <= 0)
            continue;
        const QString text = id >= 100 ? language.GetDialogText(id) : language.GetString(id);
        if (text.isEmpty())
            continue;
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            combo->clear();
            combo->addItems(text.split('\n'));
            continue;
        }
        SetControlText(widget, text);
        widget->setFont(font);
    }
    // A larger font or a longer translation makes the window grow rather than cut its labels.
    FitDialogToTexts(dialog);
    return true;
}

bool ApplyLanguageToMenu(const LanguageManager& language, QMenu* menu, std::uint32_t menuId,
                         bool topLevel) {
    if (language.GetLanguageCount() == 0)
        return false;
    std::uint32_t popupKey = PopupKey(menuId, 0);
    ApplyToMenuItems(language, menu, topLevel, popupKey);
    SetMenuFont(menu, language.GetFont().value_or(QApplication::font()));
    return true;
}

}  // namespace tarvex
