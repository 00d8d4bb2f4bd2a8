# Imports OBJ, DXF or BVH files into Blender one by one and prints what
# Blender made of them: per mesh object its vertex, polygon and corner
# counts, its UV sets and materials, and the UV of every corner (first UV
# set); per armature its bones, the frames of its action and its curves.
#   blender -b --factory-startup -P check_blender_import.py -- out.txt a.obj b.dxf c.bvh ...
import builtins
import os
import sys

# Blender 3.4's BVH importer opens its file with the mode "rU", which this
# Python no longer takes.
_open = builtins.open
builtins.open = lambda f, mode="r", *a, **k: _open(f, mode.replace("U", ""), *a, **k)

import addon_utils
import bpy

args = sys.argv[sys.argv.index("--") + 1:]
out_path, files = args[0], args[1:]
lines = []
for path in files:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    name = os.path.basename(path)
    if path.lower().endswith(".dxf"):
        addon_utils.enable("io_import_dxf", default_set=True)
        bpy.ops.import_scene.dxf(filepath=path)
    elif path.lower().endswith(".bvh"):
        bpy.ops.import_anim.bvh(filepath=path, rotate_mode="NATIVE", use_fps_scale=False, frame_start=1)
    else:
        bpy.ops.wm.obj_import(filepath=path)
    objects = sorted(bpy.context.scene.objects, key=lambda o: o.name)
    lines.append("%s objects %d" % (name, len(objects)))
    for o in objects:
        if o.type == "ARMATURE":
            bones = ",".join(sorted(b.name for b in o.data.bones))
            action = o.animation_data.action if o.animation_data else None
            frames = "%d-%d" % tuple(action.frame_range) if action else "-"
            curves = len(action.fcurves) if action else 0
            lines.append("%s armature %s bones %s frames %s curves %d" % (name, o.name, bones, frames, curves))
            continue
        if o.type != "MESH":
            lines.append("%s object %s %s" % (name, o.name, o.type))
            continue
        m = o.data
        mats = [s.material.name if s.material else "-" for s in o.material_slots]
        lines.append("%s mesh %s vertices %d polygons %d corners %d uvsets %d materials %s" %
                     (name, o.name, len(m.vertices), len(m.polygons), len(m.loops), len(m.uv_layers),
                      ",".join(mats) if mats else "-"))
        if m.uv_layers:
            uv = m.uv_layers[0].data
            for p in m.polygons:
                corners = " ".join("%.3f,%.3f" % (uv[i].uv[0], uv[i].uv[1]) for i in p.loop_indices)
                lines.append("%s uv %s polygon %d material %d %s" % (name, o.name, p.index, p.material_index, corners))
with open(out_path, "w") as f:
    f.write("\n".join(lines) + "\n")
