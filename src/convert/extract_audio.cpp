#include "convert/extract_audio.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "convert/file_marks.h"
#include "convert/pcm_copy.h"
#include "convert/same_file.h"
#include "convert/wav_writer.h"

namespace tarvex {

std::uint64_t FrameAt(MediaTime time, std::uint32_t sampleRate) {
    if (time <= 0)
        return 0;
    // Whole seconds and the rest apart, so that no product overflows short of the saturation.
    const auto units = static_cast<std::uint64_t>(kUnitsPerSecond);
    const auto t = static_cast<std::uint64_t>(time);
    std::uint64_t frames = 0;
    if (__builtin_mul_overflow(t / units, sampleRate, &frames))
        return std::numeric_limits<std::uint64_t>::max();
    return frames + t % units * sampleRate / units;
}

std::uint64_t RangeBytes(MediaTime start, MediaTime end, const PcmFormat& format) {
    // A format that states no byte rate gives no budget, as the header could state no length.
    if (format.byteRate == 0)
        return 0;
    const std::uint64_t first = FrameAt(start, format.sampleRate);
    const std::uint64_t last = FrameAt(end, format.sampleRate);
    if (last <= first)
        return 0;
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(last - first, format.blockAlign == 0 ? 1 : format.blockAlign,
                               &bytes)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return bytes;
}

int ComputePermille(std::uint64_t count, std::uint64_t budget) {
    const double permille = static_cast<double>(count) / static_cast<double>(budget) * 1000.0;
    return permille >= 1000.0 ? 1000 : static_cast<int>(permille);
}

std::size_t BufferCapacity(std::uint16_t blockAlign) {
    if (blockAlign <= 1 || blockAlign > kExtractBufferSize)
        return kExtractBufferSize;
    return kExtractBufferSize - kExtractBufferSize % blockAlign;
}

namespace {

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
                               const ExtractionLimits& limits, const SourceOpener& more) {
    const PcmFormat format = stream.GetFormat();
    const std::string& output = request.output;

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

    // Without an end the run goes on to the end of the stream, whose length nobody knows yet.
    const std::vector<SourceRange> ranges = FileRanges(request);
    std::vector<std::uint64_t> rangeBudgets;
    for (const SourceRange& range : ranges)
        rangeBudgets.push_back(RangeBytes(range.start, range.end, format));
    std::uint64_t budget = std::numeric_limits<std::uint64_t>::max();
    if (request.end) {
        budget = 0;
        for (const std::uint64_t bytes : rangeBudgets) {
            if (__builtin_add_overflow(budget, bytes, &budget))
                budget = std::numeric_limits<std::uint64_t>::max();
        }
    }

    WavWriter writer(output, request.outputDescriptor,
                     request.replaceLinks ? OutputLink::Replace : OutputLink::Follow,
                     request.replaceHooks);
    if (request.format.markers)
        writer.SetMarks(PlaceFileMarks(request, PlannedFirstFrames(ranges, format.sampleRate),
                                       format.sampleRate));
    // A file of known length that will not fit the 32-bit sizes is laid out for RF64 from the
    // start; one of unknown length keeps the plain header and stops at the limit.
    const std::uint64_t maxPlainBytes = std::min(limits.maxDataBytes, writer.MaxPlainDataBytes());
    const bool roomForRf64 = request.end && budget > maxPlainBytes;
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
    // A stream's header is written once: with the range's size (as RF64 where it outgrows the
    // 32-bit sizes), which the audio is then made to fill, or marked unknown without an end.
    std::optional<std::uint64_t> declared;
    if (writer.streams()) {
        if (request.end)
            declared = budget;
        if (!writer.WriteStreamHeader(format, declared, limits.maxDataBytes))
            return cannotWrite();
    } else if (!writer.WriteHeader(roomForRf64 ? WavLayout::ReservedForRf64 : WavLayout::Plain,
                                   limits.maxDataBytes)) {
        return cannotWrite();
    }
    // Only a file whose length was not known in advance stops at what the 32-bit sizes hold; a
    // stream of unknown length says so in its header and has no limit.
    const bool sizeLimited = !roomForRf64 && !writer.streams();

    bool limitReached = false;
    bool readFailed = false;
    bool streamEnded = false;
    // The range in hand and the byte of the data where it began.
    std::size_t current = 0;
    std::vector<std::uint64_t> firstBytes{0};
    // The source's time `bytes` of the range in hand reach.
    const auto reachedIn = [&] {
        return TimeAfter(ranges[current].start, writer.count() - firstBytes.back(),
                         format.byteRate);
    };
    // Where the source says the audio ends before the range in hand does, beyond its tolerance.
    const auto endedEarly = [&](MediaTime reached) {
        const std::optional<StatedEnd> stated = stream.StatedAudioEnd();
        const bool toItsEnd = request.toTheEnd && current + 1 == ranges.size();
        const MediaTime rangeEnd =
            current == 0 ? request.end.value_or(stated ? stated->end : 0) : ranges[current].end;
        return stated && reached + stated->tolerance <
                             (toItsEnd ? stated->end : std::min(rangeEnd, stated->end));
    };
    std::string failureCause;
    // One range into a file that can be gone back in, with nothing after its data: its samples
    // can be written at their places, copied from the input or decoded in slices at once.
    const bool placed =
        ranges.size() == 1 && request.end && !writer.streams() && !request.format.markers;
    const std::optional<AudioSource::BytesInFile> samples =
        placed ? stream.SamplesInFile() : std::nullopt;
    const std::vector<Slice> slices =
        placed && !samples && more && stream.SlicesExactly()
            ? PlanSlices(request.start, *request.end, request.toTheEnd, format, request.slices,
                         request.shortestSlice)
            : std::vector<Slice>{};
    if (samples || slices.size() > 1) {
        if (!writer.BeginPlacedData())
            return cannotWrite();
        const std::optional<std::uint64_t> limit =
            sizeLimited ? std::optional<std::uint64_t>(maxPlainBytes) : std::nullopt;
        const PlacedRun run =
            samples ? CopyPcmRange(*samples, request.start, request.toTheEnd, budget, format,
                                   writer, limit, stop, observer)
                    : ExtractSlices(stream, more, slices, writer, limit, stop, observer, budget);
        if (!writer.EndPlacedData(run.bytes, run.writeError))
            return cannotWrite();
        limitReached = run.limitReached;
        readFailed = run.readFailed;
        streamEnded = run.streamEnded;
        failureCause = run.failureCause;
    } else {
        stream.Seek(request.start);  // a failed seek decodes from where the stream is instead
        for (;;) {
            // A stream's header states the budget, which its data must not pass.
            const bool lastRange = current + 1 == ranges.size();
            const bool toTheEnd = request.toTheEnd && lastRange && !writer.streams();
            // Never more than the budget is read, so the data ends at the end mark and the samples
            // after it stay in the stream for a range that goes on from there.
            const std::uint64_t inRange = writer.count() - firstBytes.back();
            const std::uint64_t left =
                toTheEnd ? std::numeric_limits<std::uint64_t>::max()
                         : rangeBudgets[current] - std::min(rangeBudgets[current], inRange);
            if (left == 0 && lastRange)
                break;
            std::size_t filled = 0;
            const ReadResult read =
                left == 0
                    ? ReadResult::Data
                    : stream.Read(buffer.data(),
                                  static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left)),
                                  &filled);
            // The next range of a joined file follows this one's last sample, or the end of the
            // audio where this one reached it.
            if (left == 0 || (read == ReadResult::End && !lastRange && !endedEarly(reachedIn()))) {
                ++current;
                firstBytes.push_back(writer.count());
                stream.Seek(ranges[current].start);
                continue;
            }
            if (read != ReadResult::Data) {
                readFailed = read == ReadResult::Failed;
                streamEnded = read == ReadResult::End;
                if (readFailed)
                    failureCause = stream.FailureCause();
                break;
            }
            const bool budgetReached =
                !toTheEnd && lastRange && inRange + filled >= rangeBudgets[current];
            if (sizeLimited && writer.count() + filled > maxPlainBytes) {
                filled = (maxPlainBytes - writer.count()) / frameBytes * frameBytes;
                limitReached = true;
            }
            if (!writer.Append(buffer.data(), filled))
                return cannotWrite();
            if (limitReached || budgetReached)
                break;
            if (stop.load())
                break;
            observer.SetProgress(request.end ? ComputePermille(writer.count(), budget) : 0);
        }
    }

    const MediaTime reached = reachedIn();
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

    // A range that begins after the audio has ended holds nothing: said, and no empty file made.
    const bool pastTheEnd = streamEnded && writer.count() == 0 && request.start > 0 &&
                            !writer.streams() && !stop.load();
    // The marks follow the ranges where they did begin, should one have ended early.
    if (request.format.markers && !writer.streams() && frameBytes > 0) {
        std::vector<std::uint64_t> firstFrames;
        for (const std::uint64_t byte : firstBytes)
            firstFrames.push_back(byte / frameBytes);
        writer.SetMarks(PlaceFileMarks(request, firstFrames, format.sampleRate));
    }
    if ((readFailed || pastTheEnd) && !writer.writesInPlace()) {
        writer.Close();  // a failed conversion never replaces the old output
    } else if (!writer.Finish(format)) {
        return cannotWrite();
    }
    if (pastTheEnd)
        return {ConversionResult::RangePastTheEnd, {}};
    if (limitReached)
        return {ConversionResult::SizeLimitReached, {}, reached};
    if (readFailed)
        return {ConversionResult::DecodeFailed, failureCause};
    if (stop.load())
        return {ConversionResult::Stopped, {}};
    if (streamEnded && (current + 1 < ranges.size() || endedEarly(reached)))
        return {ConversionResult::SourceEndedEarly, {}, reached};
    return {ConversionResult::Done, {}};
}

}  // namespace tarvex
