// The marks and the segment list as values: each edit and its undo and redo, the default names,
// the selection the marks follow, the sample boundaries, and a drag as one step.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "convert/sample_time.h"
#include "media/marked_ranges.h"

namespace tarvex {
namespace {

constexpr MediaTime kSecond = kUnitsPerSecond;

std::string Names(const MarkedRanges& ranges) {
    std::string names;
    for (const Segment& segment : ranges.Segments())
        names += (names.empty() ? "" : ",") + segment.name.toStdString();
    return names;
}

// Three segments made as a user does: marks, then Add.
MarkedRanges ThreeSegments() {
    MarkedRanges ranges;
    ranges.Reset(0, 10 * kSecond);
    for (int index = 0; index < 3; ++index) {
        ranges.SetMarks(index * kSecond, (index + 1) * kSecond);
        ranges.AddMarkedRange("Segment %1");
    }
    return ranges;
}

TEST(MarkedRangesTest, EachEditIsOneStepThatUndoAndRedoTakeBackAndGiveAgain) {
    struct Case {
        const char* edit;
        std::function<bool(MarkedRanges&)> apply;
        const char* names;  // after the edit
        int selected;
    };
    const Case cases[] = {
        {"add", [](MarkedRanges& r) { r.SetMarks(5 * kSecond, 6 * kSecond); return r.AddMarkedRange("Segment %1"); },
         "Segment 1,Segment 2,Segment 3,Segment 4", -1},
        {"remove", [](MarkedRanges& r) { return r.Remove(1); }, "Segment 1,Segment 3", -1},
        {"rename", [](MarkedRanges& r) { return r.Rename(2, "Ads"); }, "Segment 1,Segment 2,Ads", -1},
        {"move down", [](MarkedRanges& r) { return r.Move(0, 2); }, "Segment 2,Segment 3,Segment 1", -1},
        {"move up", [](MarkedRanges& r) { return r.Move(2, 0); }, "Segment 3,Segment 1,Segment 2", -1},
        {"select", [](MarkedRanges& r) { return r.Select(1); }, "Segment 1,Segment 2,Segment 3", 1},
        {"range", [](MarkedRanges& r) { return r.SetRange(0, 2 * kSecond, 3 * kSecond); },
         "Segment 1,Segment 2,Segment 3", -1},
        {"append", [](MarkedRanges& r) { return r.Append({{"Intro", 0, kSecond}}); },
         "Segment 1,Segment 2,Segment 3,Intro", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        MarkedRanges ranges = ThreeSegments();
        ranges.SetMarks(7 * kSecond, 8 * kSecond);
        const MarkedRanges::State before = ranges.Current();
        ASSERT_TRUE(c.apply(ranges));
        EXPECT_EQ(Names(ranges), c.names);
        EXPECT_EQ(ranges.Selected(), c.selected);
        const MarkedRanges::State after = ranges.Current();
        ASSERT_TRUE(ranges.Undo());
        if (std::string(c.edit) == "add") {
            // The add's marks were a step of their own.
            ASSERT_TRUE(ranges.Undo());
        }
        EXPECT_TRUE(ranges.Current() == before);
        ASSERT_TRUE(ranges.Redo());
        if (std::string(c.edit) == "add") {
            ASSERT_TRUE(ranges.Redo());
        }
        EXPECT_TRUE(ranges.Current() == after);
        EXPECT_FALSE(ranges.CanRedo());
    }
}

TEST(MarkedRangesTest, DefaultNamesTakeTheFirstFreeNumberFromTheListLength) {
    MarkedRanges ranges = ThreeSegments();
    ASSERT_TRUE(ranges.Remove(0));  // Segment 2, Segment 3 left
    ASSERT_TRUE(ranges.AddMarkedRange("Segment %1"));
    EXPECT_EQ(Names(ranges), "Segment 2,Segment 3,Segment 4");
    ASSERT_TRUE(ranges.Rename(0, "Segment 5"));
    ASSERT_TRUE(ranges.AddMarkedRange("Teil %1"));
    EXPECT_EQ(Names(ranges), "Segment 5,Segment 3,Segment 4,Teil 4");
    // A translation without the number's place still gives names apart.
    ASSERT_TRUE(ranges.AddMarkedRange("Clip"));
    ASSERT_TRUE(ranges.AddMarkedRange("Clip"));
    EXPECT_EQ(Names(ranges), "Segment 5,Segment 3,Segment 4,Teil 4,Clip 5,Clip 6");
}

TEST(MarkedRangesTest, TheMarksFollowTheSelectedSegmentAndMoveItUntilItIsLetGo) {
    MarkedRanges ranges = ThreeSegments();
    ASSERT_TRUE(ranges.Select(1));
    EXPECT_EQ(ranges.StartMark(), kSecond);
    EXPECT_EQ(ranges.EndMark(), 2 * kSecond);
    ASSERT_TRUE(ranges.SetMarks(kSecond / 2, 2 * kSecond));
    EXPECT_EQ(ranges.Segments()[1].start, kSecond / 2);
    // A range given to the selected segment moves the marks.
    ASSERT_TRUE(ranges.SetRange(1, 4 * kSecond, 5 * kSecond));
    EXPECT_EQ(ranges.StartMark(), 4 * kSecond);
    // Moved in the list, it stays the selected one.
    ASSERT_TRUE(ranges.Move(1, 2));
    EXPECT_EQ(ranges.Selected(), 2);
    ASSERT_TRUE(ranges.Select(-1));
    ASSERT_TRUE(ranges.SetMarks(0, kSecond));
    EXPECT_EQ(ranges.Segments()[2].start, 4 * kSecond);
    // Removing a segment before the selected one keeps the selection on it.
    ASSERT_TRUE(ranges.Select(2));
    ASSERT_TRUE(ranges.Remove(0));
    EXPECT_EQ(ranges.Selected(), 1);
    ASSERT_TRUE(ranges.Remove(1));
    EXPECT_EQ(ranges.Selected(), -1);
}

TEST(MarkedRangesTest, RangesGoOnSampleBoundariesAndEmptyOnesAreRefused) {
    constexpr std::uint32_t kRate = 44100;
    MarkedRanges ranges = ThreeSegments();
    ranges.SetSampleRate(kRate);
    // 1.00001 s lies inside sample 44100 (which starts at 1 s): the start goes to that sample's
    // start, the end to the start of the sample it lies in, so the range holds whole samples.
    ASSERT_TRUE(ranges.SetRange(0, kSecond + 100, 2 * kSecond + 100));
    EXPECT_EQ(ranges.Segments()[0].start, SampleStartTime(44100, kRate));
    EXPECT_EQ(ranges.Segments()[0].end, ExactEndTime(88200, kRate));
    const MarkedRanges::State before = ranges.Current();
    EXPECT_FALSE(ranges.SetRange(0, 2 * kSecond, 2 * kSecond));
    EXPECT_FALSE(ranges.SetRange(0, 3 * kSecond, 2 * kSecond));
    EXPECT_FALSE(ranges.SetRange(7, 0, kSecond));
    EXPECT_FALSE(ranges.Remove(-1));
    // Two times inside one sample make no range.
    EXPECT_FALSE(ranges.SetRange(0, kSecond + 10, kSecond + 20));
    EXPECT_TRUE(ranges.Current() == before);
    // The empty marked range is no segment; nothing changed is no step.
    ranges.SetMarks(kSecond, kSecond);
    EXPECT_FALSE(ranges.AddMarkedRange("Segment %1"));
    EXPECT_FALSE(ranges.SetMarks(kSecond, kSecond));
    EXPECT_FALSE(ranges.Rename(0, ranges.Segments()[0].name));
}

TEST(MarkedRangesTest, ADragIsOneStepAndANewEditDropsWhatCouldBeRedone) {
    MarkedRanges ranges = ThreeSegments();
    const MarkedRanges::State before = ranges.Current();
    ranges.BeginGesture();
    for (int step = 1; step <= 5; ++step)
        ranges.SetMarks(step * kSecond / 10, 9 * kSecond);
    ranges.EndGesture();
    EXPECT_EQ(ranges.StartMark(), kSecond / 2);
    ASSERT_TRUE(ranges.Undo());
    EXPECT_TRUE(ranges.Current() == before);
    ASSERT_TRUE(ranges.Redo());
    ASSERT_TRUE(ranges.Undo());
    ASSERT_TRUE(ranges.Rename(0, "Intro"));
    EXPECT_FALSE(ranges.CanRedo());
    // Every step back to the new file, and no further.
    int steps = 0;
    while (ranges.Undo())
        ++steps;
    EXPECT_EQ(steps, 1 + 6);  // the rename, three marks and three adds
    EXPECT_TRUE(ranges.Segments().empty());
    // A new file forgets them.
    ranges.Reset(0, kSecond);
    EXPECT_FALSE(ranges.CanUndo());
    EXPECT_FALSE(ranges.CanRedo());
}

}  // namespace
}  // namespace tarvex
