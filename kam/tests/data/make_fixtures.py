#!/usr/bin/env python3
"""Writes the image fixtures of the kam tests with the standard library only.

The 3 x 2 colour picture, top row first: red, green, blue / (10,20,30),
(128,64,32), white. The 16-bit grey picture is 2 x 2: 0, 1000 / 40000, 65535.
The HDR picture is 2 x 1: (0.5, 1, 2), (0.25, 4, 1) (exact in RGBE).
"""
import struct
import zlib

RGB = [[(255, 0, 0), (0, 255, 0), (0, 0, 255)], [(10, 20, 30), (128, 64, 32), (255, 255, 255)]]
GREY16 = [[0, 1000], [40000, 65535]]


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(path, width, height, depth, colour_type, rows):
    raw = b"".join(b"\x00" + r for r in rows)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    open(path, "wb").write(data)


def bmp(path):
    h, w = len(RGB), len(RGB[0])
    stride = (w * 3 + 3) & ~3
    pixels = b""
    for row in reversed(RGB):  # bottom-up
        line = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        pixels += line + b"\x00" * (stride - len(line))
    header = b"BM" + struct.pack("<IHHI", 14 + 40 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    open(path, "wb").write(header + info + pixels)


def tga(path):
    h, w = len(RGB), len(RGB[0])
    # Uncompressed true colour, origin top-left (descriptor bit 5).
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, w, h, 24, 0x20)
    pixels = b"".join(bytes((b, g, r)) for row in RGB for (r, g, b) in row)
    open(path, "wb").write(header + pixels)


def hdr(path):
    # RGBE: mantissas with a shared exponent; these values are exact.
    def rgbe(r, g, b):
        import math
        m = max(r, g, b)
        e = math.frexp(m)[1]
        scale = 256.0 / (2.0 ** e)
        return bytes((int(r * scale), int(g * scale), int(b * scale), e + 128))
    text = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 2\n"
    open(path, "wb").write(text + rgbe(0.5, 1.0, 2.0) + rgbe(0.25, 4.0, 1.0))


png("rgb8.png", 3, 2, 8, 2, [bytes(c for px in row for c in px) for row in RGB])
png("grey16.png", 2, 2, 16, 0, [b"".join(struct.pack(">H", v) for v in row) for row in GREY16])
bmp("rgb.bmp")
tga("rgb.tga")
hdr("pix.hdr")
