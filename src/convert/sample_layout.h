// The samples a decoded stream delivers for a depth choice: what the resampler writes and how the
// WAV header names it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/pcm_format.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace tarvex {

struct SampleLayout {
    AVSampleFormat resamplerFormat = AV_SAMPLE_FMT_S16;
    std::uint16_t bits = 16;
    std::uint16_t formatTag = kWaveFormatPcm;
};

// The layout for a depth choice. Lossless and PCM sources keep their own bits ("as the source"),
// float ones as 32-bit float; lossy decoders deliver float that only approximates the original,
// which 16 bits hold as well as any depth.
SampleLayout ChooseSampleLayout(const AVCodecContext& decoder, const AVCodecParameters& source,
                                SampleDepth depth);

// Keeps the upper three bytes of each little-endian 32-bit sample: the 24-bit sample, truncated
// as FFmpeg's own 24-bit PCM encoder does it.
void PackTo24Bits(const std::uint8_t* wide, std::size_t samples, std::uint8_t* packed);

// The resampler cannot remix layouts it knows only by channel count; give them the usual order.
void MakeLayoutKnown(AVChannelLayout& layout);

}  // namespace tarvex
