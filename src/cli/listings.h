// The listings of --list-tracks and --list-chapters on standard output.
#pragma once

#include <vector>

#include "convert/chapters.h"
#include "core/audio_track.h"

namespace tarvex::cli {

// One line per chapter, numbered from 1: "N: HH:MM:SS.mmm-HH:MM:SS.mmm Title".
int ListChapterLines(const std::vector<Chapter>& chapters);

// One line per audio track, numbered as --track counts them; the default one is marked.
int ListTracks(const std::vector<AudioTrackInfo>& tracks, int defaultIndex);

}  // namespace tarvex::cli
