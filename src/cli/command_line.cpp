/*
 * Turns argv into an Arguments value, or into the text of the first problem met. Each option is a
 * row of one table, from which the parser builds getopt_long's long options and short letters; the
 * code that comes back leads to the row again, which either sets a switch or hands its value to a
 * small reader that checks and stores it. Names are counted as they come, and the combination is
 * checked once every word is read. Readers return nothing on success; a message ends the parsing,
 * so the arguments may then be partly filled.
 */
#include "cli/command_line.h"

#include <getopt.h>

#include <iterator>
#include <string_view>

#include "convert/clock_text.h"
#include "convert/output_format.h"
#include "convert/printable_name.h"

namespace tarvex::cli {

namespace {

using Problem = std::optional<std::string>;

// Stores the result before testing it, so a refused value leaves the mark empty. A repeated option
// overwrites the earlier mark: the last one counts.
Problem TimeFrom(const std::string& value, std::optional<MediaTime>& time) {
    time = ParseTimeArgument(value);
    if (!time)
        return "not a time: '" + PrintableName(value) + "' (use seconds or [HH:]MM:SS[.fff])";
    return std::nullopt;
}

// Signs, spaces and decimals are refused, and the limit of six digits keeps the number within an
// int. "007" passes as 7; "0" and "1000000" do not.
Problem TrackFrom(const std::string& number, std::optional<int>& track) {
    const bool digits = !number.empty() && number.size() <= 6 &&
                        number.find_first_not_of("0123456789") == std::string::npos;
    // The digit test has to come first: std::stoi throws on an empty or non-numeric text.
    if (!digits || std::stoi(number) < 1)
        return "not a track number: '" + PrintableName(number) + "' (1 is the first audio track)";
    track = std::stoi(number);
    return std::nullopt;
}

// START-END, each a time; an empty START is 0, an empty END the end of the file.
Problem RangeFrom(const std::string& range, Arguments& args) {
    // The first dash splits the range, so a leading one means an empty START: "-30" runs from 0 to
    // 30, and "-" alone covers the whole file.
    const auto dash = range.find('-');
    const std::string rangeError =
        "not a range: '" + range + "' (use START-END, each seconds or [HH:]MM:SS[.fff])";
    if (dash == std::string::npos)
        return rangeError;
    MediaTime start = 0;
    if (dash > 0) {
        const auto parsed = ParseTimeArgument(range.substr(0, dash));
        if (!parsed)
            return rangeError;
        start = *parsed;
    }
    std::optional<MediaTime> end;
    // An end left unset stands for the end of the file. For "10-" the dash is at 2 and the size is
    // 3, so nothing is parsed and the end stays unset.
    if (dash + 1 < range.size()) {
        end = ParseTimeArgument(range.substr(dash + 1));
        if (!end)
            return rangeError;
    }
    // Ranges add up instead of replacing each other, and their order is kept because joined output
    // follows it.
    args.ranges.emplace_back(start, end);
    return std::nullopt;
}

// Fills one field of the format and leaves the rate and the channels alone, so the three format
// options can come in any order.
Problem DepthFrom(const std::string& value, Arguments& args) {
    const auto depth = ParseSampleDepth(value);
    if (!depth)
        return "not a sample depth: '" + value + "' (use source, 16, 24 or 32f)";
    args.format.depth = *depth;
    return std::nullopt;
}

Problem RateFrom(const std::string& value, Arguments& args) {
    const auto rate = ParseSampleRateChoice(value);
    if (!rate)
        return "not a sample rate: '" + value + "' (use source, 44100 or 48000)";
    args.format.sampleRate = *rate;
    return std::nullopt;
}

Problem ChannelsFrom(const std::string& value, Arguments& args) {
    const auto channels = ParseChannelChoice(value);
    if (!channels)
        return "not a channel choice: '" + value + "' (use source, 1 or 2)";
    args.format.channels = *channels;
    return std::nullopt;
}

// Works as the track number does, with at most four digits: 9999 is the highest count taken here,
// and 0 is refused.
Problem ThreadsFrom(const std::string& number, Arguments& args) {
    const bool digits = !number.empty() && number.size() <= 4 &&
                        number.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(number) < 1)
        return "not a number of threads: '" + PrintableName(number) + "' (1 or more)";
    args.threads = std::stoi(number);
    return std::nullopt;
}

// One option: its long name, its short letter (0 for none), and either the switch it sets or
// what its value is called when it is missing ("--end needs a time") and what it does with it.
struct OptionRow {
    const char* name;
    char letter;
    // A row has either this or the two members below, never both: the parser calls `apply`
    // whenever `flag` is null, so a row with neither would call a null pointer.
    bool Arguments::*flag;
    // Also decides whether getopt_long asks for a value: null means the option takes none.
    const char* valueNeeded;
    // A plain function pointer, so the lambdas in the table can not capture anything; they reach
    // their field through `args`.
    Problem (*apply)(Arguments& args, const std::string& value);
};

// A new option is one row here, its field in Arguments and its lines in kUsage.
const OptionRow kOptions[] = {
    {"help", 'h', &Arguments::showHelp, nullptr, nullptr},
    {"version", 0, &Arguments::showVersion, nullptr, nullptr},
    {"start", 0, nullptr, "a time",
     [](Arguments& a, const std::string& v) { return TimeFrom(v, a.start); }},
    {"end", 0, nullptr, "a time",
     [](Arguments& a, const std::string& v) { return TimeFrom(v, a.end); }},
    {"track", 0, nullptr, "a track number",
     [](Arguments& a, const std::string& v) { return TrackFrom(v, a.track); }},
    {"list-tracks", 0, &Arguments::listTracks, nullptr, nullptr},
    {"list-chapters", 0, &Arguments::listChapters, nullptr, nullptr},
    {"chapters", 0, &Arguments::chapters, nullptr, nullptr},
    {"range", 0, nullptr, "START-END",
     [](Arguments& a, const std::string& v) { return RangeFrom(v, a); }},
    {"segments", 0, nullptr, "a label file",
     [](Arguments& a, const std::string& v) -> Problem {
         // Only the path is kept; the label file is not opened while the command line is read.
         a.segments = v;
         return std::nullopt;
     }},
    {"join", 0, &Arguments::join, nullptr, nullptr},
    {"markers", 0, &Arguments::markers, nullptr, nullptr},
    {"bits", 0, nullptr, "a value",
     [](Arguments& a, const std::string& v) { return DepthFrom(v, a); }},
    {"rate", 0, nullptr, "a value",
     [](Arguments& a, const std::string& v) { return RateFrom(v, a); }},
    {"channels", 0, nullptr, "a value",
     [](Arguments& a, const std::string& v) { return ChannelsFrom(v, a); }},
    {"threads", 0, nullptr, "a number",
     [](Arguments& a, const std::string& v) { return ThreadsFrom(v, a); }},
    {"shortest-slice", 0, nullptr, "a time",
     [](Arguments& a, const std::string& v) { return TimeFrom(v, a.shortestSlice); }},
    {"verbose", 0, &Arguments::verbose, nullptr, nullptr},
    {"force", 0, &Arguments::force, nullptr, nullptr},
};

// getopt_long's codes for the rows: past every letter.
constexpr int kFirstRowCode = 256;

// Maps a code from getopt_long back to its row, or to null when no row has it. Codes from 256 up
// are the row's index plus 256, so 257 is "version"; smaller ones are looked up as letters, as 'h'
// is.
const OptionRow* RowOfCode(int code) {
    if (code >= kFirstRowCode && code < kFirstRowCode + static_cast<int>(std::size(kOptions)))
        return &kOptions[code - kFirstRowCode];
    for (const OptionRow& row : kOptions) {
        // Rows without a letter hold 0, and getopt_long leaves 0 in optopt for an unknown long
        // option. Without the first test such a word would match the first row that has no letter.
        if (row.letter != 0 && row.letter == code)
            return &row;
    }
    return nullptr;
}

// The message for a word getopt_long refused: an option given a value it does not take, a
// shortened name that fits several options, or no option at all.
std::string Refusal(const std::string& word, int code) {
    // For "--force=1" getopt_long leaves the code of the option's row in optopt, which is how this
    // case is told from an unknown name.
    if (const OptionRow* row = RowOfCode(code); row && !row->valueNeeded)
        return "--" + std::string(row->name) + " takes no value";
    if (word.rfind("--", 0) == 0) {
        // Cuts the name out between the dashes and any '='. For "--ch=2" the '=' is at 4, so two
        // characters remain, "ch". Without an '=' the length is far past the word's end and substr
        // stops there.
        const std::string_view name = std::string_view(word).substr(2, word.find('=') - 2);
        std::string fits;
        int count = 0;
        for (const OptionRow& row : kOptions) {
            // An empty name, as in "--=x", is a prefix of every option and would list them all.
            if (!name.empty() && std::string_view(row.name).starts_with(name)) {
                fits += (count++ == 0 ? "--" : ", --") + std::string(row.name);
            }
        }
        // "--ch" fits two rows and gives "--chapters, --channels". With no fit the word is simply
        // unknown.
        if (count > 1)
            return "ambiguous option " + PrintableName(word) + " (" + fits + ")";
    }
    return "unknown option " + PrintableName(word);
}

// The checks of the arguments as a whole, once every word is read.
Problem CheckTogether(const Arguments& args, int names) {
    // The listings are settled first and return from here, because they take one name and the
    // checks below would demand an OUTPUT.
    if (args.listTracks || args.listChapters) {
        const std::string option = args.listTracks ? "--list-tracks" : "--list-chapters";
        if (names != 1)
            return option + " takes INPUT alone";
        // A new option that shapes what is written has to be added to this list, or a listing
        // would accept it without a word.
        if (args.start || args.end || args.track || (args.listTracks && args.listChapters) ||
            args.chapters || !args.ranges.empty() || args.format != OutputFormat{} ||
            args.segments || args.join || args.markers) {
            return option + " takes no other option";
        }
        return std::nullopt;
    }
    if (args.chapters && !args.ranges.empty())
        return "--chapters and --range do not go together";
    if (!args.ranges.empty() && (args.start || args.end))
        return "--range and --start or --end do not go together";
    // The labels bring their own start and end, so no other choice of range can stand beside them.
    if (args.segments && (args.chapters || !args.ranges.empty() || args.start || args.end))
        return "--segments goes with none of --chapters, --range, --start and --end";
    // Together with the checks above this also refuses --join with --chapters, since by now
    // --chapters excludes both segments and ranges.
    if (args.join && !args.segments && args.ranges.empty())
        return "--join needs --segments or --range";
    // Comes last, so a conflict between options is reported before a missing name. More than two
    // names were refused while reading.
    if (names < 2)
        return "INPUT and OUTPUT are needed (see --help)";
    return std::nullopt;
}

}  // namespace

