// Opening a local media file with FFmpeg, and the owners of FFmpeg's objects.
#pragma once

#include <atomic>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace tarvex {

struct FormatContextCloser {
    void operator()(AVFormatContext* p) const { avformat_close_input(&p); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

// FFmpeg's interrupt callback for a stop flag (`stop` is a const std::atomic<bool>*): a stop
// request ends opening, probing and reading at once.
int IsStopRequested(void* stop);

// Opens the local file at `path` (UTF-8) and reads its stream information into `out`. Returns 0
// or FFmpeg's error. Once `stop` is set, opening and every later read give up.
int OpenInput(const std::string& path, FormatContextPtr& out, const std::atomic<bool>* stop);

}  // namespace tarvex
