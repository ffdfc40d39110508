#include "convert/extract_audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "convert/same_file.h"
#include "convert/wav_writer.h"

namespace tarvex {

std::int64_t ComputeByteBudget(REFERENCE_TIME start, REFERENCE_TIME end,
                               std::uint32_t avgBytesPerSec) {
    REFERENCE_TIME span = 0;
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

int ExtractAudio(AudioSource& stream, const ExtractionJob& job, const std::atomic<int>& stopConvert,
                 ConversionObserver& observer, const ExtractionLimits& limits) {
    const WAVEFORMATEX format = stream.GetFormat();
    const std::string& output = job.m_strOutputFile;
    const auto fail = [&](const std::string& text) {
        observer.ShowMessage(text + output, "Error");
        return kExtractWriteFailed;
    };

    if (IsSameFile(job.m_szMediaFile, output)) {
        observer.ShowMessage(output + " is the media file itself; choose another output file.",
                             "Error");
        return kExtractOutputIsSource;
    }

    if (const auto problem =
            WavFormatProblem(format.nChannels, format.nSamplesPerSec, format.wBitsPerSample)) {
        observer.ShowMessage(
            "The audio of " + job.m_szMediaFile + " cannot be written as WAV: " + *problem,
            "Error");
        return kExtractFormatRefused;
    }

    // A stop while the source was being opened: the old output stays as it was.
    if (stopConvert.load() == 1)
        return kExtractStoppedEarly;

    std::array<std::uint8_t, kExtractBufferSize> buffer;
    const std::size_t capacity = BufferCapacity(format.nBlockAlign);
    const std::size_t frameBytes = format.nBlockAlign == 0 ? 1 : format.nBlockAlign;

    WavWriter writer(output);
    if (!writer.Create())
        return fail("Can not open ");
    if (!writer.WriteHeader())
        return fail("Can not write ");

    stream.Seek(job.m_rtStart);  // a failed seek decodes from where the stream is instead
    const std::int64_t budget =
        ComputeByteBudget(job.m_rtStart, job.m_rtEnd, format.nAvgBytesPerSec);
    const std::uint64_t budgetFrames = BudgetInWholeFrames(budget, format.nBlockAlign);

    bool limitReached = false;
    int readFailure = 0;
    for (;;) {
        std::size_t filled = 0;
        const int result = stream.Read(buffer.data(), capacity, &filled);
        if (result != 0) {
            if (result < 0)
                readFailure = result;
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
            return fail("Can not write ");
        if (limitReached || budgetReached)
            break;
        if (stopConvert.load() == 1)
            break;
        observer.SetProgress(ComputePermille(writer.count(), budget));
    }

    if (readFailure < 0 && !writer.writesInPlace()) {
        writer.Close();  // a failed conversion never replaces the old output
    } else if (!writer.Finish(format)) {
        return fail("Can not write ");
    }
    if (limitReached) {
        observer.ShowMessage(output +
                                 " reached the largest size a WAV file can hold (4 GB); the audio "
                                 "after that point was not written.",
                             "Warning");
        return kExtractSizeLimitReached;
    }
    if (readFailure < 0) {
        const std::string cause = stream.FailureCause();
        observer.ShowMessage("Can not decode the audio of " + job.m_szMediaFile +
                                 (cause.empty() ? "" : ": " + cause),
                             "Error");
        return kExtractDecodeFailed;
    }
    return kExtractOk;
}

}  // namespace tarvex