const char* const kUsage =
    "Usage: tarvex-convert [--start T] [--end T] [--track N] [FORMAT] [--verbose] INPUT OUTPUT\n"
    "  or:  tarvex-convert --range T-T [--range T-T ...] [--track N] [FORMAT] INPUT OUTDIR\n"
    "  or:  tarvex-convert --chapters [--start T] [--end T] [--track N] [FORMAT] INPUT OUTDIR\n"
    "  or:  tarvex-convert --segments FILE [--track N] [FORMAT] INPUT OUTDIR\n"
    "  or:  tarvex-convert --segments FILE --join [--track N] [FORMAT] INPUT OUTPUT\n"
    "  or:  tarvex-convert --list-tracks INPUT\n"
    "  or:  tarvex-convert --list-chapters INPUT\n"
    "\n"
    "Writes the audio of INPUT between the start and the end mark to OUTPUT as a PCM WAV file.\n"
    "T is seconds (12.5) or [HH:]MM:SS[.fff], with any number of decimals (kept to\n"
    "100 ns). The range defaults to the whole file; it ends exactly at the end mark.\n"
    "OUTPUT is replaced only by a finished file. Ctrl+C stops the conversion and leaves a valid\n"
    "WAV file of what was converted, or no new file when it comes before the conversion began.\n"
    "OUTPUT - is standard output; it, a pipe or a FIFO gets a stream whose header states the\n"
    "range's size, with silence after audio that ends early (sizes unknown beyond 4 GB).\n"
    "\n"
    "  --start T      start mark (default 0)\n"
    "  --end T        end mark (default: the duration of INPUT)\n"
    "  --track N      the N-th audio track of INPUT, counted from 1 (default: the track marked\n"
    "                 default by --list-tracks, the one the window's preview starts on)\n"
    "  --list-tracks  list the audio tracks of INPUT, one a line, and stop\n"
    "  --range T-T    a range to write to a file of its own in OUTDIR (\"NN - Range N.wav\");\n"
    "                 give it several times; an empty end runs to the end of INPUT\n"
    "  --chapters     write each chapter of INPUT to OUTDIR as \"NN - Title.wav\"; with\n"
    "                 --start or --end, the chapters within that range\n"
    "  --list-chapters  list the chapters of INPUT, one a line, and stop\n"
    "  --segments FILE  write each label of the label file FILE (Audacity's: START, END and\n"
    "                 NAME a line, tab-separated, seconds with decimals) to OUTDIR as\n"
    "                 \"NN - Name.wav\"; a label that ends at or after the end of INPUT runs to\n"
    "                 its last sample\n"
    "  --join         write the segments, or the ranges, one after the other into OUTPUT, in\n"
    "                 the order given, each exactly as it would be in a file of its own\n"
    "  --markers      name the parts inside the WAV file: a cue point with a label and a\n"
    "                 length where each segment, range or chapter within the range begins (in\n"
    "                 a joined file, at each join), and a bext chunk whose time reference is\n"
    "                 the sample of INPUT the file starts at. Without it the header is the\n"
    "                 plain 44 bytes\n"
    "\n"
    "FORMAT (each defaults to the source's):\n"
    "  --bits B       source, 16, 24 or 32f (32-bit float). source keeps the bits of PCM and\n"
    "                 lossless sources (FLAC, ALAC, WavPack, ...), writes float PCM as 32f and\n"
    "                 lossy sources (MP3, AAC, ...) as 16. From float to integer the samples are\n"
    "                 rounded as FFmpeg does, without dither.\n"
    "  --rate R       source, 44100 or 48000 (FFmpeg's SoX resampler, very high quality)\n"
    "  --channels C   source, 1 or 2 (mixed with FFmpeg's standard matrix)\n"
    "\n"
    "A range longer than a WAV file can hold (4 GB) is written as RF64.\n"
    "  --threads N    decode a long range in at most N slices at once (default: one per core\n"
    "                 the program may run on, up to 8; 1: in one piece); the file is the same\n"
    "  --shortest-slice T  no slice shorter than T (default 20 s)\n"
    "OUTDIR is made when it does not exist; WAV files in it with the same names are replaced\n"
    "(a symbolic link by the new file, never what it points to).\n"
    "  --verbose      show FFmpeg's own messages\n"
    "  --force        replace OUTPUT, or a file of OUTDIR, also when it is not a WAV file\n"
    "  -h, --help     show this text\n"
    "  --version      show the version\n"
    "An option's value may also be given as --option=VALUE; after -- every word is a name.\n"
    "\n"
    "Exit status: 0 done; 1 failed, OUTPUT as it was; 2 OUTPUT reached the 4 GB limit of WAV\n"
    "and holds the audio up to the time named (continue from there with --start); 3 INPUT ended\n"
    "before its stated length, OUTPUT holds what there was; 130 stopped.\n";

