#!/usr/bin/env bash
# Builds Tarvex from scratch in build-test/ and runs every test (GUI tests under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf build-test
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEX_WERROR=ON
cmake --build build-test -j"$(nproc)"
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build-test --output-on-failure --timeout 600 -j"$(nproc)"
