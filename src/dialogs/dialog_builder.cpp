#include "dialogs/dialog_builder.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <vector>

namespace tarvex {
namespace {

int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

// Where BuildDialog keeps what a later layout needs: a control's rectangle in dialog units and
// whether it shows a text of its own; the dialog's size in dialog units and its template font's
// base units.
constexpr char kDialogUnitsProperty[] = "dialogUnits";
constexpr char kTextControlProperty[] = "showsText";
constexpr char kBaseUnitsProperty[] = "baseUnits";
// The room the dialog may take, when it is not its screen's work area.
constexpr char kRoomProperty[] = "dialogRoom";
// A control that gives up height before the others when the dialog must fit a lower room.
constexpr char kYieldsHeightProperty[] = "yieldsHeight";

// A title bar and borders, for a window whose frame the window manager has not told yet.
constexpr QSize kFrameAllowance(16, 48);
// A gap between rows of controls keeps this share of its height when the dialog must fit.
constexpr double kLeastGapShare = 0.25;

QRect ScaledRect(const QRect& units, double cx, double cy) {
    const auto x = [cx](int v) { return static_cast<int>(std::lround(v * cx / 4)); };
    const auto y = [cy](int v) { return static_cast<int>(std::lround(v * cy / 8)); };
    return {x(units.x()), y(units.y()), x(units.width()), y(units.height())};
}

// The room a control's text needs, frame and margins included; empty for other controls.
QSize TextRoom(const QWidget* widget) {
    const QFontMetrics metrics(widget->font());
    const auto linesRoom = [&metrics](const QString& text) {
        int width = 0;
        const QStringList lines = text.split('\n');
        for (const QString& line : lines)
            width = std::max(width, metrics.horizontalAdvance(line));
        return QSize(width, static_cast<int>(lines.size()) * metrics.height());
    };
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        if (button->text().isEmpty())
            return {};
        const QStyle* style = button->style();
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                           2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        return linesRoom(QString(button->text()).remove('&')) + QSize(margin, margin);
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty())
            return {};
        const int margin = 2 * (label->frameWidth() + label->margin());
        return linesRoom(label->text()) + QSize(margin, margin);
    }
    return {};
}

// The height a control cannot do without: its text's, or what its style needs to draw it; a
// control that yields height first needs what its own layout needs.
int NeededHeight(const QWidget* widget) {
    if (widget->property(kYieldsHeightProperty).toBool())
        return widget->minimumSizeHint().height();
    int needed = std::max(TextRoom(widget).height(), widget->minimumSizeHint().height());
    // A label with no text yet still shows a line of data later.
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        needed = std::max(needed, label->fontMetrics().height() + 2 * label->frameWidth());
    return needed;
}

// A stretch of the dialog's height: a row of controls (controls whose heights overlap make one
// row) or the gap between two rows.
struct Stretch {
    double top = 0;
    double length = 0;
    double least = 0;  // the length it may shrink to
    int turn = 0;      // gaps 0, rows that yield height 1, other rows 2: in this order
    double shrunk = 0;
};

