#!/usr/bin/env bash
# Builds Tarvex from scratch and runs its tests three times (the window tests under Xvfb):
#   build-test/  the plain build with warnings as errors: every test, the bounded fuzz runs included,
#                and clang-tidy's check of the names (.clang-tidy) over every source;
#   build-asan/  AddressSanitizer + UndefinedBehaviorSanitizer: every test again;
#   build-tsan/  ThreadSanitizer: the conversion and window tests.
# What is set aside for the libraries that are not built with the sanitizers is in
# tests/sanitizers/: the leak suppressions, each with its reason, and the ThreadSanitizer report
# filter.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
sanitizers=$PWD/tests/sanitizers

# Nothing here has a session bus. Without an address libdbus (inside Qt and SDL) tries to start
# one for every process (dbus-launch --autolaunch) and can wait forever for it.
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tarvex-tests-have-no-session-bus

build() {
    local folder=$1
    shift
    rm -rf "$folder"
    cmake -S . -B "$folder" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_WERROR=ON "$@"
    cmake --build "$folder" -j"$jobs"
}

# -noreset: by default Xvfb starts over whenever its last client leaves, and a test program that
# connects in that moment can find no display (seen once in a CI run).
run_tests() {
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --test-dir "$1" --output-on-failure --timeout 600 -j"$jobs" "${@:2}"
}

build build-test
run_tests build-test
# Names follow one style (.clang-tidy); a name that does not fails the run.
run-clang-tidy -quiet -p build-test -j"$jobs" "$PWD/(src|tests|bench)/.*\.cpp$" > build-test/clang-tidy.log 2>&1 ||
    { grep -E "error:" -A3 build-test/clang-tidy.log; echo "clang-tidy: names out of style"; exit 1; }

# The fuzz targets carry their own sanitizers; the sanitizer builds leave them out, and the tests
# labelled "large" (gigabytes written and read back, the same code as in the plain run) and
# "corpus" (real files against ffmpeg's decode: the same conversion core as in the plain run).
build build-asan -DTARVEX_SANITIZE=ON -DTARVEX_FUZZ=OFF
# The preload keeps libraries loaded to the end, so that the leak report names them (see
# keep_loaded.c); with it first in the list, ASan must not insist on coming first itself.
LD_PRELOAD=$PWD/build-asan/tests/sanitizers/libkeep_loaded.so \
    ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
    LSAN_OPTIONS=suppressions=$sanitizers/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_tests build-asan -LE 'large|corpus'

build build-tsan -DTARVEX_TSAN=ON -DTARVEX_FUZZ=OFF
# Every report goes to a file; tsan_reports.py then fails the run on any report about an access by
# this project's code and lists the ones inside the uninstrumented libraries by library.
tsan_reports=$PWD/build-tsan/tsan-reports
mkdir -p "$tsan_reports"
# The tests labelled tsan (ctest -L) are those that drive the conversion's and the windows' threads.
# Left to the plain run: the fault-signal test (ThreadSanitizer takes the fault signal itself) and
# the two window tests that press Stop in the middle of a single conversion: under ThreadSanitizer
# the GUI thread runs many times slower than FFmpeg's uninstrumented decoding in the worker, which
# converts the whole three-hour source before the press arrives when another test shares the
# machine (the chapter batch's Stop, between files, stays in).
# The end-to-end test stays out: it types into the real program at a user's pace, which the
# sanitized program under Xvfb's software OpenGL cannot keep up with; the window tests drive the
# same threads.
TSAN_OPTIONS=log_path=$tsan_reports/report:exitcode=0:second_deadlock_stack=1 \
    run_tests build-tsan -L tsan \
    -E '^(CliTest\.FaultSignalRemovesTheTemporaryFile|MainWindowTest\.(StopLeavesValidFileAndClosingIsRefusedMeanwhile|PressesWhileStartingOrStoppingNeverRunTwoJobsOnOneFile))$'
python3 tests/sanitizers/tsan_reports.py "$tsan_reports"
