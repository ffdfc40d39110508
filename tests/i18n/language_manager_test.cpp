/*
 * Exercises LanguageManager against language folders written for each test: finding the files,
 * choosing one by a stored name, decoding it, handing out its texts with their fallbacks, and
 * matching the language to a locale. The folder tests write their files first, then call Start or
 * Initialize to read the catalogue and load a language, and then query manager_; later switches go
 * through SelectLanguage. Messages for the user collect in messages_ as pairs of text and caption,
 * so silence can be checked too. The last tests cover how the program folder follows from the
 * executable's path.
 */
#include <gtest/gtest.h>

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#include <fstream>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <clocale>
#include <cstring>
#include <tuple>

#include "i18n/builtin_tables.h"
#include "support/language_fixture.h"
#include "dialogs/dialog_templates.h"

namespace tarvex {

namespace {

// Serves several tests at once. IDS_MESSAGE_ERROR is empty to show the fallback to English,
// IDC_BUTTON_HELP stands under a section that does not match its prefix, and the double backslash
// puts a backslash and an n into the file, which loading turns into a line break.
const QByteArray kGerman =
    "[MENU]\nIDM_SELECT_LANGUAGE=Sprache\n"
    "[DIALOG]\nIDD_PROGRAM_CAPTION=Tarvex Deutsch\nIDC_BUTTON_CONVERT=Konvertieren\n"
    "IDC_BUTTON_STOP=Anhalten\n"
    "[STRING]\nIDS_MESSAGE_FILE_EXIST=ist schon vorhanden.\\nErsetzen?\nIDS_MESSAGE_ERROR=\n"
    "IDC_BUTTON_HELP=Hilfe\nIDS_LANGUAGE_IN_ENGLISH=German\n";

// UTF-16 LE with a byte order mark: [DIALOG] IDC_BUTTON_PLAY=播放
const char kChinese[] =
    "\xFF\xFE[\0D\0I\0A\0L\0O\0G\0]\0\n\0I\0D\0C\0_\0B\0U\0T\0T\0O\0N\0_\0P\0L\0A\0Y\0=\0"
    "\xAD\x64\x3E\x65";

// A manager that has not been given a folder already answers in English from the built-in table.
// The caption identifier of the Stop button has a text there; IDC_BUTTON_CONVERT has none and
// gives an empty string, as the unknown 4000 does.
TEST(ConstructedLanguageTest, LooksUpTheBuiltInEnglishTexts) {
    const LanguageManager manager;
    EXPECT_EQ(manager.GetCurrentLanguage(), "english");
    EXPECT_EQ(manager.GetString(IDS_MESSAGE_RESTART_PROGRAM), "Please restart the program");
    EXPECT_EQ(manager.GetString(IDS_MESSAGE_ERROR), "Error");
    EXPECT_EQ(manager.GetString(101), "&About Tarvex");
    EXPECT_EQ(manager.GetString(4000), "");
    EXPECT_EQ(manager.GetDialogString(IDC_BUTTON_STOP_CAPTION), "Stop");
    EXPECT_EQ(manager.GetDialogString(IDC_BUTTON_CONVERT), "");
    EXPECT_EQ(manager.GetMenuText(IDM_ABOUT), "");
    EXPECT_EQ(manager.GetDialogText(IDC_BUTTON_STOP), "");
    // Language 9 and sublanguage 1 are the two parts of 0x0409, English_United_States.
    EXPECT_EQ(manager.GetPrimaryLanguage(), 9);
    EXPECT_EQ(manager.GetSubLanguage(), 1);
    EXPECT_EQ(manager.GetLanguageCount(), 0);
    EXPECT_FALSE(manager.GetFont().has_value());
}

// Without any .ini file there is no catalogue, so loading is refused, even by the name of a file
// that is there. The caller's name stays as it was, and the user gets no message.
TEST_F(LanguageFolderTest, LoadsNothingWithoutACatalogue) {
    WriteLanguageFile(QStringLiteral("readme.txt"), "[DIALOG]\nIDC_BUTTON_STOP=Anhalten\n");
    QString name = QStringLiteral("German");
    EXPECT_FALSE(manager_.Initialize(ProgramFolder(), name));
    EXPECT_EQ(name, "German");
    EXPECT_FALSE(manager_.LoadLanguage(QStringLiteral("readme")));
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), "Stop");
    EXPECT_FALSE(manager_.GetFont().has_value());
    EXPECT_TRUE(messages_.empty());

