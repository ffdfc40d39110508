// The waveform of a sound as peaks: the lowest and highest sample of every block of frames, all
// channels folded into one lane, with a coarser summary level above them for wide views (as
// Audacity keeps its summary blocks). Memory: 4 bytes per block of kFramesPerBlock frames, so a
// three-hour film at 48 kHz costs 518 M frames / 128 * 4 bytes = 16.2 MB, plus 1/64 of that for
// the summary.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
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

class WaveformPeaks {
  public:
    // 2.7 ms at 48 kHz: fine enough to place a cut by eye at every zoom a screen can show.
    static constexpr std::int64_t kFramesPerBlock = 128;
    static constexpr std::int64_t kBlocksPerSummary = 64;

    WaveformPeaks() = default;
    WaveformPeaks(std::uint32_t sampleRate, std::uint16_t channels);

    std::uint32_t SampleRate() const { return sampleRate_; }
    std::uint16_t Channels() const { return channels_; }
    // Frames whose peaks are known, from frame 0 on.
    std::int64_t FramesCovered() const { return framesCovered_; }
    std::span<const PeakPair> Blocks() const { return blocks_; }
    // Bytes held by the peaks.
    std::size_t MemoryBytes() const;

    // Folds `frames` interleaved frames into the blocks; the last block stays open until it is
    // full or Finish closes it.
    void AddFrames(const std::int16_t* interleaved, std::size_t frames);
    // Closes the open block after the last frame.
    void Finish();
    // Appends blocks made by another instance of the same format, in order, and the frame count
    // they reach: how a copy on another thread grows.
    void AppendBlocks(std::span<const PeakPair> blocks, std::int64_t framesCovered);

    // The lowest and highest sample of the blocks that overlap frames [first, end); none when no
    // known frame lies there.
    std::optional<PeakPair> PeakOver(std::int64_t first, std::int64_t end) const;
    // One peak per column of `framesPerColumn` frames, the first column starting at `firstFrame`.
    std::vector<std::optional<PeakPair>> Columns(double firstFrame, double framesPerColumn,
                                                 int count) const;

  private:
    void CloseBlock();
    void AddBlock(PeakPair peak);

    std::uint32_t sampleRate_ = 0;
    std::uint16_t channels_ = 0;
    std::vector<PeakPair> blocks_;
    std::vector<PeakPair> summary_;  // one per kBlocksPerSummary blocks, the last one partial
    std::int64_t framesCovered_ = 0;
    PeakPair open_{};
    std::int64_t openFrames_ = 0;
};

// What a waveform computation reports while it runs, on its own thread.
struct WaveformObserver {
    // The stream is open; its blocks follow in this format.
    std::function<void(const PcmFormat& format)> started;
    // New blocks in order, and the frames they cover from frame 0; at most every
    // `deliveryInterval`, and once more at the end.
    std::function<void(std::span<const PeakPair> blocks, std::int64_t framesCovered)> blocksReady;
    std::chrono::milliseconds deliveryInterval{100};
};

// Decodes the audio stream `streamIndex` of `path` (-1: the default one) from media time 0 as a
// conversion of the whole file does (the same decoder, track and time origin), folding it into
// peaks. Gives up once `stop` is set (StoppedBeforeOutput). Done, StoppedBeforeOutput, or
// what went wrong.
ConversionOutcome ComputeWaveform(const std::string& path, int streamIndex,
                                  const std::atomic<bool>& stop, const WaveformObserver& observer);

}  // namespace tarvex
