#!/usr/bin/env python3
"""Video clips to GIF: gifexport against ffmpeg and gifski, in the same run.

The clips are made with ffmpeg's own sources and encoded as MP4/H.264:
  testsrc    ffmpeg's test pattern (testsrc2), 640x360, 25 fps
  photopan   a pan over a large generated picture with film grain, 640x360, 25 fps
  fractal    a zoom into the Mandelbrot set, 640x360, 25 fps
  hd         the test pattern at 1920x1080, 25 fps
Each is made into a GIF by
  gifexport  gifexport CLIP -o OUT.gif
  gifexport-qQ  gifexport --quality Q CLIP -o OUT.gif, for each --quality Q given
  ffmpeg     ffmpeg -i CLIP -vf split[a][b];[a]palettegen[p];[b][p]paletteuse OUT.gif
  gifski     gifski --fps 25 --width W -o OUT.gif FRAME.png...  (the frames decoded from the
             clip, at the clip's width: gifski would shrink larger ones to about 800x600)
For each: size, wall time (median of --runs), peak memory, mean PSNR of the
composited frames against the decoded source frames (benchmarks'
animation_quality), mean SSIMULACRA (ssimulacra_main from libjxl-devtools,
lower is closer; on every fifth frame) when it is installed, and the ratios
ours / peer, and the --quality values that look as good as gifski's by
SSIMULACRA in fewer bytes. Last, gifexport's peak memory on 300 frames of the test pattern
against its first 100, and on 450 frames of the 1080p test pattern.

usage: benchmarks/clips_vs_peers.py [--build DIR] [--gifski PATH] [--runs N] [--seconds S]
       [--only NAME] [--keep DIR] [--quality Q]...
gifski comes from npm: npm install --prefix DIR gifski (DIR/node_modules/gifski/bin/debian/gifski).
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from measured_run import run_measured

RATE = 25
DELAY = 100 // RATE
SSIMULACRA_EVERY = 5
WIDTH = {"hd": 1920}
DEFAULT_WIDTH = 640
CLIPS = {
    "testsrc": "testsrc2=size=640x360:rate=%d" % RATE,
    "photopan": ("gradients=size=1920x1080:rate=%d:speed=0.01:n=6:seed=7,"
                 "crop=640:360:x=t*120:y=t*60,noise=alls=14:allf=t" % RATE),
    "fractal": "mandelbrot=size=640x360:rate=%d" % RATE,
    "hd": "testsrc2=size=1920x1080:rate=%d" % RATE,
}
HD_SECONDS = 2
MEMORY_FRAMES = (100, 300)
HD_MEMORY_FRAMES = 450


def ffmpeg(*arguments):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y"] + list(arguments),
                   check=True)


def make_clip(name, seconds, directory):
    """The clip in H.264, its colour matrix tagged as cameras tag theirs: BT.709 in HD,
    BT.601 below (untagged, players and ffmpeg would each assume their own)."""
    clip = os.path.join(directory, name + ".mp4")
    matrix, tag = ("bt709", "bt709") if name == "hd" else ("bt601", "smpte170m")
    ffmpeg("-f", "lavfi", "-i", CLIPS[name], "-t", str(seconds), "-vf",
           "scale=out_color_matrix=%s:out_range=tv" % matrix, "-colorspace", tag,
           "-color_primaries", tag, "-color_trc", tag, "-c:v", "libx264", "-crf", "18",
           "-pix_fmt", "yuv420p", clip)
    return clip


def decoded_frames(video, directory, prefix):
    """The frames of a clip or GIF as PNG, at the clip's rate, chroma interpolated."""
    pattern = os.path.join(directory, prefix + "%04d.png")
    ffmpeg("-i", video, "-vf", "fps=%d,scale=flags=bicubic+accurate_rnd+full_chroma_int"
           "+full_chroma_inp,format=rgb24" % RATE, pattern)
    return sorted(glob.glob(os.path.join(directory, prefix + "*.png")))


def tools(args, name, clip, frames, directory):
    out = lambda name: os.path.join(directory, name + ".gif")
    gifexport = os.path.join(args.build, "cli", "gifexport")
    return [
        ("gifexport", [gifexport, "--quiet", clip, "-o", out("gifexport")]),
        ("ffmpeg", ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", clip, "-vf",
                    "split[a][b];[a]palettegen[p];[b][p]paletteuse", out("ffmpeg")]),
        ("gifski", [args.gifski, "--quiet", "--fps", str(RATE), "--width",
                    str(WIDTH.get(name, DEFAULT_WIDTH)), "-o", out("gifski")] + frames),
    ] + [("gifexport-q%d" % quality, [gifexport, "--quiet", "--quality", str(quality), clip, "-o",
                                      out("gifexport-q%d" % quality)])
         for quality in args.quality]


