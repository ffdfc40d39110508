// A coarse picture of a whole sound for the time its peaks take to compute: the lowest and highest
// sample of a short stretch decoded at each of kPoints evenly spaced places, reached by the
// demuxer's plain seek (fast, not sample-exact: a picture only, never kept as peaks). Each point
// stands for its span of the sound; a span whose point is not decoded yet shows the nearest one
// decoded before it, so the whole sound shows something from the first point on.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_types.h"
#include "convert/waveform_peaks.h"

namespace tarvex {

// One thread sets points while others read: every member takes the object's lock.
class WaveformOverview {
  public:
    // 14 s apart in a two-hour film, about two pixel columns of a strip 1,000 pixels wide.
    static constexpr int kPoints = 512;

    // Empty: no point decoded, a sound `duration` long to come, whose decoder states
    // `sampleRate` (the peaks' rate may turn out another, as HE-AAC's does: the spans are times).
    void Reset(std::uint32_t sampleRate = 0, MediaTime duration = 0);

    std::uint32_t SampleRate() const;
    MediaTime Duration() const;
    // How many points are decoded.
    int PointsDecoded() const;
    // Some point is decoded: every time of the sound has a peak to show.
    bool SpansTheSound() const;
    // Where `point`'s span begins.
    MediaTime SpanStart(int point) const;

    // `point` decoded: `peak` over the stretch there.
    void SetPoint(int point, PeakPair peak);

    // The lowest and highest of the spans that overlap the times [first, end); none before a
    // point is decoded or outside the sound.
    std::optional<PeakPair> PeakOver(MediaTime first, MediaTime end) const;

  private:
    std::optional<PeakPair> PeakOverLocked(MediaTime first, MediaTime end) const;
    MediaTime SpanStartLocked(int point) const;

    mutable std::mutex mutex_;
    std::uint32_t sampleRate_ = 0;
    MediaTime duration_ = 0;
    // Per span: its own point's peak once decoded, before that the nearest decoded one's.
    std::vector<PeakPair> spans_;
    std::vector<bool> decoded_;
    int pointsDecoded_ = 0;
};

// Sounds shorter than this are not worth a picture: their peaks come about as fast.
inline constexpr MediaTime kShortestOverview = 60 * kUnitsPerSecond;
// The picture delays the peaks by at most this (a tenth of a two-hour film's decode on two
// cores); what is not decoded by then stays shown by its neighbours.
inline constexpr std::chrono::milliseconds kOverviewBudget{300};

// Decodes the stretches of the audio stream `streamIndex` (-1: the default one) of `path`, whose
// probed length is `duration`, into `overview`, coarse points first (every 16th span, then the
// spans between them, and so on), calling `grew` after each round of points and at the end.
// Gives up on a stop, after `budget` (past the first point) or at the first seek that fails,
// keeping the points it has. Nothing at all for a sound shorter than kShortestOverview or a file
// that cannot seek (a pipe): false then, as on a file that cannot be read.
bool ComputeWaveformOverview(const std::string& path, int streamIndex, MediaTime duration,
                             const std::atomic<bool>& stop, WaveformOverview& overview,
                             const std::function<void()>& grew = {},
                             std::chrono::milliseconds budget = kOverviewBudget);

// What a column of the strip shows: the exact peak where the peaks reach, the overview's beyond.
struct ShownPeak {
    PeakPair peak;
    bool exact = false;
};
// One per column of `framesPerColumn` frames at `sampleRate` from `firstFrame`, as
// WaveformPeaks::Columns.
std::vector<std::optional<ShownPeak>> ShownColumns(const WaveformPeaks& peaks,
                                                   const WaveformOverview& overview,
                                                   std::uint32_t sampleRate, double firstFrame,
                                                   double framesPerColumn, int count);

}  // namespace tarvex
