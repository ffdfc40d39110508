#include "convert/sample_placement.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tarvex {

// The grid step of a codec whose every frame holds a multiple of it, when the stream's times are
// fine enough to pick one grid point: each of two times is off by up to one tick.
FrameGrid FrameGridOf(const AVCodecParameters& parameters, AVRational timeBase,
                      std::uint32_t sampleRate) {
    std::int64_t step = 0;
    switch (parameters.codec_id) {
        case AV_CODEC_ID_OPUS:  // frames of 2.5 to 60 ms, all multiples of 2.5 ms
            step = sampleRate / 400;
            break;
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_AC3:
        case AV_CODEC_ID_EAC3:
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_DTS:
        case AV_CODEC_ID_WMAV1:
        case AV_CODEC_ID_WMAV2:
            // Not always stated by the container: then the anchor frame's length.
            step = parameters.frame_size > 0 ? parameters.frame_size : FrameGrid::kStepOfTheAnchor;
            break;
        case AV_CODEC_ID_FLAC:
            // A fixed block size: the stream information's smallest and largest block agree.
            if (parameters.extradata_size >= 4 &&
                std::memcmp(parameters.extradata, parameters.extradata + 2, 2) == 0) {
                step = (parameters.extradata[0] << 8) | parameters.extradata[1];
            }
            break;
        default:
            break;
    }
    if (step == 0 || parameters.sample_rate != static_cast<int>(sampleRate))
        return {};
    // Each of the two times is off by less than a tick in samples; a tick of whole samples
    // (AVI counts frames or bytes) is exact.
    const std::int64_t perTick = std::int64_t{timeBase.num} * sampleRate;
    FrameGrid grid;
    grid.tolerance = perTick % timeBase.den == 0
                         ? 0
                         : av_rescale_rnd(timeBase.num, sampleRate, timeBase.den, AV_ROUND_UP);
    grid.step = step == FrameGrid::kStepOfTheAnchor || grid.tolerance < step / 2 ? step : 0;
    return grid;
}

void SamplePlacement::Configure(AVRational timeBase, std::uint32_t sampleRate, FrameGrid grid,
                                std::int64_t streamStart, std::int64_t videoStart) {
    timeBase_ = timeBase;
    sampleRate_ = sampleRate;
    streamStart_ = streamStart;
    videoStart_ = videoStart;
    coarseTimes_ = static_cast<std::int64_t>(timeBase.num) * sampleRate > timeBase.den;
    // Fine times place every frame by themselves.
    grid_ = coarseTimes_ ? grid : FrameGrid{};
    indexPossible_ = coarseTimes_;
}

void SamplePlacement::SettleOrigin() {
    if (originKnown_)
        return;
    originKnown_ = true;
    originPts_ = streamStart_ != AV_NOPTS_VALUE ? streamStart_ : 0;
}

SeekWay SamplePlacement::WayToJump() const {
    if (!coarseTimes_)
        return SeekWay::ByTime;  // made-up times are tied to the count first (AwaitsStatedTime)
    if (grid_.step != 0 && !gridFailed_)
        return SeekWay::ByGrid;
    if (indexPossible_)
        return SeekWay::ByIndex;
    return SeekWay::FromTheStart;
}

bool SamplePlacement::PrepareIndex(const std::string& path, int streamIndex, std::int64_t until,
                                   const std::atomic<bool>* stop) {
    run_.clear();
    if (!index_)
        index_ = PacketSampleIndex::For(path, streamIndex, stop);
    bool counted = false;
    if (index_) {
        const std::lock_guard lock(index_->Lock());
        counted = index_->CoverUntil(until, stop) && SetIndexAnchor();
    }
    if (!counted)
        indexPossible_ = false;
    return counted;
}

bool SamplePlacement::PrepareIndexForRun(const std::string& path, int streamIndex,
                                         std::int64_t until,
                                         const std::optional<TimedPackets>& run,
                                         const std::atomic<bool>* stop) {
    // No frame will come: nothing to place (one that came would not be found, and the decode
    // would start again from the beginning).
    if (run && run->empty())
        return true;
    if (!index_)
        index_ = PacketSampleIndex::For(path, streamIndex, stop);
    if (index_ && run) {
        const std::lock_guard lock(index_->Lock());
        if (!index_->Covers(until)) {
            const std::optional<std::int64_t> before = index_->SamplesBeforeRun(*run, stop);
            if (before && SetIndexAnchor()) {
                run_ = *run;
                runSamples_ = *before;
                return true;
            }
        }
    }
    return PrepareIndex(path, streamIndex, until, stop);
}

