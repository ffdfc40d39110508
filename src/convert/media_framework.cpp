#include "convert/media_framework.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "convert/ffmpeg_input.h"
#include "convert/ffmpeg_log.h"
#include "convert/sample_index.h"
#include "convert/wav_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace tarvex {
namespace {

struct CodecContextFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct ResamplerFreer {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};

using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

constexpr AVRational kMediaTimeBase{1, static_cast<int>(kUnitsPerSecond)};
// FFmpeg's AV_TIME_BASE_Q, which is a C compound literal.
constexpr AVRational kAvTimeBase{1, AV_TIME_BASE};

// Decoding starts this long before a start mark: lossy decoders need the packets before a sample
// (transform overlap, MP3's bit reservoir) to reconstruct it exactly.
constexpr MediaTime kSeekPreroll = 2'000'000;

// The SoX resampler's "very high quality" precision.
constexpr double kResamplerPrecisionBits = 28;

// The largest channel count whose 16-bit sample frame fits the extraction buffer.
constexpr int kMaxChannels = 2500;
// Read hands out whole sample frames of at most this many bytes (the extraction buffer).
constexpr int kMaxFrameBytes = 5000;

// The stream's own failures besides FFmpeg's error codes (all negative), and the end of its
// audio; OpenAudioStream and Read turn them into results.
constexpr int kNoAudioStream = -0x54560001;
constexpr int kAudioNotDecodable = -0x54560002;
constexpr int kNoSuchAudioTrack = -0x54560003;
constexpr int kFormatNotWavable = -0x54560004;
constexpr int kEndOfAudio = 1;

// FFmpeg's words for an error code.
std::string ErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The resampler cannot remix layouts it knows only by channel count; give them the usual order.
void MakeLayoutKnown(AVChannelLayout& layout) {
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int channels = layout.nb_channels;
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, channels);
    }
}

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

// What the resampler writes and how the WAV header names it.
struct SampleLayout {
    AVSampleFormat resamplerFormat = AV_SAMPLE_FMT_S16;
    std::uint16_t bits = 16;
    std::uint16_t formatTag = kWaveFormatPcm;
};

// The layout for a depth choice. Lossless and PCM sources keep their own bits ("as the source"),
// float ones as 32-bit float; lossy decoders deliver float that only approximates the original,
// which 16 bits hold as well as any depth.
SampleLayout ChooseSampleLayout(const AVCodecContext& decoder, const AVCodecParameters& source,
                                SampleDepth depth) {
    constexpr SampleLayout kInt16{AV_SAMPLE_FMT_S16, 16, kWaveFormatPcm};
    // 24-bit samples are resampled to 32 bits and packed to three bytes afterwards.
    constexpr SampleLayout kInt24{AV_SAMPLE_FMT_S32, 24, kWaveFormatPcm};
    constexpr SampleLayout kInt32{AV_SAMPLE_FMT_S32, 32, kWaveFormatPcm};
    constexpr SampleLayout kFloat32{AV_SAMPLE_FMT_FLT, 32, kWaveFormatIeeeFloat};
    switch (depth) {
        case SampleDepth::Int16:
            return kInt16;
        case SampleDepth::Int24:
            return kInt24;
        case SampleDepth::Float32:
            return kFloat32;
        case SampleDepth::Source:
            break;
    }
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(decoder.codec_id);
    if (descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_LOSSLESS) == 0)
        return kInt16;
    const AVSampleFormat packed = av_get_packed_sample_fmt(decoder.sample_fmt);
    if (packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL)
        return kFloat32;
    // The bits that carry the signal: FLAC, ALAC and others deliver 20 or 24 of them in 32.
    int bits = decoder.bits_per_raw_sample;
    if (bits <= 0)
        bits = source.bits_per_raw_sample;
    if (bits <= 0)
        bits = av_get_bits_per_sample(decoder.codec_id);
    if (bits <= 0 && packed != AV_SAMPLE_FMT_NONE)
        bits = av_get_bytes_per_sample(packed) * 8;
    if (bits > 0 && bits <= 8)
        return {AV_SAMPLE_FMT_U8, 8, kWaveFormatPcm};
    if (bits <= 16)
        return kInt16;
    if (bits <= 24)
        return kInt24;
    return kInt32;
}

