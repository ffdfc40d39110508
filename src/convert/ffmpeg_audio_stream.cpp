#include "convert/ffmpeg_audio_stream.h"

#include <algorithm>
#include <string_view>

#include "convert/audio_stream.h"
#include "convert/ffmpeg_log.h"
#include "convert/seek_rules.h"
#include "convert/timed_sample_count.h"

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
}

namespace tarvex {
namespace {

// The SoX resampler's "very high quality" precision.
constexpr double kResamplerPrecisionBits = 28;

// The largest channel count whose 16-bit sample frame fits the extraction buffer.
constexpr int kMaxChannels = 2500;
// Read hands out whole sample frames of at most this many bytes (the extraction buffer).
constexpr int kMaxFrameBytes = 5000;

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

// PCM in a WAV file whose conversion keeps every byte: the same depth, kind, channels and rate.
bool KeepsTheBytes(const AVFormatContext& fc, const AVCodecParameters& source,
                   const PcmFormat& output) {
    if (std::string_view(fc.iformat->name) != "wav")
        return false;
    const bool integer =
        source.codec_id == AV_CODEC_ID_PCM_U8 || source.codec_id == AV_CODEC_ID_PCM_S16LE ||
        source.codec_id == AV_CODEC_ID_PCM_S24LE || source.codec_id == AV_CODEC_ID_PCM_S32LE;
    const bool floating = source.codec_id == AV_CODEC_ID_PCM_F32LE;
    return (integer || floating) &&
           output.formatTag == (floating ? kWaveFormatIeeeFloat : kWaveFormatPcm) &&
           output.bitsPerSample == av_get_bits_per_sample(source.codec_id) &&
           output.channels == source.ch_layout.nb_channels &&
           static_cast<int>(output.sampleRate) == source.sample_rate &&
           output.blockAlign == source.block_align;
}

}  // namespace

FfmpegAudioStream::~FfmpegAudioStream() {
    av_channel_layout_uninit(&outLayout_);
    av_channel_layout_uninit(&inLayout_);
}

std::optional<StreamError> FfmpegAudioStream::Open(const std::string& path, int streamIndex,
                                                   const std::atomic<bool>* stop,
                                                   const OutputFormat& output,
                                                   SeekExactness exactness, std::string& cause) {
    int result = OpenInput(path, formatContext_, stop);
    if (result < 0)
        return result;
    AVFormatContext* fc = formatContext_.get();

    if (streamIndex < 0) {
        result = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec_, 0);
    } else if (static_cast<unsigned>(streamIndex) >= fc->nb_streams ||
               fc->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        return StreamFailure::NoSuchAudioTrack;
    } else {
        result = streamIndex;
        codec_ = avcodec_find_decoder(fc->streams[streamIndex]->codecpar->codec_id);
    }
    if (result == AVERROR_STREAM_NOT_FOUND)
        return StreamFailure::NoAudioStream;
    if (result < 0 || codec_ == nullptr)
        return StreamFailure::AudioNotDecodable;
    streamIndex_ = result;
    DiscardOtherStreams(*fc);
    const AVStream* stream = fc->streams[streamIndex_];
    timeBase_ = stream->time_base;

    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_)
        return AVERROR(ENOMEM);
    result = NewDecoder();
    if (result < 0)
        return result;
    if (avcodec_open2(decoder_.get(), codec_, nullptr) < 0)
        return StreamFailure::AudioNotDecodable;

    if (decoder_->ch_layout.nb_channels <= 0 || decoder_->ch_layout.nb_channels > kMaxChannels ||
        decoder_->sample_rate <= 0) {
        return StreamFailure::AudioNotDecodable;
    }
    const int channels = output.channels > 0 ? output.channels : decoder_->ch_layout.nb_channels;
    const int rate = output.sampleRate > 0 ? output.sampleRate : decoder_->sample_rate;
    outSamples_ = ChooseSampleLayout(*decoder_, *stream->codecpar, output.depth);
    if (channels * (outSamples_.bits / 8) > kMaxFrameBytes) {
        cause = std::to_string(channels) + " channels of " + std::to_string(outSamples_.bits) +
                " bits make sample frames larger than the conversion's buffer of " +
                std::to_string(kMaxFrameBytes) + " bytes";
        return StreamFailure::FrameTooLarge;
    }
    if (output.channels > 0) {
        av_channel_layout_default(&outLayout_, channels);
    } else {
        result = av_channel_layout_copy(&outLayout_, &decoder_->ch_layout);
        if (result < 0)
            return result;
        MakeLayoutKnown(outLayout_);
    }

    format_.formatTag = outSamples_.formatTag;
    format_.channels = static_cast<std::uint16_t>(channels);
    format_.sampleRate = static_cast<std::uint32_t>(rate);
    format_.bitsPerSample = outSamples_.bits;
    format_.blockAlign = static_cast<std::uint16_t>(channels * (outSamples_.bits / 8));
    format_.byteRate = format_.sampleRate * format_.blockAlign;
    pending_.SetFrameBytes(format_.blockAlign);

    placement_.Configure(timeBase_, format_.sampleRate,
                         FrameGridOf(*stream->codecpar, timeBase_, format_.sampleRate),
                         stream->start_time, EarliestVideoStart(*fc, timeBase_));
    const AVCodecID codecId = stream->codecpar->codec_id;
    proveJumps_ = codecId < AV_CODEC_ID_FIRST_AUDIO || codecId >= AV_CODEC_ID_ADPCM_IMA_QT;
    settledAfterOnePacket_ = codecId == AV_CODEC_ID_VORBIS;
    alwaysFromTheStart_ =
        RendersOnSeek(*fc->iformat) || CheapAndUnsureAfterASeek(codecId) ||
        (exactness == SeekExactness::Bitwise &&
         (NoiseFromTheWholeStream(codecId) || RoundingCarriedAcrossTheStream(codecId)));
    path_ = path;
    stop_ = stop;
    lacedTimesMadeUp_ = std::string_view(fc->iformat->name).starts_with("matroska");
    // Matroska's times finer than a millisecond (mkvmerge's for sound alone: a tick of about a
    // sample) are rounded to the tick: a time may name the sample beside its own. Vorbis's
    // frames lie on a grid of a quarter of the short block from the first one, which takes such
    // a time to its own sample; through a change of rate nothing does, so that decodes from the
    // start.
    if (lacedTimesMadeUp_ && codecId == AV_CODEC_ID_VORBIS && !placement_.CoarseTimes()) {
        const std::optional<std::int64_t> quantum =
            VorbisQuantum(stream->codecpar->extradata, stream->codecpar->extradata_size);
        if (quantum && decoder_->sample_rate == rate)
            placement_.SnapTimesTo(*quantum);
        else
            alwaysFromTheStart_ = true;
    }
    slicesExactly_ = !alwaysFromTheStart_ && !RoundingCarriedAcrossTheStream(codecId) &&
                     decoder_->sample_rate == rate && fc->pb != nullptr &&
                     (fc->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
    keepsTheBytes_ = slicesExactly_ && KeepsTheBytes(*fc, *stream->codecpar, format_);
    if (stream->codecpar->seek_preroll > 0) {
        preroll_ = std::max(
            preroll_,
            av_rescale(stream->codecpar->seek_preroll, kUnitsPerSecond,
                       stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : rate));
    }

    // The origin is where a decode from the start begins to deliver: decode up to the first frame.
    // Its samples stay pending for a conversion from the start; a failure shows in Read.
    if (std::optional<StreamError> first = Produce()) {
        failure_ = std::move(first);
        if (cause_.empty())
            cause_ = LastFfmpegCause();
    }
    placement_.SettleOrigin();
    if (failure_ == StreamError{AVERROR(ENOMEM)})
        return failure_;
    return std::nullopt;
}

