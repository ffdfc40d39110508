/*
 * Opens a media file, picks its best video stream and returns that stream's average frame rate, or
 * its base rate when no usable average is stated.
 */
#include "convert/video_frame_rate.h"

#include "convert/ffmpeg_input.h"

namespace tarvex {

std::optional<double> ProbeVideoFrameRate(const std::string& path, const std::atomic<bool>* stop) {
    FormatContextPtr context;
    if (OpenInput(path, context, stop) < 0)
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
    // Rejects a zero denominator before the division; a valid 24000/1001 gives about 23.976.
    if (rate.num <= 0 || rate.den <= 0)
        return std::nullopt;
    return av_q2d(rate);
}

}  // namespace tarvex
