#include "app/waveform_loader.h"

#include <QFile>
#include <vector>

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
    const int generation = ++generation_;
    worker_ = std::thread(&WaveformLoader::Run, this, QFile::encodeName(path).toStdString(),
                          streamIndex, generation);
}

void WaveformLoader::Cancel() {
    stop_ = true;
    if (worker_.joinable())
        worker_.join();
    done_ = true;
    ++generation_;  // whatever it queued before it ended is dropped
}

void WaveformLoader::Clear() {
    Cancel();
    peaks_ = WaveformPeaks();
    frameRate_.reset();
    emit peaksGrew();
}

// On the worker: only queued calls reach the loader's members, and they check that they still
// belong to the running computation.
void WaveformLoader::Run(const std::string& path, int streamIndex, int generation) {
    const auto post = [this, generation](auto&& apply) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, apply = std::forward<decltype(apply)>(apply)]() mutable {
                if (generation == generation_)
                    apply();
            },
            Qt::QueuedConnection);
    };
    if (const std::optional<double> rate = ProbeVideoFrameRate(path, &stop_)) {
        post([this, rate] {
            frameRate_ = rate;
            emit peaksGrew();
        });
    }
    WaveformObserver observer;
    observer.started = [&](const PcmFormat& format) {
        post([this, format] { peaks_ = WaveformPeaks(format.sampleRate, format.channels); });
    };
    observer.blocksReady = [&](std::span<const PeakPair> blocks, std::int64_t covered) {
        post([this, blocks = std::vector<PeakPair>(blocks.begin(), blocks.end()), covered] {
            peaks_.AppendBlocks(blocks, covered);
            emit peaksGrew();
        });
    };
    const ConversionOutcome outcome = ComputeWaveform(path, streamIndex, stop_, observer);
    ConversionRequest request;
    request.input = path;
    const std::string message = ConversionMessage(outcome, request);
    post([this, outcome, message] {
        done_ = true;
        worker_.join();  // it has nothing left to do but return
        if (outcome.result == ConversionResult::Done) {
            emit finished(true, {});
        } else if (outcome.result != ConversionResult::StoppedBeforeOutput) {
            emit finished(false, QString::fromStdString(message));
        }
    });
}

}  // namespace tarvex
