#include "convert/sliced_extraction.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "convert/extract_audio.h"
#include "convert/sample_time.h"

namespace tarvex {
namespace {

// What each slice holds before it hands it to be written, and what one read asks for, so that a
// stop is seen after every read as in the one-piece loop.
constexpr std::size_t kSliceBufferBytes = 1 << 18;
constexpr std::size_t kSliceReadBytes = 1 << 16;
// Buffers waiting to be written beyond one per slice: the decoders run on while the file takes
// the others.
constexpr std::size_t kPiecesBeyondOneEach = 2;

// The state of one slice, shared between its worker and the thread that waits for them all.
struct SliceWork {
    const Slice* slice = nullptr;
    std::unique_ptr<AudioSource> owned;
    std::atomic<bool> halt{false};  // set when what it would give can no longer count
    std::atomic<std::uint64_t> written{0};
    // Set by the worker before it reports itself done.
    bool done = false;
    bool complete = false;  // its every byte, or (the last one) up to the end of the audio
    bool ended = false;     // the audio ended within it
    bool failed = false;
    bool limitReached = false;
    int writeError = 0;
    std::string cause;
};

// Decoded bytes of a slice on their way to their place in the file.
struct Piece {
    SliceWork* work = nullptr;
    std::uint64_t offset = 0;  // in the data
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
};

class SliceRunner {
  public:
    SliceRunner(const std::vector<Slice>& slices, WavWriter& writer,
                std::optional<std::uint64_t> sizeLimit, const std::atomic<bool>& stop,
                std::uint16_t frameBytes)
        : work_(slices.size()),
          writer_(writer),
          sizeLimit_(sizeLimit),
          stop_(stop),
          frameBytes_(frameBytes == 0 ? 1 : frameBytes) {
        for (std::size_t i = 0; i < slices.size(); ++i)
            work_[i].slice = &slices[i];
    }

    std::vector<SliceWork>& Work() { return work_; }

    void Run(std::size_t index, AudioSource* first, const SourceOpener& open) {
        SliceWork& work = work_[index];
        AudioSource* source = first;
        if (source == nullptr) {
            work.owned = open(&work.halt, work.cause);
            source = work.owned.get();
        }
        if (source == nullptr) {
            work.failed = !work.halt.load();
        } else {
            Decode(work, *source, index + 1 == work_.size());
        }
        // Nothing after a slice that stopped short of its end counts: the ones after it stop.
        if (!work.complete) {
            for (std::size_t later = index + 1; later < work_.size(); ++later)
                work_[later].halt.store(true);
        }
        const std::lock_guard lock(mutex_);
        work.done = true;
        changed_.notify_all();
    }

    // Writes the next piece a slice handed over: one thread writes them all, as writes into one
    // file wait for each other anyway (the file system locks the file for each), and the
    // decoders should not. False once every slice is done and every piece written.
    bool WriteNext() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !pieces_.empty() || AllDone(); });
        if (pieces_.empty())
            return false;
        Piece piece = std::move(pieces_.front());
        pieces_.pop_front();
        room_.notify_all();
        lock.unlock();
        if (writeError_ == 0) {
            writeError_ = writer_.WriteDataAt(piece.offset, piece.bytes.get(), piece.size);
            if (writeError_ == 0) {
                piece.work->written.fetch_add(piece.size);
            } else {
                piece.work->writeError = writeError_;
                HaltAll();
            }
        }
        return true;
    }

    void HaltAll() {
        for (SliceWork& work : work_)
            work.halt.store(true);
    }

    std::uint64_t Written() const {
        std::uint64_t sum = 0;
        for (const SliceWork& work : work_)
            sum += work.written.load();
        return sum;
    }

  private:
    void Decode(SliceWork& work, AudioSource& source, bool last) {
        const Slice& slice = *work.slice;
        source.Seek(slice.start);  // a failed seek decodes on from the start, dropping up to it
        const std::size_t capacity = kSliceBufferBytes - kSliceBufferBytes % frameBytes_;
        auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        const std::size_t readBytes = kSliceReadBytes - kSliceReadBytes % frameBytes_;
        std::size_t held = 0;
        std::uint64_t got = 0;
        const auto flush = [&] {
            if (held == 0)
                return;
            Hand({&work, slice.offset + got - held, std::move(buffer), held});
            buffer = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
            held = 0;
        };
        for (;;) {
            std::uint64_t left =
                slice.bytes ? *slice.bytes - got : std::numeric_limits<std::uint64_t>::max();
            if (left == 0) {
                work.complete = true;
                break;
            }
            if (held == capacity)
                flush();
            left = std::min<std::uint64_t>(left, std::min(readBytes, capacity - held));
            std::size_t filled = 0;
            const ReadResult read =
                source.Read(buffer.get() + held, static_cast<std::size_t>(left), &filled);
            if (read != ReadResult::Data) {
                work.failed = read == ReadResult::Failed;
                work.ended = read == ReadResult::End;
                work.complete = work.ended && last;
                if (work.failed)
                    work.cause = source.FailureCause();
                break;
            }
            // Only the last slice can run past the range, and so reach the limit of the file.
            if (last && sizeLimit_ && slice.offset + got + filled > *sizeLimit_) {
                filled = static_cast<std::size_t>((*sizeLimit_ - slice.offset - got) / frameBytes_ *
                                                  frameBytes_);
                work.limitReached = true;
                work.complete = true;
            }
            held += filled;
            got += filled;
            if (work.limitReached || stop_.load() || work.halt.load())
                break;
        }
        flush();
        if (slice.bytes && got == *slice.bytes)
            work.complete = true;
        // A read given up at a stop is no failure of the source.
        if (work.failed && (stop_.load() || work.halt.load()))
            work.failed = false;
    }

    void Hand(Piece piece) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return pieces_.size() < work_.size() + kPiecesBeyondOneEach; });
        pieces_.push_back(std::move(piece));
        changed_.notify_all();
    }

    bool AllDone() const {
        return std::all_of(work_.begin(), work_.end(), [](const SliceWork& w) { return w.done; });
    }

    std::vector<SliceWork> work_;
    WavWriter& writer_;
    std::optional<std::uint64_t> sizeLimit_;
    const std::atomic<bool>& stop_;
    std::size_t frameBytes_;
    std::mutex mutex_;
    std::condition_variable changed_;  // a piece handed over, or a slice done
    std::condition_variable room_;     // a piece taken
    std::deque<Piece> pieces_;
    int writeError_ = 0;  // the writing thread's alone
};

}  // namespace

int UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<Slice> PlanSlices(MediaTime start, MediaTime end, bool toTheEnd,
                              const PcmFormat& format, int count, MediaTime shortest) {
    const std::uint64_t first = FrameAt(start, format.sampleRate);
    const std::uint64_t last = FrameAt(end, format.sampleRate);
    const std::uint64_t frames = last > first ? last - first : 0;
    const std::uint64_t shortestFrames =
        std::max<std::uint64_t>(1, FrameAt(std::max<MediaTime>(shortest, 0), format.sampleRate));
    const std::uint64_t wanted =
        count > 0 ? static_cast<std::uint64_t>(count)
                  : static_cast<std::uint64_t>(std::min(UsableCores(), kMostSlicesByDefault));
    const std::uint64_t n = std::max<std::uint64_t>(1, std::min(wanted, frames / shortestFrames));
    const std::uint64_t frameBytes = format.blockAlign == 0 ? 1 : format.blockAlign;
    std::vector<Slice> slices;
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t from = first + frames * i / n;
        const std::uint64_t to = first + frames * (i + 1) / n;
        Slice slice;
        slice.start =
            i == 0 ? start : SampleStartTime(static_cast<std::int64_t>(from), format.sampleRate);
        slice.offset = (from - first) * frameBytes;
        if (i + 1 < n || !toTheEnd)
            slice.bytes = (to - from) * frameBytes;
        slices.push_back(slice);
    }
    return slices;
}

PlacedRun ExtractSlices(AudioSource& first, const SourceOpener& open,
                        const std::vector<Slice>& slices, WavWriter& writer,
                        std::optional<std::uint64_t> sizeLimit, const std::atomic<bool>& stop,
                        ConversionObserver& observer, std::uint64_t budget) {
    SliceRunner runner(slices, writer, sizeLimit, stop, first.GetFormat().blockAlign);
    std::vector<std::thread> threads;
    threads.reserve(slices.size());
    for (std::size_t i = 0; i < slices.size(); ++i)
        threads.emplace_back(
            [&runner, &open, &first, i] { runner.Run(i, i == 0 ? &first : nullptr, open); });
    while (runner.WriteNext()) {
        // The first slice's source watches the stop itself; the others give up their reads too.
        if (stop.load())
            runner.HaltAll();
        if (budget > 0)
            observer.SetProgress(ComputePermille(runner.Written(), budget));
    }
    for (std::thread& thread : threads)
        thread.join();

    PlacedRun run;
    for (const SliceWork& work : runner.Work()) {
        if (work.writeError != 0 && run.writeError == 0)
            run.writeError = work.writeError;
    }
    for (const SliceWork& work : runner.Work()) {
        run.bytes = work.slice->offset + work.written.load();
        run.limitReached = work.limitReached;
        if (!work.complete) {
            run.readFailed = work.failed;
            run.failureCause = work.cause;
            run.streamEnded = work.ended;
            break;
        }
        run.streamEnded = work.ended;
    }
    return run;
}

}  // namespace tarvex
