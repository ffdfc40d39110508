// Label files as Audacity reads and writes them: one label a line, its start, its end and its name
// separated by tabs, the times in seconds with decimals. Editors exchange cut lists this way.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/media_time.h"

namespace tarvex {

struct Label {
    MediaTime start = 0;  // media times, as the marks count them
    MediaTime end = 0;    // equal to the start for a point label
    std::string name;
    int line = 0;  // where it stands in the file, counted from 1; 0 for a label not read from one
};

struct LabelFileContent {
    std::vector<Label> labels;
    // What is wrong with the file, starting with the line ("line 3: ..."); nothing when it read.
    std::optional<std::string> error;
};

// Reads the labels of a label file's text, in the file's order. Blank lines are skipped, as are
// the frequency lines ("\" and the range) that follow a label of a spectral selection. A line that
// ends with CR LF, a byte order mark and a decimal comma are taken as well. A line with no time,
// a negative one or an end before its start makes the whole file an error, with no labels.
LabelFileContent ParseLabelText(std::string_view text);

// The text of a label file: the times with six decimals, or seven where the time holds tenths of a
// microsecond, so that ParseLabelText gives every time back exactly. Tabs and line breaks in a
// name become blanks, since they would end its field.
std::string FormatLabelText(const std::vector<Label>& labels);

// The labels of the file at `path`; the error names the file when it cannot be read.
LabelFileContent ReadLabelFile(const std::string& path);

// Writes the labels to `path`, replacing it; the system's words when that fails, else nothing.
std::optional<std::string> WriteLabelFile(const std::string& path,
                                          const std::vector<Label>& labels);

}  // namespace tarvex
