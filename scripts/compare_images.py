#!/usr/bin/env python3
"""Compares two exported images of the same size pixel by pixel.

    compare_images.py BEFORE.png AFTER.png [--tiles=COLUMNSxROWS] [--frames=20,60]
                      [--diff=OUT.png] [--most=4] [--share=1] [--limit=16]

Prints the share of pixels whose largest channel difference (of 255) is
above --most (4) and the largest difference; exits with 1 when more than
--share (1) percent of the pixels differ by more than --most or any by more
than --limit (16), which is what a user cannot see. With --tiles the image
is a flipbook of COLUMNS x ROWS frames, and each frame listed in --frames
(counted from 1, row by row) is reported on its own too. --diff writes the
differences scaled by 16 as an image. Reads the images through ImageMagick's
`convert` (raw RGBA bytes).
"""
import argparse
import subprocess
import sys


def read_rgba(path):
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], check=True, capture_output=True,
                          text=True).stdout.split()
    w, h = int(size[0]), int(size[1])
    data = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgba:-"], check=True,
                          capture_output=True).stdout
    if len(data) != w * h * 4:
        sys.exit(f"{path}: {len(data)} bytes where {w} x {h} RGBA pixels take {w * h * 4}")
    return w, h, data


def largest_differences(a, b):
    """The largest channel difference of every pixel."""
    n = len(a) // 4
    out = bytearray(n)
    for i in range(n):
        j = 4 * i
        out[i] = max(abs(a[j] - b[j]), abs(a[j + 1] - b[j + 1]), abs(a[j + 2] - b[j + 2]),
                     abs(a[j + 3] - b[j + 3]))
    return out


def report(name, values, most, share, limit):
    n = len(values)
    above = sum(1 for v in values if v > most)
    worst = max(values) if n else 0
    percent = 100.0 * above / n if n else 0.0
    fine = percent <= share and worst <= limit
    print(f"{name}: {n} pixels, {above} ({percent:.3f} %) differ by more than {most} of 255, "
          f"the largest by {worst}: {'within' if fine else 'BEYOND'} what a user cannot see")
    return fine


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--tiles", default="")
    parser.add_argument("--frames", default="")
    parser.add_argument("--diff", default="")
    parser.add_argument("--most", type=int, default=4)
    parser.add_argument("--share", type=float, default=1.0)
    parser.add_argument("--limit", type=int, default=16)
    args = parser.parse_args()
    w, h, a = read_rgba(args.before)
    w2, h2, b = read_rgba(args.after)
    if (w, h) != (w2, h2):
        sys.exit(f"the images differ in size: {w} x {h} against {w2} x {h2}")
    d = largest_differences(a, b)
    fine = report("whole image", d, args.most, args.share, args.limit)
    if args.tiles and args.frames:
        cols, rows = (int(x) for x in args.tiles.lower().split("x"))
        tw, th = w // cols, h // rows
        for f in (int(x) for x in args.frames.split(",") if x):
            if not 1 <= f <= cols * rows:
                print(f"frame {f}: not in a flipbook of {cols * rows} frames")
                continue
            x0, y0 = ((f - 1) % cols) * tw, ((f - 1) // cols) * th
            tile = bytes(d[y * w + x0 + x] for y in range(y0, y0 + th) for x in range(tw))
            fine = report(f"frame {f}", tile, args.most, args.share, args.limit) and fine
    if args.diff:
        scaled = bytes(min(255, v * 16) for v in d)
        subprocess.run(["convert", "-size", f"{w}x{h}", "-depth", "8", "gray:-", args.diff], input=scaled,
                       check=True)
    return 0 if fine else 1


if __name__ == "__main__":
    sys.exit(main())
