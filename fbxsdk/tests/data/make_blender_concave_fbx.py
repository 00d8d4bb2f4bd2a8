# An L-shaped six-sided polygon whose first corner sees only part of it, so
# that a fan from the first corner leaves the shape.
import sys

import bpy

out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
verts = [(2, 1, 0), (1, 1, 0), (1, 2, 0), (0, 2, 0), (0, 0, 0), (2, 0, 0)]
mesh = bpy.data.meshes.new("LShape")
mesh.from_pydata(verts, [], [(0, 1, 2, 3, 4, 5)])
mesh.update()
obj = bpy.data.objects.new("LShape", mesh)
bpy.context.scene.collection.objects.link(obj)
bpy.ops.export_scene.fbx(filepath=out, object_types={'MESH'}, bake_anim=False, add_leaf_bones=False)
