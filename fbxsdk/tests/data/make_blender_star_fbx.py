# A star-shaped polygon of 24 corners at random radii (a fixed linear
# congruential sequence) in the XY plane: its notches cut across the edges
# a plain Delaunay triangulation of its corners would make.
import math
import sys

import bpy

out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
seed = 12345


def random01():
    global seed
    seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
    return ((seed >> 8) & 0xFFFF) / 65535.0


n = 24
verts = []
for i in range(n):
    a = 2 * math.pi * i / n
    r = 0.2 + 5 * random01()
    verts.append((r * math.cos(a), r * math.sin(a), 0))
mesh = bpy.data.meshes.new("Star")
mesh.from_pydata(verts, [], [tuple(range(n))])
mesh.update()
obj = bpy.data.objects.new("Star", mesh)
bpy.context.scene.collection.objects.link(obj)
bpy.ops.export_scene.fbx(filepath=out, object_types={'MESH'}, bake_anim=False, add_leaf_bones=False)
