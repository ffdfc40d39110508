// The parts a batch writes to files of their own, or a joined file one after the other: the ranges
// of --range or the segments of a label file (--segments), each with its name.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "convert/chapters.h"
#include "convert/conversion.h"

namespace tarvex::cli {

struct PartList {
    std::vector<Chapter> parts;  // in the order given; the title is the part's name
    // For each part: it ends where the input does, so it runs to the input's last sample.
    std::vector<bool> toTheEnd;
};

// The ranges of --range, named "Range N"; one without an end ends with the input, whose duration
// is then probed, watching `stop`. An error text when that duration is unknown.
std::optional<std::string> RangeParts(const Arguments& args, const ConversionRequest& request,
                                      const std::atomic<bool>& stop, PartList& list);

// The labels of the label file `path` as segments, named "Segment N" where the label has no name;
// a label that ends at `duration` or later runs to the input's last sample. An error text that
// names the file (and the line) when it cannot be read, holds no label or a label without length.
std::optional<std::string> SegmentParts(const std::string& path, std::optional<MediaTime> duration,
                                        PartList& list);

// One file per part in `folder`, "NN - Name.wav", each marked with the part's name.
std::vector<BatchItem> PartFiles(const PartList& list, const std::string& folder);

}  // namespace tarvex::cli
