// The strip's waveform: from the stored peaks, or sample by sample once the view is finer; and
// the segments' ranges over it.
#include "widgets/timeline_strip.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tarvex {
namespace {

constexpr QRgb kWaveColor = qRgb(40, 80, 160);
// The overview, paler: a picture from sparse places, not yet the sound's own peaks.
constexpr QRgb kOverviewColor = qRgb(150, 170, 210);
// Neighbouring segments apart at a glance, in light and dark palettes alike.
constexpr QRgb kSegmentTints[] = {qRgb(230, 120, 0), qRgb(0, 160, 120), qRgb(170, 60, 200),
                                  qRgb(200, 40, 80), qRgb(90, 140, 0), qRgb(0, 120, 210)};
// Out of 255. The chosen segment's wash gets twice this, 90, while the bar along the bottom stays
// opaque.
constexpr int kSegmentAlpha = 45;
constexpr int kSegmentBarHeight = 4;

}  // namespace

// Works in widget coordinates through XAtTime, so the ranges follow scrolling and zooming with no
// state of their own. Without a file nothing is drawn.
void TimelineStrip::PaintSegments(QPainter& painter, const QRect& area) const {
    if (media_ == nullptr)
        return;
    const std::vector<Segment>& segments = media_->Segments();
    const QFontMetrics metrics(font());
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const Segment& segment = segments[index];
        // Clamped to one pixel beyond either edge, so a range far wider than the view stays a
        // small rectangle. In a strip 800 wide, a segment from -50000 to 90000 is painted from -1
        // to 801.
        const double left = std::max(XAtTime(segment.start), -1.0);
        const double right = std::min(XAtTime(segment.end), width() + 1.0);
        if (right <= 0 || left >= width())
            continue;
        // The tints repeat after the sixth, so segment 6 has the colour of segment 0.
        QColor tint(kSegmentTints[index % std::size(kSegmentTints)]);
        const bool chosen = static_cast<int>(index) == media_->SelectedSegment();
        // A bar along the bottom, and a light wash over the range.
        painter.fillRect(QRectF(left, area.bottom() - kSegmentBarHeight + 1, right - left,
                                kSegmentBarHeight),
                         tint);
        tint.setAlpha(chosen ? 2 * kSegmentAlpha : kSegmentAlpha);
        painter.fillRect(QRectF(left, area.top(), right - left, area.height()), tint);
        // Only the visible part counts. A segment that began left of the view has its name at the
        // strip's edge: with left at -1 and right at 60, 56 pixels remain for it.
        const int room = static_cast<int>(right - std::max(left, 0.0)) - 4;
        if (room > metrics.averageCharWidth() * 2) {
            // The wash lowered the alpha, and the name must be opaque to be readable over it.
            tint.setAlpha(255);
            painter.setPen(tint.darker(chosen ? 200 : 140));
            painter.drawText(QPointF(std::max(left, 0.0) + 2, area.top() + metrics.ascent() + 1),
                             metrics.elidedText(segment.name, Qt::ElideRight, room));
        }
    }
}

// Column x stands for the same frames whatever firstX is, so repainting a few columns joins up
// with those already there.
void TimelineStrip::PaintWaveform(QPainter& painter, const QRect& area, int firstX,
                                  int endX) const {
    const int middle = area.center().y();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(firstX, middle, endX, middle);
    // Without peaks the middle line alone is left.
    if (Peaks() == nullptr || SoundRate() == 0 || endX <= firstX)
        return;
    // Until the single frames cover the view, the stored peaks below are drawn in their place.
    if (FramesCoverView()) {
        PaintFrames(painter, firstX, endX);
        return;
    }
    const double framesPerColumn = FramesPerColumn();
    // Entry 0 belongs to column firstX, hence the x - firstX below. An empty entry leaves its
    // column blank.
    const std::vector<std::optional<ShownPeak>> columns =
        ShownColumns(*Peaks(), *Overview(), SoundRate(),
                     FirstFrameInView() + firstX * framesPerColumn, framesPerColumn, endX - firstX);
    const QPen exact{QColor(kWaveColor)};
    const QPen overview{QColor(kOverviewColor)};
    for (int x = firstX; x < endX; ++x) {
        const std::optional<ShownPeak>& shown = columns[static_cast<std::size_t>(x - firstX)];
        if (!shown)
            continue;
        painter.setPen(shown->exact ? exact : overview);
        // At least one pixel tall, so that silence, whose high and low fall on the same height,
        // still shows.
        const double top = YAtSample(shown->peak.high);
        painter.drawLine(QPointF(x + 0.5, top),
                         QPointF(x + 0.5, std::max(YAtSample(shown->peak.low), top + 1)));
    }
}

