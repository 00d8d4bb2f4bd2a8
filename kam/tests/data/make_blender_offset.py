# Run inside Blender (blender -b --factory-startup --python make_blender_offset.py -- OUT.obj [OUT.fbx]):
# one box of 1 x 2 x 0.5 metres centred at (1, 2, 3), away from every axis, so that
# a reader that turns the file shows it, exported with Blender's own OBJ exporter
# (Y up, -Z forward, its defaults otherwise) and, when asked, its FBX exporter.
import sys
import bpy

args = sys.argv[sys.argv.index("--") + 1:]
bpy.ops.object.select_all(action="SELECT")
bpy.ops.object.delete()
bpy.ops.mesh.primitive_cube_add(size=1, location=(1, 2, 3))
box = bpy.context.object
box.name = "Box"
box.scale = (1, 2, 0.5)
bpy.ops.object.transform_apply(location=False, rotation=False, scale=True)
bpy.ops.wm.obj_export(filepath=args[0], export_materials=False)
if len(args) > 1:
    bpy.ops.export_scene.fbx(filepath=args[1])