// Keeps the upper three bytes of each little-endian 32-bit sample: the 24-bit sample, truncated
// as FFmpeg's own 24-bit PCM encoder does it.
void PackTo24Bits(const std::uint8_t* wide, std::size_t samples, std::uint8_t* packed) {
    for (std::size_t i = 0; i < samples; ++i) {
        std::memcpy(packed + 3 * i, wide + 4 * i + 1, 3);
    }
}

class FfmpegAudioStream final : public AudioSource {
  public:
    ~FfmpegAudioStream() override {
        av_channel_layout_uninit(&outLayout_);
        av_channel_layout_uninit(&inLayout_);
    }

    int Open(const std::string& path, int streamIndex, const std::atomic<bool>* stop,
             const OutputFormat& output, std::string& cause);

    PcmFormat GetFormat() const override { return format_; }
    bool Seek(MediaTime position) override { return SeekTo(position) >= 0; }
    ReadResult Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) override;
    std::string FailureCause() const override { return cause_; }
    std::optional<MediaTime> StatedEnd() const override;

  private:
    int SeekTo(MediaTime position);
    int OpenDecoder();
    int RestartFromTheBeginning();
    int SeekExactly(MediaTime position, bool byIndex);
    bool PlaceExactly();
    std::optional<std::int64_t> GridSample(std::int64_t time) const;
    std::optional<std::int64_t> IndexSample(std::int64_t time) const;
    std::int64_t GridSamples(const AVStream& stream);
    int Produce();
    int ReceiveFromDecoder();
    int FeedDecoder();
    int ConvertFrame();
    int DrainResampler();
    int PrepareResampler(const AVFrame& frame);
    int Resample(const std::uint8_t** input, int samples);
    void PlaceFrame();
    void KeepFromSample(std::int64_t firstSample, int count);
    void DropPendingBefore(std::int64_t sample);
    std::uint8_t* ReservePending(int samples);
    std::int64_t SampleAt(std::int64_t pts) const;

    FormatContextPtr formatContext_;
    const AVCodec* codec_ = nullptr;
    CodecContextPtr decoder_;
    ResamplerPtr resampler_;
    PacketPtr packet_;
    FramePtr frame_;
    int streamIndex_ = -1;
    AVRational timeBase_{1, 1};
    PcmFormat format_;
    AVChannelLayout outLayout_{};
    AVChannelLayout inLayout_{};
    SampleLayout outSamples_;
    std::vector<std::uint8_t> wideSamples_;  // 32-bit samples before they are packed to 24
    int inRate_ = 0;
    int inSampleFormat_ = -1;
    MediaTime preroll_ = kSeekPreroll;

    // Media position 0 is the first sample that a decode from the start of the file delivers, or
    // the first picture when the pictures start earlier. Samples the decoder drops at the start
    // (codec delay, encoder priming) and a container's negative start times are not part of it.
    bool originKnown_ = false;
    std::int64_t originPts_ = 0;  // stream time of media position 0
    std::int64_t firstPacketPts_ = AV_NOPTS_VALUE;
    // The stream's times are coarser than a sample (Matroska and ASF count milliseconds), so a
    // time read after a seek cannot name the sample it stands for by itself: a mark is reached by
    // a seek placed on the frame grid or by the sample index, else by decoding on from the start,
    // counting the samples.
    bool coarseTimes_ = false;
    // Where the codec's frames all hold a multiple of gridSamples_ samples and a time is off by
    // less than half of that, a packet time names its exact first sample: the nearest point of the
    // grid through a frame placed by counting from the start (gridAnchorTime_ in stream time, at
    // gridAnchorSample_). A coarse-timed stream is then reached by a seek too. 0: no grid.
    std::int64_t gridSamples_ = 0;
    std::int64_t gridTolerance_ = 0;  // samples
    bool gridAnchorKnown_ = false;
    std::int64_t gridAnchorTime_ = 0;
    std::int64_t gridAnchorSample_ = 0;
    static constexpr std::int64_t kStepOfTheAnchor = -1;
    // Frames decoded since the decode from the start began; the second one anchors the grid.
    std::int64_t framesFromTheStart_ = 0;
    // The frames after a seek are being placed by the grid; a frame that disagrees with it sends
    // the decode back to the start for good.
    bool placeByGrid_ = false;
    // Codecs off the grid (Vorbis) are placed by the samples counted per packet, without decoding,
    // up to the mark: the file's index, kept for the next range. Tried once, given up for good.
    bool indexPossible_ = false;
    bool placeByIndex_ = false;
    std::shared_ptr<PacketSampleIndex> index_;
    std::int64_t anchorSamplesInIndex_ = 0;
    std::string path_;
    const std::atomic<bool>* stop_ = nullptr;
    bool gridFailed_ = false;

    // Converted samples not yet handed out, the first of them at media position pendingFirst_.
    std::vector<std::uint8_t> pending_;
    std::size_t pendingOffset_ = 0;
    std::size_t pendingSize_ = 0;
    std::int64_t pendingFirst_ = 0;
    // Silence handed out before the pending samples: the part of a range before the audio begins.
    std::int64_t silenceFrames_ = 0;

    // Sample positions are counted in output samples from media position 0.
    bool positionKnown_ = false;
    // After a seek, each frame is placed by its own time until the mark is reached: the first
    // frames out of a flushed decoder can be short of what a continuous decode gives at the same
    // time (a frame carried over from the packet before, a start delay applied again).
    bool placeByTime_ = false;
    bool outputStarted_ = false;
    // The decode runs on from the start of the file and nothing has been handed out yet.
    bool fromTheStart_ = true;
    std::int64_t nextSample_ = 0;
    std::int64_t firstWantedSample_ = 0;

    bool inputEnded_ = false;
    bool resamplerDrained_ = false;
    bool decodedAny_ = false;
    int decodeErrors_ = 0;
    int failure_ = 0;
    std::string cause_;
};

