/*
 * Builds a table of packet times and running sample counts by reading packets without decoding
 * them, and shares it through a small process-wide cache. For finds or opens an index, CoverUntil
 * extends it from where the last call stopped, and SamplesBefore looks up an exact packet time.
 * The counts depend on reading the stream once, in order, from its start. The cache has its own
 * mutex, apart from the one in each index that callers hold while using it.
 */
#include "convert/sample_index.h"

#include <algorithm>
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

std::mutex g_cacheMutex;
std::list<std::pair<FileKey, std::shared_ptr<PacketSampleIndex>>> g_cache;

}  // namespace

std::shared_ptr<PacketSampleIndex> PacketSampleIndex::For(const std::string& path, int streamIndex,
                                                          const std::atomic<bool>* stop) {
    std::error_code error;
    FileKey key{path, streamIndex, std::filesystem::file_size(path, error), {}};
    // Asked only after the size succeeded, because a successful second call would clear the first
    // one's error.
    if (!error)
        key.modified = std::filesystem::last_write_time(path, error);
    if (error)
        return nullptr;
    {
        const std::lock_guard lock(g_cacheMutex);
        const auto found = std::find_if(g_cache.begin(), g_cache.end(),
                                        [&key](const auto& entry) { return entry.first == key; });
        if (found != g_cache.end()) {
            // Moves the hit to the front, so the entry dropped from the back is the one unused for
            // longest; splicing leaves the iterator valid.
            g_cache.splice(g_cache.begin(), g_cache, found);
            return found->second;
        }
    }
    // Opened with the cache unlocked, so a slow file does not hold up lookups of others.
    std::shared_ptr<PacketSampleIndex> index(new PacketSampleIndex);
    if (!index->Open(path, streamIndex, stop))
        return nullptr;
    const std::lock_guard lock(g_cacheMutex);
    g_cache.emplace_front(std::move(key), index);
    // A dropped index lives on for as long as a caller still holds its shared pointer.
    if (g_cache.size() > kFilesKept)
        g_cache.pop_back();
    return index;
}

PacketSampleIndex::~PacketSampleIndex() {
    av_vorbis_parse_free(&vorbis_);
}

bool PacketSampleIndex::Open(const std::string& path, int streamIndex,
                             const std::atomic<bool>* stop) {
    if (OpenInput(path, formatContext_, stop) < 0)
        return false;
    AVFormatContext& fc = *formatContext_;
    if (streamIndex < 0 || static_cast<unsigned>(streamIndex) >= fc.nb_streams)
        return false;
    const AVCodecParameters& parameters = *fc.streams[streamIndex]->codecpar;
    if (parameters.codec_id == AV_CODEC_ID_VORBIS) {
        vorbis_ = av_vorbis_parse_init(parameters.extradata, parameters.extradata_size);
        if (vorbis_ == nullptr)
            return false;
    } else if (av_get_audio_frame_duration2(
                   const_cast<AVCodecParameters*>(&parameters),
                   parameters.block_align > 0 ? parameters.block_align : 4096) <= 0) {
        return false;  // the length of a packet is not known without decoding it
    }
    // The demuxer may then skip packets of the other streams, which would otherwise be read for
    // nothing.
    for (unsigned i = 0; i < fc.nb_streams; ++i)
        fc.streams[i]->discard =
            static_cast<int>(i) == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    streamIndex_ = streamIndex;
    packet_.reset(av_packet_alloc());
    return packet_ != nullptr;
}

// The samples the decoder delivers for the packet: Vorbis delivers nothing for the first packet
// of a decode, then the overlap of each block with the one before.
std::int64_t PacketSampleIndex::PacketSamples(const AVPacket& packet) {
    if (vorbis_ != nullptr) {
        int flags = 0;
        // The parser remembers the previous block's size, so the first packet must pass through it
        // too, although it counts as 0 samples.
        const int samples = av_vorbis_parse_frame_flags(vorbis_, packet.data, packet.size, &flags);
        if (samples < 0)
            return -1;
        return packets_ == 0 || (flags & VORBIS_FLAG_HEADER) != 0 ? 0 : samples;
    }
    return av_get_audio_frame_duration2(formatContext_->streams[streamIndex_]->codecpar,
                                        packet.size);
}

bool PacketSampleIndex::CoverUntil(std::int64_t time, const std::atomic<bool>* stop) {
    AVFormatContext& fc = *formatContext_;
    // Set anew on each call, since the index outlives the conversion whose stop flag it was opened
    // with.
    fc.interrupt_callback.callback = stop == nullptr ? nullptr : IsStopRequested;
    fc.interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
    while (!broken_ && !ended_ && (entries_.empty() || entries_.back().first <= time)) {
        if (av_read_frame(&fc, packet_.get()) < 0) {
            // A read that fails while stop is set does not mark the end, so a later call can
            // continue counting.
            ended_ = stop == nullptr || !stop->load();
            break;
        }
        if (packet_->stream_index == streamIndex_) {
            const std::int64_t at = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
            const std::int64_t samples = PacketSamples(*packet_);
            // Times must rise strictly, because SamplesBefore searches them by bisection and equal
            // times would be ambiguous. Once broken, the index stays so and further calls return
            // false.
            if (at == AV_NOPTS_VALUE || samples < 0 ||
                (!entries_.empty() && at <= entries_.back().first)) {
                broken_ = true;
            } else {
                // Stored before this packet's samples are added: packets at times 0, 3 and 16 that
                // deliver 0, 576 and 1024 samples give (0, 0), (3, 0) and (16, 576).
                entries_.emplace_back(at, samples_);
                samples_ += samples;
                ++packets_;
            }
        }
        av_packet_unref(packet_.get());
    }
    return !broken_ && (ended_ || (!entries_.empty() && entries_.back().first > time));
}

std::optional<std::int64_t> PacketSampleIndex::SamplesBefore(std::int64_t time) const {
    const auto found =
        std::lower_bound(entries_.begin(), entries_.end(), time,
                         [](const auto& entry, std::int64_t t) { return entry.first < t; });
    // A time between two packets gives no count rather than that of a neighbour.
    if (found == entries_.end() || found->first != time)
        return std::nullopt;
    return found->second;
}

}  // namespace tarvex
