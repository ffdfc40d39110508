/*
 * Converts a range of a media file's audio to a WAV file, or a list of ranges to a file each, and
 * puts the outcome into words. Both paths open the stream, refuse a format WAV cannot state and
 * hand the work to ExtractAudio, along with a function that opens further sources for slices. A
 * single conversion opens the stream before it looks at its ranges; a batch checks its ranges
 * first and then uses one stream for every file. The stop flag is passed down to the opening,
 * probing and extracting steps.
 */
#include "convert/conversion.h"

#include <algorithm>
#include <memory>

#include "convert/audio_stream.h"
#include "convert/clock_text.h"

#include "convert/extract_audio.h"
#include "convert/media_probe.h"
#include "convert/wav_writer.h"

namespace tarvex {

// A run cut at the size limit or by a source that ended early still leaves a usable file, so it
// does not count as a failure. A result not listed here counts as one.
bool IsFailure(ConversionResult result) {
    switch (result) {
        case ConversionResult::Done:
        case ConversionResult::Stopped:
        case ConversionResult::StoppedBeforeOutput:
        case ConversionResult::SizeLimitReached:
        case ConversionResult::SourceEndedEarly:
            return false;
        default:
            return true;
    }
}

// Gives an empty text for a finished or stopped run, which has nothing to report. The switch has
// no default, so that a compiler can warn when a result is added without a message.
std::string ConversionMessage(const ConversionOutcome& outcome, const ConversionRequest& request) {
    const std::string input = PrintableName(request.input);
    const std::string output = PrintableName(request.output);
    const std::string& cause = outcome.cause;
    const std::string reason = cause.empty() ? std::string() : "\n" + cause;
    // Exact to the 100 ns unit, so that the time can be given back as a start mark.
    const std::string reached =
        FormatPreciseClockText(std::max<MediaTime>(outcome.reached, 0), kAllDecimals);
    switch (outcome.result) {
        case ConversionResult::Done:
        case ConversionResult::Stopped:
        case ConversionResult::StoppedBeforeOutput:
            return {};
        case ConversionResult::SizeLimitReached:
            return output + " reached the largest size a WAV file can hold (4 GB) at " + reached +
                   " of the source; the audio after that point was not written.";
        case ConversionResult::SourceEndedEarly:
            return "The audio of " + input + " ended at " + reached +
                   ", before its stated length; " + output + " holds the audio up to there.";
        case ConversionResult::CannotOpenInput:
            return "Can not open " + input + " as media: " + cause;
        case ConversionResult::NoAudioStream:
            return input + " has no audio stream";
        case ConversionResult::NoSuchAudioTrack:
            return input + " has no such audio track";
        case ConversionResult::AudioNotDecodable:
            return "The audio of " + input + " cannot be decoded" +
                   (cause.empty() ? "" : " (" + cause + ")");
        case ConversionResult::FormatNotWavable:
            return "The audio of " + input + " cannot be written as WAV: " + cause;
        case ConversionResult::DecodeFailed:
            return "Can not decode the audio of " + input + (cause.empty() ? "" : ": " + cause);
        case ConversionResult::OutputIsInput:
            return output + " is the open media file itself. Choose another output file.";
        case ConversionResult::CannotCreateOutput:
            return "Can not open " + output + reason;
        case ConversionResult::CannotWriteOutput:
            return "Can not write " + output + reason +
                   (outcome.keptFile.empty()
                        ? ""
                        : ". The finished file is kept as " + PrintableName(outcome.keptFile));
        case ConversionResult::DurationUnknown:
            return "The duration of " + input + " is unknown";
        case ConversionResult::EmptyRange:
            return "The Start Time is bigger than the End Time!";
        case ConversionResult::RangePastTheEnd:
            return "The range from " + FormatPreciseClockText(request.start, 3) +
                   " lies past the end of the audio of " + input + "; nothing was written.";
    }
    return {};
}

// The end is exclusive, so a range from 5 s to 5 s is as empty as a reversed one. Nothing is
// checked against the length of the input.
ConversionResult CheckRange(MediaTime start, MediaTime end) {
    return start < end ? ConversionResult::Done : ConversionResult::EmptyRange;
}

namespace {

// Opens the request's audio stream. A format no WAV header can state fails here, before the
// duration or the range are looked at.
ConversionOutcome OpenWavableStream(const ConversionRequest& request, const std::atomic<bool>& stop,
                                    std::unique_ptr<AudioSource>& stream) {
    ConversionOutcome opened =
        OpenAudioStream(request.input, stream, request.audioStream, &stop, request.format);
    if (opened.result != ConversionResult::Done)
        return opened;
    // The opened stream is asked, not the request, because the request may leave depth, rate or
    // channels to the source.
    const PcmFormat format = stream->GetFormat();
    if (auto problem = WavFormatProblem(format.channels, format.sampleRate, format.bitsPerSample)) {
        // The caller's pointer is emptied, so that a refused format does not leave an open stream
        // behind.
        stream.reset();
        return {ConversionResult::FormatNotWavable, std::move(*problem)};
    }
    return {};
}

// Opens the request's audio stream again for a slice of the range.
SourceOpener SliceSources(const ConversionRequest& request) {
    // The request is captured by reference and must outlive the returned function; both callers
    // pass a local that lives until ExtractAudio returns. The slices watch the `halt` flag they
    // are given rather than the run's stop flag. The format is not checked again, as the first
    // opening with the same settings has passed that check.
    return [&request](const std::atomic<bool>* halt, std::string& cause) {
        std::unique_ptr<AudioSource> stream;
        const ConversionOutcome opened =
            OpenAudioStream(request.input, stream, request.audioStream, halt, request.format);
        if (opened.result != ConversionResult::Done)
            cause = opened.cause;
        return stream;
    };
}

}  // namespace

// Opens the stream, settles the end, checks the ranges and only then extracts, so that an error in
// the first three steps comes before ExtractAudio is called.
ConversionOutcome RunConversion(const ConversionRequest& request, const std::atomic<bool>& stop,
                                ConversionObserver& observer) {
    // A step that fails because of a stop has nothing to tell; the old output is untouched.
    const auto failedOrStopped = [&stop](ConversionOutcome outcome) {
        return stop.load() ? ConversionOutcome{ConversionResult::StoppedBeforeOutput, {}} : outcome;
    };
    std::unique_ptr<AudioSource> stream;
    if (ConversionOutcome opened = OpenWavableStream(request, stop, stream);
        opened.result != ConversionResult::Done) {
        return failedOrStopped(std::move(opened));
    }
    // A copy, since the end may have to be filled in; the slice opener refers to this copy as
    // well.
    ConversionRequest resolved = request;
    if (!resolved.end) {
        // The probed duration stands in for the missing end, and the flag keeps the fact that the
        // user asked for everything up to the end.
        resolved.toTheEnd = true;
        resolved.end = ProbeMediaDuration(request.input, &stop);
        if (!resolved.end)
            return failedOrStopped({ConversionResult::DurationUnknown, {}});
    }
    if (const ConversionResult range = CheckRange(resolved.start, *resolved.end);
        range != ConversionResult::Done) {
        return {range, {}};
    }
    // All joined ranges are checked before the extraction starts, so a bad last one does not show
    // up halfway through the output.
    for (const SourceRange& joined : resolved.joined) {
        if (const ConversionResult range = CheckRange(joined.start, joined.end);
            range != ConversionResult::Done) {
            return {range, {}};
        }
    }
    return ExtractAudio(*stream, resolved, stop, observer, {}, SliceSources(resolved));
}

namespace {

// Maps the progress of one file onto the batch's, weighted by the files' lengths.
class BatchProgress final : public ConversionObserver {
  public:
    // The total is the sum of the lengths of all files, in the same unit as the values given to
    // Begin.
    BatchProgress(ConversionObserver& batch, double total) : batch_(batch), total_(total) {}
    // Must be called before each file's extraction: until then the file's progress would be
    // counted with the place and length of the one before.
    void Begin(double done, double length) {
        done_ = done;
        length_ = length;
        batch_.SetProgress(Permille(0));
    }
    void SetProgress(int permille) override { batch_.SetProgress(Permille(permille)); }

