# Run with: blender -b --factory-startup -P make_blender_fbx.py -- out.fbx
# A small scene: a cube with a child empty rotated in ZYX order, a camera
# and a light; exported as binary FBX 7.4.
import sys, bpy
out = sys.argv[sys.argv.index("--") + 1]
scene = bpy.context.scene
cube = bpy.data.objects["Cube"]
cube.location = (1.0, 2.0, 3.0)
cube.rotation_euler = (0.1, 0.2, 0.3)
empty = bpy.data.objects.new("Pivot", None)
scene.collection.objects.link(empty)
empty.parent = cube
empty.rotation_mode = "ZYX"
empty.rotation_euler = (0.5, 0.25, 0.125)
empty.location = (0.0, 0.0, 1.5)
bpy.ops.export_scene.fbx(filepath=out, use_selection=False, bake_anim=False, embed_textures=False)