int FfmpegAudioStream::Open(const std::string& path, int streamIndex, const std::atomic<bool>* stop,
                            const OutputFormat& output, std::string& cause) {
    int result = OpenInput(path, formatContext_, stop);
    if (result < 0)
        return result;
    AVFormatContext* fc = formatContext_.get();

    if (streamIndex < 0) {
        result = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec_, 0);
    } else if (static_cast<unsigned>(streamIndex) >= fc->nb_streams ||
               fc->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        return kNoSuchAudioTrack;
    } else {
        result = streamIndex;
        codec_ = avcodec_find_decoder(fc->streams[streamIndex]->codecpar->codec_id);
    }
    if (result == AVERROR_STREAM_NOT_FOUND)
        return kNoAudioStream;
    if (result < 0 || codec_ == nullptr)
        return kAudioNotDecodable;
    streamIndex_ = result;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        if (static_cast<int>(i) != streamIndex_)
            fc->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVStream* stream = fc->streams[streamIndex_];
    timeBase_ = stream->time_base;

    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_)
        return AVERROR(ENOMEM);
    result = OpenDecoder();
    if (result < 0)
        return result;

    if (decoder_->ch_layout.nb_channels <= 0 || decoder_->ch_layout.nb_channels > kMaxChannels ||
        decoder_->sample_rate <= 0) {
        return kAudioNotDecodable;
    }
    const int channels = output.channels > 0 ? output.channels : decoder_->ch_layout.nb_channels;
    const int rate = output.sampleRate > 0 ? output.sampleRate : decoder_->sample_rate;
    outSamples_ = ChooseSampleLayout(*decoder_, *stream->codecpar, output.depth);
    if (auto problem = WavFormatProblem(channels, rate, outSamples_.bits)) {
        cause = std::move(*problem);
        return kFormatNotWavable;
    }
    if (channels * (outSamples_.bits / 8) > kMaxFrameBytes) {
        cause = std::to_string(channels) + " channels of " + std::to_string(outSamples_.bits) +
                " bits make sample frames larger than the conversion's buffer of " +
                std::to_string(kMaxFrameBytes) + " bytes";
        return kFormatNotWavable;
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

    coarseTimes_ = static_cast<std::int64_t>(timeBase_.num) * rate > timeBase_.den;
    if (coarseTimes_)
        gridSamples_ = GridSamples(*stream);
    indexPossible_ = coarseTimes_;
    path_ = path;
    stop_ = stop;
    if (stream->codecpar->seek_preroll > 0) {
        preroll_ = std::max(
            preroll_,
            av_rescale(stream->codecpar->seek_preroll, kUnitsPerSecond,
                       stream->codecpar->sample_rate > 0 ? stream->codecpar->sample_rate : rate));
    }

    // The origin is where a decode from the start begins to deliver: decode up to the first frame.
    // Its samples stay pending for a conversion from the start; a failure shows in Read.
    if (const int first = Produce(); first < 0) {
        failure_ = first;
        if (cause_.empty())
            cause_ = LastFfmpegCause();
    }
    if (!originKnown_) {
        originKnown_ = true;
        originPts_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    }
    return failure_ == AVERROR(ENOMEM) ? failure_ : 0;
}