    QString missingFolder = QStringLiteral("German");
    EXPECT_FALSE(manager_.Initialize(root_.filePath("nowhere"), missingFolder));
}

TEST_F(LanguageFolderTest, CatalogueIsInByteOrderAndTakesEveryIniFile) {
    // The literal is split after \xA7 because a hexadecimal escape takes in every hex digit that
    // follows, and the a of ais is one.
    for (const char* name : {"deutsch.ini", "Zulu.ini", "English.ini", "chinese.ini", "x.ini/",
                             "Fran\xC3\xA7"
                             "ais.ini",
                             "readme.txt", "Upper.INI", ".ini"}) {
        WriteLanguageFile(QString::fromUtf8(name));
    }
    QString english = QStringLiteral("english");
    ASSERT_TRUE(manager_.Initialize(ProgramFolder(), english));
    QStringList names;
    for (int i = 0; i < manager_.GetLanguageCount(); ++i) {
        names << manager_.GetLanguageName(i);
    }
    // Byte order puts capitals before small letters, so chinese comes after Zulu. The suffix is
    // dropped in any letter case; a bare .ini leaves no name and is not listed.
    EXPECT_EQ(names, QStringList({"English",
                                  QString::fromUtf8("Fran\xC3\xA7"
                                                    "ais"),
                                  "Upper", "Zulu", "chinese", "deutsch"}));
    // An index out of range gives an empty string; with six names, 6 is the first past the end.
    EXPECT_EQ(manager_.GetLanguageName(-1), "");
    EXPECT_EQ(manager_.GetLanguageName(6), "");
}

// German.INI and German.ini make one entry, and the file with the suffix in small letters is the
// one read. A language that has only another spelling of the suffix is read from that file.
TEST_F(LanguageFolderTest, SuffixInAnyCaseIsOneLanguageReadFromItsFile) {
    WriteLanguageFile(QStringLiteral("Dutch.INI"), "[DIALOG]\nIDC_BUTTON_STOP=Stoppen\n");
    WriteLanguageFile(QStringLiteral("German.INI"), "[DIALOG]\nIDC_BUTTON_STOP=upper\n");
    WriteLanguageFile(QStringLiteral("German.ini"), "[DIALOG]\nIDC_BUTTON_STOP=Anhalten\n");
    WriteLanguageFile(QStringLiteral("French.Ini"), "[DIALOG]\nIDC_BUTTON_STOP=Arr\xC3\xAAt\n");
    Start(QStringLiteral("english"));
    QStringList names;
    for (int i = 0; i < manager_.GetLanguageCount(); ++i) {
        names << manager_.GetLanguageName(i);
    }
    EXPECT_EQ(names, QStringList({"Dutch", "French", "German"}));
    for (const auto& [name, file, stop] :
         {std::tuple{"Dutch", "Dutch.INI", "Stoppen"}, std::tuple{"dutch", "Dutch.INI", "Stoppen"},
          std::tuple{"French", "French.Ini", "Arr\xC3\xAAt"},
          std::tuple{"German", "German.ini", "Anhalten"}}) {
        QString selected = QString::fromLatin1(name);
        manager_.SelectLanguage(selected);
        EXPECT_EQ(manager_.GetIniPath(), ProgramFolder() + "/language/" + file);
        EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), QString::fromUtf8(stop))
            << name;
    }
}

struct SelectCase {
    const char* stored;
    const char* current;   // also the name handed back
    const char* fileName;  // the file opened
    const char* convert;   // its text of the Convert button
};

