/*
 * Draws the open file's timeline and turns mouse, wheel, key and menu input into view changes or
 * signals. Marks, playhead and length are read from the MediaSession at each use; the strip itself
 * holds just the stretch in view, the focused mark and the state of a drag. An edit leaves
 * PlaceMark as marksEdited, and the session's marksChanged brings the repaint. Zooming, scrolling,
 * fitting and resizing go through SetView, which keeps the view inside the file and, once a pixel
 * column holds fewer frames than a peak block, asks for single frames with framesWanted.
 */
#include "widgets/timeline_strip.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "convert/clock_text.h"
#include "convert/sample_time.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"
#include "dialogs/user_prompts.h"
#include "widgets/timeline_accessible.h"
#include "widgets/timeline_ruler.h"

namespace tarvex {
namespace {

constexpr int kHandleGrip = 5;  // pixels on each side of a handle that grab it
// One wheel notch scales the view's length by this; the plus and minus keys apply it twice, so by
// 1.5625.
constexpr double kZoomStep = 1.25;
constexpr MediaTime kMillisecond = kUnitsPerSecond / 1000;

QString Clock(MediaTime time) {
    return QString::fromStdString(FormatPreciseClockText(time));
}

}  // namespace

TimelineStrip::TimelineStrip(const LanguageManager& language, QWidget* parent)
    : QWidget(parent), language_(language) {
    // Without tracking, moves arrive only while a button is down, and the hover line, time tip and
    // handle cursor need them at other times too.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget before it
    // draws anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The old session must still exist when this is called, since its connections are cut first;
// otherwise its signals would go on repainting the strip for a file it no longer shows. Null means
// no file: the length becomes 0 and paintEvent draws an empty frame.
void TimelineStrip::SetMedia(const MediaSession* media) {
    if (media_ != nullptr)
        disconnect(media_, nullptr, this, nullptr);
    media_ = media;
    if (media_ != nullptr) {
        connect(media_, &MediaSession::marksChanged, this, [this] {
            update();
            AnnounceTimelineChange(this);
        });
        connect(media_, &MediaSession::segmentsChanged, this, [this] { update(); });
        connect(media_, &MediaSession::playheadMoved, this, [this](MediaTime position) {
            update();
            // Told once a second while it plays, not at every step it is drawn at.
            const MediaTime second = position / kUnitsPerSecond;
            if (second != announcedSecond_) {
                announcedSecond_ = second;
                AnnounceTimelineChange(this);
            }
        });
    }
    // Forgets the frame range asked of the previous file. This must come before FitAll, whose
    // SetView would otherwise take the new file's frames as already asked for.
    wantedFirst_ = wantedEnd_ = 0;
    dragging_.reset();
    FitAll();
    AnnounceTimelineChange(this);
}

// Repaints just the columns that new peaks touch. With 10 s at 48000 Hz over 1000 pixels a column
// holds 480 frames, so frames 48000 to 96000 of a view from 0 repaint columns 99 up to 201. While
// the rate is unknown no column can be worked out, and the whole strip is repainted.
void TimelineStrip::ShowNewPeaks(std::int64_t firstFrame, std::int64_t endFrame) {
    const std::uint32_t rate = Peaks() != nullptr ? Peaks()->SampleRate() : 0;
    if (rate == 0 || viewLength_ <= 0) {
        update();
        return;
    }
    // A view zoomed in before the peaks had a rate could not ask for its frames; it does so here.
    // Later calls cost little, as a range already asked for is not asked for again.
    if (FinerThanPeaks())
        WantFramesInView();
    // The columns of the new frames, and one on each side that shared a block with them.
    const double perColumn = FramesPerColumn();
    const double first = FirstFrameInView();
    const double left = std::floor((static_cast<double>(firstFrame) - first) / perColumn) - 1;
    const double right = std::ceil((static_cast<double>(endFrame) - first) / perColumn) + 1;
    // Clamped while still a double: in a close zoom a distant frame's column can lie outside the
    // range of int. A stretch wholly outside the view ends with both edges equal and repaints
    // nothing.
    const int x = static_cast<int>(std::clamp(left, 0.0, static_cast<double>(width())));
    const int end = static_cast<int>(std::clamp(right, 0.0, static_cast<double>(width())));
    if (end > x)
        update(x, RulerHeight(font()), end - x, height() - RulerHeight(font()));
}

// The ruler depends on the view and the font alone, so it is left out of the repaint.
void TimelineStrip::ShowNewOverview() {
    update(0, RulerHeight(font()), width(), height() - RulerHeight(font()));
}

void TimelineStrip::ShowNewFrames() {
    if (FinerThanPeaks())
        update();
}

void TimelineStrip::SetFocusedMark(Mark mark) {
    focused_ = mark;
    update();
    AnnounceTimelineChange(this);
}

// ---- The open file ----------------------------------------------------------------------------

MediaTime TimelineStrip::Duration() const {
    // A negative length counts as 0, the value by which painting and the mouse handlers recognise
    // that there is nothing to work on.
    return media_ != nullptr ? std::max<MediaTime>(media_->Duration(), 0) : 0;
}

MediaTime TimelineStrip::StartMark() const {
    return media_ != nullptr ? media_->StartMark() : 0;
}

MediaTime TimelineStrip::EndMark() const {
    return media_ != nullptr ? media_->EndMark() : 0;
}

MediaTime TimelineStrip::Playhead() const {
    return media_ != nullptr ? media_->Playhead() : 0;
}

// Points into the session, so the result must not be kept beyond a change of media; null without a
// file.
const WaveformPeaks* TimelineStrip::Peaks() const {
    return media_ != nullptr ? &media_->Waveform().Peaks() : nullptr;
}

const WaveformOverview* TimelineStrip::Overview() const {
    return media_ != nullptr ? &media_->Waveform().Overview() : nullptr;
}

// The peaks' rate comes first, and the overview's stands in until the peaks have one. 0 when
// neither knows it, which makes the frame positions below 0 as well.
std::uint32_t TimelineStrip::SoundRate() const {
    if (Peaks() != nullptr && Peaks()->SampleRate() > 0)
        return Peaks()->SampleRate();
    return Overview() != nullptr ? Overview()->SampleRate() : 0;
}

const FrameStretch* TimelineStrip::Frames() const {
    return media_ != nullptr ? &media_->Waveform().Frames() : nullptr;
}

std::optional<double> TimelineStrip::FrameRate() const {
    return media_ != nullptr ? media_->FrameRate() : std::nullopt;
}

// ---- View --------------------------------------------------------------------------------------

MediaTime TimelineStrip::MinimumViewLength() const {
    // Ten pixels per sample at the finest zoom, so a single sample can be picked.
    const std::uint32_t rate =
        Peaks() != nullptr && Peaks()->SampleRate() > 0 ? Peaks()->SampleRate() : 48000;
    // 800 pixels give 80 samples, about 1.67 ms at 48000 Hz. A strip narrower than 10 pixels still
    // counts as one sample, and the result is at least 1 so that no view has zero length.
    return std::max<MediaTime>(SampleStartTime(std::max(width(), 10) / 10, rate), 1);
}

// The length is settled first because the latest possible start depends on it: in a 60 s file, a
// 10 s view asked for at 55 s starts at 50 s. A file shorter than the finest zoom lowers the
// minimum to its own length, since std::clamp needs its lower bound not above the upper one.
// Without a file the view is 1 unit long.
void TimelineStrip::SetView(MediaTime start, MediaTime length) {
    const MediaTime whole = std::max<MediaTime>(Duration(), 1);
    viewLength_ = std::clamp(length, std::min(MinimumViewLength(), whole), whole);
    viewStart_ = std::clamp<MediaTime>(start, 0, whole - viewLength_);
    // Comes after both members are set, as the frame range is computed from them.
    if (FinerThanPeaks())
        WantFramesInView();
    update();
}

double TimelineStrip::FirstFrameInView() const {
    return MediaTimeToSeconds(viewStart_) * SoundRate();
}

double TimelineStrip::FramesPerColumn() const {
    return MediaTimeToSeconds(viewLength_) * SoundRate() / std::max(width(), 1);
}

// Asks for the peaks' own rate, not the overview's, because the blocks it compares with are
// counted in the peaks' frames.
bool TimelineStrip::FinerThanPeaks() const {
    return Peaks() != nullptr && Frames() != nullptr && Peaks()->SampleRate() > 0 &&
           viewLength_ > 0 &&
           FramesPerColumn() < static_cast<double>(WaveformPeaks::kFramesPerBlock);
}

// Asks for the frames in view unless the last range asked for holds them. A view of frames 10000
// to 10800 gives an end of 10801 and a margin of 801, so 9199 to 11602 is requested. The start
// stops at 0, but the end is not cut to the file's length, so a receiver must expect one past the
// last frame.
void TimelineStrip::WantFramesInView() {
    const auto first = static_cast<std::int64_t>(std::floor(FirstFrameInView()));
    const auto end =
        static_cast<std::int64_t>(std::ceil(FirstFrameInView() + FramesPerColumn() * width())) + 1;
    if (first >= wantedFirst_ && end <= wantedEnd_)
        return;
    // A view's length on each side, so that scrolling a little needs no new stretch.
    const std::int64_t margin = end - first;
    // Stored before the signal, so that a slot leading back here finds the range already recorded.
    wantedFirst_ = std::max<std::int64_t>(first - margin, 0);
    wantedEnd_ = end + margin;
    emit framesWanted(wantedFirst_, wantedEnd_);
}

bool TimelineStrip::FramesCoverView() const {
    // Frames taken at another rate would be counted differently, and their positions could not be
    // compared with the view's.
    if (!FinerThanPeaks() || Frames()->sampleRate != Peaks()->SampleRate() ||
        Frames()->frames.empty()) {
        return false;
    }
    const auto first = static_cast<std::int64_t>(std::floor(FirstFrameInView()));
    const auto end =
        static_cast<std::int64_t>(std::ceil(FirstFrameInView() + FramesPerColumn() * width()));
    return Frames()->firstFrame <= first && Frames()->endFrame >= end;
}

void TimelineStrip::FitAll() {
    SetView(0, Duration());
}

void TimelineStrip::ZoomToMark(Mark mark) {
    focused_ = mark;
    const MediaTime at = mark == Mark::Start ? StartMark() : EndMark();
    // One second with the mark in the middle. SetView shifts it near the file's ends: a mark at
    // 0.2 s shows 0 to 1 s.
    SetView(at - kUnitsPerSecond / 2, kUnitsPerSecond);
}

void TimelineStrip::ZoomAround(double factor, double anchorX) {
    const MediaTime anchor = TimeAtX(anchorX);
    const auto length =
        static_cast<MediaTime>(std::llround(static_cast<double>(viewLength_) * factor));
    // The same limits as in SetView, applied early because the start is computed from this length.
    // With the unclamped one the view would slide sideways at each further step once the zoom
    // limit is reached.
    const MediaTime clamped =
        std::clamp(length, std::min(MinimumViewLength(), std::max<MediaTime>(Duration(), 1)),
                   std::max<MediaTime>(Duration(), 1));
    const double fraction = width() > 0 ? anchorX / width() : 0.0;
    SetView(anchor - static_cast<MediaTime>(std::llround(fraction * static_cast<double>(clamped))),
            clamped);
}

// The inverse of XAtTime. An x outside the strip gives a time outside the view, possibly outside
// the file, so callers clamp where that matters.
MediaTime TimelineStrip::TimeAtX(double x) const {
    if (width() <= 0)
        return viewStart_;
    return viewStart_ +
           static_cast<MediaTime>(std::llround(x / width() * static_cast<double>(viewLength_)));
}

double TimelineStrip::XAtTime(MediaTime time) const {
    if (viewLength_ <= 0)
        return 0;
    return static_cast<double>(time - viewStart_) / static_cast<double>(viewLength_) * width();
}

double TimelineStrip::YAtSample(std::int16_t sample) const {
    const int ruler = RulerHeight(font());
    const QRect wave(0, ruler, width(), height() - ruler);
    // Y grows downwards, hence the minus. The 2 pixels taken off the height leave a margin at full
    // scale: in a wave area 102 high, sample 16384 lies 25 pixels above the centre.
    return wave.center().y() - sample / 32768.0 * ((wave.height() - 2) / 2.0);
}

// ---- Marks -------------------------------------------------------------------------------------

MediaTime TimelineStrip::FrameStep() const {
    // At 25 frames a second this is 40 ms; without a usable frame rate, 10 ms.
    if (FrameRate() && *FrameRate() > 0)
        return static_cast<MediaTime>(std::llround(kUnitsPerSecond / *FrameRate()));
    return 10 * kMillisecond;
}

// Works out both marks for a move of one and sends them out; nothing is stored here but the focus.
// The marks cannot cross: the moved one stops at the other.
void TimelineStrip::PlaceMark(Mark mark, MediaTime time, bool snapToFrame) {
    time = std::clamp<MediaTime>(time, 0, Duration());
    if (snapToFrame && FrameRate() && *FrameRate() > 0) {
        // At 25 frames a second 1.03 s is frame 25.75, so it becomes frame 26 at 1.04 s. Rounding
        // up can pass the end of the file, hence the second limit.
        const double frame = std::round(MediaTimeToSeconds(time) * *FrameRate());
        time = std::min(MediaTimeFromSeconds(frame / *FrameRate()), Duration());
    }
    const std::uint32_t rate = Peaks() != nullptr ? Peaks()->SampleRate() : 0;
    MediaTime start = StartMark();
    MediaTime end = EndMark();
    if (rate == 0) {
        // The sound's rate is not known yet: keep the time as it is.
        if (mark == Mark::Start)
            start = std::min(time, end);
        else
            end = std::max(time, start);
    } else {
        // The nearest sample boundary; the end mark is placed so that the range converts to
        // exactly the samples between the two.
        const auto sample = static_cast<std::int64_t>(
            std::llround(MediaTimeToSeconds(time) * static_cast<double>(rate)));
        const std::int64_t endSample = SampleAtTime(EndMark(), rate);
        const std::int64_t lastSample = SampleAtTime(Duration(), rate);
        // The start stays at least one sample before the end, so the range is not empty unless the
        // end is at sample 0. The end is rebuilt from its own sample too, as it may have been
        // placed while the rate was unknown and lie between two samples.
        if (mark == Mark::Start) {
            start = SampleStartTime(
                std::clamp<std::int64_t>(sample, 0, std::max<std::int64_t>(endSample - 1, 0)),
                rate);
            end = ExactEndTime(endSample, rate);
        } else {
            const std::int64_t startSample = SampleAtTime(StartMark(), rate);
            // At least one sample after the start: with the start at 48000, an end asked for at
            // 47000 lands on 48001. The upper bound is raised likewise, or a start on the last
            // sample would give std::clamp crossed bounds.
            end = ExactEndTime(
                std::clamp(sample, startSample + 1, std::max(lastSample, startSample + 1)), rate);
        }
    }
    focused_ = mark;
    update();
    // The open file's marks change, and the strip with them.
    emit marksEdited(start, end);
}

void TimelineStrip::NudgeFocusedMark(MediaTime delta) {
    const MediaTime from = focused_ == Mark::Start ? StartMark() : EndMark();
    // No snapping, so a mark between two video frames keeps its offset as it is stepped. PlaceMark
    // stops it at the other mark and at the file's ends.
    PlaceMark(focused_, from + delta, false);
}

// The nearer mark within the grip wins. With marks at pixels 100 and 104, pixel 101 takes the
// start; 102 is equally far from both and right of the start, so it takes the end.
std::optional<TimelineStrip::Mark> TimelineStrip::HandleAt(double x) const {
    if (Duration() <= 0)
        return std::nullopt;
    const double toStart = std::abs(x - XAtTime(StartMark()));
    const double toEnd = std::abs(x - XAtTime(EndMark()));
    if (std::min(toStart, toEnd) > kHandleGrip)
        return std::nullopt;
    // Marks on the same pixel: the end one when the pointer is right of them.
    if (toStart == toEnd)
        return x > XAtTime(StartMark()) ? Mark::End : Mark::Start;
    return toStart < toEnd ? Mark::Start : Mark::End;
}

// ---- Painting ----------------------------------------------------------------------------------

void TimelineStrip::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPalette& colors = palette();
    painter.fillRect(rect(), colors.color(QPalette::Base));
    const int rulerHeight = RulerHeight(font());
    const QRect ruler(0, 0, width(), rulerHeight);
    const QRect wave(0, rulerHeight, width(), height() - rulerHeight);
    painter.fillRect(ruler, colors.color(QPalette::Window));
    if (Duration() <= 0 || viewLength_ <= 0) {
        painter.setPen(colors.color(QPalette::Mid));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        return;
    }
    // The range between the marks, shaded.
    const double startX = XAtTime(StartMark());
    const double endX = XAtTime(EndMark());
    QColor shade = colors.color(QPalette::Highlight);
    shade.setAlpha(60);
    painter.fillRect(QRectF(startX, wave.top(), endX - startX, wave.height()), shade);
    PaintSegments(painter, wave);

    // Only the columns asked for: while the waveform fills, those of the new peaks.
    const QRect dirty = event->rect();
    // QRect::right() is the last column inside the rectangle, so one is added to get an end that
    // is itself not drawn.
    PaintWaveform(painter, wave, std::max(dirty.left(), 0), std::min(dirty.right() + 1, width()));
    PaintRuler(painter, ruler);

    // The marks as handles: a line and a flag on the ruler pointing into the range; the focused
    // one drawn thicker.
    for (const Mark mark : {Mark::Start, Mark::End}) {
        const double x = mark == Mark::Start ? startX : endX;
        const bool focused = mark == focused_ && hasFocus();
        painter.setPen(QPen(QColor(0, 120, 0), focused ? 3 : 1));
        painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        const double direction = mark == Mark::Start ? 1.0 : -1.0;
        const QPointF flag[] = {{x, 0}, {x + direction * 8, 4}, {x, 8}};
        painter.setBrush(QColor(0, 150, 0));
        painter.drawPolygon(flag, 3);
    }
    // The playhead.
    painter.setPen(QPen(QColor(210, 0, 0), 1));
    const double playX = XAtTime(Playhead());
    painter.drawLine(QPointF(playX, 0), QPointF(playX, height()));
    if (hoverX_) {
        painter.setPen(QPen(colors.color(QPalette::Text), 1, Qt::DotLine));
        painter.drawLine(*hoverX_, rulerHeight, *hoverX_, height());
    }
    painter.setPen(colors.color(QPalette::Mid));
    // The brush still holds the flags' green, which would fill the whole strip with this last
    // rectangle.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- Mouse and keys ----------------------------------------------------------------------------

void TimelineStrip::ShowTimeTip(const QPoint& at, MediaTime time) {
    QToolTip::showText(mapToGlobal(at + QPoint(12, 12)), Clock(time), this);
}

// Only notes where the press was and which handle it took. Whether it was a click that seeks is
// decided on release.
void TimelineStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || Duration() <= 0) {
        event->accept();
        return;
    }
    pressed_ = true;
    pressPoint_ = event->position().toPoint();
    dragging_ = HandleAt(event->position().x());
    if (dragging_) {
        focused_ = *dragging_;
        emit markDragStarted();
    }
    update();
}

