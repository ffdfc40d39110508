#include "convert/video_frame_rate.h"

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tarvex {
namespace {

struct FormatContextCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

int IsStopRequested(void* stop) {
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

}  // namespace

std::optional<double> ProbeVideoFrameRate(const std::string& path, const std::atomic<bool>* stop) {
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        return std::nullopt;
    if (stop != nullptr) {
        raw->interrupt_callback.callback = IsStopRequested;
        raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
    }
    // A local file only, as every other open of the program (no protocol or playlist reaches
    // further).
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    const std::unique_ptr<AVFormatContext, FormatContextCloser> context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0)
        return std::nullopt;
    const int index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return std::nullopt;
    const AVStream* video = context->streams[index];
    if ((video->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0)
        return std::nullopt;
    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = video->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return std::nullopt;
    return av_q2d(rate);
}

}  // namespace tarvex
