#!/usr/bin/env bash
# Builds with ThreadSanitizer in build-tsan and runs the tests that export,
# convert or store on several threads at once: the concurrency tests
# (label "concurrency") and the other areas' concurrent cases, including the
# command-line batch run and the optimised animations, whose program is
# built with TSan too and fails on any report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

build=${BUILD_DIR:-build-tsan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGIFEXPORT_SANITIZE_THREAD=ON \
    -DGIFEXPORT_BUILD_BENCHMARKS=OFF -DGIFEXPORT_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -L concurrency
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" \
    -R '^(Batch\.|Animations/OptimizedAnimation\.|PaletteConversionTest\.ConcurrentConversions|FilterModuleEntryPoints\.ReturnTheSamePointersOnEveryCallAndThread|PersistedOptionsTest\.Concurrent|PersistentOptionStoreTest\.StoresOnManyThreads)'
