import bpy, math
bpy.ops.wm.read_factory_settings(use_empty=True)
arm = bpy.data.armatures.new("Rig")
ob = bpy.data.objects.new("Rig", arm)
bpy.context.scene.collection.objects.link(ob)
bpy.context.view_layer.objects.active = ob
bpy.ops.object.mode_set(mode='EDIT')
hip = arm.edit_bones.new("Hips"); hip.head=(0,0,1); hip.tail=(0,0,1.3)
sp = arm.edit_bones.new("Spine"); sp.head=(0,0,1.3); sp.tail=(0,0,1.8); sp.parent=hip; sp.use_connect=True
la = arm.edit_bones.new("LeftArm"); la.head=(0.2,0,1.7); la.tail=(0.6,0,1.7); la.parent=sp
bpy.ops.object.mode_set(mode='POSE')
sc = bpy.context.scene
sc.frame_start=1; sc.frame_end=5
for f in range(1,6):
    sc.frame_set(f)
    pb = ob.pose.bones["Hips"]; pb.location=(0.1*f, 0, 0.05*f); pb.rotation_mode='XYZ'; pb.rotation_euler=(0.1*f, 0.05*f, -0.07*f)
    pb.keyframe_insert("location"); pb.keyframe_insert("rotation_euler")
    pb = ob.pose.bones["Spine"]; pb.rotation_mode='XYZ'; pb.rotation_euler=(0.2*f, -0.1*f, 0.03*f); pb.keyframe_insert("rotation_euler")
    pb = ob.pose.bones["LeftArm"]; pb.rotation_mode='XYZ'; pb.rotation_euler=(0, 0.15*f, 0.3*f); pb.keyframe_insert("rotation_euler")
bpy.ops.object.mode_set(mode='OBJECT')
bpy.ops.export_anim.bvh(filepath="./blender_rig.bvh", frame_start=1, frame_end=5, rotate_mode='NATIVE', root_transform_only=False)
