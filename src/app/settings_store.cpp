#include "settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

constexpr char kOrganization[] = "Orvanel";

}  // namespace

CSettingsStore::CSettingsStore() : m_application(ExecutableBaseName()) {}

QString CSettingsStore::GetProfileString(const QString& section, const QString& key,
                                         const QString& defaultText) const {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganization, m_application);
    settings.beginGroup(section);
    const QVariant value = settings.value(key);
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
    settings.beginGroup(section);
    const QVariant value = settings.value(key);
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
    settings.beginGroup(section);
    settings.setValue(key, text);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool CSettingsStore::WriteProfileInt(const QString& section, const QString& key, int value) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, kOrganization, m_application);
    settings.beginGroup(section);
    settings.setValue(key, value);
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
