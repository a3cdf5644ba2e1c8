"""What is left to take out of our GIFs, and what our re-export does to other tools' GIFs.

For an animation's files (ours, ffmpeg's and gifsicle -O3's, as the animation
benchmark leaves them) and for a few stills, prints:
  - the size of gifsicle -O3 applied to our own output, and the share it takes off;
  - the size of gifexport's re-export of ffmpeg's and of gifsicle's file, whether it
    grew, and whether the composited frames stayed the same.
"""
import os
import subprocess
import tempfile

# gifsicle -O3 may take this share off an animation of ours, and this off a still
# under 1 KiB, where its single global colour table wins.
ANIMATION_SHARE = 0.01
SMALL_STILL_SHARE = 0.02
SMALL_STILL_BYTES = 1024


def composited_frames(convert, gif):
    """What a viewer shows, via ImageMagick's -coalesce: (RGBA bytes, hundredths)
    pairs, consecutive equal frames merged, since a file may split or merge
    frames without changing what is shown."""
    identify = os.path.join(os.path.dirname(convert), "identify")
    info = subprocess.run([identify, "-format", "%W %H %T\n", gif], check=True,
                          capture_output=True, text=True).stdout.split("\n")
    sizes = [line.split() for line in info if line.strip()]
    width, height = int(sizes[0][0]), int(sizes[0][1])
    pixels = subprocess.run([convert, gif, "-coalesce", "-depth", "8", "rgba:-"],
                            check=True, capture_output=True).stdout
    frame_bytes = width * height * 4
    shown = []
    for index, size in enumerate(sizes):
        frame = pixels[index * frame_bytes:(index + 1) * frame_bytes]
        delay = int(size[2])
        if shown and shown[-1][0] == frame:
            shown[-1] = (frame, shown[-1][1] + delay)
        else:
            shown.append((frame, delay))
    return shown


def gifsicle_o3(gif, out):
    subprocess.run(["gifsicle", "-O3", gif, "-o", out], check=True)
    return os.path.getsize(out)


def reexport(gifexport, gif, out):
    subprocess.run([gifexport, "--quiet", gif, "-o", out], check=True)
    return os.path.getsize(out)


def check_ours(gif, work, is_still):
    """Bytes of our file, bytes after gifsicle -O3, and whether the share it took is within goal."""
    ours = os.path.getsize(gif)
    squeezed = gifsicle_o3(gif, os.path.join(work, "squeezed.gif"))
    share = max(0.0, 1 - squeezed / ours)
    allowed = SMALL_STILL_SHARE if is_still and ours < SMALL_STILL_BYTES else ANIMATION_SHARE
    return ours, squeezed, share, share <= allowed


def check_reexport(gifexport, convert, gif, work):
    """Bytes in, bytes out, and whether the composited frames stayed the same."""
    out = os.path.join(work, "reexported.gif")
    before = os.path.getsize(gif)
    after = reexport(gifexport, gif, out)
    same = composited_frames(convert, gif) == composited_frames(convert, out)
    return before, after, same


def report(gifexport, convert, name, directory, is_still=False):
    """Prints one line for our file and one for each re-export of the peers' files present."""
    results = {"name": name}
    with tempfile.TemporaryDirectory(prefix="recompression-") as work:
        ours, squeezed, share, met = check_ours(os.path.join(directory, "gifexport.gif"), work,
                                                is_still)
        print("  gifsicle -O3 on ours: %d -> %d bytes (%.1f %% off; goal %s)" % (
            ours, squeezed, 100 * share, "met" if met else "NOT met"))
        results["squeeze_met"] = met
        results["grew"] = []
        for peer in ("ffmpeg", "gifsicle-O3"):
            gif = os.path.join(directory, peer + ".gif")
            if not os.path.exists(gif):
                continue
            before, after, same = check_reexport(gifexport, convert, gif, work)
            grew = after > before
            print("  re-export of %s's file: %d -> %d bytes (%s, %s)" % (
                peer, before, after, "grew" if grew else "no larger",
                "same frames" if same else "frames differ"))
            if grew:
                results["grew"].append(peer)
    return results


def make_stills(gifexport, convert, ffmpeg_frames, work):
    """A logo, a screenshot and a photo as still PNGs with ours, ffmpeg's and gifsicle's GIFs."""
    stills = {}
    logo = os.path.join(work, "logo.png")
    subprocess.run([convert, "-size", "120x80", "xc:white", "+antialias", "-fill", "red",
                    "-draw", "circle 40,40 40,10", "-fill", "blue", "-draw",
                    "rectangle 70,20 110,60", "-fill", "black", "-draw", "line 0,79 119,0",
                    logo], check=True)
    sources = {"logo": logo}
    sources.update(ffmpeg_frames)
    for name, png in sources.items():
        directory = os.path.join(work, "still-" + name)
        os.makedirs(directory, exist_ok=True)
        subprocess.run([gifexport, "--quiet", png, "-o", os.path.join(directory, "gifexport.gif")],
                       check=True)
        subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", png, "-vf",
                        "split[a][b];[a]palettegen[p];[b][p]paletteuse",
                        os.path.join(directory, "ffmpeg.gif")], check=True)
        gifsicle_o3(os.path.join(directory, "ffmpeg.gif"),
                    os.path.join(directory, "gifsicle-O3.gif"))
        stills[name] = directory
    return stills
