// The timeline under the main window's slider: the waveform of the chosen audio track, a time
// ruler, the range between the marks shaded, the marks as handles that can be dragged, and the
// preview's playhead. A click seeks; Ctrl+wheel and +/- zoom around the pointer.
#pragma once

#include <QWidget>
#include <optional>

#include "convert/waveform_overview.h"
#include "convert/waveform_peaks.h"
#include "core/media_time.h"
#include "media/media_session.h"

namespace tarvex {

class LanguageManager;

class TimelineStrip : public QWidget {
    Q_OBJECT
  public:
    enum class Mark { Start, End };

    // Its menu and its spoken summary are worded in `language`, which outlives it.
    explicit TimelineStrip(const LanguageManager& language, QWidget* parent = nullptr);
    const LanguageManager& Language() const { return language_; }

    // The open file whose waveform, marks and playhead the strip shows, whole at first: read
    // from it, never copied. Its waveform fills in as it arrives and holds the single frames
    // asked for by framesWanted. Null: nothing to show.
    void SetMedia(const MediaSession* media);
    // The peaks of frames [firstFrame, endFrame) arrived: only their columns are painted again.
    void ShowNewPeaks(std::int64_t firstFrame, std::int64_t endFrame);
    // More of the overview arrived: the waveform is painted again.
    void ShowNewOverview();
    // The frames asked for arrived.
    void ShowNewFrames();

    // What the open file says, and nothing without one.
    MediaTime StartMark() const;
    MediaTime EndMark() const;
    MediaTime Playhead() const;
    MediaTime Duration() const;
    MediaTime ViewStart() const { return viewStart_; }
    MediaTime ViewLength() const { return viewLength_; }
    Mark FocusedMark() const { return focused_; }
    void SetFocusedMark(Mark mark);

    // The whole file in view.
    void FitAll();
    // About a second around the mark, which takes the focus.
    void ZoomToMark(Mark mark);
    // Scales the view by `factor` (< 1 zooms in), keeping the time at pixel `anchorX` in place.
    void ZoomAround(double factor, double anchorX);

    // The time under pixel column x, and the pixel of a time.
    MediaTime TimeAtX(double x) const;
    double XAtTime(MediaTime time) const;
    // The height at which a sample's value is drawn.
    double YAtSample(std::int16_t sample) const;

    // The mark `mark` put where the time `time` is, on the nearest sample (on the nearest video
    // frame first when `snapToFrame`), kept inside the file and on its side of the other mark.
    // Emits marksEdited.
    void PlaceMark(Mark mark, MediaTime time, bool snapToFrame);
    // Moves the focused mark by `delta` (sample-exact afterwards).
    void NudgeFocusedMark(MediaTime delta);
    // One video frame, or 10 ms for sound alone.
    MediaTime FrameStep() const;

  signals:
    void seekRequested(MediaTime position);
    // A drag, a key or a nudge moved a mark: the marks the open file should take.
    void marksEdited(MediaTime start, MediaTime end);
    // A handle is pressed, and let go: the marksEdited in between are one drag.
    void markDragStarted();
    void markDragFinished();
    // The strip's own menu and keys.
    void playSelectionRequested();
    void playAroundRequested(Mark mark);
    // The view is finer than the peaks: the single frames [firstFrame, endFrame) are wanted.
    void framesWanted(std::int64_t firstFrame, std::int64_t endFrame);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    const LanguageManager& language_;
    void SetView(MediaTime start, MediaTime length);
    MediaTime MinimumViewLength() const;
    std::optional<Mark> HandleAt(double x) const;
    void PaintRuler(QPainter& painter, const QRect& area) const;
    // Each segment's range in a tint of its own, its name at its top left.
    void PaintSegments(QPainter& painter, const QRect& area) const;
    // The waveform in pixel columns [firstX, endX) of `area`.
    void PaintWaveform(QPainter& painter, const QRect& area, int firstX, int endX) const;
    // The frames under the view when they are finer than the peaks and have arrived.
    bool FramesCoverView() const;
    void PaintFrames(QPainter& painter, int firstX, int endX) const;
    // The frame under pixel column 0, and frames per pixel column, at the sound's rate.
    double FirstFrameInView() const;
    double FramesPerColumn() const;
    bool FinerThanPeaks() const;
    void WantFramesInView();
    void ShowTimeTip(const QPoint& at, MediaTime time);

    const WaveformPeaks* Peaks() const;
    const WaveformOverview* Overview() const;
    // The rate the strip counts frames at: the peaks', or before they start the overview's.
    std::uint32_t SoundRate() const;
    const FrameStretch* Frames() const;
    std::optional<double> FrameRate() const;

    const MediaSession* media_ = nullptr;
    // The playhead's second last told to a screen reader.
    MediaTime announcedSecond_ = 0;
    // The stretch asked for last, so that it is not asked for again while it is decoded.
    std::int64_t wantedFirst_ = 0;
    std::int64_t wantedEnd_ = 0;
    MediaTime viewStart_ = 0;
    MediaTime viewLength_ = 0;
    Mark focused_ = Mark::Start;
    std::optional<Mark> dragging_;
    bool pressed_ = false;
    QPoint pressPoint_;
    std::optional<int> hoverX_;
};

}  // namespace tarvex
