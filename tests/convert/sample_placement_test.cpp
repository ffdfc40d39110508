// The placing of decoded frames on media positions, fed with frame times as a decoder gives them.
#include "convert/sample_placement.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvex {
namespace {

// It also marks a case without pictures, where it is passed as the video's start.
constexpr std::int64_t kNone = AV_NOPTS_VALUE;

// One frame handed to the placement, and where its samples must land (or that it cannot be
// placed: the decode goes back to the start).
struct Step {
    // Only a Frame step reads the fields below; the other kinds just call the placement and go on
    // to the next step.
    enum Kind { Frame, SeekByTime, SeekByGrid, FromTheStartAgain } kind = Frame;
    std::int64_t pts = kNone;
    std::int64_t dts = kNone;
    std::int64_t samples = 0;
    // Samples still in the resampler from earlier frames. They come out first, so a frame timed at
    // 90000 with 10 held has its output begin at 89990.
    std::int64_t held = 0;
    std::int64_t expected = 0;  // first sample of the frame
    // Where this is false the step must be the case's last, since the loop leaves the steps at a
    // refusal.
    bool placed = true;
};

// The one time serves as both pts and dts, so no case here tells which of the two the placement
// prefers; kNone takes both away.
Step F(std::int64_t pts, std::int64_t samples, std::int64_t expected, std::int64_t held = 0) {
    return {Step::Frame, pts, pts, samples, held, expected};
}
Step Seek() {
    return {Step::SeekByTime};
}
Step GridSeek() {
    return {Step::SeekByGrid};
}
Step Again() {
    return {Step::FromTheStartAgain};
}
// The expected position is left at 0 and never compared, because a refused frame is not advanced
// over.
Step Refused(std::int64_t dts, std::int64_t samples) {
    return {Step::Frame, dts, dts, samples, 0, 0, false};
}

// One placement's life: how it is configured, the steps it is fed in order, and what it must
// report at the end, also when the last step was refused.
struct Case {
    const char* name;
    AVRational timeBase;
    std::uint32_t rate;
    // The step and the tolerance, both in samples; empty braces give no grid.
    FrameGrid grid;
    std::int64_t streamStart;
    std::int64_t videoStart;
    std::int64_t mark;  // the range's first sample
    std::vector<Step> steps;
    std::int64_t origin;  // stream time of media position 0 afterwards
    // In these cases ByGrid goes with a usable grid, ByTime with sample ticks, and ByIndex with
    // millisecond times whose grid was refused or could not be formed.
    SeekWay way;          // how a jump would go afterwards
};

// Times decide only until the count is proven. After the seek to 90000, a frame of 500 samples
// makes the count expect 90500, but the next time says 90600 and wins. The one after, 91624,
// equals 90600 + 1024, so from there the count rules and the time 99999 is ignored: 91624 + 1024 =
// 92648. Reaching the mark settles it as well: the frame at 500 runs to 1524, past the mark of
// 1000, so the next lands on 1524 whatever its time.
TEST(SamplePlacementTest, PlacesEachFrameAsTheDecodeFromTheStartWould) {
    const AVRational sampleTicks{1, 48000};
    const AVRational milliseconds{1, 1000};
    // In the grid cases a millisecond is 48 samples. Time 960 gives 46080, which is 30 steps of
    // 1536 and so on the grid. Time 970 gives 46560, which is 480 from the nearest point and
    // beyond the tolerance of 48. Time 1056 gives 50688, a true grid point (33 steps), but after
    // the frame at 46080 the count expects 47616, so it is refused too. A step of 64 is less than
    // twice the tolerance, so a time could fit two grid points.
    const Case cases[] = {
        {"counted from the first frame",
         sampleTicks,
         48000,
         {},
         0,
         kNone,
         0,
         {F(0, 1024, 0), F(1024, 1024, 1024), F(9999, 1024, 2048)},
         0,
         SeekWay::ByTime},
        {"a stream starting late is counted from its first frame",
         sampleTicks,
         48000,
         {},
         500,
         kNone,
         0,
         {F(500, 1024, 0), F(1524, 1024, 1024)},
         500,
         SeekWay::ByTime},
        {"pictures starting earlier put silence before the sound",
         sampleTicks,
         48000,
         {},
         4800,
         0,
         0,
         {F(4800, 1024, 4800), F(5824, 1024, 5824)},
         0,
         SeekWay::ByTime},
        {"a first frame without a time starts at the stream's start",
         sampleTicks,
         48000,
         {},
         7,
         kNone,
         0,
         {F(kNone, 1024, 0), F(kNone, 1024, 1024)},
         7,
         SeekWay::ByTime},
        {"after a seek, frames by their times until one agrees with the count",
         sampleTicks,
         48000,
         {},
         0,
         kNone,
         96000,
         {F(0, 1024, 0), Seek(), F(90000, 500, 90000), F(90600, 1024, 90600), F(91624, 1024, 91624),
          F(99999, 1024, 92648)},
         0,
         SeekWay::ByTime},
        {"the resampler's held samples come out before the frame",
         sampleTicks,
         48000,
         {},
         0,
         kNone,
         96000,
         {F(0, 1024, 0), Seek(), F(90000, 1024, 89990, 10)},
         0,
         SeekWay::ByTime},
        {"past the mark the count places the frames",
         sampleTicks,
         48000,
         {},
         0,
         kNone,
         1000,
         {F(0, 1024, 0), Seek(), F(500, 1024, 500), F(7777, 1024, 1524)},
         0,
         SeekWay::ByTime},
        {"a decode from the start again begins where the first did",
         sampleTicks,
         48000,
         {},
         0,
         kNone,
         0,
         {F(0, 1024, 0), F(1024, 1024, 1024), Again(), F(3000, 1024, 0), F(1024, 1024, 1024)},
         0,
         SeekWay::ByTime},
        {"milliseconds with a grid go by the grid",
         milliseconds,
         48000,
         {1536, 48},
         0,
         kNone,
         0,
         {F(0, 1536, 0), F(32, 1536, 1536)},
         0,
         SeekWay::ByGrid},
        {"on the grid after a seek: the nearest grid point through the anchor",
         milliseconds,
         48000,
         {1536, 48},
         0,
         kNone,
         48000,
         {F(0, 1536, 0), F(32, 1536, 1536), GridSeek(), F(960, 1536, 46080), F(992, 1536, 47616),
          F(1024, 1536, 49152)},
         0,
         SeekWay::ByGrid},
        {"a frame off the grid is refused, and the grid given up",
         milliseconds,
         48000,
         {1536, 48},
         0,
         kNone,
         48000,
         {F(0, 1536, 0), F(32, 1536, 1536), GridSeek(), Refused(970, 1536)},
         0,
         SeekWay::ByIndex},
        {"a grid frame after the mark is refused",
         milliseconds,
         48000,
         {1536, 48},
         0,
         kNone,
         1000,
         {F(0, 1536, 0), F(32, 1536, 1536), GridSeek(), Refused(960, 1536)},
         0,
         SeekWay::ByIndex},
        {"a grid frame disagreeing with the count is refused",
         milliseconds,
         48000,
         {1536, 48},
         0,
         kNone,
         48000,
         {F(0, 1536, 0), F(32, 1536, 1536), GridSeek(), F(960, 1536, 46080), Refused(1056, 1536)},
         0,
         SeekWay::ByIndex},
        {"the anchor frame's length is the step where none is stated",
         milliseconds,
         48000,
         {FrameGrid::kStepOfTheAnchor, 48},
         0,
         kNone,
         48000,
         {F(0, 1152, 0), F(24, 1152, 1152), GridSeek(), F(960, 1152, 46080)},
         0,
         SeekWay::ByGrid},
        {"an anchor frame too short for the tolerance leaves no grid",
         milliseconds,
         48000,
         {FrameGrid::kStepOfTheAnchor, 48},
         0,
         kNone,
         0,
         {F(0, 64, 0), F(1, 64, 64)},
         0,
         SeekWay::ByIndex},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh placement for each case, so that no anchor, count or given-up grid carries over.
        SamplePlacement placement;
        placement.Configure(c.timeBase, c.rate, c.grid, c.streamStart, c.videoStart);
        int index = 0;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(testing::Message() << "step " << index++);
            switch (step.kind) {
                case Step::SeekByTime:
                    placement.AfterSeek(SeekWay::ByTime);
                    continue;
                case Step::SeekByGrid:
                    // A jump by the grid needs an anchor from frames placed before it, so each
                    // case with a GridSeek places frames from the start first.
                    ASSERT_TRUE(placement.AnchorKnown());
                    placement.AfterSeek(SeekWay::ByGrid);
                    continue;
                case Step::FromTheStartAgain:
                    placement.FromTheStartAgain();
                    continue;
                case Step::Frame:
                    break;
            }
            const FrameTimes times{step.pts, step.dts, step.samples, step.held};
            // Place decides whether the frame can be placed and must come before Advance. A
            // mismatch here ends the whole test, as the steps after it would build on a wrong
            // state.
            ASSERT_EQ(placement.Place(times, c.mark), step.placed);
            if (!step.placed)
                break;
            // Advance gives the position of the first sample that comes out and moves the count on
            // by the frame's samples, which is what the next step is checked against.
            EXPECT_EQ(placement.Advance(step.samples, c.mark), step.expected);
        }
        // The origin is settled before it is read, on the refused cases too.
        placement.SettleOrigin();
        EXPECT_EQ(placement.OriginPts(), c.origin);
        EXPECT_EQ(placement.WayToJump(), c.way);
    }
}

