#!/usr/bin/env bash
# Builds with ThreadSanitizer in build-tsan and runs the whole suite there:
# the exports, conversions and stores on several threads at once, the
# optimiser's mapping and cutting threads and the command-line batch run,
# whose program is built with TSan too and fails on any report. The tests
# may run three times as long as elsewhere: TSan instruments every access.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGIFEXPORT_SANITIZE_THREAD=ON \
    -DGIFEXPORT_BUILD_BENCHMARKS=OFF -DGIFEXPORT_WERROR=ON -DGIFEXPORT_TEST_TIMEOUT=900 >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null

suppressions="$PWD/scripts/tsan-suppressions.txt"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$suppressions ${TSAN_OPTIONS:-}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
