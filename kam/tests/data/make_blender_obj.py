# Run inside Blender (blender -b --factory-startup --python make_blender_obj.py -- OUT.obj):
# a cube at the origin and a UV sphere of radius 1 at (3, 0, 0), exported as OBJ with
# Blender's own exporter (Y up, -Z forward, its defaults otherwise).
import sys
import bpy

out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.object.select_all(action="SELECT")
bpy.ops.object.delete()
bpy.ops.mesh.primitive_cube_add(size=2, location=(0, 0, 0))
bpy.context.object.name = "Cube"
bpy.ops.mesh.primitive_uv_sphere_add(segments=16, ring_count=8, radius=1, location=(3, 0, 0))
bpy.context.object.name = "Sphere"
bpy.ops.object.shade_smooth()
bpy.ops.wm.obj_export(filepath=out, export_materials=False)
for o in bpy.data.objects:
    tris = sum(len(p.vertices) - 2 for p in o.data.polygons)
    print("object", o.name, "vertices", len(o.data.vertices), "triangles", tris)
