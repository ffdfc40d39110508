// tarvex-convert: the command-line front end of the conversion core, for batch use and scripts.
#include <unistd.h>

#include <atomic>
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
#include "convert/same_file.h"

namespace {

using namespace tarvex;

constexpr int kExitFailure = 1;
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

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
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
    "Exit status: 0 done, 1 failed, 130 stopped.\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "tarvex-convert: %s\n", message.c_str());
    return kExitFailure;
}

// A stop before the conversion made its file.
int StoppedBeforeOutput(const std::string& output) {
    std::fprintf(stderr, "tarvex-convert: stopped; %s was not written\n", output.c_str());
    return kExitStopped;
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
                return "not a time: '" + std::string(argv[i]) +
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
                return "not a track number: '" + number + "' (1 is the first audio track)";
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
            return "unknown option " + word;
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
        return 0;
    }
    RouteFfmpegLog(args.verbose);

    ConversionRequest request;
    request.input = args.input;
    request.output = args.output;
    request.start = args.start.value_or(0);
    request.end = args.end;
    if (args.listTracks || args.track) {
        std::vector<AudioTrackInfo> tracks;
        int defaultIndex = -1;
        if (const ConversionOutcome listed = ListAudioTracks(args.input, tracks, defaultIndex);
            listed.result != ConversionResult::Done) {
            return Fail(ConversionMessage(listed, request));
        }
        if (tracks.empty())
            return Fail(ConversionMessage({ConversionResult::NoAudioStream, {}}, request));
        if (args.listTracks)
            return ListTracks(tracks, defaultIndex);
        if (static_cast<std::size_t>(*args.track) > tracks.size()) {
            return Fail(args.input + " has no audio track " + std::to_string(*args.track) +
                        " (it has " + std::to_string(tracks.size()) + "; see --list-tracks)");
        }
        request.audioStream = tracks[*args.track - 1].streamIndex;
    }

    // A film or a document named as the output by mistake is not replaced on a reflex.
    // (The input itself as the output has its own message from the run.)
    if (!args.force && HoldsOtherThanWav(args.output) && !IsSameFile(args.input, args.output))
        return Fail(args.output + " exists and is not a WAV file; give --force to replace it");

    TerminalObserver observer(isatty(STDERR_FILENO) == 1);
    const ConversionOutcome outcome = RunConversion(request, g_stopRequested, observer);
    // The loop reports no progress for its last buffer; a finished conversion shows it complete.
    if (outcome.result == ConversionResult::Done && !StopRequested())
        observer.SetProgress(1000);
    observer.EndBar();
    if (outcome.result == ConversionResult::StoppedBeforeOutput)
        return StoppedBeforeOutput(args.output);
    // Without --end the range ends at the end of INPUT: a start at or past it is the mistake.
    if (outcome.result == ConversionResult::EmptyRange && !args.end) {
        const std::optional<MediaTime> duration = ProbeMediaDuration(args.input);
        return Fail("the start " + FormatClockText(WholeSeconds(request.start)) +
                    " lies past the end of " + args.input +
                    (duration ? " (" + FormatClockText(WholeSeconds(*duration)) + ")" : ""));
    }
    if (const std::string message = ConversionMessage(outcome, request); !message.empty()) {
        // Without an end mark the user can give one.
        Fail(outcome.result == ConversionResult::DurationUnknown ? message + "; give --end"
                                                                 : message);
    }
    if (IsFailure(outcome.result))
        return kExitFailure;
    if (StopRequested()) {
        std::fprintf(stderr, "tarvex-convert: stopped; %s holds the audio converted so far\n",
                     args.output.c_str());
        return kExitStopped;
    }
    return outcome.result == ConversionResult::SizeLimitReached ? kExitFailure : 0;
}
