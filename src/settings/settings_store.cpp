#include "settings/settings_store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <mutex>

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

}  // namespace

SettingsStore::SettingsStore() : application_(ExecutableBaseName()) {}

QString SettingsStore::ReadString(const QString& section, const QString& key,
                                  const QString& defaultText) const {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganization, application_);
    const QVariant value = settings.value(EnterSection(settings, section, key));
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
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganization, application_);
    const QVariant value = settings.value(EnterSection(settings, section, key));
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
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganization, application_);
    const QString spelling = EnterSection(settings, section, key);
    settings.setValue(spelling, value);
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return false;
    }
    Spellings().Wrote(settings, spelling);
    return true;
}

QString SettingsStore::FileName() const {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganization, application_)
        .fileName();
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
