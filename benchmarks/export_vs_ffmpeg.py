#!/usr/bin/env python3
"""Whole-export benchmark: GraphicExport against ffmpeg's two-pass palette.

On generated photo-like RGB images (8.3 megapixels by default) it measures,
in the same run and on the same pixels:
  - our time per megapixel for GraphicExport into a memory stream, colour
    conversion included, and the peak resident memory above the input bitmap
    (fresh process per export);
  - ffmpeg's wall time for palettegen + paletteuse (default dithering) from
    the raw rgb24 file to a GIF file;
  - the PSNR of both GIFs, decoded by giflib, against the source.
It prints the figures and the ratios. Without the filter module it measures
the colour conversion alone (code 6) and says so.
"""

import argparse
import glob
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_json(command):
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    return json.loads(result.stdout)


def find_module(build_dir):
    found = sorted(glob.glob(os.path.join(build_dir, "**", "*gifexportfilter*.so"), recursive=True))
    return found[0] if found else None


def time_ffmpeg(image, width, height, gif, repeat):
    command = ["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24",
               "-s", f"{width}x{height}", "-i", image, "-filter_complex",
               "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse", "-frames:v", "1", gif]
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(command, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--module", help="the filter module (default: found in the build dir)")
    parser.add_argument("--width", type=int, default=3840)
    parser.add_argument("--height", type=int, default=2160)
    parser.add_argument("--seeds", type=int, nargs="+", default=[1, 2, 3])
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement (median)")
    args = parser.parse_args()

    driver = os.path.join(args.build_dir, "benchmarks", "export_benchmark")
    if not os.access(driver, os.X_OK):
        sys.exit(f"{driver} is not built")
    if shutil.which("ffmpeg") is None:
        sys.exit("ffmpeg is not installed")
    module = args.module or find_module(args.build_dir)
    width, height = args.width, args.height
    megapixels = width * height / 1e6
    print(f"images: {len(args.seeds)} photo-like, {width}x{height} ({megapixels:.2f} MP); "
          f"median of {args.repeat} runs")
    print(f"ours: {'GraphicExport of ' + module if module else 'conversion only (no module)'}")
    print("ffmpeg: palettegen + paletteuse (default dithering), raw rgb24 to GIF, wall time\n")
    print(f"{'seed':>4} {'ours s/MP':>10} {'ffmpeg s/MP':>12} {'time ratio':>10} "
          f"{'ours dB':>8} {'ffmpeg dB':>9} {'dB diff':>8} {'peak B/px':>9}")

    rows = []
    with tempfile.TemporaryDirectory(prefix="export-vs-ffmpeg-") as work:
        for seed in args.seeds:
            image = os.path.join(work, f"photo{seed}.rgb")
            ours_gif = os.path.join(work, f"ours{seed}.gif")
            ffmpeg_gif = os.path.join(work, f"ffmpeg{seed}.gif")
            subprocess.run([driver, "generate", str(width), str(height), str(seed), image],
                           check=True)
            runs = []
            for _ in range(args.repeat):
                if module:
                    runs.append(run_json([driver, "export", module, image, str(width),
                                          str(height), ours_gif]))
                else:
                    runs.append(run_json([driver, "convert", image, str(width), str(height)]))
            ours_seconds = statistics.median(r["seconds"] for r in runs)
            peak = max(r["peak_bytes_above_input"] for r in runs) / (width * height)
            if module:
                ours_psnr = run_json([driver, "psnr", image, str(width), str(height),
                                      ours_gif])["psnr"]
            else:
                ours_psnr = runs[0]["psnr"]
            ffmpeg_seconds = time_ffmpeg(image, width, height, ffmpeg_gif, args.repeat)
            ffmpeg_psnr = run_json([driver, "psnr", image, str(width), str(height),
                                    ffmpeg_gif])["psnr"]
            row = (seed, ours_seconds / megapixels, ffmpeg_seconds / megapixels,
                   ours_seconds / ffmpeg_seconds, ours_psnr, ffmpeg_psnr,
                   ours_psnr - ffmpeg_psnr, peak)
            rows.append(row)
            print(f"{row[0]:>4} {row[1]:>10.4f} {row[2]:>12.4f} {row[3]:>10.3f} "
                  f"{row[4]:>8.2f} {row[5]:>9.2f} {row[6]:>+8.2f} {row[7]:>9.2f}")

    print(f"\nmean time ratio (ours / ffmpeg): {statistics.mean(r[3] for r in rows):.3f} "
          f"(goal <= 0.5)")
    print(f"mean PSNR difference (ours - ffmpeg): {statistics.mean(r[6] for r in rows):+.2f} dB "
          f"(goal >= 0)")
    print(f"largest peak memory above the input: {max(r[7] for r in rows):.2f} bytes/pixel "
          f"(goal < 4)")


if __name__ == "__main__":
    main()
