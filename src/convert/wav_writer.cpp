#include "convert/wav_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <utility>

namespace tarvex {
namespace {

// Bytes gathered before a write to the file.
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
constexpr std::size_t kDs64Offset = 12;
constexpr std::size_t kRf64FormatOffset = 56;
constexpr std::size_t kRf64DataSizeOffset = 76;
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

// The ds64 chunk (id, size and body) for `dataBytes` of audio.
std::array<std::uint8_t, 8 + kDs64BodySize> Ds64Chunk(std::uint64_t dataBytes,
                                                      const PcmFormat& format) {
    std::array<std::uint8_t, 8 + kDs64BodySize> ds64{'d', 's', '6', '4'};
    PutLe32(&ds64[4], kDs64BodySize);
    PutLe64(&ds64[8], dataBytes + (kRf64HeaderSize - 8));  // RIFF size
    PutLe64(&ds64[16], dataBytes);                         // data size
    PutLe64(&ds64[24], format.blockAlign == 0 ? dataBytes : dataBytes / format.blockAlign);
    PutLe32(&ds64[32], 0);  // no table of other chunk sizes
    return ds64;
}

// Keeps a write to a pipe whose reader has gone from killing the process with SIGPIPE: the write
// fails with EPIPE instead, whatever the program does with the signal.
class SigpipeBlocked {
  public:
    SigpipeBlocked() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~SigpipeBlocked() {
        if (!wasPending_) {
            const timespec now{};
            sigtimedwait(&pipe_, nullptr, &now);  // the one our write raised, if any
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeBlocked(const SigpipeBlocked&) = delete;
    SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

  private:
    sigset_t pipe_{};
    sigset_t old_{};
    bool wasPending_ = false;
};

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

WavWriter::WavWriter(std::string path, int descriptor, OutputLink links,
                     std::shared_ptr<ReplaceHooks> hooks)
    : path_(std::move(path)), descriptor_(descriptor), output_(path_, links, std::move(hooks)) {}

WavWriter::~WavWriter() {
    Close();
}

bool WavWriter::Failed() {
    error_ = errno;
    return false;
}

std::string WavWriter::FailureReason() const {
    return error_ == 0 ? std::string() : std::string(std::strerror(error_));
}

bool WavWriter::Create(const std::atomic<bool>* stop) {
    Close();
    stop_ = stop;
    error_ = 0;
    fd_ = descriptor_ >= 0 ? fcntl(descriptor_, F_DUPFD_CLOEXEC, 0) : output_.Open(stop);
    if (fd_ < 0)
        return Failed();
    // A pipe cannot seek; a file opened for appending would take the header's patches at its end.
    base_ = lseek(fd_, 0, SEEK_CUR);
    streams_ = base_ < 0 || (fcntl(fd_, F_GETFL) & O_APPEND) != 0;
    buffer_.reserve(kFileBufferSize);
    count_ = 0;
    return true;
}

bool WavWriter::WriteHeader(WavLayout layout, std::uint64_t maxDataBytes) {
    layout_ = layout;
    if (layout == WavLayout::Plain)
        return WriteAll(kWavHeaderTemplate.data(), kWavHeaderTemplate.size());
    maxDataBytes_ = std::min<std::uint64_t>(maxDataBytes, 0xFFFFFFFFull - (kRf64HeaderSize - 8));
    const auto header = Rf64HeaderTemplate();
    return WriteAll(header.data(), header.size());
}

// A stream cannot be gone back in, so its header states the final sizes at once: the 44-byte
// header while they fit the 32-bit fields, RF64 with a filled-in ds64 chunk beyond them.
bool WavWriter::WriteStreamHeader(const PcmFormat& format, std::optional<std::uint64_t> dataBytes,
                                  std::uint64_t maxDataBytes) {
    constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
    const auto formatBytes = FormatChunkBytes(format);
    if (!dataBytes || *dataBytes <= std::min(maxDataBytes, kMaxWavDataBytes)) {
        layout_ = WavLayout::Plain;
        auto header = kWavHeaderTemplate;
        PutLe32(&header[4], dataBytes ? static_cast<std::uint32_t>(*dataBytes + 36) : kUnknownSize);
        PutLe32(&header[40], dataBytes ? static_cast<std::uint32_t>(*dataBytes) : kUnknownSize);
        std::copy(formatBytes.begin(), formatBytes.end(), header.begin() + 20);
        return WriteAll(header.data(), header.size());
    }
    layout_ = WavLayout::ReservedForRf64;
    auto header = Rf64HeaderTemplate();
    std::copy_n("RF64", 4, header.begin());
    PutLe32(&header[4], kSizeInDs64);
    const auto ds64 = Ds64Chunk(*dataBytes, format);
    std::copy(ds64.begin(), ds64.end(), header.begin() + kDs64Offset);
    std::copy(formatBytes.begin(), formatBytes.end(), header.begin() + kRf64FormatOffset);
    PutLe32(&header[kRf64DataSizeOffset], kSizeInDs64);
    return WriteAll(header.data(), header.size());
}

bool WavWriter::Append(const std::uint8_t* data, std::size_t n) {
    if (!WriteAll(data, n))
        return false;
    count_ += n;
    return true;
}

// Through the buffer, so that the many small appends of the extraction loop reach the disk in few
// system calls.
bool WavWriter::WriteAll(const std::uint8_t* data, std::size_t size) {
    if (fd_ < 0)
        return false;
    if (buffer_.size() + size > kFileBufferSize && !Flush())
        return false;
    buffer_.insert(buffer_.end(), data, data + size);
    return true;
}

bool WavWriter::Flush() {
    std::optional<SigpipeBlocked> noSigpipe;
    if (streams_)
        noSigpipe.emplace();
    std::size_t done = 0;
    while (done < buffer_.size()) {
        std::size_t chunk = buffer_.size() - done;
        if (streams_) {
            // Waits for the reader in steps, so that a stop ends a wait on a reader that has
            // stopped reading; PIPE_BUF bytes fit once the pipe takes any.
            pollfd ready{fd_, POLLOUT, 0};
            const int polled = poll(&ready, 1, 100);
            if (polled < 0 && errno != EINTR)
                return Failed();
            if (polled <= 0) {
                if (stop_ != nullptr && stop_->load()) {
                    errno = EINTR;
                    return Failed();
                }
                continue;
            }
            chunk = std::min<std::size_t>(chunk, PIPE_BUF);
        }
        const ssize_t written = write(fd_, buffer_.data() + done, chunk);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return Failed();
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return true;
}

bool WavWriter::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
    const ssize_t written = pwrite(fd_, data, size, static_cast<off_t>(base_ + offset));
    if (written < 0)
        return Failed();
    if (static_cast<std::size_t>(written) != size) {
        errno = ENOSPC;
        return Failed();
    }
    return true;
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
    if (fd_ < 0)
        return false;
    bool ok = Flush();
    if (ok && !streams_) {
        const auto formatBytes = FormatChunkBytes(format);
        const std::uint64_t formatOffset = layout_ == WavLayout::Plain ? 20 : kRf64FormatOffset;
        ok = PatchSizes() && WriteAt(formatOffset, formatBytes.data(), formatBytes.size());
        if (ok && layout_ == WavLayout::ReservedForRf64 && count_ > maxDataBytes_) {
            const auto ds64 = Ds64Chunk(count_, format);
            ok = WriteAt(kDs64Offset, ds64.data(), ds64.size()) && WriteAt(0, "RF64", 4);
        }
    }
    // A network file system may report a failed write only at the close.
    if (close(std::exchange(fd_, -1)) != 0 && ok && errno != EINTR)
        ok = Failed();
    if (!ok) {
        output_.Discard();
        return false;
    }
    if (!output_.Commit())
        return Failed();
    return true;
}

void WavWriter::Close() {
    buffer_.clear();
    if (fd_ >= 0)
        close(std::exchange(fd_, -1));
    output_.Discard();
}

}  // namespace tarvex
