#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz (ASan + UBSan) and
# runs each for FUZZ_SECONDS (default 60) on a copy of its seed corpus. Any
# crash, leak, sanitizer report, broken property or single allocation above
# 512 MB (inputs stay far below the targets' pixel budgets) fails; the input that
# caused it is left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang libclang-rt-14-dev

build=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=(lzw_encoder picture_importer image_extent graphic_export animation_optimizer)

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGIFEXPORT_BUILD_FUZZERS=ON -DGIFEXPORT_BUILD_TESTS=OFF -DGIFEXPORT_BUILD_BENCHMARKS=OFF \
    -DGIFEXPORT_WERROR=ON >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/%/_fuzzer}" >/dev/null

mkdir -p "$build/artifacts"
status=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    rm -rf "$corpus"
    mkdir -p "$corpus"
    cp fuzzers/corpus/"$target"/* "$corpus"/
    echo "== $target: $seconds s"
    if ! "$build/fuzzers/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 \
        -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$target-" "$corpus" >"$build/$target.log" 2>&1; then
        echo "FAILED: $target (log: $build/$target.log)"
        tail -40 "$build/$target.log"
        status=1
    else
        grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$build/$target.log" || true
    fi
done
exit $status
