/*
 * Turns decoded 16-bit audio into lowest and highest samples per block, and answers range queries
 * from those blocks. Decoded buffers go through AddFrames, which folds them into an open block and
 * appends each block that fills, widening a summary entry alongside. Finish closes a partial last
 * block, so it comes after the last AddFrames and before the peaks are appended to others. Queries
 * take the same lock as the appends and see closed blocks alone. The computation splits a sound
 * into slices where it can, folds each into peaks of its own and joins them in order. A separate
 * reader fetches single frames without blocks.
 */
#include "convert/waveform_peaks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "convert/audio_stream.h"
#include "convert/sample_time.h"
#include "convert/sliced_extraction.h"

namespace tarvex {
namespace {

// The neutral start for Widen: low at the top of the range and high at the bottom, so the first
// real peak replaces both. Widening it by {-5, 9} gives {-5, 9}.
constexpr PeakPair kEmptyPeak{std::numeric_limits<std::int16_t>::max(),
                              std::numeric_limits<std::int16_t>::min()};

void Widen(PeakPair& into, PeakPair peak) {
    into.low = std::min(into.low, peak.low);
    into.high = std::max(into.high, peak.high);
}

// The decoded buffer: 16-bit at the source's rate and channels, whatever the source's depth.
constexpr std::size_t kReadFrames = 16384;

}  // namespace

WaveformPeaks::WaveformPeaks(std::uint32_t sampleRate, std::uint16_t channels) {
    Reset(sampleRate, channels);
}

void WaveformPeaks::Reset(std::uint32_t sampleRate, std::uint16_t channels) {
    const std::lock_guard lock(mutex_);
    sampleRate_ = sampleRate;
    channels_ = channels;
    chunks_.clear();
    blockCount_ = 0;
    summary_.clear();
    framesCovered_ = 0;
    // The open block must start from the neutral pair. The member's default of {0, 0} would pull
    // zero into the first block even where no sample touches it.
    open_ = kEmptyPeak;
    openFrames_ = 0;
}

std::uint32_t WaveformPeaks::SampleRate() const {
    const std::lock_guard lock(mutex_);
    return sampleRate_;
}

std::uint16_t WaveformPeaks::Channels() const {
    const std::lock_guard lock(mutex_);
    return channels_;
}

std::int64_t WaveformPeaks::FramesCovered() const {
    const std::lock_guard lock(mutex_);
    return framesCovered_;
}

std::int64_t WaveformPeaks::BlockCount() const {
    const std::lock_guard lock(mutex_);
    return blockCount_;
}

std::vector<PeakPair> WaveformPeaks::BlocksFrom(std::int64_t first, std::int64_t count) const {
    const std::lock_guard lock(mutex_);
    first = std::clamp<std::int64_t>(first, 0, blockCount_);
    // The end is never below the start, so a negative count or a start past the last block yields
    // an empty vector.
    const std::int64_t end = std::clamp<std::int64_t>(first + count, first, blockCount_);
    std::vector<PeakPair> blocks;
    blocks.reserve(static_cast<std::size_t>(end - first));
    for (std::int64_t index = first; index < end; ++index)
        blocks.push_back(Block(index));
    return blocks;
}

std::size_t WaveformPeaks::MemoryBytes() const {
    const std::lock_guard lock(mutex_);
    // Chunks count at full size even when the last is partly filled, because each is allocated
    // whole.
    return (chunks_.size() * kBlocksPerChunk + summary_.capacity()) * sizeof(PeakPair);
}

// The caller holds the lock and keeps index within [0, blockCount_); nothing is checked here.
// Block 70000 is slot 4464 of chunk 1.
const PeakPair& WaveformPeaks::Block(std::int64_t index) const {
    return chunks_[static_cast<std::size_t>(index / kBlocksPerChunk)]
                  [static_cast<std::size_t>(index % kBlocksPerChunk)];
}

void WaveformPeaks::AddFrames(const std::int16_t* interleaved, std::size_t frames) {
    // Folded without the lock: only the thread that adds frames touches the open block. The lock
    // is held just to append the blocks that closed, so a reader never waits for a fold.
    const std::size_t channels = std::max<std::size_t>(channels_, 1);
    // A member rather than a local, so its storage is reused from one decoded buffer to the next.
    closed_.clear();
    while (frames > 0) {
        // Takes what the open block still lacks, or what is left if that is less. With 100 frames
        // open and 200 arriving, it takes 28 and closes the block, takes 128 and closes another,
        // then leaves 44 open.
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(
            kFramesPerBlock - openFrames_, static_cast<std::int64_t>(frames)));
        // The range covers every channel's samples, which folds them into one lane. It is never
        // empty, since a full block is reset at once and take is therefore at least 1, so both
        // iterators can be read.
        const auto [low, high] = std::minmax_element(interleaved, interleaved + take * channels);
        Widen(open_, {*low, *high});
        openFrames_ += static_cast<std::int64_t>(take);
        interleaved += take * channels;
        frames -= take;
        if (openFrames_ == kFramesPerBlock) {
            closed_.push_back(open_);
            open_ = kEmptyPeak;
            openFrames_ = 0;
        }
    }
    if (closed_.empty())
        return;
    const std::lock_guard lock(mutex_);
    for (const PeakPair peak : closed_)
        AddBlock(peak);
    // Grows under the same lock as the blocks, so readers see the two in step. Frames in the open
    // block are not counted until it closes.
    framesCovered_ += static_cast<std::int64_t>(closed_.size()) * kFramesPerBlock;
}

