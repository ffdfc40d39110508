/*
 * Reads and writes lists of labels as text, one label a line, with start, end and name separated
 * by tabs. ReadLabelFile checks the file, loads it whole and passes it to ParseLabelText, putting
 * the path before any error that comes back. Parsing is all or nothing: the first bad line ends it
 * with an error and no labels. WriteLabelFile saves the text of FormatLabelText through a
 * temporary file. Times are whole media time units in memory and decimal seconds in the text.
 */
#include "convert/label_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "convert/clock_text.h"

namespace tarvex {
namespace {

// Far more than any list of cuts; a larger file is not a label file.
constexpr std::uintmax_t kMaxLabelFileBytes = 16 << 20;

std::string LineError(int line, const std::string& what) {
    return "line " + std::to_string(line) + ": " + what;
}

// Seconds with decimals, as Audacity writes them; older versions wrote the decimal separator of
// the user's language, so a comma counts as the point.
std::optional<MediaTime> ParseLabelTime(std::string field) {
    for (char& c : field) {
        if (c == ',')
            c = '.';
    }
    // A colon is refused here, so a clock form such as 1:30 is an error whatever ParseTimeArgument
    // accepts.
    if (field.empty() || field.find(':') != std::string::npos)
        return std::nullopt;
    return ParseTimeArgument(field);
}

std::string LabelTime(MediaTime time) {
    // Six decimals unless the last 100 ns digit would be lost: 15000000 units give "1.500000" and
    // 12345678 give "1.2345678". The fraction is padded with zeros to that width, or 1.05 s would
    // read as 1.5 s.
    const int decimals = time % 10 == 0 ? 6 : 7;
    char text[48];
    const MediaTime fraction = time % kUnitsPerSecond / (decimals == 6 ? 10 : 1);
    std::snprintf(text, sizeof text, "%" PRId64 ".%0*" PRId64, time / kUnitsPerSecond, decimals,
                  fraction);
    return text;
}

}  // namespace

LabelFileContent ParseLabelText(std::string_view text) {
    // A UTF-8 byte order mark would otherwise become part of the first start time and make it
    // unreadable.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    LabelFileContent content;
    int lineNumber = 0;
    while (!text.empty()) {
        // Counted before any line is skipped, so the numbers in errors and labels match the lines
        // of the file.
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        // The frequency range of the label above, which a cut has no use for.
        if (line.front() == '\\')
            continue;
        const std::size_t firstTab = line.find('\t');
        if (firstTab == std::string_view::npos) {
            return {{},
                    LineError(lineNumber,
                              "no tab after the start time (a label line is START, "
                              "END and NAME, separated by tabs)")};
        }
        const std::size_t secondTab = line.find('\t', firstTab + 1);
        const std::string startField(line.substr(0, firstTab));
        const std::string endField(line.substr(firstTab + 1, secondTab == std::string_view::npos
                                                                 ? std::string_view::npos
                                                                 : secondTab - firstTab - 1));
        const std::optional<MediaTime> start = ParseLabelTime(startField);
        const std::optional<MediaTime> end = ParseLabelTime(endField);
        if (!start) {
            return {
                {},
                LineError(lineNumber, "the start '" + startField + "' is not a time in seconds")};
        }
        if (!end)
            return {{},
                    LineError(lineNumber, "the end '" + endField + "' is not a time in seconds")};
        // An end equal to the start passes: such a label marks a point.
        if (*end < *start)
            return {{},
                    LineError(lineNumber,
                              "the end " + endField + " lies before the start " + startField)};
        Label label{*start, *end, {}, lineNumber};
        // The name is optional and takes the whole rest of the line, further tabs included.
        if (secondTab != std::string_view::npos)
            label.name = std::string(line.substr(secondTab + 1));
        content.labels.push_back(std::move(label));
    }
    return content;
}

std::string FormatLabelText(const std::vector<Label>& labels) {
    std::string text;
    for (const Label& label : labels) {
        // A tab or line break inside a name would split the label when it is read back, so each
        // becomes a space in this copy.
        std::string name = label.name;
        for (char& c : name) {
            if (c == '\t' || c == '\n' || c == '\r')
                c = ' ';
        }
        text += LabelTime(label.start) + '\t' + LabelTime(label.end) + '\t' + name + '\n';
    }
    return text;
}

LabelFileContent ReadLabelFile(const std::string& path) {
    // A FIFO or a device would never end or could block the reader for good.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return {{}, "cannot read " + path + ": " + std::strerror(errno)};
    if (!S_ISREG(info.st_mode))
        return {{}, path + " is not a regular file"};
    // Checked before reading, since the whole file is held in memory.
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxLabelFileBytes)
        return {{}, path + " is larger than a label file can be (16 MB)"};
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (!file.good() && !file.eof())
        return {{}, "cannot read " + path};
    // An empty file gives an empty list and no error.
    LabelFileContent content = ParseLabelText(bytes.str());
    if (content.error)
        content.error = path + ", " + *content.error;
    return content;
}

std::optional<std::string> WriteLabelFile(const std::string& path,
                                          const std::vector<Label>& labels) {
    // Written beside and renamed, so that a full disk leaves the old list whole.
    const std::filesystem::path target(path);
    // The temporary file lies in the target's own directory, so the rename stays within one file
    // system: "cuts.txt" is first written as ".cuts.txt.part".
    const std::filesystem::path part =
        target.parent_path() / ("." + target.filename().string() + ".part");
    const std::string text = FormatLabelText(labels);
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        if (!file)
            return "cannot write " + part.string() + ": " + std::strerror(errno);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer, so a disk that fills up only at this point is still noticed
        // by the check below, before the rename.
        file.close();
        if (!file) {
            // Copied before the removal, which may change errno.
            const std::string reason = std::strerror(errno);
            std::error_code ignored;
            std::filesystem::remove(part, ignored);
            return "cannot write " + part.string() + ": " + reason;
        }
    }
    std::error_code error;
    std::filesystem::rename(part, target, error);
    // When the rename fails, the target is left as it was and only the temporary file is removed.
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        return "cannot write " + path + ": " + error.message();
    }
    return std::nullopt;
}

}  // namespace tarvex
