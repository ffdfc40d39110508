#include "app/conversion_controller.h"

#include <QMetaObject>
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
    if (IsBusy())
        return false;
    if (worker_.joinable())
        worker_.join();  // the previous worker has already finished
    // Running from this moment: a second press is a Stop, never a second job.
    stopRequested_.store(false);
    const int job = ++job_;
    try {
        worker_ = std::thread([this, request, job] {
            QueuedProgress progress(this);
            const ConversionOutcome outcome = RunConversion(request, stopRequested_, progress);
            QMetaObject::invokeMethod(
                this,
                [this, request, outcome, job] {
                    if (job == job_)
                        OnWorkerDone(request, outcome);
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

void ConversionController::OnWorkerDone(const ConversionRequest& request,
                                        const ConversionOutcome& outcome) {
    if (worker_.joinable())
        worker_.join();
    ConversionController* self = this;
    g_working.compare_exchange_strong(self, nullptr);
    if (const std::string text = ConversionMessage(outcome, request); !text.empty()) {
        emit messageRaised(QString::fromStdString(text), !IsFailure(outcome.result));
    }
    SetState(State::Idle);
    emit finished(outcome.result);
    if (std::exchange(startAgain_, false))
        emit startAgainRequested();
}

}  // namespace tarvex
