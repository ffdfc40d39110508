// Takes a worker's wake-ups on its owner's thread (see background_work.h). Called by name: no
// functor of this program's is made on the worker and read on the owner's thread through Qt's
// queue, which ThreadSanitizer cannot see into; what is handed over goes through the work's own
// queue, behind its mutex.
#pragma once

#include <QObject>
#include <functional>
#include <utility>

namespace tarvex {

class WakeReceiver final : public QObject {
    Q_OBJECT
  public:
    explicit WakeReceiver(std::function<void()> drain) : drain_(std::move(drain)) {}
    Q_INVOKABLE void Drain() { drain_(); }

  private:
    std::function<void()> drain_;
};

}  // namespace tarvex
