#include "convert/existing_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace tarvex {
namespace {

constexpr std::size_t kRiffHeaderSize = 12;

bool IsRegularFile(const std::string& path, off_t* size) {
    struct stat status = {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    *size = status.st_size;
    return true;
}

bool IsWavHeader(const std::array<char, kRiffHeaderSize>& header) {
    const bool riff = std::memcmp(header.data(), "RIFF", 4) == 0 ||
                      std::memcmp(header.data(), "RF64", 4) == 0 ||
                      std::memcmp(header.data(), "BW64", 4) == 0;
    return riff && std::memcmp(header.data() + 8, "WAVE", 4) == 0;
}

std::uint32_t LittleEndian32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

bool HoldsOtherThanWav(const std::string& path) {
    off_t size = 0;
    if (!IsRegularFile(path, &size) || size == 0)
        return false;
    std::array<char, kRiffHeaderSize> header = {};
    std::ifstream file(path, std::ios::binary);
    // Unreadable: what it holds cannot be judged, and it cannot be lost to a rename either
    // way; treat it as foreign, which asks first.
    if (!file.read(header.data(), header.size()))
        return true;
    return !IsWavHeader(header);
}

std::optional<double> WavFileSeconds(const std::string& path) {
    off_t size = 0;
    if (!IsRegularFile(path, &size))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::array<char, kRiffHeaderSize> header = {};
    if (!file.read(header.data(), header.size()) || !IsWavHeader(header))
        return std::nullopt;
    std::uint32_t byteRate = 0;
    // An RF64 file states its data's size in its "ds64" chunk, where the 32-bit size says
    // 0xFFFFFFFF (EBU Tech 3306).
    std::optional<std::uint64_t> ds64DataSize;
    // The chunks after the header: "fmt " gives the byte rate, "data" the length.
    std::array<char, 8> chunk = {};
    while (file.read(chunk.data(), chunk.size())) {
        const std::uint32_t chunkSize = LittleEndian32(chunk.data() + 4);
        if (std::memcmp(chunk.data(), "ds64", 4) == 0) {
            std::array<char, 16> sizes = {};
            if (chunkSize < sizes.size() || !file.read(sizes.data(), sizes.size()))
                return std::nullopt;
            ds64DataSize = std::uint64_t{LittleEndian32(sizes.data() + 8)} |
                           std::uint64_t{LittleEndian32(sizes.data() + 12)} << 32;
            file.seekg(chunkSize - sizes.size() + (chunkSize & 1), std::ios::cur);
        } else if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
            std::array<char, 16> format = {};
            if (chunkSize < format.size() || !file.read(format.data(), format.size()))
                return std::nullopt;
            byteRate = LittleEndian32(format.data() + 8);
            file.seekg(chunkSize - format.size() + (chunkSize & 1), std::ios::cur);
        } else if (std::memcmp(chunk.data(), "data", 4) == 0) {
            if (byteRate == 0)
                return std::nullopt;
            // A data size larger than the file (a header not yet patched) counts what is there.
            const auto dataStart = static_cast<off_t>(file.tellg());
            const auto present = static_cast<std::uint64_t>(size - dataStart);
            const std::uint64_t stated =
                chunkSize == 0xFFFFFFFFu && ds64DataSize ? *ds64DataSize : chunkSize;
            const std::uint64_t bytes = std::min<std::uint64_t>(stated, present);
            return static_cast<double>(bytes) / byteRate;
        } else {
            file.seekg(chunkSize + (chunkSize & 1), std::ios::cur);
        }
    }
    return std::nullopt;
}

}  // namespace tarvex
