#!/usr/bin/python3
"""Exports a corpus made here with gifexport and decodes every output with
Pillow, ImageMagick, ffmpeg, giflib's gif2rgb, gifsicle and headless
Chromium. giflib's reading of the file (gif_frames) is the reference: its raw
frames must equal the source exactly for inputs of up to 256 colours, and
every decoder must show the frames composited from it, with the same frame
count, delays, loop count and transparency. Prints a table of cases by
decoders and exits 1 on any mismatch."""

import argparse
import base64
import concurrent.futures
import http.server
import json
import math
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from PIL import Image, ImageDraw

DECODERS = ["pillow", "imagemagick", "ffmpeg", "gif2rgb", "gifsicle", "chromium"]
CONVERT = "/usr/bin/convert"
IDENTIFY = "/usr/bin/identify"
TRANSPARENT_BELOW = 128
CHROMIUM_TIMEOUT = 120
# Inputs of more than 256 colours are quantised; a broken palette or
# ditherer falls far below this (random colours keep about 24 dB).
MIN_PSNR = 22.0

# GIF disposal methods.
DISPOSE_NONE, DISPOSE_KEEP, DISPOSE_BACKGROUND, DISPOSE_PREVIOUS = 0, 1, 2, 3


class Mismatch(Exception):
    pass


# ---------------------------------------------------------------- corpus


def photo(width, height, seed=1):
    """Smooth colour fields with grain: far more than 256 colours."""
    rng = random.Random(seed)
    image = Image.new("RGB", (width, height))
    pixels = []
    for y in range(height):
        for x in range(width):
            r = 128 + 100 * math.sin(x / 13.0) * math.cos(y / 17.0)
            g = 255 * y / max(1, height - 1)
            b = 128 + 90 * math.sin((x + y) / 23.0)
            grain = rng.randint(-12, 12)
            pixels.append(tuple(max(0, min(255, int(v + grain))) for v in (r, g, b)))
    image.putdata(pixels)
    return image


