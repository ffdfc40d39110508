#include "interface_font.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QScreen>
#include <climits>

#include "settings_store.h"
#include "support/language_fixture.h"

namespace {

using InterfaceFontTest = LanguageFolderTest;

TEST_F(InterfaceFontTest, FirstStartBuildsTheDefaultFontAndStoresNothing) {
    WriteLanguageFile(QStringLiteral("German.ini"));
    Start(QStringLiteral("German"));
    ASSERT_TRUE(m_manager.GetFont().has_value());
    const QFont font = *m_manager.GetFont();
    EXPECT_EQ(font.family(), "Microsoft Sans Serif");
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
    EXPECT_FALSE(font.underline());
    EXPECT_FALSE(font.strikeOut());
    EXPECT_FALSE(QFile::exists(CSettingsStore().FileName()));

    const LogFont stored = ReadLogFont(CSettingsStore(), QStringLiteral("German"));
    EXPECT_EQ(stored.lfHeight, -11);
    EXPECT_EQ(stored.lfWeight, 400);
    EXPECT_EQ(stored.lfCharSet, 1);
    EXPECT_EQ(stored.lfFaceName, "Microsoft Sans Serif");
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
    m_manager.SetFont(chosen);
    EXPECT_TRUE(m_manager.SaveFont(chosen));

    QString german = QStringLiteral("German");
    m_manager.SelectLanguage(german);
    EXPECT_EQ(m_manager.GetFont()->family(), "Microsoft Sans Serif");
    EXPECT_EQ(m_manager.GetFont()->pixelSize(), 11);

    // Also after a restart: a new language object reads the store again.
    CLanguageManager restarted;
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
    m_manager.SaveFont(chosen);

    QString picked = QStringLiteral("English");  // picked from the menu later
    m_manager.SelectLanguage(picked);
    EXPECT_EQ(m_manager.GetFont()->family(), "DejaVu Serif");
    EXPECT_EQ(m_manager.GetFont()->pixelSize(), 15);
}

TEST_F(InterfaceFontTest, WithoutACatalogueTheFontIsStoredUnderEnglish) {
    m_manager.SaveFont(QFont(QStringLiteral("DejaVu Sans")));
    EXPECT_EQ(ReadLogFont(CSettingsStore(), QStringLiteral("english")).lfFaceName, "DejaVu Sans");
    EXPECT_FALSE(m_manager.GetFont().has_value());
}

TEST_F(InterfaceFontTest, StoredFieldsComeBackWithOneByteFieldsCut) {
    CSettingsStore store;
    const QString section = QStringLiteral("English");
    const std::pair<const char*, int> numbers[] = {
        {"lfHeight", -20},       {"lfWidth", 7},         {"lfEscapement", 900},
        {"lfOrientation", -900}, {"lfWeight", 700},      {"lfItalic", 300},
        {"lfUnderline", 1},      {"lfStrikeOut", -1},    {"lfCharSet", 256},
        {"lfOutPrecision", 3},   {"lfClipPrecision", 2}, {"lfPitchAndFamily", 0x22}};
    for (const auto& [key, value] : numbers) {
        store.WriteProfileInt(section, QString::fromLatin1(key), value);
    }
    store.WriteProfileString(section, QStringLiteral("lfFaceName"), QStringLiteral("Noto Sans"));

    const LogFont font = ReadLogFont(store, section);
    LogFont expected;
    expected.lfHeight = -20;
    expected.lfWidth = 7;
    expected.lfEscapement = 900;
    expected.lfOrientation = -900;
    expected.lfWeight = 700;
    expected.lfItalic = 44;
    expected.lfUnderline = 1;
    expected.lfStrikeOut = 255;
    expected.lfCharSet = 0;
    expected.lfOutPrecision = 3;
    expected.lfClipPrecision = 2;
    expected.lfPitchAndFamily = 0x22;
    expected.lfFaceName = QStringLiteral("Noto Sans");
    EXPECT_EQ(font, expected);

    WriteLogFont(store, QStringLiteral("copy"), font);
    EXPECT_EQ(ReadLogFont(store, QStringLiteral("copy")), expected);
}

// A stored height no one can read (or that the font engine only draws as boxes) gives the whole
// default font; heights up to the largest the font dialog offers are kept.
TEST_F(InterfaceFontTest, HeightOutsideTheReadableRangeGivesTheDefaultFont) {
    CSettingsStore store;
    const QString section = QStringLiteral("English");
    store.WriteProfileString(section, QStringLiteral("lfFaceName"), QStringLiteral("Noto Sans"));
    store.WriteProfileInt(section, QStringLiteral("lfWeight"), 700);
    for (const int height : {INT_MIN, -100000, -2049, 2049, 100000, INT_MAX}) {
        store.WriteProfileInt(section, QStringLiteral("lfHeight"), height);
        const LogFont font = ReadLogFont(store, section);
        EXPECT_EQ(font.lfHeight, -11) << height;
        EXPECT_EQ(font.lfWeight, 400) << height;
        EXPECT_EQ(font.lfFaceName, "Microsoft Sans Serif") << height;
    }
    for (const int height : {-2048, -11, 0, 40, 2048}) {
        store.WriteProfileInt(section, QStringLiteral("lfHeight"), height);
        const LogFont font = ReadLogFont(store, section);
        EXPECT_EQ(font.lfHeight, height);
        EXPECT_EQ(font.lfFaceName, "Noto Sans") << height;
    }

    // The language's font as the windows get it.
    store.WriteProfileInt(section, QStringLiteral("lfHeight"), INT_MIN);
    WriteLanguageFile(QStringLiteral("English.ini"));
    Start(QStringLiteral("English"));
    ASSERT_TRUE(m_manager.GetFont().has_value());
    EXPECT_EQ(m_manager.GetFont()->pixelSize(), 11);
    EXPECT_EQ(m_manager.GetFont()->family(), "Microsoft Sans Serif");
}

TEST_F(InterfaceFontTest, LongFaceNamesAreCutTo31Characters) {
    CSettingsStore store;
    const QString longName = QString(40, u'F');
    store.WriteProfileString(QStringLiteral("a"), QStringLiteral("lfFaceName"), longName);
    EXPECT_EQ(ReadLogFont(store, QStringLiteral("a")).lfFaceName, QString(31, u'F'));

    // A character outside the basic plane is never halved.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    store.WriteProfileString(QStringLiteral("b"), QStringLiteral("lfFaceName"),
                             QString(30, u'F') + emoji + emoji);
    EXPECT_EQ(ReadLogFont(store, QStringLiteral("b")).lfFaceName, QString(30, u'F'));
}

