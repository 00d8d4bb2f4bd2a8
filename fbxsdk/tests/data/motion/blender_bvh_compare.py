import builtins
_o=builtins.open
def _open(f,mode="r",*a,**k):
    return _o(f,mode.replace("U",""),*a,**k)
builtins.open=_open
import bpy
def load(path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.import_anim.bvh(filepath=path, rotate_mode='NATIVE', axis_forward='-Z', axis_up='Y', use_fps_scale=False, frame_start=1)
    ob=[o for o in bpy.data.objects if o.type=='ARMATURE'][0]
    sc=bpy.context.scene
    res={}
    for f in range(1,6):
        sc.frame_set(f)
        for pb in ob.pose.bones:
            m=ob.matrix_world@pb.matrix
            res[(f,pb.name)]=[m[i][j] for i in range(4) for j in range(4)]
    return res
a=load('./blender_rig.bvh')
b=load('./written.bvh')
worst=0
for k in a:
    d=max(abs(x-y) for x,y in zip(a[k],b[k]))
    worst=max(worst,d)
print('BONES',sorted(set(n for _,n in a)), sorted(set(n for _,n in b)))
print('WORST_MATRIX_DIFF',worst)
