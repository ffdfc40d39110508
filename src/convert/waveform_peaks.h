// The waveform of a sound as peaks: the lowest and highest sample of every block of frames, all
// channels folded into one lane, with a coarser summary level above them for wide views (as
// Audacity keeps its summary blocks). Memory: 4 bytes per block of kFramesPerBlock frames, so a
// three-hour film at 48 kHz costs 518 M frames / 128 * 4 bytes = 16.2 MB, plus 1/64 of that for
// the summary. The blocks are kept in chunks of fixed size, so growing never moves them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_types.h"
#include "convert/pcm_format.h"

namespace tarvex {

struct PeakPair {
    std::int16_t low = 0;
    std::int16_t high = 0;
    friend bool operator==(const PeakPair&, const PeakPair&) = default;
};

// One thread may add frames while others read: every member takes the object's lock, held no
// longer than it takes to append a decoded buffer's blocks or to read one row of columns.
class WaveformPeaks {
  public:
    // 2.7 ms at 48 kHz: fine enough to place a cut by eye at every zoom a screen can show.
    static constexpr std::int64_t kFramesPerBlock = 128;
    static constexpr std::int64_t kBlocksPerSummary = 64;
    // 256 KB of blocks, 12 minutes at 44.1 kHz.
    static constexpr std::int64_t kBlocksPerChunk = 65536;

    explicit WaveformPeaks(std::uint32_t sampleRate = 0, std::uint16_t channels = 0);
    WaveformPeaks(const WaveformPeaks&) = delete;
    WaveformPeaks& operator=(const WaveformPeaks&) = delete;

    // Drops the peaks; those of a sound of this format follow.
    void Reset(std::uint32_t sampleRate = 0, std::uint16_t channels = 0);

    std::uint32_t SampleRate() const;
    std::uint16_t Channels() const;
    // Frames whose peaks are known, from frame 0 on.
    std::int64_t FramesCovered() const;
    std::int64_t BlockCount() const;
    // The blocks [first, first + count) that are known.
    std::vector<PeakPair> BlocksFrom(std::int64_t first, std::int64_t count) const;
    // Bytes held by the peaks.
    std::size_t MemoryBytes() const;

    // Folds `frames` interleaved frames into the blocks; the last block stays open until it is
    // full or Finish closes it.
    void AddFrames(const std::int16_t* interleaved, std::size_t frames);
    // Closes the open block after the last frame.
    void Finish();
    // Appends the blocks of `later`, finished, the peaks of a sound of the same format that
    // follows the frames covered here, which end on a block.
    void Append(const WaveformPeaks& later);
    // The finished peaks of a sound of this format, as BlocksFrom gave them: `blocks` covering
    // `framesCovered` frames (their last block may be partial).
    void Restore(std::uint32_t sampleRate, std::uint16_t channels,
                 const std::vector<PeakPair>& blocks, std::int64_t framesCovered);

    // The lowest and highest sample of the blocks that overlap frames [first, end); none when no
    // known frame lies there.
    std::optional<PeakPair> PeakOver(std::int64_t first, std::int64_t end) const;
    // One peak per column of `framesPerColumn` frames, the first column starting at `firstFrame`.
    std::vector<std::optional<PeakPair>> Columns(double firstFrame, double framesPerColumn,
                                                 int count) const;

  private:
    std::optional<PeakPair> PeakOverLocked(std::int64_t first, std::int64_t end) const;
    const PeakPair& Block(std::int64_t index) const;
    void CloseBlock();
    void AddBlock(PeakPair peak);

    mutable std::mutex mutex_;
    std::uint32_t sampleRate_ = 0;
    std::uint16_t channels_ = 0;
    std::vector<std::unique_ptr<PeakPair[]>> chunks_;
    std::int64_t blockCount_ = 0;
    std::vector<PeakPair> summary_;  // one per kBlocksPerSummary blocks, the last one partial
    std::int64_t framesCovered_ = 0;
    // The block being filled and the blocks one AddFrames closed: the adding thread's alone.
    PeakPair open_{};
    std::int64_t openFrames_ = 0;
    std::vector<PeakPair> closed_;
};

// What a waveform computation reports while it runs, on its own thread.
struct WaveformObserver {
    // The peaks now cover `framesCovered` frames from frame 0; at most every
    // `deliveryInterval`, and once more at the end.
    std::function<void(std::int64_t framesCovered)> grew;
    std::chrono::milliseconds deliveryInterval{50};
};

// Decodes the audio stream `streamIndex` of `path` (-1: the default one) from media time 0 as a
// conversion of the whole file does (the same decoder, track and time origin), folding it into
// `peaks` (reset to the stream's format first). Gives up once `stop` is set
// (StoppedBeforeOutput). Done, StoppedBeforeOutput, or what went wrong.
ConversionOutcome ComputeWaveform(const std::string& path, int streamIndex,
                                  const std::atomic<bool>& stop, WaveformPeaks& peaks,
                                  const WaveformObserver& observer = {});

// As ComputeWaveform, decoded in slices at once where the stream slices exactly: `slices` (0: one
// per core the program may run on), none shorter than `shortest` of the sound's `duration`
// (as probed), each beginning on a block and decoded by a source of its own into peaks of its
// own. The peaks grow from frame 0 as before: the first slice as it is decoded on the calling
// thread, each later one once those before it are in. The blocks are those of ComputeWaveform.
ConversionOutcome ComputeWaveformInSlices(const std::string& path, int streamIndex,
                                          MediaTime duration, int slices,
                                          const std::atomic<bool>& stop, WaveformPeaks& peaks,
                                          const WaveformObserver& observer = {},
                                          MediaTime shortest = kShortestSlice);

// Single frames of a stretch of the sound, for views finer than a block: frame by frame the
// lowest and highest sample over the channels (the sample itself for one channel).
struct FrameStretch {
    std::uint32_t sampleRate = 0;
    std::int64_t firstFrame = 0;
    // The frames asked for; fewer are present where the sound ends first.
    std::int64_t endFrame = 0;
    std::vector<PeakPair> frames;
};

// Reads frames [firstFrame, endFrame) of the audio stream `streamIndex` of `path` as a
// conversion of a range starting at that frame does (the same decoder, seek and time origin).
// Done, StoppedBeforeOutput once `stop` is set, or what went wrong.
ConversionOutcome ReadFrameStretch(const std::string& path, int streamIndex,
                                   std::int64_t firstFrame, std::int64_t endFrame,
                                   const std::atomic<bool>& stop, FrameStretch& stretch);

}  // namespace tarvex
