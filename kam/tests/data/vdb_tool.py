#!/usr/bin/python3
"""OpenVDB's own view of VDB files, for the VDB tests.

  vdb_tool.py write FOLDER        writes float.vdb, half.vdb, vec3.vdb, tiles.vdb
                                  with OpenVDB and prints what each holds
  vdb_tool.py read FILE i,j,k ... prints every grid of FILE and the listed voxels

Output lines:
  grid NAME TYPE ACTIVE_COUNT HALF
  xform r00 r01 ... r33                 (index-to-world of (0,0,0), (1,0,0), (0,1,0), (0,0,1))
  voxel i j k ACTIVE v [v v]
"""
import sys
import pyopenvdb as vdb

def fmt(v):
    if isinstance(v, tuple):
        return " ".join(repr(float(c)) for c in v)
    return repr(float(v))

def describe(grid, probes):
    print("grid", grid.name, grid.valueTypeName, grid.activeVoxelCount(), int(bool(grid.saveFloatAsHalf)))
    pts = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
    print("xform", " ".join(" ".join(repr(float(c)) for c in grid.transform.indexToWorld(p)) for p in pts))
    acc = grid.getConstAccessor()
    for p in probes:
        print("voxel", p[0], p[1], p[2], int(acc.isValueOn(p)), fmt(acc.getValue(p)))

def write(folder):
    # Scalar values exact in half precision, so the half file keeps them bit for bit.
    points = [(0, 0, 0), (7, 0, 3), (8, 16, 24), (-1, -1, -1), (-4097, 5, 9000), (130, -200, 17), (4096, 4095, -8192)]
    files = []
    f = vdb.FloatGrid()
    f.name = "density"
    f.transform = vdb.createLinearTransform(voxelSize=0.25)
    acc = f.getAccessor()
    for n, p in enumerate(points):
        acc.setValueOn(p, 0.5 + n * 1.25)
    files.append(("float.vdb", [f], points))

    h = f.deepCopy()
    h.name = "temperature"
    h.saveFloatAsHalf = True
    t = vdb.Transform()
    t.scale(0.5)
    t.translate((1.0, -2.0, 3.5))
    h.transform = t
    files.append(("half.vdb", [h], points))

    v = vdb.Vec3SGrid()
    v.name = "velocity"
    acc = v.getAccessor()
    for n, p in enumerate(points):
        acc.setValueOn(p, (n + 0.25, -n - 0.5, n * 2.0))
    vh = v.deepCopy()
    vh.name = "velocity_half"
    vh.saveFloatAsHalf = True
    files.append(("vec3.vdb", [v, vh], points))

    tiles = vdb.FloatGrid()
    tiles.name = "tiles"
    # A whole leaf (middle-level tile), a whole middle node (top-level tile)
    # below the origin, and a partial box around them.
    tiles.fill((8, 8, 8), (15, 15, 15), 2.5, True)
    tiles.fill((-128, -128, -128), (-1, -1, -1), -3.0, True)
    tiles.fill((20, 0, 0), (22, 1, 1), 7.0, True)
    probes = [(8, 8, 8), (15, 15, 15), (12, 9, 10), (-128, -128, -128), (-1, -1, -1), (-64, -3, -100),
              (21, 1, 0), (16, 8, 8), (0, 0, 0), (-129, 0, 0)]
    files.append(("tiles.vdb", [tiles], probes))

    for name, grids, probes in files:
        vdb.write(folder + "/" + name, grids=grids)
        print("file", name)
        for g in grids:
            describe(g, probes)

def read(path, probes):
    grids, _ = vdb.readAll(path)
    for g in grids:
        describe(g, probes)

if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    else:
        read(sys.argv[2], [tuple(int(c) for c in a.split(",")) for a in sys.argv[3:]])
