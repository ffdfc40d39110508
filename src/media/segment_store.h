// The segment lists kept per media file, so that opening a file again brings its segments back:
// one small label file per media file in the user's data folder beside the settings
// (UserDataFolder(), "segments/"), named by the SHA-256 of the media file's absolute path.
#pragma once

#include <QString>
#include <vector>

#include "media/marked_ranges.h"

namespace tarvex {

namespace segment_store {

// The folder of the lists.
QString Folder();
// The file that keeps the list of `mediaPath`.
QString FileFor(const QString& mediaPath);

// The stored list of `mediaPath`, cut to `duration`; empty when none was kept or its file cannot
// be read as a label file (it is left as it is).
std::vector<Segment> Load(const QString& mediaPath, MediaTime duration);

// Keeps `segments` as the list of `mediaPath`; an empty list removes its file. False, with a
// warning on standard error, when the file cannot be written.
bool Save(const QString& mediaPath, const std::vector<Segment>& segments);

}  // namespace segment_store

}  // namespace tarvex
