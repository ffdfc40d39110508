/*
 * Stores waveform peaks as a fixed header followed by the array of peak pairs, both as raw memory,
 * and reads them back. Writing goes to a ".part" file beside the path, which is renamed once it is
 * complete, so a failed write leaves an older file in place. Reading checks the header against
 * itself and the file's length before it allocates the blocks, and changes the caller's objects
 * only after everything has been read.
 */
#include "convert/peaks_file.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace tarvex {
namespace {

constexpr char kMagic[8] = {'T', 'V', 'X', 'P', 'E', 'A', 'K', 'S'};
// To be raised with any change to Header or PeakPair: the reader takes the bytes as they lie and
// refuses other versions.
constexpr std::uint32_t kVersion = 1;
// A three-hour film at 192 kHz has 16 M blocks; anything far above is not a file of ours.
constexpr std::uint64_t kMostBlocks = std::uint64_t{1} << 28;

static_assert(std::endian::native == std::endian::little, "the file is written as memory holds it");

// The 8-byte fields begin at offset 24, a multiple of 8, so the struct has no padding and takes 48
// bytes in the file.
struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t sampleRate;
    std::uint32_t channels;
    std::uint32_t reserved;
    std::int64_t framesCovered;
    std::uint64_t blockCount;
    double frameRate;
};

}  // namespace

bool WritePeaksFile(const std::string& path, const WaveformPeaks& peaks,
                    std::optional<double> frameRate) {
    const std::int64_t count = peaks.BlockCount();
    const std::vector<PeakPair> blocks = peaks.BlocksFrom(0, count);
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.sampleRate = peaks.SampleRate();
    header.channels = peaks.Channels();
    header.framesCovered = peaks.FramesCovered();
    header.blockCount = blocks.size();
    // No rate is stored as 0, which the reader turns back into none because it accepts only rates
    // above 0.
    header.frameRate = frameRate.value_or(0.0);
    const std::string temporary = path + ".part";
    {
        // The inner block closes the stream before the file is renamed.
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(&header), sizeof header);
        file.write(reinterpret_cast<const char*>(blocks.data()),
                   static_cast<std::streamsize>(blocks.size() * sizeof(PeakPair)));
        // A failed open or write leaves the stream in its failed state, so this one test covers
        // those too.
        if (!file.flush()) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool ReadPeaksFile(const std::string& path, WaveformPeaks& peaks,
                   std::optional<double>& frameRate) {
    // Opened at its end so that tellg gives the file's size.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    Header header{};
    if (size < static_cast<std::streamoff>(sizeof header))
        return false;
    file.seekg(0);
    // The order matters: the block count is bounded before it is multiplied, so the products
    // cannot overflow, and framesCovered is known not to be negative before its cast. The last two
    // conditions demand just as many blocks as the frames need: 3 blocks stand for more than 2 and
    // at most 3 times kFramesPerBlock frames, and 0 blocks only for 0 frames. Channels must fit
    // the 16 bits they are narrowed to below.
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.version != kVersion ||
        header.sampleRate == 0 || header.channels == 0 || header.channels > 0xFFFF ||
        header.blockCount > kMostBlocks || header.framesCovered < 0 ||
        static_cast<std::uint64_t>(size) !=
            sizeof header + header.blockCount * sizeof(PeakPair) ||
        header.blockCount * WaveformPeaks::kFramesPerBlock <
            static_cast<std::uint64_t>(header.framesCovered) ||
        (header.blockCount > 0 &&
         (header.blockCount - 1) * WaveformPeaks::kFramesPerBlock >=
             static_cast<std::uint64_t>(header.framesCovered))) {
        return false;
    }
    // The count already agrees with the file's real length, so a short file with a large count
    // never gets this memory.
    std::vector<PeakPair> blocks(header.blockCount);
    if (!file.read(reinterpret_cast<char*>(blocks.data()),
                   static_cast<std::streamsize>(blocks.size() * sizeof(PeakPair)))) {
        return false;
    }
    peaks.Restore(header.sampleRate, static_cast<std::uint16_t>(header.channels), blocks,
                  header.framesCovered);
    // A rate no video has is no rate.
    frameRate = std::isfinite(header.frameRate) && header.frameRate > 0 && header.frameRate < 1000
                    ? std::optional<double>(header.frameRate)
                    : std::nullopt;
    return true;
}

}  // namespace tarvex
