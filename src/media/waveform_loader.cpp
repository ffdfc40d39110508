#include "media/waveform_loader.h"

#include <QFile>
#include <limits>
#include <memory>
#include <utility>

#include "convert/conversion.h"
#include "convert/peaks_file.h"
#include "convert/video_frame_rate.h"
#include "media/peaks_cache.h"

namespace tarvex {

WaveformLoader::WaveformLoader(QObject* parent) : QObject(parent) {}

WaveformLoader::~WaveformLoader() {
    Cancel();
}

void WaveformLoader::Start(const QString& path, int streamIndex, MediaTime duration) {
    Clear();
    path_ = QFile::encodeName(path).toStdString();
    streamIndex_ = streamIndex;
    // A sound whose peaks were computed before is shown at once, whole.
    const QString cached = PeaksCacheFile(path, streamIndex);
    std::optional<double> rate;
    if (!cached.isEmpty() && ReadPeaksFile(QFile::encodeName(cached).toStdString(), peaks_, rate)) {
        TouchPeaksCacheFile(cached);
        frameRate_ = rate;
        framesShown_ = peaks_.FramesCovered();
        if (frameRate_)
            emit frameRateFound();
        emit peaksGrew(0, framesShown_);
        emit finished(true, {});
        return;
    }
    peaksWork_.Start([this, path = path_, streamIndex, duration,
                      cache = QFile::encodeName(cached).toStdString()](const WorkContext& context) {
        Run(path, streamIndex, duration, cache, context);
    });
}

void WaveformLoader::Cancel() {
    peaksWork_.Cancel();
    stretchWork_.Cancel();
    growthQueued_ = false;
}

void WaveformLoader::Clear() {
    Cancel();
    peaks_.Reset();
    overview_.Reset();
    framesShown_ = 0;
    frameRate_.reset();
    frames_ = FrameStretch{};
    path_.clear();
    emit peaksGrew(0, std::numeric_limits<std::int64_t>::max());
}

// On the worker: the peaks and the overview take its frames under their own locks; the loader's other members are
// reached only through handed-back calls, which run only while the computation is current.
void WaveformLoader::Run(const std::string& path, int streamIndex, MediaTime duration,
                         const std::string& cacheFile, const WorkContext& context) {
    const std::optional<double> rate = ProbeVideoFrameRate(path, &context.StopFlag());
    if (rate) {
        context.HandBack([this, rate] {
            frameRate_ = rate;
            emit frameRateFound();
        });
    }
    // The picture first: a few hundred short stretches, a fraction of the decode below, told
    // after each round of them.
    if (duration > 0) {
        ComputeWaveformOverview(path, streamIndex, duration, context.StopFlag(), overview_, [&] {
            context.HandBack([this] { emit overviewGrew(overview_.PointsDecoded()); });
        });
    }
    WaveformObserver observer;
    observer.grew = [&](std::int64_t) {
        // However far the worker gets meanwhile, the GUI thread has one call to handle.
        if (growthQueued_.exchange(true))
            return;
        context.HandBack([this] {
            growthQueued_ = false;
            const std::int64_t covered = peaks_.FramesCovered();
            const std::int64_t from = std::min(framesShown_, covered);
            framesShown_ = covered;
            emit peaksGrew(from, covered);
        });
    };
    // In slices at once where the file's length is known and its codec slices exactly (the core
    // decides); the peaks still grow from the start.
    const ConversionOutcome outcome =
        duration > 0 ? ComputeWaveformInSlices(path, streamIndex, duration, 0,
                                               context.StopFlag(), peaks_, observer)
                     : ComputeWaveform(path, streamIndex, context.StopFlag(), peaks_, observer);
    // Kept for the next opening of the same file, unless the computation was stopped.
    if (outcome.result == ConversionResult::Done && !cacheFile.empty() &&
        WritePeaksFile(cacheFile, peaks_, rate)) {
        TrimPeaksCache();
    }
    ConversionRequest request;
    request.input = path;
    const std::string message = ConversionMessage(outcome, request);
    context.HandBack([this, outcome, message] {
        if (outcome.result == ConversionResult::Done) {
            emit finished(true, {});
        } else if (outcome.result != ConversionResult::StoppedBeforeOutput) {
            emit finished(false, QString::fromStdString(message));
        }
    });
}

void WaveformLoader::RequestFrames(std::int64_t first, std::int64_t end) {
    stretchWork_.Cancel();
    if (path_.empty())
        return;
    stretchWork_.Start(
        [this, path = path_, streamIndex = streamIndex_, first, end](const WorkContext& context) {
            auto stretch = std::make_shared<FrameStretch>();
            const bool read = ReadFrameStretch(path, streamIndex, first, end, context.StopFlag(),
                                               *stretch)
                                  .result == ConversionResult::Done;
            // Otherwise the blocks stay drawn.
            if (read) {
                context.HandBack([this, stretch] {
                    frames_ = std::move(*stretch);
                    emit framesArrived();
                });
            }
        });
}

}  // namespace tarvex
