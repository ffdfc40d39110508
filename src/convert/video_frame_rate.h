// The frame rate of a film's pictures, for snapping marks to frames.
#pragma once

#include <atomic>
#include <optional>
#include <string>

namespace tarvex {

// Frames per second of the main video stream of `path` (UTF-8); none for sound alone (a cover
// picture is no video), for a file that cannot be opened, or once `stop` is set.
std::optional<double> ProbeVideoFrameRate(const std::string& path,
                                          const std::atomic<bool>* stop = nullptr);

}  // namespace tarvex
