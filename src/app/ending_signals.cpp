#include "app/ending_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace tarvex {
namespace {

// Every signal whose default ends the process and that can be caught, but for those of a fault
// (SIGSEGV and the like, after which nothing can be trusted), SIGPIPE (raised by a write to a
// pipe whose reader has gone; the window program writes to none) and SIGPROF (a profiler's).
constexpr std::array kEndingSignals = {SIGTERM, SIGINT,  SIGHUP,    SIGQUIT, SIGUSR1,
                                       SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU};

// Read end, write end.
int g_pipe[2] = {-1, -1};

extern "C" void OnEndingSignal(int signalNumber) {
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signalNumber);
    // Non-blocking: with the pipe full, the ending is already on its way.
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
    errno = savedErrno;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A second signal while the first is being handled ends the process at once: a user who
    // sends it again does not want to wait.
    action.sa_flags = SA_RESTART | (handler == SIG_DFL ? 0 : SA_RESETHAND);
    for (const int signalNumber : kEndingSignals)
        sigaction(signalNumber, &action, nullptr);
}

}  // namespace

EndingSignals::EndingSignals(QObject* parent) : QObject(parent) {
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        // Without the pipe the signals keep their default effect: the process ends at once.
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndingSignals::ReadPipe);
    SetHandler(OnEndingSignal);
}

EndingSignals::~EndingSignals() {
    if (notifier_ == nullptr)
        return;
    SetHandler(SIG_DFL);
    delete notifier_;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void EndingSignals::ReadPipe() {
    unsigned char number = 0;
    while (read(g_pipe[0], &number, 1) == 1)
        emit received(number);
}

}  // namespace tarvex
