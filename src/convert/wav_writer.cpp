#include "convert/wav_writer.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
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

// The header laid out for RF64: RIFF, JUNK/ds64 (28 bytes), fmt, [bext,] data.
constexpr std::size_t kDs64Offset = 12;
constexpr std::size_t kDs64BodySize = 28;
constexpr std::size_t kPlainFormatOffset = 20;
constexpr std::uint64_t kMax32 = 0xFFFFFFFF;

// The ds64 chunk (id, size and body) for `dataBytes` of audio in a RIFF of `riffSize` bytes.
std::array<std::uint8_t, 8 + kDs64BodySize> Ds64Chunk(std::uint64_t riffSize,
                                                      std::uint64_t dataBytes,
                                                      const PcmFormat& format) {
    std::array<std::uint8_t, 8 + kDs64BodySize> ds64{'d', 's', '6', '4'};
    PutLe32(&ds64[4], kDs64BodySize);
    PutLe64(&ds64[8], riffSize);
    PutLe64(&ds64[16], dataBytes);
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
    trailer_.clear();
    declared_.reset();
    return true;
}

void WavWriter::SetMarks(WavMarks marks) {
    bext_ = BextChunk(marks.timeReference);
    marks_ = std::move(marks);
}

std::uint64_t WavWriter::MaxPlainDataBytes() const {
    if (!marks_)
        return kMaxWavDataBytes;
    // The pad byte and every cue point, whatever the data's length leaves of them.
    const std::uint64_t around =
        kWavHeaderSize - 8 + bext_.size() + 1 + CueChunks(marks_->points, UINT64_MAX).size();
    return kMax32 - std::min(around, kMax32);
}

// RIFF, size, WAVE; the reserve for ds64; the fmt chunk; the bext chunk of the marks; data.
std::vector<std::uint8_t> WavWriter::Header(WavLayout layout) {
    const auto* plain = kWavHeaderTemplate.data();
    std::vector<std::uint8_t> header(plain, plain + kPlainFormatOffset - 8);
    if (layout == WavLayout::ReservedForRf64) {
        header.insert(header.end(), {'J', 'U', 'N', 'K', kDs64BodySize, 0, 0, 0});
        header.insert(header.end(), kDs64BodySize, 0);
    }
    formatOffset_ = header.size() + 8;
    header.insert(header.end(), plain + kPlainFormatOffset - 8, plain + kWavHeaderSize - 8);
    header.insert(header.end(), bext_.begin(), bext_.end());
    header.insert(header.end(), plain + kWavHeaderSize - 8, plain + kWavHeaderSize);
    dataSizeOffset_ = header.size() - 4;
    return header;
}

std::uint64_t WavWriter::RiffSize(std::uint64_t dataBytes) const {
    const std::uint64_t trailer = trailer_.empty() ? 0 : dataBytes % 2 + trailer_.size();
    return dataSizeOffset_ + 4 - 8 + dataBytes + trailer;
}

bool WavWriter::WriteHeader(WavLayout layout, std::uint64_t maxDataBytes) {
    layout_ = layout;
    const std::vector<std::uint8_t> header = Header(layout);
    if (layout == WavLayout::ReservedForRf64) {
        const std::uint64_t around =
            header.size() - 8 + (marks_ ? 1 + CueChunks(marks_->points, UINT64_MAX).size() : 0);
        maxDataBytes_ = std::min<std::uint64_t>(maxDataBytes, kMax32 - std::min(around, kMax32));
    }
    return WriteAll(header.data(), header.size());
}

