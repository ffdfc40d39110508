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
#include "convert/timed_sample_count.h"

struct AVVorbisParseContext;

namespace tarvex {

// The samples each packet of a stream delivers, read from its bytes without decoding, packet after
// packet in the order of the stream.
class PacketSampleCounter {
  public:
    // None where the codec's packet lengths cannot be read without decoding.
    static std::unique_ptr<PacketSampleCounter> For(const AVCodecParameters& parameters);
    ~PacketSampleCounter();
    PacketSampleCounter(const PacketSampleCounter&) = delete;
    PacketSampleCounter& operator=(const PacketSampleCounter&) = delete;

    // The samples the decoder delivers for the next packet; Vorbis delivers nothing for the first
    // packet of a decode, then the overlap of each block with the one before. -1 where the bytes
    // tell nothing.
    std::int64_t Count(const AVPacket& packet);

  private:
    explicit PacketSampleCounter(const AVCodecParameters& parameters)
        : parameters_(parameters) {}
    const AVCodecParameters& parameters_;
    AVVorbisParseContext* vorbis_ = nullptr;
    std::int64_t packets_ = 0;
};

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

    // Counted past stream time `time`, or to the end of the stream.
    bool Covers(std::int64_t time) const;

    // The samples a decode from the start delivers before the first packet of `run`, read after a
    // seek and counted from its first packet, found by the times of both (timed_sample_count.h)
    // where the codec's counts have a quantum (Vorbis); the last packets counted so far stand for
    // the stream's offset, at least the first few hundred of the stream. None where the times do
    // not place it.
    std::optional<std::int64_t> SamplesBeforeRun(const TimedPackets& run,
                                                 const std::atomic<bool>* stop);

    // Held while the index is read or extended: a conversion may run beside another one.
    std::mutex& Lock() { return mutex_; }

  private:
    PacketSampleIndex() = default;
    bool Open(const std::string& path, int streamIndex, const std::atomic<bool>* stop);
    bool CountNext(const std::atomic<bool>* stop);

    std::mutex mutex_;
    std::atomic<bool> stopping_{false};
    FormatContextPtr formatContext_;
    PacketPtr packet_;
    std::unique_ptr<PacketSampleCounter> counter_;
    std::optional<std::int64_t> quantum_;
    int streamIndex_ = -1;
    bool ended_ = false;
    bool broken_ = false;
    std::int64_t samples_ = 0;
    // (packet time, samples before its frame), in the order of the stream.
    std::vector<std::pair<std::int64_t, std::int64_t>> entries_;
};

}  // namespace tarvex
