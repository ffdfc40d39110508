#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <climits>
#include <functional>
#include <ostream>

namespace tarvex {

inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

class SettingsStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        // store_ is already constructed when this runs, so the tests rely on the store working out
        // its file's path when it is used, not in its constructor.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root_.path());
    }

    // The store's file as a user might have edited it.
    void WriteFile(const QByteArray& text) {
        // QFile creates the file but not its folder. Opening for writing also truncates, so each
        // call replaces the whole content.
        QDir().mkpath(root_.filePath(QStringLiteral("Orvanel")));
        QFile file(store_.FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Declared before store_, so the folder is removed only after the store has been destroyed.
    QTemporaryDir root_;
    SettingsStore store_;
};

TEST_F(SettingsStoreTest, FileIsNamedAfterTheMakerAndTheExecutable) {
    // The file's name follows the test binary's, so renaming the binary changes this name and the
    // path below.
    EXPECT_EQ(ExecutableBaseName(), "settings_store_tests");
    EXPECT_EQ(store_.FileName(),
              root_.filePath(QStringLiteral("Orvanel/settings_store_tests.ini")));
    EXPECT_TRUE(store_.WriteString(kOptionSection, kCurrentLanguageKey, "GERMAN"));
    QFile file(store_.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("[Option]\nCurrentLanguage=GERMAN")) << text.toStdString();
}

// The program's paths read and written by name land under the keys a hand-edited file uses.
TEST_F(SettingsStoreTest, PathsKeptUnderTheirOptionKeys) {
    // Read before anything is written, these show the fallbacks: a computed default, an empty
    // text, and the caller's own argument.
    EXPECT_EQ(store_.OutputFile(), DefaultOutputFile());
    EXPECT_EQ(store_.MediaFolder(), "");
    EXPECT_EQ(store_.ChapterFolder("/fallback"), "/fallback");
    EXPECT_TRUE(store_.SetOutputFile("/music/cut.wav"));
    EXPECT_TRUE(store_.SetMediaFolder("/films"));
    EXPECT_TRUE(store_.SetChapterFolder("/books"));
    EXPECT_EQ(store_.OutputFile(), "/music/cut.wav");
    EXPECT_EQ(store_.MediaFolder(), "/films");
    EXPECT_EQ(store_.ChapterFolder("/fallback"), "/books");
    QFile file(store_.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    for (const char* line :
         {"output_cut_file=/music/cut.wav", "last_media_folder=/films", "chapter_folder=/books"})
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
}

TEST_F(SettingsStoreTest, EmptyStoreGivesTheDefaults) {
    EXPECT_EQ(store_.ReadString(kOptionSection, kCurrentLanguageKey, kDefaultLanguage), "english");
    EXPECT_EQ(store_.ReadString(kOptionSection, kOutputFileKey, "/x/output.wav"), "/x/output.wav");
    EXPECT_EQ(store_.ReadInt("English", "lfHeight", -11), -11);
    // Reading alone must not create the file.
    EXPECT_FALSE(QFile::exists(store_.FileName()));
}

class StringRoundTripTest : public SettingsStoreTest,
                            public testing::WithParamInterface<const char*> {};

TEST_P(StringRoundTripTest, ComesBackAsWritten) {
    const QString text = QString::fromUtf8(GetParam());
    ASSERT_TRUE(store_.WriteString("Option", "output_cut_file", text));
    // A second store object does the reading, so the text can't come from something store_ merely
    // remembers. The default differs from every tested text, so a lost value shows.
    EXPECT_EQ(SettingsStore().ReadString("Option", "output_cut_file", "default"), text);
}

// The empty text must come back as empty, not as the default for a missing key. Commas, quotes,
// semicolons and a leading @ have a meaning of their own in QSettings' INI format, so they must be
// escaped on the way out. The last literal is split after \xA7 because the "a" that follows would
// be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(Texts, StringRoundTripTest,
                         testing::Values("", "/home/user/Music/output.wav", "  spaces around  ",
                                         "a, b, c", "\"quoted\"", "@Variant(x)", "C:\\output.wav",
                                         "semi;colon = #hash", "line\nfeed",
                                         "Fran\xC3\xA7"
                                         "ais \xE6\x97\xA5\xE6\x9C\xAC"));

class IntRoundTripTest : public SettingsStoreTest, public testing::WithParamInterface<int> {};

TEST_P(IntRoundTripTest, ComesBackAsWritten) {
    ASSERT_TRUE(store_.WriteInt("English", "lfHeight", GetParam()));
    // 12345 is not among the tested numbers, so a missing value can't pass for a stored one.
    EXPECT_EQ(SettingsStore().ReadInt("English", "lfHeight", 12345), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Numbers, IntRoundTripTest,
                         testing::Values(0, -11, 400, 300, INT_MAX, INT_MIN));

TEST_F(SettingsStoreTest, SectionsAreSeparate) {
    store_.WriteInt("English", "lfWeight", 700);
    store_.WriteInt("German", "lfWeight", 300);
    EXPECT_EQ(store_.ReadInt("English", "lfWeight", 400), 700);
    EXPECT_EQ(store_.ReadInt("German", "lfWeight", 400), 300);
    EXPECT_EQ(store_.ReadInt("French_utf-8", "lfWeight", 400), 400);
    // The key exists in two other sections but not in Option, so the search must not reach beyond
    // the section it was given.
    EXPECT_EQ(store_.ReadString("Option", "lfWeight", "none"), "none");

    // Sections are named after language files, whatever their characters.
    for (const char* language : {"Fran\xC3\xA7"
                                 "ais",
                                 "with space", "a\\b", "General"}) {
        // "General" is a special case because QSettings uses the [General] heading for keys that
        // have no group.
        const QString section = QString::fromUtf8(language);
        ASSERT_TRUE(store_.WriteInt(section, "lfHeight", -15)) << language;
        EXPECT_EQ(SettingsStore().ReadInt(section, "lfHeight", -11), -15) << language;
    }
    // The loop has just stored -15 under "General"; an empty section name must give the default
    // and not find that value.
    EXPECT_EQ(store_.ReadInt("", "lfHeight", -11), -11);
}

TEST_F(SettingsStoreTest, SectionsAndKeysMatchWithoutRegardToCase) {
    store_.WriteInt("english", "lfHeight", -15);
    EXPECT_EQ(store_.ReadInt("English", "LFHEIGHT", -11), -15);
    // This write must replace the -15 stored under another spelling, not add a second entry beside
    // it.
    store_.WriteInt("ENGLISH", "lfheight", -20);
    EXPECT_EQ(store_.ReadInt("english", "lfHeight", -11), -20);
    store_.WriteString("English", "lfFaceName", "DejaVu Sans");

    QFile file(store_.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first spelling wins: three writes under "english", "ENGLISH" and "English" share one
    // [english] section, and lfHeight keeps its first form with the last value, -20.
    EXPECT_EQ(file.readAll(), "[english]\nlfFaceName=DejaVu Sans\nlfHeight=-20\n");
}

// The spellings of the store are listed once and kept while its file stays the same; a change
// made outside this program (a hand edit, another copy of it) is seen at the next look-up.
TEST_F(SettingsStoreTest, LookUpsFollowChangesMadeOutsideTheProgram) {
    EXPECT_EQ(store_.ReadInt("English", "lfHeight", -11), -11);
    WriteFile("[ENGLISH]\nLFHEIGHT=-15\n");
    EXPECT_EQ(store_.ReadInt("English", "lfHeight", -11), -15);
    // The file now spells these names in capitals, and the write must find them there although the
    // store first looked at an empty folder.
    EXPECT_TRUE(store_.WriteInt("english", "lfheight", -16));
    EXPECT_EQ(SettingsStore().ReadInt("English", "LfHeight", -11), -16);
    WriteFile("[Option]\nCurrentLanguage=German\n[english]\nlfWeight=700\n");
    // The new text has no lfHeight, so the -16 written above must be gone, along with any spelling
    // the store remembered for it.
    EXPECT_EQ(store_.ReadInt("English", "lfHeight", -11), -11);
    EXPECT_EQ(store_.ReadInt("ENGLISH", "LFWEIGHT", 400), 700);
    EXPECT_EQ(store_.ReadString("option", "currentlanguage", "english"), "German");
}

// Values of one length written in quick turns, each read back at once by this store and by a
// new one: the file's time must tell every change, though the system's clock for file times
// moves in ticks of several milliseconds.
TEST_F(SettingsStoreTest, EveryWriteReadsBackAtOnceHoweverQuicklyValuesChange) {
    for (int round = 0; round < 50; ++round) {
        const int value = round % 2 == 0 ? -15 : -16;
        ASSERT_TRUE(store_.WriteInt("English", "lfHeight", value));
        ASSERT_EQ(store_.ReadInt("English", "lfHeight", 0), value) << round;
        ASSERT_EQ(SettingsStore().ReadInt("English", "lfHeight", 0), value) << round;
    }
}

TEST_F(SettingsStoreTest, UnreadableNumbersGiveTheDefault) {
    WriteFile(
        "[English]\nletters=abc\ntrailing=12abc\nhex=0x10\nhuge=99999999999\nlist=1,2\n"
        "spaced= 12 \nnegative=-7\n");
    // A number counts only if the whole text is a decimal int: "12abc" does not become 12, nor
    // "0x10" 16, and 99999999999 is beyond the range of int. Only surrounding spaces are
    // tolerated, so " 12 " below gives 12.
    for (const char* key : {"letters", "trailing", "hex", "huge", "list", "missing"}) {
        EXPECT_EQ(store_.ReadInt("English", key, -11), -11) << key;
    }
    EXPECT_EQ(store_.ReadInt("English", "spaced", -11), 12);
    EXPECT_EQ(store_.ReadInt("English", "negative", -11), -7);
}

TEST_F(SettingsStoreTest, HandEditedTextWithCommasReadsAsWritten) {
    for (const char* text : {"/music/a, b.wav", "/music/a,b.wav", "/music/a ,  b,,c.wav"}) {
        WriteFile(QByteArray("[Option]\nOutput_Cut_File = ") + text + "\n");
        EXPECT_EQ(store_.ReadString("Option", "output_cut_file", ""), text);
    }
}

TEST_F(SettingsStoreTest, NumbersReadAsText) {
    store_.WriteInt("English", "lfWeight", 400);
    EXPECT_EQ(store_.ReadString("English", "lfWeight", ""), "400");
}

TEST_F(SettingsStoreTest, WriteFailureIsReported) {
    // A file where the store's folder should be: nothing can be written.
    QFile blocker(root_.filePath(QStringLiteral("Orvanel")));
    // Opening for writing creates an empty file, which keeps a folder of the same name from being
    // made.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(store_.WriteString("Option", "CurrentLanguage", "German"));
    EXPECT_FALSE(store_.WriteInt("English", "lfHeight", -12));
    // A failed write must not linger in memory, or this read would return "German".
    EXPECT_EQ(store_.ReadString("Option", "CurrentLanguage", "english"), "english");
}

// A settings file that is not a regular file of sane size is never read, so nothing hangs or
// fills the memory; every value is its default, and the file is left as it is.
TEST_F(SettingsStoreTest, FileThatIsNoSettingsFileIsLeftAloneAndGivesTheDefaults) {
    const QByteArray path = QFile::encodeName(store_.FileName());
    // 2 << 20 is 2097152 filler bytes, twice the limit of 1048576. The text starts with a valid
    // German entry, so a store that read the file in spite of its size would not return the
    // default.
    const QByteArray oversize = "[Option]\nCurrentLanguage=German\n" + QByteArray(2 << 20, '#');
    struct Case {
        const char* name;
        // Creation is delayed in a function because every case uses the same path, which the loop
        // has to clear first.
        std::function<void()> make;
        const char* problem;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.constData(), 0600), 0); }, "is not a regular file"},
        {"a link to a FIFO",
         [&] {
             const QByteArray fifo = path + ".fifo";
             ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
             ASSERT_EQ(symlink(fifo.constData(), path.constData()), 0);
         },
         "is not a regular file"},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(store_.FileName())); },
         "is not a regular file"},
        {"larger than 1 MB", [&] { WriteFile(oversize); }, "is larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This removes the temporary folder itself with whatever the previous case left in it;
        // mkpath then creates both levels again.
        QDir(root_.path()).removeRecursively();
        QDir().mkpath(root_.filePath(QStringLiteral("Orvanel")));
        c.make();
        EXPECT_EQ(store_.ReadString(kOptionSection, kCurrentLanguageKey, kDefaultLanguage),
                  "english");
        EXPECT_EQ(store_.ReadInt("English", "lfHeight", -11), -11);
        // The write must be refused as well, since replacing the file would destroy what is there.
        // Problem() then gives the reason.
        EXPECT_FALSE(store_.WriteString(kOptionSection, kCurrentLanguageKey, "French"));
        EXPECT_TRUE(store_.Problem().contains(QString::fromLatin1(c.problem)))
            << store_.Problem().toStdString();
        struct stat after {};
        // stat follows links, so the link to a FIFO reports a FIFO here, and it would fail if the
        // link or its target had been removed.
        ASSERT_EQ(stat(path.constData(), &after), 0);
        if (S_ISREG(after.st_mode)) {
            QFile file(store_.FileName());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), oversize);
        } else {
            EXPECT_TRUE(S_ISFIFO(after.st_mode) || S_ISDIR(after.st_mode));
        }
    }
}

