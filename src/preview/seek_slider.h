// The main window's seek slider: a horizontal slider that tells when a mouse interaction with it
// ends, the moment to seek, and flags while the left button is held on it.
#pragma once

#include <QSlider>

namespace tarvex {

class SeekSlider : public QSlider {
    Q_OBJECT
  public:
    explicit SeekSlider(QWidget* parent = nullptr);

    // The flag set while the left button is down on the slider and cleared on its release
    // (the application's); null: no flag.
    void SetHeldFlag(bool* heldFlag) { heldFlag_ = heldFlag; }

  signals:
    // The left button was released after a drag or a click on the track; the held flag is
    // already cleared. Keyboard and wheel moves do not end in it.
    void released();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void SetHeld(bool held);

    bool* heldFlag_ = nullptr;
    bool leftButtonDown_ = false;
};

}  // namespace tarvex
