// The command line of tarvex-convert: its options (GNU long options through getopt_long), the
// arguments they give, and the help text that describes them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/pcm_format.h"

namespace tarvex::cli {

struct Arguments {
    bool showHelp = false;
    bool showVersion = false;
    std::optional<MediaTime> start;
    std::optional<MediaTime> end;
    std::optional<int> track;  // counted from 1
    bool listTracks = false;
    bool listChapters = false;
    bool chapters = false;
    // --range, each as given; several (or an OUTPUT that is a folder) write into a folder.
    std::vector<std::pair<MediaTime, std::optional<MediaTime>>> ranges;
    // --segments: a label file whose labels are the ranges, each to a file of its own in a folder.
    std::optional<std::string> segments;
    // The ranges or the segments one after the other in one file.
    bool join = false;
    // Names the file's parts inside it (cue points with their labels, bext).
    bool markers = false;
    OutputFormat format;
    std::optional<int> threads;  // slices decoded at once; none: as many as the cores
    std::optional<MediaTime> shortestSlice;
    std::string input;
    std::string output;
    bool verbose = false;
    bool force = false;
};

// Reads the command line into `args`; an error text when it is not one the program takes. With
// --help or --version, only `showHelp` or `showVersion` counts.
std::optional<std::string> ParseArguments(int argc, char** argv, Arguments& args);

// The text of --help.
extern const char* const kUsage;

}  // namespace tarvex::cli
