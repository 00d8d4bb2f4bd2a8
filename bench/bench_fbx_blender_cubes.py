# Writes the file bench_fbx_import compares against assimp: Blender's own FBX
# export of a scene of N cubes (20,000 by default), each an object with a
# mesh of its own, on a grid.
#   blender -b --factory-startup --python bench/bench_fbx_blender_cubes.py -- OUT.fbx [N]
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
out = args[0] if args else "cubes.fbx"
count = int(args[1]) if len(args) > 1 else 20000

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_cube_add(size=1)
first = bpy.context.active_object
template = first.data
collection = bpy.context.scene.collection
side = int(count ** 0.5) + 1
for i in range(1, count):
    o = bpy.data.objects.new("Cube.%05d" % i, template.copy())
    o.location = (2.0 * (i % side), 2.0 * (i // side), 0.0)
    collection.objects.link(o)
first.name = "Cube.00000"
bpy.ops.export_scene.fbx(filepath=out, use_selection=False, object_types={"MESH"}, bake_anim=False)
print("wrote", out, count, "cubes")
