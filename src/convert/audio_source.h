// What the extraction loop needs of a decoded audio stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "convert/pcm_format.h"

namespace tarvex {

// What a read of an audio source gave.
enum class ReadResult {
    Data,    // at least one sample frame
    End,     // nothing is left
    Failed,  // the source failed; FailureCause says why
};

// Where a stream says its audio ends, and how much earlier it may end without being cut short:
// encoders and containers disagree by some packets about the end of lossy sound, while a WAV
// header counts its bytes.
struct StatedEnd {
    MediaTime end = 0;
    MediaTime tolerance = 0;
};

class AudioSource {
  public:
    virtual ~AudioSource() = default;

    // The PCM format every Read delivers.
    virtual PcmFormat GetFormat() const = 0;

    // Positions the stream so that the next Read starts with the sample at `position`, measured
    // from the start of the media. False when it could not; the stream then goes on from where it
    // was.
    virtual bool Seek(MediaTime position) = 0;

    // Fills `buffer` with up to `capacity` bytes of whole sample frames: Data with `*filled` > 0,
    // End when nothing is left, or Failed.
    virtual ReadResult Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) = 0;

    // Where the stream says its audio ends, when it states a length of its own that can be
    // trusted (not one estimated from a bit rate); none otherwise.
    virtual std::optional<StatedEnd> StatedAudioEnd() const { return std::nullopt; }

    // Whether a range of this source may be decoded in slices, each by a source opened the same
    // way and started by its own Seek, and joined at their sample boundaries into the very bytes
    // this source gives for the whole range.
    virtual bool SlicesExactly() const { return false; }

    // Where every Read gives the very bytes of the file (PCM in a WAV file, kept as it is): the
    // file and the place of its samples, so that a range is copied rather than decoded.
    struct BytesInFile {
        std::string path;
        std::uint64_t offset = 0;  // of the first sample frame
        std::uint64_t size = 0;    // whole sample frames up to the end of the samples
    };
    virtual std::optional<BytesInFile> SamplesInFile() const { return std::nullopt; }

    // After a failed Read: what went wrong, in words for the user; empty when nothing is known.
    virtual std::string FailureCause() const { return {}; }
};

}  // namespace tarvex
