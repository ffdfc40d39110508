#include "convert/wav_writer.h"

#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

namespace tarvex {
namespace {

// Output goes through a larger stdio buffer than the default so that the many small appends of
// the extraction loop reach the disk in few system calls.
constexpr std::size_t kFileBufferSize = 1 << 20;

void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutLe64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The 32-bit size fields of an RF64 file: the real sizes are in its ds64 chunk.
constexpr std::uint32_t kSizeInDs64 = 0xFFFFFFFF;

// Offsets in the header laid out for RF64: RIFF, JUNK/ds64 (28 bytes), fmt, data.
constexpr long kDs64Offset = 12;
constexpr long kRf64FormatOffset = 56;
constexpr long kRf64DataSizeOffset = 76;
constexpr std::size_t kDs64BodySize = 28;

std::array<std::uint8_t, kRf64HeaderSize> Rf64HeaderTemplate() {
    std::array<std::uint8_t, kRf64HeaderSize> header{};
    std::copy_n(kWavHeaderTemplate.begin(), 12, header.begin());  // RIFF, size, WAVE
    std::copy_n("JUNK", 4, header.begin() + kDs64Offset);
    PutLe32(&header[kDs64Offset + 4], kDs64BodySize);
    std::copy_n(kWavHeaderTemplate.begin() + 12, 32,
                header.begin() + kDs64Offset + 8 + kDs64BodySize);
    return header;
}

}  // namespace

const std::array<std::uint8_t, kWavHeaderSize> kWavHeaderTemplate = {
    'R',  'I',  'F',  'F', 0,   0,   0,   0,    // RIFF size
    'W',  'A',  'V',  'E', 'f', 'm', 't', ' ',  //
    16,   0,    0,    0,                        // fmt size
    1,    0,                                    // format tag: PCM
    2,    0,                                    // channels
    0x44, 0xAC, 0,    0,                        // 44100 samples per second
    0x10, 0xB1, 0x02, 0,                        // 176400 bytes per second
    4,    0,                                    // block align
    16,   0,                                    // bits per sample
    'd',  'a',  't',  'a', 0,   0,   0,   0,    // data size
};

std::array<std::uint8_t, 16> FormatChunkBytes(const PcmFormat& format) {
    std::array<std::uint8_t, 16> bytes{};
    PutLe16(&bytes[0], format.formatTag);
    PutLe16(&bytes[2], format.channels);
    PutLe32(&bytes[4], format.sampleRate);
    PutLe32(&bytes[8], format.byteRate);
    PutLe16(&bytes[12], format.blockAlign);
    PutLe16(&bytes[14], format.bitsPerSample);
    return bytes;
}

std::optional<std::string> WavFormatProblem(std::uint64_t channels, std::uint64_t samplesPerSec,
                                            std::uint64_t bitsPerSample) {
    const std::uint64_t blockAlign = channels * ((bitsPerSample + 7) / 8);
    const std::string shape = std::to_string(samplesPerSec) + " Hz, " + std::to_string(channels) +
                              " channels of " + std::to_string(bitsPerSample) + " bits";
    if (channels > std::numeric_limits<std::uint16_t>::max() ||
        blockAlign > std::numeric_limits<std::uint16_t>::max()) {
        return shape + " make sample frames larger than a WAV header can state";
    }
    const std::uint64_t bytesPerSecond = samplesPerSec * blockAlign;
    if (bytesPerSecond > std::numeric_limits<std::uint32_t>::max()) {
        return shape + " make " + std::to_string(bytesPerSecond) +
               " bytes a second, more than a WAV header can state";
    }
    return std::nullopt;
}

WavWriter::WavWriter(std::string path) : path_(std::move(path)), output_(path_) {}

WavWriter::~WavWriter() {
    Close();
}

bool WavWriter::Create() {
    Close();
    const int fd = output_.Open();
    if (fd < 0)
        return false;
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        close(fd);
        output_.Discard();
        return false;
    }
    // The C library ignores the size unless it is given the buffer too.
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(kFileBufferSize);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBufferSize);
    count_ = 0;
    return true;
}

bool WavWriter::WriteHeader(WavLayout layout, std::uint64_t maxDataBytes) {
    layout_ = layout;
    if (file_ == nullptr)
        return false;
    if (layout == WavLayout::Plain)
        return std::fwrite(kWavHeaderTemplate.data(), kWavHeaderTemplate.size(), 1, file_) == 1;
    maxDataBytes_ = std::min<std::uint64_t>(maxDataBytes, 0xFFFFFFFFull - (kRf64HeaderSize - 8));
    const auto header = Rf64HeaderTemplate();
    return std::fwrite(header.data(), header.size(), 1, file_) == 1;
}

bool WavWriter::Append(const std::uint8_t* data, std::size_t n) {
    if (file_ == nullptr)
        return false;
    if (n != 0 && std::fwrite(data, 1, n, file_) != n)
        return false;
    count_ += n;
    return true;
}

bool WavWriter::WriteAt(long offset, const void* data, std::size_t size) {
    return std::fseek(file_, offset, SEEK_SET) == 0 && std::fwrite(data, size, 1, file_) == 1;
}

// The 32-bit RIFF and data sizes; in an RF64 file they say that the ds64 chunk holds the sizes.
bool WavWriter::PatchSizes() {
    const bool plain = layout_ == WavLayout::Plain;
    const std::uint64_t headerAfterRiffSize = (plain ? kWavHeaderSize : kRf64HeaderSize) - 8;
    const bool rf64 = !plain && count_ > maxDataBytes_;
    std::uint8_t dataSize[4];
    std::uint8_t riffSize[4];
    PutLe32(dataSize, rf64 ? kSizeInDs64 : static_cast<std::uint32_t>(count_));
    PutLe32(riffSize,
            rf64 ? kSizeInDs64 : static_cast<std::uint32_t>(count_ + headerAfterRiffSize));
    return WriteAt(plain ? 40 : kRf64DataSizeOffset, dataSize, sizeof dataSize) &&
           WriteAt(4, riffSize, sizeof riffSize);
}

bool WavWriter::Finish(const PcmFormat& format) {
    if (file_ == nullptr)
        return false;
    const auto formatBytes = FormatChunkBytes(format);
    const long formatOffset = layout_ == WavLayout::Plain ? 20 : kRf64FormatOffset;
    bool ok = PatchSizes() && WriteAt(formatOffset, formatBytes.data(), formatBytes.size());
    if (ok && layout_ == WavLayout::ReservedForRf64 && count_ > maxDataBytes_) {
        std::uint8_t ds64[8 + kDs64BodySize] = {'d', 's', '6', '4'};
        PutLe32(&ds64[4], kDs64BodySize);
        PutLe64(&ds64[8], count_ + (kRf64HeaderSize - 8));  // RIFF size
        PutLe64(&ds64[16], count_);                         // data size
        PutLe64(&ds64[24], format.blockAlign == 0 ? count_ : count_ / format.blockAlign);
        PutLe32(&ds64[32], 0);  // no table of other chunk sizes
        ok = WriteAt(kDs64Offset, ds64, sizeof ds64) && WriteAt(0, "RF64", 4);
    }
    // Buffered bytes only reach the disk here, so a full disk can first show at the close.
    ok = (std::fclose(std::exchange(file_, nullptr)) == 0) && ok;
    if (!ok) {
        output_.Discard();
        return false;
    }
    return output_.Commit();
}

void WavWriter::Close() {
    if (file_ != nullptr)
        std::fclose(std::exchange(file_, nullptr));
    output_.Discard();
}

}  // namespace tarvex
