// The PCM format of decoded audio, as the fmt chunk of a WAV file states it.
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

}  // namespace tarvex
