// The extraction loop and the WAV writer on scripted sources: budget, progress, stop, limits and
// the header after every way the loop can end.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numeric>
#include <thread>

#include "convert/conversion.h"
#include "convert/existing_output.h"
#include "convert/extract_audio.h"
#include "convert/wav_writer.h"
#include "support/media_fixture.h"

namespace tarvex {
namespace {

using test::ReadWav;

PcmFormat Pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    PcmFormat f;
    f.formatTag = kWaveFormatPcm;
    f.channels = channels;
    f.sampleRate = rate;
    f.bitsPerSample = bits;
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.byteRate = rate * f.blockAlign;
    return f;
}

// Delivers `total` bytes of a counting pattern, as full buffers as possible.
class ScriptedSource final : public AudioSource {
  public:
    ScriptedSource(PcmFormat format, std::uint64_t total) : format_(format), left_(total) {}
    PcmFormat GetFormat() const override { return format_; }
    bool Seek(MediaTime position) override {
        seekedTo = position;
        return true;
    }
    ReadResult Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) override {
        *filled = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left_));
        for (std::size_t i = 0; i < *filled; ++i)
            buffer[i] = static_cast<std::uint8_t>(next_++);
        left_ -= *filled;
        return *filled > 0 ? ReadResult::Data : ReadResult::End;
    }
    MediaTime seekedTo = -1;

  private:
    PcmFormat format_;
    std::uint64_t left_;
    std::uint8_t next_ = 0;
};

// Delivers `good` bytes, then fails as a decoder does on damaged data.
class FailingSource final : public AudioSource {
  public:
    explicit FailingSource(std::uint64_t good) : good_(Pcm(2, 44100, 16), good) {}
    PcmFormat GetFormat() const override { return good_.GetFormat(); }
    bool Seek(MediaTime position) override { return good_.Seek(position); }
    ReadResult Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) override {
        const ReadResult result = good_.Read(buffer, capacity, filled);
        return result == ReadResult::End ? ReadResult::Failed : result;
    }
    std::string FailureCause() const override { return "decoder: damaged frame"; }

  private:
    ScriptedSource good_;
};

