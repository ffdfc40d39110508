// What the extraction loop needs of a decoded audio stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/wave_format.h"

namespace tarvex {

// Result of AudioSource::Read when the stream has no more data.
inline constexpr int MS_S_ENDOFSTREAM = 0x40003;

class AudioSource {
  public:
    virtual ~AudioSource() = default;

    // The PCM format every Read delivers.
    virtual WAVEFORMATEX GetFormat() const = 0;

    // Positions the stream so that the next Read starts with the sample at `position`, measured
    // from the start of the media. Negative on failure.
    virtual int Seek(REFERENCE_TIME position) = 0;

    // Fills `buffer` with up to `capacity` bytes of whole sample frames. Returns 0 with
    // `*filled` > 0, MS_S_ENDOFSTREAM when nothing is left, or a negative error.
    virtual int Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) = 0;

    // After a failed Read: what went wrong, in words for the user; empty when nothing is known.
    virtual std::string FailureCause() const { return {}; }
};

}  // namespace tarvex
