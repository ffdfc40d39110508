/*
 * Follows a language's font through its three forms: numbers and a face name in a settings
 * section, a StoredFont, and the QFont handed to the windows. The fixture tests go through the
 * manager and the store, where a section named after the language keeps the fonts apart. The
 * mapping tests convert between StoredFont and QFont directly, without a store. In a StoredFont a
 * negative height is a size in pixels, a positive one a cell height, and zero asks for the default
 * size.
 */
#include "i18n/interface_font.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <climits>

#include "settings/settings_store.h"
#include "support/language_fixture.h"

namespace tarvex {

namespace {

using InterfaceFontTest = LanguageFolderTest;

TEST_F(InterfaceFontTest, FirstStartBuildsTheDefaultFontAndStoresNothing) {
    WriteLanguageFile(QStringLiteral("German.ini"));
    Start(QStringLiteral("German"));
    ASSERT_TRUE(manager_.GetFont().has_value());
    const QFont font = *manager_.GetFont();
    EXPECT_EQ(font.family(), "Microsoft Sans Serif");
    // This is the stored default height of -11 with its sign dropped.
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
    // Building the default font must not write it. With no settings file there, the fields read
    // below can only be the defaults that ReadStoredFont fills in.
    EXPECT_FALSE(QFile::exists(SettingsStore().FileName()));

    const StoredFont stored = ReadStoredFont(SettingsStore(), QStringLiteral("German"));
    EXPECT_EQ(stored.height, -11);
    EXPECT_EQ(stored.weight, 400);
    EXPECT_EQ(stored.charSet, 1);
    EXPECT_EQ(stored.faceName, "Microsoft Sans Serif");
}

TEST_F(InterfaceFontTest, EachLanguageKeepsItsOwnFont) {
    WriteLanguageFile(QStringLiteral("English.ini"));
    WriteLanguageFile(QStringLiteral("German.ini"));
    Start(QStringLiteral("English"));
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPixelSize(17);
    chosen.setWeight(QFont::Bold);
    chosen.setUnderline(true);
    chosen.setStrikeOut(true);
    manager_.SetFont(chosen);
    EXPECT_TRUE(manager_.SaveFont(chosen));

    QString german = QStringLiteral("German");
    // German has nothing stored, so the default must come back instead of the English font staying
    // in place.
    manager_.SelectLanguage(german);
    EXPECT_EQ(manager_.GetFont()->family(), "Microsoft Sans Serif");
    EXPECT_EQ(manager_.GetFont()->pixelSize(), 11);

    // Also after a restart: a new language object reads the store again.
    SettingsStore restartedSettings;
    // Declared after its store and therefore destroyed before it, since UseSettings receives the
    // store's address.
    LanguageManager restarted;
    // The store has to be set before Initialize, which loads the font of the language.
    restarted.UseSettings(&restartedSettings);
    QString english = QStringLiteral("English");
    restarted.Initialize(ProgramFolder(), english);
    const QFont font = *restarted.GetFont();
    EXPECT_EQ(font.family(), "DejaVu Serif");
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());
    EXPECT_FALSE(font.italic());
}

TEST_F(InterfaceFontTest, SpellingsOfOneLanguageShareTheFont) {
    WriteLanguageFile(QStringLiteral("English.ini"));
    Start(QStringLiteral("english"));  // the first start's stored name
    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPixelSize(15);
    // Saved while the language is spelled "english"; the selection of "English" below must still
    // find it, so the spelling may not lead to a second font.
    manager_.SaveFont(chosen);

    QString picked = QStringLiteral("English");  // picked from the menu later
    manager_.SelectLanguage(picked);
    EXPECT_EQ(manager_.GetFont()->family(), "DejaVu Serif");
    EXPECT_EQ(manager_.GetFont()->pixelSize(), 15);
}

TEST_F(InterfaceFontTest, WithoutACatalogueTheFontIsStoredUnderEnglish) {
    // Start is not called here, so no language is loaded and the font goes to the "english"
    // section. Saving does not make it the current font either: GetFont stays empty.
    manager_.SaveFont(QFont(QStringLiteral("DejaVu Sans")));
    EXPECT_EQ(ReadStoredFont(SettingsStore(), QStringLiteral("english")).faceName, "DejaVu Sans");
    EXPECT_FALSE(manager_.GetFont().has_value());
}

TEST_F(InterfaceFontTest, StoredFieldsComeBackWithOneByteFieldsCut) {
    SettingsStore store;
    const QString section = QStringLiteral("English");
    const std::pair<const char*, int> numbers[] = {
        {"lfHeight", -20},       {"lfWidth", 7},         {"lfEscapement", 900},
        {"lfOrientation", -900}, {"lfWeight", 700},      {"lfItalic", 300},
        {"lfUnderline", 1},      {"lfStrikeOut", -1},    {"lfCharSet", 256},
        {"lfOutPrecision", 3},   {"lfClipPrecision", 2}, {"lfPitchAndFamily", 0x22}};
    // The values are written as full integers, so any cut to one byte happens on reading.
    for (const auto& [key, value] : numbers) {
        store.WriteInt(section, QString::fromLatin1(key), value);
    }
    store.WriteString(section, QStringLiteral("lfFaceName"), QStringLiteral("Noto Sans"));

    const StoredFont font = ReadStoredFont(store, section);
    StoredFont expected;
    expected.height = -20;
    expected.width = 7;
    expected.escapement = 900;
    expected.orientation = -900;
    expected.weight = 700;
    // One-byte fields keep the value modulo 256: 300 becomes 44, -1 becomes 255 and 256 becomes 0.
    // The height, width, angles and weight keep their full range and sign.
    expected.italic = 44;
    expected.underline = 1;
    expected.strikeOut = 255;
    expected.charSet = 0;
    expected.outPrecision = 3;
    expected.clipPrecision = 2;
    expected.pitchAndFamily = 0x22;
    expected.faceName = QStringLiteral("Noto Sans");
    EXPECT_EQ(font, expected);

    // After the cut the values fit their fields, so a second trip through the store changes
    // nothing.
    WriteStoredFont(store, QStringLiteral("copy"), font);
    EXPECT_EQ(ReadStoredFont(store, QStringLiteral("copy")), expected);
}

// A stored height no one can read (or that the font engine only draws as boxes) gives the whole
// default font; heights up to the largest the font dialog offers are kept.
TEST_F(InterfaceFontTest, HeightOutsideTheReadableRangeGivesTheDefaultFont) {
    SettingsStore store;
    const QString section = QStringLiteral("English");
    store.WriteString(section, QStringLiteral("lfFaceName"), QStringLiteral("Noto Sans"));
    store.WriteInt(section, QStringLiteral("lfWeight"), 700);
    // The values 2049 and -2049 are the first ones outside the range. INT_MIN has no positive
    // counterpart in an int, so a range check that negates it first would overflow.
    for (const int height : {INT_MIN, -100000, -2049, 2049, 100000, INT_MAX}) {
        store.WriteInt(section, QStringLiteral("lfHeight"), height);
        const StoredFont font = ReadStoredFont(store, section);
        EXPECT_EQ(font.height, -11) << height;
        // One bad height discards the whole record: the stored weight of 700 and Noto Sans are
        // ignored too, not just the height.
        EXPECT_EQ(font.weight, 400) << height;
        EXPECT_EQ(font.faceName, "Microsoft Sans Serif") << height;
    }
    // Both limits and zero are accepted. That Noto Sans appears again shows that the rejected
    // reads above left the store unchanged.
    for (const int height : {-2048, -11, 0, 40, 2048}) {
        store.WriteInt(section, QStringLiteral("lfHeight"), height);
        const StoredFont font = ReadStoredFont(store, section);
        EXPECT_EQ(font.height, height);
        EXPECT_EQ(font.faceName, "Noto Sans") << height;
    }

    // The language's font as the windows get it.
    store.WriteInt(section, QStringLiteral("lfHeight"), INT_MIN);
    WriteLanguageFile(QStringLiteral("English.ini"));
    Start(QStringLiteral("English"));
    ASSERT_TRUE(manager_.GetFont().has_value());
    EXPECT_EQ(manager_.GetFont()->pixelSize(), 11);
    EXPECT_EQ(manager_.GetFont()->family(), "Microsoft Sans Serif");
}

TEST_F(InterfaceFontTest, LongFaceNamesAreCutTo31Characters) {
    SettingsStore store;
    const QString longName = QString(40, u'F');
    store.WriteString(QStringLiteral("a"), QStringLiteral("lfFaceName"), longName);
    EXPECT_EQ(ReadStoredFont(store, QStringLiteral("a")).faceName, QString(31, u'F'));

    // A character outside the basic plane is never halved.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Each emoji takes two UTF-16 units. After 30 letters only one unit is left of the 31, which
    // would hold half a surrogate pair, so the whole character is dropped.
    store.WriteString(QStringLiteral("b"), QStringLiteral("lfFaceName"),
                      QString(30, u'F') + emoji + emoji);
    EXPECT_EQ(ReadStoredFont(store, QStringLiteral("b")).faceName, QString(30, u'F'));
}

struct MappingCase {
    // Becomes the last part of the test's name, so it must be unique and free of spaces and
    // punctuation.
    const char* name;
    std::int32_t height;
    std::int32_t weight;
    bool italic;
    int expectedPixelSize;  // -1: the application's default size
    QFont::Weight expectedWeight;
};

class FontMappingTest : public testing::TestWithParam<MappingCase> {};

TEST_P(FontMappingTest, LogFontBecomesQFont) {
    const MappingCase& c = GetParam();
    StoredFont storedFont;
    storedFont.height = c.height;
    storedFont.weight = c.weight;
    storedFont.italic = c.italic ? 1 : 0;
    storedFont.faceName = QStringLiteral("DejaVu Sans");
    const QFont font = FontFromStoredFont(storedFont);
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.weight(), c.expectedWeight);
    EXPECT_EQ(font.italic(), c.italic);
    if (c.expectedPixelSize == -1) {
        // QFont reports a pixel size of -1 when its size is set in points, so the point size is
        // compared instead.
        EXPECT_EQ(font.pixelSize(), -1);
        EXPECT_EQ(font.pointSizeF(), QGuiApplication::font().pointSizeF());
    } else {
        EXPECT_EQ(font.pixelSize(), c.expectedPixelSize);
    }
}