// LanguageFolderTest is already a gtest fixture, so only the parameter interface is added;
// TestWithParam would bring in testing::Test a second time.
class SelectLanguageTest : public LanguageFolderTest,
                           public testing::WithParamInterface<SelectCase> {};

TEST_P(SelectLanguageTest, FindsTheStoredNameWithoutRegardToCase) {
    WriteLanguageFile(QStringLiteral("English.ini"), "[DIALOG]\nIDC_BUTTON_CONVERT=Convert it\n");
    WriteLanguageFile(QStringLiteral("German.ini"), kGerman);
    const SelectCase& c = GetParam();
    // The name handed back keeps the stored spelling, GERMAN for instance, while the path names
    // the file as it is spelled on disk. A name that is not found, or an empty one, is replaced by
    // english.
    EXPECT_EQ(Start(QString::fromUtf8(c.stored)), c.current);
    EXPECT_EQ(manager_.GetCurrentLanguage(), c.current);
    EXPECT_EQ(manager_.GetIniPath(), ProgramFolder() + "/language/" + c.fileName);
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_CONVERT), c.convert);
}

INSTANTIATE_TEST_SUITE_P(
    Names, SelectLanguageTest,
    testing::Values(SelectCase{"German", "German", "German.ini", "Konvertieren"},
                    SelectCase{"GERMAN", "GERMAN", "German.ini", "Konvertieren"},
                    SelectCase{"german", "german", "German.ini", "Konvertieren"},
                    SelectCase{"Martian", "english", "English.ini", "Convert it"},
                    SelectCase{"", "english", "English.ini", "Convert it"}));

// Neither Martian nor English has a file here. The path of english.ini is still formed, but the
// texts stay the built-in ones and no message is given.
TEST_F(LanguageFolderTest, StoredNameWithoutAnyFileKeepsTheBuiltInTexts) {
    WriteLanguageFile(QStringLiteral("German.ini"), kGerman);
    EXPECT_EQ(Start(QStringLiteral("Martian")), "english");
    EXPECT_EQ(manager_.GetIniPath(), ProgramFolder() + "/language/english.ini");
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), "Stop");
    EXPECT_EQ(manager_.GetDialogText(IDC_BUTTON_STOP), "");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(LanguageFolderTest, ExactSpellingWinsOverAnotherCase) {
    WriteLanguageFile(QStringLiteral("GERMAN.ini"), "[DIALOG]\nIDC_BUTTON_STOP=upper\n");
    WriteLanguageFile(QStringLiteral("German.ini"), "[DIALOG]\nIDC_BUTTON_STOP=mixed\n");
    Start(QStringLiteral("english"));
    // An exact spelling is taken first. Otherwise the first match in catalogue order wins: german
    // gives GERMAN, since E (0x45) sorts before e (0x65). The test needs a file system that tells
    // letter case apart.
    for (const auto& [name, stop] : {std::pair{"German", "mixed"}, std::pair{"GERMAN", "upper"},
                                     std::pair{"german", "upper"}}) {
        QString selected = QString::fromLatin1(name);
        manager_.SelectLanguage(selected);
        EXPECT_EQ(manager_.GetCurrentLanguage(), name);
        EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), stop) << name;
    }
}