// The anchor frame's count in the index, which must hold it. Called with the index locked.
bool SamplePlacement::SetIndexAnchor() {
    const std::optional<std::int64_t> anchor = index_->SamplesBefore(gridAnchorTime_);
    if (anchor)
        anchorSamplesInIndex_ = *anchor;
    return anchor.has_value();
}

void SamplePlacement::AfterSeek(SeekWay way, bool leadFrame) {
    positionKnown_ = false;
    placeByTime_ = true;
    placeByGrid_ = way == SeekWay::ByGrid;
    placeByIndex_ = way == SeekWay::ByIndex;
    leadFrame_ = leadFrame;
    run_.clear();
    countingFromTheStart_ = false;
    positionMadeUp_ = false;
}

void SamplePlacement::FromTheStartAgain() {
    positionKnown_ = false;
    placeFirstAtStart_ = true;
    placeByTime_ = false;
    placeByGrid_ = false;
    placeByIndex_ = false;
    framesFromTheStart_ = 0;
    countingFromTheStart_ = true;
    positionMadeUp_ = false;
}

bool SamplePlacement::Place(const FrameTimes& frame, std::int64_t mark) {
    const bool exactly = placeByGrid_ || placeByIndex_;
    if (exactly && placeByTime_ && !PlaceOnGridOrIndex(frame, mark)) {
        if (placeByIndex_)
            indexPossible_ = false;
        else
            gridFailed_ = true;
        return false;
    }
    if ((!exactly || !placeByTime_) && !PlaceByTime(frame, mark))
        return false;
    if (!exactly && !placeByTime_ && ++framesFromTheStart_ == 2 && !gridAnchorKnown_ &&
        frame.dts != AV_NOPTS_VALUE) {
        if (grid_.step == FrameGrid::kStepOfTheAnchor) {
            grid_.step = frame.samples;
            if (grid_.tolerance >= grid_.step / 2)
                grid_.step = 0;
        }
        gridAnchorKnown_ = true;
        gridAnchorTime_ = frame.dts;
        gridAnchorSample_ = nextSample_;
    }
    return true;
}

std::int64_t SamplePlacement::Advance(std::int64_t count, std::int64_t mark) {
    const std::int64_t first = nextSample_;
    nextSample_ = first + count;
    if (nextSample_ > mark)
        placeByTime_ = false;
    return first;
}

// Media position of a stream time, to the nearest sample.
std::int64_t SamplePlacement::SampleAt(std::int64_t pts) const {
    return timeShift_ + av_rescale_q_rnd(pts - originPts_, timeBase_,
                                         AVRational{1, static_cast<int>(sampleRate_)},
                                         AV_ROUND_NEAR_INF);
}

// Sets nextSample_ to the place the grid or the index gives the frame in hand. False when there is
// none, when it disagrees with the samples counted since the frame before, or when it lies after
// the mark.
bool SamplePlacement::PlaceOnGridOrIndex(const FrameTimes& frame, std::int64_t mark) {
    const std::int64_t time = frame.dts;
    if (time == AV_NOPTS_VALUE)
        return false;
    const std::optional<std::int64_t> placed = placeByIndex_ ? IndexSample(time) : GridSample(time);
    if (!placed)
        return false;
    const std::int64_t sample = *placed;
    if (positionKnown_ && sample != nextSample_)
        return false;
    // A seek that landed after the mark cannot give its first samples.
    if (!positionKnown_ && (sample > mark || (leadFrame_ && sample + frame.samples > mark)))
        return false;
    nextSample_ = sample;
    positionKnown_ = true;
    return true;
}

std::optional<std::int64_t> SamplePlacement::IndexSample(std::int64_t time) const {
    std::optional<std::int64_t> before;
    if (!run_.empty()) {
        const auto found =
            std::lower_bound(run_.begin(), run_.end(), time,
                             [](const auto& packet, std::int64_t t) { return packet.first < t; });
        if (found != run_.end() && found->first == time)
            before = runSamples_ + found->second;
    } else if (index_) {
        const std::lock_guard lock(index_->Lock());
        before = index_->SamplesBefore(time);
    }
    if (!before)
        return std::nullopt;
    return gridAnchorSample_ + *before - anchorSamplesInIndex_;
}

