// Where the ranges and the named parts of a request land in its file: the frames a joined file's
// ranges start at, the cue points of its marks, the marks a range's chapters give.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/chapters.h"
#include "convert/conversion_types.h"
#include "convert/wav_marks.h"

namespace tarvex {

// The ranges a request writes into its file, in order: [start, end) and those joined after it.
// Without an end the first runs on as far as a media time goes.
std::vector<SourceRange> FileRanges(const ConversionRequest& request);

// The frame of the file at which each range begins when every one holds all its samples.
std::vector<std::uint64_t> PlannedFirstFrames(const std::vector<SourceRange>& ranges,
                                              std::uint32_t sampleRate);

// The marks of the request's file whose ranges begin at `firstFrames`: the time reference is the
// sample of the first range's start in the input, a cue point stands at each mark's start within
// its range and lasts to the mark's end or the range's, whichever comes first (to the end of the
// file for a mark to the end of a request that runs to the end of the input).
WavMarks PlaceFileMarks(const ConversionRequest& request,
                        const std::vector<std::uint64_t>& firstFrames, std::uint32_t sampleRate);

// A mark for each chapter that overlaps [start, end), cut to it: the parts of a file of that range.
std::vector<FileMark> ChapterMarks(const std::vector<Chapter>& chapters, MediaTime start,
                                   MediaTime end);

// Makes `request` write `parts` one after the other into its one file, in their order, each marked
// with its title. With `lastToTheEnd` the last part runs to the input's last sample.
void JoinParts(ConversionRequest& request, const std::vector<Chapter>& parts, bool lastToTheEnd);

}  // namespace tarvex
