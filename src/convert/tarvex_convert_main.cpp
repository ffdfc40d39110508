// tarvex-convert: the command-line front end of the conversion core, for batch use and scripts.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/clock_text.h"
#include "convert/conversion.h"
#include "convert/existing_output.h"
#include "convert/ffmpeg_log.h"
#include "convert/media_framework.h"
#include "convert/output_file.h"
#include "convert/output_format.h"
#include "convert/same_file.h"

namespace {

using namespace tarvex;

// Scripts tell the outcomes apart by these values, so they must agree with the "Exit status"
// paragraph of kUsage. 130 follows the shell convention of 128 plus SIGINT (2) and is returned for
// every stop signal, whichever one arrived.
constexpr int kExitFailure = 1;
constexpr int kExitSizeLimit = 2;
constexpr int kExitSourceEndedEarly = 3;
constexpr int kExitStopped = 130;

// Set from the signal handler, so it must be lock-free. Opening, probing and converting all watch
// it, so a stop ends any step of the run.
std::atomic<bool> g_stopRequested{false};
// A signal handler may touch an atomic only when it is lock-free: one built on a lock could
// deadlock if the signal interrupted the lock's holder. A platform where that is so fails to
// compile here.
static_assert(std::atomic<bool>::is_always_lock_free);
// Holds the number of the last stop signal, 0 while none has come. StopRequested() reads this one,
// while g_stopRequested is what the opening, probing and converting calls are given to watch.
volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
    // The number is stored before the flag, so code that returns because it saw the flag also
    // finds StopRequested() true.
    g_stopSignal = signal;
    g_stopRequested.store(true);
}

// The actions a fault signal had before ours, to end the process as they would have.
struct sigaction g_faultActions[NSIG];

// A fault (or a kill that names one) ends the process at once: the temporary file goes with it,
// and the signal then takes its former course (a core dump, a sanitizer's report).
void OnFaultSignal(int signal) {
    // Cleanup comes first because the process is not expected to live past the signal raised
    // below.
    RemoveUnfinishedFiles();
    // The signal is blocked while its own handler runs, so the raise leaves it pending. It is
    // delivered when the handler returns, by then under the restored action. Without the restore
    // it would enter this handler again.
    sigaction(signal, &g_faultActions[signal], nullptr);
    raise(signal);
}

// Every signal that would end the process stops the conversion like the Stop button instead, so
// that the file is finished or no file is left (only SIGKILL cannot be caught). A write to a
// closed pipe fails with EPIPE instead of killing, and a write past the file size limit with
// EFBIG: both are reported as failures.
void CatchStopSignals() {
    // The flags stay 0. Without SA_RESTART a blocking system call that the signal interrupts can
    // return EINTR instead of resuming, which gives the code around it a chance to look at the
    // stop flag.
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                             SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT}) {
        sigaction(signal, &stop, nullptr);
    }
    // The real-time signals also end a process by default. Their bounds can be run-time values in
    // the C library, so they need a loop instead of a place in the list above.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaction(signal, &stop, nullptr);
    struct sigaction fault {};
    fault.sa_handler = OnFaultSignal;
    sigemptyset(&fault.sa_mask);
    // Each former action is saved in the slot of its own signal number, which is where
    // OnFaultSignal looks it up.
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigaction(signal, &fault, &g_faultActions[signal]);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// Tells whether a signal arrived, whatever the conversion returned. The two can disagree: a signal
// may come just after the last sample was written and leave the result at Done, so callers check
// both.
bool StopRequested() {
    return g_stopSignal != 0;
}

constexpr const char* kUsage =
    "Usage: tarvex-convert [--start T] [--end T] [--track N] [FORMAT] [--verbose] INPUT OUTPUT\n"
    "       tarvex-convert --range T-T [--range T-T ...] [--track N] [FORMAT] INPUT OUTDIR\n"
    "       tarvex-convert --chapters [--start T] [--end T] [--track N] [FORMAT] INPUT OUTDIR\n"
    "       tarvex-convert --list-tracks INPUT\n"
    "       tarvex-convert --list-chapters INPUT\n"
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

