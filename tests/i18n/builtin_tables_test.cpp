/*
 * Pins the built-in resource-name, locale and English message tables, and the lookups that read
 * them. For the first two the size is asserted, telling rows are compared field by field, and
 * passes over the whole table check counts, uniqueness, order and how the fields agree. The lookup
 * cases rest on the table order, since several rows share an abbreviation and the first one wins.
 * Row numbers count from 1, so 1 is subtracted to get the index.
 */
#include "i18n/builtin_tables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace tarvex {

namespace {

// Works on its own copy of the text. The cast to unsigned char is needed because std::tolower is
// undefined for negative values, which bytes above 127 give where plain char is signed.
std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

TEST(ResourceNamesTest, RowsKeepTheirOrderAndPlaces) {
    // ASSERT stops the test on a wrong size, so that reading row 56 below, index 55, stays inside
    // the table.
    ASSERT_EQ(kResourceNames.size(), 56u);
    // One key may serve two identifiers: IDC_BUTTON_CONVERT stands in row 13 for 1000 and in row
    // 24 for 117. One identifier may also serve two keys, as 102 does in rows 12 and 19, when the
    // keys belong to different sections.
    const std::map<int, std::pair<std::uint32_t, std::string>> rows = {
        {1, {32777, "IDM_ABOUT"}},
        {2, {8519680, "IDM_SELECT_LANGUAGE"}},
        {4, {100, "IDD_PROGRAM_CAPTION"}},
        {12, {102, "IDD_PROGRAM_CAPTION"}},
        {13, {1000, "IDC_BUTTON_CONVERT"}},
        {19, {102, "IDS_LANGUAGE_IN_ENGLISH"}},
        {24, {117, "IDC_BUTTON_CONVERT"}},
        {25, {116, "IDC_BUTTON_STOP"}},
        {31, {108, "IDS_MESSAGE_WARNING"}},
        {32, {123, "IDS_MESSAGE_SAME_FILE"}},
        {36, {127, "IDS_MESSAGE_OPEN_FOLDER"}},
        {37, {8519681, "IDM_OUTPUT_FORMAT"}},
        {48, {32789, "IDM_CONVERT_CHAPTERS"}},
        {50, {129, "IDS_MESSAGE_OPENING_TITLE"}},
        {51, {32791, "IDM_OUTPUT_MARKERS"}},
        {52, {130, "IDS_MESSAGE_NO_TRASH"}},
        {53, {131, "IDS_MESSAGE_MORE_FILES"}},
        {56, {134, "IDS_MESSAGE_BATCH_IN_HAND"}}};
    for (const auto& [row, expected] : rows) {
        EXPECT_EQ(kResourceNames[row - 1].id, expected.first) << row;
        EXPECT_EQ(kResourceNames[row - 1].key, expected.second) << row;
    }
}

TEST(ResourceNamesTest, NoIdentifierTwiceInOneSection) {
    std::map<TextSection, std::set<std::uint32_t>> seen;
    std::map<TextSection, int> counts;
    for (const ResourceNameEntry& row : kResourceNames) {
        const TextSection section = SectionOfKey(row.key);
        EXPECT_TRUE(seen[section].insert(row.id).second) << row.id << " " << row.key;
        ++counts[section];
    }
    // 16 + 17 + 23 gives the 56 rows of the table, so a row moved to another section fails here
    // even when the size stays right.
    EXPECT_EQ(counts[TextSection::Menu], 16);
    EXPECT_EQ(counts[TextSection::Dialog], 17);
    EXPECT_EQ(counts[TextSection::String], 23);
}

TEST(ResourceNamesTest, SectionComesFromTheKeyPrefix) {
    EXPECT_EQ(SectionOfKey("IDS_MESSAGE_ERROR"), TextSection::String);
    EXPECT_EQ(SectionOfKey("IDM_ABOUT"), TextSection::Menu);
    EXPECT_EQ(SectionOfKey("IDR_MENU_LANGUAGE_POPUP"), TextSection::Menu);
    EXPECT_EQ(SectionOfKey("IDD_PROGRAM_CAPTION"), TextSection::Dialog);
    EXPECT_EQ(SectionOfKey("IDC_BUTTON_STOP"), TextSection::Dialog);
    EXPECT_STREQ(SectionName(TextSection::Menu), "MENU");
    EXPECT_STREQ(SectionName(TextSection::Dialog), "DIALOG");
    EXPECT_STREQ(SectionName(TextSection::String), "STRING");
}

TEST(LocaleTableTest, TellingRowsHaveAllFourFields) {
    ASSERT_EQ(kLocales.size(), 273u);
    struct Row {
        int number;
        const char* name;
        const char* abbrev;
        std::uint32_t langId;
        std::uint32_t codePage;
    };
    const Row rows[] = {{1, "Afrikaans", "AFK", 0x0036, 1252},
                        {6, "Amharic_Ethiopia", "AMH", 0x045E, 0},
                        {28, "Azeri_Cyrillic_Azerbaijan", "AZE", 0x082C, 1251},
                        {29, "Azeri_Latin_Azerbaijan", "AZE", 0x042C, 1254},
                        {46, "Chinese_Peoples_Republic_of_China", "CHS", 0x0804, 936},
                        {47, "Chinese_Simplified", "CHS", 0x0004, 936},
                        {49, "Chinese_Taiwan", "CHT", 0x0404, 950},
                        {50, "Chinese_Traditional", "CHT", 0x7C04, 950},
                        {65, "English", "ENU", 0x0009, 1252},
                        {79, "English_United_Kingdom)", "ENG", 0x0809, 1252},
                        {80, "English_United_States", "ENU", 0x0409, 1252},
                        {236, "Spanish_United States", "EST", 0x540A, 1252},
                        {273, "Yoruba_Nigeria", "YOR", 0x046A, 1252}};
    for (const Row& row : rows) {
        const LocaleEntry& entry = kLocales[row.number - 1];
        EXPECT_STREQ(entry.name, row.name) << row.number;
        EXPECT_STREQ(entry.abbreviation, row.abbrev) << row.number;
        EXPECT_EQ(entry.languageId, row.langId) << row.number;
        EXPECT_EQ(entry.codePage, row.codePage) << row.number;
    }
}

TEST(LocaleTableTest, CodePagesOccurAsOften_AsTheLocalesHaveThem) {
    std::map<std::uint32_t, int> counts;
    for (const LocaleEntry& entry : kLocales) {
        ++counts[entry.codePage];
    }
    // The counts add up to 273, the whole table. Comparing the maps as a whole also catches a code
    // page that is not listed here.
    const std::map<std::uint32_t, int> expected = {
        {1252, 128}, {0, 43},   {1251, 27}, {1256, 23}, {1250, 21}, {1254, 6}, {1257, 6}, {950, 4},
        {936, 3},    {1253, 2}, {1255, 2},  {932, 2},   {949, 2},   {874, 2},  {1258, 2}};
    EXPECT_EQ(counts, expected);
}

TEST(LocaleTableTest, SixtyEightAbbreviationsAreShared) {
    std::map<std::string, int> uses;
    for (const LocaleEntry& entry : kLocales) {
        EXPECT_EQ(std::strlen(entry.abbreviation), 3u) << entry.name;
        EXPECT_LE(std::strlen(entry.name), 48u) << entry.name;
        ++uses[entry.abbreviation];
    }
    int shared = 0;
    for (const auto& [abbrev, count] : uses) {
        // Counts abbreviations, not rows: CHS, used by rows 46 and 47, adds one however many rows
        // share it.
        shared += count > 1 ? 1 : 0;
    }
    EXPECT_EQ(shared, 68);
}

TEST(LocaleTableTest, SortedByNameWithKicheAfterKhmer) {
    for (std::size_t i = 0; i + 1 < kLocales.size(); ++i) {
        const std::string name = kLocales[i].name;
        const std::string next = kLocales[i + 1].name;
        // This pair is out of byte order: the underscore (0x5F) sorts before h (0x68), so k_iche
        // would come before khmer. Only this comparison is skipped; K_iche_Guatemala is still
        // compared with the row after it.
        if (name == "Khmer_Cambodia") {
            EXPECT_EQ(next, "K_iche_Guatemala");
            continue;
        }
        EXPECT_LT(Lower(name), Lower(next));
    }
}

TEST(LocaleTableTest, SubLanguageZeroOnlyForLanguagesWithoutCountry) {
    for (const LocaleEntry& entry : kLocales) {
        // An underscore normally sets off a country. In the two Chinese names it sets off the
        // script instead, so they are listed by hand.
        const bool neutral = std::strchr(entry.name, '_') == nullptr ||
                             std::string(entry.name) == "Chinese_Simplified" ||
                             std::string(entry.name) == "Chinese_Traditional";
        // The upper six bits of the 16-bit identifier are the sublanguage, the lower ten the
        // language: 0x0407 gives 1 and 7. Chinese_Traditional, 0x7C04, gives 31, hence its place
        // among the exceptions.
        const bool subLanguageZero = (entry.languageId >> 10) == 0;
        const bool exception = std::string(entry.name) == "Chinese_Traditional" ||
                               std::string(entry.name) == "Serbian";
        EXPECT_EQ(subLanguageZero, neutral && !exception) << entry.name;
    }
}

struct FindCase {
    const char* foldedName;
    std::uint32_t langId;  // 0: no row
};

class FindLocaleTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindLocaleTest, FirstRowByNameOrAbbreviation) {
    const LocaleEntry* row = FindLocale(GetParam().foldedName);
    if (GetParam().langId == 0) {
        // The streamed row->name is evaluated only when the check fails, that is when row is not
        // null.
        EXPECT_EQ(row, nullptr) << row->name;
    } else {
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->languageId, GetParam().langId) << row->name;
    }
}

