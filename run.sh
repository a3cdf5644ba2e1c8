#!/usr/bin/env bash
# Builds everything and runs gifexport: with no arguments it exports the
# built-in demo graphics, otherwise the arguments go to gifexport.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/scripts/install-deps.sh"
build=${BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" >/dev/null
if [ $# -eq 0 ]; then
    exec "$build/cli/gifexport" --demo
fi
exec "$build/cli/gifexport" "$@"