TEST_F(LanguageFolderTest, TextsGoToTheirIdentifiersWithFallbacks) {
    WriteLanguageFile(QStringLiteral("German.ini"), kGerman);
    Start(QStringLiteral("German"));
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), "Anhalten");
    EXPECT_EQ(manager_.GetDialogText(IDC_BUTTON_STOP), "Anhalten");
    // One key fills each identifier listed for it: IDC_BUTTON_CONVERT also reaches 117, and the
    // program caption reaches the three identifiers in the loop below.
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_CONVERT), "Konvertieren");
    EXPECT_EQ(manager_.GetDialogText(117), "Konvertieren");
    for (int id : {IDD_ABOUTBOX, IDD_CONVERTER_DIALOG, IDD_PROGRAM_CAPTION}) {
        EXPECT_EQ(manager_.GetDialogText(id), "Tarvex Deutsch") << id;
    }
    EXPECT_EQ(manager_.GetMenuText(kLanguagePopupKey), "Sprache");
    EXPECT_EQ(manager_.GetMenuText(IDM_POPUPMENU_FONT), "");
    EXPECT_EQ(manager_.GetString(IDS_MESSAGE_FILE_EXIST), "ist schon vorhanden.\nErsetzen?");
    EXPECT_EQ(manager_.GetString(IDS_LANGUAGE_IN_ENGLISH),
              "German");  // the string 102, not the dialog 102
    EXPECT_EQ(manager_.GetString(IDS_MESSAGE_ERROR), "Error");  // empty in the file
    EXPECT_EQ(manager_.GetString(101), "&About Tarvex");
    EXPECT_EQ(manager_.GetString(4000), "");
    EXPECT_EQ(manager_.GetDialogText(IDC_BUTTON_HELP),
              "");  // an IDC_ key under STRING counts for nothing
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_PLAY), "");
}

TEST_F(LanguageFolderTest, EmptyConvertTextHasNoFallback) {
    WriteLanguageFile(QStringLiteral("German.ini"), "[DIALOG]\nIDC_BUTTON_CONVERT=\n");
    Start(QStringLiteral("German"));
    // The empty value counts as no text, and what follows depends on the identifier: 117 has the
    // built-in text Convert to fall back on, IDC_BUTTON_CONVERT has none.
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_CONVERT), "");
    EXPECT_EQ(manager_.GetDialogString(117), "Convert");
}

// The French file lacks the Stop key, which shows whether a switch starts from empty lists: a
// merge would leave Anhalten in place.
TEST_F(LanguageFolderTest, SwitchingRebuildsTheListsAsAWhole) {
    WriteLanguageFile(QStringLiteral("German.ini"), kGerman);
    WriteLanguageFile(QStringLiteral("French_utf-8.ini"), "[DIALOG]\nIDC_BUTTON_PLAY=Lecture\n");
    Start(QStringLiteral("German"));
    QString french = QStringLiteral("French_utf-8");
    manager_.SelectLanguage(french);
    EXPECT_EQ(manager_.GetDialogText(IDC_BUTTON_PLAY), "Lecture");
    EXPECT_EQ(manager_.GetDialogText(IDC_BUTTON_STOP), "");  // nothing of German is left
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), "Stop");
}

