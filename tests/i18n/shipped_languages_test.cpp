// The language files that ship with the program, as the build copies them beside bin/.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringDecoder>

#include "i18n/builtin_tables.h"
#include "support/language_fixture.h"
#include "dialogs/dialog_templates.h"

namespace tarvex {

namespace {

using tarvex::IDC_BUTTON_CONVERT;
using tarvex::IDC_BUTTON_STOP_CAPTION;

// The trailing slash lets ReadShipped append a bare file name; Initialize is given the build
// directory itself, without the language folder.
const QString kLanguageFolder = QStringLiteral(TARVEX_BUILD_DIR "/language/");

// Gives the raw bytes, so the encoding tests can look at byte order marks and single bytes before
// any decoding. EXPECT_TRUE is used because the ASSERT macros return without a value and do not
// compile in a function that returns one; a failed open is recorded and the read still runs.
QByteArray ReadShipped(const QString& fileName) {
    QFile file(kLanguageFolder + fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

// The key's section, not the identifier, chooses the getter, since one identifier can have rows in
// several sections. The String case leaves the switch for the last return, so every path returns a
// text.
QString TextOfRow(const LanguageManager& manager, const ResourceNameEntry& row) {
    switch (SectionOfKey(row.key)) {
        case TextSection::Menu:
            return manager.GetMenuText(row.id);
        case TextSection::Dialog:
            return manager.GetDialogText(row.id);
        case TextSection::String:
            break;
    }
    return manager.GetString(row.id);
}

// The English text of a timeline or screen-reader key; the menu item's is the template's.
const char* BuiltInAccessOrTimeline(const ResourceNameEntry& row) {
    // BuiltInString serves message rows and not template texts, so the menu item's English is
    // spelled out. Another menu row in these lists would be compared with this same word.
    return SectionOfKey(row.key) == TextSection::Menu ? "Keys" : BuiltInString(row.id);
}

// One shipped file and what it must yield. The name is the file's name without ".ini", and the
// texts are UTF-8 bytes, converted with fromUtf8 before comparing.
struct ShippedCase {
    const char* name;
    const char* convert;   // IDC_BUTTON_CONVERT
    const char* stop;      // IDC_BUTTON_STOP
    bool twoLineQuestion;  // IDS_MESSAGE_FILE_EXIST breaks its line
};

class ShippedLanguageTest : public testing::TestWithParam<ShippedCase> {
  protected:
    // Installed before a test calls Initialize, so that messages raised while the language loads
    // land in messages_, which the test expects to stay empty.
    void SetUp() override {
        manager_.SetMessageHandler([this](const QString& text, const QString& caption) {
            messages_ << caption + ": " + text;
        });
    }
    LanguageManager manager_;
    QStringList messages_;
};

TEST_P(ShippedLanguageTest, TranslatesEveryKeyAndMatchesALocale) {
    const ShippedCase& c = GetParam();
    QString name = QString::fromUtf8(c.name);
    ASSERT_TRUE(manager_.Initialize(QStringLiteral(TARVEX_BUILD_DIR), name));
    EXPECT_EQ(manager_.GetCurrentLanguage(), c.name);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();
    const std::vector<ResourceNameEntry> rows = LanguageFileKeys();
    for (const ResourceNameEntry& row : rows) {
        const QString text = TextOfRow(manager_, row);
        EXPECT_FALSE(text.isEmpty()) << row.key;
        // A decoder puts this character in place of bytes it cannot decode, so finding one means
        // the text was read in the wrong encoding.
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter)) << row.key;
        EXPECT_FALSE(text.contains(u'\\')) << row.key;  // every escape was replaced
    }
    // The timeline's and the screen reader's texts are translated, not left to the built-in
    // English.
    std::vector<ResourceNameEntry> added(kTimelineTextNames.begin(), kTimelineTextNames.end());
    added.insert(added.end(), kAccessTextNames.begin(), kAccessTextNames.end());
    for (const ResourceNameEntry& row : added) {
        // The English run is left out because there both sides are meant to be equal. For the
        // others, inequality catches what the check for empty texts cannot: a key answered with
        // the built-in English.
        if (name != "English") {
            EXPECT_NE(TextOfRow(manager_, row), QString::fromUtf8(BuiltInAccessOrTimeline(row)))
                << row.key;
        }
    }
    // So are the segment list's, menu items included: compared with the English file.
    LanguageManager english;
    // A second manager holds English while manager_ keeps the language under test, so both texts
    // of a row can be read side by side.
    QString englishName = QStringLiteral("English");
    ASSERT_TRUE(english.Initialize(QStringLiteral(TARVEX_BUILD_DIR), englishName));
    for (const ResourceNameEntry& row : kSegmentTextNames) {
        // An empty English text would differ from any translation and make the comparison below
        // pass without proving anything.
        EXPECT_FALSE(TextOfRow(english, row).isEmpty()) << row.key;
        if (name != "English") {
            EXPECT_NE(TextOfRow(manager_, row), TextOfRow(english, row)) << row.key;
        }
    }
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_CONVERT), QString::fromUtf8(c.convert));
    // The caption identifier shares the key IDC_BUTTON_STOP with the button, so this reads the
    // translation stored under that key.
    EXPECT_EQ(manager_.GetDialogString(IDC_BUTTON_STOP_CAPTION), QString::fromUtf8(c.stop));
    // Compared both ways: English must have no line break here, the other languages must have one.
    EXPECT_EQ(manager_.GetString(IDS_MESSAGE_FILE_EXIST).contains(u'\n'), c.twoLineQuestion);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShippedLanguageTest,
    testing::Values(
        ShippedCase{"English", "Convert", "Stop", false},
        ShippedCase{"German", "Konvertieren", "Stopp", true},
        ShippedCase{"French_utf-8", "Convertir", "Arr\xC3\xAAter", true},
        ShippedCase{"Russian_utf-8",
                    "\xD0\x9A\xD0\xBE\xD0\xBD\xD0\xB2\xD0\xB5\xD1\x80\xD1\x82\xD0\xB8\xD1\x80\xD0"
                    "\xBE\xD0\xB2\xD0\xB0\xD1\x82\xD1\x8C",
                    "\xD0\xA1\xD1\x82\xD0\xBE\xD0\xBF", true},
        ShippedCase{"Japanese_utf-8", "\xE5\xA4\x89\xE6\x8F\x9B", "\xE5\x81\x9C\xE6\xAD\xA2", true},
        ShippedCase{"Chinese_Simplified_unicode", "\xE8\xBD\xAC\xE6\x8D\xA2",
                    "\xE5\x81\x9C\xE6\xAD\xA2", true}),
    [](const testing::TestParamInfo<ShippedCase>& info) {
        // Test names may hold only letters, digits and underscores, so "French_utf-8" becomes
        // "French_utf_8". File names differing only in '-' and '_' would collide.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST(ShippedFilesTest, EnglishRepeatsTheBuiltInMessages) {
    LanguageManager manager;
    QString english = QStringLiteral("English");
    ASSERT_TRUE(manager.Initialize(QStringLiteral(TARVEX_BUILD_DIR), english));
    const std::vector<ResourceNameEntry> rows = LanguageFileKeys();
    for (const ResourceNameEntry& row : rows) {
        // Only these rows have their English in BuiltInString; menu and dialog rows take theirs
        // from the templates.
        if (SectionOfKey(row.key) == TextSection::String) {
            EXPECT_EQ(manager.GetString(row.id), QString::fromUtf8(BuiltInString(row.id)))
                << row.key;
        }
    }
}

TEST(ShippedFilesTest, EachFileIsSavedInTheEncodingItsNameSays) {
    const QByteArray german = ReadShipped(QStringLiteral("German.ini"));
    EXPECT_FALSE(german.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(german.contains("\xF6"));  // ö in Latin-1
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8.decode(german);  // decoding happens on conversion
    // The byte 0xF6 cannot occur in valid UTF-8, so the error confirms a single-byte encoding.
    EXPECT_TRUE(utf8.hasError());

    // FF FE is the byte order mark of little-endian UTF-16.
    EXPECT_TRUE(
        ReadShipped(QStringLiteral("Chinese_Simplified_unicode.ini")).startsWith("\xFF\xFE"));

    for (const char* name :
         {"English.ini", "French_utf-8.ini", "Russian_utf-8.ini", "Japanese_utf-8.ini"}) {
        // A new decoder for each file, since it keeps its state and any error from one call to the
        // next.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString decoded = decoder.decode(ReadShipped(QString::fromLatin1(name)));
        EXPECT_FALSE(decoder.hasError()) << name;
    }
}

TEST(ShippedFilesTest, CatalogueOfTheShippedFolder) {
    LanguageManager manager;
    QString english = QStringLiteral("english");
    ASSERT_TRUE(manager.Initialize(QStringLiteral(TARVEX_BUILD_DIR), english));
    QStringList names;
    for (int i = 0; i < manager.GetLanguageCount(); ++i) {
        names << manager.GetLanguageName(i);
    }
    // The comparison covers order as well as content, so a language added to the folder needs its
    // place in this list too.
    EXPECT_EQ(names, QStringList({"Chinese_Simplified_unicode", "English", "French_utf-8", "German",
                                  "Japanese_utf-8", "Russian_utf-8"}));
}

}  // namespace

}  // namespace tarvex
