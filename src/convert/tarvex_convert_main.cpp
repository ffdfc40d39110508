// tarvex-convert: the command-line front end of the conversion core, for batch use and scripts.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/clock_text.h"
#include "convert/conversion.h"
#include "convert/existing_output.h"
#include "convert/ffmpeg_log.h"
#include "convert/media_framework.h"
#include "convert/output_file.h"
#include "convert/same_file.h"

namespace {

using namespace tarvex;

constexpr int kExitFailure = 1;
constexpr int kExitSizeLimit = 2;
constexpr int kExitSourceEndedEarly = 3;
constexpr int kExitStopped = 130;

// Set from the signal handler, so it must be lock-free. Opening, probing and converting all watch
// it, so a stop ends any step of the run.
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
    g_stopSignal = signal;
    g_stopRequested.store(true);
}

// The actions a fault signal had before ours, to end the process as they would have.
struct sigaction g_faultActions[NSIG];

// A fault (or a kill that names one) ends the process at once: the temporary file goes with it,
// and the signal then takes its former course (a core dump, a sanitizer's report).
void OnFaultSignal(int signal) {
    RemoveUnfinishedFiles();
    sigaction(signal, &g_faultActions[signal], nullptr);
    raise(signal);
}

// Every signal that would end the process stops the conversion like the Stop button instead, so
// that the file is finished or no file is left (only SIGKILL cannot be caught). A write to a
// closed pipe fails with EPIPE instead of killing, and a write past the file size limit with
// EFBIG: both are reported as failures.
void CatchStopSignals() {
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                             SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT}) {
        sigaction(signal, &stop, nullptr);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaction(signal, &stop, nullptr);
    struct sigaction fault {};
    fault.sa_handler = OnFaultSignal;
    sigemptyset(&fault.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigaction(signal, &fault, &g_faultActions[signal]);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() {
    return g_stopSignal != 0;
}

constexpr const char* kUsage =
    "Usage: tarvex-convert [--start T] [--end T] [--track N] [--verbose] INPUT OUTPUT\n"
    "       tarvex-convert --list-tracks INPUT\n"
    "\n"
    "Writes the audio of INPUT between the start and the end mark to OUTPUT as a 16-bit PCM WAV\n"
    "file. T is seconds (12.5) or [HH:]MM:SS[.fff], with any number of decimals (kept to\n"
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
    "  --verbose      show FFmpeg's own messages\n"
    "  --force        replace OUTPUT also when it is not a WAV file\n"
    "  --help         show this text\n"
    "\n"
    "Exit status: 0 done; 1 failed, OUTPUT as it was; 2 OUTPUT reached the 4 GB limit of WAV\n"
    "and holds the audio up to the time named (continue from there with --start); 3 INPUT ended\n"
    "before its stated length, OUTPUT holds what there was; 130 stopped.\n";

// One line on standard error: the lines of a message (its text, the system's reason) joined.
void Say(std::string message) {
    for (std::size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n'))
        message.replace(at, 1, ": ");
    std::fprintf(stderr, "tarvex-convert: %s\n", message.c_str());
}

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
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        return Fail(std::string("Can not write to standard output\n") + std::strerror(errno));
    }
    return status;
}

// Draws progress as a bar that redraws only when it moves.
class TerminalObserver final : public ConversionObserver {
  public:
    explicit TerminalObserver(bool drawBar) : drawBar_(drawBar) {}

    void SetProgress(int permille) override {
        if (!drawBar_ || permille / 10 == shownPercent_)
            return;
        shownPercent_ = permille / 10;
        constexpr int kWidth = 40;
        const int full = permille * kWidth / 1000;
        char bar[kWidth + 1];
        std::memset(bar, '#', full);
        std::memset(bar + full, '-', kWidth - full);
        bar[kWidth] = '\0';
        std::fprintf(stderr, "\r[%s] %3d%%", bar, shownPercent_);
        std::fflush(stderr);
    }

    void EndBar() {
        if (shownPercent_ >= 0)
            std::fputc('\n', stderr);
        shownPercent_ = -1;
    }

  private:
    bool drawBar_;
    int shownPercent_ = -1;
};

struct Arguments {
    std::optional<MediaTime> start;
    std::optional<MediaTime> end;
    std::optional<int> track;  // counted from 1
    bool listTracks = false;
    std::string input;
    std::string output;
    bool verbose = false;
    bool force = false;
};

// Returns an error text, or nothing when `args` is filled.
std::optional<std::string> ParseArguments(int argc, char** argv, Arguments& args, bool& help) {
    int positional = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!optionsEnded && (word == "--help" || word == "-h")) {
            help = true;
            return std::nullopt;
        }
        if (!optionsEnded && (word == "--start" || word == "--end")) {
            if (i + 1 >= argc)
                return word + " needs a time";
            const auto time = ParseTimeArgument(argv[++i]);
            if (!time)
                return "not a time: '" + PrintableName(argv[i]) +
                       "' (use seconds or [HH:]MM:SS[.fff])";
            (word == "--start" ? args.start : args.end) = *time;
            continue;
        }
        if (!optionsEnded && word == "--track") {
            if (i + 1 >= argc)
                return word + " needs a track number";
            const std::string number = argv[++i];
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
    if (args.listTracks) {
        if (positional != 1)
            return "--list-tracks takes INPUT alone";
        if (args.start || args.end || args.track)
            return "--list-tracks takes no other option";
        return std::nullopt;
    }
    if (positional < 2)
        return "INPUT and OUTPUT are needed (see --help)";
    return std::nullopt;
}

// One line per audio track, numbered as --track counts them; the default one is marked.
int ListTracks(const std::vector<AudioTrackInfo>& tracks, int defaultIndex) {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const bool isDefault = tracks[i].streamIndex == defaultIndex;
        std::printf("%s%s\n", DescribeAudioTrack(tracks[i], static_cast<int>(i) + 1).c_str(),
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
    if (const auto error = ParseArguments(argc, argv, args, help))
        return Fail(*error);
    if (help) {
        std::fputs(kUsage, stdout);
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

    TerminalObserver observer(isatty(STDERR_FILENO) == 1);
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
