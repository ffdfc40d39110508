// Which codecs and demuxers give the continuous decode's samples after a seek, and which only
// by a decode from the start.
#pragma once

#include "convert/ffmpeg_input.h"

namespace tarvex {

// Demuxers that render their sound (tracker modules, chip tunes) rather than read it: a render
// from a seek point is not the same as the one from the start.
bool RendersOnSeek(const AVInputFormat& format);

// ADPCM and the speech codecs: their times after a seek are unsure and a decode from the start
// costs little even for an hour.
bool CheapAndUnsureAfterASeek(AVCodecID codec);

// AAC and WMA: noise drawn from one random generator that runs across the whole stream.
bool NoiseFromTheWholeStream(AVCodecID codec);

}  // namespace tarvex
