# Run with: blender -b --factory-startup -P make_blender_shape_fbx.py -- out.fbx
# A cube (size 2 at the origin) with a shape key "Lift" that raises its top
# four vertices by 1, keyed from 0 at frame 1 to 1 at frame 10; binary FBX
# 7.4 with baked animation (the cube keyed in place, so that a take is
# written).
import sys, bpy
out = sys.argv[sys.argv.index("--") + 1]
scene = bpy.context.scene
for o in list(scene.objects):
    bpy.data.objects.remove(o, do_unlink=True)
scene.frame_start, scene.frame_end = 1, 10
bpy.ops.mesh.primitive_cube_add(size=2.0)
cube = bpy.context.active_object
cube.name = "Box"
cube.shape_key_add(name="Basis")
lift = cube.shape_key_add(name="Lift")
for i, v in enumerate(cube.data.vertices):
    if v.co.z > 0:
        lift.data[i].co.z += 1.0
lift.value = 0.0
lift.keyframe_insert("value", frame=1)
lift.value = 1.0
lift.keyframe_insert("value", frame=10)
# The exporter writes a take only for animated objects: the cube is keyed
# in place.
cube.keyframe_insert("location", frame=1)
cube.keyframe_insert("location", frame=10)
bpy.ops.export_scene.fbx(filepath=out, use_selection=False, bake_anim=True, bake_anim_use_all_actions=False,
                         bake_anim_use_nla_strips=False, bake_anim_simplify_factor=0.0, add_leaf_bones=False)
