#include "app/waveform_loader.h"

#include <QFile>
#include <limits>
#include <memory>
#include <utility>

#include "convert/conversion.h"
#include "convert/video_frame_rate.h"

namespace tarvex {

WaveformLoader::WaveformLoader(QObject* parent) : QObject(parent) {}

WaveformLoader::~WaveformLoader() {
    Cancel();
}

void WaveformLoader::Start(const QString& path, int streamIndex) {
    Clear();
    stop_ = false;
    done_ = false;
    path_ = QFile::encodeName(path).toStdString();
    streamIndex_ = streamIndex;
    const int generation = ++generation_;
    worker_ = std::thread(&WaveformLoader::Run, this, path_, streamIndex, generation);
}

void WaveformLoader::StopStretch() {
    stretchStop_ = true;
    if (stretchWorker_.joinable())
        stretchWorker_.join();
    ++stretchGeneration_;
}

void WaveformLoader::Cancel() {
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    StopStretch();
    done_ = true;
    ++generation_;  // whatever it queued before it ended is dropped
    growthQueued_ = false;
}

void WaveformLoader::Clear() {
    Cancel();
    peaks_.Reset();
    framesShown_ = 0;
    frameRate_.reset();
    frames_ = FrameStretch{};
    path_.clear();
    emit peaksGrew(0, std::numeric_limits<std::int64_t>::max());
}

void WaveformLoader::HandOver(std::function<void()> call) {
    {
        const std::lock_guard lock(handedOverMutex_);
        handedOver_.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(this, "RunHandedOver", Qt::QueuedConnection);
}

void WaveformLoader::RunHandedOver() {
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard lock(handedOverMutex_);
        calls.swap(handedOver_);
    }
    for (auto& call : calls)
        call();
}

template <typename Apply>
void WaveformLoader::Post(int generation, Apply apply) {
    HandOver([this, generation, apply = std::move(apply)]() mutable {
        if (generation == generation_)
            apply();
    });
}

// On the worker: the peaks take its frames under their own lock; the loader's other members are
// reached only through queued calls, which check that they still belong to the running
// computation.
void WaveformLoader::Run(const std::string& path, int streamIndex, int generation) {
    if (const std::optional<double> rate = ProbeVideoFrameRate(path, &stop_)) {
        Post(generation, [this, rate] {
            frameRate_ = rate;
            emit frameRateFound();
        });
    }
    WaveformObserver observer;
    observer.grew = [&](std::int64_t) {
        // However far the worker gets meanwhile, the GUI thread has one call to handle.
        if (growthQueued_.exchange(true))
            return;
        Post(generation, [this] {
            growthQueued_ = false;
            const std::int64_t covered = peaks_.FramesCovered();
            const std::int64_t from = std::min(framesShown_, covered);
            framesShown_ = covered;
            emit peaksGrew(from, covered);
        });
    };
    const ConversionOutcome outcome = ComputeWaveform(path, streamIndex, stop_, peaks_, observer);
    ConversionRequest request;
    request.input = path;
    const std::string message = ConversionMessage(outcome, request);
    Post(generation, [this, outcome, message] {
        done_ = true;
        worker_.join();  // it has nothing left to do but return
        if (outcome.result == ConversionResult::Done) {
            emit finished(true, {});
        } else if (outcome.result != ConversionResult::StoppedBeforeOutput) {
            emit finished(false, QString::fromStdString(message));
        }
    });
}

void WaveformLoader::RequestFrames(std::int64_t first, std::int64_t end) {
    StopStretch();
    if (path_.empty())
        return;
    stretchStop_ = false;
    const int generation = stretchGeneration_;
    stretchWorker_ =
        std::thread([this, path = path_, streamIndex = streamIndex_, first, end, generation] {
            FrameStretch stretch;
            const bool read =
                ReadFrameStretch(path, streamIndex, first, end, stretchStop_, stretch).result ==
                ConversionResult::Done;
            HandOver([this, generation, read,
                      stretch = std::make_shared<FrameStretch>(std::move(stretch))] {
                if (generation != stretchGeneration_)
                    return;             // stopped, and joined by the one who stopped it
                stretchWorker_.join();  // it has nothing left to do but return
                if (read) {             // otherwise the blocks stay drawn
                    frames_ = std::move(*stretch);
                    emit framesArrived();
                }
            });
        });
}

}  // namespace tarvex