void WaveformPeaks::Finish() {
    const std::lock_guard lock(mutex_);
    // An empty open block is skipped: appending it would store the inverted neutral pair as a
    // peak. This also makes a second Finish harmless.
    if (openFrames_ > 0)
        CloseBlock();
}

void WaveformPeaks::Append(const WaveformPeaks& later) {
    // Takes both locks together without risk of deadlock. The two objects must differ, as the
    // mutex cannot be locked twice by one thread.
    const std::scoped_lock lock(mutex_, later.mutex_);
    // Block by block, because the join need not fall on a summary boundary. With 100 blocks here,
    // the first 28 of the later peaks widen the partial second summary before a new one starts.
    // The open block of the later peaks is not read.
    for (std::int64_t block = 0; block < later.blockCount_; ++block)
        AddBlock(later.Block(block));
    framesCovered_ += later.framesCovered_;
}

void WaveformPeaks::Restore(std::uint32_t sampleRate, std::uint16_t channels,
                            const std::vector<PeakPair>& blocks, std::int64_t framesCovered) {
    // Reset takes the lock itself, so it has to return before the guard below is made. A reader
    // that gets in between finds empty peaks.
    Reset(sampleRate, channels);
    const std::lock_guard lock(mutex_);
    // Whole chunks and summaries at once: a two-hour film's peaks are restored on the GUI thread
    // as a file opens, and block by block they took several times as long.
    const auto count = static_cast<std::int64_t>(blocks.size());
    chunks_.reserve(static_cast<std::size_t>((count + kBlocksPerChunk - 1) / kBlocksPerChunk));
    for (std::int64_t first = 0; first < count; first += kBlocksPerChunk) {
        // The last chunk's tail stays uninitialised, and blockCount_ keeps readers out of it. It
        // still has full size, so AddBlock can carry on in it.
        chunks_.push_back(std::make_unique_for_overwrite<PeakPair[]>(kBlocksPerChunk));
        std::copy_n(blocks.begin() + first, std::min(kBlocksPerChunk, count - first),
                    chunks_.back().get());
    }
    summary_.reserve(static_cast<std::size_t>((count + kBlocksPerSummary - 1) / kBlocksPerSummary));
    for (std::int64_t first = 0; first < count; first += kBlocksPerSummary) {
        const auto begin = blocks.begin() + first;
        // The last group may be short: 100 blocks give one summary over 64 and one over 36. A
        // group holds at least one block, so its first can seed the peak.
        const auto end = begin + std::min(kBlocksPerSummary, count - first);
        PeakPair peak = *begin;
        for (auto block = begin + 1; block != end; ++block)
            Widen(peak, *block);
        summary_.push_back(peak);
    }
    blockCount_ = count;
    framesCovered_ = framesCovered;
}

