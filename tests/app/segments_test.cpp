// The segment list of the open file in the real window: made from the marks with a key and by
// drags, renamed, selected, undone and redone, exported one file each and joined, and brought
// back when the file is opened again.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <QSignalSpy>
#include <QTest>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/main_window.h"
#include "app/output_format_menu.h"
#include "app/window_program.h"
#include "convert/clock_text.h"
#include "convert/label_file.h"
#include "convert/sample_time.h"
#include "i18n/language_manager.h"
#include "main_window_test_access.h"
#include "support/media_fixture.h"
#include "support/scripted_prompts.h"
#include "support/signal_wait.h"
#include "media/segment_store.h"
#include "ui/dialog_templates.h"
#include "widgets/segment_list_panel.h"
#include "widgets/timeline_panel.h"

namespace tarvex {
namespace {

constexpr std::uint32_t kRate = 44100;
constexpr std::size_t kFrameBytes = 4;  // 16-bit stereo

QAction* FindCommand(QMenu* menu, int id) {
    for (QAction* action : menu->actions()) {
        if (action->data().toInt() == id && action->menu() == nullptr)
            return action;
        if (action->menu() != nullptr) {
            if (QAction* found = FindCommand(action->menu(), id))
                return found;
        }
    }
    return nullptr;
}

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

class SegmentsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        // A waveform that differs from sample to sample, so that an offset by one shows.
        test::Ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc='0.5*sin(2*PI*441*t)*sin(2*PI*3*t)|0.3*sin(2*PI*97*t)'"
                      ":s=44100:d=6",
                      "-sample_fmt", "s16", "-c:a", "flac", *media_ / "tones.flac"});
        test::Ffmpeg({"-f", "lavfi", "-i", "sine=f=220:d=2", "-c:a", "flac",
                      *media_ / "other.flac"});
    }
    static void TearDownTestSuite() { delete media_; }

    void SetUp() override {
        // Each test starts without the lists an earlier one kept.
        QDir(segment_store::Folder()).removeRecursively();
        QString language = "english";
        g_languageManager.Initialize(g_languageManager.GetProgramFolder(), language);
        program_ = std::make_unique<WindowProgram>();
        window_ = &program_->MakeWindow();
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
        timeline_ = window_->findChild<TimelinePanel*>();
        ASSERT_NE(timeline_, nullptr);
        segments_ = window_->findChild<SegmentListPanel*>();
        ASSERT_NE(segments_, nullptr);
    }
    void TearDown() override {
        window_ = nullptr;
        program_.reset();
    }

    static std::string Media(const char* name) { return *media_ / name; }

    // Opens through the Open command and waits for the whole waveform, so that the marks go on
    // samples.
    void OpenAndWaitForWaveform(const std::string& path) {
        prompts_.openAnswers.push_back(QString::fromStdString(path));
        QSignalSpy finished(&Session().Waveform(), &WaveformLoader::finished);
        MainWindowTestAccess::OpenMediaFile(*window_);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Session().CurrentState() != MediaSession::State::Opening; }, 20000));
        ASSERT_EQ(Session().CurrentState(), MediaSession::State::Open);
        ASSERT_TRUE(test::WaitForEmissions(finished));
        ASSERT_TRUE(finished.last().at(0).toBool());
    }

    MediaSession& Session() { return window_->Session(); }

    QPoint InWindow(QWidget* widget, QPoint point) const { return widget->mapTo(window_, point); }

    void Drag(QPoint from, QPoint to) {
        QWindow* window = window_->windowHandle();
        QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, {}, from);
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseEvent(QTest::MouseMove, window, Qt::NoButton, {}, from + (to - from) * step / 4);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    }

    // Drags the handle of `mark` on the strip to `fraction` of its width.
    void DragMark(TimelineStrip::Mark mark, double fraction) {
        TimelineStrip* strip = timeline_->Strip();
        const int y = strip->height() / 2;
        const MediaTime at = mark == TimelineStrip::Mark::Start ? Session().StartMark()
                                                                : Session().EndMark();
        const int x = static_cast<int>(std::lround(strip->XAtTime(at)));
        Drag(InWindow(strip, {std::clamp(x, 1, strip->width() - 1), y}),
             InWindow(strip, {static_cast<int>(strip->width() * fraction), y}));
    }

    // The window's own keys, which need it active: a window of another test on the same X
    // server may have taken the focus.
    void Keys(const QKeySequence& keys) {
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_));
        QTest::keySequence(window_->windowHandle(), keys);
    }

    // The marks dragged to [from, to) of the strip's width, then the Insert key.
    void AddByDragsAndKey(double from, double to) {
        DragMark(TimelineStrip::Mark::End, to);
        DragMark(TimelineStrip::Mark::Start, from);
        Keys(QKeySequence(Qt::Key_Insert));
    }

    QRect CellRect(int row, int column) {
        QTreeView* table = segments_->Table();
        const QRect cell = table->visualRect(table->model()->index(row, column));
        return QRect(table->viewport()->mapTo(window_, cell.topLeft()), cell.size());
    }

    // Double-clicks the cell, types `text` over it and presses Enter.
    void TypeIntoCell(int row, int column, const QString& text) {
        QWindow* window = window_->windowHandle();
        segments_->Table()->scrollTo(segments_->Table()->model()->index(row, column));
        const QPoint at = CellRect(row, column).center();
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QTest::mouseDClick(window, Qt::LeftButton, {}, at);
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : text)
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
    }

    // Picks the item `id` of the window's right-click menu; false when it is not there or
    // disabled.
    bool RunCommand(int id) {
        bool found = false;
        prompts_.onMenu = [&](QMenu* popup) {
            QAction* item = FindCommand(popup, id);
            found = item != nullptr && item->isEnabled();
            return found ? item : nullptr;
        };
        QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {},
                          QPoint(2, window_->height() - 2));
        prompts_.onMenu = {};
        return found;
    }

    QString Cell(int row, int column) {
        return segments_->Table()->model()->index(row, column).data().toString();
    }

    static test::TempDir* media_;
    test::TempDir dir_;
    test::ScriptedPrompts prompts_;
    std::unique_ptr<WindowProgram> program_;
    MainWindow* window_ = nullptr;
    TimelinePanel* timeline_ = nullptr;
    SegmentListPanel* segments_ = nullptr;
};
test::TempDir* SegmentsTest::media_ = nullptr;

