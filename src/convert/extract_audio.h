// The extraction loop: pulls PCM buffers from an audio source from the start mark until a byte
// budget is reached, the stream ends or a stop is requested, and writes them to a WAV file. The
// buffer that reaches the budget is written only up to the budget's last whole sample frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "convert/audio_source.h"

namespace tarvex {

// Results of ExtractAudio.
inline constexpr int kExtractOk = 0;
inline constexpr int kExtractWriteFailed = 1;
// The file was finished at the largest data size a WAV header can declare.
inline constexpr int kExtractSizeLimitReached = 2;
// The source failed while decoding. The old output stays; only where the output is written in
// place does it hold what was decoded before, finished as a valid file.
inline constexpr int kExtractDecodeFailed = 3;
// The output is the media file itself; nothing was opened for writing.
inline constexpr int kExtractOutputIsSource = 4;
// The source's format cannot be described by a WAV header; nothing was written.
inline constexpr int kExtractFormatRefused = 5;
// A stop was requested before the output was made; nothing was written.
inline constexpr int kExtractStoppedEarly = 6;

// The bytes a buffer can hold, and the data size the 32-bit RIFF size field still describes.
inline constexpr std::size_t kExtractBufferSize = 5000;
inline constexpr std::uint64_t kMaxWavDataBytes = 0xFFFFFFFFull - 36;

// The inputs of one conversion, copied from the window when it starts.
struct ExtractionJob {
    std::string m_szMediaFile;
    REFERENCE_TIME m_rtStart = 0;
    REFERENCE_TIME m_rtEnd = 0;
    std::string m_strOutputFile;
    // The audio stream converted: its index in the file, or -1 for the best one.
    int m_nAudioStream = -1;
};

// How the loop reaches its caller: message boxes and the progress bar in the window, lines and a
// progress bar on a terminal. Both are called on the extraction's own thread.
class ConversionObserver {
  public:
    virtual ~ConversionObserver() = default;
    virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;
    // Progress in permille, 0..1000.
    virtual void SetProgress(int permille) = 0;
};

struct ExtractionLimits {
    std::uint64_t maxDataBytes = kMaxWavDataBytes;
};

// Audio bytes that cover the range at the format's average byte rate, truncated toward zero.
std::int64_t ComputeByteBudget(REFERENCE_TIME start, REFERENCE_TIME end,
                               std::uint32_t avgBytesPerSec);

// count / budget in permille, truncated toward zero, at most 1000. budget must be positive.
int ComputePermille(std::uint32_t count, std::int64_t budget);

// The bytes of the whole sample frames within the budget: where the data of a range ends.
std::uint64_t BudgetInWholeFrames(std::int64_t budget, std::uint16_t blockAlign);

// Bytes of whole sample frames that fit the extraction buffer.
std::size_t BufferCapacity(std::uint16_t blockAlign);

// Runs one extraction. `stopConvert` is read after every buffer; 1 asks the loop to stop. The
// output is replaced only by a finished file: at the end of the range or the stream, at a stop,
// or at the size limit.
int ExtractAudio(AudioSource& stream, const ExtractionJob& job, const std::atomic<int>& stopConvert,
                 ConversionObserver& observer, const ExtractionLimits& limits = {});

}  // namespace tarvex