void TimelineStrip::mouseMoveEvent(QMouseEvent* event) {
    // A drag past the strip's edge holds the mark at the edge of the view; it does not scroll.
    const double x = std::clamp(event->position().x(), 0.0, static_cast<double>(width()));
    if (Duration() <= 0)
        return;
    if (pressed_ && dragging_) {
        PlaceMark(*dragging_, TimeAtX(x), (event->modifiers() & Qt::ShiftModifier) != 0);
        // Reads the mark back instead of showing the pointer's time, so the tip has the snapped
        // and limited value. This relies on the receiver of marksEdited having updated the session
        // before PlaceMark returns.
        ShowTimeTip(event->position().toPoint(),
                    *dragging_ == Mark::Start ? StartMark() : EndMark());
        return;
    }
    hoverX_ = static_cast<int>(x);
    setCursor(HandleAt(x) ? Qt::SizeHorCursor : Qt::ArrowCursor);
    ShowTimeTip(event->position().toPoint(), TimeAtX(x));
    update();
}

void TimelineStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->accept();
        return;
    }
    pressed_ = false;
    const bool wasDrag = dragging_.has_value();
    // Cleared before the signal, so that its receivers find the drag already over.
    dragging_.reset();
    if (wasDrag)
        emit markDragFinished();
    // Up to 3 pixels of movement, across and down added together, still count as a click.
    if (!wasDrag && (event->position().toPoint() - pressPoint_).manhattanLength() < 4)
        emit seekRequested(std::clamp<MediaTime>(TimeAtX(event->position().x()), 0, Duration()));
}

