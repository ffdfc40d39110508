// What a user must see of a window laid out from a template: every control inside the window and
// every text whole inside its control.
#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace tarvex::test {

// The room a control's text takes, as the style draws it: the widest line and the lines' height,
// with the button's frame and margin or the label's frame.
QSize TextExtent(const QWidget* control, const QString& text);

// Every shown child inside the window, every button's and label's text whole inside it.
void ExpectNoTextCut(const QWidget& window);

}  // namespace tarvex::test
