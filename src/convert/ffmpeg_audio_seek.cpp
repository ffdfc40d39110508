#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "convert/ffmpeg_audio_stream.h"

// The stream's half that seeks and places its frames on media positions; the decoding half is in
// ffmpeg_audio_stream.cpp.

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tarvex {
namespace {

// Earliest presentation time of the file's pictures in `timeBase`, or AV_NOPTS_VALUE without any.
// Cover pictures of sound files are not pictures the player runs through.
std::int64_t EarliestVideoStart(const AVFormatContext& fc, AVRational timeBase) {
    std::int64_t earliest = AV_NOPTS_VALUE;
    for (unsigned i = 0; i < fc.nb_streams; ++i) {
        const AVStream* stream = fc.streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 ||
            stream->start_time == AV_NOPTS_VALUE) {
            continue;
        }
        const std::int64_t start = av_rescale_q(stream->start_time, stream->time_base, timeBase);
        if (earliest == AV_NOPTS_VALUE || start < earliest)
            earliest = start;
    }
    return earliest;
}

// The stream whose index a seek uses: the film's pictures when there are any, else the sound.
int SeekStream(const AVFormatContext& fc, int audioStream) {
    for (unsigned i = 0; i < fc.nb_streams; ++i) {
        const AVStream* stream = fc.streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            return static_cast<int>(i);
        }
    }
    return audioStream;
}

}  // namespace

// Media position of a stream time, to the nearest sample.
std::int64_t FfmpegAudioStream::SampleAt(std::int64_t pts) const {
    return av_rescale_q_rnd(pts - originPts_, timeBase_,
                            AVRational{1, static_cast<int>(format_.sampleRate)}, AV_ROUND_NEAR_INF);
}

bool FfmpegAudioStream::SeekTo(MediaTime position) {
    position = std::max<MediaTime>(position, 0);
    const std::int64_t mark =
        av_rescale_rnd(position, format_.sampleRate, kUnitsPerSecond, AV_ROUND_DOWN);
    pending_.StartRange(mark);
    const std::int64_t readFrom =
        pending_.HoldsSamples() || !positionKnown_ ? pending_.First() : nextSample_;
    const std::int64_t prerollSamples = av_rescale(preroll_, format_.sampleRate, kUnitsPerSecond);
    const bool byGrid = coarseTimes_ && gridSamples_ != 0 && !gridFailed_;
    const bool byIndex = coarseTimes_ && !byGrid && indexPossible_;

    // Nothing handed out yet and the mark lies before the first sample (the pictures start
    // earlier): the range starts with the silence before the audio begins.
    if (fromTheStart_ && positionKnown_ && mark < readFrom) {
        pending_.BeginWithSilence(readFrom - mark);
        return true;
    }
    // Close ahead, or the times cannot place a sample: decode on to the mark, dropping the samples
    // before it. The decode goes on without a jump, so its samples are the continuous ones.
    if (positionKnown_ && mark >= readFrom &&
        ((coarseTimes_ && !byGrid && !byIndex) || mark - readFrom <= prerollSamples ||
         alwaysFromTheStart_)) {
        pending_.DropBeforeMark();
        return true;
    }
    if (alwaysFromTheStart_)
        return RestartFromTheBeginning() >= 0;
    if (!Jump(position))
        return false;
    return !jumped_ || !proveJumps_ || ProveJump(position, mark);
}

// Goes to the mark by a seek with the current pre-roll, placing the frames by the grid, the index
// or their times; or, where none of these can place them, by a decode from the start.
bool FfmpegAudioStream::Jump(MediaTime position) {
    jumped_ = false;
    const bool byGrid = coarseTimes_ && gridSamples_ != 0 && !gridFailed_;
    const bool byIndex = coarseTimes_ && !byGrid && indexPossible_;
    if (byGrid || byIndex)
        return SeekExactly(position, byIndex);
    if (coarseTimes_)
        return RestartFromTheBeginning() >= 0;

    const MediaTime from = std::max<MediaTime>(position - preroll_, 0);
    const std::int64_t target = originPts_ + av_rescale_q(from, kMediaTimeBase, timeBase_);
    // max_ts = target: land at or before the mark; the samples up to it are decoded and dropped.
    const int result =
        avformat_seek_file(formatContext_.get(), streamIndex_, INT64_MIN, target, target, 0);
    if (result < 0)
        return false;  // decoding goes on from here, still dropping up to the mark
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();
    pending_.Clear();
    positionKnown_ = false;
    placeByTime_ = true;
    fromTheStart_ = false;
    inputEnded_ = false;
    resamplerDrained_ = false;
    jumped_ = true;
    landing_ = AV_NOPTS_VALUE;
    return true;
}

