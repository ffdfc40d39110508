#include "settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

constexpr char kOrganization[] = "Orvanel";

// Sections and keys match without regard to letter case, as registry keys and value names do:
// a font stored under "english" is the font of "English". An existing spelling is kept.
QString ExistingSpelling(const QStringList& names, const QString& name) {
    if (names.contains(name)) {
        return name;
    }
    for (const QString& existing : names) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            return existing;
        }
    }
    return name;
}

// Enters the section and gives the key as the store spells it.
QString EnterSection(QSettings& settings, const QString& section, const QString& key) {
    settings.beginGroup(ExistingSpelling(settings.childGroups(), section));
    return ExistingSpelling(settings.childKeys(), key);
}

}  // namespace

CSettingsStore::CSettingsStore() : m_application(ExecutableBaseName()) {}

QString CSettingsStore::GetProfileString(const QString& section, const QString& key,
                                         const QString& defaultText) const {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganization, m_application);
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

int CSettingsStore::GetProfileInt(const QString& section, const QString& key,
                                  int defaultValue) const {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganization, m_application);
    const QVariant value = settings.value(EnterSection(settings, section, key));
    if (value.typeId() != QMetaType::QString && value.typeId() != QMetaType::Int) {
        return defaultValue;
    }
    bool ok = false;
    // QString checks the range; QVariant would wrap a number beyond 32 bits.
    const int number = value.toString().toInt(&ok);
    return ok ? number : defaultValue;
}

bool CSettingsStore::WriteProfileString(const QString& section, const QString& key,
                                        const QString& text) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganization, m_application);
    settings.setValue(EnterSection(settings, section, key), text);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool CSettingsStore::WriteProfileInt(const QString& section, const QString& key, int value) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganization, m_application);
    settings.setValue(EnterSection(settings, section, key), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString CSettingsStore::FileName() const {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, kOrganization, m_application)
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
