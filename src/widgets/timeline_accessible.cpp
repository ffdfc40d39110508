/*
 * Presents the timeline strip to screen readers as a value in seconds and as a line of text, both
 * read from the strip at each request. interface_cast hands out the two views, and Summary
 * supplies the text for both the Value query and the text interface. AnnounceTimelineChange
 * reports changes through the same object.
 */
#include "widgets/timeline_accessible.h"

#include "convert/clock_text.h"
#include "i18n/builtin_tables.h"
#include "i18n/language_manager.h"

namespace tarvex {
namespace {

QString Clock(MediaTime time) {
    return QString::fromStdString(FormatPreciseClockText(time));
}

double Seconds(MediaTime time) {
    return MediaTimeToSeconds(time);
}

}  // namespace

TimelineStripAccessible::TimelineStripAccessible(TimelineStrip* strip)
    : QAccessibleWidget(strip, QAccessible::Slider) {}

TimelineStrip* TimelineStripAccessible::Strip() const {
    return static_cast<TimelineStrip*>(widget());
}

// Each cast moves the pointer to the right base class; a plain `this` turned into void* would
// point the caller at the wrong one.
void* TimelineStripAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString TimelineStripAccessible::Summary() const {
    const TimelineStrip* strip = Strip();
    // With marks at 1 s and 5 s and the playhead at 2 s, the arguments are 1 s, 5 s, the length 4
    // s, then 2 s.
    return strip->Language()
        .GetString(IDS_ACCESS_TIMELINE_VALUE)
        .arg(Clock(strip->StartMark()), Clock(strip->EndMark()),
             Clock(strip->EndMark() - strip->StartMark()), Clock(strip->Playhead()));
}

QString TimelineStripAccessible::text(QAccessible::Text which) const {
    if (which == QAccessible::Value)
        return Summary();
    return QAccessibleWidget::text(which);
}

QVariant TimelineStripAccessible::currentValue() const {
    const TimelineStrip* strip = Strip();
    return Seconds(strip->FocusedMark() == TimelineStrip::Mark::Start ? strip->StartMark()
                                                                      : strip->EndMark());
}

void TimelineStripAccessible::setCurrentValue(const QVariant& value) {
    bool isNumber = false;
    const double seconds = value.toDouble(&isNumber);
    // Text that is no number is ignored, and so is any value while the duration is 0.
    if (isNumber && Strip()->Duration() > 0)
        Strip()->PlaceMark(Strip()->FocusedMark(), MediaTimeFromSeconds(seconds), false);
}

QVariant TimelineStripAccessible::maximumValue() const {
    return Seconds(Strip()->Duration());
}

QVariant TimelineStripAccessible::minimumValue() const {
    return 0.0;
}

QVariant TimelineStripAccessible::minimumStepSize() const {
    return Seconds(Strip()->FrameStep());
}

void AnnounceTimelineChange(TimelineStrip* strip) {
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(strip);
    if (face == nullptr || face->valueInterface() == nullptr)
        return;
    QAccessibleValueChangeEvent value(strip, face->valueInterface()->currentValue());
    QAccessible::updateAccessibility(&value);
    // The strip keeps what was said last, to say what went.
    static constexpr char kSpokenProperty[] = "spokenSummary";
    const QString now = face->text(QAccessible::Value);
    // The old summary is read before it is overwritten. It is empty the first time, and after a
    // spell without a screen reader it is still the last one announced.
    AnnounceTextChange(strip, strip->property(kSpokenProperty).toString(), now);
    strip->setProperty(kSpokenProperty, now);
}

}  // namespace tarvex
