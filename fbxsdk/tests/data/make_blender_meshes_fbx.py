# Run with: blender -b --factory-startup -P make_blender_meshes_fbx.py -- outdir
# Writes blender_cube.fbx (a cube), blender_uv_sphere.fbx (a smooth UV
# sphere, 16 segments and 8 rings, with its UV map) and blender_skinned.fbx
# (a cylinder skinned to a two-bone armature whose upper bone is keyed over
# 12 frames), binary FBX 7.4, and blender_meshes_expected.txt with Blender's
# own figures of each mesh: vertices, polygons, polygon corners, UV sets,
# the mesh-space bounding box, and for the skinned mesh each vertex group's
# member count and weight sum.
import sys, bpy, bmesh
outdir = sys.argv[sys.argv.index("--") + 1]
scene = bpy.context.scene

def clear():
    for o in list(scene.objects):
        bpy.data.objects.remove(o, do_unlink=True)

def export(name):
    bpy.ops.export_scene.fbx(filepath=outdir + "/" + name, use_selection=False, bake_anim=True,
                             bake_anim_use_all_bones=True, bake_anim_use_nla_strips=False,
                             bake_anim_use_all_actions=False, add_leaf_bones=False)

lines = []
def describe(name, obj):
    me = obj.data
    xs = [v.co for v in me.vertices]
    lo = [min(c[i] for c in xs) for i in range(3)]
    hi = [max(c[i] for c in xs) for i in range(3)]
    lines.append("%s vertices %d polygons %d corners %d uvsets %d bbox %.6f %.6f %.6f %.6f %.6f %.6f groups %d" % (
        name, len(me.vertices), len(me.polygons), len(me.loops), len(me.uv_layers), lo[0], lo[1], lo[2],
        hi[0], hi[1], hi[2], len(obj.vertex_groups)))
    for g in obj.vertex_groups:
        members = [(v.index, e.weight) for v in me.vertices for e in v.groups if e.group == g.index]
        lines.append("%s group %s members %d weight %.6f" % (name, g.name, len(members), sum(w for _, w in members)))

clear()
bpy.ops.mesh.primitive_cube_add(size=2.0, location=(0.5, 0.0, 1.0))
cube = bpy.context.active_object
cube.name = "Cube"
describe("blender_cube.fbx", cube)
export("blender_cube.fbx")

clear()
bpy.ops.mesh.primitive_uv_sphere_add(segments=16, ring_count=8, radius=1.5)
sphere = bpy.context.active_object
sphere.name = "Sphere"
bpy.ops.object.shade_smooth()
describe("blender_uv_sphere.fbx", sphere)
export("blender_uv_sphere.fbx")

clear()
scene.frame_start, scene.frame_end = 1, 12
bpy.ops.mesh.primitive_cylinder_add(vertices=8, radius=0.3, depth=2.0, location=(0, 0, 1))
body = bpy.context.active_object
body.name = "Body"
bpy.ops.object.armature_add(location=(0, 0, 0))
rig = bpy.context.active_object
rig.name = "Rig"
bpy.ops.object.mode_set(mode="EDIT")
lower = rig.data.edit_bones[0]
lower.name = "Lower"
lower.head, lower.tail = (0, 0, 0), (0, 0, 1)
upper = rig.data.edit_bones.new("Upper")
upper.head, upper.tail = (0, 0, 1), (0, 0, 2)
upper.parent = lower
bpy.ops.object.mode_set(mode="OBJECT")
body.select_set(True)
rig.select_set(True)
bpy.context.view_layer.objects.active = rig
bpy.ops.object.parent_set(type="ARMATURE_AUTO")
bone = rig.pose.bones["Upper"]
bone.rotation_mode = "XYZ"
bone.rotation_euler = (0, 0, 0)
bone.keyframe_insert("rotation_euler", frame=1)
bone.rotation_euler = (0.8, 0, 0)
bone.keyframe_insert("rotation_euler", frame=12)
describe("blender_skinned.fbx", body)
export("blender_skinned.fbx")

with open(outdir + "/blender_meshes_expected.txt", "w") as f:
    f.write("\n".join(lines) + "\n")
