// Computes the whole waveform of a file with the conversion core, as the timeline does, and
// prints what it holds: the command hyperfine times against a whole-file decode by ffmpeg.
#include <atomic>
#include <cstdio>

#include "convert/waveform_peaks.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarvex-waveform INPUT\n");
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