// Where rows share an abbreviation the first one answers: chs gives 0x0804 from row 46, not 0x0004
// from row 47, and enu gives row 65, not row 80. Names must match in full, so spanish_uni finds
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, FindLocaleTest,
    testing::Values(FindCase{"german", 0x0007}, FindCase{"deu", 0x0007},
                    FindCase{"german_germany", 0x0407}, FindCase{"chinese_taiwan", 0x0404},
                    FindCase{"cht", 0x0404}, FindCase{"chs", 0x0804}, FindCase{"enu", 0x0009},
                    FindCase{"ara", 0x0001}, FindCase{"aze", 0x002C}, FindCase{"eng", 0x0809},
                    FindCase{"english_united_kingdom)", 0x0809},
                    FindCase{"english_united_kingdom", 0}, FindCase{"est", 0x540A},
                    FindCase{"spanish_united states", 0x540A}, FindCase{"spanish_united_states", 0},
                    FindCase{"amharic_ethiopia", 0x045E}, FindCase{"k_iche_guatemala", 0x0486},
                    FindCase{"isixhosa_south_africa", 0x0434}, FindCase{"spanish_uni", 0},
                    FindCase{"", 0}));

TEST(BuiltInStringTest, EnglishMessagesByIdentifier) {
    EXPECT_STREQ(BuiltInString(101), "&About Tarvex");
    EXPECT_STREQ(BuiltInString(105), "Error");
    EXPECT_STREQ(BuiltInString(116), "Stop");
    EXPECT_STREQ(BuiltInString(117), "Convert");
    EXPECT_STREQ(BuiltInString(122), "Please restart the program");
    // An identifier without a text gives nullptr. 1000 and 117 both belong to the key
    // IDC_BUTTON_CONVERT, but only 117 has an English text.
    EXPECT_EQ(BuiltInString(1000), nullptr);
    EXPECT_EQ(BuiltInString(4000), nullptr);
    EXPECT_EQ(BuiltInString(103), nullptr);
}

}  // namespace

}  // namespace tarvex
