/*
 * Turns the signals that ask the process to end into one flag, which the rest of the run polls;
 * the handler does nothing else.
 */
#include "cli/stop_signals.h"

#include <csignal>

namespace tarvex::cli {

// Set from the signal handler, so it must be lock-free.
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

namespace {

void OnStopSignal(int /*signal*/) {
    g_stopRequested.store(true);
}

}  // namespace

void CatchStopSignals() {
    // No SA_RESTART among the flags: a blocking call that a signal interrupts can return with
    // EINTR instead of waiting on.
    struct sigaction stop {};
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                             SIGPROF, SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT}) {
        sigaction(signal, &stop, nullptr);
    }
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        sigaction(signal, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tarvex::cli
