#include "convert/media_probe.h"

#include <algorithm>

#include "convert/ffmpeg_input.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tarvex {
namespace {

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
        track.streamIndex = static_cast<int>(i);
        track.language = Tag(*stream, "language");
        // ISO 639-2's "undetermined", which MP4 writes for every track without a language, says
        // nothing: left out, as players do.
        if (track.language == "und")
            track.language.clear();
        track.title = Tag(*stream, "title");
        track.codec = avcodec_get_name(parameters->codec_id);
        track.channels = parameters->ch_layout.nb_channels;
        track.sampleRate = parameters->sample_rate;
        tracks.push_back(std::move(track));
    }
    // The same choice as OpenAudioStream's default.
    const AVCodec* codec = nullptr;
    const int best = av_find_best_stream(&fc, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    defaultStreamIndex = best >= 0 ? best : -1;
}

std::optional<MediaTime> ReadDuration(AVFormatContext& fc);
std::vector<Chapter> ReadChapters(const AVFormatContext& context);

}  // namespace

ConversionOutcome ListAudioTracks(const std::string& path, std::vector<AudioTrackInfo>& tracks,
                                  int& defaultStreamIndex) {
    tracks.clear();
    defaultStreamIndex = -1;
    FormatContextPtr context;
    if (const int result = OpenInput(path, context, nullptr); result < 0)
        return {ConversionResult::CannotOpenInput, FfmpegErrorText(result)};
    ReadAudioTracks(*context, tracks, defaultStreamIndex);
    return {};
}

ConversionOutcome ProbeMedia(const std::string& path, MediaProbe& probe,
                             const std::atomic<bool>* stop) {
    probe = {};
    FormatContextPtr context;
    if (const int result = OpenInput(path, context, stop); result < 0)
        return {ConversionResult::CannotOpenInput, FfmpegErrorText(result)};
    ReadAudioTracks(*context, probe.tracks, probe.defaultStreamIndex);
    probe.chapters = ReadChapters(*context);
    probe.duration = ReadDuration(*context);
    return {};
}

namespace {

// Where media time 0 lies in the container's time, in media units: the start of the sound that
// is converted by default, or of the pictures where they start earlier. A track that is not the
// converted one (a commentary in Opus starting a few milliseconds early) does not move it, as the
// container's own start time, the earliest of all streams, would.
std::int64_t MediaOrigin(const AVFormatContext& context) {
    const int audio = av_find_best_stream(const_cast<AVFormatContext*>(&context),
                                          AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    std::optional<std::int64_t> origin;
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        const bool picture = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                             (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
        if ((!picture && static_cast<int>(i) != audio) || stream->start_time == AV_NOPTS_VALUE)
            continue;
        const std::int64_t start =
            av_rescale_q(stream->start_time, stream->time_base, kMediaTimeBase);
        origin = origin ? std::min(*origin, start) : start;
    }
    if (origin)
        return *origin;
    return context.start_time != AV_NOPTS_VALUE
               ? av_rescale_q(context.start_time, kAvTimeBase, kMediaTimeBase)
               : 0;
}

// The file's chapters in media times: chapter times count from the container's start, media
// times from the converted sound's first sample (MediaOrigin).
std::vector<Chapter> ReadChapters(const AVFormatContext& context) {
    const std::int64_t origin = MediaOrigin(context);
    std::vector<Chapter> chapters;
    for (unsigned i = 0; i < context.nb_chapters; ++i) {
        const AVChapter* chapter = context.chapters[i];
        const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
        // A chapter from the container's start begins with the sound, a little before it.
        chapters.push_back(
            {std::max<MediaTime>(
                 av_rescale_q(chapter->start, chapter->time_base, kMediaTimeBase) - origin, 0),
             std::max<MediaTime>(
                 av_rescale_q(chapter->end, chapter->time_base, kMediaTimeBase) - origin, 0),
             title != nullptr ? title->value : ""});
    }
    return chapters;
}

}  // namespace

ConversionOutcome ListChapters(const std::string& path, std::vector<Chapter>& chapters) {
    chapters.clear();
    FormatContextPtr context;
    if (const int result = OpenInput(path, context, nullptr); result < 0)
        return {ConversionResult::CannotOpenInput, FfmpegErrorText(result)};
    chapters = ReadChapters(*context);
    return {};
}

namespace {

// The span of the packet times of the sound and pictures, read to the end of the file without
// decoding, for a container whose header states no duration (Matroska written to a pipe, a
// recording stopped abruptly). AV_NOPTS_VALUE when no packet has a time.
std::int64_t DurationFromPackets(AVFormatContext& fc) {
    for (unsigned i = 0; i < fc.nb_streams; ++i) {
        const AVMediaType type = fc.streams[i]->codecpar->codec_type;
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
        if (stream->discard != AVDISCARD_ALL && time != AV_NOPTS_VALUE) {
            const std::int64_t start = av_rescale_q(time, stream->time_base, kAvTimeBase);
            const std::int64_t end = av_rescale_q(
                time + std::max<std::int64_t>(packet->duration, 0), stream->time_base, kAvTimeBase);
            first = first == AV_NOPTS_VALUE ? start : std::min(first, start);
            last = last == AV_NOPTS_VALUE ? end : std::max(last, end);
        }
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
            longest =
                std::max(longest, av_rescale_q(stream->duration, stream->time_base, kAvTimeBase));
        }
    }
    if (hasMedia && longest == AV_NOPTS_VALUE)
        longest = DurationFromPackets(fc);
    if (!hasMedia || longest == AV_NOPTS_VALUE || longest <= 0)
        return std::nullopt;
    return av_rescale_q(longest, kAvTimeBase, kMediaTimeBase);
}

}  // namespace

std::optional<MediaTime> ProbeMediaDuration(const std::string& path,
                                            const std::atomic<bool>* stop) {
    FormatContextPtr context;
    if (OpenInput(path, context, stop) < 0)
        return std::nullopt;
    return ReadDuration(*context);
}

}  // namespace tarvex
