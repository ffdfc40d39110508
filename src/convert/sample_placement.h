// Where each decoded frame of an audio stream lies, in output samples from media position 0: by
// counting from the start, by the frame's own time after a seek, or, where the stream's times are
// coarser than a sample, by the codec's frame grid or by the packet sample index.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "convert/ffmpeg_input.h"
#include "convert/sample_index.h"

namespace tarvex {

// The frame grid of a codec whose frames all hold a multiple of `step` samples, and how far a
// packet time may be off a grid point (in samples). A step of kStepOfTheAnchor: the frames are
// all as long as the anchor frame, which the container does not state.
struct FrameGrid {
    static constexpr std::int64_t kStepOfTheAnchor = -1;
    std::int64_t step = 0;  // 0: no grid
    std::int64_t tolerance = 0;
};

// The grid of a stream whose times are coarser than a sample at `sampleRate`, the output's rate;
// none where the codec has none or the times are too coarse to pick one grid point.
FrameGrid FrameGridOf(const AVCodecParameters& parameters, AVRational timeBase,
                      std::uint32_t sampleRate);

// How a seek reaches a mark.
enum class SeekWay {
    ByTime,        // frames placed by their times until one agrees with the count
    ByGrid,        // frames placed on the grid through the anchor
    ByIndex,       // frames placed by the packet sample index
    FromTheStart,  // the times cannot place a sample: decode on from the start, counting
};

// What the placement needs of a decoded frame.
struct FrameTimes {
    std::int64_t pts = AV_NOPTS_VALUE;  // the best effort time
    std::int64_t dts = AV_NOPTS_VALUE;  // the packet's time
    std::int64_t samples = 0;           // decoded samples
    // Samples of the frames before that a resampler changing the rate still holds: they come out
    // before this frame's.
    std::int64_t heldByResampler = 0;
    // The demuxer made the time up from its own count of the packets before (a Matroska lace
    // after the first packet of its block): it may be off that count by a part of a block.
    bool madeUpTime = false;
    int rate = 0;  // the decoded samples' rate
};

class SamplePlacement {
  public:
    // The stream's time base, the output's rate, whether its times are coarser than a sample and
    // its grid; `streamStart` (the stream's stated start time) and `videoStart` (the earliest
    // picture, in the stream's time base) stand for the origin where the first frame has no time
    // or the pictures start earlier. AV_NOPTS_VALUE where there is none.
    void Configure(AVRational timeBase, std::uint32_t sampleRate, FrameGrid grid,
                   std::int64_t streamStart, std::int64_t videoStart);

    // Media position 0 in stream time. Settled by the first frame; `SettleOrigin` sets it from
    // the stream's start where no frame came.
    void SettleOrigin();
    bool OriginKnown() const { return originKnown_; }
    // The first frame's time was made up: times place nothing until the decode from the start
    // reaches a frame whose time the file states.
    bool AwaitsStatedTime() const { return originKnown_ && timesUntied_; }
    std::int64_t OriginPts() const { return originPts_; }
    bool CoarseTimes() const { return coarseTimes_; }

    // The next sample to be placed, when known.
    bool PositionKnown() const { return positionKnown_; }
    std::int64_t NextSample() const { return nextSample_; }

    // How a jump to a mark would go now.
    SeekWay WayToJump() const;
    // The anchor of the grid and the index: the second frame of the decode from the start (the
    // first may be cut short). True once it is known; `framesFromTheStart` says how many frames
    // of that decode were placed, so that the caller can decode the second one before a seek.
    bool AnchorKnown() const { return gridAnchorKnown_; }
    std::int64_t FramesFromTheStart() const { return framesFromTheStart_; }
    bool PlacingByTime() const { return placeByTime_; }
    std::int64_t AnchorTime() const { return gridAnchorTime_; }
    bool HasGridStep() const { return grid_.step > 0; }

    // Every frame of the decode from the start begins a multiple of `quantum` samples after the
    // first one (Vorbis): a time a sample or so off, as times of about a sample rounded to
    // their ticks are, is taken to the nearest such place.
    void SnapTimesTo(std::int64_t quantum) { quantum_ = quantum; }

    // The grid cannot place this stream: coarse jumps go by the index or from the start.
    void GiveUpGrid() { gridFailed_ = true; }
    // The index cannot place it: for good.
    void GiveUpIndex() { indexPossible_ = false; }
    // Reads the packet sample index of the stream up to stream time `until`, for placing by it;
    // false (the index given up) when there is none or it does not hold the anchor.
    bool PrepareIndex(const std::string& path, int streamIndex, std::int64_t until,
                      const std::atomic<bool>* stop);

