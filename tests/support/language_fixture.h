// A program folder with a language folder, built in a temporary folder for each test, and a
// settings store of its own.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <ostream>
#include <utility>
#include <vector>

#include "i18n/language_manager.h"
#include "settings/settings_store.h"

namespace tarvex {

class LanguageFolderTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root_.filePath("config"));
        manager_.UseSettings(&settings_);
        manager_.SetMessageHandler([this](const QString& text, const QString& caption) {
            messages_.emplace_back(text, caption);
        });
    }

    QString ProgramFolder() const { return root_.filePath("program"); }

    // Writes a file (or, for a name ending in '/', a folder) into the language folder.
    void WriteLanguageFile(const QString& fileName, const QByteArray& bytes = {});

    // Initialize with the stored language name; returns the name as it comes back.
    QString Start(QString languageName) {
        manager_.Initialize(ProgramFolder(), languageName);
        return languageName;
    }

    QTemporaryDir root_;
    SettingsStore settings_;
    LanguageManager manager_;
    std::vector<std::pair<QString, QString>> messages_;  // text, caption
};

inline constexpr char kBadNameMessage[] =
    "Your language file name may be not proper,\n please read the help file!";

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

}  // namespace tarvex
