// Computes the waveform of the open file's chosen audio track on a worker thread and hands its
// peaks to the GUI thread as they arrive, through queued calls. Another Start or a Cancel stops
// the worker and waits for it: no worker outlives the file it reads.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <optional>
#include <thread>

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
    // Stops the worker, if any, and waits for it; the peaks stay as far as they came.
    void Cancel();
    // Cancel, and the peaks dropped.
    void Clear();

    bool IsRunning() const { return worker_.joinable() && !done_; }
    // A thread exists that has not been joined.
    bool HasWorker() const { return worker_.joinable(); }
    const WaveformPeaks& Peaks() const { return peaks_; }
    // The video's frames per second once known; none for sound alone.
    std::optional<double> FrameRate() const { return frameRate_; }

  signals:
    // New peaks arrived (or the frame rate became known).
    void peaksGrew();
    // The computation has ended: all peaks are in, or it failed (`message` says why).
    void finished(bool complete, const QString& message);

  private:
    void Run(const std::string& path, int streamIndex, int generation);

    std::thread worker_;
    std::atomic<bool> stop_ = false;
    bool done_ = true;
    // Counts the computations; a queued delivery of an earlier one is dropped.
    int generation_ = 0;
    WaveformPeaks peaks_;
    std::optional<double> frameRate_;
};

}  // namespace tarvex
