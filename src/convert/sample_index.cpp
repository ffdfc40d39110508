/*
 * Counts how many samples come before each packet of an audio stream by reading packets without
 * decoding them, and keeps the indexes of recently used files. An index grows on demand:
 * CoverUntil and SamplesBeforeRun read on through CountNext, which has a PacketSampleCounter
 * measure each packet and appends its timestamp with the samples counted so far. SamplesBefore
 * only searches what has been read, so CoverUntil has to come first. Timestamps must rise
 * strictly; the first that does not marks the index as broken for good.
 */
#include "convert/sample_index.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <list>
#include <system_error>
#include <tuple>

extern "C" {
#include <libavcodec/vorbis_parser.h>
}

namespace tarvex {
namespace {

// What names an indexed file: a changed file is indexed anew.
struct FileKey {
    std::string path;
    int streamIndex = -1;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified;

    bool operator==(const FileKey& other) const {
        return std::tie(path, streamIndex, size, modified) ==
               std::tie(other.path, other.streamIndex, other.size, other.modified);
    }
};

// Enough for a file open in the window and one converted beside it.
constexpr std::size_t kFilesKept = 2;

// Guards g_cache for the lookup and the insertion, but is not held while a file is opened, which
// may take long.
std::mutex g_cacheMutex;
// Most recently used first.
std::list<std::pair<FileKey, std::shared_ptr<PacketSampleIndex>>> g_cache;

}  // namespace

std::shared_ptr<PacketSampleIndex> PacketSampleIndex::For(const std::string& path, int streamIndex,
                                                          const std::atomic<bool>* stop) {
    // The modification time is asked for only when the size was found, because a successful second
    // call would clear the first one's error.
    std::error_code error;
    FileKey key{path, streamIndex, std::filesystem::file_size(path, error), {}};
    if (!error)
        key.modified = std::filesystem::last_write_time(path, error);
    if (error)
        return nullptr;
    {
        const std::lock_guard lock(g_cacheMutex);
        const auto found = std::find_if(g_cache.begin(), g_cache.end(),
                                        [&key](const auto& entry) { return entry.first == key; });
        if (found != g_cache.end()) {
            // Moves the entry to the front without copying it; the iterator stays valid, so the
            // next line can still use it.
            g_cache.splice(g_cache.begin(), g_cache, found);
            return found->second;
        }
    }
    std::shared_ptr<PacketSampleIndex> index(new PacketSampleIndex);
    if (!index->Open(path, streamIndex, stop))
        return nullptr;
    const std::lock_guard lock(g_cacheMutex);
    g_cache.emplace_front(std::move(key), index);
    // A third file pushes out the one unused for longest. Callers that still hold its index keep
    // it alive through their shared pointer.
    if (g_cache.size() > kFilesKept)
        g_cache.pop_back();
    return index;
}

// Null when packet lengths cannot be had without decoding. Vorbis gets a parser set up from the
// headers in the extradata. Other codecs are asked for the duration of a trial packet of
// block_align bytes, or 4096 where that is not set; only whether the answer is positive matters
// here.
std::unique_ptr<PacketSampleCounter> PacketSampleCounter::For(
    const AVCodecParameters& parameters) {
    std::unique_ptr<PacketSampleCounter> counter(new PacketSampleCounter(parameters));
    if (parameters.codec_id == AV_CODEC_ID_VORBIS) {
        counter->vorbis_ = av_vorbis_parse_init(parameters.extradata, parameters.extradata_size);
        if (counter->vorbis_ == nullptr)
            return nullptr;
    } else if (av_get_audio_frame_duration2(
                   const_cast<AVCodecParameters*>(&parameters),
                   parameters.block_align > 0 ? parameters.block_align : 4096) <= 0) {
        return nullptr;  // the length of a packet is not known without decoding it
    }
    return counter;
}

PacketSampleCounter::~PacketSampleCounter() {
    av_vorbis_parse_free(&vorbis_);
}

// Packets must come in stream order, since the length of a Vorbis packet depends on the block size
// of the one before. The first Vorbis packet has nothing to overlap with and delivers no samples,
// but it is still parsed so that the parser knows its block size for the next. Header packets
// count as 0, and a packet that cannot be parsed gives -1.
std::int64_t PacketSampleCounter::Count(const AVPacket& packet) {
    const bool first = packets_++ == 0;
    if (vorbis_ != nullptr) {
        int flags = 0;
        const int samples = av_vorbis_parse_frame_flags(vorbis_, packet.data, packet.size, &flags);
        if (samples < 0)
            return -1;
        return first || (flags & VORBIS_FLAG_HEADER) != 0 ? 0 : samples;
    }
    return av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(&parameters_),
                                        packet.size);
}

PacketSampleIndex::~PacketSampleIndex() = default;