TEST_F(SegmentsTest, ADragIsUndoneWithOneKeyAndRedoneWithAnother) {
    OpenAndWaitForWaveform(Media("tones.flac"));
    const MediaTime fileEnd = Session().EndMark();
    DragMark(TimelineStrip::Mark::Start, 0.25);
    DragMark(TimelineStrip::Mark::End, 0.5);
    const MediaTime start = Session().StartMark();
    const MediaTime end = Session().EndMark();
    ASSERT_GT(start, 0);
    ASSERT_LT(end, fileEnd);
    // On samples, as every drag puts them.
    EXPECT_EQ(start, SampleStartTime(SampleAtTime(start, kRate), kRate));

    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Session().StartMark(), start);
    EXPECT_EQ(Session().EndMark(), fileEnd);
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Session().StartMark(), 0);
    EXPECT_FALSE(Session().CanUndo());
    Keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    Keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EXPECT_EQ(Session().StartMark(), start);
    EXPECT_EQ(Session().EndMark(), end);
    EXPECT_FALSE(Session().CanRedo());
    // The fields show the marks the undo gave back.
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(timeline_->MarkField(TimelineStrip::Mark::End)->text(),
              QString::fromStdString(FormatPreciseClockText(fileEnd)));
}

TEST_F(SegmentsTest, ThreeSegmentsMadeWithDragsAndAKeyAreRenamedChosenAndRetimedInTheList) {
    OpenAndWaitForWaveform(Media("tones.flac"));
    EXPECT_TRUE(segments_->AddButton()->isEnabled());
    AddByDragsAndKey(0.1, 0.3);
    AddByDragsAndKey(0.3, 0.5);
    AddByDragsAndKey(0.6, 0.9);
    const std::vector<Segment>& segments = Session().Segments();
    ASSERT_EQ(segments.size(), 3U);
    // Each holds the marks it was made of, which a drag put on samples; the first two share a
    // time and join.
    EXPECT_EQ(segments[0].name, "Segment 1");
    EXPECT_EQ(segments[2].name, "Segment 3");
    EXPECT_EQ(segments[0].end, segments[1].start);
    EXPECT_EQ(segments[2].end, Session().EndMark());
    for (const Segment& segment : segments)
        EXPECT_EQ(segment.start, SampleStartTime(SampleAtTime(segment.start, kRate), kRate));
    EXPECT_EQ(segments_->Table()->model()->rowCount(), 3);
    EXPECT_EQ(Cell(1, 1), QString::fromStdString(FormatPreciseClockText(segments[1].start)));

    // Renamed in place.
    TypeIntoCell(1, 0, "Interview");
    EXPECT_EQ(Session().Segments()[1].name, "Interview");
    EXPECT_EQ(Cell(1, 0), "Interview");
    // Chosen: the marks go to it, and the fields show them.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, CellRect(0, 1).center());
    EXPECT_EQ(Session().SelectedSegment(), 0);
    EXPECT_EQ(Session().StartMark(), Session().Segments()[0].start);
    EXPECT_EQ(Session().EndMark(), Session().Segments()[0].end);
    EXPECT_EQ(timeline_->MarkField(TimelineStrip::Mark::End)->text(),
              QString::fromStdString(FormatPreciseClockText(Session().Segments()[0].end)));
    // A typed end goes onto the sample it lies in: 1.00001 s is in sample 44100.
    TypeIntoCell(0, 2, "1.00001");
    EXPECT_EQ(segments_->Refusal(), "");
    EXPECT_EQ(Session().Segments()[0].end, ExactEndTime(44100, kRate));
    EXPECT_EQ(Session().EndMark(), ExactEndTime(44100, kRate));
    // A refused one says why and changes nothing.
    TypeIntoCell(0, 1, "5");
    EXPECT_EQ(segments_->Refusal(), "The start must lie before the end.");
    EXPECT_EQ(Session().Segments()[0].end, ExactEndTime(44100, kRate));
    TypeIntoCell(0, 1, "soon");
    EXPECT_TRUE(segments_->Refusal().startsWith("Not a time"));

    // Dragging a mark of the chosen segment moves it; Escape lets the marks go again.
    DragMark(TimelineStrip::Mark::Start, 0.05);
    EXPECT_EQ(Session().Segments()[0].start, Session().StartMark());
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, CellRect(0, 0).center());
    QTest::keyClick(window_->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(Session().SelectedSegment(), -1);
    const Segment kept = Session().Segments()[0];
    DragMark(TimelineStrip::Mark::Start, 0.15);
    EXPECT_TRUE(Session().Segments()[0] == kept);

    // Removed with the key in the list, and back with one undo.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, CellRect(1, 1).center());
    QTest::keyClick(window_->windowHandle(), Qt::Key_Delete);
    ASSERT_EQ(Session().Segments().size(), 2U);
    EXPECT_EQ(Session().Segments()[1].name, "Segment 3");
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ASSERT_EQ(Session().Segments().size(), 3U);
    EXPECT_EQ(Session().Segments()[1].name, "Interview");
    EXPECT_EQ(Cell(1, 0), "Interview");
}