// One line on standard error: the lines of a message (its text, the system's reason) joined.
void Say(std::string message) {
    // The replacement holds no newline, so each pass removes one and the loop ends. "Can not write
    // to standard output\nNo space left on device" becomes "Can not write to standard output: No
    // space left on device".
    for (std::size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n'))
        message.replace(at, 1, ": ");
    std::fprintf(stderr, "tarvex-convert: %s\n", message.c_str());
}

// Hands back the exit status so that a caller can report and leave in one statement, "return
// Fail(...)".
int Fail(const std::string& message) {
    Say(message);
    return kExitFailure;
}

// A stop before the conversion made its file.
int StoppedBeforeOutput(const std::string& output) {
    Say("stopped; " + PrintableName(output) + " was not written");
    return kExitStopped;
}

// Standard output must have taken all that was printed: a full disk or a closed pipe is a failure.
int FinishStandardOutput(int status) {
    // Output to a file or pipe is buffered, so a write error may first show at this flush. The
    // ferror test also catches an error from an earlier printf whose result nobody looked at.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return Fail(std::string("Can not write to standard output\n") + std::strerror(errno));
    }
    return status;
}

// Draws progress as a bar that redraws only when it moves.
class TerminalObserver final : public ConversionObserver {
  public:
    // With `drawBar` false SetProgress does nothing and EndBar prints no newline, so callers need
    // not ask whether standard error is a terminal.
    explicit TerminalObserver(bool drawBar) : drawBar_(drawBar) {}

    void SetProgress(int permille) override {
        // Compares whole percents: 437 and 438 permille are both 43, so the second call draws
        // nothing. The initial -1 equals no percent, which lets a first call with 0 draw the empty
        // bar.
        if (!drawBar_ || permille / 10 == shownPercent_)
            return;
        shownPercent_ = permille / 10;
        constexpr int kWidth = 40;
        // For 437 permille this is 437 * 40 / 1000 = 17 marks, followed by 23 dashes. `permille`
        // must lie within 0 to 1000, since both memset lengths are derived from it and together
        // have to fill exactly kWidth characters.
        const int full = permille * kWidth / 1000;
        char bar[kWidth + 1];
        std::memset(bar, '#', full);
        std::memset(bar + full, '-', kWidth - full);
        bar[kWidth] = '\0';
        // The carriage return puts the cursor back at the start of the line, and the fixed width
        // of the bar and the number makes each drawing cover the one before completely.
        std::fprintf(stderr, "\r[%s] %3d%%", bar, shownPercent_);
        std::fflush(stderr);
    }

    void EndBar() {
        // The newline is printed only when a bar stands on the line. Going back to -1 makes a
        // second call harmless and lets a later bar start from nothing.
        if (shownPercent_ >= 0)
            std::fputc('\n', stderr);
        shownPercent_ = -1;
    }

  private:
    bool drawBar_;
    int shownPercent_ = -1;
};

struct Arguments {
    // Empty differs from a mark given as 0: ParseArguments refuses --range beside a mark that was
    // given, and main probes for the duration only when it needs one.
    std::optional<MediaTime> start;
    std::optional<MediaTime> end;
    std::optional<int> track;  // counted from 1
    bool listTracks = false;
    bool listChapters = false;
    bool chapters = false;
    // --range, each as given; several (or an OUTPUT that is a folder) write into a folder.
    std::vector<std::pair<MediaTime, std::optional<MediaTime>>> ranges;
    OutputFormat format;
    std::string input;
    std::string output;
    bool verbose = false;
    bool force = false;
};

