#include "cli/fault_signals.h"

#include <csignal>

#include "convert/output_file.h"

namespace tarvex::cli {

namespace {

// The actions a fault signal had before ours, to end the process as they would have.
struct sigaction g_faultActions[NSIG];

void OnFaultSignal(int signal) {
    RemoveUnfinishedFiles();
    sigaction(signal, &g_faultActions[signal], nullptr);
    raise(signal);
}

}  // namespace

void CatchFaultSignals() {
    struct sigaction fault {};
    fault.sa_handler = OnFaultSignal;
    sigemptyset(&fault.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigaction(signal, &fault, &g_faultActions[signal]);
}

}  // namespace tarvex::cli
