/*
 * Checks label text in both directions, parsed into labels and formatted back, and then the file
 * functions built around that, with times counted in units of 100 ns. Tables of literal text drive
 * the parser alone, first with lines it accepts and then with lines it must refuse by number.
 * Formatted labels are parsed again to show that no unit is lost, and the last test works on real
 * files in a temporary folder. The two operators let gtest compare whole vectors of labels and
 * print those that differ.
 */
#include "convert/label_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/media_fixture.h"

namespace tarvex {

// The times and the name; the line is where a label was read, not part of it.
bool operator==(const Label& a, const Label& b) {
    // Parsed labels carry their line number while the expected ones in the tables set only three
    // fields, so comparing it would fail matching labels.
    return a.start == b.start && a.end == b.end && a.name == b.name;
}

// Both operators stay outside the unnamed namespace because gtest and std::vector find them by
// argument-dependent lookup in the namespace of Label.
std::ostream& operator<<(std::ostream& out, const Label& label) {
    return out << '{' << label.start << ", " << label.end << ", \"" << label.name << "\"}";
}

namespace {

TEST(LabelFile, ReadsTheLinesEditorsWrite) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<Label> labels;
    };
    // The seventh decimal is the last that counts and the rest is cut, not rounded: 0.12345678 s
    // gives 1'234'567 units, though the dropped digit is 8.
    const Case cases[] = {
        {"Audacity's six decimals",
         "1.500000\t2.250000\tIntro\n3.000000\t4.000000\tSong two\n",
         {{15'000'000, 22'500'000, "Intro"}, {30'000'000, 40'000'000, "Song two"}}},
        {"a point label", "7.000000\t7.000000\tclap\n", {{70'000'000, 70'000'000, "clap"}}},
        {"no name field", "0\t1\n", {{0, 10'000'000, ""}}},
        {"an empty name", "0\t1\t\n", {{0, 10'000'000, ""}}},
        {"frequency lines skipped",
         "1.0\t2.0\thigh\n\\\t1000.000000\t8000.000000\n3.0\t4.0\tlow\n\\\t20.0\t200.0\n",
         {{10'000'000, 20'000'000, "high"}, {30'000'000, 40'000'000, "low"}}},
        {"CR LF, blank lines and no last line break",
         "1\t2\ta\r\n\r\n\n3\t4\tb",
         {{10'000'000, 20'000'000, "a"}, {30'000'000, 40'000'000, "b"}}},
        {"a byte order mark",
         "\xEF\xBB\xBF"
         "1\t2\tä\n",
         {{10'000'000, 20'000'000, "ä"}}},
        {"a decimal comma", "1,25\t2,5\tx\n", {{12'500'000, 25'000'000, "x"}}},
        {"blanks and tabs kept in the name",
         "1\t2\t two\tparts \n",
         {{10'000'000, 20'000'000, " two\tparts "}}},
        {"decimals past 100 ns dropped",
         "0.12345678\t1.00000019\tfine\n",
         {{1'234'567, 10'000'001, "fine"}}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) {
        const LabelFileContent read = ParseLabelText(c.text);
        EXPECT_FALSE(read.error) << c.what << ": " << read.error.value_or("");
        EXPECT_EQ(read.labels, c.labels) << c.what;
    }
}

TEST(LabelFile, NamesTheLineOfABadLine) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"1\t2\tok\nthree four\n", "line 2: no tab after the start time"},
        {"\n\nx\t2\tname\n", "line 3: the start 'x' is not a time in seconds"},
        {"1\t\tname\n", "line 1: the end '' is not a time in seconds"},
        {"-1\t2\tname\n", "line 1: the start '-1' is not a time in seconds"},
        {"1\t1e3\tname\n", "line 1: the end '1e3' is not a time in seconds"},
        {"1:00\t2:00\tclock\n", "line 1: the start '1:00' is not a time in seconds"},
        {"5\t4\tbackwards\n", "line 1: the end 4 lies before the start 5"},
        {"1\t2\ta\n3\t99999999999999999999\tb\n", "line 2: the end '99999999999999999999'"},
    };
    for (const Case& c : cases) {
        const LabelFileContent read = ParseLabelText(c.text);
        ASSERT_TRUE(read.error) << c.text;
        // Searching from position 0 only makes this a prefix test, so an expected text may stop
        // before the message does, as the last case does.
        EXPECT_EQ(read.error->rfind(c.error, 0), 0u) << *read.error;
        // One bad line discards the good ones before it too, such as "ok" in the first case.
        EXPECT_TRUE(read.labels.empty()) << c.text;
    }
}