// The words of the command line, an option's value given as --option=VALUE split off as the
// GNU tools take it (up to "--", after which every word is a name).
std::vector<std::string> CommandWords(int argc, char** argv) {
    static constexpr std::string_view kWithValue[] = {"--start", "--end",  "--track",   "--range",
                                                      "--bits",  "--rate", "--channels"};
    std::vector<std::string> words;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        optionsEnded = optionsEnded || word == "--";
        const std::size_t equals = word.find('=');
        if (!optionsEnded && word.rfind("--", 0) == 0 && equals != std::string::npos &&
            std::find(std::begin(kWithValue), std::end(kWithValue), word.substr(0, equals)) !=
                std::end(kWithValue)) {
            words.push_back(word.substr(0, equals));
            words.push_back(word.substr(equals + 1));
        } else {
            words.push_back(word);
        }
    }
    return words;
}

// Returns an error text, or nothing when `args` is filled.
std::optional<std::string> ParseArguments(int argc, char** argv, Arguments& args, bool& help,
                                          bool& version) {
    int positional = 0;
    bool optionsEnded = false;
    const std::vector<std::string> words = CommandWords(argc, argv);
    const int count = static_cast<int>(words.size());
    for (int i = 0; i < count; ++i) {
        const std::string& word = words[i];
        if (!optionsEnded && (word == "--help" || word == "-h")) {
            help = true;
            return std::nullopt;
        }
        if (!optionsEnded && word == "--version") {
            version = true;
            return std::nullopt;
        }
        if (!optionsEnded && (word == "--start" || word == "--end")) {
            if (i + 1 >= count)
                return word + " needs a time";
            const auto time = ParseTimeArgument(words[++i]);
            if (!time)
                return "not a time: '" + PrintableName(words[i]) +
                       "' (use seconds or [HH:]MM:SS[.fff])";
            (word == "--start" ? args.start : args.end) = *time;
            continue;
        }
        if (!optionsEnded && word == "--track") {
            if (i + 1 >= count)
                return word + " needs a track number";
            const std::string number = words[++i];
            const bool digits = !number.empty() && number.size() <= 6 &&
                                number.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || std::stoi(number) < 1)
                return "not a track number: '" + PrintableName(number) +
                       "' (1 is the first audio track)";
            args.track = std::stoi(number);
            continue;
        }
        if (!optionsEnded && word == "--list-tracks") {
            args.listTracks = true;
            continue;
        }
        if (!optionsEnded && word == "--list-chapters") {
            args.listChapters = true;
            continue;
        }
        if (!optionsEnded && word == "--chapters") {
            args.chapters = true;
            continue;
        }
        if (!optionsEnded && word == "--range") {
            if (i + 1 >= count)
                return word + " needs START-END";
            const std::string range = words[++i];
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
            if (dash + 1 < range.size()) {
                end = ParseTimeArgument(range.substr(dash + 1));
                if (!end)
                    return rangeError;
            }
            args.ranges.emplace_back(start, end);
            continue;
        }
        if (!optionsEnded && (word == "--bits" || word == "--rate" || word == "--channels")) {
            if (i + 1 >= count)
                return word + " needs a value";
            const std::string value = words[++i];
            if (word == "--bits") {
                const auto depth = ParseSampleDepth(value);
                if (!depth)
                    return "not a sample depth: '" + value + "' (use source, 16, 24 or 32f)";
                args.format.depth = *depth;
            } else if (word == "--rate") {
                const auto rate = ParseSampleRateChoice(value);
                if (!rate)
                    return "not a sample rate: '" + value + "' (use source, 44100 or 48000)";
                args.format.sampleRate = *rate;
            } else {
                const auto channels = ParseChannelChoice(value);
                if (!channels)
                    return "not a channel choice: '" + value + "' (use source, 1 or 2)";
                args.format.channels = *channels;
            }
            continue;
        }
        if (!optionsEnded && word == "--verbose") {
            args.verbose = true;
            continue;
        }
        if (!optionsEnded && word == "--force") {
            args.force = true;
            continue;
        }
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && word.size() > 1 && word[0] == '-')
            return "unknown option " + PrintableName(word);
        if (positional == 0)
            args.input = word;
        if (positional == 1)
            args.output = word;
        if (++positional > 2)
            return "too many arguments";
    }
    if (args.listTracks || args.listChapters) {
        const std::string option = args.listTracks ? "--list-tracks" : "--list-chapters";
        if (positional != 1)
            return option + " takes INPUT alone";
        if (args.start || args.end || args.track || (args.listTracks && args.listChapters) ||
            args.chapters || !args.ranges.empty() || args.format != OutputFormat{}) {
            return option + " takes no other option";
        }
        return std::nullopt;
    }
    if (args.chapters && !args.ranges.empty())
        return "--chapters and --range do not go together";
    if (!args.ranges.empty() && (args.start || args.end))
        return "--range and --start or --end do not go together";
    if (positional < 2)
        return "INPUT and OUTPUT are needed (see --help)";
    return std::nullopt;
}

