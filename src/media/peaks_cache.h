// Where the waveform of a file opened before is kept: one peaks file per sound (path, size,
// modification time and audio track) in the user's cache folder, the oldest removed once they
// hold more than kPeaksCacheBytes. A file changed since is computed again.
#pragma once

#include <QString>
#include <cstdint>

namespace tarvex {

inline constexpr std::int64_t kPeaksCacheBytes = 256 * 1024 * 1024;

// The peaks file for the audio stream `streamIndex` of `path` as the file is now; empty when the
// file cannot be read or no cache folder can be made.
QString PeaksCacheFile(const QString& path, int streamIndex);

// Marks `cacheFile` as used now, so that the oldest files go first.
void TouchPeaksCacheFile(const QString& cacheFile);

// Removes the least recently used peaks files until those left hold at most `limit` bytes.
void TrimPeaksCache(std::int64_t limit = kPeaksCacheBytes);

}  // namespace tarvex