    // The packets read after a seek, up to stream time `until` or further, counted from their
    // second one (`run`, none where they cannot be counted; empty where the stream ends after
    // the first one, which delivers nothing after a seek): when the index counts past `until`
    // already, or the times place the run (PacketSampleIndex::SamplesBeforeRun), the frames are
    // placed without counting up to the mark; otherwise by counting, as PrepareIndex. False (the
    // index given up) where neither can.
    bool PrepareIndexForRun(const std::string& path, int streamIndex, std::int64_t until,
                            const std::optional<TimedPackets>& run, const std::atomic<bool>* stop);

    // A seek was made: the frames from here are placed `way` (ByTime, ByGrid or ByIndex). With
    // `leadFrame`, the first frame placed must end before the mark: the samples of the decoder's
    // first frame after the seek are not handed out (a codec whose state is whole after one
    // frame needs no proof of the frames after it).
    void AfterSeek(SeekWay way, bool leadFrame = false);
    bool PlacedByIndex() const { return placeByIndex_; }
    // The decode begins again from the first packet: its first frame lies where the first frame
    // of the first decode did.
    void FromTheStartAgain();

    // Places the frame in hand before the range's first sample `mark`; false when it cannot be
    // placed exactly by the grid or the index, which are then given up (decode from the start).
    bool Place(const FrameTimes& frame, std::int64_t mark);
    // `count` converted samples of the frame placed follow; returns the first one's position.
    std::int64_t Advance(std::int64_t count, std::int64_t mark);

  private:
    std::int64_t SampleAt(std::int64_t pts) const;
    bool PlaceByTime(const FrameTimes& frame, std::int64_t mark);
    bool PlaceOnGridOrIndex(const FrameTimes& frame, std::int64_t mark);
    bool SetIndexAnchor();
    std::optional<std::int64_t> GridSample(std::int64_t time) const;
    std::optional<std::int64_t> IndexSample(std::int64_t time) const;

    AVRational timeBase_{1, 1};
    std::uint32_t sampleRate_ = 1;
    std::int64_t streamStart_ = AV_NOPTS_VALUE;
    std::int64_t videoStart_ = AV_NOPTS_VALUE;

    // Media position 0 is the first sample that a decode from the start of the file delivers, or
    // the first picture when the pictures start earlier. Samples the decoder drops at the start
    // (codec delay, encoder priming) and a container's negative start times are not part of it.
    bool originKnown_ = false;
    std::int64_t originPts_ = 0;  // stream time of media position 0
    // The stream's times are coarser than a sample (Matroska and ASF count milliseconds), so a
    // time read after a seek cannot name the sample it stands for by itself: a mark is reached by
    // a seek placed on the frame grid or by the sample index, else by decoding on from the start,
    // counting the samples.
    bool coarseTimes_ = false;
    // Where the codec's frames all hold a multiple of the grid's step and a time is off by less
    // than half of that, a packet time names its exact first sample: the nearest point of the
    // grid through a frame placed by counting from the start (gridAnchorTime_ in stream time, at
    // gridAnchorSample_). A coarse-timed stream is then reached by a seek too.
    FrameGrid grid_;
    bool gridAnchorKnown_ = false;
    std::int64_t gridAnchorTime_ = 0;
    std::int64_t gridAnchorSample_ = 0;
    // Frames decoded since the decode from the start began; the second one anchors the grid.
    std::int64_t framesFromTheStart_ = 0;
    // The frames after a seek are being placed by the grid; a frame that disagrees with it sends
    // the decode back to the start for good.
    bool placeByGrid_ = false;
    bool gridFailed_ = false;
    // Codecs off the grid (Vorbis) are placed by the samples counted per packet, without decoding,
    // up to the mark: the file's index, kept for the next range. Tried once, given up for good.
    bool indexPossible_ = false;
    bool placeByIndex_ = false;
    std::shared_ptr<PacketSampleIndex> index_;
    std::int64_t anchorSamplesInIndex_ = 0;
    // The packets after the last seek, placed by their times: the samples before the first one.
    TimedPackets run_;
    std::int64_t runSamples_ = 0;
    bool leadFrame_ = false;

    // Times place samples only once a stated time has tied them to the count from the start:
    // sample = SampleAt(time), which adds timeShift_ to the time from the origin. The first
    // frame's made-up time leaves them untied (a decode from the start ties them later); a
    // position after a seek that only made-up times gave is not proven (positionMadeUp_).
    bool timesUntied_ = false;
    std::int64_t quantum_ = 0;
    std::int64_t timeShift_ = 0;
    bool countingFromTheStart_ = true;
    bool positionMadeUp_ = false;

    bool positionKnown_ = false;
    // After a seek, each frame is placed by its own time until the mark is reached: the first
    // frames out of a flushed decoder can be short of what a continuous decode gives at the same
    // time (a frame carried over from the packet before, a start delay applied again).
    bool placeByTime_ = false;
    // Where the first frame of the decode from the start lies, and that the next frame is the
    // first of a decode from the start again.
    std::int64_t firstFrameSample_ = 0;
    bool placeFirstAtStart_ = false;
    std::int64_t nextSample_ = 0;
};

}  // namespace tarvex