// After a jump, the samples from the mark are those of the continuous decode only when the frames
// were placed right and the decoder's state, carried across frames, has caught up with the one a
// decode from the start has there. Neither can be seen in one decode: the times a demuxer gives
// after a seek can be off (Ogg derives them backwards from the page's end), and decoders with
// memory (ADPCM, G.722, Opus, SBR) start from a blank state. So the samples after the mark are
// decoded again from twice as far back, and taken when both decodes give the same bytes over a
// stretch that is not all one value; otherwise from twice as far back again, up to a decode from
// the start, which is the continuous decode by definition.
bool FfmpegAudioStream::ProveJump(MediaTime position, std::int64_t mark) {
    const std::size_t frameBytes = format_.blockAlign;
    const std::size_t least =
        static_cast<std::size_t>(std::max<std::int64_t>(format_.sampleRate / 4, 2048)) * frameBytes;
    const std::size_t most = std::max(
        least, std::min<std::size_t>(std::size_t{format_.sampleRate} * 30 * frameBytes, 8 << 20));
    ProofWindow window = ReadWindow(least, most);
    const MediaTime usual = preroll_;
    std::int64_t landing = landing_;
    for (MediaTime preroll = usual * 2;; preroll *= 2) {
        if (!jumped_ || failure_) {
            HoldAgain(window, mark);  // a decode from the start, or nothing more to be had
            return true;
        }
        pending_.StartRange(mark);
        if (position - preroll <= 0) {
            if (RestartFromTheBeginning() < 0)
                return false;
        } else {
            preroll_ = preroll;
            const bool jumped = Jump(position);
            preroll_ = usual;
            if (!jumped && RestartFromTheBeginning() < 0)
                return false;
        }
        ProofWindow again = ReadWindow(window.bytes.size(), window.bytes.size());
        // A seek that landed where the last one did decodes the same samples: it proves nothing.
        if (jumped_ && landing_ == landing)
            continue;
        landing = landing_;
        if (window.informative && again.Confirms(window)) {
            HoldAgain(again, mark);
            return true;
        }
        window = std::move(again);
    }
}

// Reads at least `least` bytes from the mark, on up to `most` while they are all one value, and
// then the rest of the frame in hand, so that nothing is left pending.
FfmpegAudioStream::ProofWindow FfmpegAudioStream::ReadWindow(std::size_t least, std::size_t most) {
    ProofWindow window;
    const std::size_t frameBytes = format_.blockAlign;
    std::vector<std::uint8_t>& bytes = window.bytes;
    const auto allOneValue = [&] {
        for (std::size_t at = frameBytes; at + frameBytes <= bytes.size(); at += frameBytes) {
            if (std::memcmp(bytes.data(), bytes.data() + at, frameBytes) != 0)
                return false;
        }
        return true;
    };
    for (;;) {
        std::size_t want = 0;
        if (bytes.size() < least) {
            want = least - bytes.size();
        } else if (pending_.HasOutput()) {
            want = pending_.HeldBytes();
        } else if (bytes.size() < most && allOneValue()) {
            want = least;
        } else {
            break;
        }
        const std::size_t at = bytes.size();
        bytes.resize(at + want);
        std::size_t filled = 0;
        const ReadResult read = Read(bytes.data() + at, want, &filled);
        bytes.resize(at + filled);
        if (read != ReadResult::Data) {
            window.ended = true;
            break;
        }
    }
    window.informative = !bytes.empty() && !allOneValue();
    return window;
}

bool FfmpegAudioStream::ProofWindow::Confirms(const ProofWindow& earlier) const {
    if (bytes.size() < earlier.bytes.size() ||
        (earlier.ended && bytes.size() != earlier.bytes.size()))
        return false;
    return std::equal(earlier.bytes.begin(), earlier.bytes.end(), bytes.begin());
}

// The samples read from the mark are handed out again, as if just converted.
void FfmpegAudioStream::HoldAgain(const ProofWindow& window, std::int64_t mark) {
    pending_.StartRange(mark);
    const std::size_t frames = window.bytes.size() / format_.blockAlign;
    if (frames == 0)
        return;
    std::memcpy(pending_.Reserve(frames), window.bytes.data(), window.bytes.size());
    pending_.Hold(mark, frames);
}