TEST_F(LanguageFolderTest, FileContentsBecomeUtf8WhateverTheEncoding) {
    struct File {
        const char* name;
        QByteArray bytes;
        std::uint32_t id;
        const char* expected;
    };
    // For a name without a marker the locale row gives the code page: 1251 for Russian, 932 for
    // Japanese. sizeof minus 1 drops the zero that ends the literal, and the length 52 (26 UTF-16
    // units of two bytes) is given because that text begins with a zero byte. Decoding has to come
    // before unescaping: the byte 0x5C inside a Japanese character, followed by n, would otherwise
    // become a line break.
    const File files[] = {
        {"Russian", "[DIALOG]\nIDC_BUTTON_STOP=\xD1\xF2\xEE\xEF\n", IDC_BUTTON_STOP,
         "\xD0\xA1\xD1\x82\xD0\xBE\xD0\xBF"},
        {"Russian_utf-8", "\xEF\xBB\xBF[DIALOG]\nIDC_BUTTON_STOP=\xD0\xA1\xD1\x82\n",
         IDC_BUTTON_STOP, "\xD0\xA1\xD1\x82"},
        {"Chinese_Simplified_unicode", QByteArray(kChinese, sizeof(kChinese) - 1), IDC_BUTTON_PLAY,
         "\xE6\x92\xAD\xE6\x94\xBE"},
        // Named "_unicode" but saved as UTF-8, or as UTF-16 big-endian without a byte order mark.
        {"Chinese_Taiwan_unicode", "[DIALOG]\nIDC_BUTTON_PLAY=\xE6\x92\xAD\n", IDC_BUTTON_PLAY,
         "\xE6\x92\xAD"},
        {"Japanese_unicode",
         QByteArray("\0[\0D\0I\0A\0L\0O\0G\0]\0\n\0I\0D\0C\0_\0B\0U\0T\0T\0O\0N\0_\0P\0L\0A\0Y\0="
                    "\x30\xBD",
                    52),
         IDC_BUTTON_PLAY, "\xE3\x82\xBD"},
        // In code page 932 the second byte of \x83\x5C is no backslash.
        {"Japanese", "[DIALOG]\nIDC_BUTTON_PLAY=\x83\x5Cn\n", IDC_BUTTON_PLAY, "\xE3\x82\xBDn"},
        {"Deutsch", "[DIALOG]\nIDC_BUTTON_PLAY=Wiedergabe \xFC\n", IDC_BUTTON_PLAY,
         "Wiedergabe \xC3\xBC"},  // no locale row: Windows-1252
    };
    for (const File& file : files) {
        WriteLanguageFile(QString::fromLatin1(file.name) + ".ini", file.bytes);
    }
    Start(QStringLiteral("english"));
    for (const File& file : files) {
        QString name = QString::fromLatin1(file.name);
        manager_.SelectLanguage(name);
        EXPECT_EQ(manager_.GetDialogText(file.id), QString::fromUtf8(file.expected)) << file.name;
    }
}

struct MatchCase {
    const char* name;
    bool matched;
    const char* localeName;
    int primaryLanguage;
    int subLanguage;
    const char* caption;  // of the message when there is no match
};

class MatchLocaleTest : public LanguageFolderTest, public testing::WithParamInterface<MatchCase> {};

TEST_P(MatchLocaleTest, MatchesEnglishOrTheFirstTableRow) {
    const MatchCase& c = GetParam();
    LocaleMatch match;
    // A failed match must leave the caller's LocaleMatch as it was; this value shows it.
    match.localeName = QStringLiteral("untouched");
    EXPECT_EQ(manager_.MatchLocale(QString::fromUtf8(c.name), match), c.matched);
    if (c.matched) {
        EXPECT_EQ(match.localeName, c.localeName);
        EXPECT_EQ(match.primaryLanguage, c.primaryLanguage);
        EXPECT_EQ(match.subLanguage, c.subLanguage);
        EXPECT_TRUE(messages_.empty());
    } else {
        EXPECT_EQ(match.localeName, "untouched");
        // Exactly one message is due: its text is the fixed one, its caption the name that was
        // looked up, in small letters and with the marker's length cut off.
        ASSERT_EQ(messages_.size(), 1u);
        EXPECT_EQ(messages_[0].first, kBadNameMessage);
        EXPECT_EQ(messages_[0].second, c.caption);
    }
}