void FfmpegAudioStream::DiscardOtherStreams(AVFormatContext& fc) const {
    for (unsigned i = 0; i < fc.nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex_)
            fc.streams[i]->discard = AVDISCARD_ALL;
    }
}

int FfmpegAudioStream::NewDecoder() {
    decoder_.reset(avcodec_alloc_context3(codec_));
    if (!decoder_)
        return AVERROR(ENOMEM);
    const int result = avcodec_parameters_to_context(
        decoder_.get(), formatContext_->streams[streamIndex_]->codecpar);
    if (result < 0)
        return result;
    decoder_->pkt_timebase = timeBase_;
    // AC-3 and E-AC-3 fill bands without bits with dither from a random generator that runs on
    // across the whole stream, so that no decode but one from the start gives the same samples
    // anywhere. Seeded from each frame's own bytes instead, the dither is a function of the
    // place in the stream: a range is the slice of the whole after a seek too.
    if (decoder_->priv_data != nullptr)
        av_opt_set_int(decoder_->priv_data, "cons_noisegen", 1, 0);
    return 0;
}

ReadResult FfmpegAudioStream::Read(std::uint8_t* buffer, std::size_t capacity,
                                   std::size_t* filled) {
    const std::size_t frameBytes = format_.blockAlign;
    capacity -= capacity % frameBytes;
    std::size_t done = 0;
    *filled = 0;
    for (;;) {
        done += pending_.Take(buffer + done, capacity - done);
        if (done == capacity || failure_)
            break;
        if (std::optional<StreamError> failed = Produce()) {
            failure_ = std::move(failed);  // reported once what was decoded before is handed out
            if (cause_.empty())
                cause_ = LastFfmpegCause();
            break;
        }
        if (!pending_.HasOutput())
            break;  // the end of the audio
    }
    *filled = done;
    if (done > 0) {
        fromTheStart_ = false;
        return ReadResult::Data;
    }
    return failure_ ? ReadResult::Failed : ReadResult::End;
}