// Decodes again from the first packet with a new demuxer and decoder, in the state of the decode
// from the start. A seek back to the first time would not do: where the times are out of order
// (a file cut and joined) it lands elsewhere, and Ogg gives its first packets other times after
// a seek.
int FfmpegAudioStream::RestartFromTheBeginning() {
    // A pipe cannot be opened again (nor gone back in).
    const AVIOContext* io = formatContext_->pb;
    if (io == nullptr || (io->seekable & AVIO_SEEKABLE_NORMAL) == 0)
        return AVERROR(ESPIPE);
    FormatContextPtr reopened;
    int result = OpenInput(path_, reopened, stop_);
    if (result < 0 || static_cast<unsigned>(streamIndex_) >= reopened->nb_streams) {
        failure_ = result < 0 ? result : AVERROR_INVALIDDATA;
        return std::get<int>(*failure_);
    }
    DiscardOtherStreams(*reopened);
    formatContext_ = std::move(reopened);
    // The old decoder is gone from here on: without a new one the stream can only fail.
    result = NewDecoder();
    if (result >= 0)
        result = avcodec_open2(decoder_.get(), codec_, nullptr);
    if (result < 0) {
        failure_ = result;
        return result;
    }
    resampler_.reset();
    pending_.Clear();
    positionKnown_ = false;
    placeFirstAtStart_ = true;
    placeByTime_ = false;
    placeByGrid_ = false;
    placeByIndex_ = false;
    fromTheStart_ = true;
    framesFromTheStart_ = 0;
    jumped_ = false;
    inputEnded_ = false;
    resamplerDrained_ = false;
    return 0;
}