// Moves the controls' rectangles up so that the dialog is `room` high instead of `height`, as
// far as they can give way: first the gaps between rows (to a share of their height), then the
// rows that yield height, then the other rows down to the height their controls need (each row
// scaled as a whole). Returns
// the dialog's new height, which stays above `room` when that is not enough.
int GiveUpHeight(const QList<QWidget*>& controls, std::vector<QRect>& rects, int height, int room) {
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (!controls[static_cast<qsizetype>(i)]->isHidden() && !rects[i].isEmpty())
            shown.push_back(i);
    }
    std::sort(shown.begin(), shown.end(),
              [&rects](std::size_t a, std::size_t b) { return rects[a].top() < rects[b].top(); });
    std::vector<Stretch> stretches;
    const auto addGap = [&stretches](double top, double bottom) {
        if (bottom > top)
            stretches.push_back({top, bottom - top, (bottom - top) * kLeastGapShare, 0, 0});
    };
    double cursor = 0;
    for (std::size_t next = 0; next < shown.size();) {
        const double top = rects[shown[next]].top();
        double bottom = top;
        double share = 0;  // of the row's height its most demanding control keeps
        bool yields = true;
        do {
            const QRect& rect = rects[shown[next]];
            const QWidget* control = controls[static_cast<qsizetype>(shown[next])];
            bottom = std::max<double>(bottom, rect.top() + rect.height());
            // A pixel more than it needs: the rows' new edges are rounded.
            share = std::max(share, std::min(1.0, (NeededHeight(control) + 1.0) / rect.height()));
            yields = yields && control->property(kYieldsHeightProperty).toBool();
            ++next;
        } while (next < shown.size() && rects[shown[next]].top() < bottom);
        addGap(cursor, top);
        stretches.push_back({top, bottom - top, (bottom - top) * share, yields ? 1 : 2, 0});
        cursor = std::max(cursor, bottom);
    }
    addGap(cursor, height);
    double excess = height - room;
    for (Stretch& stretch : stretches)
        stretch.shrunk = stretch.length;
    for (int turn = 0; turn <= 2 && excess > 0; ++turn) {
        double slack = 0;
        for (const Stretch& stretch : stretches)
            slack += stretch.turn == turn ? stretch.length - stretch.least : 0;
        if (slack <= 0)
            continue;
        const double taken = std::min(excess, slack);
        for (Stretch& stretch : stretches) {
            if (stretch.turn == turn)
                stretch.shrunk = stretch.length - (stretch.length - stretch.least) * taken / slack;
        }
        excess -= taken;
    }
    // Where a point of the old height lies in the new one.
    const auto map = [&stretches](double y) {
        double moved = 0;
        for (const Stretch& stretch : stretches) {
            if (y <= stretch.top + stretch.length)
                return moved + std::max(0.0, y - stretch.top) * stretch.shrunk / stretch.length;
            moved += stretch.shrunk;
        }
        return moved +
               (stretches.empty() ? y : y - (stretches.back().top + stretches.back().length));
    };
    for (QRect& rect : rects) {
        const auto top = static_cast<int>(std::lround(map(rect.top())));
        const auto bottom = static_cast<int>(std::lround(map(rect.top() + rect.height())));
        rect = QRect(rect.left(), top, rect.width(), bottom - top);
    }
    return static_cast<int>(std::lround(map(height)));
}

// A shown window that grew past an edge of its screen's work area moves back inside it, as far
// as its size allows.
void KeepOnWorkArea(QWidget* dialog) {
    const QScreen* screen = dialog->screen();
    if (!dialog->isWindow() || !dialog->isVisible() || screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    const QRect frame = dialog->frameGeometry();
    const auto inside = [](int at, int length, int first, int room) {
        return std::max(first, std::min(at, first + room - length));
    };
    const QPoint place(inside(frame.x(), frame.width(), area.x(), area.width()),
                       inside(frame.y(), frame.height(), area.y(), area.height()));
    if (place != frame.topLeft())
        dialog->move(place);
}

QLabel* MakeStatic(QWidget* parent, const ControlTemplate& control) {
    auto* label = new QLabel(QString::fromUtf8(ControlText(control)), parent);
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

QWidget* MakeControl(QWidget* parent, const ControlTemplate& control,
                     const std::function<QWidget*(QWidget*)>& makeTrackbar) {
    switch (control.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(QString::fromUtf8(ControlText(control)), parent);
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::DefPushButton);
            return button;
        }
        case ControlKind::Static:
            return MakeStatic(parent, control);
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(QString::fromUtf8(ControlText(control)), parent);
            return edit;
        }
        case ControlKind::Trackbar: {
            QWidget* trackbar = makeTrackbar ? makeTrackbar(parent) : new QSlider(parent);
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
    return {(letters / 26 + 1) / 2, metrics.height()};
}

QRect DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    return {MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(cx, units.cx, 4),
            MulDiv(cy, units.cy, 8)};
}

QFont TemplateFont(const DialogTemplate& dialogTemplate) {
    QFont font(QString::fromUtf8(dialogTemplate.fontFace));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(dialogTemplate.pointSize);
    return font;
}

