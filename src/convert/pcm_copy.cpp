/*
 * Copies one range of PCM from the source file into the writer without decoding it. The range is
 * first worked out in bytes and cut to what remains of the samples and to the size limit; then the
 * source is opened and the writer copies it piece by piece. The outcome goes back in the
 * PlacedRun, where bytes counts only pieces copied whole.
 */
#include "convert/pcm_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "convert/extract_audio.h"

namespace tarvex {
namespace {

// What is copied between two looks at the stop: a few seconds of most sound, a blink of the disk.
constexpr std::uint64_t kPieceBytes = 64 << 20;

// Closes the source on each way out of the copy, the early return after a write error included.
struct DescriptorCloser {
    int fd = -1;
    ~DescriptorCloser() {
        if (fd >= 0)
            close(fd);
    }
};

}  // namespace

PlacedRun CopyPcmRange(const AudioSource::BytesInFile& samples, MediaTime start, bool toTheEnd,
                       std::uint64_t budget, const PcmFormat& format, WavWriter& writer,
                       std::optional<std::uint64_t> sizeLimit, const std::atomic<bool>& stop,
                       ConversionObserver& observer) {
    PlacedRun run;
    // A block alignment of 0 counts as 1, which keeps the division by it below defined.
    const std::uint64_t frameBytes = format.blockAlign == 0 ? 1 : format.blockAlign;
    const std::uint64_t first = FrameAt(start, format.sampleRate) * frameBytes;
    // A start at or past the end of the samples gives 0 here, where the unsigned difference would
    // wrap to a huge count.
    const std::uint64_t there = samples.size > first ? samples.size - first : 0;
    // Where exactly the budget is left, the run does not count as ended: 4000 bytes left for a
    // budget of 4000 leave streamEnded false, 3999 set it.
    std::uint64_t want = toTheEnd ? there : std::min(budget, there);
    // The audio ends before the budget, or is copied to its end.
    run.streamEnded = toTheEnd || want < budget;
    if (sizeLimit && want > *sizeLimit) {
        // Rounded down so that no frame is split: a limit of 1000 bytes with 6-byte frames copies
        // 996.
        want = *sizeLimit / frameBytes * frameBytes;
        run.limitReached = true;
        run.streamEnded = false;
    }
    const DescriptorCloser source{open(samples.path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (source.fd < 0) {
        run.readFailed = true;
        run.failureCause = "can not read " + samples.path;
        return run;
    }
    while (run.bytes < want) {
        const std::uint64_t piece = std::min(kPieceBytes, want - run.bytes);
        run.writeError =
            writer.CopyDataFrom(source.fd, samples.offset + first + run.bytes, run.bytes, piece);
        if (run.writeError != 0)
            return run;
        run.bytes += piece;
        // Read after the piece is counted, so a stopped run still tells how much it wrote. It has
        // reached neither the end nor the limit, even when the stop comes during the last piece.
        if (stop.load()) {
            run.streamEnded = false;
            run.limitReached = false;
            break;
        }
        if (run.bytes < want && budget > 0)
            observer.SetProgress(ComputePermille(run.bytes, budget));
    }
    return run;
}

}  // namespace tarvex