// The name english is matched apart from the table: it gives 9 and 1, whereas its row, 0x0009,
// would give 9 and 0. Otherwise the first matching row counts, and the locale name is its
// abbreviation in small letters. EST, 0x540A, splits into language 10 (the lower ten bits) and
// sublanguage 21 (0x540A >> 10). The eight characters of _unicode are cut from the end of the
// name, wherever the marker stands, so the 19 characters of Spanish_unicode_old leave the 11 of
// spanish_uni.
INSTANTIATE_TEST_SUITE_P(
    Names, MatchLocaleTest,
    testing::Values(
        MatchCase{"ENGLISH", true, "english", 9, 1, ""},
        MatchCase{"english", true, "english", 9, 1, ""},
        MatchCase{"English_utf-8", true, "english", 9, 1, ""},
        MatchCase{"English_United_States", true, "enu", 9, 1, ""},
        MatchCase{"DEU", true, "deu", 7, 0, ""}, MatchCase{"deu", true, "deu", 7, 0, ""},
        MatchCase{"German_Germany", true, "deu", 7, 1, ""},
        MatchCase{"Chinese_Taiwan", true, "cht", 4, 1, ""}, MatchCase{"CHT", true, "cht", 4, 1, ""},
        MatchCase{"Japanese_UTF-8", true, "jpn", 0x11, 0, ""},
        MatchCase{"Chinese_Simplified_unicode", true, "chs", 4, 0, ""},
        MatchCase{"Spanish_unicode", true, "esp", 10, 0, ""},
        MatchCase{"ENG", true, "eng", 9, 2, ""}, MatchCase{"EST", true, "est", 10, 21, ""},
        MatchCase{"ARA", true, "ara", 1, 0, ""},
        MatchCase{"Amharic_Ethiopia", true, "amh", 0x5E, 1, ""},
        MatchCase{"Spanish_unicode_old", false, "", 0, 0, "spanish_uni"},
        MatchCase{"English_United_Kingdom", false, "", 0, 0, "english_united_kingdom"},
        MatchCase{"Spanish_United_States", false, "", 0, 0, "spanish_united_states"},
        MatchCase{"Fran\xC3\xA7"
                  "ais_UTF-8",
                  false, "", 0, 0,
                  "fran\xC3\xA7"
                  "ais"}));

TEST_F(LanguageFolderTest, UnmatchedNameStillLoadsAndKeepsThePreviousLocale) {
    WriteLanguageFile(QStringLiteral("German_Austria.ini"), kGerman);
    WriteLanguageFile(QStringLiteral("Klingon.ini"), "[DIALOG]\nIDC_BUTTON_STOP=Mev\n");
    Start(QStringLiteral("German_Austria"));
    // The row for Austria is language 7 with sublanguage 3. Loading also sets Qt's default locale,
    // which QLocale() reads.
    EXPECT_EQ(manager_.GetPrimaryLanguage(), 7);
    EXPECT_EQ(manager_.GetSubLanguage(), 3);
    EXPECT_EQ(QLocale().language(), QLocale::German);
    EXPECT_EQ(QLocale().territory(), QLocale::Austria);
    EXPECT_TRUE(messages_.empty());

    QString klingon = QStringLiteral("Klingon");
    manager_.SelectLanguage(klingon);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], std::pair(QString(kBadNameMessage), QStringLiteral("klingon")));
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), "Mev");
    // The failed match changes neither the numbers nor the default locale, so Austria stays in
    // force although the texts are now those of Klingon.
    EXPECT_EQ(manager_.GetPrimaryLanguage(), 7);
    EXPECT_EQ(manager_.GetSubLanguage(), 3);
    EXPECT_EQ(QLocale().territory(), QLocale::Austria);
    // In the C locale the decimal separator is a point; a German LC_NUMERIC would bring a comma
    // into printf and strtod.
    EXPECT_STREQ(nl_langinfo(_NL_LOCALE_NAME(LC_NUMERIC)), "C");  // this thread's

    manager_.SelectLanguage(klingon);  // told again at every load
    EXPECT_EQ(messages_.size(), 2u);
}

