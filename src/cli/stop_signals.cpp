#include "cli/stop_signals.h"

#include <csignal>

#include "convert/output_file.h"

namespace tarvex::cli {

// Set from the signal handler, so it must be lock-free.
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
    g_stopSignal = signal;
    g_stopRequested.store(true);
}

// The actions a fault signal had before ours, to end the process as they would have.
struct sigaction g_faultActions[NSIG];

// A fault (or a kill that names one) ends the process at once: the temporary file goes with it,
// and the signal then takes its former course (a core dump, a sanitizer's report).
void OnFaultSignal(int signal) {
    RemoveUnfinishedFiles();
    sigaction(signal, &g_faultActions[signal], nullptr);
    raise(signal);
}

}  // namespace

void CatchStopSignals() {
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                             SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT}) {
        sigaction(signal, &stop, nullptr);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaction(signal, &stop, nullptr);
    struct sigaction fault {};
    fault.sa_handler = OnFaultSignal;
    sigemptyset(&fault.sa_mask);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigaction(signal, &fault, &g_faultActions[signal]);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

bool StopRequested() {
    return g_stopSignal != 0;
}

}  // namespace tarvex::cli
