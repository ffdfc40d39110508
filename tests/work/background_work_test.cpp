// The one worker shape of the window program: what is handed back arrives in order on the
// owner's thread, a cancelled or replaced work delivers nothing, a stop still delivers, and
// detached work that never returns is left behind without holding its owner.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "work/background_work.h"

namespace tarvex {
namespace {

// A gate the work waits at until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void Open() {
        const std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
};

TEST(BackgroundWorkTest, HandsBackInOrderOnTheOwnersThreadThenRunsDone) {
    BackgroundWork work;
    QThread* owner = QThread::currentThread();
    std::vector<int> seen;
    bool done = false;
    bool allOnOwner = true;
    ASSERT_TRUE(work.Start(
        [&](const WorkContext& context) {
            for (int i = 0; i < 100; ++i)
                context.HandBack([&, i] {
                    allOnOwner = allOnOwner && QThread::currentThread() == owner;
                    seen.push_back(i);
                });
        },
        [&] {
            EXPECT_EQ(seen.size(), 100u) << "done comes after everything handed back";
            done = true;
        }));
    EXPECT_TRUE(work.IsBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_FALSE(work.IsBusy());
    EXPECT_TRUE(allOnOwner);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST(BackgroundWorkTest, StopStillDeliversCancelAndReplaceDeliverNothing) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced by another Start" : "cancelled");
        BackgroundWork work;
        Gate gate;
        int stale = 0;
        ASSERT_TRUE(work.Start(
            [&](const WorkContext& context) {
                gate.Wait();
                context.HandBack([&] { ++stale; });
            },
            [&] { ++stale; }));
        gate.Open();  // the hand-back may be queued before the cancel or after it
        bool fresh = false;
        if (replace) {
            ASSERT_TRUE(work.Start([](const WorkContext&) {}, [&] { fresh = true; }));
            ASSERT_TRUE(QTest::qWaitFor([&] { return fresh; }, 10000));
        } else {
            work.Cancel();
            EXPECT_FALSE(work.IsBusy());
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(stale, 0);
    }

    BackgroundWork work;
    bool stopSeen = false;
    bool done = false;
    ASSERT_TRUE(work.Start(
        [&](const WorkContext& context) {
            while (!context.StopRequested())
                QThread::msleep(1);
            context.HandBack([&] { stopSeen = true; });
        },
        [&] { done = true; }));
    work.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_TRUE(stopSeen);
}

TEST(BackgroundWorkTest, DetachedWorkThatHangsIsLeftBehindAndItsLateHandBackDropped) {
    auto gate = std::make_shared<Gate>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    int delivered = 0;
    {
        BackgroundWork work(BackgroundWork::Ending::Detach);
        ASSERT_TRUE(work.Start([gate, finished, &delivered](const WorkContext& context) {
            gate->Wait();  // an open() that does not return
            context.HandBack([&delivered] { ++delivered; });
            finished->store(true);
        }));
        // The next work does not wait for the hung one.
        bool next = false;
        ASSERT_TRUE(work.Start([](const WorkContext&) {}, [&] { next = true; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return next; }, 10000));
    }  // the owner goes while the first work still hangs
    gate->Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished->load(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 0);
}

}  // namespace
}  // namespace tarvex
