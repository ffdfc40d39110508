/*
 * Keeps the list as one settings string that is read, changed and written back whole on each call,
 * with nothing held in memory in between.
 */
#include "app/recent_files.h"

#include <QFile>
#include <QFileInfo>

#include "settings/settings_store.h"

namespace tarvex {
namespace {

constexpr char kRecentFilesKey[] = "recent_files";

void Store(SettingsStore& settings, const QStringList& paths) {
    QStringList lines;
    // Hex digits can't contain the newline that separates entries, so a path with a newline in it
    // stays one entry.
    for (const QString& path : paths)
        lines << QString::fromLatin1(QFile::encodeName(path).toHex());
    settings.WriteString("Option", kRecentFilesKey, lines.join('\n'));
}

}  // namespace

QStringList RecentFiles(const SettingsStore& settings) {
    QStringList paths;
    const QStringList lines =
        settings.ReadString("Option", kRecentFilesKey, QString()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QString path = QFile::decodeName(QByteArray::fromHex(line.trimmed().toLatin1()));
        // Drops blanks, repeats and entries past the limit, so a hand-edited value still yields a
        // proper list.
        if (!path.isEmpty() && !paths.contains(path) && paths.size() < kRecentFilesKept)
            paths << path;
    }
    return paths;
}

void RememberRecentFile(SettingsStore& settings, const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = RecentFiles(settings);
    paths.removeAll(absolute);
    paths.prepend(absolute);
    while (paths.size() > kRecentFilesKept)
        paths.removeLast();
    Store(settings, paths);
}

// Compares `path` as given, without making it absolute, so pass it as RecentFiles spells it.
void ForgetRecentFile(SettingsStore& settings, const QString& path) {
    QStringList paths = RecentFiles(settings);
    if (paths.removeAll(path) > 0)
        Store(settings, paths);
}

}  // namespace tarvex
