// The audio source on FFmpeg: demuxer, decoder and resampler of one audio stream of a file, and
// its seeks (the placing of its samples on media positions is SamplePlacement's). Inside the core
// only; others open it through OpenAudioStream (audio_stream.h).
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "convert/audio_source.h"
#include "convert/audio_stream.h"
#include "convert/ffmpeg_input.h"
#include "convert/pending_samples.h"
#include "convert/sample_layout.h"
#include "convert/sample_placement.h"

namespace tarvex {

// The stream's own failures, besides FFmpeg's error codes.
enum class StreamFailure {
    NoAudioStream,
    NoSuchAudioTrack,
    AudioNotDecodable,
    FrameTooLarge,  // a sample frame larger than a read can hand out
};

// What went wrong: FFmpeg's error code (negative), or one of the stream's own failures.
using StreamError = std::variant<int, StreamFailure>;

// Decoding starts this long before a start mark: lossy decoders need the packets before a sample
// (transform overlap, MP3's bit reservoir) to reconstruct it exactly.
inline constexpr MediaTime kSeekPreroll = 2'000'000;

class FfmpegAudioStream final : public AudioSource {
  public:
    ~FfmpegAudioStream() override;

    // Opens the stream; none, or what went wrong, with words for the user in `cause` when there
    // are any beyond FFmpeg's.
    std::optional<StreamError> Open(const std::string& path, int streamIndex,
                                    const std::atomic<bool>* stop, const OutputFormat& output,
                                    SeekExactness exactness, std::string& cause);

    PcmFormat GetFormat() const override { return format_; }
    bool Seek(MediaTime position) override { return SeekTo(position); }
    ReadResult Read(std::uint8_t* buffer, std::size_t capacity, std::size_t* filled) override;
    std::string FailureCause() const override { return cause_; }
    std::optional<StatedEnd> StatedAudioEnd() const override;
    bool SlicesExactly() const override { return slicesExactly_; }
    std::optional<BytesInFile> SamplesInFile() const override;

  private:
    // Seeking and placing (ffmpeg_audio_seek.cpp).
    bool SeekTo(MediaTime position);
    bool Jump(MediaTime position);
    // The samples read from the mark after a jump, to be compared with those of another.
    struct ProofWindow {
        std::vector<std::uint8_t> bytes;
        bool ended = false;        // the audio ended within it
        bool informative = false;  // not all one value: a shifted decode would differ
        bool Confirms(const ProofWindow& earlier) const;
    };
    bool ProveJump(MediaTime position, std::int64_t mark);
    ProofWindow ReadWindow(std::size_t least, std::size_t most);
    void HoldAgain(const ProofWindow& window, std::int64_t mark);
    int RestartFromTheBeginning();
    bool SeekExactly(MediaTime position, SeekWay way);
    std::optional<TimedPackets> ReadAhead(std::int64_t until);

    // Decoding and converting (ffmpeg_audio_stream.cpp).
    int NewDecoder();
    // Every stream but the converted one is skipped unread.
    void DiscardOtherStreams(AVFormatContext& fc) const;
    std::optional<StreamError> Produce();
    int ReceiveFromDecoder();
    int FeedDecoder();
    bool TieTimesToTheCount();
    int ConvertFrame();
    int DrainResampler();
    int PrepareResampler(const AVFrame& frame);
    int Resample(const std::uint8_t** input, int samples);
    void KeepConverted(int count);

    FormatContextPtr formatContext_;
    const AVCodec* codec_ = nullptr;
    CodecContextPtr decoder_;
    ResamplerPtr resampler_;
    PacketPtr packet_;
    FramePtr frame_;
    int streamIndex_ = -1;
    AVRational timeBase_{1, 1};
    PcmFormat format_;
    AVChannelLayout outLayout_{};
    AVChannelLayout inLayout_{};
    SampleLayout outSamples_;
    std::vector<std::uint8_t> wideSamples_;  // 32-bit samples before they are packed to 24
    int inRate_ = 0;
    int inSampleFormat_ = -1;
    MediaTime preroll_ = kSeekPreroll;

    // Where each frame's samples lie, counted in output samples from media position 0.
    SamplePlacement placement_;
    std::string path_;
    const std::atomic<bool>* stop_ = nullptr;
    // The last seek jumped: the decode since then is not the continuous one until proved so.
    bool jumped_ = false;
    // Where the decode since the last jump began: the first packet's place in the file.
    std::int64_t landing_ = AV_NOPTS_VALUE;
    // Packets read after a seek before the decoder takes them, to place them by their times.
    std::deque<PacketPtr> ahead_;
    // Matroska laces: the packets of a block after its first share its place in the file, and
    // their times are made up by the demuxer from its own count of the ones before, which
    // starts afresh after a seek and at the start of the file, unlike the muxer's. The times of
    // such packets sent to the decoder, until their frames come, and where the last one lay.
    bool lacedTimesMadeUp_ = false;
    std::deque<std::int64_t> madeUpTimes_;
    std::int64_t lastPacketPlace_ = -1;
    void ForgetPacketPlaces() {
        madeUpTimes_.clear();
        lastPacketPlace_ = -1;
    }
    // A jump's samples are proved by a second decode (ProveJump); PCM needs no proof, as each
    // sample stands at its own bytes.
    bool proveJumps_ = true;
    // Vorbis: each frame is the overlap of two blocks, and the decoder keeps nothing else from
    // packet to packet, so its samples after a seek are those of the continuous decode from the
    // second packet on (the decoder delivers nothing for the first).
    bool settledAfterOnePacket_ = false;
    // Renderers whose output after a seek differs from the continuous render (tracker modules)
    // and codecs whose samples after a seek only a decode from the start gives (ADPCM, speech,
    // and the random noise of AAC and WMA) are decoded from the start.
    bool alwaysFromTheStart_ = false;
    // A range's slices, each started by its own seek, join into the decode of the whole range:
    // the file can be read anywhere, the seek gives the continuous samples, and no resampler
    // carries a phase across the joins (a change of rate starts afresh at every seek).
    bool slicesExactly_ = false;
    // Integer or float PCM in a WAV file, converted to the very same format: each sample is the
    // file's own bytes, which a conversion copies. firstPacket_: where the first packet lies.
    bool keepsTheBytes_ = false;
    std::int64_t firstPacket_ = -1;

    // Converted samples not yet handed out, and the silence before them; its mark is the first
    // sample of the range.
    PendingSamples pending_;

    // The decode runs on from the start of the file and nothing has been handed out yet.
    bool fromTheStart_ = true;

    bool inputEnded_ = false;
    bool resamplerDrained_ = false;
    bool decodedAny_ = false;
    int decodeErrors_ = 0;
    std::optional<StreamError> failure_;
    std::string cause_;
};

}  // namespace tarvex
