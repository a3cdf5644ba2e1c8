#!/usr/bin/env python3
"""Whole-export benchmark: GraphicExport against ffmpeg, pngquant and ImageMagick.

On real photographs (the camera and 500 px photographs Debian's
libjxl-testdata ships) and on generated RGB images of several kinds
(photo-like, smooth gradient, logo-like, screenshot-like) it measures, in the
same run and on the same pixels:
  - our wall time for GraphicExport into a memory stream, colour reduction
    included, and the peak resident memory above the input bitmap (fresh
    process per export);
  - ffmpeg's palettegen + paletteuse (default dithering), raw rgb24 to GIF;
  - Debian's pngquant at --speed 1 and at its default speed, PNG to PNG
    (256 colours, its default dithering);
  - ImageMagick's convert, PNG to GIF (its default reduction and dithering);
  - for every output, the PSNR against the source, the PSNR after a 4x4 box
    blur of both (what dithering is for), SSIMULACRA and butteraugli's
    3-norm (libjxl-devtools; lower is better for both).
Our peak memory is given per pixel and in all above the input (small images
show the fixed part: threads, search tables); peers' is their whole resident
size. It prints one line per image and program, then the differences of ours
to each peer, and for each photograph whether it meets the goal: PSNR at
least pngquant --speed 1's, SSIMULACRA no higher than its, butteraugli no
higher than the best peer's, in at most a tenth of its time. --markdown
prints the tables as Markdown as well. It installs what it needs with
apt-get. Without the filter module it measures the colour conversion alone
(code 6) and says so.
"""

import argparse
import glob
import json
import os
import re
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

# Photographs in Debian's libjxl-testdata: 500 px crops of photographs, 64 px
# crops of camera raw files developed to sRGB, a 3.4 MP flower and a room.
TESTDATA = "/usr/share/libjxl-testdata"
PHOTO_GLOBS = [
    "external/wesaturate/500px/*_srgb8.png",
    "external/raw.pixls/*_srgb8*.png",
    "external/wesaturate/64px/*_srgb8.png",
    "jxl/flower/flower.png",
    "jxl/hdr_room.png",
]

PEERS = ["pngquant -s1", "pngquant", "ffmpeg", "imagemagick"]
# ImageMagick's own convert, not a wrapper that may stand in front of it.
CONVERT = "/usr/bin/convert" if os.access("/usr/bin/convert", os.X_OK) else "convert"


def run_json(command):
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    return json.loads(result.stdout)


def find_module(build_dir):
    found = sorted(glob.glob(os.path.join(build_dir, "**", "*gifexportfilter*.so"), recursive=True))
    return found[0] if found else None


def default_photos():
    photos = []
    for pattern in PHOTO_GLOBS:
        photos += sorted(glob.glob(os.path.join(TESTDATA, pattern)))
    return photos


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


def to_rgb(path, out):
    """The first frame of any image ffmpeg reads, as rgb24 (raw or PNG by the name)."""
    fmt = ["-f", "rawvideo"] if out.endswith(".rgb") else []
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", path, "-frames:v", "1", *fmt,
                    "-pix_fmt", "rgb24", out], check=True)


def image_size(path):
    result = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                             "stream=width,height", "-of", "csv=p=0", path],
                            check=True, capture_output=True, text=True)
    width, height = result.stdout.strip().split(",")[:2]
    return int(width), int(height)


def perceptual(source_png, output, work):
    """SSIMULACRA and butteraugli's 3-norm of an output against the source."""
    png = os.path.join(work, "measured.png")
    to_rgb(output, png)
    ssimulacra = subprocess.run(["ssimulacra_main", source_png, png], check=True,
                                capture_output=True, text=True).stdout.split()[0]
    butteraugli = subprocess.run(["butteraugli_main", source_png, png, "--pnorm", "3"],
                                 check=True, capture_output=True, text=True).stdout
    norm = re.search(r"3-norm:\s*([0-9.eE+-]+)", butteraugli)
    return {"ssimulacra": float(ssimulacra), "butteraugli": float(norm.group(1))}


