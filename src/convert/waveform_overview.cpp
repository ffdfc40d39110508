/*
 * Gives a rough picture of a whole sound early, by decoding short stretches spread over its length
 * instead of all of it, and fills display columns from that where exact peaks are still missing.
 * ComputeWaveformOverview drives the work: StretchReader seeks to the middle of a span and decodes
 * a little, then SetPoint spreads the peak over neighbours not decoded yet, so one success already
 * covers the full length. Reset must size the spans before SetPoint can store anything. One mutex
 * guards the overview's state, so one thread can draw from it while another fills it.
 */
#include "convert/waveform_overview.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <limits>

#include "convert/ffmpeg_input.h"
#include "convert/sample_time.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tarvex {
namespace {

void Widen(PeakPair& into, PeakPair peak) {
    into.low = std::min(into.low, peak.low);
    into.high = std::max(into.high, peak.high);
}

// The start value for Widen, with low 32767 above high -32768, so the first real peak replaces
// both ends. While low stays above high nothing was added, which is how PeakNear tells "no sound
// decoded" from silence (0, 0).
constexpr PeakPair kEmptyPeak{std::numeric_limits<std::int16_t>::max(),
                              std::numeric_limits<std::int16_t>::min()};

// The points of the first round: the whole sound shows something once they are in.
constexpr int kFirstRound = 32;
// Decoded at each point: about a tenth of a second.
constexpr int kStretchFrames = 4096;
// Packets of the stream read at one point before it is given up (a stream with gaps).
constexpr int kMostPacketsAtAPoint = 64;

// `step` with its bits reversed among kPoints: 0, 256, 128, 384, 64, ... each round halving the
// spaces left by those before.
int CoarseFirst(int step) {
    // The lowest bit of the step becomes the highest of the point: with 512 points, step 3 (bits 1
    // and 2) gives 256 + 128 = 384. The first 32 steps therefore land on the multiples of 16, and
    // stopping after them still leaves an even cover.
    int reversed = 0;
    for (int bit = 1, mirror = WaveformOverview::kPoints / 2; mirror > 0; bit <<= 1, mirror >>= 1) {
        if ((step & bit) != 0)
            reversed |= mirror;
    }
    return reversed;
}
static_assert((WaveformOverview::kPoints & (WaveformOverview::kPoints - 1)) == 0,
              "the coarse-first order needs a power of two");

// The FFmpeg side: the stream's decoder and a converter to 16 bits at its own rate and channels.
class StretchReader {
  public:
    StretchReader() = default;
    StretchReader(const StretchReader&) = delete;
    StretchReader& operator=(const StretchReader&) = delete;
    // The layout can own memory for a custom channel order, and it is a plain C struct that no
    // smart pointer frees. A copied reader would free it twice, hence the deleted copies.
    ~StretchReader() { av_channel_layout_uninit(&convertedLayout_); }

    // Must return true before SampleRate or PeakNear is called, as both use the decoder made here.
    // A negative `streamIndex` picks the best audio stream; another index has to name an existing
    // audio stream.
    bool Open(const std::string& path, int streamIndex, const std::atomic<bool>& stop) {
        // A pipe is not even opened: what this reader took from it, the full decode would miss.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            return false;
        if (OpenInput(path, input_, &stop) < 0)
            return false;
        AVFormatContext* fc = input_.get();
        // A file FFmpeg reads as a stream: no seek can reach the points.
        if (fc->pb == nullptr || (fc->pb->seekable & AVIO_SEEKABLE_NORMAL) == 0)
            return false;
        const AVCodec* codec = nullptr;
        if (streamIndex < 0) {
            streamIndex = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
            if (streamIndex < 0)
                return false;
        } else if (static_cast<unsigned>(streamIndex) >= fc->nb_streams ||
                   fc->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            return false;
        } else {
            codec = avcodec_find_decoder(fc->streams[streamIndex]->codecpar->codec_id);
        }
        if (codec == nullptr)
            return false;
        stream_ = fc->streams[streamIndex];
        // Has the demuxer drop the packets of the other streams where it can, so that less is read
        // at each point. PeakNear still checks the stream index of each packet.
        for (unsigned i = 0; i < fc->nb_streams; ++i) {
            if (static_cast<int>(i) != streamIndex)
                fc->streams[i]->discard = AVDISCARD_ALL;
        }
        decoder_.reset(avcodec_alloc_context3(codec));
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!decoder_ || !packet_ || !frame_ ||
            avcodec_parameters_to_context(decoder_.get(), stream_->codecpar) < 0) {
            return false;
        }
        // One thread: the full decode beside it needs the cores more.
        decoder_->thread_count = 1;
        // A rate of 0 is refused here because the overview hands it on for turning frames into
        // times.
        return avcodec_open2(decoder_.get(), codec, nullptr) >= 0 && decoder_->sample_rate > 0;
    }

