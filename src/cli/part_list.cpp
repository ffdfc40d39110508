/*
 * Turns the ranges of the command line or the labels of a label file into one list of named parts,
 * and that list into the items of a batch. RangeParts and SegmentParts append to the list they are
 * given and return nothing on success or an error text. Each part goes in together with its
 * toTheEnd flag, because PartFiles reads both vectors by the same index.
 */
#include "cli/part_list.h"

#include <filesystem>

#include "convert/label_file.h"
#include "convert/media_probe.h"

namespace tarvex::cli {

std::optional<std::string> RangeParts(const Arguments& args, const ConversionRequest& request,
                                      const std::atomic<bool>& stop, PartList& list) {
    std::optional<MediaTime> duration;
    for (const auto& [start, end] : args.ranges) {
        // Probed at most once, at the first range without an end; when every range states its end
        // the input is not opened here.
        if (!end && !duration) {
            duration = ProbeMediaDuration(args.input, &stop);
            if (!duration) {
                return ConversionMessage({ConversionResult::DurationUnknown, {}}, request) +
                       "; give the end of every --range";
            }
        }
        // The fallback to 0 is never used: a range without an end gets here only once the duration
        // is known.
        list.parts.push_back({start, end.value_or(duration.value_or(0)),
                              "Range " + std::to_string(list.parts.size() + 1)});
        list.toTheEnd.push_back(!end.has_value());
    }
    return std::nullopt;
}

std::optional<std::string> SegmentParts(const std::string& path, std::optional<MediaTime> duration,
                                        PartList& list) {
    const LabelFileContent content = ReadLabelFile(path);
    if (content.error)
        return *content.error;
    if (content.labels.empty())
        return path + " holds no label";
    for (const Label& label : content.labels) {
        // A point label marks a moment, not a cut: taken as one it would write an empty file.
        if (label.end <= label.start) {
            return path + ", line " + std::to_string(label.line) + ": the label '" +
                   PrintableName(label.name) + "' ends where it starts; a segment needs a length";
        }
        // The number is the part's place in the list, named parts included: an unnamed label after
        // two named ones becomes "Segment 3".
        const std::string name =
            label.name.empty() ? "Segment " + std::to_string(list.parts.size() + 1) : label.name;
        list.parts.push_back({label.start, label.end, name});
        // Without a known duration no segment is flagged, and each ends at its label's own end.
        list.toTheEnd.push_back(duration && label.end >= *duration);
    }
    return std::nullopt;
}

std::vector<BatchItem> PartFiles(const PartList& list, const std::string& folder) {
    const std::vector<std::string> names = ChapterFileNames(list.parts);
    std::vector<BatchItem> items;
    for (std::size_t i = 0; i < list.parts.size(); ++i) {
        items.push_back({list.parts[i].start, list.parts[i].end,
                         (std::filesystem::path(folder) / names[i]).string(), list.toTheEnd[i],
                         list.parts[i].title});
    }
    return items;
}

}  // namespace tarvex::cli