// Frames() is dereferenced unchecked: call this only after FramesCoverView has said yes.
void TimelineStrip::PaintFrames(QPainter& painter, int firstX, int endX) const {
    const auto yOf = [this](std::int16_t sample) { return YAtSample(sample); };
    const double perColumn = FramesPerColumn();
    const double firstFrame = FirstFrameInView();
    const std::vector<PeakPair>& frames = Frames()->frames;
    const auto frameAt = [&](std::int64_t frame) -> const PeakPair* {
        // The stretch starts at its own firstFrame, not at the file's. Frames outside it give
        // null, which callers treat as a gap.
        const std::int64_t index = frame - Frames()->firstFrame;
        if (index < 0 || index >= static_cast<std::int64_t>(frames.size()))
            return nullptr;
        return &frames[static_cast<std::size_t>(index)];
    };
    painter.setPen(QColor(kWaveColor));
    painter.setBrush(QColor(kWaveColor));
    if (perColumn >= 1) {
        // Several frames to a column: their lowest and highest, as the peaks are drawn.
        for (int x = firstX; x < endX; ++x) {
            // A column ends where the next begins, so no frame is skipped or counted twice. From
            // frame 0 at 2.5 frames per column, the columns take frames 0-1, 2-4 and 5-6.
            const auto first = static_cast<std::int64_t>(std::floor(firstFrame + x * perColumn));
            const auto end = std::max(
                static_cast<std::int64_t>(std::floor(firstFrame + (x + 1) * perColumn)), first + 1);
            std::optional<PeakPair> peak;
            for (std::int64_t frame = first; frame < end; ++frame) {
                if (const PeakPair* sample = frameAt(frame)) {
                    peak = peak ? PeakPair{std::min(peak->low, sample->low),
                                           std::max(peak->high, sample->high)}
                                : *sample;
                }
            }
            if (peak) {
                const double top = yOf(peak->high);
                painter.drawLine(QPointF(x + 0.5, top),
                                 QPointF(x + 0.5, std::max(yOf(peak->low), top + 1)));
            }
        }
        return;
    }
    // Several columns to a frame: each sample a point at the time it starts, joined by lines
    // (the lowest and the highest channel each, when they differ).
    const auto first = static_cast<std::int64_t>(std::floor(firstFrame + firstX * perColumn)) - 1;
    // One frame more on each side, so that lines crossing the edge of the painted columns are
    // drawn too. With firstFrame 100.5, 0.25 frames per column and columns 0 to 40, the loop runs
    // from 99 to 112 inclusive.
    const auto end = static_cast<std::int64_t>(std::ceil(firstFrame + endX * perColumn)) + 1;
    const auto xOf = [&](std::int64_t frame) {
        return (static_cast<double>(frame) - firstFrame) / perColumn;
    };
    // From four pixels between samples on, dots of radius 2 no longer overlap.
    const bool dots = 1 / perColumn >= 4;
    std::optional<QPointF> lastHigh;
    std::optional<QPointF> lastLow;
    for (std::int64_t frame = first; frame <= end; ++frame) {
        const PeakPair* sample = frameAt(frame);
        if (sample == nullptr) {
            // Forgetting the last points breaks the line here; otherwise it would bridge frames
            // that are not there.
            lastHigh.reset();
            lastLow.reset();
            continue;
        }
        const QPointF high(xOf(frame), yOf(sample->high));
        const QPointF low(xOf(frame), yOf(sample->low));
        // lastHigh and lastLow are set and reset together, so this test covers both.
        if (lastHigh) {
            painter.drawLine(*lastHigh, high);
            // The low line is left out only where both its ends coincide with the high one, so the
            // place where the channels part or meet again is still joined.
            if (sample->low != sample->high || lastLow->y() != lastHigh->y())
                painter.drawLine(*lastLow, low);
        }
        if (dots) {
            painter.drawEllipse(high, 2.0, 2.0);
            if (sample->low != sample->high)
                painter.drawEllipse(low, 2.0, 2.0);
        }
        lastHigh = high;
        lastLow = low;
    }
    painter.setBrush(Qt::NoBrush);
}

}  // namespace tarvex
