// Computes the waveform of the open file's chosen audio track on a worker, which folds the peaks
// in itself, and keeps it in the user's cache (peaks_cache.h): a file opened before shows its
// waveform at once; the GUI thread only learns which frames are new, through one handed-back call at a
// time. A long file never opened before first gets a coarse overview from sparse seeks
// (waveform_overview.h), shown where the peaks have not reached yet; only the peaks are cached. For views finer than the peaks it decodes the single frames of a stretch on a second
// worker. Another Start or a Cancel stops the workers and waits for them: no worker outlives the
// file it reads.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <optional>
#include <string>

#include "convert/waveform_overview.h"
#include "convert/waveform_peaks.h"
#include "work/background_work.h"

namespace tarvex {

class WaveformLoader : public QObject {
    Q_OBJECT
  public:
    explicit WaveformLoader(QObject* parent = nullptr);
    ~WaveformLoader() override;

    // Drops the peaks and starts computing those of the audio stream `streamIndex` (-1: the
    // default) of `path`, whose probed `duration` lets slices of it be decoded at once (0: one
    // decode from the start).
    void Start(const QString& path, int streamIndex, MediaTime duration = 0);
    // Stops the workers, if any, and waits for them; the peaks stay as far as they came.
    void Cancel();
    // Cancel, and the peaks and frames dropped.
    void Clear();

    // A worker computes the peaks or decodes a stretch: a thread that has not ended.
    bool IsComputing() const { return peaksWork_.IsBusy() || stretchWork_.IsBusy(); }
    // Filled by the worker while it runs; safe to read meanwhile.
    const WaveformPeaks& Peaks() const { return peaks_; }
    // The coarse picture of the whole sound, while the peaks grow; empty for a file whose peaks
    // came from the cache, a short one and one that cannot seek. Also filled by the worker.
    const WaveformOverview& Overview() const { return overview_; }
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
    // More of the overview is in: `points` of WaveformOverview::kPoints, the whole sound shown.
    void overviewGrew(int points);
    // The frame rate became known.
    void frameRateFound();
    // A requested stretch of frames is in Frames().
    void framesArrived();
    // The computation has ended: all peaks are in, or it failed (`message` says why).
    void finished(bool complete, const QString& message);

  private:
    // `cacheFile`: where the finished peaks are kept (empty: nowhere).
    void Run(const std::string& path, int streamIndex, MediaTime duration,
             const std::string& cacheFile, const WorkContext& context);

    BackgroundWork peaksWork_;
    // A growth is handed back and not yet handled: later growth joins it.
    std::atomic<bool> growthQueued_ = false;
    std::int64_t framesShown_ = 0;
    WaveformPeaks peaks_;
    WaveformOverview overview_;
    std::optional<double> frameRate_;
    std::string path_;
    int streamIndex_ = -1;

    BackgroundWork stretchWork_;
    FrameStretch frames_;
};

}  // namespace tarvex