int FfmpegAudioStream::OpenDecoder() {
    decoder_.reset(avcodec_alloc_context3(codec_));
    if (!decoder_)
        return AVERROR(ENOMEM);
    const int result = avcodec_parameters_to_context(
        decoder_.get(), formatContext_->streams[streamIndex_]->codecpar);
    if (result < 0)
        return result;
    decoder_->pkt_timebase = timeBase_;
    if (avcodec_open2(decoder_.get(), codec_, nullptr) < 0)
        return kAudioNotDecodable;
    return 0;
}

// Media position of a stream time, to the nearest sample.
std::int64_t FfmpegAudioStream::SampleAt(std::int64_t pts) const {
    return av_rescale_q_rnd(pts - originPts_, timeBase_,
                            AVRational{1, static_cast<int>(format_.sampleRate)}, AV_ROUND_NEAR_INF);
}

int FfmpegAudioStream::SeekTo(MediaTime position) {
    position = std::max<MediaTime>(position, 0);
    firstWantedSample_ =
        av_rescale_rnd(position, format_.sampleRate, kUnitsPerSecond, AV_ROUND_DOWN);
    outputStarted_ = false;
    silenceFrames_ = 0;
    const std::int64_t readFrom = pendingSize_ > 0 || !positionKnown_ ? pendingFirst_ : nextSample_;
    const std::int64_t prerollSamples = av_rescale(preroll_, format_.sampleRate, kUnitsPerSecond);
    const bool byGrid = coarseTimes_ && gridSamples_ != 0 && !gridFailed_;
    const bool byIndex = coarseTimes_ && !byGrid && indexPossible_;

    // Nothing handed out yet and the mark lies before the first sample (the pictures start
    // earlier): the range starts with the silence before the audio begins.
    if (fromTheStart_ && positionKnown_ && firstWantedSample_ < readFrom) {
        silenceFrames_ = readFrom - firstWantedSample_;
        outputStarted_ = true;
        return 0;
    }
    // Close ahead, or the times cannot place a sample: decode on to the mark, dropping the samples
    // before it.
    if (positionKnown_ && firstWantedSample_ >= readFrom &&
        ((coarseTimes_ && !byGrid && !byIndex) ||
         firstWantedSample_ - readFrom <= prerollSamples)) {
        DropPendingBefore(firstWantedSample_);
        outputStarted_ = pendingSize_ > 0;
        return 0;
    }
    if (byGrid || byIndex)
        return SeekExactly(position, byIndex);
    if (coarseTimes_)
        return RestartFromTheBeginning();

    const MediaTime from = std::max<MediaTime>(position - preroll_, 0);
    const std::int64_t target = originPts_ + av_rescale_q(from, kMediaTimeBase, timeBase_);
    // max_ts = target: land at or before the mark; the samples up to it are decoded and dropped.
    const int result =
        avformat_seek_file(formatContext_.get(), streamIndex_, INT64_MIN, target, target, 0);
    if (result < 0)
        return result;  // decoding goes on from here, still dropping up to the mark
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();
    pendingSize_ = 0;
    positionKnown_ = false;
    placeByTime_ = true;
    fromTheStart_ = false;
    inputEnded_ = false;
    resamplerDrained_ = false;
    return 0;
}

