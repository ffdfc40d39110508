// The segment list of the open file in the real window: made from the marks with a key and by
// drags, renamed, chosen, undone and redone, tinted on the waveform, and brought back when the
// file is opened again.
#include <gtest/gtest.h>

#include "segments_fixture.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvex {
namespace {

using test::SegmentsTest;
using test::kRate;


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

    // Moved down and back up with the keys in the list; it stays the chosen one.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, CellRect(0, 1).center());
    QTest::keyClick(window_->windowHandle(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Session().Segments()[1].name, "Segment 1");
    EXPECT_EQ(Session().SelectedSegment(), 1);
    QTest::keyClick(window_->windowHandle(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Session().Segments()[0].name, "Segment 1");
    EXPECT_EQ(Session().Segments()[1].name, "Interview");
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

// The file's chapters join the list in one command, named after them (one without a title as a
// new segment is), and one undo takes them all back.
TEST_F(SegmentsTest, ChaptersJoinTheListInOneStep) {
    const std::string book = dir_ / "book.mka";
    test::MakeChapteredAudio(book, {{0, 1000, "Overture"}, {1000, 2500, ""}, {2500, 3000, "Coda"}},
                             {"-f", "lavfi", "-i", "anoisesrc=d=3:r=8000:a=0.5"},
                             {"-c:a", "pcm_s16le"});
    OpenAndWaitForWaveform(book);
    ASSERT_EQ(Session().Chapters().size(), 3U);
    Session().SetMarks(0, kUnitsPerSecond / 2);
    segments_->AddMarkedRange();
    ASSERT_TRUE(RunCommand(IDM_CHAPTERS_AS_SEGMENTS));
    const std::vector<Segment>& segments = Session().Segments();
    ASSERT_EQ(segments.size(), 4U);
    EXPECT_EQ(segments[1].name, "Overture");
    EXPECT_EQ(segments[2].name, "Segment 3");
    EXPECT_EQ(segments[3].name, "Coda");
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(segments[i + 1].start, Session().Chapters()[i].start) << i;
        EXPECT_EQ(segments[i + 1].end, Session().Chapters()[i].end) << i;
    }
    Keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Session().Segments().size(), 1U);
}

}  // namespace
}  // namespace tarvex