def ratio(ours, theirs):
    """ours / theirs, where two exact results (0 and 0) count as level."""
    if theirs:
        return ours / theirs
    return 1.0 if ours == theirs else float("inf")


def parse_image(text):
    kind, size, seed = text.split(":")
    width, height = size.split("x")
    return kind, int(width), int(height), int(seed)


def measure_image(args, driver, module, work, image, width, height):
    """Every program's figures on one raw rgb24 image."""
    size = [str(width), str(height)]
    png = os.path.join(work, "source.png")
    subprocess.run(ffmpeg_raw(width, height, image) + [png], check=True)
    pixels = width * height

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
        ours.update(perceptual(png, gif, work))
    else:
        ours.update(psnr=runs[0]["psnr"], blurred_psnr=float("nan"), ssimulacra=float("nan"),
                    butteraugli=float("nan"))
    results = {"ours": ours}

    def peer(name, command, out):
        seconds, peak = measure_peer(command, args.repeat)
        raw = os.path.join(work, "peer.rgb")
        to_rgb(out, raw)
        results[name] = {"seconds": seconds, "peak": f"{peak / 2**20:.0f} MB",
                         **run_json([driver, "psnr-raw", image, *size, raw]),
                         **perceptual(png, out, work)}

    for name, speed in (("pngquant -s1", ["--speed", "1"]), ("pngquant", [])):
        out = os.path.join(work, "pngquant.png")
        peer(name, ["pngquant", *speed, "--force", "--output", out, "256", "--", png], out)
    out = os.path.join(work, "ffmpeg.gif")
    peer("ffmpeg", ffmpeg_raw(width, height, image) +
         ["-filter_complex", "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse",
          "-frames:v", "1", out], out)
    out = os.path.join(work, "imagemagick.gif")
    peer("imagemagick", [CONVERT, png, out], out)
    return results


