// Computes the waveform of the open file's chosen audio track on a worker thread, which folds
// the peaks in itself; the GUI thread only learns which frames are new, through one queued call
// at a time. For views finer than the peaks it decodes the single frames of a stretch on a
// second worker. Another Start or a Cancel stops the workers and waits for them: no worker
// outlives the file it reads.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "convert/waveform_peaks.h"

namespace tarvex {

class WaveformLoader : public QObject {
    Q_OBJECT
  public:
    explicit WaveformLoader(QObject* parent = nullptr);
    ~WaveformLoader() override;

    // Drops the peaks and starts computing those of the audio stream `streamIndex` (-1: the
    // default) of `path`.
    void Start(const QString& path, int streamIndex);
    // Stops the workers, if any, and waits for them; the peaks stay as far as they came.
    void Cancel();
    // Cancel, and the peaks and frames dropped.
    void Clear();

    bool IsRunning() const { return worker_.joinable() && !done_; }
    // A thread exists that has not been joined.
    bool HasWorker() const { return worker_.joinable() || stretchWorker_.joinable(); }
    // Filled by the worker while it runs; safe to read meanwhile.
    const WaveformPeaks& Peaks() const { return peaks_; }
    // The video's frames per second once known; none for sound alone.
    std::optional<double> FrameRate() const { return frameRate_; }

    // Decodes frames [first, end) of the file started last, replacing a stretch still being
    // decoded; framesArrived follows.
    void RequestFrames(std::int64_t first, std::int64_t end);
    // The stretch decoded last (none yet: no frames).
    const FrameStretch& Frames() const { return frames_; }

  signals:
    // The peaks of frames [firstFrame, endFrame) arrived or changed.
    void peaksGrew(std::int64_t firstFrame, std::int64_t endFrame);
    // The frame rate became known.
    void frameRateFound();
    // A requested stretch of frames is in Frames().
    void framesArrived();
    // The computation has ended: all peaks are in, or it failed (`message` says why).
    void finished(bool complete, const QString& message);

  private slots:
    // Runs on the GUI thread what the workers have handed over.
    void RunHandedOver();

  private:
    void Run(const std::string& path, int streamIndex, int generation);
    void StopStretch();
    // Runs `apply` on the GUI thread unless the computation of `generation` is over by then.
    template <typename Apply>
    void Post(int generation, Apply apply);
    // Hands `call` from a worker to the GUI thread through a queue of the loader's own: its
    // mutex is what ThreadSanitizer can see (Qt's event queue is not built with it).
    void HandOver(std::function<void()> call);

    std::thread worker_;
    std::atomic<bool> stop_ = false;
    bool done_ = true;
    // Counts the computations; a queued delivery of an earlier one is dropped.
    int generation_ = 0;
    // A growth is queued to the GUI thread and not yet handled: later growth joins it.
    std::atomic<bool> growthQueued_ = false;
    std::int64_t framesShown_ = 0;
    WaveformPeaks peaks_;
    std::optional<double> frameRate_;
    std::string path_;
    int streamIndex_ = -1;

    std::mutex handedOverMutex_;
    std::vector<std::function<void()>> handedOver_;

    std::thread stretchWorker_;
    std::atomic<bool> stretchStop_ = false;
    int stretchGeneration_ = 0;
    FrameStretch frames_;
};

}  // namespace tarvex
