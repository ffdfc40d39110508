/*
 * Tests the way from the bytes of a language file to a displayed text. DecodeLanguageText turns
 * the bytes into UTF-8, IniDocument::Parse takes that text, ReadValue finds a value and cuts it to
 * 2047 bytes, and UnescapeText then replaces the escapes in place as a separate step for the
 * caller. IniDocument::Load joins reading, decoding and parsing and adds a size limit. Most rules
 * are rows of parameter tables; the loading tests need real files and make their own temporary
 * folders.
 */
#include "i18n/language_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace tarvex {

namespace {

using namespace std::string_literals;

struct ValueCase {
    const char* name;
    // A std::string because ValueEndsAtNul has a zero byte inside, where a plain C string would
    // already end.
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
};

class ReadValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(ReadValueTest, FollowsTheIniRules) {
    const ValueCase& c = GetParam();
    const IniDocument document = IniDocument::Parse(c.file);
    // The default is a text that no case stores, so a missing key can be told from an empty value,
    // which must come back as "".
    EXPECT_EQ(document.ReadValue(c.section, c.key, "<default>"), c.expected);
}

// White space is trimmed before the quotes are removed, so spaces inside quotes survive. Quotes go
// only as a matching pair around the whole value; a lone quote cannot be both ends and stays.
// Sections of the same name act as one, searched in file order: in
// FirstOccurrenceWinsAcrossSections the later [Dialog] does not replace "one", while in
// RepeatedSectionAddsKeys it does contribute IDC_Y.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadValueTest,
    testing::Values(
        ValueCase{"SectionWithoutCase", "[dialog]\nIDC_X=Hello\n", "DIALOG", "IDC_X", "Hello"},
        ValueCase{"KeyWithoutCase", "[DIALOG]\nidc_x=Hello\n", "DIALOG", "IDC_X", "Hello"},
        ValueCase{"WhiteSpaceTrimmed", "  [ DIALOG ]  \n \t IDC_X \t=  Hello world \t\n", "DIALOG",
                  "IDC_X", "Hello world"},
        ValueCase{"CrLfLines", "[DIALOG]\r\nIDC_X=Hello\r\nIDC_Y=y\r\n", "DIALOG", "IDC_X",
                  "Hello"},
        ValueCase{"DoubleQuotesRemoved", "[DIALOG]\nIDC_X=\"  padded  \"\n", "DIALOG", "IDC_X",
                  "  padded  "},
        ValueCase{"SingleQuotesRemoved", "[DIALOG]\nIDC_X='x'\n", "DIALOG", "IDC_X", "x"},
        ValueCase{"UnpairedQuoteKept", "[DIALOG]\nIDC_X=\"x\n", "DIALOG", "IDC_X", "\"x"},
        ValueCase{"MixedQuotesKept", "[DIALOG]\nIDC_X=\"x'\n", "DIALOG", "IDC_X", "\"x'"},
        ValueCase{"LoneQuoteKept", "[DIALOG]\nIDC_X=\"\n", "DIALOG", "IDC_X", "\""},
        ValueCase{"InnerQuotesKept", "[DIALOG]\nIDC_X=a \"b\" c\n", "DIALOG", "IDC_X", "a \"b\" c"},
        ValueCase{"EqualsInValue", "[DIALOG]\nIDC_X=a=b\n", "DIALOG", "IDC_X", "a=b"},
        ValueCase{"FirstOccurrenceWins", "[DIALOG]\nIDC_X=one\nidc_x=two\n", "DIALOG", "IDC_X",
                  "one"},
        ValueCase{"FirstOccurrenceWinsAcrossSections",
                  "[DIALOG]\nIDC_X=one\n[STRING]\nIDC_X=s\n[Dialog]\nIDC_X=two\n", "DIALOG",
                  "IDC_X", "one"},
        ValueCase{"RepeatedSectionAddsKeys", "[DIALOG]\nIDC_X=one\n[STRING]\n[DIALOG]\nIDC_Y=y\n",
                  "DIALOG", "IDC_Y", "y"},
        ValueCase{"KeyInOtherSectionUnseen", "[STRING]\nIDC_X=s\n", "DIALOG", "IDC_X", "<default>"},
        ValueCase{"MissingKeyGivesDefault", "[DIALOG]\nIDC_Y=y\n", "DIALOG", "IDC_X", "<default>"},
        ValueCase{"EmptyValueIsNotMissing", "[DIALOG]\nIDC_X=\n", "DIALOG", "IDC_X", ""},
        ValueCase{"KeyBeforeAnySectionIgnored", "IDC_X=stray\n[DIALOG]\n", "DIALOG", "IDC_X",
                  "<default>"},
        ValueCase{"ValueEndsAtNul", "[DIALOG]\nIDC_X=ab\0cd\n"s, "DIALOG", "IDC_X", "ab"},
        ValueCase{"EscapesLeftForTheCaller", "[DIALOG]\nIDC_X=a\\nb\n", "DIALOG", "IDC_X",
                  "a\\nb"}),
    [](const testing::TestParamInfo<ValueCase>& info) { return info.param.name; });

