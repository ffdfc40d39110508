#include "app/conversion_controller.h"

#include <QMetaObject>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

namespace tarvex {
namespace {

// Posts progress to the controller's thread, once per visible step rather than per buffer.
class QueuedProgress final : public ConversionObserver {
  public:
    explicit QueuedProgress(ConversionController* controller) : controller_(controller) {}

    void SetProgress(int permille) override {
        if (permille == shown_)
            return;
        shown_ = permille;
        QMetaObject::invokeMethod(
            controller_,
            [controller = controller_, permille] { emit controller->progressChanged(permille); },
            Qt::QueuedConnection);
    }

  private:
    ConversionController* controller_;
    int shown_ = 0;
};

// The controller whose worker runs, if any. Qt ends the process with exit() when the X server
// goes away; the handler below then lets the worker finish its file instead of leaving the
// temporary file behind.
std::atomic<ConversionController*> g_working{nullptr};

void StopWorkingConversion() {
    if (ConversionController* controller = g_working.load())
        controller->StopAndWait();
}

}  // namespace

ConversionController::ConversionController(QObject* parent) : QObject(parent) {
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(StopWorkingConversion); });
}

ConversionController::~ConversionController() {
    StopAndWait();
}

void ConversionController::StopAndWait() {
    stopRequested_.store(true);
    if (!worker_.joinable())
        return;
    worker_.join();
    ConversionController* self = this;
    g_working.compare_exchange_strong(self, nullptr);
    // The worker's report, still queued, belongs to a job that is over.
    ++job_;
    state_ = State::Idle;
}

bool ConversionController::Start(const ConversionRequest& request) {
    return Launch([this, request](ConversionObserver& progress) {
        const ConversionOutcome outcome = RunConversion(request, stopRequested_, progress);
        return Report{outcome.result, ConversionMessage(outcome, request),
                      !IsFailure(outcome.result)};
    });
}

bool ConversionController::StartBatch(const ConversionRequest& base,
                                      const std::vector<BatchItem>& items, const QString& folder) {
    return Launch([this, base, items, folder = folder.toStdString()](ConversionObserver& progress) {
        const BatchOutcome batch = RunConversionBatch(base, items, stopRequested_, progress);
        const std::string written = std::to_string(batch.finished) + " of " +
                                    std::to_string(items.size()) + " files written to " + folder;
        const ConversionResult result = batch.outcome.result;
        if (result == ConversionResult::Stopped ||
            result == ConversionResult::StoppedBeforeOutput) {
            // The file in hand was finished with what was converted: a file of that name that
            // was complete before is now the shorter one.
            std::string line = "Stopped: " + written;
            if (result == ConversionResult::Stopped && batch.current < items.size())
                line += "; " + PrintableName(items[batch.current].output) +
                        " holds the audio converted until the stop";
            return Report{result, {}, false, line + ".", folder};
        }
        if (result == ConversionResult::Done)
            return Report{result, {}, false, "Finished: " + written + ".", folder};
        const BatchItem& current = items[std::min(batch.current, items.size() - 1)];
        std::string message = ConversionMessage(batch.outcome, BatchFileRequest(base, current));
        if (message.empty())
            return Report{result, {}, false};
        // The count closes the first line; the system's reason stays on the second.
        message.insert(std::min(message.find('\n'), message.size()), " (" + written + ")");
        return Report{result, message, !IsFailure(result)};
    });
}

bool ConversionController::Launch(std::function<Report(ConversionObserver&)> work) {
    if (IsBusy())
        return false;
    if (worker_.joinable())
        worker_.join();  // the previous worker has already finished
    // Running from this moment: a second press is a Stop, never a second job.
    stopRequested_.store(false);
    const int job = ++job_;
    try {
        worker_ = std::thread([this, work = std::move(work), job] {
            QueuedProgress progress(this);
            const Report report = work(progress);
            QMetaObject::invokeMethod(
                this,
                [this, report, job] {
                    if (job == job_)
                        OnWorkerDone(report);
                },
                Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        return false;
    }
    g_working.store(this);
    SetState(State::Running);
    return true;
}

void ConversionController::RequestStop() {
    if (state_ != State::Running)
        return;
    stopRequested_.store(true);
    SetState(State::Stopping);
}

void ConversionController::StartAgainWhenIdle() {
    if (state_ == State::Stopping)
        startAgain_ = true;
}

void ConversionController::SetState(State state) {
    if (state == state_)
        return;
    state_ = state;
    emit stateChanged(state);
}

void ConversionController::OnWorkerDone(const Report& report) {
    if (worker_.joinable())
        worker_.join();
    ConversionController* self = this;
    g_working.compare_exchange_strong(self, nullptr);
    if (!report.message.empty())
        emit messageRaised(QString::fromStdString(report.message), report.warning);
    SetState(State::Idle);
    emit finished(report.result);
    // After finished: the window's line for a single file has been cleared by then.
    if (!report.batchLine.empty())
        emit batchEnded(QString::fromStdString(report.batchLine),
                        QString::fromStdString(report.batchFolder));
    if (std::exchange(startAgain_, false))
        emit startAgainRequested();
}

}  // namespace tarvex
