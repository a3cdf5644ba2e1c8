#!/usr/bin/env bash
# Animated GIFs from generated PNG frames (benchmarks/AnimationCorpus.cpp:
# a screen recording, a mostly static slide, a cross-fade, the game of life,
# a pan and zoom over a grainy photo; 10 frames a second) made by
#   gifexport       gifexport --animate --delay 10 f*.png
#   ffmpeg          palettegen + paletteuse, default two-pass
#   ffmpeg-diff     palettegen=stats_mode=diff + paletteuse=diff_mode=rectangle
#   gifsicle-O3     gifsicle -O3 on ffmpeg's file (time includes ffmpeg's)
#   imagemagick     convert -delay 10 f*.png -layers OptimizePlus
# For each: size, wall time, peak memory, mean per-frame PSNR of the
# composited frames against the source, flicker (share of static pixels
# whose shown colour changes) and the ratios ours / peer; then whether the
# goals hold (smaller than gifsicle -O3, PSNR at most 0.5 dB below ffmpeg's,
# less flicker than ffmpeg, at most half ffmpeg's time; in total a third
# smaller than ffmpeg). Then, for every animation and for a logo, a
# screenshot and a photo still: what gifsicle -O3 still takes off our file,
# and the size of our re-export of ffmpeg's and gifsicle's files
# (benchmarks/recompression.py).
#
# usage: benchmarks/animation_vs_peers.sh [--build DIR] [--runs N] [--only NAME] [--keep DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

"$here/scripts/install-deps.sh" ffmpeg gifsicle imagemagick

build="$here/build"
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
    --target gifexport gifexportfilter animation_corpus animation_quality >/dev/null

# ImageMagick's own convert, not a wrapper that may stand in front of it.
convert_program=$(command -v /usr/bin/convert || command -v convert)

exec /usr/bin/python3 "$here/benchmarks/animation_vs_peers.py" --build "$build" \
    --convert "$convert_program" "${args[@]}"
