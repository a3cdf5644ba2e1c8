"""Runs the animation benchmark; see animation_vs_peers.sh."""
import argparse
import glob
import os
import shutil
import struct
import subprocess
import tempfile

import recompression
from measured_run import run_measured

ANIMATIONS = ["screen", "slide", "crossfade", "life", "panzoom"]
DELAY = 10
FPS = 100 // DELAY
PSNR_MARGIN = 0.5
TIME_SHARE = 0.5
TOTAL_SHARE = 2 / 3
# SSIMULACRA is the mean over this many evenly spaced frames.
SSIMULACRA_FRAMES = 10


def gifexport(args):
    return os.path.join(args.build, "cli", "gifexport")


def png_size(path):
    with open(path, "rb") as f:
        header = f.read(24)
    return struct.unpack(">II", header[16:24])


def tools(args, frames, directory):
    width, height = png_size(frames[0])
    pattern = os.path.join(directory, "f%03d.png")
    ffmpeg = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-framerate", str(FPS), "-i",
              pattern]
    out = lambda name: os.path.join(directory, name + ".gif")
    return [
        ("gifexport", [[gifexport(args), "--quiet", "--animate",
                        "--delay", str(DELAY)] + frames + ["-o", out("gifexport")]]),
        ("ffmpeg", [ffmpeg + ["-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse",
                              out("ffmpeg")]]),
        ("ffmpeg-diff", [ffmpeg + ["-vf", "split[a][b];[a]palettegen=stats_mode=diff[p];"
                                          "[b][p]paletteuse=diff_mode=rectangle",
                                   out("ffmpeg-diff")]]),
        ("gifsicle-O3", [ffmpeg + ["-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse",
                                   out("gifsicle-input")],
                         ["gifsicle", "-O3", out("gifsicle-input"), "-o", out("gifsicle-O3")]]),
        ("imagemagick", [[args.convert, "-delay", str(DELAY)] + frames +
                         ["-layers", "OptimizePlus", out("imagemagick")]]),
        # gifski shrinks frames beyond about 800x600 unless told their size.
        ("gifski", [[args.gifski, "--quiet", "--fps", str(FPS), "--width", str(width),
                     "--height", str(height), "-o", out("gifski")] + frames]),
    ] + [("gifexport-q%d" % quality,
          [[os.path.join(args.build, "cli", "gifexport"), "--quiet", "--animate", "--delay",
            str(DELAY), "--quality", str(quality)] + frames + ["-o", out("gifexport-q%d" % quality)]])
         for quality in args.quality]


def ssimulacra(args, gif, frames, directory):
    """Mean SSIMULACRA (lower is better) of the screens shown at a few evenly
    spaced frames against their source frames."""
    shown = os.path.join(directory, "shown")
    shutil.rmtree(shown, ignore_errors=True)
    os.makedirs(shown)
    subprocess.run([os.path.join(args.build, "benchmarks", "animation_quality"), "--shown", shown,
                    str(SSIMULACRA_FRAMES), gif, str(DELAY)] + frames,
                   check=True, capture_output=True)
    scores = []
    for name in os.listdir(shown):
        k = int(name[len("shown-"):-len(".png")])
        result = subprocess.run([args.ssimulacra, frames[k], os.path.join(shown, name)],
                                check=True, capture_output=True, text=True)
        scores.append(float(result.stdout.split()[-1]))
    return sum(scores) / len(scores)


def measure(args, name, directory):
    subprocess.run([os.path.join(args.build, "benchmarks", "animation_corpus"), name, directory],
                   check=True)
    frames = sorted(glob.glob(os.path.join(directory, "f*.png")))
    results = {}
    for tool, commands in tools(args, frames, directory):
        best = None
        for _ in range(args.runs):
            elapsed, memory = 0.0, 0.0
            for command in commands:
                seconds, mebibytes = run_measured(command)
                elapsed += seconds
                memory = max(memory, mebibytes)
            if best is None or elapsed < best[0]:
                best = (elapsed, memory)
        gif = os.path.join(directory, tool + ".gif")
        quality = subprocess.run(
            [os.path.join(args.build, "benchmarks", "animation_quality"), gif, str(DELAY)] + frames,
            check=True, capture_output=True, text=True).stdout.split()
        values = dict(item.split("=") for item in quality)
        results[tool] = {"bytes": os.path.getsize(gif), "seconds": best[0], "memory": best[1],
                         "psnr": float(values["psnr"]), "flicker": float(values["flicker"]),
                         "ssimulacra": ssimulacra(args, gif, frames, directory)}
    return len(frames), results


