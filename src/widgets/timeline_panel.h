// What the main window shows under its slider: the timeline strip with the waveform, the two
// mark fields that take typed times, and the buttons that play the selection or around a mark.
// A view of the open file: it keeps no marks of its own, and its edits go to the file's model.
#pragma once

#include <QWidget>

#include "dialogs/dialog_builder.h"
#include "widgets/timeline_strip.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tarvex {

class LanguageManager;

class TimelinePanel : public QWidget {
    Q_OBJECT
  public:
    // Shows `media` and sends its edits there.
    TimelinePanel(QWidget* parent, MediaSession& media, const LanguageManager& language);

    // The window grows by this many dialog units to hold the panel.
    static constexpr int kHeightUnits = 100;

    // Between the control above and the panel.
    static constexpr int kGapUnits = 3;

    // Lays the panel under `above`, a control of the window's template, across the window,
    // moving the controls below it down and growing the window by kHeightUnits dialog units.
    void PlaceBelow(QWidget* above);
    // Shows the time under the thumb while `slider` (of `steps` steps over the file) is dragged.
    void FollowSliderDrag(QSlider* slider, int steps);

    // Plays from the start mark and pauses at the end mark.
    void PlaySelection();
    // Plays from a second before the mark to a second after it.
    void PlayAround(TimelineStrip::Mark mark);
    // Takes the typed text of a mark field; false (and the reason shown) when it is refused.
    bool TakeTypedMark(TimelineStrip::Mark mark);

    TimelineStrip* Strip() const { return strip_; }
    QLineEdit* MarkField(TimelineStrip::Mark mark) const {
        return mark == TimelineStrip::Mark::Start ? startField_ : endField_;
    }
    // The reason the last typed time was refused; empty when it was taken.
    QString Refusal() const;

    // The texts, names and tooltips in the current language; also on Qt's own language change.
    void ApplyTexts();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    // The mark fields' and the message's room for the font they show now.
    void SizeToFont();
    // A file was opened, or it was closed: the controls for a file follow.
    void ShowOpened();
    void ShowClosed();
    void ShowMarks(MediaTime start, MediaTime end);
    void ShowRefusal(const QString& text);
    void EnableFileControls(bool enable);

    MediaSession& media_;
    const LanguageManager& language_;
    TimelineStrip* strip_ = nullptr;
    QLabel* startLabel_ = nullptr;
    QLabel* endLabel_ = nullptr;
    QLineEdit* startField_ = nullptr;
    QLineEdit* endField_ = nullptr;
    QPushButton* playSelection_ = nullptr;
    QPushButton* playAroundStart_ = nullptr;
    QPushButton* playAroundEnd_ = nullptr;
    QLabel* message_ = nullptr;
};

}  // namespace tarvex
