# Run with: blender -b --factory-startup -P make_blender_camera_fbx.py -- out.fbx expected.txt
# A camera keyed on location and rotation, parented to an empty that is
# keyed on location, rotation (in "YXZ" order) and scale; exported as binary
# FBX 7.4 with baked animation. expected.txt gets, per frame, the frame
# number and Blender's own world position of the camera, converted to the
# exported file's axes (x, z, -y) and units.
import sys, bpy
args = sys.argv[sys.argv.index("--") + 1:]
out, expected = args[0], args[1]
scene = bpy.context.scene
for o in list(scene.objects):
    bpy.data.objects.remove(o, do_unlink=True)
scene.frame_start, scene.frame_end = 1, 24
scene.render.fps = 24

rig = bpy.data.objects.new("Rig", None)
scene.collection.objects.link(rig)
rig.rotation_mode = "YXZ"
cam_data = bpy.data.cameras.new("Lens")
cam = bpy.data.objects.new("Shot", cam_data)
scene.collection.objects.link(cam)
cam.parent = rig

def key(obj, frame, loc, rot, scale=None):
    obj.location = loc
    obj.rotation_euler = rot
    obj.keyframe_insert("location", frame=frame)
    obj.keyframe_insert("rotation_euler", frame=frame)
    if scale is not None:
        obj.scale = scale
        obj.keyframe_insert("scale", frame=frame)

key(rig, 1, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), (1.0, 1.0, 1.0))
key(rig, 12, (1.0, 2.0, 0.5), (0.3, -0.2, 0.9), (1.5, 1.0, 0.75))
key(rig, 24, (-1.0, 3.0, 1.0), (0.1, 0.4, 2.0), (1.0, 2.0, 1.0))
key(cam, 1, (0.0, -5.0, 1.0), (1.2, 0.0, 0.0))
key(cam, 8, (0.5, -4.0, 1.5), (1.1, 0.1, 0.3))
key(cam, 24, (2.0, -3.0, 0.5), (1.3, -0.2, -0.4))
# One segment linear, the rest Bezier with automatic handles.
for fc in cam.animation_data.action.fcurves:
    fc.keyframe_points[1].interpolation = "LINEAR"

with open(expected, "w") as f:
    for frame in range(scene.frame_start, scene.frame_end + 1):
        scene.frame_set(frame)
        p = cam.matrix_world.translation
        f.write("%d %.9f %.9f %.9f\n" % (frame, p.x, p.z, -p.y))

bpy.ops.export_scene.fbx(filepath=out, use_selection=False, bake_anim=True, bake_anim_use_all_bones=False,
                         bake_anim_use_nla_strips=False, bake_anim_use_all_actions=False,
                         bake_anim_force_startend_keying=True, bake_anim_step=1.0, bake_anim_simplify_factor=0.0,
                         apply_scale_options="FBX_SCALE_ALL", embed_textures=False)
