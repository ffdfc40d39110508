#include "convert/ffmpeg_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace tarvex {
namespace {

std::atomic<bool> g_verbose{false};

// FFmpeg calls the handler on the thread that does the work, so a conversion thread finds its own
// error here even while a player logs on other threads.
thread_local std::string g_lastCause;

void KeepCause(void* context, const char* format, va_list args) {
    char text[512];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length <= 0)
        return;
    std::string cause(text);
    while (!cause.empty() && (cause.back() == '\n' || cause.back() == '\r' || cause.back() == ' '))
        cause.pop_back();
    if (cause.empty())
        return;
    // The component's name, but not its address: "[wmav2 @ 0x55...]" becomes "wmav2: ".
    const AVClass* avClass = context != nullptr ? *static_cast<const AVClass**>(context) : nullptr;
    if (avClass != nullptr && avClass->item_name != nullptr)
        cause = std::string(avClass->item_name(context)) + ": " + cause;
    g_lastCause = std::move(cause);
}

void OnFfmpegLog(void* context, int level, const char* format, va_list args) {
    if (level <= AV_LOG_ERROR) {
        va_list copy;
        va_copy(copy, args);
        KeepCause(context, format, copy);
        va_end(copy);
    }
    if (g_verbose.load(std::memory_order_relaxed))
        av_log_default_callback(context, level, format, args);
}

}  // namespace

void RouteFfmpegLog(bool verbose) {
    g_verbose.store(verbose, std::memory_order_relaxed);
    // The default handler, which prints in verbose mode, filters by this level.
    av_log_set_level(verbose ? AV_LOG_INFO : AV_LOG_QUIET);
    av_log_set_callback(OnFfmpegLog);
}

void ClearFfmpegCause() {
    g_lastCause.clear();
}

std::string LastFfmpegCause() {
    return g_lastCause;
}

}  // namespace tarvex
