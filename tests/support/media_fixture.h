// Test helpers: temporary folders, media generated with the ffmpeg command, WAV files read back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarvex::test {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Runs a program with its arguments (no shell) and returns its exit status, or -1.
int RunProgram(const std::vector<std::string>& argv);

// Runs "ffmpeg -nostdin -v error -y" followed by `args`; fails the test when ffmpeg fails.
void Ffmpeg(const std::vector<std::string>& args);

// Runs "ffmpeg -nostdin -v error -y" followed by `args` and "pipe:1", with its standard output
// in the file `path`: the container is written as to a pipe, without going back to the header.
void FfmpegToPipe(const std::vector<std::string>& args, const std::string& path);

// The tests' film with two audio tracks: 3 s of a 160x120 moving picture (H.264), then stream 1,
// a 440 Hz tone at 44.1 kHz tagged "eng", and stream 2, a 1000 Hz tone at 48 kHz tagged "ger" and
// titled "Commentary". Both FLAC and mono unless said otherwise.
struct TwoTrackFilm {
    std::string firstCodec = "flac";
    int firstChannels = 1;
    int secondChannels = 1;
    // The tracks' dispositions ("0" for none, "default", "hearing_impaired"); empty: the muxer's.
    std::string firstDisposition;
    std::string secondDisposition;
};

// Writes that film to `path`; fails the test when ffmpeg fails.
void MakeTwoTrackFilm(const std::string& path, const TwoTrackFilm& film = {});

// A chapter in milliseconds; an empty title gives a chapter without one.
struct ChapterMark {
    int startMs = 0;
    int endMs = 0;
    std::string title;
};

// Writes to `path` the audio of one ffmpeg input (`input`, e.g. {"-f", "lavfi", "-i", "..."})
// with `chapters`, coded by `output` (e.g. {"-c:a", "flac"}); fails the test when ffmpeg fails.
void MakeChapteredAudio(const std::string& path, const std::vector<ChapterMark>& chapters,
                        const std::vector<std::string>& input,
                        const std::vector<std::string>& output);

// The folder of a batch over the three-hour, three-chapter 8 kHz mono book that was stopped in
// its second chapter: the first file whole, the second valid with at least `secondAtLeast` bytes
// of data and shorter than its chapter, no third file and nothing else.
void ExpectBatchStoppedInSecondChapter(const std::string& folder, std::uint32_t secondAtLeast);

// The whole audio of `path` as interleaved signed 16-bit samples, decoded by the ffmpeg command.
std::vector<std::uint8_t> DecodeWithFfmpeg(const std::string& path);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// Writes a 16-bit PCM WAV of silence whose header states `channels` and `rate` as given, its byte
// rate wrapped to 32 bits as a damaged or hostile file would have it. The ffmpeg command refuses
// to make such files.
void WriteSilentWav(const std::string& path, std::uint32_t channels, std::uint32_t rate,
                    std::uint32_t frames);

// The names in a folder, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// The temporary file (".NAME....part") in `folder` whose name holds `name` has audio that is not
// silence at the start of its data (after a 44-byte header). A conversion's data is written in
// pieces, and with slices not in the order it is decoded: what progress says is converted is not
// yet all in the file, and a stop keeps the data from the start up to the first gap.
bool TemporaryFileHasItsFirstAudio(const std::filesystem::path& folder, const std::string& name);

struct WavFile {
    std::uint32_t riffSize = 0;
    std::uint32_t fmtSize = 0;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint32_t dataSize = 0;
    std::vector<std::uint8_t> data;  // every byte after the 44-byte header
    bool tagsValid = false;          // "RIFF", "WAVE", "fmt " and "data" where they belong
};

// Reads a WAV file written by the converter; fails the test when it is shorter than a header.
WavFile ReadWav(const std::string& path);

// The tone of a 16-bit WAV file's first channel in Hz, from its zero crossings.
double ToneOf(const WavFile& wav);

// Checks that the header is complete and describes exactly the bytes that follow it.
void ExpectConsistentHeader(const WavFile& wav);

// The sizes of a file laid out for RF64 (RIFF, a JUNK or ds64 chunk, fmt, data; EBU Tech 3306).
struct Rf64Header {
    std::string riffId;      // "RF64" once the data outgrew the 32-bit sizes, "RIFF" before
    std::string reservedId;  // "ds64", or "JUNK" while the chunk is unused
    std::uint32_t riffSize = 0;
    std::uint32_t dataSize = 0;
    std::uint64_t riffSize64 = 0;  // the ds64 chunk's
    std::uint64_t dataSize64 = 0;
    std::uint64_t sampleCount = 0;
    std::uint16_t formatTag = 0;
    std::uint16_t blockAlign = 0;
    bool tagsValid = false;  // "WAVE", "fmt " and "data" where they belong
};

// Reads the 80-byte header of such a file; fails the test when the file is shorter.
Rf64Header ReadRf64Header(const std::string& path);

}  // namespace tarvex::test
