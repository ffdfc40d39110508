#include "convert/ffmpeg_input.h"

#include <cstddef>

extern "C" {
#include <libavutil/mem.h>
}

namespace tarvex {

std::string FfmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

int IsStopRequested(void* stop) {
    return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// A local file only: the "file:" prefix keeps a name such as "take:1.mp4" from being read as a
// protocol, and the white list keeps a playlist inside the file from reaching the network or
// other protocols.
int OpenInput(const std::string& path, FormatContextPtr& out, const std::atomic<bool>* stop) {
    // FFmpeg allocates what a header declares: a 94-byte WAV file whose LIST chunk claims a
    // gigabyte of text took 934 MB and seconds. No audio packet or frame, video frame of a film,
    // probe buffer or index comes near this size; FFmpeg fails the larger blocks (ENOMEM) and
    // then goes on without what they held, or reports the file as damaged.
    static const bool kAllocationsLimited = [] {
        constexpr std::size_t kMaxFfmpegBlock = std::size_t{256} << 20;
        av_max_alloc(kMaxFfmpegBlock);
        return true;
    }();
    (void)kAllocationsLimited;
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
