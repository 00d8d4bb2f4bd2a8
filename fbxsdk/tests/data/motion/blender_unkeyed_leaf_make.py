# blender -b --factory-startup --python blender_unkeyed_leaf_make.py: an armature Hips > Spine > Head at
# 24 fps whose Hips and Spine are keyed over twelve frames and whose Head is not.
import bpy
bpy.ops.wm.read_factory_settings(use_empty=True)
arm = bpy.data.armatures.new("Rig")
ob = bpy.data.objects.new("Rig", arm)
bpy.context.scene.collection.objects.link(ob)
bpy.context.view_layer.objects.active = ob
bpy.ops.object.mode_set(mode='EDIT')
hip = arm.edit_bones.new("Hips"); hip.head=(0,0,0); hip.tail=(0,0,1)
sp = arm.edit_bones.new("Spine"); sp.head=(0,0,1); sp.tail=(0,0,1.5); sp.parent=hip; sp.use_connect=True
hd = arm.edit_bones.new("Head"); hd.head=(0,0,1.5); hd.tail=(0,0,1.8); hd.parent=sp; hd.use_connect=True
bpy.ops.object.mode_set(mode='POSE')
sc = bpy.context.scene
sc.render.fps = 24
sc.frame_start=1; sc.frame_end=12
for name, angle in (("Hips", 0.3), ("Spine", 0.5)):
    pb = ob.pose.bones[name]; pb.rotation_mode='XYZ'
    pb.rotation_euler=(0,0,0); pb.keyframe_insert("rotation_euler", frame=1)
    pb.rotation_euler=(angle,0,0); pb.keyframe_insert("rotation_euler", frame=12)
bpy.ops.object.mode_set(mode='OBJECT')
bpy.ops.export_anim.bvh(filepath="./blender_unkeyed_leaf.bvh", frame_start=1, frame_end=12)
