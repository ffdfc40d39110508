// One command of tarvex-convert run: the probes, the listings, the batches and the conversion.
#pragma once

#include <atomic>

#include "cli/command_line.h"

namespace tarvex::cli {

// Runs the command `args` describes (neither --help nor --version), watching `stop`; gives the
// exit status.
int RunCommand(const Arguments& args, const std::atomic<bool>& stop);

}  // namespace tarvex::cli