// Qt sends this instead of a second press, so pressed_ stays false and the second release asks for
// no seek. The first click has already asked for one unless it took a handle.
void TimelineStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        FitAll();
}

void TimelineStrip::leaveEvent(QEvent*) {
    hoverX_.reset();
    update();
}

void TimelineStrip::resizeEvent(QResizeEvent*) {
    // The finest zoom and the frames per column depend on the width, so the same view has to be
    // checked again.
    SetView(viewStart_, viewLength_);
}

void TimelineStrip::wheelEvent(QWheelEvent* event) {
    if (Duration() <= 0)
        return;
    // A usual wheel notch is 120; finer devices send parts of it, which is why steps is not a
    // whole number.
    const double steps = event->angleDelta().y() / 120.0;
    if ((event->modifiers() & Qt::ControlModifier) != 0) {
        // Turning the wheel up by one notch gives 1.25 to the power -1, so 0.8 of the length: it
        // zooms in.
        ZoomAround(std::pow(kZoomStep, -steps), event->position().x());
    } else {
        // Without Ctrl the wheel scrolls a zoomed view.
        SetView(viewStart_ - static_cast<MediaTime>(steps * static_cast<double>(viewLength_) / 10),
                viewLength_);
    }
    event->accept();
}

void TimelineStrip::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Zooms around the playhead while it is in view, otherwise around the middle.
    const double anchor = Playhead() >= viewStart_ && Playhead() <= viewStart_ + viewLength_
                              ? XAtTime(Playhead())
                              : width() / 2.0;
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            ZoomAround(1 / kZoomStep / kZoomStep, anchor);
            return;
        case Qt::Key_Minus:
            ZoomAround(kZoomStep * kZoomStep, anchor);
            return;
        case Qt::Key_0:
            FitAll();
            return;
        case Qt::Key_BracketLeft:
            SetFocusedMark(Mark::Start);
            return;
        case Qt::Key_BracketRight:
            SetFocusedMark(Mark::End);
            return;
        case Qt::Key_Z:
            ZoomToMark(focused_);
            return;
        case Qt::Key_P:
            emit playSelectionRequested();
            return;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // Shift: a second; Ctrl: 10 ms; alone: a video frame.
            MediaTime step = FrameStep();
            if ((modifiers & Qt::ShiftModifier) != 0)
                step = kUnitsPerSecond;
            else if ((modifiers & Qt::ControlModifier) != 0)
                step = 10 * kMillisecond;
            NudgeFocusedMark(event->key() == Qt::Key_Left ? -step : step);
            return;
        }
        default:
            // The base class ignores keys it has no use for, which lets them travel on to the
            // parent widget.
            QWidget::keyPressEvent(event);
    }
}

void TimelineStrip::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    if (Duration() <= 0)
        return;
    // A local menu, gone when this method returns, so its actions can run only while
    // TrackPopupMenu is at work. Building it anew each time also gives it the texts of the current
    // language.
    QMenu menu(this);
    const auto text = [this](std::uint32_t id) { return language_.GetString(id); };
    menu.addAction(text(IDS_TIMELINE_PLAY_SELECTION), this,
                   [this] { emit playSelectionRequested(); });
    menu.addAction(text(IDS_TIMELINE_PLAY_AROUND_START), this,
                   [this] { emit playAroundRequested(Mark::Start); });
    menu.addAction(text(IDS_TIMELINE_PLAY_AROUND_END), this,
                   [this] { emit playAroundRequested(Mark::End); });
    menu.addSeparator();
    menu.addAction(text(IDS_TIMELINE_FIT), this, [this] { FitAll(); });
    menu.addAction(text(IDS_TIMELINE_ZOOM_START), this, [this] { ZoomToMark(Mark::Start); });
    menu.addAction(text(IDS_TIMELINE_ZOOM_END), this, [this] { ZoomToMark(Mark::End); });
    Prompts().TrackPopupMenu(&menu, event->globalPos());
}

}  // namespace tarvex
