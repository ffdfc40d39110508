#include "app/output_path.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarvex {

QString MakeDisplayName(const QString& path) {
    if (path.isEmpty())
        return {};
    if ((path.size() > 3 && path[3] == ':') || (path.size() > 4 && path[4] == ':'))
        return path;
    const QFileInfo file(path);
    if (path.contains(QLatin1String(".ifo"), Qt::CaseInsensitive)) {
        // A DVD's information file stands for the whole disc: show the disc's folder, the one
        // above VIDEO_TS.
        const QString disc = QFileInfo(file.path()).path();
        return QFileInfo(disc).fileName() + '/';
    }
    return file.fileName();
}

QString PathTail(const QString& path) {
    const int slash = path.lastIndexOf('/');
    return slash < 0 ? QString() : path.mid(slash);
}

QString BrowseFolderFor(const QString& output) {
    const int slash = output.lastIndexOf('/');
    return slash < 0 ? QStringLiteral(".") : output.left(slash);
}

QString WavPathFor(const QString& chosen) {
    QString path = chosen;
    const int nameStart = path.lastIndexOf('/') + 1;
    const int dot = path.lastIndexOf('.');
    if (dot >= nameStart)
        path.truncate(dot);
    return path + ".wav";
}

bool FileExists(const QString& path) {
    // A file that may be written but not read (mode 0200) is there all the same, and would be
    // replaced: it is asked about (as one that cannot be judged a WAV file).
    return QFileInfo(path).isFile();
}

void CreateMusicFolderFor(const QString& output) {
    // Made only when a conversion is about to write there.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (!music.isEmpty() && QFileInfo(output).absolutePath() == QDir(music).absolutePath())
        QDir().mkpath(music);
}

QString MoveReplacedFileToTrash(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return {};
    // The home trash lies in the user's data folder, which a new account may not have yet. Where
    // it cannot be made (a file in its place, a folder the user may not write), Qt's trash puts
    // its files/ and info/ folders into the current folder instead: a file on the home's file
    // system is then not trashed at all.
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Trash");
    QDir().mkpath(home + QStringLiteral("/files"));
    QDir().mkpath(home + QStringLiteral("/info"));
    struct stat file {};
    struct stat trash {};
    const bool homeTrashUsable = stat(QFile::encodeName(home).constData(), &trash) == 0 &&
                                 S_ISDIR(trash.st_mode) &&
                                 QFileInfo(home + QStringLiteral("/files")).isWritable() &&
                                 QFileInfo(home + QStringLiteral("/info")).isWritable();
    if (stat(QFile::encodeName(path).constData(), &file) != 0)
        return {};
    const bool onHomeFileSystem =
        stat(QFile::encodeName(QFileInfo(home).absolutePath()).constData(), &trash) == 0 &&
        trash.st_dev == file.st_dev;
    if (onHomeFileSystem && !homeTrashUsable)
        return {};
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return {};
    // Never a trash in the current folder (Qt's last resort): the file goes back where it was.
    if (QFileInfo(inTrash).isRelative()) {
        const QFileInfo misplaced(inTrash);
        RestoreFromTrash(misplaced.absoluteFilePath(), path);
        QDir().rmdir(misplaced.absolutePath());  // only when empty: made just now
        QDir().rmdir(misplaced.dir().absoluteFilePath(QStringLiteral("../info")));
        return {};
    }
    return inTrash;
}

void TrashReplacedFiles::BeforeReplacing(const std::string& path) {
    const QString inTrash = MoveReplacedFileToTrash(QFile::decodeName(path.c_str()));
    const std::lock_guard lock(mutex_);
    inTrash_[path] = inTrash;
}

void TrashReplacedFiles::ReplacingFailed(const std::string& path) {
    QString inTrash;
    {
        const std::lock_guard lock(mutex_);
        inTrash = inTrash_[path];
    }
    RestoreFromTrash(inTrash, QFile::decodeName(path.c_str()));
}

void RestoreFromTrash(const QString& inTrash, const QString& path) {
    if (inTrash.isEmpty() || QFileInfo::exists(path))
        return;
    if (!QFile::rename(inTrash, path))
        return;
    // The trash's record of the file: files/NAME is described by info/NAME.trashinfo.
    const QFileInfo trashed(inTrash);
    QFile::remove(trashed.dir().absoluteFilePath("../info/" + trashed.fileName() + ".trashinfo"));
}

}  // namespace tarvex