std::string ReadText(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

struct RecordingObserver final : ConversionObserver {
    void SetProgress(int permille) override {
        progress.push_back(permille);
        if (stopAfterProgress && stop != nullptr)
            stop->store(true);
    }
    std::vector<int> progress;
    bool stopAfterProgress = false;
    std::atomic<bool>* stop = nullptr;
};

class ExtractLoopTest : public testing::Test {
  protected:
    // Runs the loop and keeps the line the user would read about it, if any.
    ConversionResult Extract(AudioSource& source, const ConversionRequest& request,
                             const ExtractionLimits& limits = {}) {
        const ConversionOutcome outcome = ExtractAudio(source, request, stop_, observer_, limits);
        message_ = ConversionMessage(outcome, request);
        return outcome.result;
    }
    ConversionResult Extract(AudioSource& source, MediaTime start, MediaTime end,
                             const ExtractionLimits& limits = {}) {
        return Extract(source, {"in.media", start, end, output_}, limits);
    }
    test::TempDir dir_;
    std::string output_ = dir_ / "out.wav";
    std::atomic<bool> stop_{false};
    RecordingObserver observer_;
    std::string message_;
};

TEST_F(ExtractLoopTest, BudgetCutsTheLastBufferAndProgressNeverReaches1000) {
    ScriptedSource source(Pcm(1, 8000, 16), 1'000'000);  // 16000 bytes per second
    ASSERT_EQ(Extract(source, 5 * kUnitsPerSecond, 6 * kUnitsPerSecond), ConversionResult::Done);

    EXPECT_EQ(source.seekedTo, 5 * kUnitsPerSecond);
    const auto wav = ReadWav(output_);
    test::ExpectConsistentHeader(wav);
    EXPECT_EQ(wav.dataSize, 16000u);  // three whole buffers and 1000 bytes of the fourth
    EXPECT_EQ(observer_.progress, (std::vector<int>{312, 625, 937}));
    EXPECT_EQ(message_, "");
    for (std::size_t i = 0; i < wav.data.size(); ++i)
        ASSERT_EQ(wav.data[i], i % 256);
}

TEST_F(ExtractLoopTest, DataEndsAtTheLastWholeFrameOfTheBudget) {
    PcmFormat zeroRate = Pcm(2, 44100, 16);
    zeroRate.byteRate = 0;
    struct Case {
        const char* name;
        PcmFormat format;
        MediaTime start, end;
        std::uint32_t expectedData;
    };
    const Case cases[] = {
        {"a millisecond of 48 kHz mono is 48 frames", Pcm(1, 48000, 16), 100'000'000, 100'010'000,
         96},
        {"a second of 44.1 kHz stereo", Pcm(2, 44100, 16), 0, kUnitsPerSecond, 176400},
        {"57.6 bytes of six channels: four frames", Pcm(6, 48000, 16), 0, 1000, 48},
        {"8-bit mono ends on the budget's byte", Pcm(1, 11025, 8), 0, 12345, 13},
        {"range shorter than one byte", Pcm(2, 44100, 16), 0, 1, 0},
        {"format without average bytes", zeroRate, 0, 3600 * kUnitsPerSecond, 0},
        {"end before the start", Pcm(2, 44100, 16), 2 * kUnitsPerSecond, kUnitsPerSecond, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.format, 1'000'000);
        ASSERT_EQ(Extract(source, c.start, c.end), ConversionResult::Done);
        const auto wav = ReadWav(output_);
        test::ExpectConsistentHeader(wav);
        EXPECT_EQ(wav.dataSize, c.expectedData);
        EXPECT_EQ(wav.avgBytesPerSec, c.format.byteRate);
        for (std::size_t i = 0; i < wav.data.size(); ++i)
            ASSERT_EQ(wav.data[i], i % 256);
    }
}

TEST_F(ExtractLoopTest, StopRequestFinishesTheBufferInHandAndLeavesValidFile) {
    ScriptedSource source(Pcm(2, 44100, 16), 10'000'000);
    observer_.stop = &stop_;
    observer_.stopAfterProgress = true;
    ASSERT_EQ(Extract(source, 0, 3600 * kUnitsPerSecond), ConversionResult::Stopped);

    const auto wav = ReadWav(output_);
    test::ExpectConsistentHeader(wav);
    EXPECT_EQ(wav.dataSize, 2 * 5000u);  // stop seen after the second buffer
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(observer_.progress.size(), 1u);
}

TEST_F(ExtractLoopTest, EndOfStreamFinishesHeaderWithTheStreamsFormat) {
    struct Case {
        const char* name;
        PcmFormat format;
        std::uint64_t bytes;
        std::uint32_t expectedData;
    };
    const Case cases[] = {
        {"ends at once", Pcm(1, 48000, 16), 0, 0},
        {"8-bit mono of odd size, no pad byte", Pcm(1, 11025, 8), 4999, 4999},
        {"six channels, buffers of whole frames", Pcm(6, 48000, 16), 12000, 12000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(c.format, c.bytes);
        ASSERT_EQ(Extract(source, 0, 3600 * kUnitsPerSecond), ConversionResult::Done);
        const auto wav = ReadWav(output_);
        test::ExpectConsistentHeader(wav);
        EXPECT_EQ(wav.dataSize, c.expectedData);
        EXPECT_EQ(std::filesystem::file_size(output_), 44 + c.expectedData);
        EXPECT_EQ(wav.formatTag, kWaveFormatPcm);
        EXPECT_EQ(wav.channels, c.format.channels);
        EXPECT_EQ(wav.sampleRate, c.format.sampleRate);
        EXPECT_EQ(wav.avgBytesPerSec, c.format.byteRate);
        EXPECT_EQ(wav.blockAlign, c.format.blockAlign);
        EXPECT_EQ(wav.bitsPerSample, c.format.bitsPerSample);
    }
}

// Without an end the length is not known when the header is written: the file stops at the limit.
TEST_F(ExtractLoopTest, SizeLimitStopsAtLastWholeFrameAndReportsIt) {
    ScriptedSource source(Pcm(2, 44100, 16), 1'000'000);
    ASSERT_EQ(Extract(source, {"in.media", 0, std::nullopt, output_}, {12'345}),
              ConversionResult::SizeLimitReached);
    const auto wav = ReadWav(output_);
    test::ExpectConsistentHeader(wav);
    EXPECT_EQ(wav.dataSize, 12'344u);
    EXPECT_EQ(message_.rfind(output_ + " reached the largest size", 0), 0u) << message_;
    // Where to continue from: 12344 bytes of 176400 a second.
    EXPECT_NE(message_.find("(4 GB) at 00:00:00.0699773 of the source"), std::string::npos)
        << message_;
    EXPECT_FALSE(IsFailure(ConversionResult::SizeLimitReached));
}

// A range whose data will not fit the 32-bit sizes is written as RF64 (the limit is lowered here;
// the RF64 test at the real limit writes 4 GiB). One that ends short of the limit after all
// stays a RIFF file, its reserved chunk left as JUNK. FFmpeg reads every byte of both.
TEST_F(ExtractLoopTest, DataBeyondTheLimitOfAKnownLengthIsWrittenAsRf64) {
    struct Case {
        std::uint64_t delivered;
        const char* riffId;
        const char* reservedId;
    };
    for (const Case& c : {Case{1'000'000, "RF64", "ds64"}, Case{10'000, "RIFF", "JUNK"}}) {
        SCOPED_TRACE(c.riffId);
        ScriptedSource source(Pcm(2, 44100, 16), c.delivered);
        ASSERT_EQ(Extract(source, 0, 3600 * kUnitsPerSecond, {12'345}), ConversionResult::Done);
        const auto header = test::ReadRf64Header(output_);
        EXPECT_TRUE(header.tagsValid);
        EXPECT_EQ(header.riffId, c.riffId);
        EXPECT_EQ(header.reservedId, c.reservedId);
        EXPECT_EQ(header.formatTag, kWaveFormatPcm);
        EXPECT_EQ(header.blockAlign, 4);
        if (header.riffId == "RF64") {
            EXPECT_EQ(header.riffSize, 0xFFFFFFFFu);
            EXPECT_EQ(header.dataSize, 0xFFFFFFFFu);
            EXPECT_EQ(header.riffSize64, c.delivered + 72);
            EXPECT_EQ(header.dataSize64, c.delivered);
            EXPECT_EQ(header.sampleCount, c.delivered / 4);
        } else {
            EXPECT_EQ(header.riffSize, c.delivered + 72);
            EXPECT_EQ(header.dataSize, c.delivered);
        }
        EXPECT_EQ(std::filesystem::file_size(output_), 80 + c.delivered);
        const auto decoded = test::DecodeWithFfmpeg(output_);
        ASSERT_EQ(decoded.size(), c.delivered);
        for (std::size_t i = 0; i < decoded.size(); ++i)
            ASSERT_EQ(decoded[i], i % 256);
    }
}

// The length an RF64 file holds is read from its ds64 chunk: two hours of 48 kHz 24-bit 5.1
// (6.2 GB, a sparse file here) are two hours, not the 4 GiB its 32-bit sizes say.
TEST_F(ExtractLoopTest, LengthOfAnRf64FileComesFromItsDs64Chunk) {
    constexpr std::uint64_t kByteRate = 48000 * 18;
    constexpr std::uint64_t kDataBytes = 7200 * kByteRate;
    const auto le = [](std::string& out, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    std::string header = "RF64";
    le(header, 0xFFFFFFFF, 4);
    header += "WAVEds64";
    le(header, 28, 4);
    le(header, kDataBytes + 72, 8);
    le(header, kDataBytes, 8);
    le(header, kDataBytes / 18, 8);
    le(header, 0, 4);
    header += "fmt ";
    le(header, 16, 4);
    le(header, 1, 2);
    le(header, 6, 2);
    le(header, 48000, 4);
    le(header, kByteRate, 4);
    le(header, 18, 2);
    le(header, 24, 2);
    header += "data";
    le(header, 0xFFFFFFFF, 4);
    std::ofstream(output_, std::ios::binary) << header;
    std::filesystem::resize_file(output_, header.size() + kDataBytes);
    const std::optional<double> seconds = WavFileSeconds(output_);
    ASSERT_TRUE(seconds.has_value());
    EXPECT_DOUBLE_EQ(*seconds, 7200.0);
}

TEST_F(ExtractLoopTest, OutputFailuresAreReported) {
    struct Case {
        const char* name;
        std::string path;
        ConversionResult result;
        std::string message;
    };
    const Case cases[] = {
        {"folder does not exist", dir_ / "missing/out.wav", ConversionResult::CannotCreateOutput,
         "Can not open " + (dir_ / "missing/out.wav") + "\nNo such file or directory"},
        {"device is full", "/dev/full", ConversionResult::CannotWriteOutput,
         "Can not write /dev/full\nNo space left on device"},
        {"control characters in the name are shown escaped", dir_ / "new\nline\x1b/out.wav",
         ConversionResult::CannotCreateOutput,
         "Can not open " + (dir_ / "new\\nline\\x1b/out.wav") + "\nNo such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedSource source(Pcm(2, 44100, 16), 100'000);
        EXPECT_EQ(Extract(source, {"in", 0, 10 * kUnitsPerSecond, c.path}), c.result);
        EXPECT_EQ(message_, c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// A full disk, a decoder failure, a format the header cannot hold and a stop before the start:
// the old output stays exactly as it was and nothing else is left beside it. (Where the output
// has to be written in place, the command-line tests show what a full disk leaves.)
TEST_F(ExtractLoopTest, FailuresKeepTheOldOutput) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<AudioSource>()> source;
        rlim_t fileSizeLimit;  // RLIM_INFINITY: none
        bool stopAtStart;
        ConversionResult result;
        std::string message;
    };
    PcmFormat tooFast = Pcm(2, 44100, 16);
    tooFast.sampleRate = 1'073'741'825;  // x 4 bytes needs 33 bits
    PcmFormat tooWide = Pcm(2, 44100, 16);
    tooWide.channels = 40'000;  // x 2 bytes needs 17 bits
    const auto scripted = [](PcmFormat format, std::uint64_t bytes = 1'000'000) {
        return [format, bytes] { return std::make_unique<ScriptedSource>(format, bytes); };
    };
    // The writer's buffer holds 1 MB: the first disk fills in an append, the second at the finish.
    const Case cases[] = {
        {"disk full while appending", scripted(Pcm(1, 8000, 16), 10'000'000), 1'500'000, false,
         ConversionResult::CannotWriteOutput, "Can not write " + output_ + "\nFile too large"},
        {"disk full at the finish", scripted(Pcm(1, 8000, 16), 12'000), 10'000, false,
         ConversionResult::CannotWriteOutput, "Can not write " + output_ + "\nFile too large"},
        {"decoder fails after some audio", [] { return std::make_unique<FailingSource>(20'000); },
         RLIM_INFINITY, false, ConversionResult::DecodeFailed,
         "Can not decode the audio of in.media: decoder: damaged frame"},
        {"byte rate beyond 32 bits", scripted(tooFast), RLIM_INFINITY, false,
         ConversionResult::FormatNotWavable,
         "The audio of in.media cannot be written as WAV: 1073741825 Hz, 2 channels of 16 "
         "bits make 4294967300 bytes a second, more than a WAV header can state"},
        {"sample frame beyond 16 bits", scripted(tooWide), RLIM_INFINITY, false,
         ConversionResult::FormatNotWavable,
         "The audio of in.media cannot be written as WAV: 44100 Hz, 40000 channels of 16 "
         "bits make sample frames larger than a WAV header can state"},
        {"stopped before the start", scripted(Pcm(1, 8000, 16)), RLIM_INFINITY, true,
         ConversionResult::StoppedBeforeOutput, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(output_) << "precious";
        stop_.store(c.stopAtStart);
        const auto source = c.source();
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = c.fileSizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        const ConversionResult result = Extract(*source, 0, 3600 * kUnitsPerSecond);
        setrlimit(RLIMIT_FSIZE, &old);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(IsFailure(result), !c.stopAtStart);
        EXPECT_EQ(message_, c.message);
        EXPECT_EQ(ReadText(output_), "precious");
        EXPECT_EQ(test::FolderEntries(dir_.path()), std::vector<std::string>{"out.wav"});
    }
}

TEST_F(ExtractLoopTest, LargestByteRateTheHeaderCanStateIsWritten) {
    ScriptedSource source(Pcm(2, 1'073'741'823, 16), 12'000);  // 4294967292 bytes a second
    // A millisecond: a whole second of it would be longer than the 32-bit sizes hold.
    ASSERT_EQ(Extract(source, 0, kUnitsPerSecond / 1000), ConversionResult::Done);
    const auto wav = ReadWav(output_);
    test::ExpectConsistentHeader(wav);
    EXPECT_EQ(wav.avgBytesPerSec, 4'294'967'292u);
    EXPECT_EQ(wav.dataSize, 12'000u);
}

// The finished file takes the output's place: through a symbolic link into the file it names,
// with the old file's permissions, and without anything left beside it.
TEST_F(ExtractLoopTest, FinishedFileReplacesTheOutput) {
    std::filesystem::create_directories(dir_ / "music");
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string output;   // the path given
        std::string written;  // where the audio must end up
        std::filesystem::perms mode;
    };
    using std::filesystem::perms;
    const auto mode = [](const std::string& path) {
        return std::filesystem::status(path).permissions() & perms::all;
    };
    const perms created = perms::owner_read | perms::owner_write | perms::group_read |
                          perms::others_read;  // 0666 less the umask of 022 set below
    const Case cases[] = {
        {"new file", [] {}, dir_ / "new.wav", dir_ / "new.wav", created},
        {"existing file keeps its mode",
         [&] {
             std::ofstream(dir_ / "old.wav") << "precious";
             std::filesystem::permissions(dir_ / "old.wav", perms::owner_read | perms::owner_write);
         },
         dir_ / "old.wav", dir_ / "old.wav", perms::owner_read | perms::owner_write},
        {"relative link to an existing file",
         [&] {
             std::ofstream(dir_ / "music/song.wav") << "precious";
             std::filesystem::create_symlink("music/song.wav", dir_ / "link.wav");
         },
         dir_ / "link.wav", dir_ / "music/song.wav", created},
        {"link to a file not there yet",
         [&] { std::filesystem::create_symlink(dir_ / "music/later.wav", dir_ / "dangling.wav"); },
         dir_ / "dangling.wav", dir_ / "music/later.wav", created},
    };
    const mode_t oldMask = umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        ScriptedSource source(Pcm(1, 8000, 16), 12'000);
        ASSERT_EQ(Extract(source, {"in", 0, kUnitsPerSecond, c.output}), ConversionResult::Done);
        EXPECT_EQ(message_, "");
        const auto wav = ReadWav(c.written);
        test::ExpectConsistentHeader(wav);
        EXPECT_EQ(wav.dataSize, 12'000u);
        EXPECT_EQ(mode(c.written), c.mode);
        if (c.output != c.written) {
            EXPECT_TRUE(std::filesystem::is_symlink(c.output)) << "the link stays a link";
        }
    }
    umask(oldMask);
    // Nothing but the outputs, the links and the folder.
    EXPECT_EQ(
        test::FolderEntries(dir_.path()),
        (std::vector<std::string>{"dangling.wav", "link.wav", "music", "new.wav", "old.wav"}));
    EXPECT_EQ(test::FolderEntries(dir_ / "music"),
              (std::vector<std::string>{"later.wav", "song.wav"}));
}

// Another user must never read the new audio through the temporary file: it is the user's alone
// while it is written, whatever the old output's mode, and gets that mode only when finished.
TEST_F(ExtractLoopTest, TemporaryFileIsPrivateUntilFinished) {
    // Looks at the temporary files beside the output at every read.
    class WatchingSource final : public AudioSource {
      public:
        WatchingSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
        PcmFormat GetFormat() const override { return inner_.GetFormat(); }
        bool Seek(MediaTime position) override { return inner_.Seek(position); }
        ReadResult Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) override {
            for (const auto& name : test::FolderEntries(folder_)) {
                struct stat file {};
                if (name.ends_with(".part") && stat((folder_ / name).c_str(), &file) == 0)
                    modes.push_back(file.st_mode & 07777);
            }
            return inner_.Read(buffer, capacity, filled);
        }
        std::vector<mode_t> modes;

      private:
        std::filesystem::path folder_;
        ScriptedSource inner_{Pcm(1, 8000, 16), 50'000};
    };
    const mode_t oldMask = umask(0);
    for (const mode_t oldMode : {0600, 0644, 0664}) {
        SCOPED_TRACE(oldMode);
        std::ofstream(output_) << "precious";
        ASSERT_EQ(chmod(output_.c_str(), oldMode), 0);
        WatchingSource source(dir_.path());
        ASSERT_EQ(Extract(source, 0, 10 * kUnitsPerSecond), ConversionResult::Done);
        ASSERT_GE(source.modes.size(), 10u);
        for (const mode_t mode : source.modes)
            ASSERT_EQ(mode, 0600u);
        struct stat finished {};
        ASSERT_EQ(stat(output_.c_str(), &finished), 0);
        EXPECT_EQ(finished.st_mode & 07777, oldMode);
    }
    umask(oldMask);
}

// A pipe cannot be gone back in: the header is written once, with the range's size (silence makes
// up for audio that ends early), as RF64 with the sizes in its ds64 chunk beyond the limit, and
// with the sizes unknown when the run has no end.
TEST_F(ExtractLoopTest, PipeGetsOneHeaderWithTheRangesSizeOrSizesUnknown) {
    struct Case {
        const char* name;
        std::uint64_t sourceBytes;
        std::optional<MediaTime> end;
        ExtractionLimits limits;
        std::uint32_t headerSize;  // data size in the 32-bit field
        std::uint64_t audioBytes;  // of the source's pattern
        std::uint64_t totalBytes;  // after the header
        bool rf64;
    };
    const Case cases[] = {
        {"the range in full", 100'000, 2 * kUnitsPerSecond, {}, 32'000, 32'000, 32'000, false},
        {"audio ends early: silence to the stated size",
         10'000,
         2 * kUnitsPerSecond,
         {},
         32'000,
         10'000,
         32'000,
         false},
        {"beyond the limit: RF64, nothing cut",
         100'000,
         2 * kUnitsPerSecond,
         {20'000},
         0xFFFFFFFF,
         32'000,
         32'000,
         true},
        {"no end: unknown sizes", 50'000, std::nullopt, {}, 0xFFFFFFFF, 50'000, 50'000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::vector<std::uint8_t> received;
        std::thread reader([&] {
            std::uint8_t chunk[4096];
            for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
                received.insert(received.end(), chunk, chunk + n);
        });
        ScriptedSource source(Pcm(1, 8000, 16), c.sourceBytes);  // 16000 bytes a second
        ConversionRequest request{"in", 0, c.end, "pipe"};
        request.outputDescriptor = ends[1];
        const ConversionResult result = Extract(source, request, c.limits);
        close(ends[1]);
        reader.join();
        close(ends[0]);
        EXPECT_EQ(result, ConversionResult::Done) << message_;
        const std::size_t headerBytes = c.rf64 ? kRf64HeaderSize : kWavHeaderSize;
        ASSERT_EQ(received.size(), headerBytes + c.totalBytes);
        const auto le32 = [&](std::size_t at) {
            return std::uint32_t(received[at]) | std::uint32_t(received[at + 1]) << 8 |
                   std::uint32_t(received[at + 2]) << 16 | std::uint32_t(received[at + 3]) << 24;
        };
        const std::size_t fmt = headerBytes - 24;  // the fmt body, then the data chunk's id
        EXPECT_EQ(std::string(received.begin(), received.begin() + 4), c.rf64 ? "RF64" : "RIFF");
        EXPECT_EQ(le32(headerBytes - 4), c.headerSize);
        EXPECT_EQ(le32(4), c.headerSize == 0xFFFFFFFF ? 0xFFFFFFFF : c.headerSize + 36);
        EXPECT_EQ(le32(fmt + 4), 8000u);  // the stream's format, not the template's
        if (c.rf64) {
            EXPECT_EQ(std::string(received.begin() + 12, received.begin() + 16), "ds64");
            EXPECT_EQ(le32(28) | std::uint64_t(le32(32)) << 32, c.totalBytes);       // data size
            EXPECT_EQ(le32(20) | std::uint64_t(le32(24)) << 32, c.totalBytes + 72);  // RIFF size
        }
        for (std::size_t i = 0; i < c.totalBytes; ++i)
            ASSERT_EQ(received[headerBytes + i], i < c.audioBytes ? i % 256 : 0) << i;
    }
}

TEST(ExtractArithmetic, RangeBytes) {
    struct Case {
        MediaTime start, end;
        PcmFormat format;
        std::uint64_t bytes;
    };
    const Case cases[] = {
        {0, 10 * kUnitsPerSecond, Pcm(2, 44100, 16), 1'764'000},
        {25'000'000, 70'000'000, Pcm(1, 44100, 16), 396'900},
        {0, 1, Pcm(2, 44100, 16), 0},  // within the first sample
        // 1.00001 s to 2.00001 s: frames 44100 (44100.44) to 88200 (88200.44)
        {10'000'100, 20'000'100, Pcm(2, 44100, 16), 176'400},
        // 0.99999 s to 1.99999 s: frames 44099 (44099.56) to 88199 (88199.56)
        {9'999'900, 19'999'900, Pcm(2, 44100, 16), 176'400},
        {10 * kUnitsPerSecond, 0, Pcm(2, 44100, 16), 0},                 // a reversed range
        {-5 * kUnitsPerSecond, kUnitsPerSecond, Pcm(1, 8000, 8), 8000},  // counted from 0
        {0, 36'000'000'000'000, Pcm(8, 48000, 32), 5'529'600'000'000},   // 1000 hours of 8 x 48 kHz
        {0, INT64_MAX, Pcm(2, 1'073'741'823, 16), UINT64_MAX},  // saturates instead of overflowing
    };
    for (const auto& c : cases)
        EXPECT_EQ(RangeBytes(c.start, c.end, c.format), c.bytes) << c.start << ".." << c.end;
    // Ranges that share a mark join: the frames of [a, b) and [b, c) are those of [a, c).
    const PcmFormat format = Pcm(2, 44100, 16);
    for (const MediaTime b : {12'345'678, 10'000'100, 9'999'900, 33'333'333}) {
        EXPECT_EQ(RangeBytes(1'111'111, b, format) + RangeBytes(b, 55'555'555, format),
                  RangeBytes(1'111'111, 55'555'555, format));
    }
}

TEST(ExtractArithmetic, PermilleAndBufferCapacity) {
    EXPECT_EQ(ComputePermille(5000, 16000), 312);
    EXPECT_EQ(ComputePermille(15999, 16000), 999);
    EXPECT_EQ(ComputePermille(3'000'000'000u, 4'000'000'000), 750);  // above 2^31
    EXPECT_EQ(ComputePermille(4'294'967'295u, 4'294'967'296), 999);
    EXPECT_EQ(ComputePermille(20000, 16000), 1000);

    EXPECT_EQ(BufferCapacity(4), 5000u);
    EXPECT_EQ(BufferCapacity(6), 4998u);
    EXPECT_EQ(BufferCapacity(12), 4992u);
    EXPECT_EQ(BufferCapacity(1), 5000u);
    EXPECT_EQ(BufferCapacity(0), 5000u);
}

}  // namespace
}  // namespace tarvex
