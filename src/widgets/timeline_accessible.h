// The timeline strip as a screen reader sees it: a slider whose value is the focused mark's time
// in seconds (setting it moves that mark), whose text says both marks, the selection's length
// and the playhead, and which tells of every change of them.
#pragma once

#include <QAccessibleWidget>

#include "widgets/accessible_text.h"
#include "widgets/timeline_strip.h"

namespace tarvex {

class TimelineStripAccessible final : public QAccessibleWidget,
                                      public QAccessibleValueInterface,
                                      public ReadOnlyAccessibleText {
  public:
    explicit TimelineStripAccessible(TimelineStrip* strip);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text which) const override;
    using ReadOnlyAccessibleText::text;

    // The value: the focused mark, in seconds.
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant& value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

    // "Start 00:00:01.000, end ...": the marks, the selection's length and the playhead.
    QString Summary() const;
    QString WholeText() const override { return Summary(); }

  private:
    TimelineStrip* Strip() const;
};

// Tells screen readers that the strip's marks, focused mark or playhead changed.
void AnnounceTimelineChange(TimelineStrip* strip);

}  // namespace tarvex
