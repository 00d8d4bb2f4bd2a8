# Writes the small files of the real-file table test with Blender 3.4's own
# exporters, and the figures Blender reports for each:
#   blender -b --factory-startup --python make_corpus.py -- <this folder>
# make_corpus.sh (beside it) runs this, then makes the assimp files.
import sys, bpy
out = sys.argv[sys.argv.index("--") + 1]

def empty_scene():
    bpy.ops.wm.read_factory_settings(use_empty=True)

# blender_rig30.fbx: a cylinder skinned to a two-bone armature whose bones
# are keyed over 30 frames at 24 fps, baked to a key per frame; assimp turns
# it into assimp_skinned_anim.fbx.
empty_scene()
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start, scene.frame_end = 1, 30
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
for name, angle in (("Lower", 0.3), ("Upper", 0.8)):
    bone = rig.pose.bones[name]
    bone.rotation_mode = "XYZ"
    bone.rotation_euler = (0, 0, 0)
    bone.keyframe_insert("rotation_euler", frame=1)
    bone.rotation_euler = (angle, 0, 0)
    bone.keyframe_insert("rotation_euler", frame=30)
bpy.ops.export_scene.fbx(filepath=out + "/blender_rig30.fbx", bake_anim=True, bake_anim_use_all_bones=True,
                         bake_anim_use_nla_strips=False, bake_anim_use_all_actions=False, add_leaf_bones=False,
                         bake_anim_simplify_factor=0.0)

# blender_anim_textured.dae: a plane whose material's base colour is red.png,
# moved along X from frame 0 to frame 30 at 24 fps (keys at 0 and 1.25 s).
empty_scene()
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start, scene.frame_end = 0, 30
bpy.ops.mesh.primitive_plane_add(size=2)
plane = bpy.context.active_object
plane.name = "Plane"
mat = bpy.data.materials.new("Painted")
mat.use_nodes = True
bsdf = mat.node_tree.nodes["Principled BSDF"]
tex = mat.node_tree.nodes.new("ShaderNodeTexImage")
tex.image = bpy.data.images.load(out + "/red.png")
mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
plane.data.materials.append(mat)
plane.location = (0, 0, 0)
plane.keyframe_insert("location", frame=0)
plane.location = (3, 0, 0)
plane.keyframe_insert("location", frame=30)
bpy.ops.wm.collada_export(filepath=out + "/blender_anim_textured.dae", include_animations=True)

# blender_two_objects.obj: two objects, a cube "Box" and a plane "Sheet".
empty_scene()
bpy.ops.mesh.primitive_cube_add(size=1, location=(-2, 0, 0))
bpy.context.active_object.name = "Box"
bpy.context.active_object.data.name = "BoxMesh"
bpy.ops.mesh.primitive_plane_add(size=1, location=(2, 0, 0))
bpy.context.active_object.name = "Sheet"
bpy.context.active_object.data.name = "SheetMesh"
bpy.ops.wm.obj_export(filepath=out + "/blender_two_objects.obj", export_materials=False)

# blender_rig24.bvh: a two-joint armature keyed over 24 frames at 24 fps.
empty_scene()
scene = bpy.context.scene
scene.render.fps = 24
scene.frame_start, scene.frame_end = 1, 24
arm = bpy.data.armatures.new("Rig")
ob = bpy.data.objects.new("Rig", arm)
scene.collection.objects.link(ob)
bpy.context.view_layer.objects.active = ob
bpy.ops.object.mode_set(mode="EDIT")
hip = arm.edit_bones.new("Hips"); hip.head = (0, 0, 1); hip.tail = (0, 0, 1.3)
sp = arm.edit_bones.new("Spine"); sp.head = (0, 0, 1.3); sp.tail = (0, 0, 1.8); sp.parent = hip
bpy.ops.object.mode_set(mode="POSE")
for f in (1, 24):
    scene.frame_set(f)
    pb = ob.pose.bones["Hips"]; pb.location = (0.05 * f, 0, 0); pb.rotation_mode = "XYZ"; pb.rotation_euler = (0.02 * f, 0, 0)
    pb.keyframe_insert("location"); pb.keyframe_insert("rotation_euler")
    pb = ob.pose.bones["Spine"]; pb.rotation_mode = "XYZ"; pb.rotation_euler = (0, 0.03 * f, 0); pb.keyframe_insert("rotation_euler")
bpy.ops.object.mode_set(mode="OBJECT")
bpy.ops.export_anim.bvh(filepath=out + "/blender_rig24.bvh", frame_start=1, frame_end=24, rotate_mode="NATIVE")

# blender_hierarchy.dae: a cube "ParentBoxWithALongName" holding a plane
# "ChildSheet" holding a small cube "Grandchild"; assimp turns it into
# assimp_hierarchy.3ds (names past ten characters, a keyframe hierarchy).
empty_scene()
bpy.ops.mesh.primitive_cube_add(size=1, location=(0, 0, 0))
parent = bpy.context.active_object
parent.name = "ParentBoxWithALongName"
parent.data.name = "ParentBoxMesh"
bpy.ops.mesh.primitive_plane_add(size=1, location=(2, 0, 0))
child = bpy.context.active_object
child.name = "ChildSheet"
child.data.name = "ChildSheetMesh"
child.parent = parent
bpy.ops.mesh.primitive_cube_add(size=0.5, location=(2, 2, 0))
grandchild = bpy.context.active_object
grandchild.name = "Grandchild"
grandchild.parent = child
bpy.ops.wm.collada_export(filepath=out + "/blender_hierarchy.dae")
