// The finished peaks of a sound in a file of their own, so that a waveform computed once is shown
// at once the next time: "TVXPEAKS", a version, the sound's rate and channels, the frames covered,
// the video's frame rate (0: none) and the blocks, all little-endian. A file that is not exactly
// such a file is refused, whatever it holds.
#pragma once

#include <optional>
#include <string>

#include "convert/waveform_peaks.h"

namespace tarvex {

// Writes `peaks` (and the video's `frameRate`) to `path`, through a temporary file renamed over
// it; false when it cannot.
bool WritePeaksFile(const std::string& path, const WaveformPeaks& peaks,
                    std::optional<double> frameRate);

// Reads the file WritePeaksFile wrote into `peaks`; false, with `peaks` as they were, when the
// file is missing or not such a file. `frameRate` gets the video's frame rate, if one was kept.
bool ReadPeaksFile(const std::string& path, WaveformPeaks& peaks,
                   std::optional<double>& frameRate);

}  // namespace tarvex
