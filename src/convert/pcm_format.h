// The PCM format of decoded audio, as the fmt chunk of a WAV file states it, and the format a
// user asks the conversion to write.
#pragma once

#include <cstdint>

#include "core/media_time.h"

namespace tarvex {

// Its first six fields, little-endian, are the body of the fmt chunk of a WAV file.
struct PcmFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t byteRate = 0;  // sampleRate * blockAlign
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatIeeeFloat = 3;

// The depth of the samples written. Source keeps the bits of integer PCM and lossless sources,
// writes float PCM sources as 32-bit float and lossy ones as 16-bit integers.
enum class SampleDepth { Source, Int16, Int24, Float32 };

// What the output is converted to; zero rate or channels keep the source's.
struct OutputFormat {
    SampleDepth depth = SampleDepth::Source;
    int sampleRate = 0;  // 44100 or 48000 resample
    int channels = 0;    // 1 or 2 mix down (or up) with FFmpeg's standard matrix
    // Names the file's parts inside it (WavMarks): a bext chunk with the start mark's sample and a
    // cue point for each part. Off, the file has the 44-byte header and its audio only.
    bool markers = false;

    bool operator==(const OutputFormat&) const = default;
};

}  // namespace tarvex
