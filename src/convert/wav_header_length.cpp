/*
 * Walks the chunk headers of a RIFF WAVE file from its start until the data chunk turns up,
 * reading no chunk bodies. StatedWavData does the walk and StatedWavDataSize keeps just the size
 * from its result. The size is the header's claim and is not compared with the file's real length.
 */
#include "convert/wav_header_length.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

namespace tarvex {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would overflow
// a signed int.
std::uint32_t LittleEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

// The chunks before the data are few and small; a file that has more is not looked through.
constexpr int kMostChunksBeforeData = 64;

}  // namespace

std::optional<std::uint64_t> StatedWavDataSize(const std::string& path) {
    const std::optional<WavDataChunk> chunk = StatedWavData(path);
    if (!chunk)
        return std::nullopt;
    return chunk->size;
}

std::optional<WavDataChunk> StatedWavData(const std::string& path) {
    struct stat status {};
    // Checked before the open, because opening a FIFO for reading would block until a writer came.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rbe"));
    if (!file)
        return std::nullopt;
    std::array<std::uint8_t, 12> riff{};
    if (std::fread(riff.data(), 1, riff.size(), file.get()) != riff.size() ||
        std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    for (int chunk = 0; chunk < kMostChunksBeforeData; ++chunk) {
        std::array<std::uint8_t, 8> header{};
        if (std::fread(header.data(), 1, header.size(), file.get()) != header.size())
            return std::nullopt;
        const std::uint32_t size = LittleEndian32(header.data() + 4);
        if (std::memcmp(header.data(), "data", 4) == 0) {
            if (size == 0 || size == 0xFFFFFFFFu)
                return std::nullopt;
            // The chunk's 8-byte header has just been read, so this is its first audio byte: 12 +
            // (8 + 16) + 8 = 44 with a lone 16-byte fmt chunk ahead.
            const long offset = std::ftell(file.get());
            if (offset < 0)
                return std::nullopt;
            return WavDataChunk{static_cast<std::uint64_t>(offset), size};
        }
        // Chunks are padded to an even size.
        if (std::fseek(file.get(), static_cast<long>(size) + (size & 1), SEEK_CUR) != 0)
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tarvex
