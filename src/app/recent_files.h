// The media files opened last, newest first, kept in the settings (`recent_files`, one path a
// line in hexadecimal UTF-8/local bytes, so that any name survives) for the Recent files submenu.
#pragma once

#include <QString>
#include <QStringList>

namespace tarvex {

class SettingsStore;

inline constexpr int kRecentFilesKept = 10;

QStringList RecentFiles(const SettingsStore& settings);
// Puts `path` (made absolute) first, once, keeping the newest kRecentFilesKept.
void RememberRecentFile(SettingsStore& settings, const QString& path);
void ForgetRecentFile(SettingsStore& settings, const QString& path);

}  // namespace tarvex
