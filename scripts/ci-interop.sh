#!/usr/bin/env bash
# Interoperability: gifexport's output decoded by Pillow, ImageMagick, ffmpeg,
# giflib, gifsicle and headless Chromium, in build-interop.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-interop} tests/interop/run_interop.sh "$@"
