// SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C in the terminal that started the program, that
// terminal closing), SIGQUIT (Ctrl+\) and every other signal that would end the process and can
// be caught (SIGUSR1, SIGALRM...) end the window program as its close box does, never in the
// middle of writing a file. A signal handler may do next to nothing, so it only writes the signal's number into a
// pipe, and the GUI thread reads it from there.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace tarvex {

class EndingSignals : public QObject {
    Q_OBJECT
  public:
    // Catches the signals from now on. One object at a time.
    explicit EndingSignals(QObject* parent = nullptr);
    // The signals end the process at once again.
    ~EndingSignals() override;

    // The exit status of a process that ends because of `signalNumber`, as a shell reports it.
    static int ExitStatusFor(int signalNumber) { return 128 + signalNumber; }

  signals:
    // On the GUI thread, once per signal caught.
    void received(int signalNumber);

  private:
    void ReadPipe();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace tarvex
