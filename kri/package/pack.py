"""Zips the package's "modules" and "techniques" trees: sizes and checksums
in every local header (no data descriptors) and fixed times, so that the same
sources give the same bytes."""
import os
import sys
import zipfile

root, out = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out + ".tmp", "w", zipfile.ZIP_DEFLATED) as archive:
    for tree in ("modules", "techniques"):
        for folder, folders, names in sorted(os.walk(os.path.join(root, tree))):
            folders.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                entry = zipfile.ZipInfo(os.path.relpath(path, root).replace(os.sep, "/"), (1980, 1, 1, 0, 0, 0))
                entry.compress_type = zipfile.ZIP_DEFLATED
                with open(path, "rb") as source:
                    archive.writestr(entry, source.read())
os.replace(out + ".tmp", out)
