#include "convert/extract_audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "convert/same_file.h"
#include "convert/wav_writer.h"

namespace tarvex {

std::int64_t ComputeByteBudget(MediaTime start, MediaTime end, std::uint32_t avgBytesPerSec) {
    MediaTime span = 0;
    const double spanSeconds = __builtin_sub_overflow(end, start, &span)
                                   ? (static_cast<double>(end) - static_cast<double>(start)) * 1e-7
                                   : static_cast<double>(span) * 1e-7;
    const double budget = std::trunc(spanSeconds * static_cast<double>(avgBytesPerSec));
    // Out-of-range doubles do not convert to integers; saturate instead.
    constexpr double kLimit = 9.2e18;
    if (budget >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (budget <= -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(budget);
}

int ComputePermille(std::uint64_t count, std::int64_t budget) {
    const double permille = static_cast<double>(count) / static_cast<double>(budget) * 1000.0;
    return permille >= 1000.0 ? 1000 : static_cast<int>(permille);
}

std::uint64_t BudgetInWholeFrames(std::int64_t budget, std::uint16_t blockAlign) {
    if (budget <= 0)
        return 0;
    const std::uint64_t frameBytes = blockAlign == 0 ? 1 : blockAlign;
    return static_cast<std::uint64_t>(budget) / frameBytes * frameBytes;
}

std::size_t BufferCapacity(std::uint16_t blockAlign) {
    if (blockAlign <= 1 || blockAlign > kExtractBufferSize)
        return kExtractBufferSize;
    return kExtractBufferSize - kExtractBufferSize % blockAlign;
}

namespace {

// How far short of its stated length a source may end without a word: encoders and containers
// disagree by some packets about where the audio ends.
constexpr MediaTime kEarlyEndTolerance = kUnitsPerSecond / 2;

// The media time `bytes` of audio after `start` reach, truncated to 100 ns.
MediaTime TimeAfter(MediaTime start, std::uint64_t bytes, std::uint32_t byteRate) {
    if (byteRate == 0)
        return start;
    const auto seconds = bytes / byteRate;
    const auto rest = bytes % byteRate;
    return start + static_cast<MediaTime>(seconds) * kUnitsPerSecond +
           static_cast<MediaTime>(rest * kUnitsPerSecond / byteRate);
}

}  // namespace

ConversionOutcome ExtractAudio(AudioSource& stream, const ConversionRequest& request,
                               const std::atomic<bool>& stop, ConversionObserver& observer,
                               const ExtractionLimits& limits) {
    const PcmFormat format = stream.GetFormat();
    const std::string& output = request.output;
    const MediaTime end = request.end.value_or(request.start);

    if (request.outputDescriptor < 0 && IsSameFile(request.input, output))
        return {ConversionResult::OutputIsInput, {}};

    if (auto problem = WavFormatProblem(format.channels, format.sampleRate, format.bitsPerSample)) {
        return {ConversionResult::FormatNotWavable, std::move(*problem)};
    }

    // A stop while the source was being opened: the old output stays as it was.
    if (stop.load())
        return {ConversionResult::StoppedBeforeOutput, {}};

    std::array<std::uint8_t, kExtractBufferSize> buffer;
    const std::size_t capacity = BufferCapacity(format.blockAlign);
    const std::size_t frameBytes = format.blockAlign == 0 ? 1 : format.blockAlign;
    const std::int64_t budget = ComputeByteBudget(request.start, end, format.byteRate);
    const std::uint64_t budgetFrames = BudgetInWholeFrames(budget, format.blockAlign);

    WavWriter writer(output, request.outputDescriptor);
    const auto cannotWrite = [&writer, &stop] {
        // A stop ends a wait for a reader of a pipe that reads no more.
        if (writer.streams() && stop.load())
            return ConversionOutcome{ConversionResult::Stopped, {}};
        return ConversionOutcome{ConversionResult::CannotWriteOutput, writer.FailureReason(), 0,
                                 writer.keptFile()};
    };
    if (!writer.Create(&stop)) {
        if (stop.load())
            return {ConversionResult::StoppedBeforeOutput, {}};
        return {ConversionResult::CannotCreateOutput, writer.FailureReason()};
    }
    // A stream's header is written once: with the range's size, which the audio is then made to
    // fill, or marked unknown where that size is beyond what the header can state.
    std::uint64_t maxDataBytes = limits.maxDataBytes;
    std::optional<std::uint32_t> declared;
    if (writer.streams()) {
        if (budgetFrames <= limits.maxDataBytes)
            declared = static_cast<std::uint32_t>(budgetFrames);
        else
            maxDataBytes = UINT64_MAX;
        if (!writer.WriteStreamHeader(format, declared))
            return cannotWrite();
    } else if (!writer.WriteHeader()) {
        return cannotWrite();
    }

    stream.Seek(request.start);  // a failed seek decodes from where the stream is instead

    bool limitReached = false;
    bool readFailed = false;
    bool streamEnded = false;
    for (;;) {
        std::size_t filled = 0;
        const ReadResult read = stream.Read(buffer.data(), capacity, &filled);
        if (read != ReadResult::Data) {
            readFailed = read == ReadResult::Failed;
            streamEnded = read == ReadResult::End;
            break;
        }
        // The buffer that reaches the budget is cut there, so the data ends at the end mark.
        const bool budgetReached = static_cast<std::int64_t>(writer.count() + filled) >= budget;
        if (budgetReached)
            filled = static_cast<std::size_t>(
                budgetFrames - std::min<std::uint64_t>(budgetFrames, writer.count()));
        if (writer.count() + filled > maxDataBytes) {
            filled = (maxDataBytes - writer.count()) / frameBytes * frameBytes;
            limitReached = true;
        }
        if (!writer.Append(buffer.data(), filled))
            return cannotWrite();
        if (limitReached || budgetReached)
            break;
        if (stop.load())
            break;
        observer.SetProgress(ComputePermille(writer.count(), budget));
    }

    const MediaTime reached = TimeAfter(request.start, writer.count(), format.byteRate);
    // Where the audio stops short of the end mark, a stream is filled up with silence to the size
    // its header states.
    if (streamEnded && declared && writer.count() < *declared) {
        buffer.fill(format.bitsPerSample == 8 ? 0x80 : 0);
        while (writer.count() < *declared) {
            const auto n = std::min<std::uint64_t>(capacity, *declared - writer.count());
            if (!writer.Append(buffer.data(), n))
                return cannotWrite();
        }
    }

    if (readFailed && !writer.writesInPlace()) {
        writer.Close();  // a failed conversion never replaces the old output
    } else if (!writer.Finish(format)) {
        return cannotWrite();
    }
    if (limitReached)
        return {ConversionResult::SizeLimitReached, {}, reached};
    if (readFailed)
        return {ConversionResult::DecodeFailed, stream.FailureCause()};
    if (stop.load())
        return {ConversionResult::Stopped, {}};
    if (const auto stated = stream.StatedEnd();
        streamEnded && stated && reached + kEarlyEndTolerance < std::min(end, *stated)) {
        return {ConversionResult::SourceEndedEarly, {}, reached};
    }
    return {ConversionResult::Done, {}};
}

}  // namespace tarvex
