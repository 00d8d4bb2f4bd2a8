#!/usr/bin/env python3
"""Writes wave.pc2 from the documented PC2 layout, independently of the SDK:
5 points, 4 samples, start frame 0, sample rate 1; point i of sample s is
(i + 0.5 * s, i * i - s, 0.25 * i * s)."""
import struct

POINTS, SAMPLES = 5, 4
with open("wave.pc2", "wb") as f:
    f.write(b"POINTCACHE2\0")
    f.write(struct.pack("<iiffi", 1, POINTS, 0.0, 1.0, SAMPLES))
    for s in range(SAMPLES):
        for i in range(POINTS):
            f.write(struct.pack("<fff", i + 0.5 * s, i * i - s, 0.25 * i * s))
