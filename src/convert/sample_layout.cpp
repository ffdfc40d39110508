/*
 * Maps a depth choice to the resampler's output format and to the bit count and tag of the WAV
 * header. These two differ only for 24-bit audio, which is resampled to 32 bits and must then go
 * through PackTo24Bits. MakeLayoutKnown is independent of that and prepares a channel layout for
 * mixing.
 */
#include "convert/sample_layout.h"

#include <cstring>

namespace tarvex {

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
    // A codec without a descriptor counts as lossy.
    if (descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_LOSSLESS) == 0)
        return kInt16;
    const AVSampleFormat packed = av_get_packed_sample_fmt(decoder.sample_fmt);
    if (packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL)
        return kFloat32;
    // The bits that carry the signal: FLAC, ALAC and others deliver 20 or 24 of them in 32.
    int bits = decoder.bits_per_raw_sample;
    // Zero means "not stated", so each source of the bit count is asked only when the one before
    // gave nothing.
    if (bits <= 0)
        bits = source.bits_per_raw_sample;
    if (bits <= 0)
        bits = av_get_bits_per_sample(decoder.codec_id);
    if (bits <= 0 && packed != AV_SAMPLE_FMT_NONE)
        bits = av_get_bytes_per_sample(packed) * 8;
    if (bits > 0 && bits <= 8)
        return {AV_SAMPLE_FMT_U8, 8, kWaveFormatPcm};
    // A count that is still 0 ends here too, as 16 bits.
    if (bits <= 16)
        return kInt16;
    if (bits <= 24)
        return kInt24;
    return kInt32;
}

void PackTo24Bits(const std::uint8_t* wide, std::size_t samples, std::uint8_t* packed) {
    for (std::size_t i = 0; i < samples; ++i) {
        // The sample 0x12345678 lies as 78 56 34 12; skipping its first byte keeps 56 34 12, that
        // is 0x123456.
        std::memcpy(packed + 3 * i, wide + 4 * i + 1, 3);
    }
}

void MakeLayoutKnown(AVChannelLayout& layout) {
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // Read before the uninit, which clears the count along with the rest.
        const int channels = layout.nb_channels;
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, channels);
    }
}

}  // namespace tarvex
