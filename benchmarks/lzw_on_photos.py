#!/usr/bin/env python3
"""The LZW encoder against giflib and cgif on real photographs' index streams.

Each photograph of the export benchmark's corpus (Debian's libjxl-testdata,
or --photo FILE...) is reduced to 256 colours by our colour reduction, once
dithered and once with every pixel mapped to its nearest entry, and written
as a raw index file; `lzw_benchmark --corpus` then encodes every file with
our encoder, giflib and cgif, taking turns (medians of at least five rounds),
and prints the ratios. A last table says, per stream, whether ours runs at least 1.3x
cgif and 1.6x giflib. It installs what it needs with apt-get.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from export_vs_ffmpeg import default_photos, image_size, to_rgb  # noqa: E402

GOALS = {"cgif": 1.3, "giflib": 1.6}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build-dir", default="build")
    parser.add_argument("--photo", action="append", help="an image file ffmpeg reads (repeatable)")
    parser.add_argument("--keep", help="keep the index files in this directory")
    args = parser.parse_args()

    subprocess.run([os.path.join(HERE, "..", "scripts", "install-deps.sh"), "ffmpeg",
                    "libjxl-testdata"], check=True)
    driver = os.path.join(args.build_dir, "benchmarks", "export_benchmark")
    encoder = os.path.join(args.build_dir, "benchmarks", "lzw_benchmark")
    for program in (driver, encoder):
        if not os.access(program, os.X_OK):
            sys.exit(f"{program} is not built")
    work = args.keep or tempfile.mkdtemp(prefix="lzw-on-photos-")
    os.makedirs(work, exist_ok=True)
    files = []
    for photo in args.photo or default_photos():
        width, height = image_size(photo)
        raw = os.path.join(work, "source.rgb")
        to_rgb(photo, raw)
        stem = os.path.splitext(os.path.basename(photo))[0]
        for mapping in ("dither", "nearest"):
            path = os.path.join(work, f"{stem}-{width}x{height}-{mapping}.idx")
            subprocess.run([driver, "indices", raw, str(width), str(height), mapping, path],
                           check=True)
            files.append(path)
    result = subprocess.run([encoder, "--corpus", *files], check=True, capture_output=True,
                            text=True)
    print(result.stdout)

    speeds = {}
    for corpus, name, mbps in re.findall(r"corpus=(\S+) encoder=(\S+) mbps=([0-9.]+)",
                                         result.stdout):
        speeds.setdefault(corpus, {})[name] = float(mbps)
    print("goal: ours at least " + " and ".join(f"{g}x {p}" for p, g in GOALS.items()))
    for corpus, speed in speeds.items():
        misses = [peer for peer, goal in GOALS.items() if speed["ours"] < goal * speed[peer]]
        verdict = "meets the goal" if not misses else "misses: " + ", ".join(misses)
        print(f"  {corpus:<52} {verdict}")
    if not args.keep:
        for path in files:
            os.remove(path)
        os.remove(os.path.join(work, "source.rgb"))
        os.rmdir(work)


if __name__ == "__main__":
    main()
