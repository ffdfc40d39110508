// The conversion as both front ends run it: one text per failure, and the run itself with a stop
// flag and a progress observer (its request and outcome are in conversion_types.h). The window and
// tarvex-convert only gather the request and show the outcome.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "convert/conversion_types.h"
#include "convert/printable_name.h"

namespace tarvex {

// True for the results that are failures; a size limit reached or a source that ended early is a
// warning, a stop neither.
bool IsFailure(ConversionResult result);

// The message for the user about an outcome, naming the files of the request; empty for Done and
// the two stops, which the front ends word themselves. Its first line is the program's text; a
// second line, when there is one, the system's reason (as "No space left on device"). Control
// characters in the file names are shown escaped (\n, \x1b), so the lines are the message's own.
std::string ConversionMessage(const ConversionOutcome& outcome, const ConversionRequest& request);

// Done when the range runs forward, EmptyRange when the start is not before the end.
ConversionResult CheckRange(MediaTime start, MediaTime end);

// Runs one conversion: opens the input's audio stream, probes the duration when the request has
// no end, checks the range (and those joined to it) and writes the output, which is replaced only
// by a finished file.
// `stop` is watched at every step; once it is set the run ends as soon as it can, with a stop
// result unless a failure came first.
ConversionOutcome RunConversion(const ConversionRequest& request, const std::atomic<bool>& stop,
                                ConversionObserver& observer);

// One file of a batch: a range of the batch's input and the file it goes to.
struct BatchItem {
    MediaTime start = 0;
    MediaTime end = 0;
    std::string output;
    bool toTheEnd = false;  // as ConversionRequest::toTheEnd
    // With the base's markers, the file is marked as one part of this name, from its start.
    std::string name = {};
};

struct BatchOutcome {
    // How the batch ended; Done when every file was written. A failure or a stop is about the file
    // `current` (its index in the items).
    ConversionOutcome outcome;
    std::size_t current = 0;
    // Files finished, the first ones of the items in their order.
    std::size_t finished = 0;
};

// The request of one file of a batch: `base`'s input, track, format and markers with the item's
// range, output and name.
ConversionRequest BatchFileRequest(const ConversionRequest& base, const BatchItem& item);

// Converts the items one after the other from one opening of `base`'s input, each into its own
// file under the same rules as RunConversion; adjacent ranges join without a gap or an overlap.
// The progress runs once from 0 to 1000 over the whole batch. A failure or a stop ends the batch:
// the files finished before stay, the one in hand is not left half-written. A file cut at the size
// limit or by a source that ended early counts as finished and ends the batch with that outcome.
BatchOutcome RunConversionBatch(const ConversionRequest& base, const std::vector<BatchItem>& items,
                                const std::atomic<bool>& stop, ConversionObserver& observer);

}  // namespace tarvex
