#!/usr/bin/env python3
"""Writes the hostile zip fixtures of the zip reader's tests with Python's
zipfile module:
  bomb.zip     one deflated entry of 4 MiB of zeros (expands about 1000 times)
  overlap.zip  two central-directory entries that share one local entry's data
  climb.zip    an entry named "../escaped.txt"
"""
import struct
import zipfile

with zipfile.ZipFile("bomb.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("zeros.bin", b"\0" * (4 << 20))

with zipfile.ZipFile("climb.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("inside.txt", b"inside\n")
    z.writestr("../escaped.txt", b"escaped\n")

# overlap.zip: an archive of one stored entry, then its central directory
# repeated under a second name that points at the same local header.
with zipfile.ZipFile("overlap.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("a.txt", b"shared bytes\n")
data = open("overlap.zip", "rb").read()
eocd = data.rindex(b"PK\x05\x06")
count, cd_size, cd_offset = struct.unpack("<HII", data[eocd + 10:eocd + 20])
central = data[cd_offset:cd_offset + cd_size]
second = central.replace(b"a.txt", b"b.txt")
new_cd = central + second
end = bytearray(data[eocd:])
struct.pack_into("<HHII", end, 8, 2, 2, len(new_cd), cd_offset)
open("overlap.zip", "wb").write(data[:cd_offset] + new_cd + bytes(end))
