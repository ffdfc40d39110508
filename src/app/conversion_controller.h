// The window program's conversion: one job at a time on a worker, its state, and the job's end.
// Everything the worker reports reaches the GUI thread handed back, so the worker never waits for
// a window.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "app/conversion_job.h"
#include "work/background_work.h"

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

    // Starts a worker on `job`: one file, or one file per item in a row with one progress from
    // 0 to 1000, where a stop ends the row and the line says how many files were written to the
    // job's folder. False, with nothing started, while the controller is busy or when no thread
    // can be made.
    bool Start(ConversionJob job);
    // The running job, or the last one once it has ended.
    const ConversionJob& Job() const { return job_; }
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
    // A batch ended as the user asked, done or stopped: the files written of all, the folder,
    // and the file that holds only what was converted until a stop (empty: none).
    void batchEnded(const tarvex::BatchEnd& end);

  private:
    void SetState(State state);
    // What a worker reports when it is done: the result and the line for the user, if any.
    struct Report {
        ConversionResult result = ConversionResult::Done;
        std::string message;
        bool warning = false;
        // How a batch ended, where it ended as the user asked (done, or stopped): no message
        // box for it, a line in the window.
        std::optional<BatchEnd> batchEnd = {};
        // The files the job wrote.
        std::vector<std::string> written = {};
    };
    static Report RunSingle(const ConversionJob& job, const WorkContext& context,
                            ConversionObserver& progress);
    static Report RunBatch(const ConversionJob& job, const WorkContext& context,
                           ConversionObserver& progress);
    // The line or the message of a batch that ended as `batch` says.
    static Report BatchReport(const ConversionJob& job, const BatchOutcome& batch);
    void OnWorkerDone(const Report& report);

    State state_ = State::Idle;
    bool startAgain_ = false;
    ConversionJob job_;
    BackgroundWork worker_;
};

}  // namespace tarvex
