// Writes one PCM WAV file: a 44-byte header from a fixed template, the audio bytes appended as
// they are decoded, and the three header fields patched when the file is finished.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "convert/wave_format.h"

namespace tarvex {

inline constexpr std::size_t kWavHeaderSize = 44;

// The header written first; it declares 44100 Hz, 2 channels, 16 bits and no audio until the
// file is finished.
extern const std::array<std::uint8_t, kWavHeaderSize> g_wavHeaderTemplate;

// The first 16 bytes of a format record as they stand in the fmt chunk.
std::array<std::uint8_t, 16> FormatChunkBytes(const WAVEFORMATEX& format);

class WavWriter {
  public:
    explicit WavWriter(std::string path);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates or truncates the file; false when it cannot be opened for writing.
    bool Create();
    // Writes the template header at offset 0.
    bool WriteHeader();
    // Appends n audio bytes; true only when all of them were written. The byte count grows by n.
    bool Append(const std::uint8_t* data, std::size_t n);
    // Patches the data size, the RIFF size and the format, then closes the file. False when any
    // of these writes, or the close, fails; the writes before the failing one stay.
    bool Finish(const WAVEFORMATEX& format);
    // Closes the file without finishing it.
    void Close();

    std::uint32_t count() const { return count_; }
    const std::string& path() const { return path_; }

  private:
    bool WriteAt(long offset, const void* data, std::size_t size);

    std::string path_;
    std::unique_ptr<char[]> buffer_;  // outlives file_, which writes through it
    std::FILE* file_ = nullptr;
    std::uint32_t count_ = 0;
};

}  // namespace tarvex
