// What an output path holds before a conversion replaces it: a WAV file, which a new WAV file
// may replace without ceremony, or data of another kind (a film typed as the output by
// mistake), which must not be destroyed on a reflex.
#pragma once

#include <optional>
#include <string>

namespace tarvex {

// True when `path` names (through links) a regular file with content that does not begin with
// a WAV header (RIFF, RF64 or BW64 followed by WAVE). An empty file holds nothing to lose; a
// FIFO or device is not read.
bool HoldsOtherThanWav(const std::string& path);

// The length in seconds of the sound in the WAV file at `path`, from its format and data
// chunks; nothing when it is no readable WAV file.
std::optional<double> WavFileSeconds(const std::string& path);

}  // namespace tarvex
