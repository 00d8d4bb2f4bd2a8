#!/usr/bin/env python3
"""Writes the zip fixtures of the kio tests into this folder.

Run from anywhere: python3 kio/tests/data/make_zips.py. The outputs are
committed; the script documents how each was made. Info-ZIP's `zip` makes
info_zip.zip when it is installed.
"""
import io
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def out(name):
    return os.path.join(HERE, name)


def info(name, date=(2024, 2, 29, 12, 34, 56), method=zipfile.ZIP_STORED):
    z = zipfile.ZipInfo(name, date)
    z.compress_type = method
    return z


def python_mixed():
    with zipfile.ZipFile(out("py_mixed.zip"), "w") as z:
        z.writestr(info("stored.txt"), b"stored content\n")
        z.writestr(info("deflated.txt", method=zipfile.ZIP_DEFLATED), b"deflated " * 500)
        z.writestr(info("a/b/c.txt", (2021, 7, 4, 8, 9, 10)), b"deep")
        z.writestr(info("d/"), b"")
        z.writestr(info("\u00fc/\u00f1.txt", method=zipfile.ZIP_DEFLATED), "gr\u00fc\u00dfe".encode())
        z.writestr(info("empty.bin"), b"")
        z.comment = b"archive comment\x00\xff bytes"


def python_duplicate():
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        with zipfile.ZipFile(out("py_duplicate.zip"), "w") as z:
            z.writestr(info("same.txt"), b"first")
            z.writestr(info("other.txt"), b"other")
            z.writestr(info("same.txt", method=zipfile.ZIP_DEFLATED), b"second")


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def data_descriptor():
    sink = Unseekable()
    with zipfile.ZipFile(sink, "w") as z:
        z.writestr(info("streamed.txt", method=zipfile.ZIP_DEFLATED), b"sizes after the data")
    with open(out("data_descriptor.zip"), "wb") as f:
        f.write(sink.data)


def data_descriptor_damaged():
    # The descriptor's CRC disagrees with the central record's.
    d = bytearray(open(out("data_descriptor.zip"), "rb").read())
    p = d.find(b"PK\x07\x08")
    d[p + 4] ^= 0xFF
    open(out("data_descriptor_damaged.zip"), "wb").write(d)


def info_zip_descriptors():
    # "zip -fd" gives every entry a data descriptor; its local headers keep
    # the size of the data but not the CRC.
    if not shutil.which("zip"):
        return
    with tempfile.TemporaryDirectory() as t:
        with open(os.path.join(t, "long.txt"), "w") as f:
            f.write("descriptor data\n" * 30)
        with open(os.path.join(t, "short.txt"), "w") as f:
            f.write("tiny\n")
        target = out("info_zip_descriptors.zip")
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["zip", "-q", "-X", "-fd", target, "long.txt", "short.txt"], cwd=t, check=True)


def bzip2_method():
    with zipfile.ZipFile(out("bzip2.zip"), "w") as z:
        z.writestr(info("ok.txt"), b"fine")
        z.writestr(info("b.txt", method=zipfile.ZIP_BZIP2), b"bzip2 " * 20)


# A hand-made archive for names zipfile would not write as they stand.
def raw_archive(path, entries, comment=b""):
    local = bytearray()
    central = bytearray()
    for name, data in entries:
        crc = zlib.crc32(data)
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, len(data), len(data), len(name), 0)
        local += name + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0, 0x21, crc, len(data), len(data),
                               len(name), 0, 0, 0, 0, 0, offset)
        central += name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(local),
                      len(comment))
    with open(path, "wb") as f:
        f.write(local + central + end + comment)


def unclean_names():
    raw_archive(out("unclean_names.zip"), [
        (b"./dot.txt", b"1"), (b"/rooted.txt", b"2"), (b"a//b.txt", b"3"), (b"back\\slash.txt", b"4"),
        (b"clean.txt", b"5"),
    ])


def bad_dates():
    # Day 0 and month 13: such times read as 0.
    entries = []
    raw_archive(out("bad_dates.zip"), [(b"day0.txt", b"x"), (b"month13.txt", b"y")])
    data = bytearray(open(out("bad_dates.zip"), "rb").read())
    # Patch the central dates: entry 0 day 0, entry 1 month 13.
    pos = data.find(b"PK\x01\x02")
    struct.pack_into("<H", data, pos + 14, (44 << 9) | (1 << 5) | 0)
    pos = data.find(b"PK\x01\x02", pos + 4)
    struct.pack_into("<H", data, pos + 14, (44 << 9) | (13 << 5) | 1)
    open(out("bad_dates.zip"), "wb").write(data)


