// Writes one PCM WAV file: a 44-byte header from a fixed template, the audio bytes appended as
// they are decoded, and the three header fields patched when the file is finished. A file that
// may outgrow the 32-bit sizes reserves room for the 64-bit ones (EBU Tech 3306): it starts with a
// JUNK chunk, which becomes a ds64 chunk and the RIFF id RF64 when the data does outgrow them.
// Marks, when asked for, add a bext chunk before the data and cue and LIST chunks after it. The
// file is written beside the output and takes its place only once finished (see ReplacingFile).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/output_file.h"
#include "convert/pcm_format.h"
#include "convert/wav_marks.h"

namespace tarvex {

inline constexpr std::size_t kWavHeaderSize = 44;
// The header with the JUNK chunk that an RF64 file turns into its ds64 chunk.
inline constexpr std::size_t kRf64HeaderSize = 80;
// The data size the 32-bit RIFF size field still describes after a 44-byte header.
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

enum class WavLayout {
    Plain,            // the 44-byte header; the data must stay within the 32-bit sizes
    ReservedForRf64,  // room for the 64-bit sizes, used once the data outgrows the 32-bit ones
};

// The header written first; it declares 44100 Hz, 2 channels, 16 bits and no audio until the
// file is finished.
extern const std::array<std::uint8_t, kWavHeaderSize> kWavHeaderTemplate;

// The first 16 bytes of a format record as they stand in the fmt chunk.
std::array<std::uint8_t, 16> FormatChunkBytes(const PcmFormat& format);

// Why PCM of this shape cannot be described by the header, or nothing when it can: the bytes of
// a sample frame must fit the 16-bit block align and the bytes of a second the 32-bit byte rate.
std::optional<std::string> WavFormatProblem(std::uint64_t channels, std::uint64_t samplesPerSec,
                                            std::uint64_t bitsPerSample);

class WavWriter {
  public:
    // Writes the output at `path`, or with `descriptor` >= 0 to that open descriptor (standard
    // output), which `path` then only names in messages.
    // A symbolic link at `path` as `links` says (OutputLink).
    explicit WavWriter(std::string path, int descriptor = -1, OutputLink links = OutputLink::Follow,
                       std::shared_ptr<ReplaceHooks> hooks = nullptr);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Opens the file to write: a temporary file beside the output, or the output itself where
    // none can be made there. False when neither can be opened for writing; a wait for the reader
    // of a FIFO, and every later wait of a write to a pipe, gives up once `stop` is set.
    bool Create(const std::atomic<bool>* stop = nullptr);
    // Writes `marks` into the file: a bext chunk between the fmt and the data chunk, and the cue
    // and LIST chunks after the data, where they do not move the audio while it streams. Given
    // before the header is written; without it the file has the 44-byte header and nothing else.
    void SetMarks(WavMarks marks);
    // The most audio the 32-bit sizes describe with the chunks of the marks around it.
    std::uint64_t MaxPlainDataBytes() const;
    // True when the output cannot be gone back in (a pipe, a FIFO, a file opened for appending):
    // its header is written once, by WriteStreamHeader, with the sizes known in advance.
    bool streams() const { return streams_; }
    // Writes the header at offset 0. With room for RF64 the file becomes RF64 when its data
    // exceeds `maxDataBytes` (or what the 32-bit sizes hold, whichever is less).
    bool WriteHeader(WavLayout layout = WavLayout::Plain,
                     std::uint64_t maxDataBytes = kMaxWavDataBytes);
    // The header of a stream: the format and `dataBytes`, or with none the sizes marked unknown
    // (0xFFFFFFFF) as streaming WAV writers do. Data beyond `maxDataBytes` (or what the 32-bit
    // sizes hold) makes it an RF64 header with the sizes in its ds64 chunk.
    bool WriteStreamHeader(const PcmFormat& format, std::optional<std::uint64_t> dataBytes,
                           std::uint64_t maxDataBytes = kMaxWavDataBytes);
    // Appends n audio bytes; true only when all of them were written. The byte count grows by n.
    bool Append(const std::uint8_t* data, std::size_t n);
    // Patches the data size, the RIFF size and the format (and the ds64 chunk of an RF64 file;
    // not in a stream), closes the file and puts it in the output's place. False when any of these
    // steps fails: the temporary file is then removed and the old output stays; written in place,
    // the writes before the failing one stay.
    bool Finish(const PcmFormat& format);
    // Data written at its own places, by several threads at once (a range decoded in slices),
    // in a file that does not stream: BeginPlacedData once the header is written, then
    // WriteDataAt from any thread, then EndPlacedData with the length of the data that counts.
    bool BeginPlacedData();
    // Writes `n` bytes at `offset` from the start of the data; 0, or the system's error number.
    int WriteDataAt(std::uint64_t offset, const std::uint8_t* data, std::size_t n) const;
    // Copies `n` bytes from `offset` of the file `source` to `dataOffset` from the start of the
    // data, within the kernel where it can; 0, or the system's error number.
    int CopyDataFrom(int source, std::uint64_t offset, std::uint64_t dataOffset,
                     std::uint64_t n) const;
    // The data is the first `bytes` written; anything written beyond them is cut off. False, with
    // `error` (when not 0) as the failure's reason, when that fails.
    bool EndPlacedData(std::uint64_t bytes, int error = 0);
    // Closes the file without finishing it: a temporary file is removed, the output keeps what
    // it held; a file written in place keeps what was written.
    void Close();
    // True when the output itself is written, because no temporary file could replace it.
    bool writesInPlace() const { return !output_.replacesOutput(); }

    std::uint64_t count() const { return count_; }
    const std::string& path() const { return path_; }
    // The system's words for the last failure, e.g. "No space left on device"; empty if none.
    std::string FailureReason() const;
    // The finished file that could not take the output's place nor be removed; else empty.
    const std::string& keptFile() const { return output_.keptFile(); }

  private:
    std::uint64_t DataStart() const;  // where the data begins in the file
    bool Flush();
    bool WriteAll(const std::uint8_t* data, std::size_t size);
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    bool PatchSizes();
    bool Failed();
    // The header of `layout`, which places the format and the data size as it says.
    std::vector<std::uint8_t> Header(WavLayout layout);
    // The RIFF chunk's size around `dataBytes` of audio.
    std::uint64_t RiffSize(std::uint64_t dataBytes) const;
    // The data chunk's pad byte, when it needs one before the chunks that follow, and those.
    bool WriteTrailer();

    std::string path_;
    int descriptor_;
    ReplacingFile output_;
    const std::atomic<bool>* stop_ = nullptr;
    int fd_ = -1;
    bool streams_ = false;
    std::int64_t base_ = 0;  // where the file begins in a descriptor given with content before it
    std::vector<std::uint8_t> buffer_;
    std::uint64_t count_ = 0;
    int error_ = 0;
    WavLayout layout_ = WavLayout::Plain;
    std::uint64_t maxDataBytes_ = kMaxWavDataBytes;
    std::optional<WavMarks> marks_;
    std::vector<std::uint8_t> bext_;
    std::size_t formatOffset_ = 20;
    std::size_t dataSizeOffset_ = 40;
    // The cue and LIST chunks after the data: known when a stream's header is written, else
    // when the file is finished, from the frames it holds.
    std::vector<std::uint8_t> trailer_;
    std::optional<std::uint64_t> declared_;  // a stream's data size as its header states it
};

}  // namespace tarvex
