// The signals that end a run of tarvex-convert: each stops it as the window's Stop button does.
#pragma once

#include <atomic>

namespace tarvex::cli {

// Set by a stop signal; opening, probing and converting all watch it, so a stop ends any step of
// the run.
extern std::atomic<bool> g_stopRequested;

// Takes over every signal that would end the process but the faults (the engine takes those, with
// the temporary files it writes) and SIGKILL: a stop signal sets the flag above. A write to a
// closed pipe fails with EPIPE instead of killing, one past the file size limit with EFBIG.
void CatchStopSignals();

}  // namespace tarvex::cli
