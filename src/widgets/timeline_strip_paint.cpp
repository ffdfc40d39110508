// The strip's waveform: from the stored peaks, or sample by sample once the view is finer.
#include "widgets/timeline_strip.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tarvex {
namespace {

constexpr QRgb kWaveColor = qRgb(40, 80, 160);

}  // namespace

void TimelineStrip::PaintWaveform(QPainter& painter, const QRect& area, int firstX,
                                  int endX) const {
    const int middle = area.center().y();
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(firstX, middle, endX, middle);
    if (Peaks() == nullptr || Peaks()->SampleRate() == 0 || endX <= firstX)
        return;
    if (FramesCoverView()) {
        PaintFrames(painter, firstX, endX);
        return;
    }
    const double framesPerColumn = FramesPerColumn();
    const std::vector<std::optional<PeakPair>> columns = Peaks()->Columns(
        FirstFrameInView() + firstX * framesPerColumn, framesPerColumn, endX - firstX);
    painter.setPen(QColor(kWaveColor));
    for (int x = firstX; x < endX; ++x) {
        const std::optional<PeakPair>& peak = columns[static_cast<std::size_t>(x - firstX)];
        if (!peak)
            continue;
        const double top = YAtSample(peak->high);
        painter.drawLine(QPointF(x + 0.5, top),
                         QPointF(x + 0.5, std::max(YAtSample(peak->low), top + 1)));
    }
}

void TimelineStrip::PaintFrames(QPainter& painter, int firstX, int endX) const {
    const auto yOf = [this](std::int16_t sample) { return YAtSample(sample); };
    const double perColumn = FramesPerColumn();
    const double firstFrame = FirstFrameInView();
    const std::vector<PeakPair>& frames = Frames()->frames;
    const auto frameAt = [&](std::int64_t frame) -> const PeakPair* {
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
    const auto end = static_cast<std::int64_t>(std::ceil(firstFrame + endX * perColumn)) + 1;
    const auto xOf = [&](std::int64_t frame) {
        return (static_cast<double>(frame) - firstFrame) / perColumn;
    };
    const bool dots = 1 / perColumn >= 4;
    std::optional<QPointF> lastHigh;
    std::optional<QPointF> lastLow;
    for (std::int64_t frame = first; frame <= end; ++frame) {
        const PeakPair* sample = frameAt(frame);
        if (sample == nullptr) {
            lastHigh.reset();
            lastLow.reset();
            continue;
        }
        const QPointF high(xOf(frame), yOf(sample->high));
        const QPointF low(xOf(frame), yOf(sample->low));
        if (lastHigh) {
            painter.drawLine(*lastHigh, high);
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
