// Opening a local media file with FFmpeg, the owners of FFmpeg's objects, and its time bases and
// error words.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "core/media_time.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace tarvex {

struct FormatContextCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* p) const { avcodec_free_context(&p); }
};
struct ResamplerFreer {
    void operator()(SwrContext* p) const { swr_free(&p); }
};
struct FrameFreer {
    void operator()(AVFrame* p) const { av_frame_free(&p); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

// Media times (100 ns units) as an FFmpeg time base.
inline constexpr AVRational kMediaTimeBase{1, static_cast<int>(kUnitsPerSecond)};
// FFmpeg's AV_TIME_BASE_Q, which is a C compound literal.
inline constexpr AVRational kAvTimeBase{1, AV_TIME_BASE};

// FFmpeg's words for an error code.
std::string FfmpegErrorText(int code);

// FFmpeg's interrupt callback for a stop flag (`stop` is a const std::atomic<bool>*): a stop
// request ends opening, probing and reading at once.
int IsStopRequested(void* stop);

// Opens the local file at `path` (UTF-8) and reads its stream information into `out`. Returns 0
// or FFmpeg's error. Once `stop` is set, opening and every later read give up.
int OpenInput(const std::string& path, FormatContextPtr& out, const std::atomic<bool>* stop);

}  // namespace tarvex