// The edge cases need clamping: the magnitude of INT_MIN, 2147483648, does not fit an int and
// becomes INT_MAX, and a weight of 5000 stops at 1000, the top of QFont's scale. A weight of 0
// means normal, not thinnest.
INSTANTIATE_TEST_SUITE_P(
    Fields, FontMappingTest,
    testing::Values(MappingCase{"Default", -11, 400, false, 11, QFont::Normal},
                    MappingCase{"BoldItalic", -16, 700, true, 16, QFont::Bold},
                    MappingCase{"WeightZeroIsNormal", -11, 0, false, 11, QFont::Normal},
                    MappingCase{"HeightZeroIsTheDefaultSize", 0, 400, false, -1, QFont::Normal},
                    MappingCase{"SmallestHeight", INT_MIN, 100, false, INT_MAX, QFont::Thin},
                    MappingCase{"WeightAboveTheScale", -11, 5000, false, 11,
                                static_cast<QFont::Weight>(1000)}),
    [](const testing::TestParamInfo<MappingCase>& info) { return info.param.name; });

TEST(FontMappingCellHeightTest, PositiveHeightIsTheCellHeight) {
    StoredFont storedFont;
    storedFont.height = 40;
    storedFont.faceName = QStringLiteral("DejaVu Sans");
    const QFont font = FontFromStoredFont(storedFont);
    EXPECT_GT(font.pixelSize(), 0);
    // A cell includes ascent and descent, so the pixel size is expected to stay at or below the
    // cell height. Pixel sizes are whole numbers, so the measured height can miss 40 slightly,
    // hence the tolerance.
    EXPECT_LE(font.pixelSize(), 40);
    EXPECT_NEAR(QFontMetricsF(font).height(), 40, 3);
}

TEST(FontMappingBackTest, QFontBecomesLogFont) {
    QFont pixelFont(QStringLiteral("DejaVu Sans"));
    pixelFont.setPixelSize(13);
    pixelFont.setItalic(true);
    pixelFont.setWeight(QFont::DemiBold);
    const StoredFont fromPixels = StoredFontFromFont(pixelFont);
    // Written as negative so that it reads back as a pixel size: -13 gives 13 pixels again, while
    // 13 would be taken as a cell height.
    EXPECT_EQ(fromPixels.height, -13);
    EXPECT_EQ(fromPixels.weight, 600);
    EXPECT_EQ(fromPixels.italic, 1);
    EXPECT_EQ(fromPixels.charSet, 1);
    EXPECT_EQ(fromPixels.faceName, "DejaVu Sans");

    // A font dialog answers in points: 12 points at 96 dots per inch are 16 pixels.
    QFont pointFont(QStringLiteral("DejaVu Sans"), 12);
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    // The expected value is computed from the screen's own resolution, so the test does not depend
    // on 96 dots per inch.
    EXPECT_EQ(StoredFontFromFont(pointFont).height, -qRound(12 * dpi / 72));
}

}  // namespace

}  // namespace tarvex
