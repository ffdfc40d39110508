// Shared types of the conversion core: the PCM format record of a WAV file, and the media time
// under its older name.
#pragma once

#include <cstdint>

#include "core/media_time.h"

namespace tarvex {

// The conversion's older name of the media time.
using REFERENCE_TIME = MediaTime;

// The PCM format of decoded audio. Its first six fields, little-endian, are the body of the fmt
// chunk of a WAV file.
struct WAVEFORMATEX {
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
};

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

}  // namespace tarvex