struct CutCase {
    const char* name;
    std::string value;
    std::string expected;
};

class ValueCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(ValueCutTest, CutsAt2047BytesBeforeEscapes) {
    const CutCase& c = GetParam();
    const IniDocument document = IniDocument::Parse("[STRING]\nIDS_X=" + c.value + "\n");
    std::string text = document.ReadValue("STRING", "IDS_X", "");
    // The order matters: ReadValue has already cut the raw text, so an escape counts as two bytes
    // towards the limit although it ends up as one.
    UnescapeText(text);
    EXPECT_EQ(text, c.expected);
}

// EscapeBeforeTheCut has 2045 letters, a backslash, n and b, 2048 bytes in all. The cut drops just
// the b, the escape stays whole, and the result is 2046 bytes long. The two cases with 2046
// letters are also 2048 bytes long, but there the limit falls inside the last two bytes.
INSTANTIATE_TEST_SUITE_P(
    Lengths, ValueCutTest,
    testing::Values(CutCase{"ExactlyTheLimit", std::string(2047, 'a'), std::string(2047, 'a')},
                    CutCase{"LongerValue", std::string(3000, 'a'), std::string(2047, 'a')},
                    // The cut leaves the backslash of an escape alone, so no line feed.
                    CutCase{"EscapeSplitByTheCut", std::string(2046, 'a') + "\\n",
                            std::string(2046, 'a') + "\\"},
                    CutCase{"EscapeBeforeTheCut", std::string(2045, 'a') + "\\nb",
                            std::string(2045, 'a') + "\n"},
                    // Never half a character: the two bytes of é do not fit.
                    CutCase{"CharacterAcrossTheCut", std::string(2046, 'a') + "\xC3\xA9",
                            std::string(2046, 'a')}),
    [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

struct EscapeCase {
    const char* name;
    std::string text;
    std::string expected;
};

class UnescapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(UnescapeTest, ReplacesTabLineFeedAndReturn) {
    // Copied because the parameter is const and UnescapeText changes its argument.
    std::string text = GetParam().text;
    UnescapeText(text);
    EXPECT_EQ(text, GetParam().expected);
}

// The text is replaced in one pass from left to right, and a doubled backslash is no escape of its
// own. A path gets no special treatment: in C:\new the backslash and n become a line feed.
// Multibyte text is unaffected because every byte of a multibyte UTF-8 character is 0x80 or
// higher, so none can look like a backslash.
INSTANTIATE_TEST_SUITE_P(
    Escapes, UnescapeTest,
    testing::Values(EscapeCase{"Tab", "a\\tb", "a\tb"}, EscapeCase{"LineFeed", "a\\nb", "a\nb"},
                    EscapeCase{"Return", "a\\rb", "a\rb"},
                    EscapeCase{"AllKindsRepeated", "\\t\\n\\r\\t\\n\\r", "\t\n\r\t\n\r"},
                    // Only the second backslash starts an escape.
                    EscapeCase{"DoubleBackslashThenT", "a\\\\tb", "a\\\tb"},
                    EscapeCase{"PathLosesItsBackslash", "C:\\new", "C:\new"},
                    EscapeCase{"OtherLetterKept", "a\\xb", "a\\xb"},
                    EscapeCase{"UpperCaseKept", "a\\N\\T\\R", "a\\N\\T\\R"},
                    EscapeCase{"TrailingBackslashKept", "end\\", "end\\"},
                    EscapeCase{"MultibyteTextKept", "\xE8\xA1\xA8\\n\xE8\xA1\xA8",
                               "\xE8\xA1\xA8\n\xE8\xA1\xA8"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return info.param.name; });

struct DecodeCase {
    const char* name;
    // Built from literals with the s suffix where the data holds zero bytes, as UTF-16 does;
    // without it the text would stop at the first one.
    std::string bytes;
    LanguageEncoding encoding;
    // Matters only when the bytes are read in a code page. Zero then stands for 1252: the byte E9
    // becomes é.
    std::uint32_t codePage;
    std::string expected;  // UTF-8
};

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

// A byte order mark decides first, whatever the encoding argument says. Without one the argument
// is a hint that the bytes must bear out: text that is valid UTF-8 is kept even as kEncodingAnsi,
// and bytes that are not fall back to the code page even as kEncodingUtf8.
TEST_P(DecodeTest, GivesUtf8) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(DecodeLanguageText(c.bytes, c.encoding, c.codePage), c.expected);
}

// UTF-16 without a mark shows its byte order in the zero bytes: x is 78 00 in little endian and 00
// 78 in big endian. What cannot be decoded becomes U+FFFD (EF BF BD): a lone surrogate, an odd
// last byte, a lead byte at the end, or 0x81 in code page 1252. In Utf8MarkInvalidBytesReplaced
// the literal is split after BF because the letter a would otherwise be read as another hex digit
// of that escape.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeTest,
    testing::Values(
        DecodeCase{"Utf16LeWithMark", "\xFF\xFE[\0x\0]\0\n\0\x2C\x8F"s, kEncodingUnicode, 936,
                   "[x]\n\xE8\xBC\xAC"},
        DecodeCase{"Utf16MarkWithoutNameMarker", "\xFF\xFEx\0=\0\x16\x04"s, kEncodingAnsi, 1252,
                   "x=\xD0\x96"},
        DecodeCase{"Utf16BeWithMark", "\xFE\xFF\0x\x04\x16"s, kEncodingUtf8, 0, "x\xD0\x96"},
        DecodeCase{"Utf16LeWithoutMark", "x\0=\0\x16\x04"s, kEncodingUnicode, 0, "x=\xD0\x96"},
        DecodeCase{"Utf16BeWithoutMark", "\0x\0=\x04\x16"s, kEncodingUnicode, 0, "x=\xD0\x96"},
        DecodeCase{"UnicodeNameOnUtf8Text", "[DIALOG]\nIDC_X=\xD0\x96\n", kEncodingUnicode, 0,
                   "[DIALOG]\nIDC_X=\xD0\x96\n"},
        // Without zero bytes, but not UTF-8 either: saved in the code page, read as unmarked.
        DecodeCase{"UnicodeNameOnCodePageText", "[DIALOG]\nIDC_X=\xCF\xF0\xE8\n", kEncodingUnicode,
                   1251, "[DIALOG]\nIDC_X=\xD0\x9F\xD1\x80\xD0\xB8\n"},
        DecodeCase{"Utf16SurrogatePair", "\xFF\xFE\x3D\xD8\x00\xDE"s, kEncodingUnicode, 0,
                   "\xF0\x9F\x98\x80"},
        DecodeCase{"Utf16LoneSurrogate", "\xFF\xFE\x3D\xD8x\0"s, kEncodingUnicode, 0,
                   "\xEF\xBF\xBDx"},
        DecodeCase{"Utf16OddByte", "\xFF\xFEx\0y"s, kEncodingUnicode, 0, "x\xEF\xBF\xBD"},
        DecodeCase{"Utf8MarkDropped", "\xEF\xBB\xBF[DIALOG]", kEncodingUtf8, 0, "[DIALOG]"},
        DecodeCase{"Utf8MarkDroppedWithoutNameMarker", "\xEF\xBB\xBFx=\xC3\xA9", kEncodingAnsi,
                   1251, "x=\xC3\xA9"},
        // A "_utf-8" file that is no UTF-8 falls back to the code page, as an unmarked one does.
        DecodeCase{"Utf8NameOnCodePageText", "[DIALOG]\nIDC_X=Gr\xFC\xDF\n", kEncodingUtf8, 1252,
                   "[DIALOG]\nIDC_X=Gr\xC3\xBC\xC3\x9F\n"},
        DecodeCase{"Utf8NameOnOverlongBytes", "\xC0\xAF", kEncodingUtf8, 0, "\xC3\x80\xC2\xAF"},
        // With its byte order mark the file is UTF-8 whatever it holds: bad bytes are replaced.
        DecodeCase{"Utf8MarkInvalidBytesReplaced",
                   "\xEF\xBB\xBF"
                   "a\xC3(b\xFF",
                   kEncodingUtf8, 0, "a\xEF\xBF\xBD(b\xEF\xBF\xBD"},
        DecodeCase{"UnmarkedValidUtf8Kept", "\xD0\x96", kEncodingAnsi, 1251, "\xD0\x96"},
        DecodeCase{"UnmarkedCp1251", "\xCF\xF0\xE8\xE2\xE5\xF2", kEncodingAnsi, 1251,
                   "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        DecodeCase{"UnmarkedCp1252", "Gr\xFC\xDF\x80", kEncodingAnsi, 1252,
                   "Gr\xC3\xBC\xC3\x9F\xE2\x82\xAC"},
        DecodeCase{"NoCodePageMeansCp1252", "\xE9", kEncodingAnsi, 0, "\xC3\xA9"},
        DecodeCase{"UndefinedCp1252Byte", "a\x81z", kEncodingAnsi, 1252, "a\xEF\xBF\xBDz"},
        // The second byte of ソ in code page 932 is the backslash's code.
        DecodeCase{"Cp932TrailByteIsNoBackslash", "\x83\x5Cn", kEncodingAnsi, 932, "\xE3\x82\xBDn"},
        DecodeCase{"Cp936", "\xD7\xAA\xBB\xBB", kEncodingAnsi, 936, "\xE8\xBD\xAC\xE6\x8D\xA2"},
        DecodeCase{"Cp932LeadByteAtTheEnd", "a\x83", kEncodingAnsi, 932, "a\xEF\xBF\xBD"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(IniDocumentLoadTest, ReadsAFileAndTreatsUnreadablePathsAsEmpty) {
    // The process id keeps test runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ini_load_" + std::to_string(::getpid()));
    // Makes x.ini a folder, so that the path exists but cannot be read as a file. The call creates
    // the parent folder as well.
    std::filesystem::create_directories(folder / "x.ini");
    {
        // The inner block closes the stream, so the text is on disk before Load opens the file.
        std::ofstream file(folder / "Russian.ini", std::ios::binary);
        file << "[STRING]\nIDS_X=\xCF\xF0\xE8\xE2\xE5\xF2\\n\n";
    }
    const IniDocument russian = IniDocument::Load(folder / "Russian.ini", kEncodingAnsi, 1251);
    // These bytes are not valid UTF-8, so they are read in code page 1251. The backslash and n are
    // still two characters, as loading does not unescape.
    EXPECT_EQ(russian.ReadValue("STRING", "IDS_X", ""),
              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\\n");
    for (const char* unreadable : {"missing.ini", "x.ini"}) {
        EXPECT_EQ(IniDocument::Load(folder / unreadable, kEncodingAnsi, 1252)
                      .ReadValue("STRING", "IDS_X", "<default>"),
                  "<default>")
            << unreadable;
    }
    // Reached even after a failed check, since the test uses EXPECT and not ASSERT.
    std::filesystem::remove_all(folder);
}

TEST(IniDocumentLoadTest, FilesUpToTheSizeLimitAreReadLargerOnesNot) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("ini_limit_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string text = "[STRING]\nIDS_X=read\n";
    // The limit itself is still accepted; one byte more is refused.
    for (const std::size_t size : {kMaxLanguageFileBytes, kMaxLanguageFileBytes + 1}) {
        SCOPED_TRACE(size);
        {
            std::ofstream file(folder / "Big.ini", std::ios::binary);
            // Spaces pad the file to exactly the wanted size and form a last line without a key.
            // Binary mode keeps line ends from being expanded, which would change the size.
            file << text << std::string(size - text.size(), ' ');
        }
        // Starts as the opposite of the expected answer, so Load has to set the flag in both
        // cases; leaving it untouched fails the check.
        bool tooLarge = !(size > kMaxLanguageFileBytes);
        const IniDocument document =
            IniDocument::Load(folder / "Big.ini", kEncodingAnsi, 1252, &tooLarge);
        EXPECT_EQ(tooLarge, size > kMaxLanguageFileBytes);
        // A file over the limit gives an empty document, not its first part: the key stands right
        // at the start and is still not found.
        EXPECT_EQ(document.ReadValue("STRING", "IDS_X", "<default>"),
                  size > kMaxLanguageFileBytes ? "<default>" : "read");
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

}  // namespace tarvex
