// The faults of a run of tarvex-convert's engine: they end it as they would without a handler, but
// take the temporary files it writes with them.
#pragma once

namespace tarvex::cli {

// Takes over the fault signals (and the kills that name one): each removes the unfinished files
// and then takes its former course (a core dump, a sanitizer's report).
void CatchFaultSignals();

}  // namespace tarvex::cli
