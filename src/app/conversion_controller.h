// The window program's conversion: one worker thread at a time and its state. Everything the
// worker reports reaches the GUI thread queued, so the worker never waits for a window.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "convert/conversion.h"

namespace tarvex {

class ConversionController : public QObject {
    Q_OBJECT
  public:
    // Idle: no worker. Running: a worker converts. Stopping: a stop was asked for and the worker
    // is finishing its file.
    enum class State { Idle, Running, Stopping };
    Q_ENUM(State)

    explicit ConversionController(QObject* parent = nullptr);
    // A worker still running is told to stop and finishes its file first.
    ~ConversionController() override;

    State CurrentState() const { return state_; }
    // True from the start of a conversion until its worker has finished the file.
    bool IsBusy() const { return state_ != State::Idle; }

    // Starts a worker on `request`. False, with nothing started, while the controller is busy or
    // when no thread can be made.
    bool Start(const ConversionRequest& request);
    // Starts a worker that writes one file per item, in a row, with one progress from 0 to 1000;
    // a stop ends the row, and the message says how many files were written to `folder`.
    bool StartBatch(const ConversionRequest& base, const std::vector<BatchItem>& items,
                    const QString& folder);
    // Asks a running conversion to stop; it finishes its file and then reports finished.
    void RequestStop();
    // Stops a running conversion and waits until its worker has finished the file; for ending
    // the program. The worker's last report is dropped: nothing is emitted.
    void StopAndWait();
    // Asks for startAgainRequested once the worker that is stopping has finished; for a press of
    // Convert that comes while the last conversion still writes its file.
    void StartAgainWhenIdle();

  signals:
    void stateChanged(tarvex::ConversionController::State state);
    void progressChanged(int permille);
    // What went wrong, or the warning of a file cut at the size limit or of a source that ended
    // early, for the user: the program's text, and on a second line the system's reason if any.
    void messageRaised(const QString& text, bool warning);
    // The worker has finished and the controller is idle again.
    void finished(tarvex::ConversionResult result);
    void startAgainRequested();
    // A chapter batch ended done or stopped: the line that says how many files it wrote where,
    // and which file holds only what was converted until the stop.
    void batchEnded(const QString& line, const QString& folder);

  private:
    void SetState(State state);
    // What a worker reports when it is done: the result and the line for the user, if any.
    struct Report {
        ConversionResult result = ConversionResult::Done;
        std::string message;
        bool warning = false;
        // The line that says how a batch ended, where it ended as the user asked (done, or
        // stopped): no message box for it.
        std::string batchLine = {};
        std::string batchFolder = {};
    };
    bool Launch(std::function<Report(ConversionObserver&)> work);
    void OnWorkerDone(const Report& report);

    State state_ = State::Idle;
    std::atomic<bool> stopRequested_{false};
    bool startAgain_ = false;
    // Counts the jobs started, so that a report of a job abandoned by StopAndWait is dropped.
    int job_ = 0;
    std::thread worker_;
};

}  // namespace tarvex
