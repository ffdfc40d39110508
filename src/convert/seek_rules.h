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

// MPEG-1 Layer I and II: FFmpeg's decoders round each sample with the remainder of the one before,
// a state that runs on from the start of the stream and that a seek sets back to nothing. Two
// decodes from different seek points differ from the decode from the start by 1 LSB in a share
// of the samples that can be too small to show in a proof's window: MP2 in MPEG-TS, a range from
// 3.75 s, passed the proof and was 1 LSB off in half its samples. Their ranges are decoded from
// the start, never in slices; they decode at hundreds of times real time (ten minutes of 256 kb/s
// in 0.5 s), less than the proof cost by going back step by step to the start (1.0 s).
bool RoundingCarriedAcrossTheStream(AVCodecID codec);

}  // namespace tarvex
