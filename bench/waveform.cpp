// Computes the whole waveform of a file with the conversion core, as the timeline does, and
// prints what it holds: the command hyperfine times against a whole-file decode by ffmpeg. With
// --overview it computes the timeline's overview instead (waveform_overview.h) and prints when
// its first round and its last point were in.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "convert/media_probe.h"
#include "convert/waveform_overview.h"
#include "convert/waveform_peaks.h"

namespace {

int Overview(const char* input) {
    const auto began = std::chrono::steady_clock::now();
    const auto since = [&] {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - began)
                                          .count());
    };
    const std::optional<tarvex::MediaTime> duration = tarvex::ProbeMediaDuration(input);
    if (!duration) {
        std::fprintf(stderr, "no duration: %s\n", input);
        return 1;
    }
    const long long probed = since();
    std::atomic<bool> stop = false;
    tarvex::WaveformOverview overview;
    long long firstRound = -1;
    const bool spans = tarvex::ComputeWaveformOverview(input, -1, *duration, stop, overview, [&] {
        if (firstRound < 0)
            firstRound = since();
    });
    std::printf("overview: probed in %lld ms, first round at %lld ms, %d of %d points at %lld ms%s\n",
                probed, firstRound, overview.PointsDecoded(), tarvex::WaveformOverview::kPoints,
                since(), spans ? "" : " (none)");
    return spans ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--overview") == 0)
        return Overview(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvex-waveform [--overview] INPUT\n");
        return 2;
    }
    std::atomic<bool> stop = false;
    tarvex::WaveformPeaks peaks;
    const tarvex::ConversionOutcome outcome = tarvex::ComputeWaveform(argv[1], -1, stop, peaks);
    if (outcome.result != tarvex::ConversionResult::Done) {
        std::fprintf(stderr, "failed: %s\n", outcome.cause.c_str());
        return 1;
    }
    std::printf("%lld frames, %lld blocks, %zu bytes of peaks\n",
                static_cast<long long>(peaks.FramesCovered()),
                static_cast<long long>(peaks.BlockCount()), peaks.MemoryBytes());
    return 0;
}