void BuildDialog(QDialog* dialog, const DialogTemplate& dialogTemplate,
                 const std::function<QWidget*(QWidget*)>& makeTrackbar) {
    const QFont font = TemplateFont(dialogTemplate);
    const DialogBaseUnits units = BaseUnitsOf(font);
    dialog->setFont(font);
    dialog->setProperty(kDialogUnitsProperty, QSize(dialogTemplate.cx, dialogTemplate.cy));
    dialog->setProperty(kBaseUnitsProperty, QSize(units.cx, units.cy));
    dialog->setWindowTitle(QString::fromUtf8(DialogCaption(dialogTemplate)));
    dialog->setFixedSize(
        DialogUnitsToPixels(units, 0, 0, dialogTemplate.cx, dialogTemplate.cy).size());
    QWidget* previous = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QWidget* widget = MakeControl(dialog, control, makeTrackbar);
        widget->setObjectName(QString::fromUtf8(control.name));
        widget->setProperty(kControlIdProperty, control.id);
        widget->setProperty(kDialogUnitsProperty,
                            QRect(control.x, control.y, control.cx, control.cy));
        widget->setProperty(kTextControlProperty,
                            control.kind != ControlKind::Edit && ControlText(control)[0] != '\0');
        widget->setFont(font);
        widget->setGeometry(
            DialogUnitsToPixels(units, control.x, control.y, control.cx, control.cy));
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

void FitDialogToTexts(QWidget* dialog) {
    const QSize dialogUnits = dialog->property(kDialogUnitsProperty).toSize();
    const QSize baseUnits = dialog->property(kBaseUnitsProperty).toSize();
    if (dialogUnits.isEmpty() || baseUnits.isEmpty())
        return;
    QList<QWidget*> controls;
    for (QObject* child : dialog->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget != nullptr && widget->property(kDialogUnitsProperty).isValid())
            controls.append(widget);
    }
    // The units of the largest font shown, as the dialog font's units scale a dialog.
    double cx = baseUnits.width();
    double cy = baseUnits.height();
    for (const QWidget* widget : controls) {
        const DialogBaseUnits units = BaseUnitsOf(widget->font());
        cx = std::max<double>(cx, units.cx);
        cy = std::max<double>(cy, units.cy);
    }
    // Average widths do not promise that a given text fits (a long German word, a font whose
    // capitals are wide): the layout widens as a whole until the widest text fits.
    double widen = 1.0;
    double heighten = 1.0;
    // The narrowest units in which every text still fits across.
    double leastCx = 0;
    for (const QWidget* widget : controls) {
        if (widget->isHidden() || !widget->property(kTextControlProperty).toBool())
            continue;
        const QSize room = TextRoom(widget);
        const QRect units = widget->property(kDialogUnitsProperty).toRect();
        const QRect rect = ScaledRect(units, cx, cy);
        if (room.isEmpty() || rect.isEmpty())
            continue;
        widen = std::max(widen, static_cast<double>(room.width()) / rect.width());
        heighten = std::max(heighten, static_cast<double>(room.height()) / rect.height());
        leastCx = std::max(leastCx, 4.0 * room.width() / units.width());
    }
    // Rounded up to a whole pixel per four units, so that rounding never takes a pixel back.
    cx = std::ceil(cx * widen * 4) / 4;
    cy = std::ceil(cy * heighten * 8) / 8;
    // Too wide for the screen: narrower units, as long as every text still fits.
    const QSize room = DialogRoom(dialog);
    if (room.width() > 0 && std::lround(dialogUnits.width() * cx / 4) > room.width()) {
        const double fitting = std::max(leastCx, 4.0 * room.width() / dialogUnits.width());
        cx = std::min(cx,
                      std::max(std::ceil(fitting * 4) / 4, static_cast<double>(baseUnits.width())));
    }
    std::vector<QRect> rects;
    rects.reserve(controls.size());
    for (const QWidget* widget : controls)
        rects.push_back(ScaledRect(widget->property(kDialogUnitsProperty).toRect(), cx, cy));
    const QRect whole = ScaledRect(QRect(QPoint(0, 0), dialogUnits), cx, cy);
    const int height = room.height() > 0 && whole.height() > room.height()
                           ? GiveUpHeight(controls, rects, whole.height(), room.height())
                           : whole.height();
    for (qsizetype i = 0; i < controls.size(); ++i)
        controls[i]->setGeometry(rects[static_cast<std::size_t>(i)]);
    dialog->setFixedSize(whole.width(), height);
    KeepOnWorkArea(dialog);
}

