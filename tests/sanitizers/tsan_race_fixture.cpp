// A deliberate data race in this project's own code, for the test of tsan_reports.py: the filter
// that sets aside the reports inside uninstrumented libraries must still keep this one.
#include <thread>

namespace {
int g_counter = 0;  // written by two threads without a lock, on purpose
}

int main() {
    std::thread other([] { ++g_counter; });
    ++g_counter;
    other.join();
    return g_counter == 2 ? 0 : 1;
}
