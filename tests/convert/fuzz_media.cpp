// libFuzzer target for the media path: whatever bytes the fuzzer makes are written to a file,
// probed, opened and converted as the window and the command line do it. It must never crash,
// and a conversion that reports success must leave a WAV file whose header describes exactly the
// bytes that follow it.
#include <unistd.h>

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

#include "convert/extract_audio.h"
#include "convert/ffmpeg_log.h"
#include "convert/media_framework.h"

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

void CheckFinishedWav(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                          std::istreambuf_iterator<char>()};
    Check(bytes.size() >= 44);
    const std::uint32_t dataSize = Le32(&bytes[40]);
    Check(dataSize == bytes.size() - 44);
    Check(Le32(&bytes[4]) == dataSize + 36);
    const std::uint16_t blockAlign = static_cast<std::uint16_t>(bytes[32] | bytes[33] << 8);
    Check(blockAlign != 0 && dataSize % blockAlign == 0);
    Check(Le32(&bytes[28]) == std::uint64_t{Le32(&bytes[24])} * blockAlign);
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
