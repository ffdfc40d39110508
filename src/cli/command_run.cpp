#include "cli/command_run.h"

#include <unistd.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch_run.h"
#include "cli/console.h"
#include "cli/fault_signals.h"
#include "cli/listings.h"
#include "cli/part_list.h"
#include "cli/progress_bar.h"
#include "convert/chapters.h"
#include "convert/clock_text.h"
#include "convert/conversion.h"
#include "convert/existing_output.h"
#include "convert/ffmpeg_log.h"
#include "convert/file_marks.h"
#include "convert/media_probe.h"
#include "convert/same_file.h"

namespace tarvex::cli {

int RunCommand(const Arguments& args, const std::atomic<bool>& stop) {
    CatchFaultSignals();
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
        const ConversionOutcome probed = ProbeMedia(args.input, probe, &stop);
        if (stop.load())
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
    request.format.markers = args.markers;
    if (args.threads)
        request.slices = *args.threads;
    if (args.shortestSlice)
        request.shortestSlice = *args.shortestSlice;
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
            probe.duration ? probe.duration : ProbeMediaDuration(args.input, &stop);
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            items.push_back({chapters[i].start, chapters[i].end,
                             (std::filesystem::path(args.output) / names[i]).string(),
                             duration && chapters[i].end >= *duration, chapters[i].title});
        }
        return RunBatch(request, std::move(items), args.output, args.force, stop, observer);
    }
    const bool intoFolder =
        !args.join && (args.segments || args.ranges.size() > 1 ||
                       (!args.ranges.empty() && std::filesystem::is_directory(args.output)));
    if (args.segments || args.join || intoFolder) {
        PartList list;
        if (args.segments) {
            // A segment to the end of the file ends at its last sample, as a chapter does.
            const std::optional<MediaTime> duration =
                probe.duration ? probe.duration : ProbeMediaDuration(args.input, &stop);
            if (auto problem = SegmentParts(*args.segments, duration, list))
                return Fail(*problem);
        } else if (auto problem = RangeParts(args, request, stop, list)) {
            return Fail(*problem);
        }
        if (!args.join)
            return RunBatch(request, PartFiles(list, args.output), args.output, args.force, stop,
                            observer);
        JoinParts(request, list.parts, list.toTheEnd.back());
    } else if (!args.ranges.empty()) {
        request.start = args.ranges[0].first;
        request.end = args.ranges[0].second;
        request.toTheEnd = !request.end;
    }
    // The chapters within a single range are its parts.
    if (args.markers && request.joined.empty() && request.marks.empty()) {
        std::vector<Chapter> chapters;
        if (ListChapters(args.input, chapters).result == ConversionResult::Done) {
            request.marks =
                ChapterMarks(chapters, request.start,
                             request.end.value_or(std::numeric_limits<MediaTime>::max()));
        }
    }

    const ConversionOutcome outcome = RunConversion(request, stop, observer);
    // The loop reports no progress for its last buffer; a finished conversion shows it complete.
    if (outcome.result == ConversionResult::Done && !stop.load())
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
    if (stop.load() || outcome.result == ConversionResult::Stopped) {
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

}  // namespace tarvex::cli