def stray_signature():
    # The comment holds an end-record signature whose comment length runs
    # past the end of the file.
    comment = b"xx" + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 500) + b"tail"
    raw_archive(out("stray_signature.zip"), [(b"f.txt", b"data")], comment)


def end_record(d):
    for e in range(len(d) - 22, -1, -1):
        if d[e:e + 4] == b"PK\x05\x06" and e + 22 + struct.unpack_from("<H", d, e + 20)[0] == len(d):
            return e
    raise ValueError("no end record")


def corrupt_variants():
    base = open(out("py_mixed.zip"), "rb").read()
    # Central directory offset beyond the file.
    d = bytearray(base)
    e = end_record(d)
    struct.pack_into("<I", d, e + 16, len(d) + 1000)
    open(out("bad_cd_offset.zip"), "wb").write(d)
    # Local header size that disagrees with the central one.
    d = bytearray(base)
    struct.pack_into("<I", d, 18, 999)
    open(out("bad_local_size.zip"), "wb").write(d)
    # Different counts on this disk and in total.
    d = bytearray(base)
    e = end_record(d)
    struct.pack_into("<H", d, e + 8, 1)
    open(out("bad_counts.zip"), "wb").write(d)
    # Deflated data garbled (the headers stay valid).
    d = bytearray(base)
    p = d.find(b"deflated.txt") + len(b"deflated.txt")
    for i in range(p, p + 12):
        d[i] ^= 0x5A
    open(out("bad_deflate.zip"), "wb").write(d)
    # Only the first 21 bytes.
    open(out("too_short.zip"), "wb").write(base[:21])
    # Local header offset past the end of the file.
    d = bytearray(base)
    c = d.find(b"PK\x01\x02")
    struct.pack_into("<I", d, c + 42, len(d) + 5)
    open(out("bad_local_offset.zip"), "wb").write(d)
    # A name length above 4096 in the central header.
    d = bytearray(base)
    c = d.find(b"PK\x01\x02")
    struct.pack_into("<H", d, c + 28, 5000)
    open(out("long_name.zip"), "wb").write(d)


def info_zip():
    if not shutil.which("zip"):
        return
    with tempfile.TemporaryDirectory() as t:
        os.makedirs(os.path.join(t, "tree", "sub"))
        with open(os.path.join(t, "tree", "readme.txt"), "w") as f:
            f.write("made by Info-ZIP\n" * 40)
        with open(os.path.join(t, "tree", "sub", "tiny"), "w") as f:
            f.write("t")
        for p in ("tree/readme.txt", "tree/sub/tiny", "tree/sub", "tree"):
            os.utime(os.path.join(t, p), (1700000000, 1700000000))
        target = out("info_zip.zip")
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["zip", "-q", "-r", target, "tree"], cwd=t, check=True)
        subprocess.run(["zip", "-q", "-z", target], cwd=t, input=b"zip comment\n", check=True)


def info_zip_zip64():
    """Zip64 archives as Info-ZIP writes them: to a pipe from its standard
    input (Zip64 sizes in the local header, a data descriptor of 64-bit
    sizes), and with -fz (Zip64 fields in every record, a Zip64 end record)."""
    if not shutil.which("zip"):
        return
    numbers = "".join("%d\n" % i for i in range(1, 1001)).encode()
    with tempfile.TemporaryDirectory() as t:
        piped = subprocess.run(["zip", "-q", "-", "-"], cwd=t, input=numbers, stdout=subprocess.PIPE, check=True)
        with open(out("zip64_piped.zip"), "wb") as f:
            f.write(piped.stdout)
        with open(os.path.join(t, "a.txt"), "w") as f:
            f.write("hello\n")
        with open(os.path.join(t, "b.txt"), "wb") as f:
            f.write(numbers)
        target = out("zip64_directory.zip")
        if os.path.exists(target):
            os.remove(target)
        subprocess.run(["zip", "-q", "-fz", target, "a.txt", "b.txt"], cwd=t, check=True)


if __name__ == "__main__":
    os.environ["TZ"] = "UTC"
    python_mixed()
    python_duplicate()
    data_descriptor()
    data_descriptor_damaged()
    info_zip_descriptors()
    bzip2_method()
    unclean_names()
    bad_dates()
    stray_signature()
    corrupt_variants()
    info_zip()
    info_zip_zip64()