// Each segment's range is drawn over the waveform in its own tint: a bar along the strip's
// bottom under its middle, none where no segment is.
TEST_F(SegmentsTest, TheStripTintsEachSegmentsRange) {
    OpenAndWaitForWaveform(Media("tones.flac"));
    constexpr MediaTime kSecond = kUnitsPerSecond;
    Session().SetMarks(1 * kSecond, 2 * kSecond);
    segments_->AddMarkedRange();
    Session().SetMarks(3 * kSecond, 4 * kSecond);
    segments_->AddMarkedRange();
    Session().SetMarks(0, Session().Duration());
    TimelineStrip* strip = timeline_->Strip();
    strip->FitAll();
    const QImage image = strip->grab().toImage();
    const int y = strip->height() - 3;
    const auto colourAt = [&](MediaTime time) {
        return image.pixelColor(static_cast<int>(strip->XAtTime(time)), y);
    };
    const QColor first = colourAt(kSecond * 3 / 2);
    const QColor next = colourAt(kSecond * 7 / 2);
    const QColor none = colourAt(kSecond * 5 / 2);
    EXPECT_NE(first, none);
    EXPECT_NE(next, none);
    EXPECT_NE(first, next);
    EXPECT_EQ(none, colourAt(kSecond * 11 / 2));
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

// The list is kept per media file: opening the file again, after another or after closing it, or
// in a new program, brings the segments back as they were left; the other file has its own.
TEST_F(SegmentsTest, OpeningTheSameFileAgainBringsItsSegmentsBack) {
    OpenAndWaitForWaveform(Media("tones.flac"));
    EXPECT_TRUE(Session().Segments().empty());
    Session().SetMarks(SampleStartTime(4410, kRate), ExactEndTime(88200, kRate));
    segments_->AddMarkedRange();
    Session().SetMarks(SampleStartTime(100000, kRate), Session().Duration());
    segments_->AddMarkedRange();
    // A drag of the chosen segment's mark moves it; what is kept is where the drag ended.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, CellRect(1, 1).center());
    ASSERT_EQ(Session().SelectedSegment(), 1);
    DragMark(TimelineStrip::Mark::Start, 0.6);
    TypeIntoCell(0, 0, "Opening song");
    const std::vector<Segment> made = Session().Segments();
    ASSERT_EQ(made.size(), 2U);
    ASSERT_NE(made[1].start, SampleStartTime(100000, kRate));
    const QString kept = segment_store::FileFor(QString::fromStdString(Media("tones.flac")));
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();

    OpenAndWaitForWaveform(Media("other.flac"));
    EXPECT_TRUE(Session().Segments().empty());
    Session().SetMarks(0, kUnitsPerSecond);
    segments_->AddMarkedRange();
    const auto expectKept = [&] {
        ASSERT_EQ(Session().Segments().size(), made.size());
        for (std::size_t i = 0; i < made.size(); ++i)
            EXPECT_TRUE(Session().Segments()[i] == made[i]) << i;
        EXPECT_EQ(segments_->Table()->model()->rowCount(), 2);
        EXPECT_EQ(Cell(0, 0), "Opening song");
        // A new file of the program has nothing to undo.
        EXPECT_FALSE(Session().CanUndo());
    };
    OpenAndWaitForWaveform(Media("tones.flac"));
    expectKept();
    MainWindowTestAccess::CloseMedia(*window_);
    ASSERT_EQ(Session().CurrentState(), MediaSession::State::Closed);
    EXPECT_TRUE(Session().Segments().empty());
    // A new program finds them too.
    window_ = nullptr;
    program_.reset();
    program_ = std::make_unique<WindowProgram>();
    window_ = &program_->MakeWindow();
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    segments_ = window_->findChild<SegmentListPanel*>();
    timeline_ = window_->findChild<TimelinePanel*>();
    OpenAndWaitForWaveform(Media("tones.flac"));
    expectKept();

    // An emptied list leaves no file behind; a kept file that is no label file is left alone and
    // gives an empty list.
    Session().RemoveSegment(1);
    Session().RemoveSegment(0);
    EXPECT_FALSE(QFileInfo::exists(kept));
    {
        QFile broken(kept);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not\ta label\n");
    }
    OpenAndWaitForWaveform(Media("other.flac"));
    EXPECT_EQ(Session().Segments().size(), 1U);
    OpenAndWaitForWaveform(Media("tones.flac"));
    EXPECT_TRUE(Session().Segments().empty());
    EXPECT_EQ(QFileInfo(kept).size(), 12);
}

}  // namespace
}  // namespace tarvex
