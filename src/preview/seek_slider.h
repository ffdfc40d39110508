// The main window's seek slider: a horizontal slider that tells when a mouse interaction with it
// ends, the moment to seek, and flags while the left button is held on it.
#pragma once

#include <QSlider>

namespace tarvex {

class CSeekSlider : public QSlider {
    Q_OBJECT
  public:
    explicit CSeekSlider(QWidget* parent = nullptr);

    // The flag set to 1 while the left button is down on the slider and back to 0 on its release
    // (the application's m_bSliderHeld); null: no flag.
    void SetHeldFlag(int* pbHeld) { m_pbHeld = pbHeld; }

  signals:
    // The left button was released after a drag or a click on the track; the held flag is
    // already 0. Keyboard and wheel moves do not end in it.
    void released();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void SetHeld(int bHeld);

    int* m_pbHeld = nullptr;
    bool m_bLeftButtonDown = false;
};

}  // namespace tarvex
