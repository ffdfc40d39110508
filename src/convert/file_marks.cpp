/*
 * Works out where the ranges and marks of a conversion request fall in its output, counted in
 * frames. FileRanges sets the order the rest relies on: the request's own start and end come
 * first, the joined ranges follow, and a mark names its range by the index in that list.
 * PlannedFirstFrames adds up the range lengths, and PlaceFileMarks uses first frames of that kind
 * to turn marks into cue points. ChapterMarks and JoinParts supply the marks, made from chapters.
 */
#include "convert/file_marks.h"

#include <algorithm>
#include <limits>

#include "convert/extract_audio.h"

namespace tarvex {

std::vector<SourceRange> FileRanges(const ConversionRequest& request) {
    std::vector<SourceRange> ranges{
        {request.start, request.end.value_or(std::numeric_limits<MediaTime>::max())}};
    ranges.insert(ranges.end(), request.joined.begin(), request.joined.end());
    return ranges;
}

std::vector<std::uint64_t> PlannedFirstFrames(const std::vector<SourceRange>& ranges,
                                              std::uint32_t sampleRate) {
    std::vector<std::uint64_t> first;
    std::uint64_t frame = 0;
    for (const SourceRange& range : ranges) {
        first.push_back(frame);
        const std::uint64_t from = FrameAt(range.start, sampleRate);
        // Both ends become frames before they are subtracted, and an end before the start counts
        // as no frames instead of wrapping the unsigned sum. At 48000 Hz, ranges of 1 s to 3 s and
        // 5 s to 6 s begin at frames 0 and 96000.
        frame += std::max(FrameAt(range.end, sampleRate), from) - from;
    }
    return first;
}

WavMarks PlaceFileMarks(const ConversionRequest& request,
                        const std::vector<std::uint64_t>& firstFrames, std::uint32_t sampleRate) {
    const std::vector<SourceRange> ranges = FileRanges(request);
    WavMarks marks;
    marks.timeReference = FrameAt(request.start, sampleRate);
    for (const FileMark& mark : request.marks) {
        if (mark.range >= ranges.size() || mark.range >= firstFrames.size())
            continue;
        const SourceRange& range = ranges[mark.range];
        const std::uint64_t rangeStart = FrameAt(range.start, sampleRate);
        const std::uint64_t from = std::max(FrameAt(mark.start, sampleRate), rangeStart);
        // A range that runs to the end of the input has a stated end, not its last sample: a
        // mark to that end lasts as long as the file, which the writer knows once it is done.
        const bool toTheFileEnd =
            request.toTheEnd && mark.range + 1 == ranges.size() && mark.end >= range.end;
        const std::uint64_t to = toTheFileEnd ? std::numeric_limits<std::uint64_t>::max()
                                              : FrameAt(std::min(mark.end, range.end), sampleRate);
        if (to <= from)
            continue;
        // At 48000 Hz, a mark at 5.5 s in a range that starts at 5 s and has first frame 96000
        // lands on 96000 + 264000 - 240000 = 120000.
        marks.points.push_back({firstFrames[mark.range] + from - rangeStart, to - from, mark.name});
    }
    return marks;
}

std::vector<FileMark> ChapterMarks(const std::vector<Chapter>& chapters, MediaTime start,
                                   MediaTime end) {
    std::vector<FileMark> marks;
    for (const Chapter& chapter : ChaptersWithin(chapters, start, end))
        marks.push_back({0, chapter.start, chapter.end, chapter.title});
    return marks;
}

void JoinParts(ConversionRequest& request, const std::vector<Chapter>& parts, bool lastToTheEnd) {
    request.joined.clear();
    request.marks.clear();
    if (parts.empty())
        return;
    request.start = parts.front().start;
    request.end = parts.front().end;
    request.toTheEnd = lastToTheEnd;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The first part is already the request's own start and end, so part i becomes range i of
        // FileRanges and its mark can carry i.
        if (i > 0)
            request.joined.push_back({parts[i].start, parts[i].end});
        request.marks.push_back({i, parts[i].start, parts[i].end, parts[i].title});
    }
}

}  // namespace tarvex
