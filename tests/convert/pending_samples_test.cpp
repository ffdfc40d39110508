#include "convert/pending_samples.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarvex {
namespace {

// Frames of two bytes; a held sample n reads as the frame {n, n}, silence as {0, 0}. The samples
// are numbered from 1 so that silence stands apart.
TEST(PendingSamplesTest, DropsBeforeTheMarkAndHandsOutSilenceUpToTheAudio) {
    struct Hold {
        std::int64_t first;
        std::size_t count;
    };
    struct Case {
        const char* name;
        std::int64_t mark;
        std::int64_t silenceFirst;  // BeginWithSilence before anything is held; -1: none
        std::vector<Hold> holds;    // each one after the one before was taken whole
        std::int64_t laterMark;     // -1, or a new range's mark set after holding (then dropped to)
        std::size_t capacityFrames;
        std::vector<int> taken;  // frames handed out by the takes, in order
        std::int64_t firstAfter;
    };
    const Case cases[] = {
        {"held at the mark", 1, -1, {{1, 4}}, -1, 10, {1, 2, 3, 4}, 5},
        {"samples before the mark dropped", 3, -1, {{1, 4}}, -1, 10, {3, 4}, 5},
        {"everything before the mark", 9, -1, {{1, 4}}, -1, 10, {}, 5},
        {"silence up to audio after the mark", 1, -1, {{4, 2}}, -1, 10, {0, 0, 0, 4, 5}, 6},
        {"no silence once the range began", 1, -1, {{1, 2}, {5, 2}}, -1, 10, {1, 2, 5, 6}, 7},
        {"silence given first", 5, 2, {{5, 2}}, -1, 10, {0, 0, 5, 6}, 7},
        {"a take ends at its capacity", 1, -1, {{1, 4}}, -1, 3, {1, 2, 3}, 4},
        {"silence cut by the capacity", 1, -1, {{5, 2}}, -1, 3, {0, 0, 0}, 5},
        {"a later mark drops what lies before it", 1, -1, {{1, 4}}, 3, 10, {3, 4}, 5},
        {"a later mark past what is held", 1, -1, {{1, 4}}, 9, 10, {}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PendingSamples pending;
        pending.SetFrameBytes(2);
        pending.StartRange(c.mark);
        if (c.silenceFirst >= 0)
            pending.BeginWithSilence(c.silenceFirst);
        std::vector<int> taken;
        const auto take = [&] {
            std::vector<std::uint8_t> buffer(c.capacityFrames * 2, 0xEE);
            const std::size_t bytes = pending.Take(buffer.data(), buffer.size());
            ASSERT_EQ(bytes % 2, 0u);
            for (std::size_t i = 0; i < bytes; i += 2) {
                ASSERT_EQ(buffer[i], buffer[i + 1]);
                taken.push_back(buffer[i]);
            }
        };
        for (std::size_t h = 0; h < c.holds.size(); ++h) {
            const Hold& hold = c.holds[h];
            std::uint8_t* room = pending.Reserve(hold.count);
            for (std::size_t i = 0; i < hold.count; ++i) {
                room[2 * i] = room[2 * i + 1] =
                    static_cast<std::uint8_t>(hold.first + static_cast<std::int64_t>(i));
            }
            pending.Hold(hold.first, hold.count);
            if (h + 1 < c.holds.size())
                take();
        }
        if (c.laterMark >= 0) {
            pending.StartRange(c.laterMark);
            pending.DropBeforeMark();
        }
        take();
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(pending.First(), c.firstAfter);
    }
}

}  // namespace
}  // namespace tarvex
