#include "app/conversion_controller.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace tarvex {
namespace {

// Hands progress back to the controller's thread, once per visible step rather than per buffer.
class HandedBackProgress final : public ConversionObserver {
  public:
    HandedBackProgress(ConversionController* controller, const WorkContext& context)
        : controller_(controller), context_(context) {}

    void SetProgress(int permille) override {
        if (permille == shown_)
            return;
        shown_ = permille;
        context_.HandBack(
            [controller = controller_, permille] { emit controller->progressChanged(permille); });
    }

  private:
    ConversionController* controller_;
    const WorkContext& context_;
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
    // The worker's report, still to come, belongs to a job that is over.
    worker_.Cancel();
    ConversionController* self = this;
    g_working.compare_exchange_strong(self, nullptr);
    state_ = State::Idle;
}

ConversionController::Report ConversionController::RunSingle(const ConversionJob& job,
                                                              const WorkContext& context,
                                                              ConversionObserver& progress) {
    const ConversionOutcome outcome = RunConversion(job.request, context.StopFlag(), progress);
    Report report{outcome.result, ConversionMessage(outcome, job.request),
                  !IsFailure(outcome.result)};
    if (!IsFailure(outcome.result) && outcome.result != ConversionResult::StoppedBeforeOutput)
        report.written.push_back(job.request.output);
    return report;
}

ConversionController::Report ConversionController::RunBatch(const ConversionJob& job,
                                                             const WorkContext& context,
                                                             ConversionObserver& progress) {
    const std::vector<BatchItem>& items = job.items;
    const BatchOutcome batch = RunConversionBatch(job.request, items, context.StopFlag(), progress);
    Report report = BatchReport(job, batch);
    for (std::size_t i = 0; i < batch.finished && i < items.size(); ++i)
        report.written.push_back(items[i].output);
    if (batch.outcome.result == ConversionResult::Stopped && batch.current < items.size())
        report.written.push_back(items[batch.current].output);
    return report;
}

ConversionController::Report ConversionController::BatchReport(const ConversionJob& job,
                                                                const BatchOutcome& batch) {
    const std::vector<BatchItem>& items = job.items;
    const std::string folder = job.output.toStdString();
    const std::string written = std::to_string(batch.finished) + " of " +
                                std::to_string(items.size()) + " files written to " + folder;
    const ConversionResult result = batch.outcome.result;
    const bool stopped =
        result == ConversionResult::Stopped || result == ConversionResult::StoppedBeforeOutput;
    if (stopped || result == ConversionResult::Done) {
        BatchEnd end{stopped, static_cast<int>(batch.finished), static_cast<int>(items.size()),
                     job.output, {}};
        // The file in hand was finished with what was converted: a file of that name that was
        // complete before is now the shorter one.
        if (result == ConversionResult::Stopped && batch.current < items.size())
            end.inHand = QString::fromStdString(PrintableName(items[batch.current].output));
        return Report{result, {}, false, end};
    }
    const BatchItem& current = items[std::min(batch.current, items.size() - 1)];
    std::string message = ConversionMessage(batch.outcome, BatchFileRequest(job.request, current));
    if (message.empty())
        return Report{result, {}, false};
    // The count closes the first line; the system's reason stays on the second.
    message.insert(std::min(message.find('\n'), message.size()), " (" + written + ")");
    return Report{result, message, !IsFailure(result)};
}

bool ConversionController::Start(ConversionJob job) {
    if (IsBusy())
        return false;
    job_ = std::move(job);
    // The worker reads its own copy: the window may prepare the next job meanwhile.
    auto work = [this, job = job_](const WorkContext& context) {
        HandedBackProgress progress(this, context);
        const Report report = job.IsBatch() ? RunBatch(job, context, progress)
                                            : RunSingle(job, context, progress);
        context.HandBack([this, report] { OnWorkerDone(report); });
    };
    // Running from this moment: a second press is a Stop, never a second job.
    if (!worker_.Start(work))
        return false;
    g_working.store(this);
    SetState(State::Running);
    return true;
}

void ConversionController::RequestStop() {
    if (state_ != State::Running)
        return;
    worker_.Stop();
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
    // The worker has nothing left to do but return.
    worker_.Cancel();
    ConversionController* self = this;
    g_working.compare_exchange_strong(self, nullptr);
    job_.written = report.written;
    if (!report.message.empty())
        emit messageRaised(QString::fromStdString(report.message), report.warning);
    SetState(State::Idle);
    emit finished(report.result);
    // After finished: the window's line for a single file has been cleared by then.
    if (report.batchEnd)
        emit batchEnded(*report.batchEnd);
    if (std::exchange(startAgain_, false))
        emit startAgainRequested();
}

}  // namespace tarvex