def print_table(name, frame_count, results):
    ours = results["gifexport"]
    print("\n%s (%d frames)" % (name, frame_count))
    print("  %-15s %10s %8s %8s %8s %11s %9s %9s %9s" % (
        "tool", "KiB", "seconds", "MiB", "PSNR dB", "SSIMULACRA", "flicker", "size ours/",
        "time ours/"))
    for tool, result in results.items():
        print("  %-15s %10.1f %8.2f %8.1f %8.2f %11.5g %9.4f %9.3f %9.3f" % (
            tool, result["bytes"] / 1024, result["seconds"], result["memory"], result["psnr"],
            result["ssimulacra"], result["flicker"], ours["bytes"] / result["bytes"],
            ours["seconds"] / result["seconds"]))


def goals(name, results):
    ours, ffmpeg, gifsicle = results["gifexport"], results["ffmpeg"], results["gifsicle-O3"]
    gifski = results["gifski"]
    matching = [tool for tool, result in results.items() if tool.startswith("gifexport-q") and
                result["ssimulacra"] <= gifski["ssimulacra"] and result["bytes"] < gifski["bytes"]]
    checks = [
        ("SSIMULACRA at most ffmpeg's", ours["ssimulacra"] <= ffmpeg["ssimulacra"]),
        ("smaller than gifsicle -O3", ours["bytes"] < gifsicle["bytes"]),
        ("PSNR within %.1f dB of ffmpeg" % PSNR_MARGIN, ours["psnr"] >= ffmpeg["psnr"] - PSNR_MARGIN),
        ("less flicker than ffmpeg", ours["flicker"] < ffmpeg["flicker"] or
         ours["flicker"] == ffmpeg["flicker"] == 0),
        ("at most half ffmpeg's time", ours["seconds"] <= TIME_SHARE * ffmpeg["seconds"]),
    ]
    print("  goals: " + ", ".join("%s %s" % (what, "met" if met else "NOT met")
                                  for what, met in checks))
    if len(results) > len(tools_without_quality()):
        print("  --quality values as good as gifski and smaller: %s" % (
            ", ".join(tool[len("gifexport-q"):] for tool in matching) or "none"))


def tools_without_quality():
    return ["gifexport", "ffmpeg", "ffmpeg-diff", "gifsicle-O3", "imagemagick", "gifski"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--convert", required=True)
    parser.add_argument("--gifski", required=True)
    parser.add_argument("--ssimulacra", default="ssimulacra_main")
    parser.add_argument("--quality", type=int, action="append", default=[],
                        help="also measure gifexport --quality Q (repeatable)")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--only", action="append", choices=ANIMATIONS)
    parser.add_argument("--keep", help="keep the frames and GIFs in this directory")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="animation-benchmark-")
    totals = {}
    recompressed = []
    try:
        for name in args.only or ANIMATIONS:
            directory = os.path.join(work, name)
            shutil.rmtree(directory, ignore_errors=True)
            os.makedirs(directory)
            frame_count, results = measure(args, name, directory)
            print_table(name, frame_count, results)
            goals(name, results)
            recompressed.append(recompression.report(gifexport(args), args.convert, name,
                                                     directory))
            for tool, result in results.items():
                totals[tool] = totals.get(tool, 0) + result["bytes"]
        print("\nstills")
        firsts = {still: os.path.join(work, animation, "f000.png")
                  for still, animation in (("screenshot", "screen"), ("photo", "panzoom"))
                  if os.path.exists(os.path.join(work, animation, "f000.png"))}
        for name, directory in recompression.make_stills(gifexport(args), args.convert, firsts,
                                                         work).items():
            print(name)
            recompressed.append(recompression.report(gifexport(args), args.convert, name,
                                                     directory, is_still=True))
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("\ntotal size: " + ", ".join("%s %.1f KiB" % (tool, size / 1024)
                                       for tool, size in totals.items()))
    squeezed = [r["name"] for r in recompressed if not r["squeeze_met"]]
    grown = ["%s (%s)" % (r["name"], ", ".join(r["grew"])) for r in recompressed if r["grew"]]
    print("gifsicle -O3 within its allowance on every file of ours: %s" % (
        "met" if not squeezed else "NOT met: " + ", ".join(squeezed)))
    print("no re-export grew: %s" % ("met" if not grown else "NOT met: " + ", ".join(grown)))
    share = totals["gifexport"] / totals["ffmpeg"]
    print("total ours / ffmpeg: %.3f (goal at most %.3f: %s)" % (
        share, TOTAL_SHARE, "met" if share <= TOTAL_SHARE else "NOT met"))


if __name__ == "__main__":
    main()
