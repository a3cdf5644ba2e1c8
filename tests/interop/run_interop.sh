#!/usr/bin/env bash
# Exports a corpus made in code with gifexport and decodes every output with
# Pillow, ImageMagick, ffmpeg, giflib's gif2rgb, gifsicle and headless
# Chromium; prints a table of cases by decoders and fails on any mismatch.
# Installs the decoders when they are missing. BUILD_DIR (default
# build-interop) is the build tree used for gifexport.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"

scripts/install-deps.sh python3-pil imagemagick ffmpeg giflib-tools gifsicle chromium

build=${BUILD_DIR:-build-interop}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target gifexport gifexportfilter >/dev/null

work="$build/interop"
mkdir -p "$work"
c++ -std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -o "$work/gif_frames" \
    "$here/gif_frames.cpp" -lgif

# The Debian interpreter, which has the Debian Pillow.
exec /usr/bin/python3 "$here/interop.py" --gifexport "$build/cli/gifexport" \
    --gif-frames "$work/gif_frames" --work "$work/run" "$@"
