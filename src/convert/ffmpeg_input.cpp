#include "convert/ffmpeg_input.h"

namespace tarvex {

int IsStopRequested(void* stop) {
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// A local file only: the "file:" prefix keeps a name such as "take:1.mp4" from being read as a
// protocol, and the white list keeps a playlist inside the file from reaching the network or
// other protocols.
int OpenInput(const std::string& path, FormatContextPtr& out, const std::atomic<bool>* stop) {
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        return AVERROR(ENOMEM);
    if (stop != nullptr) {
        raw->interrupt_callback.callback = IsStopRequested;
        raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    int result = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        return result;
    FormatContextPtr context(raw);
    result = avformat_find_stream_info(context.get(), nullptr);
    if (result < 0)
        return result;
    out = std::move(context);
    return 0;
}

}  // namespace tarvex
