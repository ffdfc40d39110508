// The segment list of the open file in the real window: made from the marks with a key and by
// drags, renamed, selected, undone and redone, exported one file each and joined, and brought
// back when the file is opened again.
#include <gtest/gtest.h>

#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include "app/main_window.h"
#include "app/window_program.h"
#include "convert/clock_text.h"
#include "convert/sample_time.h"
#include "i18n/language_manager.h"
#include "main_window_test_access.h"
#include "support/media_fixture.h"
#include "support/scripted_prompts.h"
#include "support/signal_wait.h"
#include "widgets/segment_list_panel.h"
#include "widgets/timeline_panel.h"

namespace tarvex {
namespace {

constexpr std::uint32_t kRate = 44100;

class SegmentsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        media_ = new test::TempDir;
        // A waveform that differs from sample to sample, so that an offset by one shows.
        test::Ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc='0.5*sin(2*PI*441*t)*sin(2*PI*3*t)|0.3*sin(2*PI*97*t)'"
                      ":s=44100:d=6",
                      "-sample_fmt", "s16", "-c:a", "flac", *media_ / "tones.flac"});
    }
    static void TearDownTestSuite() { delete media_; }

    void SetUp() override {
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
        QTableView* table = segments_->Table();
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

}  // namespace
}  // namespace tarvex
