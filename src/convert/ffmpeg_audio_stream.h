// The audio source on FFmpeg: demuxer, decoder and resampler of one audio stream of a file, and
// the placing of its samples on media positions. Inside the core only; others open it through
// OpenAudioStream (audio_stream.h).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "convert/audio_source.h"
#include "convert/audio_stream.h"
#include "convert/ffmpeg_input.h"
#include "convert/pending_samples.h"
#include "convert/sample_index.h"
#include "convert/sample_layout.h"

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
    bool SeekExactly(MediaTime position, bool byIndex);
    bool PlaceExactly();
    std::optional<std::int64_t> GridSample(std::int64_t time) const;
    std::optional<std::int64_t> IndexSample(std::int64_t time) const;
    std::int64_t GridSamples(const AVStream& stream);
    void PlaceFrame();
    std::int64_t SampleAt(std::int64_t pts) const;

    // Decoding and converting (ffmpeg_audio_stream.cpp).
    int NewDecoder();
    // Every stream but the converted one is skipped unread.
    void DiscardOtherStreams(AVFormatContext& fc) const;
    std::optional<StreamError> Produce();
    int ReceiveFromDecoder();
    int FeedDecoder();
    int ConvertFrame();
    int DrainResampler();
    int PrepareResampler(const AVFrame& frame);
    int Resample(const std::uint8_t** input, int samples);
    void KeepFromSample(std::int64_t firstSample, int count);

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

    // Media position 0 is the first sample that a decode from the start of the file delivers, or
    // the first picture when the pictures start earlier. Samples the decoder drops at the start
    // (codec delay, encoder priming) and a container's negative start times are not part of it.
    bool originKnown_ = false;
    std::int64_t originPts_ = 0;  // stream time of media position 0
    // The stream's times are coarser than a sample (Matroska and ASF count milliseconds), so a
    // time read after a seek cannot name the sample it stands for by itself: a mark is reached by
    // a seek placed on the frame grid or by the sample index, else by decoding on from the start,
    // counting the samples.
    bool coarseTimes_ = false;
    // Where the codec's frames all hold a multiple of gridSamples_ samples and a time is off by
    // less than half of that, a packet time names its exact first sample: the nearest point of the
    // grid through a frame placed by counting from the start (gridAnchorTime_ in stream time, at
    // gridAnchorSample_). A coarse-timed stream is then reached by a seek too. 0: no grid.
    std::int64_t gridSamples_ = 0;
    std::int64_t gridTolerance_ = 0;  // samples
    bool gridAnchorKnown_ = false;
    std::int64_t gridAnchorTime_ = 0;
    std::int64_t gridAnchorSample_ = 0;
    static constexpr std::int64_t kStepOfTheAnchor = -1;
    // Frames decoded since the decode from the start began; the second one anchors the grid.
    std::int64_t framesFromTheStart_ = 0;
    // The frames after a seek are being placed by the grid; a frame that disagrees with it sends
    // the decode back to the start for good.
    bool placeByGrid_ = false;
    // Codecs off the grid (Vorbis) are placed by the samples counted per packet, without decoding,
    // up to the mark: the file's index, kept for the next range. Tried once, given up for good.
    bool indexPossible_ = false;
    bool placeByIndex_ = false;
    std::shared_ptr<PacketSampleIndex> index_;
    std::int64_t anchorSamplesInIndex_ = 0;
    std::string path_;
    const std::atomic<bool>* stop_ = nullptr;
    bool gridFailed_ = false;
    // The last seek jumped: the decode since then is not the continuous one until proved so.
    bool jumped_ = false;
    // Where the decode since the last jump began: the first packet's place in the file.
    std::int64_t landing_ = AV_NOPTS_VALUE;
    // A jump's samples are proved by a second decode (ProveJump); PCM needs no proof, as each
    // sample stands at its own bytes.
    bool proveJumps_ = true;
    // Renderers whose output after a seek differs from the continuous render (tracker modules)
    // and codecs whose samples after a seek only a decode from the start gives (ADPCM, speech,
    // and the random noise of AAC and WMA) are decoded from the start.
    bool alwaysFromTheStart_ = false;

    // Converted samples not yet handed out, and the silence before them; its mark is the first
    // sample of the range.
    PendingSamples pending_;

    // Sample positions are counted in output samples from media position 0.
    bool positionKnown_ = false;
    // After a seek, each frame is placed by its own time until the mark is reached: the first
    // frames out of a flushed decoder can be short of what a continuous decode gives at the same
    // time (a frame carried over from the packet before, a start delay applied again).
    bool placeByTime_ = false;
    // The decode runs on from the start of the file and nothing has been handed out yet.
    bool fromTheStart_ = true;
    // Where the first frame of the decode from the start lies, and that the next frame is the
    // first of a decode from the start again.
    std::int64_t firstFrameSample_ = 0;
    bool placeFirstAtStart_ = false;
    std::int64_t nextSample_ = 0;

    bool inputEnded_ = false;
    bool resamplerDrained_ = false;
    bool decodedAny_ = false;
    int decodeErrors_ = 0;
    std::optional<StreamError> failure_;
    std::string cause_;
};

}  // namespace tarvex
