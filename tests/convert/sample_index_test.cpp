// The per-file index of sample counts: a second range of the same file reuses the counts of the
// first, and a changed file is counted anew.
#include <gtest/gtest.h>

#include <filesystem>

#include "convert/sample_index.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

void MakeVorbis(const std::string& path, const char* seconds) {
    test::Ffmpeg({"-f", "lavfi", "-i", std::string("anoisesrc=a=0.3:r=44100:d=") + seconds, "-c:a",
                  "libvorbis", path});
}

TEST(SampleIndexTest, TheSameFileKeepsItsIndexAndAChangedFileGetsANewOne) {
    test::TempDir dir;
    const std::string path = dir / "sound.webm";
    MakeVorbis(path, "3");
    const auto first = PacketSampleIndex::For(path, 0, nullptr);
    ASSERT_NE(first, nullptr);
    {
        const std::lock_guard lock(first->Lock());
        EXPECT_TRUE(first->CoverUntil(2000, nullptr));
    }
    EXPECT_EQ(PacketSampleIndex::For(path, 0, nullptr), first);

    MakeVorbis(dir / "longer.webm", "4");
    std::filesystem::rename(dir / "longer.webm", path);
    const auto second = PacketSampleIndex::For(path, 0, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);

    // No such stream, no file: nothing to count.
    EXPECT_EQ(PacketSampleIndex::For(path, 5, nullptr), nullptr);
    EXPECT_EQ(PacketSampleIndex::For(dir / "missing.webm", 0, nullptr), nullptr);
}

}  // namespace
}  // namespace tarvex
