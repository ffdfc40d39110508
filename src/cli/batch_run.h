// A batch of tarvex-convert: the chapters or the ranges of one file, each to a file in a folder.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "cli/progress_bar.h"
#include "convert/conversion.h"

namespace tarvex::cli {

// Writes one file per item into `folder` (made when missing), watching `stop`; the messages name
// the file in hand. Gives the exit status.
int RunBatch(const ConversionRequest& base, std::vector<BatchItem> items, const std::string& folder,
             bool force, const std::atomic<bool>& stop, TerminalObserver& observer);

}  // namespace tarvex::cli