// The grid point of a packet time; none when the time lies off the grid.
std::optional<std::int64_t> SamplePlacement::GridSample(std::int64_t time) const {
    // Distance from the anchor in samples, as the fraction num / den.
    const std::int64_t ticks = time - gridAnchorTime_;
    const std::int64_t perTick = std::int64_t{timeBase_.num} * sampleRate_;
    if (std::llabs(ticks) > std::numeric_limits<std::int64_t>::max() / 4 / perTick)
        return std::nullopt;
    const std::int64_t num = ticks * perTick;
    const std::int64_t den = timeBase_.den;
    const std::int64_t steps = av_rescale_rnd(num, 1, den * grid_.step, AV_ROUND_NEAR_INF);
    // Off the grid point by more than the rounding of the two times: not a frame of the grid.
    if (std::llabs(num - steps * grid_.step * den) > grid_.tolerance * den)
        return std::nullopt;
    return gridAnchorSample_ + steps * grid_.step;
}

// Sets nextSample_ to the media position of the frame in hand; false where a seek's frames cannot
// be placed exactly by their times.
bool SamplePlacement::PlaceByTime(const FrameTimes& frame, std::int64_t mark) {
    const std::int64_t pts = frame.pts;
    if (!originKnown_) {
        timesUntied_ = frame.madeUpTime && pts != AV_NOPTS_VALUE;
        originKnown_ = true;
        if (pts == AV_NOPTS_VALUE) {
            originPts_ = streamStart_ != AV_NOPTS_VALUE ? streamStart_ : 0;
            nextSample_ = 0;
        } else {
            originPts_ = videoStart_ != AV_NOPTS_VALUE && videoStart_ < pts ? videoStart_ : pts;
            nextSample_ = SampleAt(pts);
        }
        firstFrameSample_ = nextSample_;
        positionKnown_ = true;
        return true;
    }
    // A decode from the start again begins where the first one did, whatever time the demuxer
    // gives its first frame after the seek back (Ogg's is the page's end counted back).
    if (placeFirstAtStart_) {
        placeFirstAtStart_ = false;
        nextSample_ = firstFrameSample_;
        positionKnown_ = true;
        return true;
    }
    // The first stated time of the decode from the start: the count places this frame, and the
    // made-up time of the first one had the times off by the difference.
    if (timesUntied_ && countingFromTheStart_ && positionKnown_ && !placeByTime_ &&
        pts != AV_NOPTS_VALUE && !frame.madeUpTime) {
        timeShift_ += nextSample_ - (SampleAt(pts) - frame.heldByResampler);
        timesUntied_ = false;
    }
    if ((!positionKnown_ || placeByTime_) && pts != AV_NOPTS_VALUE) {
        std::int64_t byTime = SampleAt(pts) - frame.heldByResampler;
        if (quantum_ > 0) {
            byTime = firstFrameSample_ + av_rescale_rnd(byTime - firstFrameSample_, 1, quantum_,
                                                        AV_ROUND_NEAR_INF) *
                                             quantum_;
        }
        if (frame.madeUpTime) {
            // Counted on from a frame placed by a stated time.
            if (positionKnown_ && !positionMadeUp_)
                return true;
            // The demuxer's count began at the seek, without the block before: the time can be
            // off by a part of a block, so its samples may not reach the mark before a stated
            // time proves where they lie.
            const std::int64_t length =
                frame.rate > 0 ? av_rescale(frame.samples, sampleRate_, frame.rate) : 0;
            if (byTime + length > mark)
                return false;
            nextSample_ = byTime;
            positionKnown_ = true;
            positionMadeUp_ = true;
            return true;
        }
        if (positionMadeUp_) {
            // The frames before this one end where it begins: before the mark, or some of the
            // range's samples were dropped with them.
            positionMadeUp_ = false;
            if (byTime > mark)
                return false;
            nextSample_ = byTime;
            return true;
        }
        // Once a frame's time agrees with the samples counted since the frame before, the decoder
        // has settled: from there on the count places the frames, as in a decode from the start.
        // A demuxer's later times can be off where a decode from the start counts right (Ogg's
        // first packet of a page, derived backwards from the page's end).
        if (positionKnown_ && byTime == nextSample_)
            placeByTime_ = false;
        nextSample_ = byTime;
        positionKnown_ = true;
    } else if (!positionKnown_) {
        nextSample_ = mark;
        positionKnown_ = true;
    }
    return true;
}

}  // namespace tarvex
