/*
 * Converts segments to labels and back in the same order; only the way back can shorten or drop
 * entries.
 */
#include "media/segment_labels.h"

#include <algorithm>

namespace tarvex {

std::vector<Label> SegmentLabels(const std::vector<Segment>& segments) {
    std::vector<Label> labels;
    labels.reserve(segments.size());
    for (const Segment& segment : segments)
        labels.push_back({segment.start, segment.end, segment.name.toStdString()});
    return labels;
}

LabelSegments SegmentsOfLabels(const std::vector<Label>& labels, MediaTime duration) {
    LabelSegments result;
    for (const Label& label : labels) {
        const MediaTime end = std::min(label.end, duration);
        // Tested after the cut: with duration 100, 90 to 120 becomes 90 to 100, while 100 to 120
        // is left empty and skipped.
        if (label.start >= end) {
            ++result.skipped;
            continue;
        }
        result.segments.push_back({QString::fromStdString(label.name), label.start, end});
    }
    return result;
}

}  // namespace tarvex
