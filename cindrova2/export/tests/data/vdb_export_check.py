#!/usr/bin/python3
"""OpenVDB's view of an exported VDB file, for the export tests.

  vdb_export_check.py FILE [i,j,k ...]

Output lines, per grid:
  grid NAME TYPE ACTIVE_COUNT HALF
  class CLASS        the grid class as OpenVDB names it ("fog volume", "unknown", ...)
  vector VECTOR_TYPE vector grids: the vector type ("contravariant relative", ...)
  time T             the grid's "simulation_time" metadata, when it has one
  step S F           its "timestep" (seconds a step, -1 when absent) and "frame" metadata, when it has a frame
  xform ...          world positions of index (0,0,0), (1,0,0), (0,1,0), (0,0,1)
  sum S [S S]        the sum of every active value, per component
  centre X Y Z       scalar grids: the value-weighted mean world position of the active voxels
  on i j k v [v v]   the first eight active voxels in iteration order
  voxel i j k ACTIVE v [v v]   the listed voxels
"""
import sys
import pyopenvdb as vdb

def flat(v):
    return [float(c) for c in v] if isinstance(v, tuple) else [float(v)]

def main():
    probes = [tuple(int(c) for c in a.split(",")) for a in sys.argv[2:]]
    grids, _ = vdb.readAll(sys.argv[1])
    for g in grids:
        print("grid", g.name, g.valueTypeName, g.activeVoxelCount(), int(bool(g.saveFloatAsHalf)))
        print("class", g.gridClass)
        if g.valueTypeName.startswith("vec"):
            print("vector", g.vectorType)
        if "simulation_time" in g.metadata:
            print("time", repr(float(g.metadata["simulation_time"])))
        if "frame" in g.metadata:
            step = float(g.metadata["timestep"]) if "timestep" in g.metadata else -1.0
            print("step", repr(step), int(g.metadata["frame"]))
        pts = [(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]
        print("xform", " ".join(" ".join(repr(float(c)) for c in g.transform.indexToWorld(p)) for p in pts))
        total = None
        shown = 0
        moment = [0.0, 0.0, 0.0]
        mass = 0.0
        for item in g.citerOnValues():
            v = [c * item.count for c in flat(item.value)]
            total = v if total is None else [a + b for a, b in zip(total, v)]
            if len(v) == 1:
                mid = [(item.min[a] + item.max[a]) * 0.5 for a in range(3)]
                w = g.transform.indexToWorld(tuple(mid))
                moment = [m + v[0] * c for m, c in zip(moment, w)]
                mass += v[0]
            if shown < 8 and item.count == 1:
                print("on", item.min[0], item.min[1], item.min[2], " ".join(repr(c) for c in flat(item.value)))
                shown += 1
        print("sum", " ".join(repr(c) for c in (total or [0.0])))
        if mass != 0.0:
            print("centre", " ".join(repr(m / mass) for m in moment))
        acc = g.getConstAccessor()
        for p in probes:
            print("voxel", p[0], p[1], p[2], int(acc.isValueOn(p)), " ".join(repr(c) for c in flat(acc.getValue(p))))

main()