bool PacketSampleIndex::Open(const std::string& path, int streamIndex,
                             const std::atomic<bool>* stop) {
    // The file stays open for later conversions, whose stop flags are other ones: the reads
    // watch the index's own flag, which each reading sets from the caller's.
    stopping_.store(stop != nullptr && stop->load());
    if (OpenInput(path, formatContext_, &stopping_) < 0)
        return false;
    AVFormatContext& fc = *formatContext_;
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= fc.nb_streams)
        return false;
    const AVCodecParameters& parameters = *fc.streams[streamIndex]->codecpar;
    counter_ = PacketSampleCounter::For(parameters);
    if (!counter_)
        return false;
    // Stays unset for other codecs, for which SamplesBeforeRun then answers nothing.
    if (parameters.codec_id == AV_CODEC_ID_VORBIS)
        quantum_ = VorbisQuantum(parameters.extradata, parameters.extradata_size);
    // Lets the demuxer skip the packets of other streams where it can; CountNext still passes over
    // those that arrive.
    for (unsigned i = 0; i < fc.nb_streams; ++i)
        fc.streams[i]->discard =
            static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    streamIndex_ = streamIndex;
    packet_.reset(av_packet_alloc());
    return packet_ != nullptr;
}

// Reads on to the next packet of the stream and counts it; false at the end, on a stop, or where
// the stream cannot be counted.
bool PacketSampleIndex::CountNext(const std::atomic<bool>* stop) {
    if (broken_ || ended_)
        return false;
    AVFormatContext& fc = *formatContext_;
    for (;;) {
        // Set anew before each read, which also clears a stop left by an earlier caller.
        stopping_.store(stop != nullptr && stop->load());
        if (av_read_frame(&fc, packet_.get()) < 0) {
            // A failed read counts as the end of the stream unless the caller's stop is set; after
            // a stop the index stays open to further reading.
            ended_ = stop == nullptr || !stop->load();
            return false;
        }
        if (packet_->stream_index == streamIndex_)
            break;
        av_packet_unref(packet_.get());
    }
    const std::int64_t at = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
    const std::int64_t samples = counter_->Count(*packet_);
    av_packet_unref(packet_.get());
    // Without a timestamp, a length or a strictly later time than the last entry's, the packet
    // cannot be placed, and the binary search in SamplesBefore would no longer hold.
    if (at == AV_NOPTS_VALUE || samples < 0 ||
        (!entries_.empty() && at <= entries_.back().first)) {
        broken_ = true;
        return false;
    }
    // The total is stored before this packet is added to it: three packets of 1024 samples get 0,
    // 1024 and 2048, and leave samples_ at 3072.
    entries_.emplace_back(at, samples_);
    samples_ += samples;
    return true;
}

// False when a stop comes before the time is reached, or when the index is broken, even if the
// time lies among the entries already counted.
bool PacketSampleIndex::CoverUntil(std::int64_t time, const std::atomic<bool>* stop) {
    while (!Covers(time) && CountNext(stop)) {
    }
    return !broken_ && Covers(time);
}

// The last entry must be later than the time, not equal to it. Once the stream has ended, any time
// counts as covered, though SamplesBefore may still find no packet there.
bool PacketSampleIndex::Covers(std::int64_t time) const {
    return ended_ || (!entries_.empty() && entries_.back().first > time);
}

std::optional<std::int64_t> PacketSampleIndex::SamplesBeforeRun(const TimedPackets& run,
                                                                const std::atomic<bool>* stop) {
    // A few seconds of Vorbis: enough for the offset to be narrowed to a sample or two.
    constexpr std::size_t kOffsetPackets = 256;
    if (!quantum_)
        return std::nullopt;
    // Reads up to 257 entries, the first and 256 more; a shorter stream makes do with what it has.
    while (entries_.size() <= kOffsetPackets && CountNext(stop)) {
    }
    // The first packet delivers nothing: its count says nothing of the offset.
    if (broken_ || entries_.size() < 2)
        return std::nullopt;
    // Takes the last 256 entries, or all but the first when there are fewer: of 100 entries, the
    // last 99. The first is therefore never among them.
    const auto from = entries_.end() - static_cast<std::ptrdiff_t>(
                                           std::min(entries_.size() - 1, kOffsetPackets));
    const TimedPackets counted(from, entries_.end());
    const AVStream& stream = *formatContext_->streams[streamIndex_];
    return tarvex::SamplesBeforeRun(counted, run, stream.time_base, stream.codecpar->sample_rate,
                                    *quantum_, entries_[1].second);
}

// Answers only for a time that is exactly a packet's timestamp; one between two packets, or beyond
// what has been read, gives nothing.
std::optional<std::int64_t> PacketSampleIndex::SamplesBefore(std::int64_t time) const {
    const auto found =
        std::lower_bound(entries_.begin(), entries_.end(), time,
                         [](const auto& entry, std::int64_t t) { return entry.first < t; });
    if (found == entries_.end() || found->first != time)
        return std::nullopt;
    return found->second;
}

}  // namespace tarvex