// Relies on getopt's global position `optind`, which is not reset here, so it is meant to be
// called once, before anything else has used getopt.
std::optional<std::string> ParseArguments(int argc, char** argv, Arguments& args) {
    std::vector<option> longOptions;
    // '-' first: the names come back in their place among the options (whatever POSIXLY_CORRECT
    // says), so that the first fault on the line is the one reported; ':' next: a missing value is
    // reported here, not printed by getopt.
    std::string letters = "-:";
    for (std::size_t i = 0; i < std::size(kOptions); ++i) {
        const OptionRow& row = kOptions[i];
        const int hasValue = row.valueNeeded ? required_argument : no_argument;
        // The null third member makes getopt_long return the code itself instead of storing it
        // through a pointer.
        longOptions.push_back({row.name, hasValue, nullptr, kFirstRowCode + static_cast<int>(i)});
        if (row.letter != 0)
            letters += std::string(1, row.letter) + (row.valueNeeded ? ":" : "");
    }
    // getopt_long finds the end of the table by an entry of zeros.
    longOptions.push_back({});
    opterr = 0;

    int names = 0;
    // Used for names among the options and for those after "--". Words are counted, not looked at,
    // so an empty word takes a place too, and a lone "-" arrives here as a name.
    auto takeName = [&](const char* word) -> Problem {
        if (names == 0)
            args.input = word;
        if (names == 1)
            args.output = word;
        if (++names > 2)
            return "too many arguments";
        return std::nullopt;
    };
    for (;;) {
        // The word getopt_long reads next; only -h is a letter, and it ends the reading, so a
        // refused letter always starts its word.
        const int wordIndex = optind;
        const int code = getopt_long(argc, argv, letters.c_str(), longOptions.data(), nullptr);
        // Either the words have run out or "--" was passed; `optind` then stands at the first word
        // not yet read.
        if (code == -1)
            break;
        if (code == 1) {
            if (auto problem = takeName(optarg))
                return problem;
            continue;
        }
        // Comes only when the option is the last word, as a required value takes whatever word
        // follows. A final "--end" leaves 256 + 3 = 259 in optopt and gives "--end needs a time".
        if (code == ':') {
            const OptionRow* row = RowOfCode(optopt);
            return "--" + std::string(row ? row->name : "?") + " needs " +
                   (row ? row->valueNeeded : "a value");
        }
        if (code == '?')
            return Refusal(wordIndex < argc ? argv[wordIndex] : "", optopt);
        const OptionRow* row = RowOfCode(code);
        if (!row)
            return "unknown option " + PrintableName(argv[wordIndex]);
        // The arrow binds tighter than the member pointer, so this sets the field of `args` that
        // the row's `flag` selects.
        if (row->flag)
            args.*row->flag = true;
        else if (auto problem = row->apply(args, optarg ? optarg : ""))
            return problem;
        // Returns at once, skipping later words and the checks of the whole, so --help works
        // without names. A fault before it on the line is still reported.
        if (args.showHelp || args.showVersion)
            return std::nullopt;
    }
    // After "--" every word is a name.
    for (int i = optind; i < argc; ++i) {
        if (auto problem = takeName(argv[i]))
            return problem;
    }
    return CheckTogether(args, names);
}

}  // namespace tarvex::cli
