// The main window's seek slider: a horizontal slider that tells when a mouse interaction with it
// ends, the moment to seek. While the left button holds it, isSliderDown() says so.
#pragma once

#include <QSlider>

namespace tarvex {

class SeekSlider : public QSlider {
    Q_OBJECT
  public:
    explicit SeekSlider(QWidget* parent = nullptr);

  signals:
    // The left button was released after a drag or a click on the track; the slider is no
    // longer down. Keyboard and wheel moves do not end in it.
    void released();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool leftButtonDown_ = false;
};

}  // namespace tarvex