// The caller holds the lock. Counting the frames really present keeps the total exact: 300 frames
// end as three blocks, the last of 44 frames, with 300 covered.
void WaveformPeaks::CloseBlock() {
    AddBlock(open_);
    framesCovered_ += openFrames_;
    open_ = kEmptyPeak;
    openFrames_ = 0;
}

// The caller holds the lock and updates framesCovered_ itself. Both tests use the index of the
// block being added, so the count goes up last: block 64 opens the second summary, block 65 widens
// it.
void WaveformPeaks::AddBlock(PeakPair peak) {
    if (blockCount_ % kBlocksPerSummary == 0)
        summary_.push_back(peak);
    else
        Widen(summary_.back(), peak);
    if (blockCount_ % kBlocksPerChunk == 0)
        chunks_.push_back(std::make_unique_for_overwrite<PeakPair[]>(kBlocksPerChunk));
    chunks_.back()[static_cast<std::size_t>(blockCount_ % kBlocksPerChunk)] = peak;
    ++blockCount_;
}

std::optional<PeakPair> WaveformPeaks::PeakOver(std::int64_t first, std::int64_t end) const {
    const std::lock_guard lock(mutex_);
    return PeakOverLocked(first, end);
}

// The caller holds the lock, which lets Columns ask for a whole row under one. Clipping the end to
// the covered frames keeps every block index below blockCount_.
std::optional<PeakPair> WaveformPeaks::PeakOverLocked(std::int64_t first, std::int64_t end) const {
    first = std::max<std::int64_t>(first, 0);
    end = std::min(end, framesCovered_);
    if (first >= end)
        return std::nullopt;
    std::int64_t block = first / kFramesPerBlock;
    // Rounded up so that a block touched only in part counts in full: frames [100, 300) read
    // blocks 0 to 2.
    const std::int64_t endBlock = (end + kFramesPerBlock - 1) / kFramesPerBlock;
    PeakPair peak = kEmptyPeak;
    // Single blocks up to a summary boundary, whole summaries, then single blocks again.
    for (; block < endBlock && block % kBlocksPerSummary != 0; ++block)
        Widen(peak, Block(block));
    // Only summaries lying wholly inside the range are used. For blocks [10, 200) that means
    // singles 10 to 63, summaries 1 and 2 for 64 to 191, then singles 192 to 199.
    for (; block + kBlocksPerSummary <= endBlock; block += kBlocksPerSummary)
        Widen(peak, summary_[static_cast<std::size_t>(block / kBlocksPerSummary)]);
    for (; block < endBlock; ++block)
        Widen(peak, Block(block));
    return peak;
}

std::vector<std::optional<PeakPair>> WaveformPeaks::Columns(double firstFrame,
                                                            double framesPerColumn,
                                                            int count) const {
    std::vector<std::optional<PeakPair>> columns(static_cast<std::size_t>(std::max(count, 0)));
    // Held for the whole row, so its columns all show the same state of the peaks.
    const std::lock_guard lock(mutex_);
    for (int column = 0; column < count; ++column) {
        // Floor rather than a plain cast, which would round negative positions towards zero. Each
        // edge is computed from firstFrame, so neighbouring columns share it and no error builds
        // up.
        const auto first =
            static_cast<std::int64_t>(std::floor(firstFrame + column * framesPerColumn));
        auto end =
            static_cast<std::int64_t>(std::floor(firstFrame + (column + 1) * framesPerColumn));
        // Keeps a column narrower than a frame from being empty: at 0.25 frames per column, one
        // starting at 10.0 has both edges at 10 and is widened to [10, 11).
        end = std::max(end, first + 1);
        columns[static_cast<std::size_t>(column)] = PeakOverLocked(first, end);
    }
    return columns;
}

