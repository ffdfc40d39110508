// One piece of work at a time on a thread of its own, and what it hands back to the thread that
// owns it. Every user of a worker thread in the window program goes through this one shape:
//   - a stop flag the work watches (FFmpeg's interrupt callback reads it);
//   - a generation: a hand-back from work that was cancelled or replaced since is dropped, so a
//     late report can never land on the next file;
//   - a hand-over queue behind a mutex, which ThreadSanitizer sees (Qt's event queue, through
//     which only the wake-up goes, is not built with it);
//   - joined, or detached for work that may never return (an open() on a FIFO without a
//     writer): a detached thread touches only state it shares, never its owner.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tarvex {

class BackgroundWork;

// What the work sees of its owner.
class WorkContext {
  public:
    // Set by Stop (the work should end soon) and by Cancel.
    const std::atomic<bool>& StopFlag() const;
    bool StopRequested() const { return StopFlag().load(); }
    // Runs `call` on the owner's thread, in the order handed back, unless this work has been
    // cancelled or replaced by then (or its owner is gone).
    void HandBack(std::function<void()> call) const;

  private:
    friend class BackgroundWork;
    struct Shared;
    WorkContext(std::shared_ptr<Shared> shared, int generation)
        : shared_(std::move(shared)), generation_(generation) {}
    std::shared_ptr<Shared> shared_;
    int generation_;
};

class BackgroundWork {
  public:
    // Join: Cancel and the destructor wait for the thread. Detach: they leave it to end on its
    // own; what it hands back afterwards is dropped.
    enum class Ending { Join, Detach };

    explicit BackgroundWork(Ending ending = Ending::Join);
    // Cancels the work under way.
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Cancels the work under way, then runs `work` on a new thread. `done`, if given, runs on
    // the owner's thread once `work` has returned (after everything it handed back), unless the
    // work was cancelled first. False when no thread can be made.
    bool Start(std::function<void(const WorkContext&)> work, std::function<void()> done = {});
    // Asks the work to end; what it still hands back, `done` included, arrives as usual.
    void Stop();
    // Stop, and nothing of this work arrives any more; waits for the thread when joined.
    void Cancel();
    // From Start until `done` has run (or Cancel).
    bool IsBusy() const { return busy_; }

  private:
    Ending ending_;
    std::shared_ptr<WorkContext::Shared> shared_;
    std::thread thread_;
    bool busy_ = false;
};

}  // namespace tarvex
