#!/usr/bin/env bash
# The whole gifexport command against its peers on a 9-megapixel photo-like
# PNG and a 9.4-megapixel real photograph (libjxl-testdata's flower, 2268x1512,
# scaled to 3750x2500; or --photo FILE): wall time of decode, convert, encode
# and write for
#   gifexport in.png -o out.gif
#   ffmpeg -i in.png -vf "split[a][b];[a]palettegen[p];[b][p]paletteuse" out.gif
#   convert in.png out.gif                                   (ImageMagick)
# and the PSNR of each GIF, decoded by Pillow, against the source. Prints the
# time ratios (ours / theirs, of the medians) and the PSNRs. --baseline runs
# another gifexport (an earlier build) in the same session, for before and
# after figures against the same peer timings.
#
# usage: benchmarks/compare_cli.sh [--build DIR] [--runs N] [--width W --height H] [--photo FILE]
#                                  [--keep DIR] [--baseline PROGRAM]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

"$here/scripts/install-deps.sh" ffmpeg imagemagick python3-pil libjxl-testdata

build="$here/build"
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        *) args+=("$1"); shift ;;
    esac
done
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target gifexport gifexportfilter >/dev/null

# ImageMagick's own convert, not a wrapper that may stand in front of it.
convert_program=$(command -v /usr/bin/convert || command -v convert)

exec /usr/bin/python3 - "$build/cli/gifexport" "$convert_program" "${args[@]}" <<'PY'
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageStat


def photo_like(width, height):
    """Sky gradient, blurred shapes and sensor grain: many close colours."""
    horizontal = Image.linear_gradient("L").rotate(90).resize((width, height))
    vertical = Image.linear_gradient("L").resize((width, height))
    red = ImageChops.blend(vertical, horizontal, 0.35)
    green = ImageChops.blend(vertical.transpose(Image.Transpose.FLIP_TOP_BOTTOM), horizontal, 0.5)
    blue = ImageChops.invert(vertical)
    image = Image.merge("RGB", (red, green, blue))
    shapes = Image.new("RGB", (width, height))
    draw = ImageDraw.Draw(shapes)
    for i in range(40):
        x = (i * 7919) % width
        y = (i * 104729) % height
        radius = width // 30 + (i * 37) % (width // 12)
        color = ((i * 53) % 256, (i * 97) % 256, (i * 193) % 256)
        draw.ellipse((x - radius, y - radius, x + radius, y + radius), fill=color)
    shapes = shapes.filter(ImageFilter.GaussianBlur(width / 150))
    image = ImageChops.blend(image, shapes, 0.45)
    grain = Image.effect_noise((width, height), 12).convert("RGB")
    return ImageChops.add(image, grain, scale=1.0, offset=-100)


def times_of(commands, runs):
    """Each command's runs, taken in turns so that a change in the machine's
    load falls on all of them alike."""
    times = {name: [] for name in commands}
    for _ in range(runs):
        for name, command in commands.items():
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - start)
    return {name: (min(runs), statistics.median(runs)) for name, runs in times.items()}


def psnr(source, gif_path):
    decoded = Image.open(gif_path)
    decoded.seek(0)
    decoded = decoded.convert("RGB")
    if decoded.size != source.size:
        return float("nan")
    squares = ImageStat.Stat(ImageChops.difference(source, decoded)).sum2
    mse = sum(squares) / (3 * source.size[0] * source.size[1])
    return float("inf") if mse == 0 else 10 * __import__("math").log10(255 * 255 / mse)


FLOWER = "/usr/share/libjxl-testdata/jxl/flower/flower.png"
PHOTO_SIZE = (3750, 2500)


def main():
    program, convert = sys.argv[1], sys.argv[2]
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--width", type=int, default=3672)
    parser.add_argument("--height", type=int, default=2448)
    parser.add_argument("--photo", help="a real photograph (default: the flower, scaled)")
    parser.add_argument("--keep", help="keep the files in this directory")
    parser.add_argument("--baseline", help="another gifexport program, measured alongside")
    options = parser.parse_args(sys.argv[3:])

    work = options.keep or tempfile.mkdtemp(prefix="gifexport-compare-")
    os.makedirs(work, exist_ok=True)
    generated_path = os.path.join(work, "photo-like.png")
    photo_like(options.width, options.height).save(generated_path, compress_level=6)
    photo_path = os.path.join(work, "photo.png")
    if options.photo:
        Image.open(options.photo).convert("RGB").save(photo_path, compress_level=6)
    else:
        Image.open(FLOWER).convert("RGB").resize(PHOTO_SIZE, Image.Resampling.LANCZOS).save(
            photo_path, compress_level=6)
    for label, source_path in (("photo-like", generated_path), ("photograph", photo_path)):
        measure(program, convert, work, label, source_path, options.runs, options.baseline)
    if not options.keep:
        shutil.rmtree(work)


def measure(program, convert, work, label, source_path, runs, baseline):
    source = Image.open(source_path).convert("RGB")
    width, height = source.size
    megapixels = width * height / 1e6

    peers = {
        "gifexport": [program, "--quiet", source_path, "-o", os.path.join(work, "gifexport.gif")],
        "ffmpeg": ["ffmpeg", "-v", "error", "-y", "-i", source_path, "-vf",
                   "split[a][b];[a]palettegen[p];[b][p]paletteuse", os.path.join(work, "ffmpeg.gif")],
        "imagemagick": [convert, source_path, os.path.join(work, "imagemagick.gif")],
    }
    if baseline:
        peers["baseline"] = [baseline, "--quiet", source_path, "-o", os.path.join(work, "baseline.gif")]
    results = {}
    for name, (best, median) in times_of(peers, runs).items():
        output = peers[name][-1]
        results[name] = (best, median, psnr(source, output), os.path.getsize(output))

    print(f"{width}x{height} {label} PNG ({megapixels:.1f} MP), "
          f"{runs} runs, PSNR of the first frame decoded by Pillow")
    print(f"{'command':<12} {'best s':>8} {'median s':>9} {'PSNR dB':>8} {'bytes':>10}")
    for name, (best, median, quality, size) in results.items():
        print(f"{name:<12} {best:>8.3f} {median:>9.3f} {quality:>8.2f} {size:>10}")
    for ours_name in ("baseline", "gifexport") if baseline else ("gifexport",):
        ours = results[ours_name]
        for peer, goal in (("ffmpeg", 0.25), ("imagemagick", 0.2)):
            ratio = ours[1] / results[peer][1]
            verdict = "meets" if ratio <= goal and ours[2] >= results[peer][2] else "misses"
            print(f"{ours_name} / {peer}: median time ratio {ratio:.3f} (goal <= {goal:.3f}), "
                  f"PSNR {ours[2]:.2f} vs {results[peer][2]:.2f} dB: {verdict} the goal")
    print()


main()
PY
