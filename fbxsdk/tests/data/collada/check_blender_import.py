# Prints what Blender's Collada importer makes of a file:
#   blender -b --factory-startup --python check_blender_import.py -- file.dae
import os, sys, bpy
path = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.collada_import(filepath=path)
for o in sorted(bpy.data.objects, key=lambda o: o.name):
    line = f"{o.name} {o.type} parent={o.parent.name if o.parent else '-'} loc={tuple(round(v,4) for v in o.location)} rot={tuple(round(v,4) for v in o.rotation_euler)} scale={tuple(round(v,4) for v in o.scale)}"
    if o.type == 'MESH':
        m = o.data
        line += f" verts={len(m.vertices)} polys={len(m.polygons)} mats={[s.material.name if s.material else None for s in o.material_slots]} sizes={sorted(set(len(p.vertices) for p in m.polygons))}"
        line += f" groups={[g.name for g in o.vertex_groups]}"
    if o.type == 'LIGHT': line += f" light={o.data.type} color={tuple(round(c,3) for c in o.data.color)}"
    if o.type == 'CAMERA': line += f" lens_angle={round(o.data.angle*57.29578,3)} clip={round(o.data.clip_start,3)},{round(o.data.clip_end,3)}"
    if o.animation_data and o.animation_data.action: line += f" fcurves={len(o.animation_data.action.fcurves)}"
    print("OBJ", line)
for m in bpy.data.materials: print("MAT", m.name, tuple(round(c,3) for c in m.diffuse_color))
for i in bpy.data.images:
    file = bpy.path.abspath(i.filepath)
    print("IMG", i.name, "file exists" if os.path.isfile(file) else "no file", "pixels %dx%d" % tuple(i.size) if i.has_data or i.size[0] else "no data")
