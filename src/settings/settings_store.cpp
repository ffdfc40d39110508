#include "settings/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QtDebug>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace tarvex {

namespace {

constexpr char kOrganization[] = "Orvanel";

// Sections and keys match without regard to letter case: a font stored under "english" is the
// font of "English", and a hand-edited "currentlanguage" is the current language. An existing
// spelling is kept: the exact one when the store has it, otherwise the first in the store's order.
QString ExistingSpelling(const QStringList& spellings, const QString& name) {
    if (spellings.isEmpty() || spellings.contains(name)) {
        return name;
    }
    return spellings.front();
}

// The spellings of a list of names by their case-folded form, in the list's order.
QHash<QString, QStringList> SpellingsByFoldedName(const QStringList& names) {
    QHash<QString, QStringList> spellings;
    spellings.reserve(names.size());
    for (const QString& name : names) {
        spellings[name.toCaseFolded()].append(name);
    }
    return spellings;
}

// Which file the store had when its spellings were listed: a change by anyone shows here.
struct FileVersion {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    bool operator==(const FileVersion&) const = default;
};

FileVersion VersionOf(const QString& path) {
    const QFileInfo file(path);
    return {path, file.exists() ? file.size() : -1,
            file.exists() ? file.fileTime(QFileDevice::FileModificationTime) : QDateTime()};
}

// The spellings of the store's sections and keys, listed in one pass over the store and kept
// while its file stays the same, so that a look-up costs the same in a store of any size
// instead of a walk over all its sections. Every store object of the program shares it.
class SpellingIndex {
  public:
    // Enters the section as the store spells it and returns the key as the store spells it.
    QString Enter(QSettings& settings, const QString& section, const QString& key) {
        const std::lock_guard lock(mutex_);
        Refresh(settings);
        const QString sectionSpelling =
            ExistingSpelling(sections_.value(section.toCaseFolded()), section);
        settings.beginGroup(sectionSpelling);
        auto keys = keys_.find(sectionSpelling);
        if (keys == keys_.end()) {
            keys = keys_.insert(sectionSpelling, SpellingsByFoldedName(settings.childKeys()));
        }
        return ExistingSpelling(keys->value(key.toCaseFolded()), key);
    }

    // After a write of this program through `settings`, now in the group of `section`: the
    // new spellings join the lists, and the file as written becomes the one they describe.
    void Wrote(QSettings& settings, const QString& key) {
        const std::lock_guard lock(mutex_);
        const QString section = settings.group();
        QStringList& sections = sections_[section.toCaseFolded()];
        if (!sections.contains(section)) {
            sections.append(section);
        }
        QHash<QString, QStringList>& keys = keys_[section];
        if (!keys[key.toCaseFolded()].contains(key)) {
            keys[key.toCaseFolded()].append(key);
        }
        if (version_.path == settings.fileName()) {
            version_ = VersionOf(settings.fileName());
        }
    }

  private:
    void Refresh(QSettings& settings) {
        FileVersion version = VersionOf(settings.fileName());
        if (version == version_) {
            return;
        }
        version_ = std::move(version);
        sections_ = SpellingsByFoldedName(settings.childGroups());
        keys_.clear();
    }