// Matroska laces after the first packet of a block carry times the demuxer made up from its own
// count, which began without the block before: mkvmerge's Vorbis, in ticks of a sample, whose
// packets hold multiples of 64 samples. The first frame's made-up time is 64 ahead of the stated
// ones.
TEST(SamplePlacementTest, MadeUpTimesPlaceNothingUntilAStatedTimeProvesThem) {
    // With a time base of 1/kRate a tick is one sample, so times and positions below differ only
    // by a fixed shift.
    constexpr std::uint32_t kRate = 44100;
    constexpr std::int64_t kMark = 100'000;
    const auto start = [](SamplePlacement& placement) {
        placement.Configure(AVRational{1, kRate}, kRate, {}, 0, kNone);
        // Stated times are rounded to multiples of 64 samples.
        placement.SnapTimesTo(64);
    };
    // Places a frame at stream time `pts`; where it lands, or -1 where it is refused.
    const auto place = [](SamplePlacement& placement, std::int64_t pts, bool madeUp,
                          std::int64_t samples = 1024) -> std::int64_t {
        FrameTimes times{pts, pts, samples, 0};
        times.madeUpTime = madeUp;
        times.rate = kRate;
        // A refused frame is not advanced over, so the count stays as it was.
        if (!placement.Place(times, kMark))
            return -1;
        return placement.Advance(samples, kMark);
    };
    // The decode from the start that each placement below goes through before its seek. The second
    // frame's made-up 704 is 128 + 576; counted on, the third would be at 1728, but its stated
    // time is 1664. The count puts that frame at 1600, which ties stated times to the count with a
    // shift of 64.
    const auto fromTheStart = [&](SamplePlacement& placement) {
        EXPECT_EQ(place(placement, 128, true, 576), 0);
        EXPECT_TRUE(placement.AwaitsStatedTime()) << "a made-up time ties nothing";
        EXPECT_EQ(place(placement, 704, true), 576);
        EXPECT_EQ(place(placement, 1664, false), 1600) << "the count places it, not its time";
        EXPECT_FALSE(placement.AwaitsStatedTime());
        // The origin stays at the first frame's made-up time, although later times are placed with
        // the shift of 64.
        EXPECT_EQ(placement.OriginPts(), 128);
        placement.AfterSeek(SeekWay::ByTime);
    };

    // After a seek the block's first packet delivers nothing; the next one's made-up time is
    // 448 short. Its frames lie before the mark, and the next stated time places them right.
    SamplePlacement placement;
    start(placement);
    fromTheStart(placement);
    // 80640 - 64 = 80576. This frame and the next end at 82624, well before the mark, so a wrong
    // place does no harm yet.
    EXPECT_EQ(place(placement, 80640, true), 80576);
    EXPECT_EQ(place(placement, 81664, true), 81600);
    // 83136 - 64 = 83072, which is 448 past the 82624 counted so far; the stated time overrides
    // the count.
    EXPECT_EQ(place(placement, 83136, false), 83072) << "a stated time places the frame";
    EXPECT_EQ(place(placement, 84160, true), 84096) << "counted on from the stated time";
    // 85185 - 64 = 85121 goes to 85120, which is also 84096 + 1024. This agreement lets the count
    // place the next frame, whose time of 99999 is ignored: 85120 + 1024 = 86144.
    EXPECT_EQ(place(placement, 85185, false), 85120) << "a tick off goes to the 64-sample grid";
    EXPECT_EQ(place(placement, 99999, false), 86144) << "settled: counted on";

    // A frame placed by a made-up time only may not reach the mark.
    SamplePlacement reaching;
    start(reaching);
    fromTheStart(reaching);
    // The frame would begin at 99488 and end at 100512, across the mark, with no stated time to
    // vouch for it.
    EXPECT_EQ(place(reaching, kMark - 512 + 64, true), -1);

    // Frames placed by made-up times lay before the mark, but the stated time after them says
    // some of the range's samples went with them.
    SamplePlacement late;
    start(late);
    fromTheStart(late);
    EXPECT_EQ(place(late, 96128, true), 96064);
    // The stated time puts this frame at 100064, so samples 100000 to 100063 belonged to frames
    // already taken as lying before the mark.
    EXPECT_EQ(place(late, kMark + 64 + 64, false), -1);
}