// Decodes again from the first packet with a new decoder, in the state of a decode from the start.
int FfmpegAudioStream::RestartFromTheBeginning() {
    const std::int64_t first = firstPacketPts_ != AV_NOPTS_VALUE ? firstPacketPts_ : originPts_;
    int result = avformat_seek_file(formatContext_.get(), streamIndex_, INT64_MIN, first, first, 0);
    if (result < 0)
        return result;
    result = OpenDecoder();
    if (result < 0)
        return result;
    resampler_.reset();
    pendingSize_ = 0;
    positionKnown_ = false;
    placeByTime_ = false;
    placeByGrid_ = false;
    placeByIndex_ = false;
    fromTheStart_ = true;
    framesFromTheStart_ = 0;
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
int FfmpegAudioStream::SeekExactly(MediaTime position, bool byIndex) {
    // The anchor is the second frame of the decode from the start (the first may be cut short),
    // decoded here when only the first one was, and kept whole for the moment.
    if (!gridAnchorKnown_ && framesFromTheStart_ == 1 && !placeByTime_) {
        const std::int64_t wanted = firstWantedSample_;
        firstWantedSample_ = 0;
        outputStarted_ = true;
        const int result = Produce();
        firstWantedSample_ = wanted;
        outputStarted_ = false;
        silenceFrames_ = 0;
        if (result < 0)
            return result;
    }
    if (!gridAnchorKnown_ || (!byIndex && gridSamples_ <= 0)) {
        gridFailed_ = true;
        return RestartFromTheBeginning();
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
            return RestartFromTheBeginning();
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
        return RestartFromTheBeginning();
    avcodec_flush_buffers(decoder_.get());
    resampler_.reset();
    pendingSize_ = 0;
    positionKnown_ = false;
    placeByTime_ = true;
    placeByGrid_ = !byIndex;
    placeByIndex_ = byIndex;
    fromTheStart_ = false;
    inputEnded_ = false;
    resamplerDrained_ = false;
    return 0;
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
    if (!positionKnown_ && sample > firstWantedSample_)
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

ReadResult FfmpegAudioStream::Read(std::uint8_t* buffer, std::size_t capacity,
                                   std::size_t* filled) {
    const std::size_t frameBytes = format_.blockAlign;
    capacity -= capacity % frameBytes;
    std::size_t done = 0;
    *filled = 0;
    while (done < capacity) {
        if (silenceFrames_ > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(
                static_cast<std::int64_t>((capacity - done) / frameBytes), silenceFrames_));
            std::memset(buffer + done, 0, n * frameBytes);
            silenceFrames_ -= static_cast<std::int64_t>(n);
            done += n * frameBytes;
            continue;
        }
        if (pendingSize_ == 0) {
            if (failure_ < 0)
                break;
            const int result = Produce();
            if (result == kEndOfAudio)
                break;
            if (result < 0) {
                failure_ = result;  // reported once what was decoded before it is handed out
                if (cause_.empty())
                    cause_ = LastFfmpegCause();
                break;
            }
            continue;  // the frame may have begun with silence
        }
        const std::size_t n = std::min(capacity - done, pendingSize_);
        std::memcpy(buffer + done, pending_.data() + pendingOffset_, n);
        pendingOffset_ += n;
        pendingSize_ -= n;
        pendingFirst_ += static_cast<std::int64_t>(n / frameBytes);
        done += n;
    }
    *filled = done;
    if (done > 0) {
        fromTheStart_ = false;
        return ReadResult::Data;
    }
    return failure_ < 0 ? ReadResult::Failed : ReadResult::End;
}

// Leaves the next converted samples in pending_. Returns 0, kEndOfAudio or an error.
int FfmpegAudioStream::Produce() {
    for (;;) {
        int result = ReceiveFromDecoder();
        if (result == 0 && (pendingSize_ > 0 || silenceFrames_ > 0))
            return 0;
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
            if (pendingSize_ > 0)
                return 0;
        }
        // Every packet was rejected: the stream exists but its audio cannot be decoded.
        if (!decodedAny_ && decodeErrors_ > 0)
            return kAudioNotDecodable;
        return kEndOfAudio;
    }
}

// Returns 0 after a frame was converted (pending_ may still be empty when the whole frame lies
// before the start mark), AVERROR(EAGAIN) when the decoder needs a packet, AVERROR_EOF at its end.
int FfmpegAudioStream::ReceiveFromDecoder() {
    int result = avcodec_receive_frame(decoder_.get(), frame_.get());
    while (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF &&
           result != AVERROR(ENOMEM)) {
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
        // A read error ends the input like the end of the file does: keep what was decoded.
        if (av_read_frame(formatContext_.get(), packet_.get()) < 0) {
            inputEnded_ = true;
            continue;
        }
        if (packet_->stream_index != streamIndex_) {
            av_packet_unref(packet_.get());
            continue;
        }
        if (!originKnown_ && firstPacketPts_ == AV_NOPTS_VALUE)
            firstPacketPts_ = packet_->pts;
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

std::uint8_t* FfmpegAudioStream::ReservePending(int samples) {
    const std::size_t bytes = static_cast<std::size_t>(samples) * format_.blockAlign;
    if (pending_.size() < bytes)
        pending_.resize(bytes);
    return pending_.data();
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
    std::uint8_t* pending = ReservePending(room);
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
        positionKnown_ = true;
        return;
    }
    if ((!positionKnown_ || placeByTime_) && pts != AV_NOPTS_VALUE) {
        // A resampler changing the rate still holds samples of the frames before this one; they
        // come out first.
        const std::int64_t held =
            resampler_ ? swr_get_delay(resampler_.get(), format_.sampleRate) : 0;
        nextSample_ = SampleAt(pts) - held;
        positionKnown_ = true;
    } else if (!positionKnown_) {
        nextSample_ = firstWantedSample_;
        positionKnown_ = true;
    }
}

int FfmpegAudioStream::ConvertFrame() {
    const bool exactly = placeByGrid_ || placeByIndex_;
    if (exactly && placeByTime_ && !PlaceExactly()) {
        if (placeByIndex_)
            indexPossible_ = false;
        else
            gridFailed_ = true;
        return RestartFromTheBeginning();
    }
    if (!exactly || !placeByTime_)
        PlaceFrame();
    if (!exactly && !placeByTime_ && ++framesFromTheStart_ == 2 && !gridAnchorKnown_ &&
        frame_->pkt_dts != AV_NOPTS_VALUE) {
        if (gridSamples_ == kStepOfTheAnchor) {
            gridSamples_ = frame_->nb_samples;
            if (gridTolerance_ >= gridSamples_ / 2)
                gridSamples_ = 0;
        }
        gridAnchorKnown_ = true;
        gridAnchorTime_ = frame_->pkt_dts;
        gridAnchorSample_ = nextSample_;
    }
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
    KeepFromSample(nextSample_, converted);
    return 0;
}

int FfmpegAudioStream::DrainResampler() {
    if (!resampler_)
        return 0;
    const int converted = Resample(nullptr, 0);
    if (converted <= 0)
        return converted;
    KeepFromSample(nextSample_, converted);
    return 0;
}

// pending_ now holds `count` samples starting at `firstSample`; keep those at or after the mark.
void FfmpegAudioStream::KeepFromSample(std::int64_t firstSample, int count) {
    nextSample_ = firstSample + count;
    pendingFirst_ = firstSample;
    pendingOffset_ = 0;
    pendingSize_ = static_cast<std::size_t>(count) * format_.blockAlign;
    // The first samples after the mark start later than it: the audio has not begun yet there.
    if (!outputStarted_ && firstSample > firstWantedSample_) {
        silenceFrames_ = firstSample - firstWantedSample_;
        outputStarted_ = true;
    }
    DropPendingBefore(firstWantedSample_);
    if (pendingSize_ > 0)
        outputStarted_ = true;
    if (nextSample_ > firstWantedSample_)
        placeByTime_ = false;
}

void FfmpegAudioStream::DropPendingBefore(std::int64_t sample) {
    const std::int64_t frames = static_cast<std::int64_t>(pendingSize_ / format_.blockAlign);
    const std::int64_t skip = std::clamp<std::int64_t>(sample - pendingFirst_, 0, frames);
    pendingOffset_ += static_cast<std::size_t>(skip) * format_.blockAlign;
    pendingSize_ -= static_cast<std::size_t>(skip) * format_.blockAlign;
    pendingFirst_ += skip;
}
}  // namespace

std::optional<MediaTime> FfmpegAudioStream::StatedEnd() const {
    // A length estimated from the bit rate (MP3 without a header that counts its frames) is
    // no promise.
    const AVFormatContext* fc = formatContext_.get();
    if (fc == nullptr || streamIndex_ < 0 ||
        fc->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        return std::nullopt;
    }
    const AVStream* stream = fc->streams[streamIndex_];
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
        return std::nullopt;
    const std::int64_t first = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return av_rescale_q(first + stream->duration - (originKnown_ ? originPts_ : first), timeBase_,
                        kMediaTimeBase);
}

ConversionOutcome OpenAudioStream(const std::string& path, std::unique_ptr<AudioSource>& stream,
                                  int streamIndex, const std::atomic<bool>* stop,
                                  const OutputFormat& output) {
    ClearFfmpegCause();
    auto opened = std::make_unique<FfmpegAudioStream>();
    std::string reason;
    const int result = opened->Open(path, streamIndex, stop, output, reason);
    if (result >= 0) {
        stream = std::move(opened);
        return {};
    }
    const std::string cause = reason.empty() ? LastFfmpegCause() : reason;
    switch (result) {
        case kNoAudioStream:
            return {ConversionResult::NoAudioStream, {}};
        case kNoSuchAudioTrack:
            return {ConversionResult::NoSuchAudioTrack, {}};
        case kAudioNotDecodable:
            return {ConversionResult::AudioNotDecodable, cause};
        case kFormatNotWavable:
            return {ConversionResult::FormatNotWavable, cause};
        default:
            return {ConversionResult::CannotOpenInput,
                    ErrorText(result) + (cause.empty() ? "" : " (" + cause + ")")};
    }
}

namespace {

// The key matches without regard to case. A missing tag and an empty one both come back as an
// empty string.
std::string Tag(const AVStream& stream, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(stream.metadata, key, nullptr, 0);
    return entry != nullptr ? std::string(entry->value) : std::string();
}

void ReadAudioTracks(AVFormatContext& fc, std::vector<AudioTrackInfo>& tracks,
                     int& defaultStreamIndex) {
    tracks.clear();
    for (unsigned i = 0; i < fc.nb_streams; ++i) {
        const AVStream* stream = fc.streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AudioTrackInfo track;
        // The index counts all of the container's streams, not just the audio ones: with video at
        // 0 and sound at 1, the first track gets 1.
        track.streamIndex = static_cast<int>(i);
        track.language = Tag(*stream, "language");
        track.title = Tag(*stream, "title");
        track.codec = avcodec_get_name(parameters->codec_id);
        track.channels = parameters->ch_layout.nb_channels;
        track.sampleRate = parameters->sample_rate;
        tracks.push_back(std::move(track));
    }
    // The same choice as OpenAudioStream's default.
    const AVCodec* codec = nullptr;
    // Asking for the codec makes FFmpeg pass over streams it has no decoder for, so the default
    // can be -1 although tracks were listed.
    const int best = av_find_best_stream(&fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    defaultStreamIndex = best >= 0 ? best : -1;
}

std::optional<MediaTime> ReadDuration(AVFormatContext& fc);

}  // namespace

ConversionOutcome ListAudioTracks(const std::string& path, std::vector<AudioTrackInfo>& tracks,
                                  int& defaultStreamIndex) {
    tracks.clear();
    defaultStreamIndex = -1;
    FormatContextPtr context;
    if (const int result = OpenInput(path, context, nullptr); result < 0)
        return {ConversionResult::CannotOpenInput, ErrorText(result)};
    ReadAudioTracks(*context, tracks, defaultStreamIndex);
    return {};
}

ConversionOutcome ProbeMedia(const std::string& path, MediaProbe& probe,
                             const std::atomic<bool>* stop) {
    probe = {};
    FormatContextPtr context;
    if (const int result = OpenInput(path, context, stop); result < 0)
        return {ConversionResult::CannotOpenInput, ErrorText(result)};
    ReadAudioTracks(*context, probe.tracks, probe.defaultStreamIndex);
    probe.duration = ReadDuration(*context);
    return {};
}

ConversionOutcome ListChapters(const std::string& path, std::vector<Chapter>& chapters) {
    chapters.clear();
    FormatContextPtr context;
    if (const int result = OpenInput(path, context, nullptr); result < 0)
        return {ConversionResult::CannotOpenInput, ErrorText(result)};
    // Chapter times count from the container's start, media times from the file's first sample.
    const std::int64_t origin = context->start_time != AV_NOPTS_VALUE
                                    ? av_rescale_q(context->start_time, kAvTimeBase, kMediaTimeBase)
                                    : 0;
    for (unsigned i = 0; i < context->nb_chapters; ++i) {
        const AVChapter* chapter = context->chapters[i];
        const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
        chapters.push_back(
            {av_rescale_q(chapter->start, chapter->time_base, kMediaTimeBase) - origin,
             av_rescale_q(chapter->end, chapter->time_base, kMediaTimeBase) - origin,
             title != nullptr ? title->value : ""});
    }
    return {};
}

namespace {

// The span of the packet times of the sound and pictures, read to the end of the file without
// decoding, for a container whose header states no duration (Matroska written to a pipe, a
// recording stopped abruptly). AV_NOPTS_VALUE when no packet has a time.
std::int64_t DurationFromPackets(AVFormatContext& fc) {
    for (unsigned i = 0; i < fc.nb_streams; ++i) {
        const AVMediaType type = fc.streams[i]->codecpar->codec_type;
        // A late subtitle or data packet would otherwise stretch the span.
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
            fc.streams[i]->discard = AVDISCARD_ALL;
    }
    std::int64_t first = AV_NOPTS_VALUE;
    std::int64_t last = AV_NOPTS_VALUE;
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return AV_NOPTS_VALUE;
    while (av_read_frame(&fc, packet.get()) >= 0) {
        const AVStream* stream = fc.streams[packet->stream_index];
        const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // Discarding is a request to the demuxer, so packets of such streams are filtered here as
        // well.
        if (stream->discard != AVDISCARD_ALL && time != AV_NOPTS_VALUE) {
            const std::int64_t start = av_rescale_q(time, stream->time_base, kAvTimeBase);
            const std::int64_t end = av_rescale_q(
                time + std::max<std::int64_t>(packet->duration, 0), stream->time_base, kAvTimeBase);
            // Packets come in decoding order, where picture times can step back, so the span needs
            // a minimum and a maximum rather than the first and last packet.
            first = first == AV_NOPTS_VALUE ? start : std::min(first, start);
            last = last == AV_NOPTS_VALUE ? end : std::max(last, end);
        }
        // The packet is reused, and av_read_frame does not release what it held before.
        av_packet_unref(packet.get());
    }
    if (first == AV_NOPTS_VALUE)
        return AV_NOPTS_VALUE;
    return last - first;
}

std::optional<MediaTime> ReadDuration(AVFormatContext& fc) {
    std::int64_t longest = fc.duration;  // AV_TIME_BASE units
    bool hasMedia = false;
    for (unsigned i = 0; i < fc.nb_streams; ++i) {
        const AVStream* stream = fc.streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO)
            continue;
        hasMedia = true;
        if (fc.duration == AV_NOPTS_VALUE && stream->duration != AV_NOPTS_VALUE) {
            // AV_NOPTS_VALUE is the lowest 64-bit value, so the first stated stream duration
            // replaces it. Streams of 59.9 s and 60 s give 60,000,000.
            longest =
                std::max(longest, av_rescale_q(stream->duration, stream->time_base, kAvTimeBase));
        }
    }
    // The costly last resort, reached when neither container nor streams state a duration.
    if (hasMedia && longest == AV_NOPTS_VALUE)
        longest = DurationFromPackets(fc);
    if (!hasMedia || longest == AV_NOPTS_VALUE || longest <= 0)
        return std::nullopt;
    return av_rescale_q(longest, kAvTimeBase, kMediaTimeBase);
}

}  // namespace

// A file that cannot be opened and one without a known duration both give none.
std::optional<MediaTime> ProbeMediaDuration(const std::string& path,
                                            const std::atomic<bool>* stop) {
    FormatContextPtr context;
    if (OpenInput(path, context, stop) < 0)
        return std::nullopt;
    return ReadDuration(*context);
}

}  // namespace tarvex