    std::mutex mutex_;
    FileVersion version_;
    QHash<QString, QStringList> sections_;              // folded name -> spellings
    QHash<QString, QHash<QString, QStringList>> keys_;  // section spelling -> its keys, ditto
};

SpellingIndex& Spellings() {
    static SpellingIndex index;
    return index;
}

// Enters the section and gives the key as the store spells it.
QString EnterSection(QSettings& settings, const QString& section, const QString& key) {
    return Spellings().Enter(settings, section, key);
}

// Which content of the settings file was read: another one shows here.
struct ContentVersion {
    qint64 device = -1;
    qint64 inode = -1;
    qint64 size = -1;
    qint64 modifiedNs = -1;
    bool operator==(const ContentVersion&) const = default;
};

// The settings file as read: its bytes, or why it was not read.
struct FileContent {
    QByteArray bytes;
    ContentVersion version;  // size -1 when there is no file
    QString problem;         // empty when the file was read or is not there
};

// Larger than any settings file the program writes by far; a file this size is not one of its
// own, and reading it would cost seconds and memory at every start.
constexpr qint64 kMaxFileSize = 1 << 20;

// The settings file's bytes, read without ever blocking: a FIFO, a folder, a device or a file
// larger than kMaxFileSize is not read, and `problem` says why.
FileContent ReadSafely(const QString& path) {
    FileContent content;
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            content.problem = QStringLiteral("%1 cannot be read (%2)")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        return content;  // missing: the defaults, and the file is made at the first write
    }
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        content.problem = QStringLiteral("%1 is not a regular file").arg(path);
    } else if (file.st_size > kMaxFileSize) {
        content.problem = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxFileSize);
    } else {
        content.version = {
            static_cast<qint64>(file.st_dev), static_cast<qint64>(file.st_ino),
            static_cast<qint64>(file.st_size),
            static_cast<qint64>(file.st_mtim.tv_sec) * 1'000'000'000 + file.st_mtim.tv_nsec};
        content.bytes.resize(static_cast<qsizetype>(file.st_size));
        qsizetype done = 0;
        while (done < content.bytes.size()) {
            const ssize_t n = read(fd, content.bytes.data() + done,
                                   static_cast<std::size_t>(content.bytes.size() - done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += n;
        }
        content.bytes.truncate(done);
    }
    close(fd);
    return content;
}

// Says once per process why the settings file is not used.
void WarnOnce(const QString& problem) {
    static std::mutex mutex;
    static QStringList said;
    const std::lock_guard lock(mutex);
    if (said.contains(problem)) {
        return;
    }
    said.append(problem);
    qWarning().noquote() << problem + QStringLiteral(
                                          ": the settings are the defaults, and the file is left "
                                          "as it is");
}

// QSettings reads and writes a private copy of the settings file, never the file itself: its own
// reading would hang on a FIFO and its lock file wait forever for a lock that is a folder. A new
// copy is made when the file changes; every store object of the program shares them.
class SnapshotFolder {
  public:
    QString CopyOf(const QString& path, const FileContent& content) {
        const std::lock_guard lock(mutex_);
        if (!folder_.isValid()) {
            return {};
        }
        if (path == path_ && content.version == version_ && content.version.size >= 0 &&
            QFile::exists(copy_)) {
            return copy_;
        }
        const QString copy = folder_.filePath(QStringLiteral("settings-%1.ini").arg(++copies_));
        QFile file(copy);
        if (!file.open(QIODevice::WriteOnly) || file.write(content.bytes) != content.bytes.size()) {
            return {};
        }
        file.close();
        if (!copy_.isEmpty()) {
            QFile::remove(copy_);
        }
        path_ = path;
        version_ = content.version;
        copy_ = copy;
        return copy;
    }

    // The copy was written to: the next read copies the file afresh, whatever became of the write.
    void Forget() {
        const std::lock_guard lock(mutex_);
        version_ = {};
    }

  private:
    std::mutex mutex_;
    QTemporaryDir folder_;
    QString path_;
    ContentVersion version_;
    QString copy_;
    int copies_ = 0;
};

SnapshotFolder& Snapshots() {
    static SnapshotFolder folder;
    return folder;
}

// Puts the copy's bytes in the settings file's place in one step: a reader sees the old file or
// the new one, never a part.
bool ReplaceFile(const QString& path, const QString& copy) {
    QFile source(copy);
    if (!source.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = source.readAll();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// An exclusive lock on the settings folder between copies of the program, taken without ever
// waiting long: after half a second the write goes ahead without it.
class FolderLock {
  public:
    explicit FolderLock(const QString& folder)
        : fd_(open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        for (int attempt = 0; fd_ >= 0 && attempt < 25; ++attempt) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            close(fd_);  // releases the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int fd_;
};

}  // namespace

SettingsStore::SettingsStore() : application_(ExecutableBaseName()) {}

QString SettingsStore::ReadString(const QString& section, const QString& key,
                                  const QString& defaultText) const {
    const std::unique_ptr<QSettings> settings = OpenSnapshot();
    if (!settings) {
        return defaultText;
    }
    const QVariant value = settings->value(EnterSection(*settings, section, key));
    if (!value.isValid()) {
        return defaultText;
    }
    // An unquoted text with commas in a hand-edited file reads back as a list.
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList().join(QLatin1String(", "));
    }
    return value.toString();
}

int SettingsStore::ReadInt(const QString& section, const QString& key, int defaultValue) const {
    const std::unique_ptr<QSettings> settings = OpenSnapshot();
    if (!settings) {
        return defaultValue;
    }
    const QVariant value = settings->value(EnterSection(*settings, section, key));
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int) {
        return defaultValue;
    }
    bool ok = false;
    // QString checks the range; QVariant would wrap a number beyond 32 bits.
    const int number = value.toString().toInt(&ok);
    return ok ? number : defaultValue;
}

bool SettingsStore::WriteString(const QString& section, const QString& key, const QString& text) {
    return WriteValue(section, key, text);
}

bool SettingsStore::WriteInt(const QString& section, const QString& key, int value) {
    return WriteValue(section, key, value);
}

bool SettingsStore::WriteValue(const QString& section, const QString& key, const QVariant& value) {
    // Another copy of the program may be writing; its turn is short, and none is waited for long.
    const FolderLock lock(QFileInfo(FileName()).absolutePath());
    const std::unique_ptr<QSettings> settings = OpenSnapshot();
    if (!settings) {
        return false;  // a file that could not be read is never overwritten
    }
    const QString spelling = EnterSection(*settings, section, key);
    const QVariant stored = settings->value(spelling);
    // Nothing changed, nothing written: a file edited by hand stays exactly as it is.
    if (stored.isValid() && stored.typeId() != QMetaType::QStringList &&
        stored.toString() == value.toString()) {
        return true;
    }
    settings->setValue(spelling, value);
    settings->sync();
    Snapshots().Forget();
    if (settings->status() != QSettings::NoError) {
        return false;
    }
    Spellings().Wrote(*settings, spelling);
    return ReplaceFile(FileName(), settings->fileName());
}

QString SettingsStore::FileName() const {
    // Where QSettings puts the file, asked of a name that has none: a QSettings on the file itself
    // would read it at once, and hang on a FIFO.
    const QFileInfo probe(QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganization,
                                    QStringLiteral(".no-such-settings-file"))
                              .fileName());
    return probe.dir().filePath(application_ + QStringLiteral(".ini"));
}

QString SettingsStore::Problem() const {
    return ReadSafely(FileName()).problem;
}

std::unique_ptr<QSettings> SettingsStore::OpenSnapshot() const {
    const QString path = FileName();
    const FileContent content = ReadSafely(path);
    if (!content.problem.isEmpty()) {
        WarnOnce(content.problem);
        return nullptr;
    }
    const QString copy = Snapshots().CopyOf(path, content);
    if (copy.isEmpty()) {
        return nullptr;
    }
    return std::make_unique<QSettings>(copy, QSettings::IniFormat);
}

QString ExecutableBaseName() {
    // Read from the system, so that it holds before (and without) a QCoreApplication.
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget())
        .completeBaseName();
}

QString DefaultOutputFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return QDir(folder).filePath(QString::fromLatin1(kOutputFileName));
}

}  // namespace tarvex