    std::uint32_t SampleRate() const { return static_cast<std::uint32_t>(decoder_->sample_rate); }

    // The peak of about kStretchFrames frames from near `position`; none where nothing decodes.
    // False when the seek itself fails.
    bool PeakNear(MediaTime position, std::optional<PeakPair>& peak) {
        peak.reset();
        // By the file's default stream, the pictures where there are any: Matroska indexes only
        // them, and a seek by the sound's own times there reads its way through the file.
        const std::int64_t target = av_rescale_q(position, kMediaTimeBase, kAvTimeBase);
        // Backward first, to land on a key frame at or before the target; the second try accepts a
        // later one, for instance when no indexed position precedes the target.
        if (av_seek_frame(input_.get(), -1, target, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(input_.get(), -1, target, 0) < 0) {
            return false;
        }
        // After a seek the decoder still holds frames and prediction state of the previous point,
        // which would leak into this point's peak.
        avcodec_flush_buffers(decoder_.get());
        PeakPair widest = kEmptyPeak;
        int frames = 0;
        for (int packets = 0; packets < kMostPacketsAtAPoint && frames < kStretchFrames;) {
            if (av_read_frame(input_.get(), packet_.get()) < 0)
                break;
            // Taken before av_packet_unref, which resets the packet's fields, its stream index
            // included.
            const bool ours = packet_->stream_index == stream_->index;
            const int sent = ours ? avcodec_send_packet(decoder_.get(), packet_.get()) : -1;
            av_packet_unref(packet_.get());
            if (!ours)
                continue;
            // Counted even when the decoder rejects the packet, so a damaged stretch ends after
            // kMostPacketsAtAPoint packets. Packets of other streams do not count.
            ++packets;
            if (sent < 0)
                continue;
            // Takes out every frame that is ready, so the decoder has room for the next packet.
            // One packet can carry the count past kStretchFrames; the surplus still enters the
            // peak.
            while (avcodec_receive_frame(decoder_.get(), frame_.get()) >= 0) {
                if (const std::optional<PeakPair> own = FramePeak())
                    Widen(widest, *own);
                frames += frame_->nb_samples;
                av_frame_unref(frame_.get());
            }
        }
        if (widest.low <= widest.high)
            peak = widest;
        // The end of the file or a read error also ends up here: that point merely has no peak,
        // and the caller goes on with the next one.
        return true;
    }

  private:
    // The decoded frame as 16-bit samples, as the peaks take them.
    std::optional<PeakPair> FramePeak() {
        AVFrame& frame = *frame_;
        if (frame.nb_samples <= 0 || frame.ch_layout.nb_channels <= 0)
            return std::nullopt;
        // Format, layout or rate can change in mid-stream, and a converter set up for the old ones
        // would misread the new frame's planes.
        if (!converter_ || frame.format != convertedFormat_ ||
            av_channel_layout_compare(&frame.ch_layout, &convertedLayout_) != 0 ||
            frame.sample_rate != convertedRate_) {
            SwrContext* raw = nullptr;
            if (swr_alloc_set_opts2(&raw, &frame.ch_layout, AV_SAMPLE_FMT_S16, frame.sample_rate,
                                    &frame.ch_layout, static_cast<AVSampleFormat>(frame.format),
                                    frame.sample_rate, 0, nullptr) < 0) {
                return std::nullopt;
            }
            converter_.reset(raw);
            if (swr_init(raw) < 0) {
                // Dropping the converter makes the next frame build a new one, instead of using
                // one that never initialised.
                converter_.reset();
                return std::nullopt;
            }
            convertedFormat_ = frame.format;
            convertedRate_ = frame.sample_rate;
            av_channel_layout_uninit(&convertedLayout_);
            av_channel_layout_copy(&convertedLayout_, &frame.ch_layout);
        }
        // The rate stays the same, so the output has as many frames as the input: 1024 stereo
        // frames need 2048 samples. The 16-bit format is interleaved, which is why a single output
        // pointer is enough below.
        samples_.resize(static_cast<std::size_t>(frame.nb_samples) *
                        static_cast<std::size_t>(frame.ch_layout.nb_channels));
        auto* out = reinterpret_cast<std::uint8_t*>(samples_.data());
        const int converted =
            swr_convert(converter_.get(), &out, frame.nb_samples,
                        const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
        if (converted <= 0)
            return std::nullopt;
        // swr_convert returns frames per channel, so the end lies that count times the channels
        // further on. The peak is then one pair over all channels together.
        const auto end = samples_.begin() + static_cast<std::ptrdiff_t>(converted) *
                                                frame.ch_layout.nb_channels;
        const auto [low, high] = std::minmax_element(samples_.begin(), end);
        return PeakPair{*low, *high};
    }

    FormatContextPtr input_;
    // Owned by `input_` and valid only as long as it is.
    AVStream* stream_ = nullptr;
    CodecContextPtr decoder_;
    PacketPtr packet_;
    FramePtr frame_;
    ResamplerPtr converter_;
    int convertedFormat_ = -1;
    int convertedRate_ = 0;
    AVChannelLayout convertedLayout_{};
    std::vector<std::int16_t> samples_;
};

}  // namespace

void WaveformOverview::Reset(std::uint32_t sampleRate, MediaTime duration) {
    const std::lock_guard lock(mutex_);
    sampleRate_ = sampleRate;
    duration_ = std::max<MediaTime>(duration, 0);
    // One span per point, set to zero. They count as unknown until `pointsDecoded_` rises, so
    // PeakOver returns nothing rather than silence.
    spans_.assign(kPoints, PeakPair{});
    decoded_.assign(kPoints, false);
    pointsDecoded_ = 0;
}

std::uint32_t WaveformOverview::SampleRate() const {
    const std::lock_guard lock(mutex_);
    return sampleRate_;
}

MediaTime WaveformOverview::Duration() const {
    const std::lock_guard lock(mutex_);
    return duration_;
}

int WaveformOverview::PointsDecoded() const {
    const std::lock_guard lock(mutex_);
    return pointsDecoded_;
}

// A single decoded point is enough, since SetPoint copies its peak to all the others.
bool WaveformOverview::SpansTheSound() const {
    const std::lock_guard lock(mutex_);
    return pointsDecoded_ > 0 && duration_ > 0;
}

MediaTime WaveformOverview::SpanStart(int point) const {
    const std::lock_guard lock(mutex_);
    return SpanStartLocked(point);
}

// The caller holds `mutex_`. Equals duration * point / kPoints rounded down, but splitting off the
// remainder keeps the product small enough not to overflow: for a duration of 1000 and point 3 of
// 512 it is 1 * 3 + 488 * 3 / 512 = 5.
MediaTime WaveformOverview::SpanStartLocked(int point) const {
    return duration_ / kPoints * point + duration_ % kPoints * point / kPoints;
}

// In coarse order point 0 first fills all 512 spans, then 256 takes over 256 to 511, then 128
// takes 128 to 255. Had point 0 given no peak, 256 would fill both sides and 128 would later
// replace 0 to 255.
void WaveformOverview::SetPoint(int point, PeakPair peak) {
    const std::lock_guard lock(mutex_);
    if (point < 0 || point >= kPoints || decoded_.empty())
        return;
    const auto at = static_cast<std::size_t>(point);
    // A point set again replaces its peak but is counted once.
    if (!decoded_[at])
        ++pointsDecoded_;
    decoded_[at] = true;
    spans_[at] = peak;
    // The spans after it up to the next decoded one show it; so do those before it while no
    // point before it is decoded.
    for (std::size_t next = at + 1; next < spans_.size() && !decoded_[next]; ++next)
        spans_[next] = peak;
    if (std::find(decoded_.begin(), decoded_.begin() + static_cast<std::ptrdiff_t>(at), true) ==
        decoded_.begin() + static_cast<std::ptrdiff_t>(at)) {
        std::fill(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(at), peak);
    }
}

std::optional<PeakPair> WaveformOverview::PeakOver(MediaTime first, MediaTime end) const {
    const std::lock_guard lock(mutex_);
    return PeakOverLocked(first, end);
}

std::optional<PeakPair> WaveformOverview::PeakOverLocked(MediaTime first, MediaTime end) const {
    first = std::max<MediaTime>(first, 0);
    end = std::min(end, duration_);
    // Past this check the duration is above 0, because 0 <= first < end <= duration, so the
    // division below has a valid divisor.
    if (pointsDecoded_ == 0 || first >= end)
        return std::nullopt;
    // The last span that begins at or before `first`, and those after it that begin before `end`.
    int point = std::clamp(static_cast<int>(static_cast<double>(first) / static_cast<double>(duration_) * kPoints), 0, kPoints - 1);
    // The estimate in floating point can be a span off, so both loops settle it against the exact
    // integer starts. In a sound shorter than kPoints units several spans share a start, and the
    // second loop then picks the last of them.
    while (point > 0 && SpanStartLocked(point) > first)
        --point;
    while (point + 1 < kPoints && SpanStartLocked(point + 1) <= first)
        ++point;
    PeakPair peak = kEmptyPeak;
    // Runs at least once, as the chosen span begins at or before `first`, which is before `end`;
    // the empty start value is therefore not returned.
    for (; point < kPoints && SpanStartLocked(point) < end; ++point)
        Widen(peak, spans_[static_cast<std::size_t>(point)]);
    return peak;
}

// Returns true once any point was decoded, even if `stop`, the budget or a failed seek ended the
// work early; what was gathered stays in `overview`. `grew` may be empty and is called on this
// thread, with no lock of the overview held.
bool ComputeWaveformOverview(const std::string& path, int streamIndex, MediaTime duration,
                             const std::atomic<bool>& stop, WaveformOverview& overview,
                             const std::function<void()>& grew,
                             std::chrono::milliseconds budget) {
    const auto began = std::chrono::steady_clock::now();
    // Clears the previous sound's peaks first, so a failure below does not leave them on show.
    overview.Reset();
    if (duration < kShortestOverview)
        return false;
    StretchReader reader;
    if (!reader.Open(path, streamIndex, stop))
        return false;
    overview.Reset(reader.SampleRate(), duration);
    constexpr int kPoints = WaveformOverview::kPoints;
    int told = 0;
    for (int step = 0; step < kPoints; ++step) {
        // The budget is not checked at step 0, so a slow open still leaves time for one point.
        if (stop || (step > 0 && std::chrono::steady_clock::now() - began > budget))
            break;
        const int point = CoarseFirst(step);
        // The middle of the span.
        const MediaTime middle = (overview.SpanStart(point) + (point + 1 < kPoints
                                                                   ? overview.SpanStart(point + 1)
                                                                   : duration)) /
                                 2;
        std::optional<PeakPair> peak;
        if (!reader.PeakNear(middle, peak))
            break;
        if (peak)
            overview.SetPoint(point, *peak);
        // Each round doubles the points: after 32, 64, 128, ...
        const int done = step + 1;
        // A power of two has a single bit set, so `done & (done - 1)` is 0 for 32, 64, 128, 256
        // and 512 only. Nothing is reported while no point has given a peak.
        if (done >= kFirstRound && (done & (done - 1)) == 0 && overview.SpansTheSound()) {
            told = done;
            if (grew)
                grew();
        }
    }
    const bool spans = overview.SpansTheSound();
    // Reports points gathered since the last full round, say when the budget ends at 40 after a
    // report at 32. After all 512 the loop has already reported.
    if (spans && told < kPoints && grew)
        grew();
    return spans;
}

// The flag in each ShownPeak is true for an exact peak and false for one from the overview. A
// column that neither covers stays empty.
std::vector<std::optional<ShownPeak>> ShownColumns(const WaveformPeaks& peaks,
                                                   const WaveformOverview& overview,
                                                   std::uint32_t sampleRate, double firstFrame,
                                                   double framesPerColumn, int count) {
    const std::vector<std::optional<PeakPair>> exact =
        peaks.Columns(firstFrame, framesPerColumn, count);
    std::vector<std::optional<ShownPeak>> shown(exact.size());
    for (std::size_t column = 0; column < exact.size(); ++column) {
        if (exact[column]) {
            shown[column] = ShownPeak{*exact[column], true};
            continue;
        }
        if (sampleRate == 0)
            continue;
        const auto first = static_cast<std::int64_t>(
            std::floor(firstFrame + static_cast<double>(column) * framesPerColumn));
        // When zoomed in, a column can be narrower than a frame: from frame 10 at 0.25 frames per
        // column both edges round down to 10. Taking at least one frame keeps the range from being
        // empty.
        const auto end = std::max(
            static_cast<std::int64_t>(
                std::floor(firstFrame + static_cast<double>(column + 1) * framesPerColumn)),
            first + 1);
        if (const std::optional<PeakPair> coarse = overview.PeakOver(
                SampleStartTime(first, sampleRate), SampleStartTime(end, sampleRate)))
            shown[column] = ShownPeak{*coarse, false};
    }
    return shown;
}

}  // namespace tarvex
