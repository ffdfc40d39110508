#include "cli/batch_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "cli/console.h"
#include "convert/existing_output.h"

namespace tarvex::cli {

namespace {

// Makes the output folder of a batch when it is missing; an error text when it cannot be written.
std::optional<std::string> PrepareFolder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder)) {
        return "cannot make the folder " + folder +
               (error ? ": " + error.message() : ": a file of that name is in the way");
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "cannot write into the folder " + folder + ": " + std::strerror(errno);
    return std::nullopt;
}

}  // namespace

int RunBatch(const ConversionRequest& base, std::vector<BatchItem> items, const std::string& folder,
             bool force, const std::atomic<bool>& stop, TerminalObserver& observer) {
    if (const auto problem = PrepareFolder(folder))
        return Fail(*problem);
    // Each file of the batch follows the rule of a single OUTPUT: one that is not a WAV file (a
    // link to one included) is kept unless --force is given. A link is then replaced by the new
    // file, never written through: the batch writes inside its folder only.
    if (!force) {
        for (const BatchItem& item : items) {
            if (HoldsOtherThanWav(item.output)) {
                return Fail(PrintableName(item.output) +
                            " exists and is not a WAV file; give --force to replace it "
                            "(nothing was written)");
            }
        }
    }
    const BatchOutcome batch = RunConversionBatch(base, items, stop, observer);
    if (batch.outcome.result == ConversionResult::Done && !stop.load())
        observer.SetProgress(1000);
    observer.EndBar();
    const std::string written = std::to_string(batch.finished) + " of " +
                                std::to_string(items.size()) + " files written in " + folder;
    if (batch.outcome.result == ConversionResult::Stopped ||
        batch.outcome.result == ConversionResult::StoppedBeforeOutput || stop.load()) {
        std::string line = "stopped; " + written;
        if (batch.outcome.result == ConversionResult::Stopped && batch.current < items.size())
            line += "; " + items[batch.current].output + " holds the audio converted so far";
        std::fprintf(stderr, "tarvex-convert: %s\n", line.c_str());
        return kExitStopped;
    }
    if (IsFailure(batch.outcome.result)) {
        const BatchItem& failed = items[std::min(batch.current, items.size() - 1)];
        // A range's own fault names the file it was for.
        const bool ofTheRange = batch.outcome.result == ConversionResult::EmptyRange ||
                                batch.outcome.result == ConversionResult::RangePastTheEnd;
        return Fail((ofTheRange ? PrintableName(failed.output) + ": " : std::string()) +
                    ConversionMessage(batch.outcome, BatchFileRequest(base, failed)) + " (" +
                    written + ")");
    }
    return 0;
}

}  // namespace tarvex::cli
