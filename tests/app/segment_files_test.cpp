// The segment list's files: one per segment and all joined, sample-exact against the ffmpeg
// decode, with cue points at the joins; and label files read and written.
#include <gtest/gtest.h>

#include "segments_fixture.h"
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tarvex {
namespace {

using test::SegmentsTest;
using test::kFrameBytes;
using test::kRate;

// The chunks of a RIFF file by their ids, in order, with their bodies.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Chunks(
    const std::vector<std::uint8_t>& file) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> chunks;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        std::uint32_t size = 0;
        std::memcpy(&size, &file[at + 4], 4);
        const std::size_t end = std::min(file.size(), at + 8 + size);
        chunks.emplace_back(std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                                        file.begin() + static_cast<std::ptrdiff_t>(at + 4)),
                            std::vector<std::uint8_t>(
                                file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                file.begin() + static_cast<std::ptrdiff_t>(end)));
        at += 8 + size + (size & 1);
    }
    return chunks;
}

std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, &bytes[at], 4);
    return value;
}

// Three segments (one renamed to a name no file system takes whole, listed out of time order)
// written one file each and joined into one file with cue points: every file holds exactly the
// samples of its range in the whole-file decode, the joined one their concatenation in list order.
TEST_F(SegmentsTest, SegmentsConvertToFilesAndToOneJoinedFileOfTheirExactSamples) {
    OpenAndWaitForWaveform(Media("tones.flac"));
    struct Range {
        std::int64_t first, end;  // samples
    };
    const Range ranges[] = {{44100 * 3 + 17, 44100 * 4 + 5}, {1000, 44100 + 999}, {44100 + 999, 90000}};
    for (const Range& range : ranges) {
        Session().SetMarks(SampleStartTime(range.first, kRate), ExactEndTime(range.end, kRate));
        segments_->AddMarkedRange();
    }
    Session().RenameSegment(1, "Ads / break?");
    ASSERT_EQ(Session().Segments().size(), 3U);
    const std::vector<std::uint8_t> source = test::DecodeWithFfmpeg(Media("tones.flac"));
    const auto slice = [&](const Range& range) {
        return std::vector<std::uint8_t>(
            source.begin() + static_cast<std::ptrdiff_t>(range.first * kFrameBytes),
            source.begin() + static_cast<std::ptrdiff_t>(range.end * kFrameBytes));
    };
    const auto runCommand = [&](int id) {
        QSignalSpy finished(window_, &MainWindow::conversionFinished);
        ASSERT_TRUE(RunCommand(id));
        ASSERT_TRUE(test::WaitForEmissions(finished));
    };

    const std::filesystem::path folder = dir_ / "each";
    std::filesystem::create_directory(folder);
    prompts_.folderAnswers.push_back(QString::fromStdString(folder.string()));
    runCommand(IDM_CONVERT_SEGMENTS);
    EXPECT_EQ(test::FolderEntries(folder),
              (std::vector<std::string>{"01 - Segment 1.wav", "02 - Ads _ break_.wav",
                                        "03 - Segment 3.wav"}));
    const char* names[] = {"01 - Segment 1.wav", "02 - Ads _ break_.wav", "03 - Segment 3.wav"};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const test::WavFile wav = test::ReadWav((folder / names[i]).string());
        EXPECT_TRUE(wav.data == slice(ranges[i]));
    }

    // Joined, with the marks in the file: a cue point at each join, named as the segments.
    OutputFormat format = ReadOutputFormat(program_->Settings());
    format.markers = true;
    StoreOutputFormat(program_->Settings(), format);
    const std::string joined = dir_ / "joined.wav";
    window_->SetOutputFile(QString::fromStdString(joined));
    runCommand(IDM_CONVERT_SEGMENTS_JOINED);
    std::vector<std::uint8_t> expected;
    for (const Range& range : ranges) {
        const std::vector<std::uint8_t> part = slice(range);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    const auto chunks = Chunks(test::ReadFileBytes(joined));
    const auto chunk = [&](const char* id) -> const std::vector<std::uint8_t>* {
        for (const auto& [name, body] : chunks) {
            if (name == id)
                return &body;
        }
        return nullptr;
    };
    ASSERT_NE(chunk("data"), nullptr);
    EXPECT_TRUE(*chunk("data") == expected) << "the joined file is the slices in list order";
    ASSERT_NE(chunk("cue "), nullptr);
    const std::vector<std::uint8_t>& cue = *chunk("cue ");
    ASSERT_EQ(Le32(cue, 0), 3U);
    // Each point's sample offset (the last field of its 24 bytes) is where its part begins.
    std::uint32_t at = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Le32(cue, 4 + i * 24 + 20), at) << i;
        at += static_cast<std::uint32_t>(ranges[i].end - ranges[i].first);
    }
    const auto list = chunk("LIST");
    ASSERT_NE(list, nullptr);
    const std::string adtl(list->begin(), list->end());
    EXPECT_NE(adtl.find("Ads / break?"), std::string::npos);
    EXPECT_NE(adtl.find("Segment 3"), std::string::npos);
}

