// What the main window shows under its slider: the timeline strip with the waveform, the two
// mark fields that take typed times, and the buttons that play the selection or around a mark.
// It computes the waveform of the open file in the background and follows the preview's
// playhead while it plays.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/timeline_strip.h"
#include "app/waveform_loader.h"
#include "ui/dialog_builder.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tarvex {

class PreviewEngine;

class TimelinePanel : public QWidget {
    Q_OBJECT
  public:
    // `engine` gives the preview's player, or null while there is none.
    TimelinePanel(QWidget* parent, std::function<PreviewEngine*()> engine);

    // The window grows by this many dialog units to hold the panel.
    static constexpr int kHeightUnits = 100;

    // Between the control above and the panel.
    static constexpr int kGapUnits = 3;

    // Lays the panel under `above`, a control of the window's template, across the window,
    // moving the controls below it down and growing the window by kHeightUnits dialog units.
    void PlaceBelow(QWidget* above);
    // Shows the time under the thumb while `slider` (of `steps` steps over the file) is dragged.
    void FollowSliderDrag(QSlider* slider, int steps);

    // A file was opened: its waveform starts computing for `audioStream`.
    void OpenMedia(const QString& path, int audioStream, MediaTime duration);
    // Another audio track was chosen: its waveform replaces the shown one.
    void SetAudioStream(int audioStream);
    // The file was closed: the computation stops, the strip empties.
    void CloseMedia();
    // The marks as the window keeps them.
    void ShowMarks(MediaTime start, MediaTime end);

    // Plays from the start mark and pauses at the end mark.
    void PlaySelection();
    // Plays from a second before the mark to a second after it.
    void PlayAround(TimelineStrip::Mark mark);
    // Takes the typed text of a mark field; false (and the reason shown) when it is refused.
    bool TakeTypedMark(TimelineStrip::Mark mark);

    TimelineStrip* Strip() const { return strip_; }
    WaveformLoader& Loader() { return loader_; }
    QLineEdit* MarkField(TimelineStrip::Mark mark) const {
        return mark == TimelineStrip::Mark::Start ? startField_ : endField_;
    }
    // The reason the last typed time was refused; empty when it was taken.
    QString Refusal() const;

    // The texts, names and tooltips in the current language; also on Qt's own language change.
    void ApplyTexts();

  signals:
    // The user moved a mark here (dragged, nudged or typed).
    void marksEdited(MediaTime start, MediaTime end);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void PlayUntil(MediaTime from, MediaTime until);
    void OnPlaybackTick();
    void ShowRefusal(const QString& text);

    std::function<PreviewEngine*()> engine_;
    TimelineStrip* strip_ = nullptr;
    QLabel* startLabel_ = nullptr;
    QLabel* endLabel_ = nullptr;
    QLineEdit* startField_ = nullptr;
    QLineEdit* endField_ = nullptr;
    QPushButton* playSelection_ = nullptr;
    QPushButton* playAroundStart_ = nullptr;
    QPushButton* playAroundEnd_ = nullptr;
    QLabel* message_ = nullptr;
    WaveformLoader loader_;
    QString path_;
    MediaTime duration_ = 0;
    MediaTime start_ = 0;
    MediaTime end_ = 0;
    // Follows the playhead while playing, and ends a play of the selection at its end.
    QTimer playbackTimer_;
    std::optional<MediaTime> playUntil_;
};

}  // namespace tarvex