// Leaves the next converted samples (or silence) in pending_; none there at the end of the audio.
// Returns what went wrong, if anything.
std::optional<StreamError> FfmpegAudioStream::Produce() {
    for (;;) {
        int result = ReceiveFromDecoder();
        if (result == 0 && pending_.HasOutput())
            return std::nullopt;
        if (result == 0)
            continue;
        if (result == AVERROR(EAGAIN)) {
            result = FeedDecoder();
            if (result < 0)
                return result;
            continue;
        }
        if (result != AVERROR_EOF)
            return result;

        if (!resamplerDrained_) {
            resamplerDrained_ = true;
            result = DrainResampler();
            if (result < 0)
                return result;
            if (pending_.HoldsSamples())
                return std::nullopt;
        }
        // Every packet was rejected: the stream exists but its audio cannot be decoded.
        if (!decodedAny_ && decodeErrors_ > 0)
            return StreamFailure::AudioNotDecodable;
        return std::nullopt;
    }
}

// Returns 0 after a frame was converted (pending_ may still be empty when the whole frame lies
// before the start mark), AVERROR(EAGAIN) when the decoder needs a packet, AVERROR_EOF at its end.
int FfmpegAudioStream::ReceiveFromDecoder() {
    int result = avcodec_receive_frame(decoder_.get(), frame_.get());
    // A damaged frame is skipped; a decoder that cannot decode at all (EINVAL: not open) fails.
    while (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF &&
           result != AVERROR(ENOMEM) && result != AVERROR(EINVAL)) {
        ++decodeErrors_;  // a damaged frame is skipped, as players do
        result = avcodec_receive_frame(decoder_.get(), frame_.get());
    }
    if (result < 0)
        return result;
    decodedAny_ = true;
    result = ConvertFrame();
    av_frame_unref(frame_.get());
    return result;
}