// "HH:MM:SS.fff" of a media time, for listings.
std::string ListingTime(MediaTime time) {
    // Cut, not rounded: 83456.9 ms is listed as 83 seconds and ".456". Raising negative times to 0
    // keeps the remainder within 0 to 999, so the fraction is always a point and three digits and
    // fits its buffer.
    const MediaTime milliseconds = std::max<MediaTime>(time, 0) / (kUnitsPerSecond / 1000);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(milliseconds % 1000));
    return FormatClockText(milliseconds / 1000) + fraction;
}

// One line per chapter, numbered from 1: its range and title.
int ListChapterLines(const std::vector<Chapter>& chapters) {
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        // A title is the file's: its control characters would reach the terminal (a title that
        // sets the window's name, clears the screen, or ends the line) and are shown escaped.
        std::printf("%zu: %s-%s %s\n", i + 1, ListingTime(chapters[i].start).c_str(),
                    ListingTime(chapters[i].end).c_str(), PrintableName(chapters[i].title).c_str());
    }
    return 0;
}

// Makes the output folder of a batch when it is missing; an error text when it cannot be written.
std::optional<std::string> PrepareFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The folder's existence decides, not `error`: a folder that was there before is no failure.
    // `error` only supplies the reason, and when it is empty something other than a folder bears
    // the name.
    if (!std::filesystem::is_directory(folder)) {
        return "cannot make the folder " + folder +
               (error ? ": " + error.message() : ": a file of that name is in the way");
    }
    // Making a file in a folder takes both write and search permission. Asking before the batch
    // reports the problem once, before any audio is converted.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the folder " + folder + ": " + std::strerror(errno);
    return std::nullopt;
}

// Writes one file per item into `folder`; the messages name the file in hand.
int RunBatch(const ConversionRequest& base, std::vector<BatchItem> items, const std::string& folder,
             bool force, TerminalObserver& observer) {
    if (const auto problem = PrepareFolder(folder))
        return Fail(*problem);
    // Each file of the batch follows the rule of a single OUTPUT: one that is not a WAV file (a
    // link to one included) is kept unless --force is given. A link is then replaced by the new
    // file, never written through: the batch writes inside its folder only.
    if (!force) {
        for (const BatchItem& item : items) {
            if (HoldsOtherThanWav(item.output)) {
                return Fail(PrintableName(item.output) +
                            " exists and is not a WAV file; give --force to replace it "
                            "(nothing was written)");
            }
        }
    }
    const BatchOutcome batch = RunConversionBatch(base, items, g_stopRequested, observer);
    if (batch.outcome.result == ConversionResult::Done && !StopRequested())
        observer.SetProgress(1000);
    observer.EndBar();
    const std::string written = std::to_string(batch.finished) + " of " +
                                std::to_string(items.size()) + " files written in " + folder;
    if (batch.outcome.result == ConversionResult::Stopped ||
        batch.outcome.result == ConversionResult::StoppedBeforeOutput || StopRequested()) {
        std::string line = "stopped; " + written;
        if (batch.outcome.result == ConversionResult::Stopped && batch.current < items.size())
            line += "; " + items[batch.current].output + " holds the audio converted so far";
        std::fprintf(stderr, "tarvex-convert: %s\n", line.c_str());
        return kExitStopped;
    }
    if (IsFailure(batch.outcome.result)) {
        const BatchItem& failed = items[std::min(batch.current, items.size() - 1)];
        // A range's own fault names the file it was for.
        const bool ofTheRange = batch.outcome.result == ConversionResult::EmptyRange ||
                                batch.outcome.result == ConversionResult::RangePastTheEnd;
        return Fail((ofTheRange ? PrintableName(failed.output) + ": " : std::string()) +
                    ConversionMessage(batch.outcome, BatchFileRequest(base, failed)) + " (" +
                    written + ")");
    }
    return 0;
}