def flat(width, height):
    image = Image.new("RGB", (width, height), (240, 240, 230))
    draw = ImageDraw.Draw(image)
    colours = [(200, 30, 40), (20, 120, 200), (250, 200, 0), (30, 160, 60), (0, 0, 0)]
    for i, colour in enumerate(colours):
        draw.rectangle([i * width // 6, i * height // 7, i * width // 6 + width // 3,
                        i * height // 7 + height // 3], fill=colour)
    return image


def text(width, height):
    image = Image.new("RGB", (width, height), (255, 255, 255))
    draw = ImageDraw.Draw(image)
    draw.text((4, 4), "GIF export: the quick brown fox", fill=(0, 0, 0))
    draw.text((4, 20), "jumps over 13 lazy dogs.", fill=(170, 0, 0))
    return image


def transparent(width, height):
    """Opaque shapes, fully transparent surroundings, and half alpha on both
    sides of the threshold."""
    image = Image.new("RGBA", (width, height), (10, 200, 30, 0))
    draw = ImageDraw.Draw(image)
    draw.ellipse([4, 4, width - 5, height - 5], fill=(30, 60, 220, 255))
    draw.rectangle([width // 4, height // 3, width // 2, height // 2], fill=(250, 250, 0, 200))
    draw.rectangle([width // 2, height // 3, 3 * width // 4, height // 2], fill=(255, 0, 0, 100))
    return image


def palette_with_trns(width, height):
    image = Image.new("P", (width, height), 0)
    image.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255] + [128] * (3 * 252))
    for y in range(height):
        for x in range(width):
            image.putpixel((x, y), (x // 4 + y // 4) % 4)
    image.info["transparency"] = 0
    return image


def gray_ramp(width, height):
    image = Image.new("L", (width, height))
    image.putdata([(x * 255) // (width - 1) for y in range(height) for x in range(width)])
    return image


def distinct_colours(width, height, step):
    image = Image.new("RGB", (width, height))
    image.putdata([((i * step) % 256, (i * step // 256) * 16 % 256, (i * 37) % 256)
                   for i in range(width * height)])
    return image


def checkerboard(width, height):
    image = Image.new("RGB", (width, height))
    image.putdata([(255, 255, 255) if (x + y) % 2 else (0, 0, 80)
                   for y in range(height) for x in range(width)])
    return image


def stripes(width, height, vertical):
    image = Image.new("RGB", (width, height))
    colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)]
    image.putdata([colours[((x if vertical else y) // 7) % 5]
                   for y in range(height) for x in range(width)])
    return image


def sprite_frames(count, width, height):
    """A ball moving over a transparent field with an opaque bar."""
    frames = []
    for i in range(count):
        image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        draw.rectangle([0, height - 6, width - 1, height - 1], fill=(90, 60, 30, 255))
        x = 4 + i * (width - 24) // max(1, count - 1)
        draw.ellipse([x, 6, x + 16, 22], fill=(220, 40 * i % 256, 60, 255))
        frames.append(image)
    return frames


def jumping_sprite_frames(count, width, height):
    """An opaque square jumping over a transparent screen, never overlapping
    where it was: every frame after the first draws only opaque pixels, and
    the frame before clears under it by restoring the background."""
    frames = []
    for i in range(count):
        image = Image.new("RGBA", (width, height), (0, 0, 0, 0))
        x = 2 + 16 * i
        ImageDraw.Draw(image).rectangle([x, 4, x + 11, 15], fill=(200, 30 + 50 * i, 60, 255))
        frames.append(image)
    return frames


def panned_photo(step):
    """A photo-like view that moves two pixels a frame, a box over it."""
    view = photo(120, 80, 4).crop((2 * step, 0, 2 * step + 100, 80))
    ImageDraw.Draw(view).rectangle([10 + 12 * step, 30, 30 + 12 * step, 50], fill=(250, 250, 0))
    return view


def animated_gif_input(path):
    """An animated GIF with every disposal, cropped frames, delays and
    transparency, written by Pillow, for re-export."""
    frames = [f.convert("RGBA") for f in sprite_frames(6, 64, 40)]
    frames[0] = Image.alpha_composite(Image.new("RGBA", (64, 40), (255, 255, 255, 255)), frames[0])
    frames[0].save(path, save_all=True, append_images=frames[1:], loop=2,
                   duration=[50, 80, 120, 200, 30, 60], disposal=[0, 1, 2, 3, 2, 1],
                   transparency=0, optimize=False)


def peer_animations(source, frames):
    """The frames as ffmpeg's two-pass GIF and as gifsicle -O3 made of that:
    other tools' files, for re-export."""
    pattern = os.path.join(source, "peer%d.png")
    for i, path in enumerate(frames):
        shutil.copy(path, pattern % i)
    made = os.path.join(source, "peer-ffmpeg.gif")
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-framerate", "10", "-i",
                    pattern, "-vf", "split[a][b];[a]palettegen[p];[b][p]paletteuse", made],
                   check=True)
    squeezed = os.path.join(source, "peer-gifsicle.gif")
    subprocess.run(["gifsicle", "-O3", made, "-o", squeezed], check=True)
    return [("ffmpeg", made), ("gifsicle", squeezed)]


def build_corpus(source):
    """Writes the inputs; returns the cases: name, inputs, extra arguments,
    whether the output must equal the source exactly."""
    os.makedirs(source, exist_ok=True)

    def save(name, image):
        path = os.path.join(source, name + ".png")
        image.save(path)
        return path

    def save_jpeg(name, image):
        path = os.path.join(source, name + ".jpg")
        image.save(path, quality=92)
        return path

    cases = [
        ("photo", [save("photo", photo(160, 120))], [], False),
        ("photo-interlaced", [save("photo-i", photo(97, 61, 2))], ["--interlaced"], False),
        ("flat", [save("flat", flat(120, 80))], [], True),
        ("flat-interlaced", [save("flat-i", flat(37, 29))], ["--interlaced"], True),
        ("text", [save("text", text(200, 36))], [], True),
        ("transparency", [save("transparency", transparent(96, 72))], [], True),
        ("palette-trns", [save("palette-trns", palette_with_trns(40, 24))], [], True),
        ("gray-ramp", [save("gray", gray_ramp(256, 3))], [], True),
        ("1x1", [save("one", Image.new("RGB", (1, 1), (12, 34, 56)))], [], True),
        ("1x1-transparent", [save("one-t", Image.new("RGBA", (1, 1), (0, 0, 0, 0)))], [], True),
        ("very-wide", [save("wide", stripes(4000, 2, True))], [], True),
        ("very-tall", [save("tall", stripes(3, 3000, False))], ["--interlaced"], True),
        ("two-colours", [save("few", checkerboard(33, 17))], [], True),
        ("256-colours", [save("c256", distinct_colours(16, 16, 1))], [], True),
        ("4096-colours", [save("c4096", distinct_colours(64, 64, 61))], [], False),
        ("jpeg-photo", [save_jpeg("jpeg-photo", photo(120, 90, 3))], [], False),
    ]
    sprites = [save("sprite%d" % i, frame) for i, frame in enumerate(sprite_frames(4, 80, 32))]
    for disposal in ("none", "background", "previous"):
        cases.append(("anim-" + disposal, sprites,
                      ["--animate", "--disposal", disposal, "--delay", "7", "--loop", "3"], True))
    cases.append(("anim-interlaced", sprites,
                  ["--animate", "--no-optimize", "--interlaced", "--delay", "25"], True))
    cases.append(("anim-once", sprites,
                  ["--animate", "--no-optimize", "--loop=-1", "--delay", "12"], True))
    gif_input = os.path.join(source, "reexport.gif")
    animated_gif_input(gif_input)
    cases.append(("anim-gif-reexport", [gif_input], ["--no-optimize"], True))
    # Optimised: cropped frames, transparency for what stays, merged frames
    # and disposals chosen by gifexport.
    cases.append(("opt-sprites", sprites + sprites[-1:], ["--animate", "--delay", "7"], True))
    cases.append(("opt-sprites-interlaced", sprites, ["--animate", "--interlaced"], True))
    jumps = [save("jump%d" % i, frame) for i, frame in enumerate(jumping_sprite_frames(4, 72, 20))]
    cases.append(("opt-sprite-jumps", jumps, ["--animate", "--delay", "5"], True))
    photos = [save("pan%d" % i, panned_photo(i)) for i in range(4)]
    cases.append(("opt-photo-pan", photos, ["--animate", "--delay", "9"], False))
    cases.append(("opt-gif-reexport", [gif_input], [], True))
    for peer, gif in peer_animations(source, sprites):
        cases.append(("reexport-" + peer, [gif], [], True))
    return cases


# ---------------------------------------------------------------- reference


def read_reference(tool, gif):
    result = subprocess.run([tool, gif], capture_output=True, text=True)
    if result.returncode != 0:
        raise Mismatch("giflib cannot read it: " + result.stderr.strip())
    reference = json.loads(result.stdout)
    for frame in reference["frames"]:
        frame["palette"] = bytes.fromhex(frame["palette"]) if frame["palette"] else None
        frame["indices"] = bytes.fromhex(frame["indices"])
    if reference["global"]:
        reference["global"] = bytes.fromhex(reference["global"])
    return reference


def frame_palette(reference, frame):
    return frame["palette"] or reference["global"]


def raw_rgba(reference, frame):
    """One frame's own pixels as RGBA, transparent index at alpha 0."""
    palette = frame_palette(reference, frame)
    out = bytearray(4 * len(frame["indices"]))
    for i, index in enumerate(frame["indices"]):
        if 3 * index + 3 > len(palette):
            raise Mismatch("index %d beyond the colour table" % index)
        if index != frame["transparent"]:
            out[4 * i:4 * i + 4] = palette[3 * index:3 * index + 3] + b"\xff"
    return bytes(out)


def composite_frames(reference):
    """The frames as a browser shows them: a transparent canvas, each frame
    drawn over it, then disposed of as its control extension says."""
    width, height = reference["width"], reference["height"]
    canvas = bytearray(4 * width * height)
    shown = []
    for frame in reference["frames"]:
        saved = bytes(canvas) if frame["disposal"] == DISPOSE_PREVIOUS else None
        pixels = raw_rgba(reference, frame)
        for y in range(frame["height"]):
            ty = frame["top"] + y
            if ty >= height:
                break
            for x in range(frame["width"]):
                tx = frame["left"] + x
                if tx >= width:
                    break
                source = 4 * (y * frame["width"] + x)
                if pixels[source + 3]:
                    target = 4 * (ty * width + tx)
                    canvas[target:target + 4] = pixels[source:source + 4]
        shown.append(bytes(canvas))
        if frame["disposal"] == DISPOSE_BACKGROUND:
            for y in range(frame["top"], min(height, frame["top"] + frame["height"])):
                start = 4 * (y * width + frame["left"])
                end = 4 * (y * width + min(width, frame["left"] + frame["width"]))
                canvas[start:end] = bytes(end - start)
        elif saved is not None:
            canvas = bytearray(saved)
    return shown


def overlaid_rgb(reference):
    """What gif2rgb prints: the screen filled with the background index, every
    frame's indices drawn over it without transparency or disposal, all shown
    through the last frame's colour table. A pixel whose index lies beyond
    that table (compact tables differ in size from frame to frame) is None:
    gif2rgb reads past the table's end there."""
    width, height = reference["width"], reference["height"]
    screen = bytearray([reference["background"]]) * (width * height)
    for frame in reference["frames"]:
        for y in range(frame["height"]):
            row = frame["indices"][y * frame["width"]:(y + 1) * frame["width"]]
            start = (frame["top"] + y) * width + frame["left"]
            screen[start:start + len(row)] = row
    palette = frame_palette(reference, reference["frames"][-1])
    entries = len(palette) // 3
    return [palette[3 * i:3 * i + 3] if i < entries else None for i in screen]


def source_rgba(path):
    """An input as the importers see it: RGB, transparent below alpha 128."""
    image = Image.open(path).convert("RGBA")
    out = bytearray()
    for r, g, b, a in image.getdata():
        out += bytes((r, g, b, 255)) if a >= TRANSPARENT_BELOW else bytes(4)
    return image.size, bytes(out)


def normalise(rgba):
    """Keeps the colour of opaque pixels only; alpha must be 0 or 255."""
    out = bytearray(rgba)
    for i in range(3, len(out), 4):
        if out[i] == 0:
            out[i - 3:i] = b"\0\0\0"
        elif out[i] != 255:
            raise Mismatch("partial alpha %d at pixel %d" % (out[i], i // 4))
    return bytes(out)


def compare_pixels(what, got, expected, width):
    got = normalise(got)
    if len(got) != len(expected):
        raise Mismatch("%s: %d bytes, expected %d" % (what, len(got), len(expected)))
    if got == expected:
        return
    for i in range(0, len(expected), 4):
        if got[i:i + 4] != expected[i:i + 4]:
            pixel = i // 4
            differing = sum(1 for j in range(0, len(expected), 4)
                            if got[j:j + 4] != expected[j:j + 4])
            raise Mismatch("%s: pixel (%d, %d) is %s, expected %s (%d pixels differ)" % (
                what, pixel % width, pixel // width, got[i:i + 4].hex(),
                expected[i:i + 4].hex(), differing))


def psnr(got, expected):
    """Peak signal-to-noise ratio over the colour channels, in dB."""
    squares = sum((a - b) ** 2 for i, (a, b) in enumerate(zip(got, expected)) if i % 4 != 3)
    if squares == 0:
        return math.inf
    return 10 * math.log10(255 ** 2 * (3 * len(got) // 4) / squares)


def check_source(case, reference):
    """The raw frames hold exactly what went in."""
    name, inputs, arguments, exact = case
    frames = reference["frames"]
    interlaced = "--interlaced" in arguments
    for frame in frames:
        if frame["interlaced"] != interlaced:
            raise Mismatch("interlace flag is %s" % frame["interlaced"])
    if inputs[0].endswith(".gif"):
        return
    if len(frames) != len(inputs):
        raise Mismatch("%d frames for %d inputs" % (len(frames), len(inputs)))
    for index, (path, frame) in enumerate(zip(inputs, frames)):
        size, expected = source_rgba(path)
        if (frame["width"], frame["height"]) != size:
            raise Mismatch("frame %d is %dx%d, source %dx%d" % (
                index, frame["width"], frame["height"], *size))
        if exact:
            compare_pixels("frame %d against the source" % index, raw_rgba(reference, frame),
                           expected, size[0])
        elif psnr(raw_rgba(reference, frame), expected) < MIN_PSNR:
            raise Mismatch("frame %d is %.1f dB from the source" % (
                index, psnr(raw_rgba(reference, frame), expected)))
    if "--delay" in arguments:
        delay = int(arguments[arguments.index("--delay") + 1])
        if any(frame["delay"] != delay for frame in frames):
            raise Mismatch("delays %s, expected %d" % ([f["delay"] for f in frames], delay))
    if "--disposal" in arguments:
        wanted = {"none": {DISPOSE_NONE, DISPOSE_KEEP}, "background": {DISPOSE_BACKGROUND},
                  "previous": {DISPOSE_PREVIOUS}}[arguments[arguments.index("--disposal") + 1]]
        if any(frame["disposal"] not in wanted for frame in frames):
            raise Mismatch("disposals %s" % [f["disposal"] for f in frames])
    loop = [a for a in arguments if a.startswith("--loop")]
    if loop:
        # --loop N is written as N repetitions; -1 plays once, with no loop
        # extension (also -1 here); 0 plays forever.
        wanted = int(loop[0].split("=")[1] if "=" in loop[0]
                     else arguments[arguments.index("--loop") + 1])
        if reference["loop"] != wanted:
            raise Mismatch("loop extension repeats %s times, expected %d" % (
                reference["loop"], wanted))


def optimised(case):
    arguments = case[2]
    animated = len(case[1]) > 1 or case[1][0].endswith(".gif")
    return animated and "--no-optimize" not in arguments and "--disposal" not in arguments


def source_animation(tool, case):
    """The input's composited frames and their delays."""
    inputs, arguments = case[1], case[2]
    if inputs[0].endswith(".gif"):
        source = read_reference(tool, inputs[0])
        return composite_frames(source), [frame["delay"] for frame in source["frames"]]
    delay = int(arguments[arguments.index("--delay") + 1]) if "--delay" in arguments else 10
    return [source_rgba(path)[1] for path in inputs], [delay] * len(inputs)


def check_optimised(tool, case, reference):
    """What a viewer shows of the optimised output, at the time each input
    frame is due, is the input frame: exactly, or within the quantiser's
    bound with the same transparency."""
    expected, delays = source_animation(tool, case)
    shown = composite_frames(reference)
    out_delays = [frame["delay"] for frame in reference["frames"]]
    if sum(out_delays) != sum(delays):
        raise Mismatch("the frames last %d, the input %d" % (sum(out_delays), sum(delays)))
    width = reference["width"]
    due, current, ends = 0, 0, out_delays[0]
    for index, (frame, delay) in enumerate(zip(expected, delays)):
        while current + 1 < len(shown) and ends <= due:
            current += 1
            ends += out_delays[current]
        what = "input frame %d against output frame %d" % (index, current)
        if case[3]:
            compare_pixels(what, shown[current], normalise(frame), width)
        else:
            got = normalise(shown[current])
            if any((got[i] == 0) != (frame[i] == 0) for i in range(3, len(got), 4)):
                raise Mismatch(what + ": transparency differs")
            if psnr(got, frame) < MIN_PSNR:
                raise Mismatch("%s: %.1f dB" % (what, psnr(got, frame)))
        due += delay


def check_reexport(tool, case, reference):
    """A re-exported GIF keeps the input's frames, positions, delays,
    disposals, transparency and loop count."""
    source = read_reference(tool, case[1][0])
    if len(source["frames"]) != len(reference["frames"]):
        raise Mismatch("%d frames, the input has %d" % (
            len(reference["frames"]), len(source["frames"])))
    if source["loop"] != reference["loop"]:
        raise Mismatch("loop %s, the input has %s" % (reference["loop"], source["loop"]))
    for index, (old, new) in enumerate(zip(source["frames"], reference["frames"])):
        for key in ("left", "top", "width", "height", "delay"):
            if old[key] != new[key]:
                raise Mismatch("frame %d: %s %s, the input has %s" % (index, key, new[key],
                                                                     old[key]))
        same = {DISPOSE_NONE: {0, 1}, DISPOSE_KEEP: {0, 1}}.get(old["disposal"],
                                                               {old["disposal"]})
        if new["disposal"] not in same:
            raise Mismatch("frame %d: disposal %d, the input has %d" % (
                index, new["disposal"], old["disposal"]))
        compare_pixels("frame %d against the input" % index, raw_rgba(reference, new),
                       normalise(raw_rgba(source, old)), new["width"])


# ---------------------------------------------------------------- decoders


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, **kwargs)
    if result.returncode != 0:
        raise Mismatch("%s failed: %s" % (command[0], result.stderr.decode(errors="replace")
                                          .strip()[:200]))
    return result


def expect_frames(what, frames, shown, width):
    if len(frames) != len(shown):
        raise Mismatch("%s: %d frames, expected %d" % (what, len(frames), len(shown)))
    for index, (got, expected) in enumerate(zip(frames, shown)):
        compare_pixels("%s frame %d" % (what, index), got, expected, width)


def expect_delays(what, delays, reference):
    wanted = [frame["delay"] for frame in reference["frames"]]
    if len(wanted) > 1 and delays != wanted:
        raise Mismatch("%s: delays %s, expected %s" % (what, delays, wanted))


def plays_forever_or(reference):
    """The loop extension's repetitions; None without the extension."""
    return None if reference["loop"] < 0 else reference["loop"]


def pillow_rgba(image):
    """Pillow 9 reads a frame whose colour table is a grey ramp as mode L but
    keeps the global colour table attached, and convert() then maps the grey
    levels through that table. The grey levels themselves are right."""
    if image.mode == "L":
        return Image.frombytes("L", image.size, image.tobytes()).convert("RGBA").tobytes()
    return image.convert("RGBA").tobytes()


def decode_pillow(gif, reference, shown):
    with Image.open(gif) as image:
        frames, delays = [], []
        for index in range(image.n_frames):
            image.seek(index)
            frames.append(pillow_rgba(image))
            delays.append(round(image.info.get("duration", 0) / 10))
        loop = image.info.get("loop")
    expect_frames("pillow", frames, shown, reference["width"])
    expect_delays("pillow", delays, reference)
    if loop != plays_forever_or(reference):
        raise Mismatch("pillow: loop %s" % loop)


def decode_imagemagick(gif, reference, shown):
    width, height = reference["width"], reference["height"]
    pixels = run([CONVERT, gif, "-coalesce", "-depth", "8", "rgba:-"]).stdout
    size = 4 * width * height
    frames = [pixels[i:i + size] for i in range(0, len(pixels), size)]
    expect_frames("imagemagick", frames, shown, width)
    info = run([IDENTIFY, "-format", "%T|", gif]).stdout.decode()
    expect_delays("imagemagick", [int(d) for d in info.split("|") if d], reference)
    if len(shown) > 1:
        verbose = run([IDENTIFY, "-verbose", gif + "[0]"]).stdout.decode()
        match = re.search(r"Iterations: (\d+)", verbose)
        loop = int(match.group(1)) if match else None
        # ImageMagick counts plays (0 forever), the extension repetitions;
        # without the extension it names none.
        repetitions = plays_forever_or(reference)
        wanted = None if repetitions is None else 0 if repetitions == 0 else repetitions + 1
        if loop != wanted:
            raise Mismatch("imagemagick: iterations %s, expected %s" % (loop, wanted))


def decode_ffmpeg(gif, reference, shown):
    width, height = reference["width"], reference["height"]
    pixels = run(["ffmpeg", "-v", "error", "-i", gif, "-fps_mode", "passthrough", "-f",
                  "rawvideo", "-pix_fmt", "rgba", "-"]).stdout
    size = 4 * width * height
    frames = [pixels[i:i + size] for i in range(0, len(pixels), size)]
    expect_frames("ffmpeg", frames, shown, width)
    if len(shown) > 1:
        packets = run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                       "packet=duration", "-of", "csv=p=0", gif]).stdout.decode().split()
        expect_delays("ffmpeg", [int(d) for d in packets], reference)


def decode_gif2rgb(gif, reference, shown, work):
    out = os.path.join(work, os.path.basename(gif) + ".rgb")
    result = run(["gif2rgb", "-1", "-o", out, gif])
    if result.stderr.strip():
        raise Mismatch("gif2rgb: " + result.stderr.decode(errors="replace").strip()[:200])
    with open(out, "rb") as f:
        got = f.read()
    expected = overlaid_rgb(reference)
    if len(got) != 3 * len(expected):
        raise Mismatch("gif2rgb: %d bytes, expected %d" % (len(got), 3 * len(expected)))
    wrong = sum(1 for i, pixel in enumerate(expected)
                if pixel is not None and got[3 * i:3 * i + 3] != pixel)
    if wrong:
        raise Mismatch("gif2rgb: %d pixels differ from the reference" % wrong)


GIFSICLE_IMAGE = re.compile(r"\+ image #(\d+) (\d+)x(\d+)( at (\d+),(\d+))?( interlaced)?"
                            r"( transparent (\d+))?")
GIFSICLE_DISPOSAL = {"none": 0, "asis": 1, "background": 2, "previous": 3}


def decode_gifsicle(gif, reference, shown):
    result = subprocess.run(["gifsicle", "--info", gif], capture_output=True, text=True)
    if result.returncode != 0 or result.stderr.strip():
        raise Mismatch("gifsicle: " + (result.stderr.strip() or "failed")[:200])
    info = result.stdout
    images = [m for m in GIFSICLE_IMAGE.finditer(info)]
    frames = reference["frames"]
    if len(images) != len(frames):
        raise Mismatch("gifsicle: %d images, expected %d" % (len(images), len(frames)))
    blocks = re.split(r"\n  \+ image #\d+", info)[1:]
    for frame, image, block in zip(frames, images, blocks):
        seen = (int(image.group(2)), int(image.group(3)), int(image.group(5) or 0),
                int(image.group(6) or 0), bool(image.group(7)),
                int(image.group(9)) if image.group(8) else -1)
        # gifsicle names the transparent index only when the flag is set;
        # giflib reports -1 then.
        wanted = (frame["width"], frame["height"], frame["left"], frame["top"],
                  frame["interlaced"], frame["transparent"])
        if seen != wanted:
            raise Mismatch("gifsicle: image %s is %s, expected %s" % (image.group(1), seen,
                                                                      wanted))
        disposal = re.search(r"disposal (\w+)", block)
        delay = re.search(r"delay ([\d.]+)s", block)
        got_disposal = GIFSICLE_DISPOSAL[disposal.group(1)] if disposal else 0
        got_delay = round(float(delay.group(1)) * 100) if delay else 0
        if {got_disposal, frame["disposal"]} not in ({0}, {1}, {0, 1}, {2}, {3}):
            raise Mismatch("gifsicle: disposal %d, expected %d" % (got_disposal,
                                                                   frame["disposal"]))
        if got_delay != frame["delay"]:
            raise Mismatch("gifsicle: delay %d, expected %d" % (got_delay, frame["delay"]))
    loop = re.search(r"loop (forever|count (\d+))", info)
    got_loop = None if not loop else 0 if loop.group(1) == "forever" else int(loop.group(2))
    if got_loop != plays_forever_or(reference):
        raise Mismatch("gifsicle: loop %s, expected %s" % (got_loop, reference["loop"]))


# ---------------------------------------------------------------- chromium

PAGE = """<!doctype html><meta charset="utf-8"><body><script>
function encode(bytes) {
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000)
    text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(text);
}
function pixels(source, width, height) {
  const canvas = document.createElement("canvas");
  canvas.width = width; canvas.height = height;
  const context = canvas.getContext("2d", {willReadFrequently: true});
  context.clearRect(0, 0, width, height);
  context.drawImage(source, 0, 0);
  return encode(new Uint8Array(context.getImageData(0, 0, width, height).data.buffer));
}
async function decode(name) {
  const result = {};
  const image = new Image();
  image.src = name;
  await image.decode();
  result.width = image.naturalWidth;
  result.height = image.naturalHeight;
  result.img = pixels(image, image.naturalWidth, image.naturalHeight);
  if ("ImageDecoder" in window) {
    const data = await (await fetch(name)).arrayBuffer();
    const decoder = new ImageDecoder({data: data, type: "image/gif"});
    await decoder.tracks.ready;
    await decoder.completed;
    const track = decoder.tracks.selectedTrack;
    result.repetitions = String(track.repetitionCount);
    result.frames = [];
    result.durations = [];
    for (let i = 0; i < track.frameCount; i++) {
      const frame = (await decoder.decode({frameIndex: i})).image;
      result.frames.push(pixels(frame, frame.displayWidth, frame.displayHeight));
      result.durations.push(frame.duration);
      frame.close();
    }
    decoder.close();
  }
  return result;
}
(async () => {
  const names = await (await fetch("cases.json")).json();
  const results = {};
  for (const name of names) {
    try { results[name] = await decode(name); }
    catch (error) { results[name] = {error: String(error)}; }
  }
  await fetch("/result", {method: "POST", body: JSON.stringify(results)});
})();
</script>"""


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


def chromium_decode(gifs, work):
    """Loads every GIF into one page served on the loopback interface and
    returns what the page read back from its canvases."""
    site = os.path.join(work, "site")
    os.makedirs(site, exist_ok=True)
    names = []
    for gif in gifs:
        name = os.path.basename(gif)
        shutil.copy(gif, os.path.join(site, name))
        names.append(name)
    with open(os.path.join(site, "cases.json"), "w") as f:
        json.dump(names, f)
    with open(os.path.join(site, "index.html"), "w") as f:
        f.write(PAGE)
    received = {}
    done = threading.Event()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=site, **kwargs)

        def do_POST(self):
            length = int(self.headers["Content-Length"])
            received.update(json.loads(self.rfile.read(length)))
            self.send_response(204)
            self.end_headers()
            done.set()

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=work)
    command = [find_chromium(), "--headless", "--disable-gpu", "--disable-quic",
               "--no-first-run", "--disable-background-networking",
               "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile,
               "http://127.0.0.1:%d/index.html" % server.server_address[1]]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    browser = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        finished = done.wait(CHROMIUM_TIMEOUT)
    finally:
        os.killpg(browser.pid, signal.SIGTERM)
        try:
            browser.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(browser.pid, signal.SIGKILL)
            browser.wait()
        server.shutdown()
    if not finished:
        raise Mismatch("chromium gave no result within %d s" % CHROMIUM_TIMEOUT)
    return received


def check_chromium(result, reference, shown):
    if "error" in result:
        raise Mismatch("chromium: " + result["error"])
    width = reference["width"]
    if (result["width"], result["height"]) != (width, reference["height"]):
        raise Mismatch("chromium: %dx%d" % (result["width"], result["height"]))
    compare_pixels("chromium <img>", base64.b64decode(result["img"]), shown[0], width)
    if "frames" not in result:
        if len(shown) > 1:
            raise Mismatch("chromium: no ImageDecoder to read the frames after the first")
        return
    expect_frames("chromium ImageDecoder", [base64.b64decode(f) for f in result["frames"]],
                  shown, width)
    expect_delays("chromium", [round(d / 10000) for d in result["durations"]], reference)
    if len(shown) > 1:
        # Infinity for a loop count of 0, else the repetitions; 0 without
        # the extension.
        loop = reference["loop"]
        wanted = "0" if loop < 0 else "Infinity" if loop == 0 else str(loop)
        if result["repetitions"] != wanted:
            raise Mismatch("chromium: repetitions %s, expected %s" % (result["repetitions"],
                                                                       wanted))


# ---------------------------------------------------------------- driver


def export(gifexport, case, output):
    name, inputs, arguments, exact = case
    command = [gifexport, "--quiet"] + arguments + inputs + ["-o", output]
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise Mismatch("gifexport failed (%d): %s" % (result.returncode, result.stderr.strip()))


def check_no_larger(case, gif, reference):
    """A re-export of another tool's file is no larger, but for the colour
    tables the filter's layout writes where that file shares one global
    table: a local table a frame and the two-entry global one."""
    before, after = os.path.getsize(case[1][0]), os.path.getsize(gif)
    allowed = 0
    if case[0] == "reexport-gifsicle":
        allowed = 3 * 2 + sum(len(frame_palette(reference, frame)) for frame in reference["frames"])
    if after > before + allowed:
        raise Mismatch("re-exported to %d bytes from %d (%d allowed for colour tables)" % (
            after, before, allowed))


def check_case(case, args, work):
    """Exports one case and runs every decoder but Chromium; returns the
    output, the reference and its composited frames, and one cell per
    column."""
    cells = {}
    gif = os.path.join(work, "out", case[0] + ".gif")
    try:
        export(args.gifexport, case, gif)
        reference = read_reference(args.gif_frames, gif)
        if case[0].startswith("reexport-"):
            check_no_larger(case, gif, reference)
        if optimised(case):
            check_optimised(args.gif_frames, case, reference)
        elif case[1][0].endswith(".gif"):
            check_reexport(args.gif_frames, case, reference)
        else:
            check_source(case, reference)
        shown = composite_frames(reference)
        cells["source"] = "exact" if case[3] else "ok"
    except Mismatch as error:
        return gif, None, None, {"source": "FAIL: %s" % error}
    decoders = {
        "pillow": lambda: decode_pillow(gif, reference, shown),
        "imagemagick": lambda: decode_imagemagick(gif, reference, shown),
        "ffmpeg": lambda: decode_ffmpeg(gif, reference, shown),
        "gif2rgb": lambda: decode_gif2rgb(gif, reference, shown, work),
        "gifsicle": lambda: decode_gifsicle(gif, reference, shown),
    }
    for decoder, decode in decoders.items():
        try:
            decode()
            cells[decoder] = "ok"
        except Mismatch as error:
            cells[decoder] = "FAIL: %s" % error
        except Exception as error:  # a decoder that chokes on the file is a failure too
            cells[decoder] = "FAIL: %s: %s" % (type(error).__name__, error)
    return gif, reference, shown, cells


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--gifexport", required=True)
    parser.add_argument("--gif-frames", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--jobs", type=int, default=max(1, min(4, os.cpu_count() or 1)))
    parser.add_argument("--no-chromium", action="store_true")
    args = parser.parse_args()

    started = time.monotonic()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(os.path.join(args.work, "out"))
    cases = build_corpus(os.path.join(args.work, "src"))
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        checked = list(pool.map(lambda case: check_case(case, args, args.work), cases))

    columns = ["source"] + DECODERS
    table = {case[0]: cells for case, (_, _, _, cells) in zip(cases, checked)}
    if args.no_chromium or not find_chromium():
        for cells in table.values():
            cells.setdefault("chromium", "skipped")
    else:
        ready = [(case[0], gif, reference, shown)
                 for case, (gif, reference, shown, _) in zip(cases, checked) if reference]
        try:
            results = chromium_decode([gif for _, gif, _, _ in ready], args.work)
        except Mismatch as error:
            results = {}
            for name, _, _, _ in ready:
                table[name]["chromium"] = "FAIL: %s" % error
        for name, gif, reference, shown in ready:
            if "chromium" in table[name]:
                continue
            try:
                check_chromium(results[os.path.basename(gif)], reference, shown)
                table[name]["chromium"] = "ok"
            except (Mismatch, KeyError) as error:
                table[name]["chromium"] = "FAIL: %s" % error

    failures = []
    width = max(len(case[0]) for case in cases)
    print("%-*s  %s" % (width, "case", "  ".join("%-11s" % c for c in columns)))
    for case in cases:
        cells = table[case[0]]
        row = []
        for column in columns:
            cell = cells.get(column, "-")
            if cell.startswith("FAIL"):
                failures.append("%s / %s: %s" % (case[0], column, cell[6:]))
                cell = "FAIL"
            row.append("%-11s" % cell)
        print("%-*s  %s" % (width, case[0], "  ".join(row)))
    for failure in failures:
        print("  " + failure)
    print("%d cases x %d decoders in %.0f s: %s" % (
        len(cases), len(DECODERS), time.monotonic() - started,
        "%d mismatches" % len(failures) if failures else "all agree"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
