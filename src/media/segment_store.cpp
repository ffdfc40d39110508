/*
 * Keeps a media file's segments as a label file whose name is derived from the media path alone.
 * Load and Save both go through FileFor, so they agree on the place, and through the
 * segment_labels conversions for the content. Failures are logged and returned as an empty list or
 * false.
 */
#include "media/segment_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include "convert/label_file.h"
#include "media/segment_labels.h"
#include "settings/settings_store.h"

namespace tarvex::segment_store {

QString Folder() {
    return UserDataFolder() + QStringLiteral("/segments");
}

QString FileFor(const QString& mediaPath) {
    // The path is made absolute but links are not resolved, and the content plays no part: a moved
    // file has another key, a rewritten one keeps its list.
    const QByteArray key = QFileInfo(mediaPath).absoluteFilePath().toUtf8();
    return Folder() + "/" +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".txt");
}

std::vector<Segment> Load(const QString& mediaPath, MediaTime duration) {
    const QString path = FileFor(mediaPath);
    // No list kept yet is the normal case, so it returns before the read that would warn.
    if (!QFileInfo(path).isFile())
        return {};
    const LabelFileContent content = ReadLabelFile(QFile::encodeName(path).toStdString());
    if (content.error) {
        qWarning().noquote() << "The kept segments of" << mediaPath
                             << "cannot be read:" << QString::fromStdString(*content.error);
        return {};
    }
    return SegmentsOfLabels(content.labels, duration).segments;
}

bool Save(const QString& mediaPath, const std::vector<Segment>& segments) {
    const QString path = FileFor(mediaPath);
    if (segments.empty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    std::optional<std::string> error;
    if (!QDir().mkpath(Folder()))
        error = "the folder cannot be made";
    else
        error = WriteLabelFile(QFile::encodeName(path).toStdString(), SegmentLabels(segments));
    if (error) {
        qWarning().noquote() << "The segments of" << mediaPath << "cannot be kept in" << path
                             << ":" << QString::fromStdString(*error);
        return false;
    }
    return true;
}

}  // namespace tarvex::segment_store
