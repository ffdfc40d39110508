/*
 * Round-trips strings and integers through CSettingsStore and checks what reaches its INI file on
 * disk. Tests write with the fixture's store and read with it or with a fresh one, which has to
 * take the value from the file; others put hand-written text in the file first. The fixture points
 * the process-wide QSettings path at its own temporary folder before each test body, so tests
 * share no stored values. main redirects the home and configuration folders before any test runs.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <climits>
#include <ostream>

namespace tarvex {

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// m_store is constructed before SetUp sets the path, so these tests rely on the store working out
// its file name when a method is called, not in its constructor.
class SettingsStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // temporary folder.
        ASSERT_TRUE(m_root.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_root.path());
    }

    // The store's file as a user might have edited it.
    void WriteFile(const QByteArray& text) {
        // QFile does not create missing folders, so the folder has to exist before the open.
        // Opening with WriteOnly then drops the old content, and the destructor closes the file
        // before the store reads it.
        QDir().mkpath(m_root.filePath(QStringLiteral("Orvanel")));
        QFile file(m_store.FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_root;
    CSettingsStore m_store;
};

TEST_F(SettingsStoreTest, FileIsNamedAfterTheMakerAndTheExecutable) {
    // The expected name is that of the test binary, so renaming the build target breaks this test.
    EXPECT_EQ(ExecutableBaseName(), "settings_store_tests");
    EXPECT_EQ(m_store.FileName(),
              m_root.filePath(QStringLiteral("Orvanel/settings_store_tests.ini")));
    EXPECT_TRUE(m_store.WriteProfileString(kOptionSection, kCurrentLanguageKey, "GERMAN"));
    QFile file(m_store.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    // m_store is still alive here, so the write must have reached the disk before it returned.
    EXPECT_TRUE(text.contains("[Option]\nCurrentLanguage=GERMAN")) << text.toStdString();
}

TEST_F(SettingsStoreTest, EmptyStoreGivesTheDefaults) {
    EXPECT_EQ(m_store.GetProfileString(kOptionSection, kCurrentLanguageKey, kDefaultLanguage),
              "english");
    EXPECT_EQ(m_store.GetProfileString(kOptionSection, kOutputFileKey, "/x/output.wav"),
              "/x/output.wav");
    EXPECT_EQ(m_store.GetProfileInt("English", "lfHeight", -11), -11);
    // Reading must not create the file.
    EXPECT_FALSE(QFile::exists(m_store.FileName()));
}

class StringRoundTripTest : public SettingsStoreTest,
                            public testing::WithParamInterface<const char*> {};

TEST_P(StringRoundTripTest, ComesBackAsWritten) {
    const QString text = QString::fromUtf8(GetParam());
    ASSERT_TRUE(m_store.WriteProfileString("Option", "output_cut_file", text));
    // The fallback "default" tells a stored empty text from a missing key, which matters for the
    // "" case.
    EXPECT_EQ(CSettingsStore().GetProfileString("Option", "output_cut_file", "default"), text);
}

// Commas, quotes, a leading @, backslashes, semicolons and line feeds have a meaning in QSettings'
// INI format and must be escaped. The French literal is split because the "a" of "ais" would
// otherwise be read as another hex digit of \xA7.
INSTANTIATE_TEST_SUITE_P(Texts, StringRoundTripTest,
                         testing::Values("", "/home/user/Music/output.wav", "  spaces around  ",
                                         "a, b, c", "\"quoted\"", "@Variant(x)", "C:\\output.wav",
                                         "semi;colon = #hash", "line\nfeed",
                                         "Fran\xC3\xA7"
                                         "ais \xE6\x97\xA5\xE6\x9C\xAC"));

class IntRoundTripTest : public SettingsStoreTest, public testing::WithParamInterface<int> {};

TEST_P(IntRoundTripTest, ComesBackAsWritten) {
    ASSERT_TRUE(m_store.WriteProfileInt("English", "lfHeight", GetParam()));
    // 12345 is not among the tested numbers, so a lost value cannot pass by way of the fallback.
    EXPECT_EQ(CSettingsStore().GetProfileInt("English", "lfHeight", 12345), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Numbers, IntRoundTripTest,
                         testing::Values(0, -11, 400, 300, INT_MAX, INT_MIN));

TEST_F(SettingsStoreTest, SectionsAreSeparate) {
    m_store.WriteProfileInt("English", "lfWeight", 700);
    m_store.WriteProfileInt("German", "lfWeight", 300);
    EXPECT_EQ(m_store.GetProfileInt("English", "lfWeight", 400), 700);
    EXPECT_EQ(m_store.GetProfileInt("German", "lfWeight", 400), 300);
    EXPECT_EQ(m_store.GetProfileInt("French_utf-8", "lfWeight", 400), 400);
    EXPECT_EQ(m_store.GetProfileString("Option", "lfWeight", "none"), "none");

    // Sections are named after language files, whatever their characters.
    for (const char* language : {"Fran\xC3\xA7"
                                 "ais",
                                 "with space", "a\\b", "General"}) {
        // QSettings treats a backslash as a group separator and uses General for keys without a
        // group, so these names need special handling to survive.
        const QString section = QString::fromUtf8(language);
        ASSERT_TRUE(m_store.WriteProfileInt(section, "lfHeight", -15)) << language;
        EXPECT_EQ(CSettingsStore().GetProfileInt(section, "lfHeight", -11), -15) << language;
    }
    // -15 was just stored under "General", yet an empty section name must still give the fallback.
    EXPECT_EQ(m_store.GetProfileInt("", "lfHeight", -11), -11);
}

TEST_F(SettingsStoreTest, SectionsAndKeysMatchWithoutRegardToCase) {
    m_store.WriteProfileInt("english", "lfHeight", -15);
    EXPECT_EQ(m_store.GetProfileInt("English", "LFHEIGHT", -11), -15);
    m_store.WriteProfileInt("ENGLISH", "lfheight", -20);
    EXPECT_EQ(m_store.GetProfileInt("english", "lfHeight", -11), -20);
    m_store.WriteProfileString("English", "lfFaceName", "DejaVu Sans");

    QFile file(m_store.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // One section and one lfHeight remain: later writes reuse the spelling first stored, so
    // "ENGLISH"/"lfheight" replaced -15 with -20 in place.
    EXPECT_EQ(file.readAll(), "[english]\nlfFaceName=DejaVu Sans\nlfHeight=-20\n");
}

// The spellings of the store are listed once and kept while its file stays the same; a change
// made outside this program (a hand edit, another copy of it) is seen at the next look-up.
TEST_F(SettingsStoreTest, LookUpsFollowChangesMadeOutsideTheProgram) {
    // This look-up happens while no file exists, so the next one must notice that the file has
    // appeared.
    EXPECT_EQ(m_store.GetProfileInt("English", "lfHeight", -11), -11);
    WriteFile("[ENGLISH]\nLFHEIGHT=-15\n");
    EXPECT_EQ(m_store.GetProfileInt("English", "lfHeight", -11), -15);
    EXPECT_TRUE(m_store.WriteProfileInt("english", "lfheight", -16));
    EXPECT_EQ(CSettingsStore().GetProfileInt("English", "LfHeight", -11), -16);
    WriteFile("[Option]\nCurrentLanguage=German\n[english]\nlfWeight=700\n");
    // The replaced file has no lfHeight, so neither -15 nor -16 may linger.
    EXPECT_EQ(m_store.GetProfileInt("English", "lfHeight", -11), -11);
    EXPECT_EQ(m_store.GetProfileInt("ENGLISH", "LFWEIGHT", 400), 700);
    EXPECT_EQ(m_store.GetProfileString("option", "currentlanguage", "english"), "German");
}

TEST_F(SettingsStoreTest, UnreadableNumbersGiveTheDefault) {
    WriteFile(
        "[English]\nletters=abc\ntrailing=12abc\nhex=0x10\nhuge=99999999999\nlist=1,2\n"
        "spaced= 12 \nnegative=-7\n");
    // The whole text must be a number that fits an int: "12abc" does not give 12, and 99999999999
    // is out of range.
    for (const char* key : {"letters", "trailing", "hex", "huge", "list", "missing"}) {
        EXPECT_EQ(m_store.GetProfileInt("English", key, -11), -11) << key;
    }
    EXPECT_EQ(m_store.GetProfileInt("English", "spaced", -11), 12);
    EXPECT_EQ(m_store.GetProfileInt("English", "negative", -11), -7);
}

// QSettings splits an unquoted value at its commas into a list, so the store has to give back one
// text, with the space after the comma kept.
TEST_F(SettingsStoreTest, HandEditedTextWithCommasReadsAsOneText) {
    WriteFile("[Option]\noutput_cut_file=/music/a, b.wav\n");
    EXPECT_EQ(m_store.GetProfileString("Option", "output_cut_file", ""), "/music/a, b.wav");
}

TEST_F(SettingsStoreTest, NumbersReadAsText) {
    m_store.WriteProfileInt("English", "lfWeight", 400);
    EXPECT_EQ(m_store.GetProfileString("English", "lfWeight", ""), "400");
}

TEST_F(SettingsStoreTest, WriteFailureIsReported) {
    // A file where the store's folder should be: nothing can be written.
    QFile blocker(m_root.filePath(QStringLiteral("Orvanel")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(m_store.WriteProfileString("Option", "CurrentLanguage", "German"));
    EXPECT_FALSE(m_store.WriteProfileInt("English", "lfHeight", -12));
    // The failed write must not leave "German" behind in memory.
    EXPECT_EQ(m_store.GetProfileString("Option", "CurrentLanguage", "english"), "english");
}

TEST(DefaultOutputFileTest, LiesInTheMusicFolder) {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    // EXPECT rather than ASSERT lets the test go on after a mismatch, so HOME is still restored
    // for later tests.
    EXPECT_EQ(DefaultOutputFile(), home.filePath(QStringLiteral("Music/output.wav")));
    qputenv("HOME", savedHome);
}

}  // namespace
}  // namespace tarvex

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Nothing may reach the user's own configuration.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    // XDG_CONFIG_HOME takes precedence over the .config folder in HOME, so changing HOME alone
    // would not be enough where the user has set it.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    return RUN_ALL_TESTS();
}