namespace {

// Folds the frames of `stream` from `start` into `peaks`: `frames` of them, or to the end of the
// sound; `grew` after every buffer. Done, StoppedBeforeOutput or DecodeFailed.
ConversionOutcome FoldFrames(AudioSource& stream, MediaTime start,
                             std::optional<std::uint64_t> frames, const std::atomic<bool>& stop,
                             WaveformPeaks& peaks, const std::function<void()>& grew) {
    const PcmFormat format = stream.GetFormat();
    // Time 0 as a conversion places it: the same call a conversion from the start makes.
    stream.Seek(start);
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(format.channels) * kReadFrames);
    // No limit becomes the largest count, so one loop serves both cases and ends at the end of the
    // sound.
    std::uint64_t left = frames.value_or(std::numeric_limits<std::uint64_t>::max());
    while (left > 0) {
        if (stop)
            return {ConversionResult::StoppedBeforeOutput, {}};
        // Limits the last read to the slice, so its frames do not run into the next one's.
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadFrames, left));
        std::size_t filled = 0;
        const ReadResult read = stream.Read(reinterpret_cast<std::uint8_t*>(buffer.data()),
                                            want * format.blockAlign, &filled);
        if (read == ReadResult::Failed) {
            // A stop raised during the read takes precedence over the failure, so giving up is not
            // reported as a decoding error.
            if (stop)
                return {ConversionResult::StoppedBeforeOutput, {}};
            return {ConversionResult::DecodeFailed, stream.FailureCause()};
        }
        if (read == ReadResult::End)
            break;
        peaks.AddFrames(buffer.data(), filled / format.blockAlign);
        left -= filled / format.blockAlign;
        if (grew)
            grew();
    }
    return {ConversionResult::Done, {}};
}

// The stream opened as the waveform reads it: 16-bit at the source's rate and channels.
ConversionOutcome OpenForPeaks(const std::string& path, int streamIndex,
                               const std::atomic<bool>& stop,
                               std::unique_ptr<AudioSource>& stream) {
    ConversionOutcome outcome =
        OpenAudioStream(path, stream, streamIndex, &stop, OutputFormat{SampleDepth::Int16});
    if (outcome.result != ConversionResult::Done)
        return stop ? ConversionOutcome{ConversionResult::StoppedBeforeOutput, {}} : outcome;
    const PcmFormat format = stream->GetFormat();
    if (format.bitsPerSample != 16 || format.channels == 0)
        return {ConversionResult::FormatNotWavable, {}};
    return {};
}

// The observer told at most every interval, and at once when `now` says so.
class Deliveries {
  public:
    // Holds references only, so the observer and the peaks must outlive it. The clock starts here,
    // so the first unforced report waits a full interval.
    Deliveries(const WaveformObserver& observer, const WaveformPeaks& peaks)
        : observer_(observer), peaks_(peaks), last_(std::chrono::steady_clock::now()) {}
    void Grew(bool now = false) {
        if (!now && std::chrono::steady_clock::now() - last_ < observer_.deliveryInterval)
            return;
        // FramesCovered has released the peaks' lock by the time the observer runs, so the
        // observer may read the peaks.
        if (observer_.grew)
            observer_.grew(peaks_.FramesCovered());
        last_ = std::chrono::steady_clock::now();
    }

