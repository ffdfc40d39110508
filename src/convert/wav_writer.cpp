#include "convert/wav_writer.h"

#include <unistd.h>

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

bool WavWriter::WriteHeader() {
    return file_ != nullptr &&
           std::fwrite(kWavHeaderTemplate.data(), kWavHeaderTemplate.size(), 1, file_) == 1;
}

bool WavWriter::Append(const std::uint8_t* data, std::size_t n) {
    if (file_ == nullptr)
        return false;
    if (n != 0 && std::fwrite(data, 1, n, file_) != n)
        return false;
    count_ += static_cast<std::uint32_t>(n);
    return true;
}

bool WavWriter::WriteAt(long offset, const void* data, std::size_t size) {
    return std::fseek(file_, offset, SEEK_SET) == 0 && std::fwrite(data, size, 1, file_) == 1;
}

bool WavWriter::Finish(const PcmFormat& format) {
    if (file_ == nullptr)
        return false;
    std::uint8_t dataSize[4];
    std::uint8_t riffSize[4];
    PutLe32(dataSize, count_);
    PutLe32(riffSize, count_ + 36);
    const auto formatBytes = FormatChunkBytes(format);
    bool ok = WriteAt(40, dataSize, sizeof dataSize) && WriteAt(4, riffSize, sizeof riffSize) &&
              WriteAt(20, formatBytes.data(), formatBytes.size());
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