void SetDialogRoom(QWidget* dialog, const QSize& room) {
    dialog->setProperty(kRoomProperty, room);
}

QSize DialogRoom(const QWidget* dialog) {
    const QVariant room = dialog->property(kRoomProperty);
    if (room.isValid())
        return room.toSize();
    const QScreen* screen = dialog->screen();
    if (screen == nullptr)
        return {};
    // The window manager's frame is known once the window shows; before, a title bar's worth.
    const QSize frame =
        dialog->isVisible() ? dialog->frameGeometry().size() - dialog->size() : kFrameAllowance;
    return screen->availableGeometry().size() - frame;
}

bool PlaceControl(QWidget* dialog, QWidget* widget, const QRect& units) {
    const QSize baseUnits = dialog->property(kBaseUnitsProperty).toSize();
    if (baseUnits.isEmpty())
        return false;
    widget->setProperty(kDialogUnitsProperty, units);
    widget->setProperty(kTextControlProperty, false);
    widget->setGeometry(DialogUnitsToPixels({baseUnits.width(), baseUnits.height()}, units.x(),
                                            units.y(), units.width(), units.height()));
    return true;
}

std::optional<QRect> ControlUnits(const QWidget* widget) {
    const QVariant units = widget->property(kDialogUnitsProperty);
    if (!units.isValid())
        return std::nullopt;
    return widget->isWindow() ? QRect(QPoint(0, 0), units.toSize()) : units.toRect();
}

bool InsertBelowControl(QWidget* dialog, const QWidget* above, QWidget* widget, int heightUnits,
                        int gapUnits) {
    const QVariant aboveUnits = above->property(kDialogUnitsProperty);
    const QSize dialogUnits = dialog->property(kDialogUnitsProperty).toSize();
    const QSize baseUnits = dialog->property(kBaseUnitsProperty).toSize();
    if (!aboveUnits.isValid() || dialogUnits.isEmpty() || baseUnits.isEmpty())
        return false;
    const QRect row = aboveUnits.toRect();
    const DialogBaseUnits units{baseUnits.width(), baseUnits.height()};
    const auto place = [&units](QWidget* control, const QRect& rect) {
        control->setProperty(kDialogUnitsProperty, rect);
        control->setGeometry(
            DialogUnitsToPixels(units, rect.x(), rect.y(), rect.width(), rect.height()));
    };
    for (QObject* child : dialog->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (control == nullptr || control == widget || control->isWindow())
            continue;
        const QVariant rect = control->property(kDialogUnitsProperty);
        if (rect.isValid() && rect.toRect().top() > row.bottom())
            place(control, rect.toRect().translated(0, heightUnits));
    }
    place(widget, QRect(row.x(), row.bottom() + 1 + gapUnits, row.width(), heightUnits - gapUnits));
    widget->setProperty(kYieldsHeightProperty, true);
    const QSize grown(dialogUnits.width(), dialogUnits.height() + heightUnits);
    dialog->setProperty(kDialogUnitsProperty, grown);
    dialog->setFixedSize(DialogUnitsToPixels(units, 0, 0, grown.width(), grown.height()).size());
    return true;
}

int ControlId(const QWidget* widget) {
    const QVariant id = widget->property(kControlIdProperty);
    return id.isValid() ? id.toInt() : 0;
}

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
        const QString text = QString::fromUtf8(MenuItemText(item));
        // An item without text, command or submenu in a list of items separates groups.
        if (text.isEmpty() && item.id == 0 && item.submenu.empty() && items.size() > 1) {
            menu->addSeparator();
            continue;
        }
        if (item.submenu.empty()) {
            menu->addAction(text)->setData(static_cast<int>(item.id));
        } else {
            // A submenu's identifier is its popup key, not a command.
            QMenu* submenu = menu->addMenu(text);
            AddMenuItems(submenu, item.submenu);
            submenu->menuAction()->setData(0);
        }
    }
}
}  // namespace

std::unique_ptr<QMenu> BuildMenu(std::span<const MenuTemplate> items) {
    auto menu = std::make_unique<QMenu>();
    AddMenuItems(menu.get(), items);
    return menu;
}

}  // namespace tarvex
