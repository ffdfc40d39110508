// Sample counts of an audio stream's packets, read without decoding, kept per file: where a
// codec's frames vary in length (Vorbis) and the container's times are coarser than a sample
// (Matroska's milliseconds), a packet's time alone cannot name its first sample, but the count
// of the samples before it can.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/ffmpeg_input.h"

struct AVVorbisParseContext;

namespace tarvex {

class PacketSampleIndex {
  public:
    // The index of stream `streamIndex` of `path`: the one kept from an earlier range of the same
    // unchanged file, or a new one. Null when the codec's packet lengths cannot be read without
    // decoding. The last few files stay indexed while the program runs, so a second range of a
    // file open in the window costs no reading of what the first one counted.
    static std::shared_ptr<PacketSampleIndex> For(const std::string& path, int streamIndex,
                                                  const std::atomic<bool>* stop);

    ~PacketSampleIndex();
    PacketSampleIndex(const PacketSampleIndex&) = delete;
    PacketSampleIndex& operator=(const PacketSampleIndex&) = delete;

    // Counts on until a packet after stream time `time` is counted or the stream ends. False when
    // the file could not be read, its packet times do not rise, or `stop` was set.
    bool CoverUntil(std::int64_t time, const std::atomic<bool>* stop);

    // The samples a decode from the start delivers before the frame of the packet at stream time
    // `time`; none when no packet counted so far has that time.
    std::optional<std::int64_t> SamplesBefore(std::int64_t time) const;

    // Held while the index is read or extended: a conversion may run beside another one.
    std::mutex& Lock() { return mutex_; }

  private:
    PacketSampleIndex() = default;
    bool Open(const std::string& path, int streamIndex, const std::atomic<bool>* stop);
    std::int64_t PacketSamples(const AVPacket& packet);

    std::mutex mutex_;
    FormatContextPtr formatContext_;
    PacketPtr packet_;
    AVVorbisParseContext* vorbis_ = nullptr;
    int streamIndex_ = -1;
    bool ended_ = false;
    bool broken_ = false;
    std::int64_t packets_ = 0;
    std::int64_t samples_ = 0;
    // (packet time, samples before its frame), in the order of the stream.
    std::vector<std::pair<std::int64_t, std::int64_t>> entries_;
};

}  // namespace tarvex