int FfmpegAudioStream::FeedDecoder() {
    for (;;) {
        if (inputEnded_)
            return avcodec_send_packet(decoder_.get(), nullptr) == AVERROR(ENOMEM) ? AVERROR(ENOMEM)
                                                                                   : 0;
        if (!ahead_.empty()) {
            av_packet_move_ref(packet_.get(), ahead_.front().get());
            ahead_.pop_front();
        } else if (av_read_frame(formatContext_.get(), packet_.get()) < 0) {
            // A read error ends the input like the end of the file does: keep what was decoded.
            inputEnded_ = true;
            continue;
        }
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        if (firstPacket_ < 0)
            firstPacket_ = packet_->pos;
        if (lacedTimesMadeUp_) {
            constexpr std::size_t kMostKept = 64;
            const std::int64_t place = packet_->pos;
            if (place >= 0 && place == lastPacketPlace_ && packet_->dts != AV_NOPTS_VALUE)
                madeUpTimes_.push_back(packet_->dts);
            if (madeUpTimes_.size() > kMostKept)
                madeUpTimes_.pop_front();
            lastPacketPlace_ = place;
        }
        if (jumped_ && landing_ == AV_NOPTS_VALUE)
            landing_ = packet_->pos >= 0 ? packet_->pos : packet_->dts;
        const int result = avcodec_send_packet(decoder_.get(), packet_.get());
        av_packet_unref(packet_.get());
        if (result == AVERROR(ENOMEM))
            return result;
        if (result < 0) {
            ++decodeErrors_;
            continue;
        }
        return 0;
    }
}

int FfmpegAudioStream::PrepareResampler(const AVFrame& frame) {
    AVChannelLayout layout{};
    int result = av_channel_layout_copy(&layout, &frame.ch_layout);
    if (result < 0)
        return result;
    MakeLayoutKnown(layout);
    const bool same = resampler_ && frame.sample_rate == inRate_ &&
                      frame.format == inSampleFormat_ &&
                      av_channel_layout_compare(&layout, &inLayout_) == 0;
    if (same) {
        av_channel_layout_uninit(&layout);
        return 0;
    }
    av_channel_layout_uninit(&inLayout_);
    inLayout_ = layout;
    inRate_ = frame.sample_rate;
    inSampleFormat_ = frame.format;

    SwrContext* raw = nullptr;
    result = swr_alloc_set_opts2(&raw, &outLayout_, outSamples_.resamplerFormat,
                                 static_cast<int>(format_.sampleRate), &inLayout_,
                                 static_cast<AVSampleFormat>(inSampleFormat_), inRate_, 0, nullptr);
    resampler_.reset(raw);
    if (result < 0)
        return result;
    // A change of rate goes through the SoX resampler at its very high quality setting.
    if (inRate_ != static_cast<int>(format_.sampleRate)) {
        av_opt_set(raw, "resampler", "soxr", 0);
        av_opt_set_double(raw, "precision", kResamplerPrecisionBits, 0);
        // Between formats of at most 16 bits swr would resample in 16-bit integers, which soxr
        // dithers with a seed from the clock: no two runs would give the same samples. In float
        // they are the same every time, and rounded without dither like every other source.
        if (av_get_bytes_per_sample(static_cast<AVSampleFormat>(inSampleFormat_)) <= 2 &&
            av_get_bytes_per_sample(outSamples_.resamplerFormat) <= 2) {
            av_opt_set_sample_fmt(raw, "internal_sample_fmt", AV_SAMPLE_FMT_FLTP, 0);
        }
    }
    return swr_init(resampler_.get());
}

// Converts `samples` input samples (none: drains the resampler) into pending_, packing 32-bit
// samples to 24 where that is the depth. Returns the samples converted or an error.
int FfmpegAudioStream::Resample(const std::uint8_t** input, int samples) {
    const int room = swr_get_out_samples(resampler_.get(), samples);
    if (room <= 0)
        return room;
    std::uint8_t* pending = pending_.Reserve(static_cast<std::size_t>(room));
    const bool packed24 = outSamples_.bits == 24;
    if (packed24)
        wideSamples_.resize(static_cast<std::size_t>(room) * format_.channels * 4);
    std::uint8_t* out = packed24 ? wideSamples_.data() : pending;
    const int converted = swr_convert(resampler_.get(), &out, room, input, samples);
    if (converted > 0 && packed24)
        PackTo24Bits(wideSamples_.data(), static_cast<std::size_t>(converted) * format_.channels,
                     pending);
    return converted;
}

