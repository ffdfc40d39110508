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
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
#include <QtDebug>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>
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

}  // namespace

// The spellings of the store's sections and keys, listed in one pass over the store and kept
// while its file stays the same, so that a look-up costs the same in a store of any size
// instead of a walk over all its sections.
class SettingsStore::SpellingIndex {
  public:
    // Enters the section as the store spells it and returns the key as the store spells it.
    QString Enter(QSettings& settings, const QString& section, const QString& key) {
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

    // After a write of this store: the lists are made afresh at the next look-up, even when
    // the file's size and time do not tell the change.
    void Forget() { version_ = {}; }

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

    FileVersion version_;
    QHash<QString, QStringList> sections_;              // folded name -> spellings
    QHash<QString, QHash<QString, QStringList>> keys_;  // section spelling -> its keys, ditto
};

namespace {

// The settings file as read: its bytes, or why it was not read.
struct FileContent {
    QByteArray bytes;
    bool exists = false;
    mode_t mode = 0;
    timespec modified{};
    QString problem;  // empty when the file was read or is not there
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
        content.exists = true;
        content.mode = file.st_mode & 07777;
        content.modified = file.st_mtim;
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

constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;

std::int64_t Milliseconds(const timespec& time) {
    return std::int64_t{time.tv_sec} * 1000 + time.tv_nsec / kNanosecondsPerMillisecond;
}

// QSettings keeps one parsed copy of a file per process and reads the file again only when its
// size or its modification time, to the millisecond, differs from that copy's. The time a write
// gives a file comes from a clock that moves in ticks of several milliseconds, so a value of the
// same length written within one tick of the file's last change would be read back as the old
// one. The new file's time is therefore set from the fine clock, and later than the old file's
// millisecond.
void StampLaterThan(const QByteArray& file, const timespec& old) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t stamp = std::max(Milliseconds(now), Milliseconds(old) + 1);
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(stamp / 1000),
                                static_cast<long>((stamp % 1000) * kNanosecondsPerMillisecond)}};
    utimensat(AT_FDCWD, file.constData(), times, 0);
}

// A change is made to a copy of the file beside it, which then takes the file's place in one
// step: a reader sees the old file or the new one, never a part. QSettings never writes the file
// itself, so its lock file (which it waits for forever, a folder or a FIFO included) is never
// the file's. Returns false when the copy could not be made, changed or put in place.
bool WriteThroughCopy(const QString& path, const FileContent& content, const QVariant& value,
                      const std::function<QString(QSettings&)>& enter) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        return false;
    }
    QTemporaryFile copy(folder + QStringLiteral("/.") + QFileInfo(path).fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!copy.open() || copy.write(content.bytes) != content.bytes.size() || !copy.flush()) {
        return false;
    }
    copy.close();
    {
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        const QString spelling = enter(settings);
        settings.setValue(spelling, value);
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            return false;
        }
    }
    const QByteArray from = QFile::encodeName(copy.fileName());
    if (content.exists) {
        chmod(from.constData(), content.mode);
        StampLaterThan(from, content.modified);
    }
    if (rename(from.constData(), QFile::encodeName(path).constData()) != 0) {
        return false;
    }
    copy.setAutoRemove(false);
    return true;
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

QString UserDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/" +
           kOrganization + "/" + ExecutableBaseName();
}

SettingsStore::SettingsStore()
    : application_(ExecutableBaseName()), spellings_(std::make_unique<SpellingIndex>()) {}

SettingsStore::~SettingsStore() = default;
SettingsStore::SettingsStore(SettingsStore&&) noexcept = default;
SettingsStore& SettingsStore::operator=(SettingsStore&&) noexcept = default;

namespace {

// The text after "key=" in the section of the INI file at `path`, exactly as written there
// (spaces around it aside); none when the file has no such line. For a hand-edited text that
// QSettings splits at its commas.
std::optional<QString> WrittenText(const QString& path, const QString& section,
                                   const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inSection = false;
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            inSection = line.mid(1, line.size() - 2).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inSection && equals > 0 &&
            line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0) {
            return line.mid(equals + 1).trimmed();
        }
    }
    return std::nullopt;
}

}  // namespace

