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

int ComputePermille(std::uint32_t count, std::int64_t budget) {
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

ConversionOutcome ExtractAudio(AudioSource& stream, const ConversionRequest& request,
                               const std::atomic<bool>& stop, ConversionObserver& observer,
                               const ExtractionLimits& limits) {
    const PcmFormat format = stream.GetFormat();
    const std::string& output = request.output;
    const MediaTime end = request.end.value_or(request.start);

    if (IsSameFile(request.input, output))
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

    const ConversionOutcome cannotWrite{ConversionResult::CannotWriteOutput, {}};
    WavWriter writer(output);
    if (!writer.Create())
        return {ConversionResult::CannotCreateOutput, {}};
    if (!writer.WriteHeader())
        return cannotWrite;

    stream.Seek(request.start);  // a failed seek decodes from where the stream is instead
    const std::int64_t budget = ComputeByteBudget(request.start, end, format.byteRate);
    const std::uint64_t budgetFrames = BudgetInWholeFrames(budget, format.blockAlign);

    bool limitReached = false;
    bool readFailed = false;
    for (;;) {
        std::size_t filled = 0;
        const ReadResult read = stream.Read(buffer.data(), capacity, &filled);
        if (read != ReadResult::Data) {
            readFailed = read == ReadResult::Failed;
            break;
        }
        // The buffer that reaches the budget is cut there, so the data ends at the end mark.
        const bool budgetReached = static_cast<std::int64_t>(writer.count() + filled) >= budget;
        if (budgetReached)
            filled = static_cast<std::size_t>(
                budgetFrames - std::min<std::uint64_t>(budgetFrames, writer.count()));
        if (writer.count() + filled > limits.maxDataBytes) {
            filled = (limits.maxDataBytes - writer.count()) / frameBytes * frameBytes;
            limitReached = true;
        }
        if (!writer.Append(buffer.data(), filled))
            return cannotWrite;
        if (limitReached || budgetReached)
            break;
        if (stop.load())
            break;
        observer.SetProgress(ComputePermille(writer.count(), budget));
    }

    if (readFailed && !writer.writesInPlace()) {
        writer.Close();  // a failed conversion never replaces the old output
    } else if (!writer.Finish(format)) {
        return cannotWrite;
    }
    if (limitReached)
        return {ConversionResult::SizeLimitReached, {}};
    if (readFailed)
        return {ConversionResult::DecodeFailed, stream.FailureCause()};
    return {stop.load() ? ConversionResult::Stopped : ConversionResult::Done, {}};
}

}  // namespace tarvex