def ssimulacra(source_frames, gif, directory, tool):
    if shutil.which("ssimulacra_main") is None:
        return None
    shown = decoded_frames(gif, directory, tool + "-shown")
    scores = []
    for index in range(0, min(len(shown), len(source_frames)), SSIMULACRA_EVERY):
        result = subprocess.run(["ssimulacra_main", source_frames[index], shown[index]],
                                check=True, capture_output=True, text=True).stdout.split()
        scores.append(float(result[0]))
    for path in shown:
        os.remove(path)
    return statistics.mean(scores) if scores else None


def measure(args, name, directory):
    seconds = HD_SECONDS if name == "hd" else args.seconds
    clip = make_clip(name, seconds, directory)
    frames = decoded_frames(clip, directory, "f")
    commands = tools(args, name, clip, frames, directory)
    runs_of = {tool: [] for tool, _ in commands}
    # Rounds of one run of every tool, so that the load of a shared machine
    # changing between runs weighs on every tool alike.
    for _ in range(args.runs):
        for tool, command in commands:
            runs_of[tool].append(run_measured(command))
    results = {}
    for tool, _ in commands:
        runs = runs_of[tool]
        gif = os.path.join(directory, tool + ".gif")
        quality = subprocess.run(
            [os.path.join(args.build, "benchmarks", "animation_quality"), gif, str(DELAY)] + frames,
            check=True, capture_output=True, text=True).stdout.split()
        values = dict(item.split("=") for item in quality)
        results[tool] = {"bytes": os.path.getsize(gif),
                         "seconds": statistics.median(r[0] for r in runs),
                         "memory": max(r[1] for r in runs), "psnr": float(values["psnr"]),
                         "ssimulacra": ssimulacra(frames, gif, directory, tool)}
    return len(frames), results


def print_table(name, frame_count, results):
    ours = results["gifexport"]
    print("\n%s (%d frames; load average %.1f)" % (name, frame_count, os.getloadavg()[0]))
    print("  %-14s %10s %8s %8s %8s %10s %10s %10s" % (
        "tool", "KiB", "seconds", "MiB", "PSNR dB", "SSIMULACRA", "size ours/", "time ours/"))
    for tool, result in results.items():
        score = ("%10.5g" % result["ssimulacra"] if result["ssimulacra"] is not None
                 else "%10s" % "-")
        print("  %-14s %10.1f %8.2f %8.1f %8.2f %s %10.3f %10.3f" % (
            tool, result["bytes"] / 1024, result["seconds"], result["memory"], result["psnr"],
            score, ours["bytes"] / result["bytes"], ours["seconds"] / result["seconds"]))
    gifski = results["gifski"]
    if gifski["ssimulacra"] is not None and any(t.startswith("gifexport-q") for t in results):
        matching = [tool[len("gifexport-q"):] for tool, result in results.items()
                    if tool.startswith("gifexport-q") and
                    result["ssimulacra"] <= gifski["ssimulacra"] and
                    result["bytes"] < gifski["bytes"]]
        print("  --quality values as good as gifski and smaller: %s" % (
            ", ".join(matching) or "none"))


def memory_growth(args, directory):
    """gifexport's peak memory (its own process's, from wait4) on longer clips: it streams
    a clip's frames, so a clip three times as long should take about the same."""
    gifexport = os.path.join(args.build, "cli", "gifexport")
    output = os.path.join(directory, "memory.gif")
    peaks = []
    for frames in MEMORY_FRAMES:
        clip = make_clip("testsrc", frames / RATE, directory)
        _, memory = run_measured([gifexport, "--quiet", clip, "-o", output])
        peaks.append(memory)
    print("\ngifexport peak memory, test pattern: %d frames %.1f MiB, %d frames %.1f MiB "
          "(ratio %.2f)" % (MEMORY_FRAMES[0], peaks[0], MEMORY_FRAMES[1], peaks[1],
                            peaks[1] / peaks[0]))
    clip = make_clip("hd", HD_MEMORY_FRAMES / RATE, directory)
    _, memory = run_measured([gifexport, "--quiet", clip, "-o", output])
    print("gifexport peak memory, 1080p test pattern: %d frames %.1f MiB" % (HD_MEMORY_FRAMES,
                                                                           memory))


def default_gifski():
    found = shutil.which("gifski")
    return found or os.path.join(os.getcwd(), "node_modules", "gifski", "bin", "debian", "gifski")


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "build"))
    parser.add_argument("--gifski", default=default_gifski())
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=4.0)
    parser.add_argument("--only", action="append", choices=list(CLIPS))
    parser.add_argument("--keep", help="keep the clips, frames and GIFs in this directory")
    parser.add_argument("--quality", type=int, action="append", default=[],
                        help="also measure gifexport --quality Q (repeatable)")
    args = parser.parse_args()
    if not os.access(args.gifski, os.X_OK):
        sys.exit("no gifski at %s (npm install gifski, or --gifski PATH)" % args.gifski)
    work = args.keep or tempfile.mkdtemp(prefix="clip-benchmark-")
    try:
        for name in args.only or list(CLIPS):
            directory = os.path.join(work, name)
            shutil.rmtree(directory, ignore_errors=True)
            os.makedirs(directory)
            frame_count, results = measure(args, name, directory)
            print_table(name, frame_count, results)
        memory_growth(args, work)
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