TEST(LabelFile, GivesEveryTimeBackToTheUnit) {
    const std::vector<Label> labels = {
        {0, 1, "the first unit"},
        {12'345'678, 98'765'432, "odd units"},
        {15'000'000, 22'500'000, "whole microseconds"},
        {36'000'000'000'000 + 9'999'999, 36'000'000'000'000 + 10'000'000, "ten hours on"},
        {5, 5, "a point"},
        {10'000'000, 20'000'000, "Ünïcode – names"},
    };
    const std::string text = FormatLabelText(labels);
    const LabelFileContent read = ParseLabelText(text);
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.labels, labels);
    // Equality ignores the line, so it is checked here: one line per label puts label i on line i
    // + 1.
    for (std::size_t i = 0; i < read.labels.size(); ++i)
        EXPECT_EQ(read.labels[i].line, static_cast<int>(i) + 1);
}

TEST(LabelFile, WritesAudacitysDecimalsAndOnlyWhatAFieldCanHold) {
    EXPECT_EQ(FormatLabelText({{15'000'000, 22'500'000, "Intro"}}), "1.500000\t2.250000\tIntro\n");
    // Six decimals hold whole microseconds, which are multiples of 10 units; other times need a
    // seventh, so 12'345'678 units become 1.2345678.
    EXPECT_EQ(FormatLabelText({{1, 12'345'678, "fine"}}), "0.0000001\t1.2345678\tfine\n");
    // Tabs and line breaks would end the field or the line: blanks instead.
    EXPECT_EQ(FormatLabelText({{0, 10'000'000, "a\tb\nc\r"}}), "0.000000\t1.000000\ta b c \n");
}

TEST(LabelFile, FilesRoundTripAndBadFilesAreNamed) {
    test::TempDir dir;
    const std::vector<Label> labels = {{1, 2, "one"}, {30'000'000, 45'000'001, "two"}};
    ASSERT_FALSE(WriteLabelFile(dir / "cuts.txt", labels));
    const LabelFileContent read = ReadLabelFile(dir / "cuts.txt");
    ASSERT_FALSE(read.error) << *read.error;
    EXPECT_EQ(read.labels, labels);
    // The written file is the sole entry, so saving leaves no temporary file behind.
    EXPECT_EQ(test::FolderEntries(dir.path()), std::vector<std::string>{"cuts.txt"});

    // The unnamed stream closes at the end of this statement, so the text is on disk before it is
    // read.
    std::ofstream(dir / "bad.txt") << "1\t2\tfine\n\nnot a label\n";
    const LabelFileContent bad = ReadLabelFile(dir / "bad.txt");
    EXPECT_EQ(bad.error.value_or("").rfind(dir / "bad.txt" + ", line 3: ", 0), 0u)
        << bad.error.value_or("");
    // A plain open of a FIFO for reading waits for a writer, so without the refusal this test
    // would hang.
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(ReadLabelFile(dir / "fifo").error, dir / "fifo" + " is not a regular file");
    EXPECT_EQ(ReadLabelFile(dir / "missing.txt").error,
              "cannot read " + dir / "missing.txt" + ": No such file or directory");
    EXPECT_TRUE(WriteLabelFile((dir.path() / "no folder" / "cuts.txt").string(), labels));
}

}  // namespace
}  // namespace tarvex