// A stream cannot be gone back in, so its header states the final sizes at once: the plain
// header while they fit the 32-bit fields, RF64 with a filled-in ds64 chunk beyond them. The
// chunks after the data are known from its size and counted in the RIFF's.
bool WavWriter::WriteStreamHeader(const PcmFormat& format, std::optional<std::uint64_t> dataBytes,
                                  std::uint64_t maxDataBytes) {
    constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
    declared_ = dataBytes;
    if (marks_ && dataBytes && format.blockAlign != 0)
        trailer_ = CueChunks(marks_->points, *dataBytes / format.blockAlign);
    const auto formatBytes = FormatChunkBytes(format);
    const bool plain = !dataBytes || *dataBytes <= std::min(maxDataBytes, MaxPlainDataBytes());
    layout_ = plain ? WavLayout::Plain : WavLayout::ReservedForRf64;
    std::vector<std::uint8_t> header = Header(layout_);
    std::copy(formatBytes.begin(), formatBytes.end(), header.begin() + formatOffset_);
    if (plain) {
        PutLe32(&header[4],
                dataBytes ? static_cast<std::uint32_t>(RiffSize(*dataBytes)) : kUnknownSize);
        PutLe32(&header[dataSizeOffset_],
                dataBytes ? static_cast<std::uint32_t>(*dataBytes) : kUnknownSize);
        return WriteAll(header.data(), header.size());
    }
    std::copy_n("RF64", 4, header.begin());
    PutLe32(&header[4], kSizeInDs64);
    const auto ds64 = Ds64Chunk(RiffSize(*dataBytes), *dataBytes, format);
    std::copy(ds64.begin(), ds64.end(), header.begin() + kDs64Offset);
    PutLe32(&header[dataSizeOffset_], kSizeInDs64);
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

bool WavWriter::BeginPlacedData() {
    return !streams_ && Flush();
}

std::uint64_t WavWriter::DataStart() const {
    return static_cast<std::uint64_t>(base_) + dataSizeOffset_ + 4;
}

int WavWriter::WriteDataAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) const {
    std::uint64_t at = DataStart() + offset;
    while (n > 0) {
        const ssize_t written = pwrite(fd_, data, n, static_cast<off_t>(at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        data += written;
        n -= static_cast<std::size_t>(written);
        at += static_cast<std::uint64_t>(written);
    }
    return 0;
}

int WavWriter::CopyDataFrom(int source, std::uint64_t offset, std::uint64_t dataOffset,
                            std::uint64_t n) const {
    auto from = static_cast<off_t>(offset);
    auto to = static_cast<off_t>(DataStart() + dataOffset);
    // The kernel copies whole pages fastest; where the two places lie differently in their pages
    // (a source header of another length than 44 bytes), a plain read and write is faster.
    bool inKernel = (from - to) % 4096 == 0;
    std::vector<std::uint8_t> buffer;
    while (n > 0) {
        const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1 << 30));
        ssize_t copied = 0;
        if (inKernel) {
            copied = copy_file_range(source, &from, fd_, &to, chunk, 0);
            // Across file systems, or where the kernel cannot: through a buffer.
            if (copied < 0 &&
                (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                inKernel = false;
                continue;
            }
        } else {
            buffer.resize(std::min<std::size_t>(chunk, kFileBufferSize));
            copied = pread(source, buffer.data(), buffer.size(), from);
            if (copied > 0) {
                const int error = WriteDataAt(static_cast<std::uint64_t>(to) - DataStart(),
                                              buffer.data(), static_cast<std::size_t>(copied));
                if (error != 0)
                    return error;
                from += copied;
                to += copied;
            }
        }
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied < 0)
            return errno;
        if (copied == 0)
            return EIO;  // the source is shorter than it was a moment ago
        n -= static_cast<std::uint64_t>(copied);
    }
    return 0;
}

bool WavWriter::EndPlacedData(std::uint64_t bytes, int error) {
    if (error != 0) {
        error_ = error;
        return false;
    }
    count_ = bytes;
    const std::uint64_t end = DataStart() + bytes;
    struct stat file {};
    if (fstat(fd_, &file) != 0)
        return Failed();
    if (static_cast<std::uint64_t>(file.st_size) > end &&
        ftruncate(fd_, static_cast<off_t>(end)) != 0)
        return Failed();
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
    const bool rf64 = layout_ == WavLayout::ReservedForRf64 && count_ > maxDataBytes_;
    std::uint8_t dataSize[4];
    std::uint8_t riffSize[4];
    PutLe32(dataSize, rf64 ? kSizeInDs64 : static_cast<std::uint32_t>(count_));
    PutLe32(riffSize, rf64 ? kSizeInDs64 : static_cast<std::uint32_t>(RiffSize(count_)));
    return WriteAt(dataSizeOffset_, dataSize, sizeof dataSize) &&
           WriteAt(4, riffSize, sizeof riffSize);
}

bool WavWriter::WriteTrailer() {
    if (trailer_.empty())
        return true;
    const std::uint8_t pad = 0;
    return (count_ % 2 == 0 || WriteAll(&pad, 1)) && WriteAll(trailer_.data(), trailer_.size());
}

bool WavWriter::Finish(const PcmFormat& format) {
    if (fd_ < 0)
        return false;
    if (streams_) {
        // A stream cut short by a stop would have its reader take the chunks for audio.
        if (!declared_ || count_ != *declared_)
            trailer_.clear();
    } else if (marks_ && format.blockAlign != 0) {
        trailer_ = CueChunks(marks_->points, count_ / format.blockAlign);
    }
    bool ok = WriteTrailer() && Flush();
    if (ok && !streams_) {
        const auto formatBytes = FormatChunkBytes(format);
        ok = PatchSizes() && WriteAt(formatOffset_, formatBytes.data(), formatBytes.size());
        if (ok && layout_ == WavLayout::ReservedForRf64 && count_ > maxDataBytes_) {
            const auto ds64 = Ds64Chunk(RiffSize(count_), count_, format);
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