// The grid step of a codec whose every frame holds a multiple of it, when the stream's times are
// fine enough to pick one grid point: each of two times is off by up to one tick.
std::int64_t FfmpegAudioStream::GridSamples(const AVStream& stream) {
    const AVCodecParameters& parameters = *stream.codecpar;
    std::int64_t step = 0;
    switch (parameters.codec_id) {
        case AV_CODEC_ID_OPUS:  // frames of 2.5 to 60 ms, all multiples of 2.5 ms
            step = format_.sampleRate / 400;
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
            step = parameters.frame_size > 0 ? parameters.frame_size : kStepOfTheAnchor;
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
    if (step == 0 || parameters.sample_rate != static_cast<int>(format_.sampleRate))
        return 0;
    // Each of the two times is off by less than a tick in samples; a tick of whole samples
    // (AVI counts frames or bytes) is exact.
    const std::int64_t perTick = std::int64_t{timeBase_.num} * format_.sampleRate;
    gridTolerance_ =
        perTick % timeBase_.den == 0
            ? 0
            : av_rescale_rnd(timeBase_.num, format_.sampleRate, timeBase_.den, AV_ROUND_UP);
    return step == kStepOfTheAnchor || gridTolerance_ < step / 2 ? step : 0;
}

// Seeks to before the mark; the frames from there are placed by the grid or the index until the
// mark.
bool FfmpegAudioStream::SeekExactly(MediaTime position, bool byIndex) {
    // The anchor is the second frame of the decode from the start (the first may be cut short),
    // decoded here when only the first one was, and kept whole for the moment.
    if (!gridAnchorKnown_ && framesFromTheStart_ == 1 && !placeByTime_) {
        const std::int64_t mark = pending_.Mark();
        pending_.StartRange(0);
        pending_.BeginWithSilence(0);
        const std::optional<StreamError> failed = Produce();
        pending_.StartRange(mark);
        if (failed)
            return false;
    }
    if (!gridAnchorKnown_ || (!byIndex && gridSamples_ <= 0)) {
        gridFailed_ = true;
        return RestartFromTheBeginning() >= 0;
    }
    if (byIndex) {
        if (!index_)
            index_ = PacketSampleIndex::For(path_, streamIndex_, stop_);
        // The index reaches a little past the mark: the frames up to it are placed by it.
        const std::int64_t until =
            originPts_ + av_rescale_q(position + kUnitsPerSecond, kMediaTimeBase, timeBase_);
        std::optional<std::int64_t> anchor;
        if (index_) {
            const std::lock_guard lock(index_->Lock());
            if (index_->CoverUntil(until, stop_))
                anchor = index_->SamplesBefore(gridAnchorTime_);
        }
        if (!anchor) {
            indexPossible_ = false;
            return RestartFromTheBeginning() >= 0;
        }
        anchorSamplesInIndex_ = *anchor;
    }
    const MediaTime from = std::max<MediaTime>(position - preroll_, 0);
    // Seek by the pictures of a film: Matroska indexes only them, and a seek by a stream without
    // an index reads the file up to the mark.
    const int by = SeekStream(*formatContext_, streamIndex_);
    const AVRational byTimeBase = formatContext_->streams[by]->time_base;
    const std::int64_t target = av_rescale_q(originPts_, timeBase_, byTimeBase) +
                                av_rescale_q(from, kMediaTimeBase, byTimeBase);
    const int result = avformat_seek_file(formatContext_.get(), by, INT64_MIN, target, target, 0);
    if (result < 0)
        return RestartFromTheBeginning() >= 0;
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();
    pending_.Clear();
    positionKnown_ = false;
    placeByTime_ = true;
    placeByGrid_ = !byIndex;
    placeByIndex_ = byIndex;
    fromTheStart_ = false;
    inputEnded_ = false;
    resamplerDrained_ = false;
    jumped_ = true;
    landing_ = AV_NOPTS_VALUE;
    return true;
}

// Sets nextSample_ to the place the grid or the index gives the frame in hand. False when there is
// none, when it disagrees with the samples counted since the frame before, or when it lies after
// the mark.
bool FfmpegAudioStream::PlaceExactly() {
    const std::int64_t time = frame_->pkt_dts;
    if (time == AV_NOPTS_VALUE)
        return false;
    const std::optional<std::int64_t> placed = placeByIndex_ ? IndexSample(time) : GridSample(time);
    if (!placed)
        return false;
    const std::int64_t sample = *placed;
    if (positionKnown_ && sample != nextSample_)
        return false;
    // A seek that landed after the mark cannot give its first samples.
    if (!positionKnown_ && sample > pending_.Mark())
        return false;
    nextSample_ = sample;
    positionKnown_ = true;
    return true;
}

std::optional<std::int64_t> FfmpegAudioStream::IndexSample(std::int64_t time) const {
    const std::lock_guard lock(index_->Lock());
    const std::optional<std::int64_t> before = index_->SamplesBefore(time);
    if (!before)
        return std::nullopt;
    return gridAnchorSample_ + *before - anchorSamplesInIndex_;
}

// The grid point of a packet time; none when the time lies off the grid.
std::optional<std::int64_t> FfmpegAudioStream::GridSample(std::int64_t time) const {
    // Distance from the anchor in samples, as the fraction num / den.
    const std::int64_t ticks = time - gridAnchorTime_;
    const std::int64_t perTick = std::int64_t{timeBase_.num} * format_.sampleRate;
    if (std::llabs(ticks) > std::numeric_limits<std::int64_t>::max() / 4 / perTick)
        return std::nullopt;
    const std::int64_t num = ticks * perTick;
    const std::int64_t den = timeBase_.den;
    const std::int64_t steps = av_rescale_rnd(num, 1, den * gridSamples_, AV_ROUND_NEAR_INF);
    // Off the grid point by more than the rounding of the two times: not a frame of the grid.
    if (std::llabs(num - steps * gridSamples_ * den) > gridTolerance_ * den)
        return std::nullopt;
    return gridAnchorSample_ + steps * gridSamples_;
}

// Sets nextSample_ to the media position of the frame in hand.
void FfmpegAudioStream::PlaceFrame() {
    const std::int64_t pts = frame_->best_effort_timestamp;
    if (!originKnown_) {
        originKnown_ = true;
        if (pts == AV_NOPTS_VALUE) {
            const std::int64_t start = formatContext_->streams[streamIndex_]->start_time;
            originPts_ = start != AV_NOPTS_VALUE ? start : 0;
            nextSample_ = 0;
        } else {
            const std::int64_t video = EarliestVideoStart(*formatContext_, timeBase_);
            originPts_ = video != AV_NOPTS_VALUE && video < pts ? video : pts;
            nextSample_ = SampleAt(pts);
        }
        firstFrameSample_ = nextSample_;
        positionKnown_ = true;
        return;
    }
    // A decode from the start again begins where the first one did, whatever time the demuxer
    // gives its first frame after the seek back (Ogg's is the page's end counted back).
    if (placeFirstAtStart_) {
        placeFirstAtStart_ = false;
        nextSample_ = firstFrameSample_;
        positionKnown_ = true;
        return;
    }
    if ((!positionKnown_ || placeByTime_) && pts != AV_NOPTS_VALUE) {
        // A resampler changing the rate still holds samples of the frames before this one; they
        // come out first.
        const std::int64_t held =
            resampler_ ? swr_get_delay(resampler_.get(), format_.sampleRate) : 0;
        const std::int64_t byTime = SampleAt(pts) - held;
        // Once a frame's time agrees with the samples counted since the frame before, the decoder
        // has settled: from there on the count places the frames, as in a decode from the start.
        // A demuxer's later times can be off where a decode from the start counts right (Ogg's
        // first packet of a page, derived backwards from the page's end).
        if (positionKnown_ && byTime == nextSample_)
            placeByTime_ = false;
        nextSample_ = byTime;
        positionKnown_ = true;
    } else if (!positionKnown_) {
        nextSample_ = pending_.Mark();
        positionKnown_ = true;
    }
}

}  // namespace tarvex