  private:
    // Takes a file's own permille to the batch's. With files of 60 s and 180 s, the second one
    // half done gives (60 + 180 * 500 / 1000) / 240 * 1000 = 625. The clamp keeps rounding or an
    // overshooting file within the range observers expect.
    int Permille(int file) const {
        if (total_ <= 0)
            return 0;
        return std::clamp(static_cast<int>((done_ + length_ * file / 1000.0) / total_ * 1000.0), 0,
                          1000);
    }
    ConversionObserver& batch_;
    double total_;
    double done_ = 0;
    double length_ = 0;
};

}  // namespace

// Keeps the input, track and format of the base request and replaces what belongs to a single
// file.
ConversionRequest BatchFileRequest(const ConversionRequest& base, const BatchItem& item) {
    ConversionRequest request = base;
    request.start = item.start;
    request.end = item.end;
    request.toTheEnd = item.toTheEnd;
    request.replaceLinks = true;
    request.output = item.output;
    request.outputDescriptor = -1;  // every file of a batch is a file of its folder
    // Joined ranges and marks of the base describe a different output; left in, they would be
    // carried into every file of the batch.
    request.joined.clear();
    request.marks.clear();
    if (request.format.markers)
        request.marks.push_back({0, item.start, item.end, item.name});
    return request;
}

// In the result, `finished` counts the files completed and `current` is the index, from 0, of the
// item the outcome is about.
BatchOutcome RunConversionBatch(const ConversionRequest& base, const std::vector<BatchItem>& items,
                                const std::atomic<bool>& stop, ConversionObserver& observer) {
    BatchOutcome batch;
    // Every range is checked before the input is opened, so a bad one refuses the whole batch with
    // no file written. `current` serves as the index here: if the third item is empty, it is
    // returned as 2 with `finished` at 0.
    for (const BatchItem& item : items) {
        if (const ConversionResult range = CheckRange(item.start, item.end);
            range != ConversionResult::Done) {
            batch.outcome = {range, {}};
            return batch;
        }
        ++batch.current;
    }
    // Back to the first item, as the check has moved it past the last.
    batch.current = 0;
    std::unique_ptr<AudioSource> stream;
    if (ConversionOutcome opened = OpenWavableStream(base, stop, stream);
        opened.result != ConversionResult::Done) {
        batch.outcome = stop.load() ? ConversionOutcome{ConversionResult::StoppedBeforeOutput, {}}
                                    : std::move(opened);
        return batch;
    }
    // Summed as doubles, which the division in Permille needs; the range check has made each
    // length positive.
    double total = 0;
    for (const BatchItem& item : items)
        total += static_cast<double>(item.end - item.start);
    BatchProgress progress(observer, total);
    double done = 0;
    for (const BatchItem& item : items) {
        const double length = static_cast<double>(item.end - item.start);
        progress.Begin(done, length);
        // Declared inside the loop, yet it outlives the slice opener that refers to it, which is
        // used only during this call.
        const ConversionRequest request = BatchFileRequest(base, item);
        batch.outcome = ExtractAudio(*stream, request, stop, progress, {}, SliceSources(request));
        // A file cut at the size limit or by a source that ended early is finished, but the
        // ranges after it cannot be: the batch ends there with that outcome.
        const ConversionResult result = batch.outcome.result;
        if (result == ConversionResult::SizeLimitReached ||
            result == ConversionResult::SourceEndedEarly) {
            // `current` stays on the cut file, so that the message can be matched to its item,
            // although the file counts as finished.
            ++batch.finished;
            return batch;
        }
        // A file that failed or was stopped is not counted, and `current` still points at it.
        if (result != ConversionResult::Done)
            return batch;
        ++batch.finished;
        ++batch.current;
        // Added only once the file is complete, so the next Begin starts where this file's share
        // of the progress ended.
        done += length;
        // A stop that comes as a file is finished leaves the rest unwritten.
        if (stop.load()) {
            batch.outcome = {ConversionResult::StoppedBeforeOutput, {}};
            return batch;
        }
    }
    // After a full pass `current` equals the number of items, one past the last, and the outcome
    // is that of the last file.
    return batch;
}

}  // namespace tarvex
