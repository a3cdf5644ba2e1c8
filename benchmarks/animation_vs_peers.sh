#!/usr/bin/env bash
# Animated GIFs from generated PNG frames (benchmarks/AnimationCorpus.cpp:
# a screen recording, a mostly static slide, a cross-fade, the game of life,
# a pan and zoom over a grainy photo; 10 frames a second) made by
#   gifexport       gifexport --animate --delay 10 f*.png
#   ffmpeg          palettegen + paletteuse, default two-pass
#   ffmpeg-diff     palettegen=stats_mode=diff + paletteuse=diff_mode=rectangle
#   gifsicle-O3     gifsicle -O3 on ffmpeg's file (time includes ffmpeg's)
#   imagemagick     convert -delay 10 f*.png -layers OptimizePlus
#   gifski          gifski --fps 10 (its default quality, 90), from npm
# For each: size, wall time, peak memory, mean per-frame PSNR of the
# composited frames against the source, mean SSIMULACRA (libjxl's
# ssimulacra_main, lower is better) of ten evenly spaced composited frames,
# flicker (share of static pixels whose shown colour changes) and the ratios
# ours / peer; then whether the goals hold (SSIMULACRA at most ffmpeg's,
# smaller than gifsicle -O3, PSNR at most 0.5 dB below ffmpeg's, less
# flicker than ffmpeg, at most half ffmpeg's time; in total a third smaller
# than ffmpeg). --quality Q (repeatable) also measures gifexport --quality Q
# and names the values as good as gifski's by SSIMULACRA and smaller. Then,
# for every animation and for a logo, a screenshot and a photo still: what
# gifsicle -O3 still takes off our file, and the size of our re-export of
# ffmpeg's and gifsicle's files (benchmarks/recompression.py).
#
# usage: benchmarks/animation_vs_peers.sh [--build DIR] [--runs N] [--only NAME] [--keep DIR]
#                                         [--quality Q]...
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

"$here/scripts/install-deps.sh" ffmpeg gifsicle imagemagick libjxl-devtools time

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

# gifski's npm package ships a Linux binary; kept in the build tree.
peers="$build/benchmark-peers"
gifski_program="$peers/node_modules/gifski/bin/debian/gifski"
if [ ! -x "$gifski_program" ]; then
    command -v npm >/dev/null || "$here/scripts/install-deps.sh" npm
    npm install --silent --no-audit --no-fund --prefix "$peers" gifski >/dev/null
fi

# ImageMagick's own convert, not a wrapper that may stand in front of it.
convert_program=$(command -v /usr/bin/convert || command -v convert)

exec /usr/bin/python3 "$here/benchmarks/animation_vs_peers.py" --build "$build" \
    --convert "$convert_program" --gifski "$gifski_program" "${args[@]}"