def goal_verdict(results):
    ours, slow = results["ours"], results["pngquant -s1"]
    best_butteraugli = min(results[p]["butteraugli"] for p in PEERS)
    misses = []
    if ours["psnr"] < slow["psnr"]:
        misses.append("PSNR")
    if ours["ssimulacra"] > slow["ssimulacra"]:
        misses.append("SSIMULACRA")
    if ours["butteraugli"] > best_butteraugli:
        misses.append("butteraugli")
    if ours["seconds"] > 0.1 * slow["seconds"]:
        misses.append("time")
    return "meets the goal" if not misses else "misses: " + ", ".join(misses)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--module", help="the filter module (default: found in the build dir)")
    parser.add_argument("--image", action="append", type=parse_image,
                        help="KIND:WIDTHxHEIGHT:SEED (repeatable)")
    parser.add_argument("--photo", action="append",
                        help="an image file ffmpeg reads (repeatable); with neither --image nor "
                             "--photo, the packaged photographs and a set of each generated kind")
    parser.add_argument("--repeat", type=int, default=3, help="runs per measurement (median)")
    parser.add_argument("--markdown", action="store_true", help="print Markdown tables too")
    args = parser.parse_args()

    subprocess.run([os.path.join(HERE, "..", "scripts", "install-deps.sh"), "ffmpeg",
                    "pngquant", "imagemagick", "libjxl-testdata", "libjxl-devtools"], check=True)
    driver = os.path.join(args.build_dir, "benchmarks", "export_benchmark")
    if not os.access(driver, os.X_OK):
        sys.exit(f"{driver} is not built")
    module = args.module or find_module(args.build_dir)
    chosen = args.image or args.photo
    images = [("photo", path) for path in (args.photo or ([] if chosen else default_photos()))]
    images += [("generated", spec) for spec in (args.image or ([] if chosen else DEFAULT_IMAGES))]
    print(f"ours: {'GraphicExport of ' + module if module else 'conversion only (no module)'}; "
          f"median of {args.repeat} runs")
    print("ffmpeg: palettegen + paletteuse; pngquant: 256 colours, PNG to PNG; "
          "imagemagick: convert PNG to GIF\n")
    print(f"{'image':<34} {'program':<13} {'PSNR':>7} {'blurred':>8} {'SSIMULACRA':>11} "
          f"{'butteraugli':>12} {'seconds':>8} {'peak':>17}")

    rows = []
    with tempfile.TemporaryDirectory(prefix="export-vs-peers-") as work:
        for origin, what in images:
            image = os.path.join(work, "source.rgb")
            if origin == "photo":
                width, height = image_size(what)
                name = f"{os.path.splitext(os.path.basename(what))[0]} {width}x{height}"
                to_rgb(what, image)
            else:
                kind, width, height, seed = what
                name = f"{kind} {width}x{height} #{seed}"
                subprocess.run([driver, "generate", kind, str(width), str(height), str(seed),
                                image], check=True)
            results = measure_image(args, driver, module, work, image, width, height)
            rows.append((origin, name, results))
            for program, r in results.items():
                print(f"{name:<34} {program:<13} {r['psnr']:>7.2f} {r['blurred_psnr']:>8.2f} "
                      f"{r['ssimulacra']:>11.5f} {r['butteraugli']:>12.4f} {r['seconds']:>8.3f} "
                      f"{r['peak']:>17}")
            ours = results["ours"]
            for peer in PEERS:
                theirs = results[peer]
                print(f"{'':<34} vs {peer:<12} time {ratio(ours['seconds'], theirs['seconds']):.3f}x, "
                      f"PSNR {ours['psnr'] - theirs['psnr']:+.2f} dB, "
                      f"blurred {ours['blurred_psnr'] - theirs['blurred_psnr']:+.2f} dB, "
                      f"SSIMULACRA {ratio(ours['ssimulacra'], theirs['ssimulacra']):.3f}x, "
                      f"butteraugli {ratio(ours['butteraugli'], theirs['butteraugli']):.3f}x")
            if origin == "photo" and module:
                print(f"{'':<34} {goal_verdict(results)}")
            sys.stdout.flush()

    print("\nsummary (ours against each peer: time ratio, PSNR and blurred PSNR difference, "
          "SSIMULACRA and butteraugli ratios)")
    for origin in ("photo", "generated"):
        chosen_rows = [r for o, _, r in rows if o == origin]
        if not chosen_rows:
            continue
        print(f" {'real photographs' if origin == 'photo' else 'generated images'}:")
        for peer in PEERS:
            def span(figure):
                values = [figure(r["ours"], r[peer]) for r in chosen_rows]
                return min(values), max(values)
            t = span(lambda o, p: o["seconds"] / p["seconds"])
            d = span(lambda o, p: o["psnr"] - p["psnr"])
            b = span(lambda o, p: o["blurred_psnr"] - p["blurred_psnr"])
            s = span(lambda o, p: ratio(o["ssimulacra"], p["ssimulacra"]))
            u = span(lambda o, p: ratio(o["butteraugli"], p["butteraugli"]))
            print(f"  {peer}: time {t[0]:.3f}x to {t[1]:.3f}x, PSNR {d[0]:+.2f} to {d[1]:+.2f} dB, "
                  f"blurred {b[0]:+.2f} to {b[1]:+.2f} dB, SSIMULACRA {s[0]:.3f}x to {s[1]:.3f}x, "
                  f"butteraugli {u[0]:.3f}x to {u[1]:.3f}x")

    if args.markdown:
        programs = ["ours"] + PEERS
        order = " / ".join(programs)
        print(f"\n| image | PSNR {order} (dB) | SSIMULACRA, same order | "
              f"butteraugli 3-norm, same order | time ours / pngquant -s1 | goal |")
        print("|---|---|---|---|---|---|")
        for origin, name, results in rows:
            psnr = " / ".join(f"{results[p]['psnr']:.2f}" for p in programs)
            ssim = " / ".join(f"{results[p]['ssimulacra']:.4f}" for p in programs)
            butter = " / ".join(f"{results[p]['butteraugli']:.3f}" for p in programs)
            time_ratio = results["ours"]["seconds"] / results["pngquant -s1"]["seconds"]
            verdict = goal_verdict(results) if origin == "photo" else ""
            print(f"| {name} | {psnr} | {ssim} | {butter} | {time_ratio:.3f} | {verdict} |")


if __name__ == "__main__":
    main()
