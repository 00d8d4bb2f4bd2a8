#!/usr/bin/env python3
"""Draws the splash screen's artwork into data/ (run by hand; the results are
committed): splash_frames.zip, 300 JPEG frames "frame0.jpg" .. "frame299.jpg"
of 640 x 304 that loop (an ember glow with rising flame tongues), and
splash_foreground.png, the 640 x 440 RGBA image drawn over them (the name
over the animation, an opaque panel below it).

    /usr/bin/python3 cindrova2/splashscreen/make_splash_art.py
"""
import io
import math
import os
import zipfile

import numpy as np
from PIL import Image, ImageDraw, ImageFont

W, H, FRAMES = 640, 304, 300
HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"


def frame(k):
    t = 2 * math.pi * k / FRAMES
    y, x = np.mgrid[0:H, 0:W].astype(np.float32)
    u, v = x / W, 1.0 - y / H   # v = 0 at the bottom
    # Flame tongues: columns of heat that sway and rise, periodic in k.
    sway = 0.03 * np.sin(9 * u * math.pi + 3 * t) + 0.02 * np.sin(23 * u * math.pi - 5 * t)
    tongues = 0.5 + 0.5 * np.sin(14 * math.pi * (u + sway) + 2 * np.sin(t + 6 * u))
    rise = 0.5 + 0.5 * np.sin(10 * math.pi * v - 4 * t + 3 * u)
    height = 0.35 + 0.25 * tongues
    heat = np.clip(1.0 - v / height, 0, 1) ** 1.5 * (0.7 + 0.3 * rise)
    glow = np.exp(-((u - 0.5) ** 2) / 0.08) * np.exp(-v * 3) * 0.5
    h = np.clip(heat + glow, 0, 1)
    r = np.clip(30 + 235 * h ** 0.8, 0, 255)
    g = np.clip(24 + 200 * h ** 1.8, 0, 255)
    b = np.clip(28 + 120 * h ** 4.0, 0, 255)
    rgb = np.stack([r, g, b], axis=-1).astype(np.uint8)
    return Image.fromarray(rgb, "RGB")


def foreground():
    im = Image.new("RGBA", (W, 440), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    title = ImageFont.truetype(FONT, 54)
    small = ImageFont.truetype(FONT, 15)
    d.text((W // 2, 110), "Cindrova", font=title, fill=(255, 250, 240, 235), anchor="mm")
    d.text((W // 2, 160), "volumetric fluids in real time", font=small, fill=(255, 240, 220, 200), anchor="mm")
    # The panel below the animation (the progress bar lies on its top edge).
    d.rectangle((0, 304, W - 1, 439), fill=(36, 37, 40, 255))
    d.text((24, 340), "Cindrova 1.2.5", font=small, fill=(220, 220, 225, 255))
    d.text((24, 370), "Preparing the GPU programs...", font=small, fill=(150, 152, 160, 255))
    return im


def main():
    data = os.path.join(HERE, "data")
    os.makedirs(data, exist_ok=True)
    with zipfile.ZipFile(os.path.join(data, "splash_frames.zip"), "w", zipfile.ZIP_STORED) as z:
        for k in range(FRAMES):
            out = io.BytesIO()
            frame(k).save(out, "JPEG", quality=55, optimize=True)
            info = zipfile.ZipInfo("frame%d.jpg" % k, date_time=(2026, 1, 1, 0, 0, 0))
            z.writestr(info, out.getvalue())
    foreground().save(os.path.join(data, "splash_foreground.png"), optimize=True)


if __name__ == "__main__":
    main()
