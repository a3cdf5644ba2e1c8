#!/usr/bin/env bash
# Formatting and lint over the tree's C++: clang-format must leave every file
# as it is, and clang-tidy (the checks in .clang-tidy) must find nothing.
#   scripts/ci-lint.sh            check both
#   scripts/ci-lint.sh --format   reformat the files in place, then check
# clang-tidy reads the compile commands of a configured build in
# BUILD_DIR (default build-lint), and runs on LINT_JOBS files at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-format clang-tidy

mapfile -t sources < <(git ls-files --cached --others --exclude-standard \
    '*.cpp' '*.hpp' | grep -v '^build')

if [ "${1:-}" = "--format" ]; then
    clang-format -i "${sources[@]}"
fi
echo "clang-format: ${#sources[@]} files"
clang-format --dry-run -Werror "${sources[@]}"

build=${BUILD_DIR:-build-lint}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
# The translation units the build compiles (the version test's separate
# build is not among them).
mapfile -t units < <(for file in "${sources[@]}"; do
    [[ $file == *.cpp ]] && grep -qF "\"$PWD/$file\"" "$build/compile_commands.json" && echo "$file"
done)
echo "clang-tidy: ${#units[@]} files"
printf '%s\n' "${units[@]}" | xargs -P "${LINT_JOBS:-$(nproc)}" -n 4 \
    clang-tidy -p "$build" --quiet
