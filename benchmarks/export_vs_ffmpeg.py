#!/usr/bin/env python3
"""Whole-export benchmark: GraphicExport against ffmpeg and pngquant.

On generated RGB images of several kinds (photo-like, smooth gradient,
logo-like, screenshot-like) it measures, in the same run and on the same
pixels:
  - our wall time for GraphicExport into a memory stream, colour reduction
    included, and the peak resident memory above the input bitmap (fresh
    process per export);
  - ffmpeg's palettegen + paletteuse (default dithering), raw rgb24 to GIF;
  - Debian's pngquant at --speed 1 and at its default speed, PNG to PNG
    (256 colours, its default dithering);
  - for every output, the PSNR against the source and the PSNR after a 4x4
    box blur of both (what dithering is for), decoded by giflib or ffmpeg.
Our peak memory is given per pixel and in all above the input (small images
show the fixed part: threads, search tables); peers' is their whole resident
size. It prints one line per image
and program, then the ratios of ours to each peer. Installs ffmpeg and
pngquant with apt-get when they are missing. Without the filter module it
measures the colour conversion alone (code 6) and says so.
"""

import argparse
import glob
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# kind, width, height, seed
DEFAULT_IMAGES = [
    ("photo", 4096, 2304, 1),
    ("photo", 3840, 2160, 2),
    ("photo", 512, 512, 3),
    ("gradient", 1920, 1080, 1),
    ("logo", 500, 500, 1),
    ("logo", 1200, 1200, 2),
    ("screenshot", 1920, 1080, 1),
]


def run_json(command):
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    return json.loads(result.stdout)


def find_module(build_dir):
    found = sorted(glob.glob(os.path.join(build_dir, "**", "*gifexportfilter*.so"), recursive=True))
    return found[0] if found else None


def timed(command):
    """Wall time and peak resident bytes of one run of the command."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return seconds, usage.ru_maxrss * 1024


def measure_peer(command, repeat):
    runs = [timed(command) for _ in range(repeat)]
    return statistics.median(r[0] for r in runs), max(r[1] for r in runs)


def ffmpeg_raw(width, height, image):
    return ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
            "-s", f"{width}x{height}", "-i", image]


def to_raw(path, raw):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", path, "-f", "rawvideo",
                    "-pix_fmt", "rgb24", raw], check=True)


def parse_image(text):
    kind, size, seed = text.split(":")
    width, height = size.split("x")
    return kind, int(width), int(height), int(seed)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--module", help="the filter module (default: found in the build dir)")
    parser.add_argument("--image", action="append", type=parse_image,
                        help="KIND:WIDTHxHEIGHT:SEED (repeatable; default: a set of each kind)")
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement (median)")
    args = parser.parse_args()

    subprocess.run([os.path.join(HERE, "..", "scripts", "install-deps.sh"), "ffmpeg",
                    "pngquant"], check=True)
    driver = os.path.join(args.build_dir, "benchmarks", "export_benchmark")
    if not os.access(driver, os.X_OK):
        sys.exit(f"{driver} is not built")
    module = args.module or find_module(args.build_dir)
    images = args.image or DEFAULT_IMAGES
    print(f"ours: {'GraphicExport of ' + module if module else 'conversion only (no module)'}; "
          f"median of {args.repeat} runs")
    print("ffmpeg: palettegen + paletteuse; pngquant: 256 colours, PNG to PNG\n")
    print(f"{'image':<26} {'program':<16} {'PSNR':>7} {'blurred':>8} {'seconds':>8} "
          f"{'peak':>17}")

    peers = ["ffmpeg", "pngquant -s1", "pngquant"]
    ratios = {peer: [] for peer in peers}
    with tempfile.TemporaryDirectory(prefix="export-vs-peers-") as work:
        for kind, width, height, seed in images:
            pixels = width * height
            name = f"{kind} {width}x{height} #{seed}"
            image = os.path.join(work, "source.rgb")
            png = os.path.join(work, "source.png")
            subprocess.run([driver, "generate", kind, str(width), str(height), str(seed), image],
                           check=True)
            subprocess.run(ffmpeg_raw(width, height, image) + [png], check=True)
            size = [str(width), str(height)]

            gif = os.path.join(work, "ours.gif")
            runs = []
            for _ in range(args.repeat):
                if module:
                    runs.append(run_json([driver, "export", module, image, *size, gif]))
                else:
                    runs.append(run_json([driver, "convert", image, *size]))
            above = max(r["peak_bytes_above_input"] for r in runs)
            ours = {"seconds": statistics.median(r["seconds"] for r in runs),
                    "peak": f"{above / pixels:.2f} B/px {above / 2**20:.0f} MB"}
            if module:
                ours.update(run_json([driver, "psnr", image, *size, gif]))
            else:
                ours.update(psnr=runs[0]["psnr"], blurred_psnr=float("nan"))
            results = {"ours": ours}

            ffmpeg_gif = os.path.join(work, "ffmpeg.gif")
            seconds, peak = measure_peer(
                ffmpeg_raw(width, height, image) +
                ["-filter_complex", "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse",
                 "-frames:v", "1", ffmpeg_gif], args.repeat)
            results["ffmpeg"] = {"seconds": seconds, "peak": f"{peak / 2**20:.0f} MB",
                                 **run_json([driver, "psnr", image, *size, ffmpeg_gif])}
            for peer, speed in (("pngquant -s1", ["--speed", "1"]), ("pngquant", [])):
                out = os.path.join(work, "pngquant.png")
                seconds, peak = measure_peer(
                    ["pngquant", *speed, "--force", "--output", out, "256", "--", png],
                    args.repeat)
                raw = os.path.join(work, "pngquant.rgb")
                to_raw(out, raw)
                results[peer] = {"seconds": seconds, "peak": f"{peak / 2**20:.0f} MB",
                                 **run_json([driver, "psnr-raw", image, *size, raw])}

            for program, r in results.items():
                print(f"{name:<26} {program:<16} {r['psnr']:>7.2f} {r['blurred_psnr']:>8.2f} "
                      f"{r['seconds']:>8.3f} {r['peak']:>17}")
            for peer in peers:
                theirs = results[peer]
                ratio = (ours["seconds"] / theirs["seconds"], ours["psnr"] - theirs["psnr"],
                         ours["blurred_psnr"] - theirs["blurred_psnr"])
                ratios[peer].append((name, *ratio))
                print(f"{'':<26} vs {peer:<13} time {ratio[0]:.3f}x, PSNR {ratio[1]:+.2f} dB, "
                      f"blurred {ratio[2]:+.2f} dB")
            sys.stdout.flush()

    print("\nsummary (ours against each peer: time ratio, PSNR and blurred PSNR difference)")
    for peer, rows in ratios.items():
        print(f"  {peer}: time {min(r[1] for r in rows):.3f}x to {max(r[1] for r in rows):.3f}x, "
              f"PSNR {min(r[2] for r in rows):+.2f} to {max(r[2] for r in rows):+.2f} dB, "
              f"blurred {min(r[3] for r in rows):+.2f} to {max(r[3] for r in rows):+.2f} dB")


if __name__ == "__main__":
    main()