  private:
    const WaveformObserver& observer_;
    const WaveformPeaks& peaks_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

ConversionOutcome ComputeWaveform(const std::string& path, int streamIndex,
                                  const std::atomic<bool>& stop, WaveformPeaks& peaks,
                                  const WaveformObserver& observer) {
    // One slice needs no duration: the count comes out as 1 and the stream is read to its end.
    return ComputeWaveformInSlices(path, streamIndex, 0, 1, stop, peaks, observer);
}

ConversionOutcome ComputeWaveformInSlices(const std::string& path, int streamIndex,
                                          MediaTime duration, int slices,
                                          const std::atomic<bool>& stop, WaveformPeaks& peaks,
                                          const WaveformObserver& observer, MediaTime shortest) {
    std::unique_ptr<AudioSource> stream;
    if (ConversionOutcome opened = OpenForPeaks(path, streamIndex, stop, stream);
        opened.result != ConversionResult::Done) {
        return opened;
    }
    const PcmFormat format = stream->GetFormat();
    // Only after a successful open, so a file that cannot be opened leaves the old peaks in place.
    peaks.Reset(format.sampleRate, format.channels);
    Deliveries deliveries(observer, peaks);

    // Slices of whole blocks, so that each one's blocks are those of the decode in one piece.
    const auto total = static_cast<std::uint64_t>(SampleAtTime(duration, format.sampleRate));
    // At least 1, as it divides the total below.
    const auto shortestFrames = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(SampleAtTime(shortest, format.sampleRate)));
    const std::uint64_t wanted =
        slices > 0 ? static_cast<std::uint64_t>(slices)
                   : static_cast<std::uint64_t>(std::min(UsableCores(), kMostSlicesByDefault));
    // With 1,000,000 frames, 300,000 as the shortest and 8 wanted, 3 slices result. A sound too
    // short for even one gives 0, raised to 1.
    const std::uint64_t count =
        stream->SlicesExactly()
            ? std::max<std::uint64_t>(1, std::min(wanted, total / shortestFrames))
            : 1;
    const auto block = static_cast<std::uint64_t>(WaveformPeaks::kFramesPerBlock);
    // Rounded up to whole blocks, since Append needs each join on a block: 1,000,000 frames in 3
    // slices give 333,440 each, and the last starts at 666,880.
    const std::uint64_t sliceFrames = (total / count + block - 1) / block * block;
    struct Later {
        WaveformPeaks peaks;
        ConversionOutcome outcome;
        std::thread worker;
    };
    // Held by pointer because each worker keeps the address of its slice while this vector grows.
    std::vector<std::unique_ptr<Later>> later;
    for (std::uint64_t i = 1; i < count; ++i) {
        auto slice = std::make_unique<Later>();
        slice->peaks.Reset(format.sampleRate, format.channels);
        const MediaTime start =
            SampleStartTime(static_cast<std::int64_t>(i * sliceFrames), format.sampleRate);
        // The last slice runs to the end of the sound instead of a computed length, as the probed
        // duration may not match what is decoded.
        const std::optional<std::uint64_t> frames =
            i + 1 < count ? std::optional<std::uint64_t>(sliceFrames) : std::nullopt;
        // The path and the stop flag are captured by reference, which holds because every worker
        // is joined before this function returns.
        slice->worker = std::thread([&path, streamIndex, &stop, start, frames, s = slice.get()] {
            std::unique_ptr<AudioSource> source;
            s->outcome = OpenForPeaks(path, streamIndex, stop, source);
            if (s->outcome.result == ConversionResult::Done)
                s->outcome = FoldFrames(*source, start, frames, stop, s->peaks, {});
            // Closes the partial last block even after a stop or failure, as Append takes closed
            // blocks only.
            s->peaks.Finish();
        });
        later.push_back(std::move(slice));
    }
    ConversionOutcome outcome =
        FoldFrames(*stream, 0, count > 1 ? std::optional<std::uint64_t>(sliceFrames) : std::nullopt,
                   stop, peaks, [&] { deliveries.Grew(); });
    // Each later slice follows once the ones before it are in whole; a sound that ended before a
    // slice's start leaves the later ones empty.
    std::uint64_t expected = sliceFrames;
    for (const std::unique_ptr<Later>& slice : later) {
        // Joined whatever the outcome so far: destroying a running thread object would end the
        // program, and the slice's results may be read only after its worker is done.
        slice->worker.join();
        // Once one slice falls short, the covered frames stay behind the growing expectation, so
        // no later slice is appended and no gap arises. A failed slice still adds the part it
        // decoded, and its outcome shuts out the rest.
        const bool whole = static_cast<std::uint64_t>(peaks.FramesCovered()) == expected;
        expected += sliceFrames;
        if (outcome.result == ConversionResult::Done && whole) {
            outcome = slice->outcome;
            peaks.Append(slice->peaks);
            deliveries.Grew(true);
        }
    }
    if (outcome.result == ConversionResult::StoppedBeforeOutput)
        return outcome;
    // Reached after a decoding failure too, so the peaks up to that point are closed and reported.
    // After a stop the open block is left out and no last report is made.
    peaks.Finish();
    deliveries.Grew(true);
    return outcome;
}

