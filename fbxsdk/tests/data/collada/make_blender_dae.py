# Writes the Collada fixtures with Blender's Collada exporter:
#   blender -b --factory-startup --python make_blender_dae.py -- <out dir>
# blender_default.dae: the start-up scene (a cube, a camera, a light).
# blender_skinned.dae: a two-bone armature skinning a subdivided bar, animated over 10 frames.
# blender_textured.dae: a plane with an image-textured material (below).
import sys, bpy
out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.collada_export(filepath=out + "/blender_default.dae")
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_cube_add(size=1, location=(0, 0, 1))
bar = bpy.context.active_object
bar.scale = (0.25, 0.25, 1)
bpy.ops.object.transform_apply(scale=True)
bpy.ops.object.armature_add(location=(0, 0, 0))
arm = bpy.context.active_object
bpy.ops.object.mode_set(mode="EDIT")
b0 = arm.data.edit_bones[0]
b0.head = (0, 0, 0); b0.tail = (0, 0, 1)
b1 = arm.data.edit_bones.new("Bone.001")
b1.head = (0, 0, 1); b1.tail = (0, 0, 2); b1.parent = b0
bpy.ops.object.mode_set(mode="OBJECT")
bar.select_set(True); arm.select_set(True)
bpy.context.view_layer.objects.active = arm
bpy.ops.object.parent_set(type="ARMATURE_AUTO")
bpy.ops.object.mode_set(mode="POSE")
pb = arm.pose.bones["Bone.001"]
pb.rotation_mode = "XYZ"
pb.rotation_euler = (0, 0, 0); pb.keyframe_insert("rotation_euler", frame=1)
pb.rotation_euler = (0.8, 0, 0); pb.keyframe_insert("rotation_euler", frame=10)
bpy.ops.object.mode_set(mode="OBJECT")
bpy.context.scene.frame_end = 10
bpy.ops.wm.collada_export(filepath=out + "/blender_skinned.dae", include_armatures=True, include_animations=True)
# blender_textured.dae: a plane whose material's base colour is the image
# red.png (a 2x2 red PNG beside the script).
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_plane_add(size=2)
plane = bpy.context.active_object
mat = bpy.data.materials.new("Painted")
mat.use_nodes = True
bsdf = mat.node_tree.nodes["Principled BSDF"]
tex = mat.node_tree.nodes.new("ShaderNodeTexImage")
tex.image = bpy.data.images.load(out + "/red.png")
mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
plane.data.materials.append(mat)
bpy.ops.wm.collada_export(filepath=out + "/blender_textured.dae")
# blender_morph.dae: a cube with one shape key "Up" (every point raised by 1)
# at value 0.5, exported with its shape keys.
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_cube_add(size=1)
cube = bpy.context.active_object
cube.shape_key_add(name="Basis")
key = cube.shape_key_add(name="Up")
for point in key.data:
    point.co.z += 1
key.value = 0.5
bpy.ops.wm.collada_export(filepath=out + "/blender_morph.dae", include_shapekeys=True)
