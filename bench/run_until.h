// The benches' one way of letting the window program run: the event loop until a condition holds.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace tarvex::bench {

// Runs the event loop until `done` holds or `timeoutMs` has passed; false on the timeout.
inline bool RunUntil(const std::function<bool()>& done, qint64 timeoutMs) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace tarvex::bench
