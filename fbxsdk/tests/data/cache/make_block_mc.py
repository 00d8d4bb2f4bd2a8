#!/usr/bin/env python3
"""Writes block.mc from the documented layout of a Maya cache data file
(4-byte IFF, big-endian): a "CACH" header (version "0.1", start 0, end 250)
and one "MYCH" block at time 250 holding channel "shape" with 2 float
vectors (1, 2, 3) and (-4.5, 0.25, 8)."""
import struct


def chunk(tag, payload):
    pad = (-len(payload)) % 4
    return tag + struct.pack(">I", len(payload)) + payload + b"\0" * pad


def group(form_type, *chunks):
    body = form_type + b"".join(chunks)
    return b"FOR4" + struct.pack(">I", len(body)) + body


header = group(b"CACH", chunk(b"VRSN", b"0.1\0"), chunk(b"STIM", struct.pack(">i", 0)),
               chunk(b"ETIM", struct.pack(">i", 250)))
block = group(b"MYCH", chunk(b"TIME", struct.pack(">i", 250)), chunk(b"CHNM", b"shape\0"),
              chunk(b"SIZE", struct.pack(">i", 2)), chunk(b"FVCA", struct.pack(">6f", 1, 2, 3, -4.5, 0.25, 8)))
open("block.mc", "wb").write(header + block)
