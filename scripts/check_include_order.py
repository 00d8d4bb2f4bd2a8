#!/usr/bin/env python3
"""Checks that no include points from a lower package to a higher one, and
that no two packages include each other.

The package order is the build's: the top CMakeLists.txt lists the packages
lowest first; cindrova2/CMakeLists.txt adds its sub-packages below the
application package (the first foreach) and above it (the second). Every
.h/.cpp/.inc file belongs to the deepest package folder holding it; an
include of a file of a later package is reported. main.cpp stands above all.
Test programs (the tests/ folders) link what they test together with the
fixtures they need, which may lie above it (the application's registry), so
only production files are checked. Exit status 1 when there is one."""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))


def package_order():
    top = open(os.path.join(ROOT, "CMakeLists.txt")).read()
    names = re.search(r"set\(CINDROVA_PACKAGES(.*?)\)", top, re.S).group(1).split()
    app = open(os.path.join(ROOT, "cindrova2/CMakeLists.txt")).read()
    groups = [g.split() for g in re.findall(r"foreach\(sub IN ITEMS ([^)]*)\)", app)]
    below, above = (groups + [[], []])[:2]
    order = [n for n in names if n != "cindrova2"]
    order += ["cindrova2/" + s for s in below] + ["cindrova2"] + ["cindrova2/" + s for s in above]
    return order


def main():
    order = package_order()
    rank = {p: i for i, p in enumerate(order)}

    def package_of(path):
        best = None
        for p in order:
            if (path == p or path.startswith(p + "/")) and (best is None or len(p) > len(best)):
                best = p
        return best

    bad = []
    pairs = {}
    for top in sorted({p.split("/")[0] for p in order}):
        for folder, subfolders, files in os.walk(os.path.join(ROOT, top)):
            for f in sorted(files):
                if not f.endswith((".h", ".cpp", ".inc")):
                    continue
                path = os.path.relpath(os.path.join(folder, f), ROOT)
                me = package_of(path)
                if me is None or path == "cindrova2/main.cpp" or "/tests/" in path:
                    continue
                with open(os.path.join(ROOT, path), errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                        other = package_of(m.group(1)) if m else None
                        if other is not None and other != me:
                            pairs.setdefault((me, other), f"{path}:{number}")
                        if other is not None and rank[other] > rank[me]:
                            bad.append(f"{path}:{number}: {me} includes {m.group(1)} of {other}")
    mutual = sorted((a, b) for (a, b) in pairs if a < b and (b, a) in pairs)
    for line in bad:
        print(line)
    for a, b in mutual:
        print(f"{a} and {b} include each other ({pairs[(a, b)]}, {pairs[(b, a)]})")
    print(f"{len(bad)} includes point from a lower package to a higher one")
    print(f"{len(mutual)} pairs of packages include each other")
    return 1 if bad or mutual else 0


if __name__ == "__main__":
    sys.exit(main())
