#include "convert/conversion.h"

#include <memory>

#include "convert/extract_audio.h"
#include "convert/media_framework.h"

namespace tarvex {

bool IsFailure(ConversionResult result) {
    switch (result) {
        case ConversionResult::Done:
        case ConversionResult::Stopped:
        case ConversionResult::StoppedBeforeOutput:
        case ConversionResult::SizeLimitReached:
            return false;
        default:
            return true;
    }
}

std::string ConversionMessage(const ConversionOutcome& outcome, const ConversionRequest& request) {
    const std::string& input = request.input;
    const std::string& output = request.output;
    const std::string& cause = outcome.cause;
    switch (outcome.result) {
        case ConversionResult::Done:
        case ConversionResult::Stopped:
        case ConversionResult::StoppedBeforeOutput:
            return {};
        case ConversionResult::SizeLimitReached:
            return output +
                   " reached the largest size a WAV file can hold (4 GB); the audio after that "
                   "point was not written.";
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
            return "Can not open " + output;
        case ConversionResult::CannotWriteOutput:
            return "Can not write " + output;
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