QString SettingsStore::ReadString(const QString& section, const QString& key,
                                  const QString& defaultText) const {
    const std::unique_ptr<QSettings> settings = OpenSnapshot();
    if (!settings) {
        return defaultText;
    }
    const QVariant value = settings->value(spellings_->Enter(*settings, section, key));
    if (!value.isValid()) {
        return defaultText;
    }
    // An unquoted text with commas in a hand-edited file reads back as a list: the text is the
    // one written, commas and spaces as they stand.
    if (value.typeId() == QMetaType::QStringList) {
        return WrittenText(settings->fileName(), section, key)
            .value_or(value.toStringList().join(QLatin1String(", ")));
    }
    return value.toString();
}

int SettingsStore::ReadInt(const QString& section, const QString& key, int defaultValue) const {
    const std::unique_ptr<QSettings> settings = OpenSnapshot();
    if (!settings) {
        return defaultValue;
    }
    const QVariant value = settings->value(spellings_->Enter(*settings, section, key));
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int) {
        return defaultValue;
    }
    bool ok = false;
    // QString checks the range; QVariant would wrap a number beyond 32 bits.
    const int number = value.toString().toInt(&ok);
    return ok ? number : defaultValue;
}

QString SettingsStore::CurrentLanguage() const {
    return ReadString(QString::fromLatin1(kOptionSection), QString::fromLatin1(kCurrentLanguageKey),
                      QString::fromLatin1(kDefaultLanguage));
}

bool SettingsStore::SetCurrentLanguage(const QString& languageName) {
    return WriteString(QString::fromLatin1(kOptionSection),
                       QString::fromLatin1(kCurrentLanguageKey), languageName);
}

QString SettingsStore::OutputFile() const {
    return ReadString(kOptionSection, kOutputFileKey, DefaultOutputFile());
}

bool SettingsStore::SetOutputFile(const QString& path) {
    return WriteString(kOptionSection, kOutputFileKey, path);
}

QString SettingsStore::MediaFolder() const {
    return ReadString(kOptionSection, kMediaFolderKey, QString());
}

bool SettingsStore::SetMediaFolder(const QString& folder) {
    return WriteString(kOptionSection, kMediaFolderKey, folder);
}

QString SettingsStore::ChapterFolder(const QString& fallback) const {
    return ReadString(kOptionSection, kChapterFolderKey, fallback);
}

bool SettingsStore::SetChapterFolder(const QString& folder) {
    return WriteString(kOptionSection, kChapterFolderKey, folder);
}

bool SettingsStore::WriteString(const QString& section, const QString& key, const QString& text) {
    return WriteValue(section, key, text);
}

bool SettingsStore::WriteInt(const QString& section, const QString& key, int value) {
    return WriteValue(section, key, value);
}

bool SettingsStore::WriteValue(const QString& section, const QString& key, const QVariant& value) {
    const QString path = FileName();
    // Another copy of the program may be writing; its turn is short, and none is waited for long.
    const FolderLock lock(QFileInfo(path).absolutePath());
    const FileContent content = ReadSafely(path);
    if (!content.problem.isEmpty()) {
        WarnOnce(content.problem);
        return false;  // a file that could not be read is never overwritten
    }
    {
        QSettings stored(path, QSettings::IniFormat);
        const QVariant old = stored.value(spellings_->Enter(stored, section, key));
        // Nothing changed, nothing written: a file edited by hand stays exactly as it is.
        if (old.isValid() && old.typeId() != QMetaType::QStringList &&
            old.toString() == value.toString()) {
            return true;
        }
    }
    const bool written = WriteThroughCopy(path, content, value, [&](QSettings& settings) {
        return spellings_->Enter(settings, section, key);
    });
    spellings_->Forget();
    return written;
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
    // A regular file of sane size: QSettings may read it (a read takes no lock).
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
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
