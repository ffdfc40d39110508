#include "convert/ffmpeg_audio_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include "convert/wav_header_length.h"

// The stream's half that tells where its audio ends and where its samples lie in the file; the
// decoding half is in ffmpeg_audio_stream.cpp, the seeking half in ffmpeg_audio_seek.cpp.

extern "C" {
#include <libavutil/mathematics.h>
}

namespace tarvex {

std::optional<StatedEnd> FfmpegAudioStream::StatedAudioEnd() const {
    const AVFormatContext* fc = formatContext_.get();
    if (fc == nullptr || streamIndex_ < 0)
        return std::nullopt;
    const AVStream* stream = fc->streams[streamIndex_];
    const std::int64_t first = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const std::int64_t origin = placement_.OriginKnown() ? placement_.OriginPts() : first;
    // A length estimated from the bit rate (MP3 without a header that counts its frames) is no
    // promise; but the bytes a WAV header states are, where FFmpeg estimates because the file is
    // shorter than they say. Its samples are counted by those bytes to the sample.
    if (fc->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) {
        const int bits = av_get_bits_per_sample(stream->codecpar->codec_id);
        const int channels = stream->codecpar->ch_layout.nb_channels;
        const int rate = stream->codecpar->sample_rate;
        const std::optional<std::uint64_t> bytes =
            std::string_view(fc->iformat->name) == "wav" && bits > 0 && channels > 0 && rate > 0
                ? StatedWavDataSize(path_)
                : std::nullopt;
        if (!bytes)
            return std::nullopt;
        const auto frames =
            static_cast<std::int64_t>(*bytes * 8 / (std::uint64_t(bits) * channels));
        return StatedEnd{av_rescale(frames, kUnitsPerSecond, rate) -
                             av_rescale_q(origin - first, timeBase_, kMediaTimeBase),
                         kUnitsPerSecond / rate + 1};
    }
    if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
        return std::nullopt;
    // How far short of its stated length a source may end without a word: encoders and
    // containers disagree by some packets about where lossy sound ends.
    return StatedEnd{av_rescale_q(first + stream->duration - origin, timeBase_, kMediaTimeBase),
                     kUnitsPerSecond / 2};
}

std::optional<AudioSource::BytesInFile> FfmpegAudioStream::SamplesInFile() const {
    // A source whose samples could not be converted (more channels than the resampler takes)
    // fails as it does when decoded.
    if (!keepsTheBytes_ || firstPacket_ < 0 || failure_)
        return std::nullopt;
    // The data chunk the header states, where the demuxer began to read: up to its end or the
    // file's, whichever comes first, in whole frames.
    const std::optional<WavDataChunk> chunk = StatedWavData(path_);
    struct stat file {};
    if (!chunk || chunk->offset != static_cast<std::uint64_t>(firstPacket_) ||
        stat(path_.c_str(), &file) != 0)
        return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(file.st_size);
    std::uint64_t size =
        std::min(chunk->size, fileSize > chunk->offset ? fileSize - chunk->offset : 0);
    size -= size % format_.blockAlign;
    return BytesInFile{path_, chunk->offset, size};
}

}  // namespace tarvex
