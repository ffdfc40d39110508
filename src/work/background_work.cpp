#include "work/background_work.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "work/wake_receiver.h"

namespace tarvex {

// Lives as long as its owner or its last thread, whichever is later.
struct WorkContext::Shared {
    std::atomic<bool> stop{false};
    std::mutex mutex;
    // Guarded by the mutex, as are the rest. Null once the owner is gone: the thread then has
    // no one to wake.
    WakeReceiver* receiver = nullptr;
    int generation = 0;
    std::vector<std::pair<int, std::function<void()>>> queue;

    // On the owner's thread.
    void Drain() {
        std::vector<std::pair<int, std::function<void()>>> calls;
        int current = 0;
        {
            const std::lock_guard lock(mutex);
            calls.swap(queue);
            current = generation;
        }
        for (auto& [generationOfCall, call] : calls) {
            // A call may cancel the work (a report that closes the file): what follows it then
            // belongs to work that is over.
            {
                const std::lock_guard lock(mutex);
                current = generation;
            }
            if (generationOfCall == current)
                call();
        }
    }
};

const std::atomic<bool>& WorkContext::StopFlag() const {
    return shared_->stop;
}

void WorkContext::HandBack(std::function<void()> call) const {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->receiver == nullptr || shared_->generation != generation_)
        return;
    const bool wake = shared_->queue.empty();
    shared_->queue.emplace_back(generation_, std::move(call));
    // The owner cannot go while the lock is held: its destructor takes it to clear the receiver.
    if (wake)
        QMetaObject::invokeMethod(shared_->receiver, "Drain", Qt::QueuedConnection);
}

BackgroundWork::BackgroundWork(Ending ending)
    : ending_(ending), shared_(std::make_shared<WorkContext::Shared>()) {
    // An object on the owner's thread receives the wake-ups; with it goes any still queued. It
    // drains whichever state is this owner's at the time.
    shared_->receiver = new WakeReceiver([this] { shared_->Drain(); });
}

BackgroundWork::~BackgroundWork() {
    Cancel();
    WakeReceiver* receiver = nullptr;
    {
        const std::lock_guard lock(shared_->mutex);
        receiver = std::exchange(shared_->receiver, nullptr);
        shared_->queue.clear();
    }
    delete receiver;
}

bool BackgroundWork::Start(std::function<void(const WorkContext&)> work,
                           std::function<void()> done) {
    Cancel();
    int generation = 0;
    {
        const std::lock_guard lock(shared_->mutex);
        generation = shared_->generation;
    }
    // Each work has a stop flag of its own once detached work may still read the old one.
    if (ending_ == Ending::Detach) {
        auto fresh = std::make_shared<WorkContext::Shared>();
        // The old state lives on with the thread that may still use it, or goes here.
        const std::shared_ptr<WorkContext::Shared> old = std::exchange(shared_, fresh);
        const std::lock_guard lock(old->mutex);
        fresh->receiver = std::exchange(old->receiver, nullptr);
        fresh->generation = generation;
        old->queue.clear();
    }
    shared_->stop.store(false);
    const WorkContext context(shared_, generation);
    busy_ = true;
    try {
        thread_ = std::thread([this, context, work = std::move(work), done = std::move(done)] {
            work(context);
            // Runs after everything the work handed back. Joined work's thread is joined there:
            // it has nothing left to do but return.
            context.HandBack([this, done] {
                if (thread_.joinable())
                    thread_.join();
                busy_ = false;
                if (done)
                    done();
            });
        });
    } catch (const std::system_error&) {
        busy_ = false;
        return false;
    }
    if (ending_ == Ending::Detach)
        thread_.detach();
    return true;
}

void BackgroundWork::Stop() {
    shared_->stop.store(true);
}

void BackgroundWork::Cancel() {
    shared_->stop.store(true);
    {
        const std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        shared_->queue.clear();
    }
    if (thread_.joinable())
        thread_.join();
    busy_ = false;
}

}  // namespace tarvex
