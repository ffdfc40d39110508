// What one conversion step is asked and how it ends: the request, one result enum with the words
// the system or FFmpeg gave, and the progress observer. The core's steps and both front ends share
// these.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/pcm_format.h"

namespace tarvex {

class ReplaceHooks;

// Every way a conversion step can end.
enum class ConversionResult {
    Done,
    // Stopped once the output was begun: it holds a finished file of what was converted.
    Stopped,
    // Stopped before the output was made: nothing was written.
    StoppedBeforeOutput,
    // The file was finished at the largest data size a WAV header can declare; `reached` is the
    // source's time where its audio ends.
    SizeLimitReached,
    // The source's audio ended before its stated length and before the end mark, at `reached`
    // (a file cut short, or truncated while it was read); the output holds what there was.
    SourceEndedEarly,
    CannotOpenInput,
    NoAudioStream,
    NoSuchAudioTrack,
    AudioNotDecodable,
    // The audio's format cannot be described by a WAV header; nothing was written.
    FormatNotWavable,
    // The source failed while decoding. The old output stays; only where the output is written in
    // place does it hold what was decoded before, finished as a valid file.
    DecodeFailed,
    // The output is the input itself; nothing was opened for writing.
    OutputIsInput,
    // The output could not be opened; `cause` gives the system's reason. The old output stays.
    CannotCreateOutput,
    // Writing or finishing the output failed; `cause` gives the system's reason. The old output
    // stays; where the finished file could not take its place and could not be removed either,
    // `keptFile` names where it is.
    CannotWriteOutput,
    DurationUnknown,
    EmptyRange,
    // The range begins where the source's audio has already ended; nothing was written.
    RangePastTheEnd,
};

struct ConversionOutcome {
    // Spelled out so that an outcome can be given by its first fields alone.
    ConversionOutcome(ConversionResult result = ConversionResult::Done, std::string cause = {},
                      MediaTime reached = 0, std::string keptFile = {})
        : result(result),
          cause(std::move(cause)),
          reached(reached),
          keptFile(std::move(keptFile)) {}

    ConversionResult result = ConversionResult::Done;
    // What FFmpeg or the system said beyond the result, in words for the user; may be empty.
    std::string cause;
    // SizeLimitReached, SourceEndedEarly: the time of the source where the output's audio ends.
    MediaTime reached = 0;
    // CannotWriteOutput: a finished file left beside the output, or empty.
    std::string keptFile;
};

// A range of the input: the samples from the one at the start mark up to the one at the end mark.
struct SourceRange {
    MediaTime start = 0;
    MediaTime end = 0;
};

// A named part of an output file, by the input's times within one of the file's ranges.
struct FileMark {
    std::size_t range = 0;  // 0 for the request's [start, end), i for its joined[i - 1]
    MediaTime start = 0;
    MediaTime end = 0;
    std::string name;
};

// A slice must be long enough for its seek, with its pre-roll and proof, to cost little beside it.
inline constexpr MediaTime kShortestSlice = 20 * kUnitsPerSecond;

// The inputs of one conversion, copied from the front end when it starts.
struct ConversionRequest {
    std::string input;  // local paths
    MediaTime start = 0;
    // None: the duration of the input, probed when the run begins.
    std::optional<MediaTime> end;
    std::string output;
    // With a descriptor (standard output), the output is written to it, and `output` only names
    // it in messages.
    int outputDescriptor = -1;
    // The audio stream converted: its index in the file, or -1 for the best one.
    int audioStream = -1;
    OutputFormat format{};
    // The end mark stands for the end of the input (no end given, or the end mark where the file
    // ends): the run goes on to the last sample the decode delivers, and `end` only sizes the
    // progress and the file's layout. A stated duration is rounded (to microseconds, or to the
    // bit rate's estimate) and would cut the last samples off.
    bool toTheEnd = false;
    // Slices of the range decoded at once, where the source can be sliced exactly and the output
    // is a file: 0 for as many as the cores the program may run on (at most 8), 1 for one.
    int slices = 0;
    // No slice is made shorter than this.
    MediaTime shortestSlice = kShortestSlice;
    // A file of a batch: a symbolic link under its name is replaced, never followed out of the
    // batch's folder.
    bool replaceLinks = false;
    // Told when the finished file takes an old file's place (ReplaceHooks); none: replaced.
    std::shared_ptr<ReplaceHooks> replaceHooks = nullptr;
    // Ranges written into the same file after [start, end), in this order, each as a range of its
    // own, so that adjacent ones join without a gap or an overlap. `toTheEnd` is the last one's.
    std::vector<SourceRange> joined = {};
    // The named parts of the file, written as cue points when the format asks for markers.
    std::vector<FileMark> marks = {};
};

// How the run reports its progress. Called on the run's own thread.
class ConversionObserver {
  public:
    virtual ~ConversionObserver() = default;
    // Progress in permille, 0..1000.
    virtual void SetProgress(int permille) = 0;
};

}  // namespace tarvex