// Only regular files (or links to them) are languages: a FIFO named English.ini would hang the
// start in the open that tests the folder, and a folder or a link loop is no file to read.
TEST_F(LanguageFolderTest, EntriesThatAreNoFilesAreNoLanguagesAndAreNeverOpened) {
    WriteLanguageFile(QStringLiteral("German.ini"), kGerman);
    const QString folder = ProgramFolder() + QStringLiteral("/language/");
    const auto path = [&](const char* name) { return QFile::encodeName(folder + name); };
    // No other English file is made, so the checks at the end also show that a FIFO counts neither
    // as a stored language nor as the mark of a program folder.
    ASSERT_EQ(mkfifo(path("English.ini").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("Folder.ini")));
    // Relative link targets are resolved from the folder of the link. Loop.ini points to itself
    // and Missing.ini does not exist; only Deutsch.ini leads to a regular file.
    ASSERT_EQ(symlink("Folder.ini", path("LinkToFolder.ini").constData()), 0);
    ASSERT_EQ(symlink("Loop.ini", path("Loop.ini").constData()), 0);
    ASSERT_EQ(symlink("Missing.ini", path("Broken.ini").constData()), 0);
    ASSERT_EQ(symlink("German.ini", path("Deutsch.ini").constData()), 0);

    EXPECT_EQ(Start(QStringLiteral("German")), "German");
    QStringList names;
    for (int i = 0; i < manager_.GetLanguageCount(); ++i) {
        names << manager_.GetLanguageName(i);
    }
    EXPECT_EQ(names, QStringList({"Deutsch", "German"}));
    EXPECT_EQ(manager_.GetDialogText(IDC_BUTTON_STOP), "Anhalten");
    // A stored name that is a FIFO loads the built-in texts.
    EXPECT_EQ(Start(QStringLiteral("English")), "english");
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), "Stop");
    // Nor does the program folder's test open it.
    EXPECT_EQ(LanguageManager::ProgramFolderFor(ProgramFolder() + QStringLiteral("/bin/tarvex")),
              ProgramFolder() + QStringLiteral("/bin"));
}

// A stored language without its file gives English, which is no choice of the user's to store
// over it; a language of the catalogue is, English among them.
TEST_F(LanguageFolderTest, OnlyALanguageOfTheCatalogueIsAChoice) {
    WriteLanguageFile(QStringLiteral("German.ini"), kGerman);
    WriteLanguageFile(QStringLiteral("english.ini"), "[DIALOG]\n");
    EXPECT_EQ(Start(QStringLiteral("Martian")), "english");
    // The flag tells how the language was reached, not which one it is: english.ini is there, yet
    // Martian only falls back to it. The last step picks the same file by name, and the flag is
    // false.
    EXPECT_TRUE(manager_.IsFallbackLanguage());
    EXPECT_EQ(Start(QStringLiteral("german")), "german");
    EXPECT_FALSE(manager_.IsFallbackLanguage());
    EXPECT_EQ(Start(QStringLiteral("English")), "English");
    EXPECT_FALSE(manager_.IsFallbackLanguage());
}

// A language file whose name is not UTF-8 cannot be named by the program: it is left out, and
// the standard error says which and why.
TEST_F(LanguageFolderTest, ANameThatIsNotUtf8IsLeftOutWithALine) {
    WriteLanguageFile(QStringLiteral("German.ini"), kGerman);
    const QByteArray folder = QFile::encodeName(ProgramFolder() + QStringLiteral("/language/"));
    {
        // Written through std::ofstream because the name holds a raw Latin-1 byte, which a QString
        // would turn into UTF-8. The inner block closes the file before Start reads the folder.
        std::ofstream latin((folder + "Fran\xe7"
                                      "ais.ini")
                                .toStdString());
        latin << "[DIALOG]\n";
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(Start(QStringLiteral("German")), "German");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(manager_.GetLanguageCount(), 1);
    EXPECT_NE(said.find("is left out: its name is not valid UTF-8"), std::string::npos) << said;
    EXPECT_NE(said.find("\"Fran\\xe7ais.ini\""), std::string::npos) << said;
}

// A file far larger than any language file is not read: the window comes up in English at
// once, and the user is told why.
TEST_F(LanguageFolderTest, FileAboveTheSizeLimitIsSkippedWithAMessage) {
    QByteArray huge = kGerman;
    // The complete German texts come first and the spaces alone reach the limit, so the file is
    // over it by the length of kGerman. Were the file cut at the limit instead of skipped,
    // Anhalten would appear below.
    huge.append(QByteArray(kMaxLanguageFileBytes, ' '));
    WriteLanguageFile(QStringLiteral("German.ini"), huge);
    EXPECT_EQ(Start(QStringLiteral("German")), "German");
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), "Stop");
    EXPECT_EQ(manager_.GetDialogText(IDC_BUTTON_STOP), "");
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].first, ProgramFolder() +
                                      "/language/German.ini is larger than 1 MB and was not "
                                      "read; the windows keep their English texts.");
    EXPECT_EQ(messages_[0].second, "Error");
}

