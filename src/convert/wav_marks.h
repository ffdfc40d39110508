// The chunks that carry named places in a WAV file: a cue point per place with its name (labl)
// and its length (ltxt) in a LIST of type adtl, and the broadcast extension (bext, EBU Tech 3285)
// whose time reference tells an editor where the first sample stood in the source.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvex {

struct WavCuePoint {
    std::uint64_t frame = 0;   // the sample frame of the data it marks, counted from 0
    std::uint64_t length = 0;  // the frames the marked part lasts
    std::string name;          // UTF-8
};

struct WavMarks {
    // The position of the file's first sample in the source, in samples of the file's rate.
    std::uint64_t timeReference = 0;
    std::vector<WavCuePoint> points;
};

// The bext chunk with its header: version 1, "Tarvex" as its originator, the date and time it
// is written, `timeReference` and no coding history.
std::vector<std::uint8_t> BextChunk(std::uint64_t timeReference);

// The cue chunk and the LIST chunk of the points that lie inside `frames` sample frames, with
// their lengths cut to the frames there are; empty when no point does. A point beyond what the
// 32-bit fields of a cue point hold (in an RF64 file) is left out.
std::vector<std::uint8_t> CueChunks(const std::vector<WavCuePoint>& points, std::uint64_t frames);

}  // namespace tarvex
