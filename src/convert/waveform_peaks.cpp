#include "convert/waveform_peaks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "convert/audio_stream.h"

namespace tarvex {
namespace {

constexpr PeakPair kEmptyPeak{std::numeric_limits<std::int16_t>::max(),
                              std::numeric_limits<std::int16_t>::min()};

void Widen(PeakPair& into, PeakPair peak) {
    into.low = std::min(into.low, peak.low);
    into.high = std::max(into.high, peak.high);
}

}  // namespace

WaveformPeaks::WaveformPeaks(std::uint32_t sampleRate, std::uint16_t channels)
    : sampleRate_(sampleRate), channels_(channels), open_(kEmptyPeak) {}

std::size_t WaveformPeaks::MemoryBytes() const {
    return (blocks_.capacity() + summary_.capacity()) * sizeof(PeakPair);
}

void WaveformPeaks::AddFrames(const std::int16_t* interleaved, std::size_t frames) {
    const std::size_t channels = std::max<std::size_t>(channels_, 1);
    while (frames > 0) {
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(
            kFramesPerBlock - openFrames_, static_cast<std::int64_t>(frames)));
        const auto [low, high] = std::minmax_element(interleaved, interleaved + take * channels);
        Widen(open_, {*low, *high});
        openFrames_ += static_cast<std::int64_t>(take);
        interleaved += take * channels;
        frames -= take;
        if (openFrames_ == kFramesPerBlock)
            CloseBlock();
    }
}

void WaveformPeaks::Finish() {
    if (openFrames_ > 0)
        CloseBlock();
}

void WaveformPeaks::CloseBlock() {
    AddBlock(open_);
    framesCovered_ += openFrames_;
    open_ = kEmptyPeak;
    openFrames_ = 0;
}

void WaveformPeaks::AddBlock(PeakPair peak) {
    if (blocks_.size() % kBlocksPerSummary == 0)
        summary_.push_back(peak);
    else
        Widen(summary_.back(), peak);
    blocks_.push_back(peak);
}

void WaveformPeaks::AppendBlocks(std::span<const PeakPair> blocks, std::int64_t framesCovered) {
    for (const PeakPair peak : blocks)
        AddBlock(peak);
    framesCovered_ = framesCovered;
}

std::optional<PeakPair> WaveformPeaks::PeakOver(std::int64_t first, std::int64_t end) const {
    first = std::max<std::int64_t>(first, 0);
    end = std::min(end, framesCovered_);
    if (first >= end)
        return std::nullopt;
    auto block = static_cast<std::size_t>(first / kFramesPerBlock);
    const auto endBlock = static_cast<std::size_t>((end + kFramesPerBlock - 1) / kFramesPerBlock);
    PeakPair peak = kEmptyPeak;
    // Single blocks up to a summary boundary, whole summaries, then single blocks again.
    const auto perSummary = static_cast<std::size_t>(kBlocksPerSummary);
    for (; block < endBlock && block % perSummary != 0; ++block)
        Widen(peak, blocks_[block]);
    for (; block + perSummary <= endBlock; block += perSummary)
        Widen(peak, summary_[block / perSummary]);
    for (; block < endBlock; ++block)
        Widen(peak, blocks_[block]);
    return peak;
}

std::vector<std::optional<PeakPair>> WaveformPeaks::Columns(double firstFrame,
                                                            double framesPerColumn,
                                                            int count) const {
    std::vector<std::optional<PeakPair>> columns(static_cast<std::size_t>(std::max(count, 0)));
    for (int column = 0; column < count; ++column) {
        const auto first =
            static_cast<std::int64_t>(std::floor(firstFrame + column * framesPerColumn));
        auto end =
            static_cast<std::int64_t>(std::floor(firstFrame + (column + 1) * framesPerColumn));
        end = std::max(end, first + 1);
        columns[static_cast<std::size_t>(column)] = PeakOver(first, end);
    }
    return columns;
}

ConversionOutcome ComputeWaveform(const std::string& path, int streamIndex,
                                  const std::atomic<bool>& stop, const WaveformObserver& observer) {
    std::unique_ptr<AudioSource> stream;
    // The peaks are 16-bit at the source's rate and channels, whatever the source's depth.
    ConversionOutcome outcome =
        OpenAudioStream(path, stream, streamIndex, &stop, OutputFormat{SampleDepth::Int16});
    if (outcome.result != ConversionResult::Done)
        return stop ? ConversionOutcome{ConversionResult::StoppedBeforeOutput, {}} : outcome;
    const PcmFormat format = stream->GetFormat();
    if (format.bitsPerSample != 16 || format.channels == 0)
        return {ConversionResult::FormatNotWavable, {}};
    if (observer.started)
        observer.started(format);
    // Time 0 as a conversion places it: the same call a conversion from the start makes.
    stream->Seek(0);

    WaveformPeaks peaks(format.sampleRate, format.channels);
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(format.channels) * 16384);
    std::size_t delivered = 0;
    auto lastDelivery = std::chrono::steady_clock::now();
    const auto deliver = [&] {
        const std::span<const PeakPair> blocks = peaks.Blocks();
        if (observer.blocksReady && (blocks.size() > delivered || delivered == 0))
            observer.blocksReady(blocks.subspan(delivered), peaks.FramesCovered());
        delivered = blocks.size();
        lastDelivery = std::chrono::steady_clock::now();
    };
    for (;;) {
        if (stop)
            return {ConversionResult::StoppedBeforeOutput, {}};
        std::size_t filled = 0;
        const ReadResult read = stream->Read(reinterpret_cast<std::uint8_t*>(buffer.data()),
                                             buffer.size() * sizeof(std::int16_t), &filled);
        if (read == ReadResult::Failed) {
            if (stop)
                return {ConversionResult::StoppedBeforeOutput, {}};
            peaks.Finish();
            deliver();
            return {ConversionResult::DecodeFailed, stream->FailureCause()};
        }
        if (read == ReadResult::End)
            break;
        peaks.AddFrames(buffer.data(), filled / format.blockAlign);
        if (std::chrono::steady_clock::now() - lastDelivery >= observer.deliveryInterval)
            deliver();
    }
    peaks.Finish();
    deliver();
    return {ConversionResult::Done, {}};
}

}  // namespace tarvex