ConversionOutcome ReadFrameStretch(const std::string& path, int streamIndex,
                                   std::int64_t firstFrame, std::int64_t endFrame,
                                   const std::atomic<bool>& stop, FrameStretch& stretch) {
    // Cleared first, so a failure leaves nothing from an earlier read.
    stretch = FrameStretch{};
    std::unique_ptr<AudioSource> stream;
    ConversionOutcome outcome =
        OpenAudioStream(path, stream, streamIndex, &stop, OutputFormat{SampleDepth::Int16},
                        SeekExactness::Placement);
    if (outcome.result != ConversionResult::Done)
        return stop ? ConversionOutcome{ConversionResult::StoppedBeforeOutput, {}} : outcome;
    const PcmFormat format = stream->GetFormat();
    if (format.bitsPerSample != 16 || format.channels == 0)
        return {ConversionResult::FormatNotWavable, {}};
    firstFrame = std::max<std::int64_t>(firstFrame, 0);
    stretch.sampleRate = format.sampleRate;
    stretch.firstFrame = firstFrame;
    // An end before the start becomes an empty range, so the count taken from it below cannot be
    // negative.
    stretch.endFrame = std::max(endFrame, firstFrame);
    // The seek a conversion of a range from this frame makes, its samples in place (the noise of
    // AAC and WMA may differ a little: SeekExactness).
    if (!stream->Seek(SampleStartTime(firstFrame, format.sampleRate)))
        return {ConversionResult::DecodeFailed, stream->FailureCause()};

    const std::size_t channels = format.channels;
    const auto wanted = static_cast<std::size_t>(stretch.endFrame - firstFrame);
    stretch.frames.reserve(wanted);
    std::vector<std::int16_t> buffer(channels *
                                     std::min(kReadFrames, std::max<std::size_t>(wanted, 1)));
    while (stretch.frames.size() < wanted) {
        if (stop)
            return {ConversionResult::StoppedBeforeOutput, {}};
        std::size_t filled = 0;
        const ReadResult read = stream->Read(reinterpret_cast<std::uint8_t*>(buffer.data()),
                                             buffer.size() * sizeof(std::int16_t), &filled);
        if (read == ReadResult::Failed)
            return {ConversionResult::DecodeFailed, stream->FailureCause()};
        if (read == ReadResult::End)
            break;
        // Each read asks for a full buffer, so the last may bring more than is wanted. For 20,000
        // frames, the first read can give 16,384, and at most 3,616 of the next are kept.
        const std::size_t frames =
            std::min<std::size_t>(filled / format.blockAlign, wanted - stretch.frames.size());
        for (std::size_t frame = 0; frame < frames; ++frame) {
            const std::int16_t* samples = buffer.data() + frame * channels;
            const auto [low, high] = std::minmax_element(samples, samples + channels);
            stretch.frames.push_back({*low, *high});
        }
    }
    return {ConversionResult::Done, {}};
}

}  // namespace tarvex
