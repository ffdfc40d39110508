// libFuzzer target for the media path: whatever bytes the fuzzer makes are written to a file,
// probed, opened and converted as the window and the command line do it. It must never crash,
// and a conversion that reports success must leave a WAV file whose header describes exactly the
// bytes that follow it.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "convert/audio_stream.h"
#include "convert/extract_audio.h"
#include "convert/ffmpeg_log.h"
#include "convert/media_probe.h"

namespace {

using namespace tarvex;

// Keeps each input's conversion small: the header of a mutated file can promise hours.
constexpr std::uint64_t kMaxOutputBytes = 1 << 20;

std::string g_folder;

struct SilentObserver final : ConversionObserver {
    void SetProgress(int) override {}
};

void Check(bool condition) {
    if (!condition)
        std::abort();
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t Le64(const std::uint8_t* p) {
    return std::uint64_t{Le32(p)} | std::uint64_t{Le32(p + 4)} << 32;
}

// A finished file is RIFF (with or without the JUNK chunk kept for RF64) or RF64 with its ds64
// chunk; either way its sizes describe exactly the bytes that are there, and the data chunk, a
// whole number of frames, ends the file.
void CheckFinishedWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    Check(bytes.size() >= 44);
    const bool rf64 = std::equal(bytes.begin(), bytes.begin() + 4, "RF64");
    Check(rf64 || std::equal(bytes.begin(), bytes.begin() + 4, "RIFF"));
    Check(std::equal(bytes.begin() + 8, bytes.begin() + 12, "WAVE"));
    std::uint64_t riffSize = Le32(&bytes[4]);
    std::uint64_t ds64DataSize = 0;
    std::uint16_t blockAlign = 0;
    std::size_t at = 12;
    for (;;) {
        Check(at + 8 <= bytes.size());
        const std::uint8_t* chunk = &bytes[at];
        std::uint64_t size = Le32(chunk + 4);
        if (std::equal(chunk, chunk + 4, "ds64")) {
            Check(rf64 && size >= 24 && at + 8 + size <= bytes.size());
            riffSize = Le64(chunk + 8);
            ds64DataSize = Le64(chunk + 16);
        } else if (std::equal(chunk, chunk + 4, "fmt ")) {
            Check(size >= 16 && at + 8 + size <= bytes.size());
            blockAlign = static_cast<std::uint16_t>(chunk[20] | chunk[21] << 8);
            Check(Le32(chunk + 16) == std::uint64_t{Le32(chunk + 12)} * blockAlign);
        } else if (std::equal(chunk, chunk + 4, "data")) {
            if (rf64)
                size = ds64DataSize;
            Check(blockAlign != 0 && size % blockAlign == 0);
            Check(at + 8 + size == bytes.size());
            break;
        }
        at += 8 + size + size % 2;
    }
    Check(riffSize == bytes.size() - 8);
}

void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(g_folder, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    RouteFfmpegLog(false);
    std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-fuzz-XXXXXX").string();
    Check(mkdtemp(pattern.data()) != nullptr);
    g_folder = pattern;
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks the range: from the start or from a point that needs a seek.
    const MediaTime start = (data[0] % 4) * kUnitsPerSecond / 4;
    const std::string input = g_folder + "/input";
    const std::string output = g_folder + "/output.wav";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    std::filesystem::remove(output);

    ProbeMediaDuration(input);
    const std::atomic<bool> stop{false};
    std::unique_ptr<AudioSource> stream;
    if (OpenAudioStream(input, stream, -1, &stop).result != ConversionResult::Done)
        return 0;
    SilentObserver observer;
    ExtractionLimits limits;
    limits.maxDataBytes = kMaxOutputBytes;
    const ConversionResult result =
        ExtractAudio(*stream, {input, start, start + 5 * kUnitsPerSecond, output}, stop, observer,
                     limits)
            .result;
    if (result == ConversionResult::Done || result == ConversionResult::SizeLimitReached ||
        result == ConversionResult::SourceEndedEarly)
        CheckFinishedWav(output);
    else
        Check(!std::filesystem::exists(output));  // a failure never leaves an output
    return 0;
}
