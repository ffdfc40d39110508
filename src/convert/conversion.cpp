#include "convert/conversion.h"

#include <cstdio>
#include <memory>

#include "convert/clock_text.h"

#include "convert/extract_audio.h"
#include "convert/media_framework.h"

namespace tarvex {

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

std::string PrintableName(const std::string& name) {
    std::string shown;
    shown.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\t') {
            shown += "\\t";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string ConversionMessage(const ConversionOutcome& outcome, const ConversionRequest& request) {
    const std::string input = PrintableName(request.input);
    const std::string output = PrintableName(request.output);
    const std::string& cause = outcome.cause;
    const std::string reason = cause.empty() ? std::string() : "\n" + cause;
    switch (outcome.result) {
        case ConversionResult::Done:
        case ConversionResult::Stopped:
        case ConversionResult::StoppedBeforeOutput:
            return {};
        case ConversionResult::SizeLimitReached:
            return output + " reached the largest size a WAV file can hold (4 GB) at " +
                   PreciseClockText(outcome.reached) +
                   " of the source; the audio after that point was not written.";
        case ConversionResult::SourceEndedEarly:
            return "The audio of " + input + " ended at " + PreciseClockText(outcome.reached) +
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
    }
    return {};
}

ConversionResult CheckRange(MediaTime start, MediaTime end) {
    return start < end ? ConversionResult::Done : ConversionResult::EmptyRange;
}

ConversionOutcome RunConversion(const ConversionRequest& request, const std::atomic<bool>& stop,
                                ConversionObserver& observer) {
    // A step that fails because of a stop has nothing to tell; the old output is untouched.
    const auto failedOrStopped = [&stop](ConversionOutcome outcome) {
        return stop.load() ? ConversionOutcome{ConversionResult::StoppedBeforeOutput, {}} : outcome;
    };
    std::unique_ptr<AudioSource> stream;
    if (ConversionOutcome opened =
            OpenAudioStream(request.input, stream, request.audioStream, &stop);
        opened.result != ConversionResult::Done) {
        return failedOrStopped(std::move(opened));
    }
    ConversionRequest resolved = request;
    if (!resolved.end) {
        resolved.end = ProbeMediaDuration(request.input, &stop);
        if (!resolved.end)
            return failedOrStopped({ConversionResult::DurationUnknown, {}});
    }
    if (const ConversionResult range = CheckRange(resolved.start, *resolved.end);
        range != ConversionResult::Done) {
        return {range, {}};
    }
    return ExtractAudio(*stream, resolved, stop, observer);
}

}  // namespace tarvex
