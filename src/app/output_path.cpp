#include "app/output_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <optional>

#include "settings/settings_store.h"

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

namespace {

constexpr char kWrittenFilesKey[] = "written_outputs";
constexpr std::size_t kWrittenFilesKept = 64;

std::optional<WrittenFile> FileAsItIs(const std::string& path) {
    struct stat file {};
    if (lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode))
        return std::nullopt;
    return WrittenFile{
        path, static_cast<std::int64_t>(file.st_size),
        static_cast<std::int64_t>(file.st_mtim.tv_sec) * 1000000000 + file.st_mtim.tv_nsec};
}

}  // namespace

// One line a file: size, modification time and the path's bytes as hex (any byte can be in it).
std::vector<WrittenFile> ReadWrittenFiles(const SettingsStore& settings) {
    std::vector<WrittenFile> files;
    const QStringList lines =
        settings.ReadString("Option", kWrittenFilesKey, QString()).split('\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList fields = line.split(' ');
        bool sizeRead = false;
        bool timeRead = false;
        if (fields.size() != 3)
            continue;
        WrittenFile file{QByteArray::fromHex(fields[2].toLatin1()).toStdString(),
                         fields[0].toLongLong(&sizeRead), fields[1].toLongLong(&timeRead)};
        if (sizeRead && timeRead && !file.path.empty())
            files.push_back(std::move(file));
    }
    return files;
}

void RememberWrittenFile(SettingsStore& settings, const QString& path) {
    const std::optional<WrittenFile> written = FileAsItIs(QFile::encodeName(path).toStdString());
    if (!written)
        return;
    std::vector<WrittenFile> files = ReadWrittenFiles(settings);
    std::erase_if(files, [&](const WrittenFile& file) { return file.path == written->path; });
    files.push_back(*written);
    if (files.size() > kWrittenFilesKept)
        files.erase(files.begin(), files.end() - kWrittenFilesKept);
    QStringList lines;
    for (const WrittenFile& file : files) {
        lines << QStringLiteral("%1 %2 %3")
                     .arg(file.size)
                     .arg(file.modifiedNs)
                     .arg(QString::fromLatin1(QByteArray::fromStdString(file.path).toHex()));
    }
    settings.WriteString("Option", kWrittenFilesKey, lines.join('\n'));
}

bool IsUnchangedOwnFile(const std::vector<WrittenFile>& ownFiles, const std::string& path) {
    const std::optional<WrittenFile> now = FileAsItIs(path);
    return now && std::any_of(ownFiles.begin(), ownFiles.end(), [&](const WrittenFile& own) {
               return own.path == now->path && own.size == now->size &&
                      own.modifiedNs == now->modifiedNs;
           });
}

namespace {

bool IsWritableFolder(const QByteArray& path) {
    struct stat folder {};
    return lstat(path.constData(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
           access(path.constData(), W_OK | X_OK) == 0;
}

// The folder at `path`, or where it can be made.
bool FolderUsable(const QByteArray& path, const QByteArray& parent) {
    struct stat folder {};
    if (lstat(path.constData(), &folder) == 0)
        return IsWritableFolder(path);
    return access(parent.constData(), W_OK | X_OK) == 0;
}

}  // namespace

bool TrashCanTake(const QString& path) {
    const QByteArray file = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat target {};
    if (stat(file.constData(), &target) != 0)
        return false;
    const QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/Trash");
    // The home trash's file system: that of its nearest folder that exists (a new account may
    // have no data folder yet).
    QString existing = QFileInfo(home).absolutePath();
    struct stat data {};
    while (stat(QFile::encodeName(existing).constData(), &data) != 0 &&
           QFileInfo(existing).absolutePath() != existing) {
        existing = QFileInfo(existing).absolutePath();
    }
    if (data.st_dev == target.st_dev) {
        QDir().mkpath(home + QStringLiteral("/files"));
        QDir().mkpath(home + QStringLiteral("/info"));
        return IsWritableFolder(QFile::encodeName(home + QStringLiteral("/files"))) &&
               IsWritableFolder(QFile::encodeName(home + QStringLiteral("/info")));
    }
    // The top of the file's own file system: the last folder up from it on the same device.
    QString top = QFileInfo(path).absolutePath();
    for (;;) {
        const QString parent = QFileInfo(top).absolutePath();
        struct stat above {};
        if (parent == top || stat(QFile::encodeName(parent).constData(), &above) != 0 ||
            above.st_dev != target.st_dev) {
            break;
        }
        top = parent;
    }
    const QByteArray uid = QByteArray::number(static_cast<qulonglong>(getuid()));
    const QByteArray shared = QFile::encodeName(top) + "/.Trash";
    struct stat sharedTrash {};
    // A shared trash counts only as a real, sticky folder: not a link someone put there.
    if (lstat(shared.constData(), &sharedTrash) == 0 && S_ISDIR(sharedTrash.st_mode) &&
        (sharedTrash.st_mode & S_ISVTX) != 0 && FolderUsable(shared + "/" + uid, shared)) {
        return true;
    }
    return FolderUsable(shared + "-" + uid, QFile::encodeName(top));
}

void TrashReplacedFiles::BeforeReplacing(const std::string& path) {
    // The program's own earlier output, unchanged: replaced, not kept.
    if (IsUnchangedOwnFile(ownFiles_, path))
        return;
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
