/*
 * Names a cache file for each sound by hashing what identifies it, and keeps the folder within a
 * byte limit. PeaksCacheFile makes the folder but not the file, so a returned path may not exist
 * yet. The modification time doubles as the time of last use: touching a file moves it to the
 * front of the order in which the trim keeps files.
 */
#include "media/peaks_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarvex {
namespace {

QString CacheFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty())
        return {};
    return base + QStringLiteral("/Orvanel/tarvex/peaks");
}

}  // namespace

QString PeaksCacheFile(const QString& path, int streamIndex) {
    const QFileInfo source(path);
    if (!source.isFile() || !source.isReadable())
        return {};
    const QString folder = CacheFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return {};
    // The name stands for the file as it is: another size or time is another name.
    QCryptographicHash key(QCryptographicHash::Sha256);
    key.addData(QFile::encodeName(source.absoluteFilePath()));
    key.addData(QByteArray::number(source.size()));
    key.addData(QByteArray::number(
        source.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch()));
    key.addData(QByteArray::number(streamIndex));
    return folder + "/" + QString::fromLatin1(key.result().toHex()) + QStringLiteral(".peaks");
}

void TouchPeaksCacheFile(const QString& cacheFile) {
    QFile file(cacheFile);
    // setFileTime works only on an open file; when the open fails, the old time simply stays.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime(), QFileDevice::FileModificationTime);
}

void TrimPeaksCache(std::int64_t limit) {
    const QString folder = CacheFolder();
    if (folder.isEmpty())
        return;
    // Newest first.
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.peaks")},
                                                          QDir::Files, QDir::Time);
    std::int64_t kept = 0;
    for (const QFileInfo& file : files) {
        // Removed files still count, so everything after the first overflow goes too: with a limit
        // of 100 and sizes 60, 50, 10, only the 60 stays.
        kept += file.size();
        if (kept > limit)
            QFile::remove(file.absoluteFilePath());
    }
}

}  // namespace tarvex
