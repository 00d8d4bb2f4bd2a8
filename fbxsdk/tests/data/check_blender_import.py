# Imports FBX files into Blender one by one and prints what Blender made of
# them: mesh counts, vertex groups, world positions per frame (in the file's
# axes, Y up) and animation key counts per animated property.
#   blender -b --factory-startup -P check_blender_import.py -- out.txt a.fbx b.fbx ...
import os
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
out_path, files = args[0], args[1:]
lines = []
for path in files:
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_scene.fbx(filepath=path)
    scene = bpy.context.scene
    name = os.path.basename(path)
    objects = sorted(scene.objects, key=lambda o: o.name)
    lines.append("file %s objects %d" % (name, len(objects)))
    for o in objects:
        if o.type == "MESH":
            m = o.data
            shapes = len(m.shape_keys.key_blocks) - 1 if m.shape_keys else 0
            lines.append("%s mesh %s vertices %d polygons %d corners %d uvsets %d shapes %d" %
                         (name, o.name, len(m.vertices), len(m.polygons), len(m.loops), len(m.uv_layers), shapes))
            for g in o.vertex_groups:
                members = 0
                total = 0.0
                for v in m.vertices:
                    for e in v.groups:
                        if e.group == g.index:
                            members += 1
                            total += e.weight
                lines.append("%s group %s %s members %d weight %.6f" % (name, o.name, g.name, members, total))
        datas = [(o.name, o.animation_data)]
        if o.type == "MESH" and o.data.shape_keys:
            datas.append((o.name + ":shapes", o.data.shape_keys.animation_data))
        for owner, ad in datas:
            if not ad or not ad.action:
                continue
            times = {}
            for fc in ad.action.fcurves:
                group = fc.data_path.split(".")[0].split("[")[0]
                if group.startswith("key_blocks"):
                    group = "shape"
                times.setdefault(group, set()).update(round(k.co[0], 3) for k in fc.keyframe_points)
            for group in sorted(times):
                lines.append("%s keys %s %s %d" % (name, owner, group, len(times[group])))
    start, end = scene.frame_start, scene.frame_end
    animated = any(o.animation_data and o.animation_data.action for o in objects)
    # The fixtures' animations end by frame 24.
    frames = range(start, min(end, 24) + 1) if animated else [start]
    for frame in frames:
        scene.frame_set(frame)
        for o in objects:
            p = o.matrix_world.translation
            lines.append("%s position %s %d %.5f %.5f %.5f" % (name, o.name, frame, p.x, p.z, -p.y))
with open(out_path, "w") as f:
    f.write("\n".join(lines) + "\n")
