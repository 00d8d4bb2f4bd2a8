# Run with: blender -b --factory-startup -P make_blender_takes_fbx.py -- out.fbx TAKES
# One empty with TAKES actions (2 or 3), each pushed to the NLA as its own
# track, exported as binary FBX 7.4 with "All Actions": one animation stack
# per action. Action i ("Take<i>") moves the empty along x over frames 1 to
# 10 + 5 i, to x = i + 1 metres.
import sys, bpy
args = sys.argv[sys.argv.index("--") + 1:]
out, takes = args[0], int(args[1])
scene = bpy.context.scene
for o in list(scene.objects):
    bpy.data.objects.remove(o, do_unlink=True)
scene.render.fps = 24
scene.frame_start, scene.frame_end = 1, 10 + 5 * (takes - 1)
mesh = bpy.data.meshes.new("Tri")
mesh.from_pydata([(0, 0, 0), (1, 0, 0), (0, 1, 0)], [], [(0, 1, 2)])
obj = bpy.data.objects.new("Mover", mesh)
scene.collection.objects.link(obj)
obj.animation_data_create()
for i in range(takes):
    action = bpy.data.actions.new("Take%d" % i)
    obj.animation_data.action = action
    last = 10 + 5 * i
    obj.location = (0, 0, 0)
    obj.keyframe_insert("location", frame=1)
    obj.location = (i + 1.0, 0, 0)
    obj.keyframe_insert("location", frame=last)
    for fc in action.fcurves:
        for k in fc.keyframe_points:
            k.interpolation = "LINEAR"
    track = obj.animation_data.nla_tracks.new()
    track.name = action.name
    track.strips.new(action.name, 1, action)
    obj.animation_data.action = None
bpy.ops.export_scene.fbx(filepath=out, use_selection=False, bake_anim=True, bake_anim_use_all_bones=False,
                         bake_anim_use_nla_strips=False, bake_anim_use_all_actions=True,
                         bake_anim_force_startend_keying=True, bake_anim_step=1.0, bake_anim_simplify_factor=1.0,
                         apply_scale_options="FBX_SCALE_ALL", embed_textures=False, add_leaf_bones=False)