TEST_F(LanguageFolderTest, EncodingMarkerOfTheName) {
    // The marker counts in any letter case and need not end the name. When both occur, _utf-8 goes
    // before _unicode. The underscore belongs to it: a bare utf-8 is no marker.
    for (const auto& [name, encoding] :
         {std::pair{"Japanese_utf-8", kEncodingUtf8}, std::pair{"Japanese_UTF-8", kEncodingUtf8},
          std::pair{"Chinese_Taiwan_unicode", kEncodingUnicode},
          std::pair{"Spanish_unicode_old", kEncodingUnicode},
          std::pair{"x_utf-8_unicode", kEncodingUtf8}, std::pair{"Russian", kEncodingAnsi},
          std::pair{"utf-8", kEncodingAnsi}}) {
        EXPECT_EQ(LanguageManager::GetEncoding(QString::fromLatin1(name)), encoding) << name;
    }
}

struct FolderCase {
    const char* name;
    const char* executable;      // below the temporary root
    const char* englishFile;     // created below the root, or nullptr
    const char* expectedFolder;  // below the root
};

class ProgramFolderTest : public testing::TestWithParam<FolderCase> {};

TEST_P(ProgramFolderTest, PrefersTheParentWithASharedLanguageFolder) {
    const FolderCase& c = GetParam();
    QTemporaryDir root;
    if (c.englishFile != nullptr) {
        const QString path = root.filePath(QString::fromLatin1(c.englishFile));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        // Opening for writing creates an empty file: its presence decides, not its contents. The
        // executable is never created, so only its path can matter.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(LanguageManager::ProgramFolderFor(root.filePath(QString::fromLatin1(c.executable))),
              root.filePath(QString::fromLatin1(c.expectedFolder)));
}

// Shared finds the English file one folder above bin and gives app. Beside has none above app, so
// the executable's own folder is the answer, which is app as well. A German file alone does not
// make the parent a program folder.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ProgramFolderTest,
    testing::Values(
        FolderCase{"Shared", "app/bin/tarvex", "app/language/English.ini", "app"},
        FolderCase{"Beside", "app/tarvex", "app/language/English.ini", "app"},
        FolderCase{"NoneInParent", "app/bin/tarvex", nullptr, "app/bin"},
        // The language file's name in any letter case, as the catalogue takes it.
        FolderCase{"LowerCaseName", "app/bin/tarvex", "app/language/english.ini", "app"},
        FolderCase{"UpperCaseName", "app/bin/tarvex", "app/language/ENGLISH.INI", "app"},
        FolderCase{"AnotherLanguageOnly", "app/bin/tarvex", "app/language/German.ini", "app/bin"}),
    [](const testing::TestParamInfo<FolderCase>& info) { return info.param.name; });

TEST(ProgramFolderEdgeTest, ExecutableAtTheRoot) {
    // The folder of /tarvex is the empty string rather than a slash, so that appending /language
    // does not give a double slash.
    EXPECT_EQ(LanguageManager::ProgramFolderFor(QStringLiteral("/tarvex")), "");
}

TEST(ProgramFolderEdgeTest, TheTestsRunFromTheBuildTree) {
    // The build puts the executables into <build>/bin and the language files into
    // <build>/language.
    const LanguageManager manager;
    // A fresh manager works out the folder from the running executable. The test fails when the
    // binary has been moved elsewhere or when the build's language folder holds no English file,
    // as the executable's own folder would then be the answer.
    EXPECT_EQ(manager.GetProgramFolder(), QStringLiteral(TARVEX_BUILD_DIR));
}

}  // namespace

}  // namespace tarvex
