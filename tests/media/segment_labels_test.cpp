// The segment list through a label file's text and back.
#include <gtest/gtest.h>

#include "convert/label_file.h"
#include "convert/sample_time.h"
#include "media/marked_ranges.h"
#include "media/segment_labels.h"

namespace tarvex {
namespace {

// The odd values test precision: 12345671 units are 1.2345671 s, and the last segment is a single
// unit long with an empty name. The UTF-8 literal is split because the "c" after \xA4 would be
// read as another hex digit.
TEST(SegmentLabelsTest, ALabelFileOfTheListGivesTheListBackExactly) {
    // Sample-exact times at two rates, times to the 100 ns unit, names with blanks and UTF-8.
    const std::vector<Segment> segments = {
        {"Intro", 0, ExactEndTime(44100 * 3 + 7, 44100)},
        {QString::fromUtf8("Gespr\xC3\xA4" "ch 2"), SampleStartTime(1234567, 48000),
         ExactEndTime(2345678, 48000)},
        {"x", 12345671, 98765431},
        {"", 5, 6},
    };
    const LabelFileContent read = ParseLabelText(FormatLabelText(SegmentLabels(segments)));
    ASSERT_FALSE(read.error) << *read.error;
    // The 100 s file end lies past every segment (the latest ends near 48.9 s), so nothing is cut
    // or skipped.
    const LabelSegments back = SegmentsOfLabels(read.labels, 100 * kUnitsPerSecond);
    EXPECT_EQ(back.skipped, 0);
    // Fatal on a mismatch, because the loop indexes both lists by the same position.
    ASSERT_EQ(back.segments.size(), segments.size());
    for (std::size_t i = 0; i < segments.size(); ++i)
        EXPECT_TRUE(back.segments[i] == segments[i]) << i;
}

// With the file's end at 10 s, "cut" shrinks from 9-12 s to 9-10 s. "point" has no length and
// "after" starts exactly at the end, so these two are skipped.
TEST(SegmentLabelsTest, LabelsWithoutARangeOfTheFileAreCountedAndOnesPastItsEndCut) {
    const MediaTime second = kUnitsPerSecond;
    const std::vector<Label> labels = {
        {1 * second, 1 * second, "point"},
        {2 * second, 3 * second, "kept"},
        {9 * second, 12 * second, "cut"},
        {10 * second, 11 * second, "after"},
    };
    const LabelSegments result = SegmentsOfLabels(labels, 10 * second);
    EXPECT_EQ(result.skipped, 2);
    ASSERT_EQ(result.segments.size(), 2U);
    EXPECT_EQ(result.segments[0].name, "kept");
    EXPECT_EQ(result.segments[1].end, 10 * second);
}

}  // namespace
}  // namespace tarvex