int FfmpegAudioStream::ConvertFrame() {
    FrameTimes times;
    times.pts = frame_->best_effort_timestamp;
    times.dts = frame_->pkt_dts;
    times.samples = frame_->nb_samples;
    times.rate = frame_->sample_rate;
    times.heldByResampler = resampler_ ? swr_get_delay(resampler_.get(), format_.sampleRate) : 0;
    while (!madeUpTimes_.empty() && madeUpTimes_.front() < times.dts)
        madeUpTimes_.pop_front();
    times.madeUpTime = !madeUpTimes_.empty() && madeUpTimes_.front() == times.dts;
    // A frame off the grid or the index: from the start, for good.
    if (!placement_.Place(times, pending_.Mark()))
        return RestartFromTheBeginning();
    int result = PrepareResampler(*frame_);
    if (result < 0) {
        const bool sameShape = frame_->ch_layout.nb_channels == format_.channels &&
                               frame_->sample_rate == static_cast<int>(format_.sampleRate);
        cause_ = std::to_string(frame_->ch_layout.nb_channels) + " channels at " +
                 std::to_string(frame_->sample_rate) + " Hz cannot be converted to " +
                 std::to_string(format_.bitsPerSample) +
                 (format_.formatTag == kWaveFormatIeeeFloat ? "-bit float PCM" : "-bit PCM");
        if (!sameShape) {
            cause_ += " of " + std::to_string(format_.channels) + " channels at " +
                      std::to_string(format_.sampleRate) + " Hz";
        }
        if (const std::string library = LastFfmpegCause(); !library.empty())
            cause_ += " (" + library + ")";
        return result;
    }
    const int converted =
        Resample(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
    if (converted < 0)
        return converted;
    KeepConverted(converted);
    return 0;
}

int FfmpegAudioStream::DrainResampler() {
    if (!resampler_)
        return 0;
    const int converted = Resample(nullptr, 0);
    if (converted <= 0)
        return converted;
    KeepConverted(converted);
    return 0;
}

// The reserved room now holds `count` samples that follow those placed before; those at or after
// the mark are kept.
void FfmpegAudioStream::KeepConverted(int count) {
    const std::int64_t mark = pending_.Mark();
    pending_.Hold(placement_.Advance(count, mark), static_cast<std::size_t>(count));
}

ConversionOutcome OpenAudioStream(const std::string& path, std::unique_ptr<AudioSource>& stream,
                                  int streamIndex, const std::atomic<bool>* stop,
                                  const OutputFormat& output, SeekExactness exactness) {
    ClearFfmpegCause();
    auto opened = std::make_unique<FfmpegAudioStream>();
    std::string reason;
    const std::optional<StreamError> failed =
        opened->Open(path, streamIndex, stop, output, exactness, reason);
    if (!failed) {
        stream = std::move(opened);
        return {};
    }
    const std::string cause = reason.empty() ? LastFfmpegCause() : reason;
    if (const int* code = std::get_if<int>(&*failed)) {
        return {ConversionResult::CannotOpenInput,
                FfmpegErrorText(*code) + (cause.empty() ? "" : " (" + cause + ")")};
    }
    switch (std::get<StreamFailure>(*failed)) {
        case StreamFailure::NoAudioStream:
            return {ConversionResult::NoAudioStream, {}};
        case StreamFailure::NoSuchAudioTrack:
            return {ConversionResult::NoSuchAudioTrack, {}};
        case StreamFailure::AudioNotDecodable:
            return {ConversionResult::AudioNotDecodable, cause};
        case StreamFailure::FrameTooLarge:
            break;
    }
    return {ConversionResult::FormatNotWavable, cause};
}

}  // namespace tarvex
