// RF64 at the real limit: a range of 8 channels at 192 kHz in 32 bits (6 MB a second) whose data
// passes 4 GiB a little after 11 minutes. The samples come from a generated source, as fast as the
// disk takes them; FFmpeg and sox then read every sample back. Writes 4.3 GB: labelled "large",
// and the sanitizer runs leave it out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "convert/extract_audio.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

constexpr std::uint16_t kChannels = 8;
constexpr std::uint32_t kRate = 192000;
constexpr std::uint16_t kBlockAlign = kChannels * 4;
// 699.21875 s: 134,250,000 frames, 4,296,000,000 bytes, just past what 32 bits count.
constexpr MediaTime kLength = 6'992'187'500;
constexpr std::uint64_t kFrames = 134'250'000;
constexpr std::uint64_t kDataBytes = kFrames * kBlockAlign;
static_assert(kDataBytes > 0xFFFFFFFFull);

// The n-th 32-bit sample of the whole stream is n.
class CountingSource final : public AudioSource {
  public:
    PcmFormat GetFormat() const override {
        return {kWaveFormatPcm, kChannels, kRate, kRate * kBlockAlign, kBlockAlign, 32};
    }
    bool Seek(MediaTime /*position*/) override { return true; }
    ReadResult Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) override {
        const std::size_t samples = capacity / kBlockAlign * kChannels;
        for (std::size_t i = 0; i < samples; ++i) {
            const auto value = static_cast<std::uint32_t>(next_++);
            std::memcpy(buffer + 4 * i, &value, 4);  // little-endian machines only, as FFmpeg's
        }
        *filled = samples * 4;
        return ReadResult::Data;
    }

  private:
    std::uint64_t next_ = 0;
};

struct NoProgress final : ConversionObserver {
    void SetProgress(int /*permille*/) override {}
};

// Runs `command` and compares what it writes with the counting samples; returns the samples read.
std::uint64_t CountMatchingSamples(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (pipe == nullptr)
        return 0;
    std::vector<std::uint32_t> chunk(1 << 18);
    std::uint64_t expected = 0;
    std::size_t read = 0;
    while ((read = std::fread(chunk.data(), 4, chunk.size(), pipe)) > 0) {
        for (std::size_t i = 0; i < read; ++i, ++expected) {
            if (chunk[i] != static_cast<std::uint32_t>(expected)) {
                ADD_FAILURE() << command << ": sample " << expected << " is " << chunk[i];
                pclose(pipe);
                return expected;
            }
        }
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return expected;
}

TEST(Rf64LimitTest, DataPastFourGibibytesIsOneRf64FileThatFfmpegAndSoxReadWhole) {
    test::TempDir dir;
    const auto space = std::filesystem::space(dir.path());
    if (space.available < kDataBytes + (1ull << 30))
        GTEST_SKIP() << "needs 5.3 GB free in " << dir.path() << ", has " << space.available;
    const std::string output = dir / "long.wav";
    CountingSource source;
    std::atomic<bool> stop{false};
    NoProgress progress;
    ASSERT_EQ(ExtractAudio(source, {"generated", 0, kLength, output}, stop, progress).result,
              ConversionResult::Done);

    const auto header = test::ReadRf64Header(output);
    EXPECT_TRUE(header.tagsValid);
    EXPECT_EQ(header.riffId, "RF64");
    EXPECT_EQ(header.reservedId, "ds64");
    EXPECT_EQ(header.riffSize, 0xFFFFFFFFu);
    EXPECT_EQ(header.dataSize, 0xFFFFFFFFu);
    EXPECT_EQ(header.riffSize64, kDataBytes + 72);
    EXPECT_EQ(header.dataSize64, kDataBytes);
    EXPECT_EQ(header.sampleCount, kFrames);
    EXPECT_EQ(std::filesystem::file_size(output), 80 + kDataBytes);

    const std::uint64_t samples = kFrames * kChannels;
    EXPECT_EQ(CountMatchingSamples("ffmpeg -nostdin -v error -i '" + output +
                                   "' -c:a pcm_s32le -f s32le -"),
              samples);
    EXPECT_EQ(CountMatchingSamples("sox '" + output + "' -t s32 -"), samples);
}

}  // namespace
}  // namespace tarvex
