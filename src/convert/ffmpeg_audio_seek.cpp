#include <algorithm>
#include <cstring>

#include "convert/ffmpeg_audio_stream.h"

// The stream's half that seeks (its frames are placed by SamplePlacement); the decoding half is in
// ffmpeg_audio_stream.cpp, its length and bytes in ffmpeg_audio_length.cpp.

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tarvex {
namespace {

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

bool FfmpegAudioStream::SeekTo(MediaTime position) {
    position = std::max<MediaTime>(position, 0);
    const std::int64_t mark =
        av_rescale_rnd(position, format_.sampleRate, kUnitsPerSecond, AV_ROUND_DOWN);
    pending_.StartRange(mark);
    const std::int64_t readFrom = pending_.HoldsSamples() || !placement_.PositionKnown()
                                      ? pending_.First()
                                      : placement_.NextSample();
    const std::int64_t prerollSamples = av_rescale(preroll_, format_.sampleRate, kUnitsPerSecond);
    const bool positionKnown = placement_.PositionKnown();

    // Nothing handed out yet and the mark lies before the first sample (the pictures start
    // earlier): the range starts with the silence before the audio begins.
    if (fromTheStart_ && positionKnown && mark < readFrom) {
        pending_.BeginWithSilence(readFrom - mark);
        return true;
    }
    // Close ahead, or the times cannot place a sample: decode on to the mark, dropping the samples
    // before it. The decode goes on without a jump, so its samples are the continuous ones.
    if (positionKnown && mark >= readFrom &&
        (placement_.WayToJump() == SeekWay::FromTheStart || mark - readFrom <= prerollSamples ||
         alwaysFromTheStart_)) {
        pending_.DropBeforeMark();
        return true;
    }
    if (alwaysFromTheStart_)
        return RestartFromTheBeginning() >= 0;
    if (!Jump(position))
        return false;
    // Placed by the count, a codec whose state is whole after one packet needs no second decode.
    const bool settled = settledAfterOnePacket_ && placement_.PlacedByIndex();
    return !jumped_ || !proveJumps_ || settled || ProveJump(position, mark);
}

// Goes to the mark by a seek with the current pre-roll, placing the frames by the grid, the index
// or their times; or, where none of these can place them, by a decode from the start.
bool FfmpegAudioStream::Jump(MediaTime position) {
    jumped_ = false;
    const SeekWay way = placement_.WayToJump();
    if (way == SeekWay::ByGrid || way == SeekWay::ByIndex)
        return SeekExactly(position, way);
    if (way == SeekWay::FromTheStart)
        return RestartFromTheBeginning() >= 0;

    if (placement_.AwaitsStatedTime()) {
        if (!TieTimesToTheCount())
            return RestartFromTheBeginning() >= 0;
        if (pending_.HasOutput())
            return true;  // the decode from the start reached the mark: it goes on from there
    }
    const MediaTime from = std::max<MediaTime>(position - preroll_, 0);
    const std::int64_t target =
        placement_.OriginPts() + av_rescale_q(from, kMediaTimeBase, timeBase_);
    // max_ts = target: land at or before the mark; the samples up to it are decoded and dropped.
    const int result =
        avformat_seek_file(formatContext_.get(), streamIndex_, INT64_MIN, target, target, 0);
    if (result < 0)
        return false;  // decoding goes on from here, still dropping up to the mark
    ahead_.clear();
    ForgetPacketPlaces();
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();
    pending_.Clear();
    placement_.AfterSeek(SeekWay::ByTime);
    fromTheStart_ = false;
    inputEnded_ = false;
    resamplerDrained_ = false;
    jumped_ = true;
    landing_ = AV_NOPTS_VALUE;
    return true;
}

// Where the first frame's time was made up (a Matroska lace), the decode from the start goes on
// to a frame whose time the file states, which ties the times to the count; the frames on the
// way lie before the mark, so they are dropped, as is the one held (a jump drops it anyway).
// False where none comes soon.
bool FfmpegAudioStream::TieTimesToTheCount() {
    constexpr int kMostFrames = 256;
    pending_.Clear();
    for (int frames = 0; placement_.AwaitsStatedTime() && !pending_.HasOutput();) {
        if (frames == kMostFrames || failure_)
            return false;
        const int result = ReceiveFromDecoder();
        if (result == 0) {
            ++frames;
        } else if (result != AVERROR(EAGAIN) || FeedDecoder() < 0) {
            return false;
        }
    }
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
    ahead_.clear();
    ForgetPacketPlaces();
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
    placement_.FromTheStartAgain();
    fromTheStart_ = true;
    jumped_ = false;
    inputEnded_ = false;
    resamplerDrained_ = false;
    return 0;
}

// Seeks to before the mark; the frames from there are placed by the grid or the index until the
// mark.
bool FfmpegAudioStream::SeekExactly(MediaTime position, SeekWay way) {
    const bool byIndex = way == SeekWay::ByIndex;
    // The anchor is the second frame of the decode from the start (the first may be cut short),
    // decoded here when only the first one was, and kept whole for the moment.
    if (!placement_.AnchorKnown() && placement_.FramesFromTheStart() == 1 &&
        !placement_.PlacingByTime()) {
        const std::int64_t mark = pending_.Mark();
        pending_.StartRange(0);
        pending_.BeginWithSilence(0);
        const std::optional<StreamError> failed = Produce();
        pending_.StartRange(mark);
        if (failed)
            return false;
    }
    if (!placement_.AnchorKnown() || (!byIndex && !placement_.HasGridStep())) {
        placement_.GiveUpGrid();
        return RestartFromTheBeginning() >= 0;
    }
    const MediaTime from = std::max<MediaTime>(position - preroll_, 0);
    // Seek by the pictures of a film: Matroska indexes only them, and a seek by a stream without
    // an index reads the file up to the mark.
    const int by = SeekStream(*formatContext_, streamIndex_);
    const AVRational byTimeBase = formatContext_->streams[by]->time_base;
    const std::int64_t target = av_rescale_q(placement_.OriginPts(), timeBase_, byTimeBase) +
                                av_rescale_q(from, kMediaTimeBase, byTimeBase);
    const int result = avformat_seek_file(formatContext_.get(), by, INT64_MIN, target, target, 0);
    if (result < 0)
        return RestartFromTheBeginning() >= 0;
    ahead_.clear();
    ForgetPacketPlaces();
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();
    pending_.Clear();
    placement_.AfterSeek(way, byIndex && settledAfterOnePacket_);
    fromTheStart_ = false;
    inputEnded_ = false;
    resamplerDrained_ = false;
    jumped_ = true;
    landing_ = AV_NOPTS_VALUE;
    if (byIndex) {
        // The frames up to a little past the mark are placed by the index, or by the times of
        // the packets read from here where they place them.
        const std::int64_t until = placement_.OriginPts() + av_rescale_q(position + kUnitsPerSecond,
                                                                         kMediaTimeBase, timeBase_);
        const std::optional<TimedPackets> run = ReadAhead(until);
        if (!placement_.PrepareIndexForRun(path_, streamIndex_, until, run, stop_))
            return RestartFromTheBeginning() >= 0;
    }
    return true;
}

// Reads the stream's packets from the seek on, past stream time `until` and for at least 64 of
// them, keeping them for the decoder; returns their times and the samples counted from the second
// one (the first one's count needs the packet before it): none at all where the stream ends after
// the first one. Nothing where they cannot be counted or lie too far back (a minute and more of
// Vorbis): the index counts them then.
std::optional<TimedPackets> FfmpegAudioStream::ReadAhead(std::int64_t until) {
    constexpr std::size_t kLeastPackets = 64;
    constexpr std::size_t kMostPackets = 4096;
    const AVCodecParameters& parameters = *formatContext_->streams[streamIndex_]->codecpar;
    if (parameters.codec_id != AV_CODEC_ID_VORBIS)
        return std::nullopt;
    const std::unique_ptr<PacketSampleCounter> counter = PacketSampleCounter::For(parameters);
    if (!counter)
        return std::nullopt;
    TimedPackets run;
    std::int64_t counted = 0;
    std::int64_t last = AV_NOPTS_VALUE;
    while (ahead_.size() < kMostPackets && (last <= until || run.size() < kLeastPackets)) {
        PacketPtr packet(av_packet_alloc());
        if (!packet)
            return std::nullopt;
        if (av_read_frame(formatContext_.get(), packet.get()) < 0)
            break;
        if (packet->stream_index != streamIndex_)
            continue;
        const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const std::int64_t samples = counter->Count(*packet);
        ahead_.push_back(std::move(packet));
        if (at == AV_NOPTS_VALUE || samples < 0 || (last != AV_NOPTS_VALUE && at <= last))
            return std::nullopt;
        last = at;
        if (ahead_.size() > 1) {
            run.emplace_back(at, counted);
            counted += samples;
        }
    }
    if (ahead_.size() >= kMostPackets)
        return std::nullopt;
    return run;
}

}  // namespace tarvex
