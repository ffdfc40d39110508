// The length a WAV file's own header states, which FFmpeg sets aside where the file is shorter:
// it then estimates the duration from the bit rate, and a file cut short would look whole.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvex {

// The size the data chunk of the RIFF WAVE file at `path` states; none for a file of another kind
// or not a regular file, and for a header that states no size (0, or 0xFFFFFFFF of a stream
// written without knowing its length).
std::optional<std::uint64_t> StatedWavDataSize(const std::string& path);

// The data chunk of a RIFF WAVE file: where its bytes begin in the file and the size it states.
struct WavDataChunk {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};
// As StatedWavDataSize, with the place of the chunk's bytes.
std::optional<WavDataChunk> StatedWavData(const std::string& path);

}  // namespace tarvex