// One line per audio track, numbered as --track counts them; the default one is marked.
int ListTracks(const std::vector<AudioTrackInfo>& tracks, int defaultIndex) {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const bool isDefault = tracks[i].streamIndex == defaultIndex;
        std::printf("%s%s\n",
                    PrintableName(DescribeAudioTrack(tracks[i], static_cast<int>(i) + 1)).c_str(),
                    isDefault ? "  (default)" : "");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: a Ctrl+C at any later moment must stop the run, never kill it.
    CatchStopSignals();
    Arguments args;
    bool help = false;
    bool version = false;
    if (const auto error = ParseArguments(argc, argv, args, help, version))
        return Fail(*error);
    if (help) {
        std::fputs(kUsage, stdout);
        return FinishStandardOutput(0);
    }
    if (version) {
        std::fputs("tarvex-convert " TARVEX_VERSION "\n", stdout);
        return FinishStandardOutput(0);
    }
    RouteFfmpegLog(args.verbose);

    ConversionRequest request;
    request.input = args.input;
    request.output = args.output;
    if (args.output == "-") {
        request.output = "standard output";
        request.outputDescriptor = STDOUT_FILENO;
    }
    request.start = args.start.value_or(0);
    request.end = args.end;
    request.toTheEnd = !args.end;
    // One open of the file for its tracks and the duration a whole-file conversion ends at.
    MediaProbe probe;
    if (args.listTracks) {
        // Only the tracks: a duration can cost a read of the whole file.
        const ConversionOutcome listed =
            ListAudioTracks(args.input, probe.tracks, probe.defaultStreamIndex);
        if (listed.result != ConversionResult::Done)
            return Fail(ConversionMessage(listed, request));
    } else if (args.track || !request.end) {
        const ConversionOutcome probed = ProbeMedia(args.input, probe, &g_stopRequested);
        if (StopRequested())
            return StoppedBeforeOutput(args.output);
        if (probed.result != ConversionResult::Done && args.track)
            return Fail(ConversionMessage(probed, request));
        if (!request.end)
            request.end = probe.duration;  // none: the conversion says why
    }
    if (args.listTracks || args.track) {
        const std::vector<AudioTrackInfo>& tracks = probe.tracks;
        const int defaultIndex = probe.defaultStreamIndex;
        if (tracks.empty())
            return Fail(ConversionMessage({ConversionResult::NoAudioStream, {}}, request));
        if (args.listTracks)
            return FinishStandardOutput(ListTracks(tracks, defaultIndex));
        if (static_cast<std::size_t>(*args.track) > tracks.size()) {
            return Fail(PrintableName(args.input) + " has no audio track " +
                        std::to_string(*args.track) + " (it has " + std::to_string(tracks.size()) +
                        "; see --list-tracks)");
        }
        request.audioStream = tracks[*args.track - 1].streamIndex;
    }

    // A film or a document named as the output by mistake is not replaced on a reflex.
    // (The input itself as the output has its own message from the run.)
    if (!args.force && args.output != "-" && HoldsOtherThanWav(args.output) &&
        !IsSameFile(args.input, args.output))
        return Fail(args.output + " exists and is not a WAV file; give --force to replace it");

    request.format = args.format;
    TerminalObserver observer(isatty(STDERR_FILENO) == 1);

    if (args.listChapters || args.chapters) {
        std::vector<Chapter> chapters;
        if (const ConversionOutcome listed = ListChapters(args.input, chapters);
            listed.result != ConversionResult::Done) {
            return Fail(ConversionMessage(listed, request));
        }
        if (args.listChapters)
            return ListChapterLines(chapters);
        if (chapters.empty())
            return Fail(args.input + " has no chapters (see --list-chapters)");
        chapters = ChaptersWithin(chapters, args.start.value_or(0),
                                  args.end.value_or(std::numeric_limits<MediaTime>::max()));
        if (chapters.empty())
            return Fail("no chapter of " + args.input + " lies between --start and --end");
        const std::vector<std::string> names = ChapterFileNames(chapters);
        std::vector<BatchItem> items;
        // The last chapter usually ends where the file does: then at its last sample.
        const std::optional<MediaTime> duration =
            probe.duration ? probe.duration : ProbeMediaDuration(args.input, &g_stopRequested);
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            items.push_back({chapters[i].start, chapters[i].end,
                             (std::filesystem::path(args.output) / names[i]).string(),
                             duration && chapters[i].end >= *duration});
        }
        return RunBatch(request, std::move(items), args.output, args.force, observer);
    }
    const bool intoFolder = args.ranges.size() > 1 ||
                            (!args.ranges.empty() && std::filesystem::is_directory(args.output));
    if (!args.ranges.empty() && !intoFolder) {
        request.start = args.ranges[0].first;
        request.end = args.ranges[0].second;
        request.toTheEnd = !request.end;
    } else if (intoFolder) {
        std::vector<Chapter> ranges;
        std::optional<MediaTime> duration;
        for (const auto& [start, end] : args.ranges) {
            if (!end && !duration) {
                duration = ProbeMediaDuration(args.input, &g_stopRequested);
                if (!duration) {
                    return Fail(
                        ConversionMessage({ConversionResult::DurationUnknown, {}}, request) +
                        "; give the end of every --range");
                }
            }
            ranges.push_back({start, end.value_or(duration.value_or(0)),
                              "Range " + std::to_string(ranges.size() + 1)});
        }
        const std::vector<std::string> names = ChapterFileNames(ranges);
        std::vector<BatchItem> items;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            items.push_back({ranges[i].start, ranges[i].end,
                             (std::filesystem::path(args.output) / names[i]).string(),
                             !args.ranges[i].second.has_value()});
        }
        return RunBatch(request, std::move(items), args.output, args.force, observer);
    }

    const ConversionOutcome outcome = RunConversion(request, g_stopRequested, observer);
    // The loop reports no progress for its last buffer; a finished conversion shows it complete.
    if (outcome.result == ConversionResult::Done && !StopRequested())
        observer.SetProgress(1000);
    observer.EndBar();
    if (outcome.result == ConversionResult::StoppedBeforeOutput)
        return StoppedBeforeOutput(request.output);
    // Without --end the range ends at the end of INPUT: a start at or past it is the mistake.
    if (outcome.result == ConversionResult::EmptyRange && !args.end) {
        return Fail(
            "the start " + FormatClockText(WholeSeconds(request.start)) + " lies past the end of " +
            PrintableName(args.input) +
            (probe.duration ? " (" + FormatClockText(WholeSeconds(*probe.duration)) + ")" : ""));
    }
    if (const std::string message = ConversionMessage(outcome, request); !message.empty()) {
        // Without an end mark the user can give one.
        Fail(outcome.result == ConversionResult::DurationUnknown ? message + "; give --end"
                                                                 : message);
    }
    if (IsFailure(outcome.result))
        return kExitFailure;
    if (StopRequested() || outcome.result == ConversionResult::Stopped) {
        Say("stopped; " + PrintableName(request.output) + " holds the audio converted so far");
        return kExitStopped;
    }
    switch (outcome.result) {
        case ConversionResult::SizeLimitReached:
            return kExitSizeLimit;
        case ConversionResult::SourceEndedEarly:
            return kExitSourceEndedEarly;
        default:
            return 0;
    }
}
