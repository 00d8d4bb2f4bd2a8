#!/usr/bin/env python3
"""Draws the About window's background picture, cindrova2/ui/data/about_background.png:
a plume of smoke rising from a fire, 1282 x 706 RGBA, fading in from the top so it
blends into the window. Deterministic (fixed seeds); run it again only to change the
picture, and commit its output. Needs Pillow (Debian's python3-pil)."""
import random
import sys
from PIL import Image, ImageChops, ImageDraw, ImageFilter

W, H = 1282, 706


def noise(size, blur, seed):
    """Smooth grey noise: random values at a coarse grid, enlarged and blurred."""
    rng = random.Random(seed)
    cw, ch = max(2, W // size), max(2, H // size)
    small = Image.new("L", (cw, ch))
    small.putdata([rng.randrange(256) for _ in range(cw * ch)])
    return small.resize((W, H), Image.BICUBIC).filter(ImageFilter.GaussianBlur(blur))


def main(out):
    # Turbulence: octaves of noise summed with falling weights.
    octaves = [(96, 40, 1, 0.45), (48, 18, 2, 0.28), (24, 8, 3, 0.17), (12, 3, 4, 0.10)]
    density = Image.new("L", (W, H), 0)
    for size, blur, seed, weight in octaves:
        density = Image.blend(density, noise(size, blur, seed), weight / (weight + 0.35))
    density = density.point(lambda v: max(0, min(255, int((v - 80) * 3.2))))
    # The plume's shape: a column, narrow at the foot and widening as it rises.
    shape = Image.new("L", (W, H), 0)
    draw = ImageDraw.Draw(shape)
    cx = W * 0.62
    foot = H * 0.62
    for y in range(int(foot)):
        rise = 1 - y / foot
        half = 50 + 380 * rise ** 1.4
        sway = 90 * rise * rise
        draw.line([(cx - half + sway, y), (cx + half + sway, y)], fill=int(255 * (1 - 0.45 * rise)))
    shape = shape.filter(ImageFilter.GaussianBlur(50))
    smoke = ImageChops.multiply(density, shape)
    # Colour: warm and bright near the foot, grey-blue higher up.
    warm = Image.new("RGB", (W, H))
    wd = ImageDraw.Draw(warm)
    for y in range(H):
        t = min(1.0, y / (H * 0.62))
        r = int(120 + 135 * t ** 3)
        g = int(124 + 40 * t ** 3)
        b = int(140 - 100 * t ** 3)
        wd.line([(0, y), (W, y)], fill=(r, g, b))
    background = Image.new("RGB", (W, H), (26, 27, 31))
    picture = Image.composite(warm, background, smoke)
    # The fire's glow at the foot of the plume.
    glow = Image.new("L", (W, H), 0)
    ImageDraw.Draw(glow).ellipse([cx - 170, H * 0.62 - 70, cx + 170, H * 0.62 + 70], fill=220)
    glow = glow.filter(ImageFilter.GaussianBlur(45))
    picture = Image.composite(Image.new("RGB", (W, H), (255, 138, 40)), picture, glow)
    # Fade in from the top over the first quarter.
    alpha = Image.new("L", (W, H))
    ad = ImageDraw.Draw(alpha)
    for y in range(H):
        ad.line([(0, y), (W, y)], fill=min(255, int(255 * (y / (H / 4)) ** 1.5)))
    picture.putalpha(alpha)
    picture.save(out, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "cindrova2/ui/data/about_background.png")
