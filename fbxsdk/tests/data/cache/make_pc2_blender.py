# Run: blender -b --factory-startup --python make_pc2_blender.py -- blender_plane.pc2
# A 2 x 2 plane moving by (1, 0, 0.5) a frame over frames 1 to 4, exported
# with Blender's PC2 exporter in world space.
import sys
import bpy
import addon_utils

out = sys.argv[sys.argv.index("--") + 1]
addon_utils.enable("io_export_pc2", default_set=True)
bpy.ops.wm.read_factory_settings(use_empty=True)
addon_utils.enable("io_export_pc2", default_set=True)
bpy.ops.mesh.primitive_plane_add(size=2)
obj = bpy.context.active_object
scene = bpy.context.scene
for f, x in ((1, 0.0), (4, 3.0)):
    scene.frame_set(f)
    obj.location = (x, 0.0, 0.5 * x)
    obj.keyframe_insert("location", frame=f)
for fc in obj.animation_data.action.fcurves:
    for k in fc.keyframe_points:
        k.interpolation = 'LINEAR'
bpy.ops.export_shape.pc2(filepath=out, rot_x90=False, world_space=True, apply_modifiers=True,
                         range_start=1, range_end=4, sampling='1')
for f in range(1, 5):
    scene.frame_set(f)
    m = obj.matrix_world
    print("FRAME", f, [tuple(round(c, 4) for c in (m @ v.co)) for v in obj.data.vertices])
