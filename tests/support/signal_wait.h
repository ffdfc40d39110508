#pragma once
// Waiting for a signal that may already have come.

#include <QDeadlineTimer>
#include <QSignalSpy>

namespace tarvex::test {

// Waits until the spy holds `count` emissions in all, those from before the call included.
// QSignalSpy::wait alone waits for one more: a signal delivered while the test waited for
// something else (an open, whose wait runs the event loop) would be waited for in vain.
inline bool WaitForEmissions(QSignalSpy& spy, int count = 1, int timeoutMs = 60000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < count) {
        if (deadline.hasExpired() || !spy.wait(static_cast<int>(deadline.remainingTime()))) {
            return spy.count() >= count;
        }
    }
    return true;
}

}  // namespace tarvex::test
