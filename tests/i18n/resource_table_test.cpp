// The table of the windows' texts: one row per identifier and section, keys a language file can
// hold, the English file naming exactly the table's keys, and the two look-ups over it.
#include "i18n/resource_table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "i18n/language_file.h"

namespace tarvex {
namespace {

const std::string kEnglishFile = TARVEX_SOURCE_DIR "/language/English.ini";

std::string Describe(const ResourceNameEntry& row) {
    return std::to_string(row.id) + " " + (row.key != nullptr ? row.key : "(no key)");
}

TEST(ResourceTableTest, OneRowPerIdentifierAndSection) {
    std::set<std::pair<TextSection, std::uint32_t>> seen;
    for (const ResourceNameEntry& row : LanguageFileKeys())
        EXPECT_TRUE(seen.insert({SectionOfKey(row.key), row.id}).second) << Describe(row);
}

TEST(ResourceTableTest, OneMessagePerIdentifierAndEachHasEnglish) {
    std::set<std::uint32_t> seen;
    for (const ResourceNameEntry& row : kResourceTable) {
        if (row.use != TextUse::Message)
            continue;
        EXPECT_TRUE(seen.insert(row.id).second) << Describe(row);
        ASSERT_NE(row.english, nullptr) << Describe(row);
        EXPECT_NE(row.english[0], '\0') << Describe(row);
    }
}

TEST(ResourceTableTest, KeysAreLanguageFileKeysAndOnlyEnglishOnlyRowsLackOne) {
    std::size_t keyless = 0;
    for (const ResourceNameEntry& row : kResourceTable) {
        ASSERT_NE(row.english, nullptr) << Describe(row);
        if (row.key == nullptr) {
            EXPECT_EQ(row.use, TextUse::Message) << Describe(row);
            ++keyless;
            continue;
        }
        const std::string key = row.key;
        const std::string prefix = key.substr(0, 4);
        EXPECT_TRUE(prefix == "IDS_" || prefix == "IDM_" || prefix == "IDR_" || prefix == "IDD_" ||
                    prefix == "IDC_")
            << key;
        EXPECT_EQ(key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"), std::string::npos)
            << key;
    }
    EXPECT_EQ(keyless, kEnglishOnlyTexts.size());
    EXPECT_EQ(LanguageFileKeys().size(), kResourceTable.size() - kEnglishOnlyTexts.size());
}

// A key normally translates one identifier; a row copied with its key left unchanged would
// silently give two texts one translation.
TEST(ResourceTableTest, OnlyTheKnownKeysServeSeveralIdentifiers) {
    std::map<std::string, std::set<std::uint32_t>> identifiersOfKey;
    for (const ResourceNameEntry& row : LanguageFileKeys())
        identifiersOfKey[row.key].insert(row.id);
    std::map<std::string, std::set<std::uint32_t>> shared;
    for (const auto& [key, identifiers] : identifiersOfKey) {
        if (identifiers.size() > 1)
            shared.insert({key, identifiers});
    }
    const std::map<std::string, std::set<std::uint32_t>> expected = {
        {"IDD_PROGRAM_CAPTION", {IDD_ABOUTBOX, IDD_CONVERTER_DIALOG, IDD_PROGRAM_CAPTION}},
        {"IDC_BUTTON_CONVERT", {IDC_BUTTON_CONVERT, IDC_BUTTON_CONVERT_CAPTION}},
        {"IDC_BUTTON_STOP", {IDC_BUTTON_STOP, IDC_BUTTON_STOP_CAPTION}}};
    EXPECT_EQ(shared, expected);
}

// The keys of an INI text by section, as the lines "[SECTION]" and "KEY=..." give them.
std::set<std::pair<std::string, std::string>> KeysOfIniText(const std::string& text) {
    std::set<std::pair<std::string, std::string>> keys;
    std::istringstream lines(text);
    std::string line;
    std::string section;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            section = line.substr(1, line.find(']') - 1);
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            keys.insert({section, line.substr(0, equals)});
        }
    }
    return keys;
}

TEST(ResourceTableTest, EnglishFileNamesExactlyTheTableKeys) {
    std::ifstream file(kEnglishFile, std::ios::binary);
    ASSERT_TRUE(file) << kEnglishFile;
    std::ostringstream text;
    text << file.rdbuf();
    std::set<std::pair<std::string, std::string>> tableKeys;
    for (const ResourceNameEntry& row : LanguageFileKeys())
        tableKeys.insert({SectionName(SectionOfKey(row.key)), row.key});
    EXPECT_EQ(KeysOfIniText(text.str()), tableKeys);
}

// The English file says what the windows say without one, but for the About box's title: its
// key is the program's name, the template's own English is "About".
TEST(ResourceTableTest, EnglishFileRepeatsEachRowsEnglish) {
    const IniDocument english = IniDocument::Load(kEnglishFile, kEncodingAnsi, 1252);
    for (const ResourceNameEntry& row : LanguageFileKeys()) {
        std::string text = english.ReadValue(SectionName(SectionOfKey(row.key)), row.key, "");
        UnescapeText(text);
        if (row.id == IDD_ABOUTBOX && SectionOfKey(row.key) == TextSection::Dialog) {
            EXPECT_EQ(text, "Tarvex");
            EXPECT_STREQ(row.english, "About");
            continue;
        }
        EXPECT_EQ(text, row.english) << Describe(row);
    }
}

// Identifier 102 is the main window in the DIALOG section and a string of its own: each look-up
// keeps to its kind of row.
TEST(ResourceTableTest, TemplateTextAndBuiltInStringKeepToTheirRows) {
    EXPECT_STREQ(TemplateText(TextSection::Dialog, IDD_CONVERTER_DIALOG), "Tarvex");
    EXPECT_STREQ(BuiltInString(IDS_LANGUAGE_IN_ENGLISH), "English");
    EXPECT_EQ(TemplateText(TextSection::String, IDS_LANGUAGE_IN_ENGLISH), nullptr);
    EXPECT_STREQ(TemplateText(TextSection::Dialog, IDC_BUTTON_CONVERT), "Convert");
    EXPECT_EQ(TemplateText(TextSection::Dialog, IDC_BUTTON_CONVERT_CAPTION), nullptr);
    EXPECT_EQ(BuiltInString(IDC_BUTTON_CONVERT), nullptr);
    EXPECT_STREQ(BuiltInString(IDC_BUTTON_STOP_CAPTION), "Stop");
    EXPECT_STREQ(TemplateText(TextSection::Menu, kRecentFilesPopupKey), "Recent files");
    EXPECT_EQ(TemplateText(TextSection::Dialog, kRecentFilesPopupKey), nullptr);
    EXPECT_EQ(TemplateText(TextSection::Dialog, IDC_SLIDER_POSITION), nullptr);
    EXPECT_STREQ(BuiltInString(IDS_MESSAGE_UNKNOWN_ERROR), "Unknown error");
}

}  // namespace
}  // namespace tarvex