// The lock file is none of the store's business: a folder or a FIFO in its place costs nothing.
TEST_F(SettingsStoreTest, LockThatIsAFolderOrAFifoDoesNotHoldUpAWrite) {
    const QString lock = store_.FileName() + QStringLiteral(".lock");
    QDir().mkpath(root_.filePath(QStringLiteral("Orvanel")));
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "folder" : "FIFO");
        // Two calls are needed because the first clears a folder and the second a FIFO or plain
        // file.
        QDir(lock).removeRecursively();
        QFile::remove(lock);
        if (folder) {
            ASSERT_TRUE(QDir().mkpath(lock));
        } else {
            ASSERT_EQ(mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
        }
        // Each pass writes a different language, because a value equal to the stored one is not
        // written and the lock would go untested.
        const QString language = folder ? QStringLiteral("German") : QStringLiteral("French");
        EXPECT_TRUE(store_.WriteString(kOptionSection, kCurrentLanguageKey, language));
        EXPECT_EQ(SettingsStore().ReadString(kOptionSection, kCurrentLanguageKey, "english"),
                  language);
    }
}

// A hand edit the store cannot read as meant (a stray quote folds the next section into the
// value) survives a start and a close that change nothing: values are written only when they
// differ from the stored ones.
TEST_F(SettingsStoreTest, HandEditIsKeptByteForByteWhenNothingChanges) {
    const QByteArray edited =
        "; kept by hand\n[Option]\nCurrentLanguage=German\noutput_cut_file=\"/music/a.wav\n\n"
        "[German]\nlfHeight=-15\nlfFaceName=DejaVu Sans\n";
    WriteFile(edited);
    // What the window reads at its start and writes back when it closes.
    const QString language = store_.ReadString(kOptionSection, kCurrentLanguageKey, "english");
    const QString output = store_.ReadString(kOptionSection, kOutputFileKey, "/x.wav");
    store_.ReadInt(language, "lfHeight", -11);
    EXPECT_TRUE(store_.WriteString(kOptionSection, kCurrentLanguageKey, language));
    EXPECT_TRUE(store_.WriteString(kOptionSection, kOutputFileKey, output));
    QFile file(store_.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Comparing bytes catches a rewrite with equal values too, which would lose the comment line
    // and the stray quote.
    EXPECT_EQ(file.readAll(), edited);
    // A value that does change is written.
    EXPECT_TRUE(store_.WriteString(kOptionSection, kCurrentLanguageKey, "French"));
    EXPECT_EQ(SettingsStore().ReadString(kOptionSection, kCurrentLanguageKey, "english"), "French");
}

TEST(DefaultOutputFileTest, LiesInTheMusicFolder) {
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    EXPECT_EQ(DefaultOutputFile(), home.filePath(QStringLiteral("Music/output.wav")));
    // The environment is shared by the whole process, so HOME is put back for later tests.
    // EXPECT_EQ does not leave the function, so this line runs even after a mismatch.
    qputenv("HOME", savedHome);
}

}  // namespace
}  // namespace tarvex

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Nothing may reach the user's own configuration.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    // XDG_CONFIG_HOME takes precedence over HOME for configuration files, so changing HOME alone
    // would not be enough when the user has set it. The folder lasts until main returns, after the
    // last test.
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toLocal8Bit());
    return RUN_ALL_TESTS();
}
