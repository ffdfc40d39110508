#include "widgets/timeline_ruler.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>

#include "convert/clock_text.h"
#include "widgets/timeline_strip.h"

namespace tarvex {
namespace {

constexpr int kSmallestRulerHeight = 16;
constexpr int kSmallestTickSpacing = 90;  // pixels between ruler labels
constexpr int kLabelGap = 12;             // pixels between one label's end and the next tick
constexpr MediaTime kMillisecond = kUnitsPerSecond / 1000;
constexpr MediaTime kDay = 24 * 3600 * kUnitsPerSecond;

QString Clock(MediaTime time) {
    return QString::fromStdString(FormatPreciseClockText(time));
}

}  // namespace

QFont RulerFont(const QFont& stripFont) {
    QFont small = stripFont;
    if (stripFont.pixelSize() > 0)
        small.setPixelSize(std::max(8, stripFont.pixelSize() * 4 / 5));
    else
        small.setPointSizeF(std::max(6.0, stripFont.pointSizeF() * 0.8));
    return small;
}

int RulerHeight(const QFont& stripFont) {
    return std::max(kSmallestRulerHeight, QFontMetrics(RulerFont(stripFont)).height() + 4);
}

MediaTime RulerTickStep(MediaTime viewLength, int width, int labelWidth) {
    static constexpr std::array<MediaTime, 27> kSteps = {
        1,      2,      5,       10,      20,      50,       100,      200,      500,  // ms
        1000,   2000,   5000,    10000,   15000,   30000,    60000,    120000,   300000,
        600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000, 43200000, 86400000};
    const double spacing = std::max(kSmallestTickSpacing, labelWidth + kLabelGap);
    const auto leavesRoom = [&](MediaTime units) {
        return static_cast<double>(units) /
                   static_cast<double>(std::max<MediaTime>(viewLength, 1)) * width >=
               spacing;
    };
    for (const MediaTime step : kSteps) {
        if (leavesRoom(step * kMillisecond))
            return step * kMillisecond;
    }
    // Longer than a day between ticks: whole days, doubling.
    MediaTime step = 2 * kDay;
    while (!leavesRoom(step) && step < viewLength)
        step *= 2;
    return step;
}

void TimelineStrip::PaintRuler(QPainter& painter, const QRect& area) const {
    painter.setPen(palette().color(QPalette::WindowText));
    const QFont small = RulerFont(font());
    painter.setFont(small);
    const QFontMetrics metrics(small);
    // The widest label of the view is its last one (hours only grow), with the decimals a fine
    // step shows.
    const int widest = metrics.horizontalAdvance(Clock(viewStart_ + viewLength_));
    const MediaTime step = RulerTickStep(viewLength_, width(), widest);
    const bool fine = step < kUnitsPerSecond;
    for (MediaTime tick = viewStart_ / step * step; tick <= viewStart_ + viewLength_;
         tick += step) {
        const double x = XAtTime(tick);
        if (x < 0)
            continue;
        painter.drawLine(QPointF(x, area.bottom() - 4), QPointF(x, area.bottom()));
        QString label = Clock(tick);
        if (!fine)
            label.chop(4);  // whole seconds need no ".000"
        // A label cut by the strip's end would read as another time.
        if (x + 2 + metrics.horizontalAdvance(label) <= area.right())
            painter.drawText(QPointF(x + 2, area.bottom() - 4), label);
    }
}

}  // namespace tarvex