// The list written to a label file and read back gives the same segments, to the 100 ns; a file
// that is no label file is refused with its line, and labels of no range of the file are left
// out with a word.
TEST_F(SegmentsTest, ALabelFileOfTheListReadsBackExactlyAndABadOneIsRefusedWithItsLine) {
    OpenAndWaitForWaveform(Media("tones.flac"));
    EXPECT_FALSE(RunCommand(IDM_EXPORT_LABELS)) << "nothing to export yet";
    Session().SetMarks(SampleStartTime(12345, kRate), ExactEndTime(54321, kRate));
    segments_->AddMarkedRange();
    Session().SetMarks(SampleStartTime(100000, kRate), Session().Duration());
    segments_->AddMarkedRange();
    Session().RenameSegment(0, QString::fromUtf8("Gespr\xC3\xA4" "ch mit A."));
    const std::vector<Segment> made = Session().Segments();

    const std::string labels = dir_ / "cuts.txt";
    prompts_.saveAnswers.push_back(QString::fromStdString(labels));
    ASSERT_TRUE(RunCommand(IDM_EXPORT_LABELS));
    ASSERT_EQ(prompts_.saveRequests.size(), 1U);
    // Offered beside the media file, named after it.
    EXPECT_EQ(std::filesystem::path(prompts_.saveRequests[0].value(1).toStdString()),
              std::filesystem::path(Media("tones.txt")));
    const LabelFileContent written = ReadLabelFile(labels);
    ASSERT_FALSE(written.error);
    ASSERT_EQ(written.labels.size(), 2U);
    EXPECT_EQ(written.labels[0].name, "Gespr\xC3\xA4" "ch mit A.");

    // Read back into an emptied list: the same segments.
    Session().RemoveSegment(1);
    Session().RemoveSegment(0);
    ASSERT_TRUE(Session().Segments().empty());
    prompts_.openAnswers.push_back(QString::fromStdString(labels));
    ASSERT_TRUE(RunCommand(IDM_IMPORT_LABELS));
    EXPECT_TRUE(prompts_.messages.empty());
    ASSERT_EQ(Session().Segments().size(), 2U);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(Session().Segments()[i] == made[i]) << i;
    // One step: one undo takes the whole import back.
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_TRUE(Session().Segments().empty());

    struct Bad {
        const char* text;
        const char* said;  // in the message
        std::size_t segments;
    };
    const Bad cases[] = {
        {"1\t2\tone\nnot a label\n", "line 2", 0},
        {"1\t2\tone\n3\t2\tbackwards\n", "line 2", 0},
        // A point label and one after the end of the six-second file are left out, with a word.
        {"1\t2\tone\n3\t3\tpoint\n7\t8\tafter\n5\t9\tcut\n", "left out: 2", 2},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string path = dir_ / "bad.txt";
        std::ofstream(path, std::ios::binary) << c.text;
        prompts_.messages.clear();
        prompts_.openAnswers.push_back(QString::fromStdString(path));
        ASSERT_TRUE(RunCommand(IDM_IMPORT_LABELS));
        ASSERT_EQ(prompts_.messages.size(), 1U);
        EXPECT_TRUE(prompts_.messages[0].text.contains(c.said))
            << prompts_.messages[0].text.toStdString();
        EXPECT_EQ(Session().Segments().size(), c.segments);
        while (!Session().Segments().empty())
            Session().RemoveSegment(0);
    }

    // A file that cannot be written says why, and the list stays.
    Session().SetMarks(0, kUnitsPerSecond);
    segments_->AddMarkedRange();
    prompts_.messages.clear();
    prompts_.saveAnswers.push_back(QString::fromStdString(dir_ / "no such folder/cuts.txt"));
    ASSERT_TRUE(RunCommand(IDM_EXPORT_LABELS));
    ASSERT_EQ(prompts_.messages.size(), 1U);
    EXPECT_TRUE(prompts_.messages[0].text.startsWith("The label file cannot be written:"));
    EXPECT_EQ(Session().Segments().size(), 1U);
}

}  // namespace
}  // namespace tarvex
