/*
 * Checks how a chosen language reaches three separate places: Qt's default locale, the
 * translations of Qt's own texts, and the C locale of the calling thread. The first tests look at
 * the candidate names and the locale table alone; the fixture tests write language files, call
 * Start and switch with SelectLanguage, then read the global state. LC_NUMERIC has to stay C
 * throughout, since a decimal comma would change how C functions read and write numbers.
 */
#include "i18n/system_locale.h"

#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <string>

#include "i18n/builtin_tables.h"
#include "support/language_fixture.h"

namespace tarvex {

namespace {

// The order matters to whoever tries the names in turn: the UTF-8 spellings come before the bare
// de_AT, which may stand for another character set.
TEST(SystemLocaleTest, CandidatesNameTheInstalledForms) {
    EXPECT_EQ(PosixLocaleCandidates(QLocale(QStringLiteral("de_AT"))),
              QStringList({"de_AT.UTF-8", "de_AT.utf8", "de_AT"}));
    // A language without a country takes its likely one.
    EXPECT_EQ(PosixLocaleCandidates(QLocale(QStringLiteral("de"))).first(), "de_DE.UTF-8");
}

TEST(SystemLocaleTest, EveryLocaleRowNamesALanguageQtKnows) {
    for (const LocaleEntry& row : kLocales) {
        const QLocale locale(QString::fromLatin1(row.localeTag));
        // QLocale turns a tag it does not know into the C locale without an error, so a typing
        // mistake in the table would otherwise go unnoticed.
        EXPECT_NE(locale.language(), QLocale::C) << row.name;
        EXPECT_TRUE(QString::fromLatin1(row.localeTag)
                        .startsWith(QLocale::languageToCode(locale.language())))
            << row.name;
    }
}

class LanguageLocaleTest : public LanguageFolderTest {};

TEST_F(LanguageLocaleTest, QtLocaleFollowsTheMatchedRow) {
    for (const char* name : {"Chinese_Taiwan_unicode.ini", "English.ini", "RUS.ini"}) {
        WriteLanguageFile(QString::fromLatin1(name));
    }
    Start(QStringLiteral("Chinese_Taiwan_unicode"));
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
    EXPECT_EQ(QLocale().territory(), QLocale::Taiwan);
    EXPECT_EQ(QLocale().script(), QLocale::TraditionalHanScript);
    EXPECT_STREQ(nl_langinfo(_NL_LOCALE_NAME(LC_NUMERIC)), "C");

    QString russian = QStringLiteral("RUS");
    manager_.SelectLanguage(russian);
    EXPECT_EQ(QLocale().language(), QLocale::Russian);
    // Qt formats with the Russian comma while the C library keeps its point, which shows that the
    // two settings are independent.
    EXPECT_EQ(QLocale().toString(1.5), "1,5");
    EXPECT_STREQ(nl_langinfo(_NL_LOCALE_NAME(LC_NUMERIC)), "C");

    QString english = QStringLiteral("English");
    manager_.SelectLanguage(english);
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(QLocale().territory(), QLocale::UnitedStates);
}

TEST_F(LanguageLocaleTest, QtsOwnTextsFollowTheLanguage) {
    for (const char* name : {"German.ini", "English.ini", "French_utf-8.ini", "Klingon.ini",
                             "Chinese_Simplified_unicode.ini"}) {
        WriteLanguageFile(QString::fromLatin1(name));
    }
    // The standard buttons, the file dialog and the font dialog.
    const auto texts = [] {
        // The lambda translates anew at each call, as a stored result would keep the language that
        // was active when it was made.
        return QStringList{QCoreApplication::translate("QPlatformTheme", "&Yes"),
                           QCoreApplication::translate("QPlatformTheme", "Cancel"),
                           QCoreApplication::translate("QFileDialog", "Look in:"),
                           QCoreApplication::translate("QFontDialog", "Select Font")};
    };
    const QStringList english = {"&Yes", "Cancel", "Look in:", "Select Font"};
    const QStringList german = {"&Ja", "Abbrechen", "Suchen in:", "Schriftart ausw\u00e4hlen"};
    Start(QStringLiteral("German"));
    EXPECT_EQ(texts(), german);

    // A name without a locale keeps the locale, and Qt's texts, of the language before.
    QString klingon = QStringLiteral("Klingon");
    manager_.SelectLanguage(klingon);
    EXPECT_EQ(texts(), german);

    QString french = QStringLiteral("French_utf-8");
    manager_.SelectLanguage(french);
    EXPECT_EQ(texts().first(), "&Oui");
    QString chinese = QStringLiteral("Chinese_Simplified_unicode");
    manager_.SelectLanguage(chinese);
    EXPECT_EQ(texts().at(1), QString::fromUtf8("\xE5\x8F\x96\xE6\xB6\x88"));  // 取消

    QString englishName = QStringLiteral("English");
    manager_.SelectLanguage(englishName);
    EXPECT_EQ(texts(), english);
}

TEST_F(LanguageLocaleTest, CLibraryTakesTheInstalledLocaleButKeepsCNumbers) {
    // Compile a German locale into a folder of our own, so that the test does not depend on
    // the locales installed on the machine.
    QTemporaryDir locales;
    if (!QFileInfo::exists(QStringLiteral("/usr/share/i18n/locales/de_DE"))) {
        GTEST_SKIP() << "the locale sources (Debian package locales) are not installed";
    }
    QProcess localedef;
    localedef.start(QStringLiteral("localedef"),
                    {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                     QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    ASSERT_TRUE(localedef.waitForFinished(60000));
    ASSERT_EQ(localedef.exitCode(), 0) << localedef.readAllStandardError().toStdString();
    // The C library searches LOCPATH for locales, so it has to be set before Start switches to
    // German.
    qputenv("LOCPATH", locales.path().toLocal8Bit());

    WriteLanguageFile(QStringLiteral("German.ini"));
    Start(QStringLiteral("German"));
    // This thread's C locale; the process's stays as it was for the other threads.
    const std::string ctype = nl_langinfo(_NL_LOCALE_NAME(LC_CTYPE));
    const std::string time = nl_langinfo(_NL_LOCALE_NAME(LC_TIME));
    const std::string numeric = nl_langinfo(_NL_LOCALE_NAME(LC_NUMERIC));
    // With a null pointer setlocale only reports the process-wide locale and changes nothing.
    const std::string process = std::setlocale(LC_CTYPE, nullptr);
    // Puts the thread back on the global locale and drops LOCPATH, whose folder disappears with
    // the temporary directory. Without this, later tests in the same process would inherit both.
    uselocale(LC_GLOBAL_LOCALE);
    qunsetenv("LOCPATH");
    EXPECT_EQ(ctype, "de_DE.UTF-8");
    EXPECT_EQ(time, "de_DE.UTF-8");
    EXPECT_EQ(numeric, "C");
    EXPECT_NE(process, "de_DE.UTF-8");
}

}  // namespace

}  // namespace tarvex
