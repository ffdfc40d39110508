/*
 * Turns dialog and menu templates into live Qt widgets and menus. BuildDialog derives a font from
 * the template, measures it into base units, and scales the dialog and its controls from those
 * units, so the layout grows and shrinks with the font. Controls get fixed geometry instead of a
 * Qt layout, and carry their template id as a property, through which FindControl later finds
 * them. BuildMenu takes a separate, recursive path and keeps the ids in the actions' data.
 */
#include "ui/dialog_builder.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <cmath>

namespace tarvex {
namespace {

// The product is formed in double, so it cannot overflow an int, and halves round away from zero:
// 7 * 6 / 4 = 10.5 gives 11.
int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

QLabel* MakeStatic(QWidget* parent, const ControlTemplate& control) {
    auto* label = new QLabel(QString::fromUtf8(control.text), parent);
    Qt::Alignment alignment = (control.style & kStyleCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    alignment |= (control.style & kStyleVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    label->setAlignment(alignment);
    if (control.style & kStyleSunken)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Plain text: a file name or a translation is shown as written, never read as markup. A label
    // without a buddy shows "&" as it is, so the no-prefix style needs nothing more.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The parent owns the new widget. A makeTrackbar that is set must return a widget, because
// BuildDialog uses the result straight away.
QWidget* MakeControl(QWidget* parent, const ControlTemplate& control,
                     const std::function<QWidget*(QWidget*)>& makeTrackbar) {
    switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(QString::fromUtf8(control.text), parent);
            // Buttons in a QDialog are auto-default from the start, and one with the focus would
            // take over Enter from the template's default button.
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::DefPushButton);
            return button;
        }
        case ControlKind::Static:
            return MakeStatic(parent, control);
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(QString::fromUtf8(control.text), parent);
            return edit;
        }
        case ControlKind::Trackbar: {
            QWidget* trackbar = makeTrackbar ? makeTrackbar(parent) : new QSlider(parent);
            // A plain QSlider starts out vertical. A trackbar of another widget class keeps its
            // own look.
            if (auto* slider = qobject_cast<QSlider*>(trackbar)) {
                slider->setOrientation(Qt::Horizontal);
                slider->setTickPosition(QSlider::NoTicks);
            }
            return trackbar;
        }
        case ControlKind::Progress: {
            auto* progress = new QProgressBar(parent);
            progress->setTextVisible(false);
            return progress;
        }
        case ControlKind::Icon: {
            auto* icon = new QLabel(parent);
            icon->setAlignment(Qt::AlignCenter);
            return icon;
        }
    }
    return nullptr;
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average width of the 52 letters, rounded to nearest in integers: a width of 338 gives
    // 338 / 26 = 13, then (13 + 1) / 2 = 7 for an average of 6.5.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

// A horizontal unit is a quarter of units.cx, a vertical one an eighth of units.cy. Position and
// size are rounded separately, so edges can shift by a pixel: with units.cx = 6, x = 1 and cx = 1
// both become 2, putting the right edge at 4, while 2 units alone make 3.
QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    return {MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(cx, units.cx, 4),
            MulDiv(cy, units.cy, 8)};
}

QFont TemplateFont(const DialogTemplate& dialogTemplate) {
    QFont font(QString::fromUtf8(dialogTemplate.fontFace));
    // Steers Qt's choice of a substitute when the named face is not installed.
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialogTemplate.pointSize);
    return font;
}

// Meant for one call per dialog, as a second would add another set of controls.
void BuildDialog(QDialog* dialog, const DialogTemplate& dialogTemplate,
                 const std::function<QWidget*(QWidget*)>& makeTrackbar) {
    const QFont font = TemplateFont(dialogTemplate);
    const DialogBaseUnits units = BaseUnitsOf(font);
    dialog->setFont(font);
    dialog->setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    dialog->setFixedSize(
        DialogUnitsToPixels(units, 0, 0, dialogTemplate.cx, dialogTemplate.cy).size());
    QWidget* previous = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(dialog, control, makeTrackbar);
        widget->setObjectName(QString::fromUtf8(control.name));
        widget->setProperty(kControlIdProperty, control.id);
        widget->setFont(font);
        widget->setGeometry(
            DialogUnitsToPixels(units, control.x, control.y, control.cx, control.cy));
        // Only these kinds take the focus; they are chained so that Tab follows the template's
        // order.
        const bool tabStop =
            control.kind == ControlKind::PushButton || control.kind == ControlKind::DefPushButton ||
            control.kind == ControlKind::Edit || control.kind == ControlKind::Trackbar;
        widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
        if (tabStop) {
            if (previous != nullptr)
                QWidget::setTabOrder(previous, widget);
            previous = widget;
        }
    }
}

// Gives 0 for a widget without the property, so an id of 0 cannot be told from none.
int ControlId(const QWidget* widget) {
    const QVariant id = widget->property(kControlIdProperty);
    return id.isValid() ? id.toInt() : 0;
}

// Searches direct children only; when several share an id, the first in the child list is
// returned.
QWidget* FindControl(const QWidget* dialog, int id) {
    for (QObject* child : dialog->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && ControlId(widget) == id)
            return widget;
    }
    return nullptr;
}

namespace {
void AddMenuItems(QMenu* menu, std::span<const MenuTemplate> items) {
    for (const MenuTemplate& item : items) {
        QAction* action = nullptr;
        // An item without text, command or submenu in a list of items separates groups.
        if (item.text[0] == '\0' && item.id == 0 && item.submenu.empty() && items.size() > 1) {
            menu->addSeparator();
            continue;
        }
        if (item.submenu.empty()) {
            action = menu->addAction(QString::fromUtf8(item.text));
        } else {
            QMenu* submenu = menu->addMenu(QString::fromUtf8(item.text));
            AddMenuItems(submenu, item.submenu);
            action = submenu->menuAction();
        }
        // Set on submenu entries as well as commands, so either kind of action can be traced back
        // to its template id.
        action->setData(item.id);
    }
}
}  // namespace

// The caller owns the menu, which has no parent; its submenus are its children and go with it.
std::unique_ptr<QMenu> BuildMenu(std::span<const MenuTemplate> items) {
    auto menu = std::make_unique<QMenu>();
    AddMenuItems(menu.get(), items);
    return menu;
}

}  // namespace tarvex
