#include "widgets/seek_slider.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QProxyStyle>

namespace tarvex {
namespace {

// A left click on the groove puts the thumb where the click is, as in every player; a page step
// would be many seconds of a long film.
class ClickToPointStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

SeekSlider::SeekSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    auto* style = new ClickToPointStyle;
    style->setParent(this);
    setStyle(style);
}

// Only the left button works the slider. The others are taken here too: left unhandled, Qt
// would pass them on to the main window, whose right click opens its popup menu.
void SeekSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    leftButtonDown_ = true;
    QSlider::mousePressEvent(event);
    update();
}

void SeekSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QSlider::mouseReleaseEvent(event);
    update();
    if (leftButtonDown_) {
        leftButtonDown_ = false;
        emit released();
    }
}

void SeekSlider::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
}

}  // namespace tarvex
