// The segment list as the labels of a label file, and back: one label per segment, its name
// as the label's text, its times to the 100 ns the marks keep.
#pragma once

#include <vector>

#include "convert/label_file.h"
#include "media/marked_ranges.h"

namespace tarvex {

std::vector<Label> SegmentLabels(const std::vector<Segment>& segments);

struct LabelSegments {
    std::vector<Segment> segments;
    // The labels that hold no range of the file: a point label, or one that starts at or after
    // its end. A label that runs past the end is cut to it.
    int skipped = 0;
};

LabelSegments SegmentsOfLabels(const std::vector<Label>& labels, MediaTime duration);

}  // namespace tarvex