struct MappingCase {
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
    LogFont logFont;
    logFont.lfHeight = c.height;
    logFont.lfWeight = c.weight;
    logFont.lfItalic = c.italic ? 1 : 0;
    logFont.lfFaceName = QStringLiteral("DejaVu Sans");
    const QFont font = FontFromLogFont(logFont);
    EXPECT_EQ(font.family(), "DejaVu Sans");
    EXPECT_EQ(font.weight(), c.expectedWeight);
    EXPECT_EQ(font.italic(), c.italic);
    if (c.expectedPixelSize == -1) {
        EXPECT_EQ(font.pixelSize(), -1);
        EXPECT_EQ(font.pointSizeF(), QGuiApplication::font().pointSizeF());
    } else {
        EXPECT_EQ(font.pixelSize(), c.expectedPixelSize);
    }
}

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
    LogFont logFont;
    logFont.lfHeight = 40;
    logFont.lfFaceName = QStringLiteral("DejaVu Sans");
    const QFont font = FontFromLogFont(logFont);
    EXPECT_GT(font.pixelSize(), 0);
    EXPECT_LE(font.pixelSize(), 40);
    EXPECT_NEAR(QFontMetricsF(font).height(), 40, 3);
}

TEST(FontMappingBackTest, QFontBecomesLogFont) {
    QFont pixelFont(QStringLiteral("DejaVu Sans"));
    pixelFont.setPixelSize(13);
    pixelFont.setItalic(true);
    pixelFont.setWeight(QFont::DemiBold);
    const LogFont fromPixels = LogFontFromFont(pixelFont);
    EXPECT_EQ(fromPixels.lfHeight, -13);
    EXPECT_EQ(fromPixels.lfWeight, 600);
    EXPECT_EQ(fromPixels.lfItalic, 1);
    EXPECT_EQ(fromPixels.lfCharSet, 1);
    EXPECT_EQ(fromPixels.lfFaceName, "DejaVu Sans");

    // A font dialog answers in points: 12 points at 96 dots per inch are 16 pixels.
    QFont pointFont(QStringLiteral("DejaVu Sans"), 12);
    const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
    EXPECT_EQ(LogFontFromFont(pointFont).lfHeight, -qRound(12 * dpi / 72));
}

}  // namespace
