// A deliberate data race in this project's own code, for the test of tsan_reports.py: the filter
// that sets aside the reports inside uninstrumented libraries must still keep this one.
#include <atomic>
#include <thread>

namespace {
int g_counter = 0;  // written by two threads without a lock, on purpose

// Relaxed atomics order nothing for ThreadSanitizer, so the two writes below stay a race; they only
// keep the other thread alive until the main thread has written. The sanitizer drops a report whose
// earlier access it can no longer trace back, which happens at times once that thread has ended.
std::atomic<bool> g_otherWrote{false};
std::atomic<bool> g_mainWrote{false};
}  // namespace

int main() {
    std::thread other([] {
        ++g_counter;
        g_otherWrote.store(true, std::memory_order_relaxed);
        while (!g_mainWrote.load(std::memory_order_relaxed)) std::this_thread::yield();
    });
    while (!g_otherWrote.load(std::memory_order_relaxed)) std::this_thread::yield();
    ++g_counter;
    g_mainWrote.store(true, std::memory_order_relaxed);
    other.join();
    return g_counter == 2 ? 0 : 1;
}
