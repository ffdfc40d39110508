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
    tarvex::WaveformObserver observer;
    observer.started = [&](const tarvex::PcmFormat& format) {
        peaks = tarvex::WaveformPeaks(format.sampleRate, format.channels);
    };
    observer.blocksReady = [&](std::span<const tarvex::PeakPair> blocks, std::int64_t covered) {
        peaks.AppendBlocks(blocks, covered);
    };
    const tarvex::ConversionOutcome outcome = tarvex::ComputeWaveform(argv[1], -1, stop, observer);
    if (outcome.result != tarvex::ConversionResult::Done) {
        std::fprintf(stderr, "failed: %s\n", outcome.cause.c_str());
        return 1;
    }
    std::printf("%lld frames, %zu blocks, %zu bytes of peaks\n",
                static_cast<long long>(peaks.FramesCovered()), peaks.Blocks().size(),
                peaks.MemoryBytes());
    return 0;
}
