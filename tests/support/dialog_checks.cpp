/*
 * Measures a laid-out window's direct children and compares sizes: each child widget that takes
 * part must lie inside the window, and the text of a button or label must need no more room than
 * its control has. Text is measured with the control's own font and style, so the result depends
 * on the style and fonts the application runs with. The checks are expectations, not assertions,
 * so one run reports every control that fails.
 */
#include "support/dialog_checks.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <algorithm>

namespace tarvex::test {

QSize TextExtent(const QWidget* control, const QString& text) {
    const QFontMetrics metrics(control->font());
    int width = 0;
    const QStringList lines = text.split('\n');
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    int margin = 0;
    if (qobject_cast<const QPushButton*>(control) != nullptr) {
        // The frame counts twice, once for each side, the button margin once: a margin of 6 and a
        // frame of 2 add 10 to both width and height.
        margin = control->style()->pixelMetric(QStyle::PM_ButtonMargin) +
                 2 * control->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    } else if (const auto* label = qobject_cast<const QLabel*>(control)) {
        margin = 2 * label->frameWidth();
    }
    return {width + margin, static_cast<int>(lines.size()) * metrics.height() + margin};
}

void ExpectNoTextCut(const QWidget& window) {
    for (const QObject* child : window.children()) {
        const auto* control = qobject_cast<const QWidget*>(child);
        // isHidden() stays false for a child that is invisible only because its window was never
        // shown, so the check also works on an unshown window. A child that is a window itself has
        // a position on the screen, not in this window.
        if (control == nullptr || control->isHidden() || control->isWindow())
            continue;
        EXPECT_TRUE(window.rect().contains(control->geometry()))
            << control->objectName().toStdString();
        QString text;
        // The '&' marks the shortcut letter and takes no room: "&Open" is measured as "Open".
        if (const auto* button = qobject_cast<const QPushButton*>(control))
            text = button->text().remove('&');
        else if (const auto* label = qobject_cast<const QLabel*>(control))
            text = label->text();
        if (text.isEmpty())
            continue;
        const QSize extent = TextExtent(control, text);
        EXPECT_LE(extent.width(), control->width())
            << control->objectName().toStdString() << " \"" << text.toStdString() << "\"";
        EXPECT_LE(extent.height(), control->height())
            << control->objectName().toStdString() << " \"" << text.toStdString() << "\"";
    }
}

}  // namespace tarvex::test
