#include "convert/seek_rules.h"

#include <string_view>

namespace tarvex {

// Demuxers that render their sound (tracker modules, chip tunes) rather than read it: a render
// from a seek point is not the same as the one from the start.
bool RendersOnSeek(const AVInputFormat& format) {
    const std::string_view name = format.name;
    return name == "libopenmpt" || name == "libmodplug" || name == "libgme";
}

// ADPCM and the speech codecs: their times after a seek are derived from block sizes the demuxer
// guesses (MS ADPCM in WAV lands a few samples off), their state outlasts any pre-roll by a
// sample here and there (AMR), and they decode at hundreds of times real time, so that a decode
// from the start costs little even for an hour.
bool CheapAndUnsureAfterASeek(AVCodecID codec) {
    if (codec >= AV_CODEC_ID_ADPCM_IMA_QT && codec < AV_CODEC_ID_AMR_NB)
        return true;
    switch (codec) {
        case AV_CODEC_ID_AMR_NB:
        case AV_CODEC_ID_AMR_WB:
        case AV_CODEC_ID_GSM:
        case AV_CODEC_ID_GSM_MS:
        case AV_CODEC_ID_QCELP:
        case AV_CODEC_ID_G723_1:
        case AV_CODEC_ID_G729:
        case AV_CODEC_ID_EVRC:
        case AV_CODEC_ID_ILBC:
            return true;
        default:
            return false;
    }
}

// AAC and WMA: their decoders fill bands the encoder marked as noise (AAC's perceptual noise
// substitution, WMA's noise coding) from one random generator that runs on across the whole
// stream and is not reset by a seek. The noise depends on every band drawn since the start, and
// two decodes from different seek points can agree with each other and not with it. Decoding AAC
// from the start costs about 1.5 s per hour of sound on the build machine.
bool NoiseFromTheWholeStream(AVCodecID codec) {
    switch (codec) {
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_AAC_LATM:
        case AV_CODEC_ID_WMAV1:
        case AV_CODEC_ID_WMAV2:
        case AV_CODEC_ID_WMAPRO:
            return true;
        default:
            return false;
    }
}

bool RoundingCarriedAcrossTheStream(AVCodecID codec) {
    return codec == AV_CODEC_ID_MP1 || codec == AV_CODEC_ID_MP2;
}

}  // namespace tarvex