TEST(SamplePlacementTest, FrameGridsOfTheCodecs) {
    const AVRational milliseconds{1, 1000};
    const struct {
        const char* name;
        AVCodecID codec;
        // 0 where the stream states none.
        int frameSize;
        int rate;
        AVRational timeBase;
        // 0 means no grid; kStepOfTheAnchor leaves the step to the length of the anchor frame.
        std::int64_t step;
        // One tick in samples, rounded up: 44100 / 1000 = 44.1 gives 45, and 44100 / 11 gives
        // 4010, wider than a step of 1024, hence no grid. It is 0 where a tick is a whole number
        // of samples, as 48 at 48 kHz.
        std::int64_t tolerance;
    } cases[] = {
        {"AC-3 at 48 kHz in milliseconds, whole samples a tick", AV_CODEC_ID_AC3, 1536, 48000,
         milliseconds, 1536, 0},
        {"AAC at 44.1 kHz in milliseconds", AV_CODEC_ID_AAC, 1024, 44100, milliseconds, 1024, 45},
        {"MP3 without a stated frame size", AV_CODEC_ID_MP3, 0, 44100, milliseconds,
         FrameGrid::kStepOfTheAnchor, 45},
        {"Opus in 2.5 ms steps", AV_CODEC_ID_OPUS, 0, 48000, milliseconds, 120, 0},
        {"ticks too coarse to pick a grid point", AV_CODEC_ID_AAC, 1024, 44100, AVRational{1, 11},
         0, 4010},
        {"Vorbis has no grid", AV_CODEC_ID_VORBIS, 0, 44100, milliseconds, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AVCodecParameters parameters{};
        parameters.codec_id = c.codec;
        parameters.frame_size = c.frameSize;
        parameters.sample_rate = c.rate;
        // The output rate equals the stream's own here; the check after the loop covers a
        // differing one.
        const FrameGrid grid = FrameGridOf(parameters, c.timeBase, c.rate);
        EXPECT_EQ(grid.step, c.step);
        EXPECT_EQ(grid.tolerance, c.tolerance);
    }
    // The same AC-3 parameters as the first case, which has a step of 1536, so only the output
    // rate of 44100 can take the grid away.
    AVCodecParameters resampled{};
    resampled.codec_id = AV_CODEC_ID_AC3;
    resampled.frame_size = 1536;
    resampled.sample_rate = 48000;
    EXPECT_EQ(FrameGridOf(resampled, milliseconds, 44100).step, 0)
        << "a grid counts the stream's own samples, not the resampled ones";
}

}  // namespace
}  // namespace tarvex
