// The conversion as both front ends run it: what is asked (a request), how it ended (one result
// enum with the words the system or FFmpeg gave), one text per failure, and the run itself with a
// stop flag and a progress observer. The window and tarvex-convert only gather the request and
// show the outcome.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/pcm_format.h"

namespace tarvex {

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
};

// How the run reports its progress. Called on the run's own thread.
class ConversionObserver {
  public:
    virtual ~ConversionObserver() = default;
    // Progress in permille, 0..1000.
    virtual void SetProgress(int permille) = 0;
};

// True for the results that are failures; a size limit reached or a source that ended early is a
// warning, a stop neither.
bool IsFailure(ConversionResult result);

// The message for the user about an outcome, naming the files of the request; empty for Done and
// the two stops, which the front ends word themselves. Its first line is the program's text; a
// second line, when there is one, the system's reason (as "No space left on device"). Control
// characters in the file names are shown escaped (\n, \x1b), so the lines are the message's own.
std::string ConversionMessage(const ConversionOutcome& outcome, const ConversionRequest& request);

// A file name for a message: control characters escaped as \n, \t, \r or \xHH.
std::string PrintableName(const std::string& name);

// Done when the range runs forward, EmptyRange when the start is not before the end.
ConversionResult CheckRange(MediaTime start, MediaTime end);

// Runs one conversion: opens the input's audio stream, probes the duration when the request has
// no end, checks the range and writes the output, which is replaced only by a finished file.
// `stop` is watched at every step; once it is set the run ends as soon as it can, with a stop
// result unless a failure came first.
ConversionOutcome RunConversion(const ConversionRequest& request, const std::atomic<bool>& stop,
                                ConversionObserver& observer);

// One file of a batch: a range of the batch's input and the file it goes to.
struct BatchItem {
    MediaTime start = 0;
    MediaTime end = 0;
    std::string output;
};

struct BatchOutcome {
    // How the batch ended; Done when every file was written. A failure or a stop is about the file
    // `current` (its index in the items).
    ConversionOutcome outcome;
    std::size_t current = 0;
    // Files finished, the first ones of the items in their order.
    std::size_t finished = 0;
};

// The request of one file of a batch: `base`'s input, track and format with the item's range and
// output.
ConversionRequest BatchFileRequest(const ConversionRequest& base, const BatchItem& item);

// Converts the items one after the other from one opening of `base`'s input, each into its own
// file under the same rules as RunConversion; adjacent ranges join without a gap or an overlap.
// The progress runs once from 0 to 1000 over the whole batch. A failure or a stop ends the batch:
// the files finished before stay, the one in hand is not left half-written. A file cut at the size
// limit or by a source that ended early counts as finished and ends the batch with that outcome.
BatchOutcome RunConversionBatch(const ConversionRequest& base, const std::vector<BatchItem>& items,
                                const std::atomic<bool>& stop, ConversionObserver& observer);

}  // namespace tarvex
