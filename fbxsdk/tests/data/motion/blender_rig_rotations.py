import math, mathutils
lines=open('./blender_rig.bvh').read().split('\n')
i=lines.index('MOTION')
frames=[list(map(float,l.split())) for l in lines[i+3:] if l.strip()]
# joints: Hips 6 (XYZ), Spine 3, LeftArm 6
layout=[('Hips',6),('Spine',3),('LeftArm',6)]
out=[]
for f,vals in enumerate(frames):
    k=0
    for name,n in layout:
        ch=vals[k:k+n]; k+=n
        rot=ch[-3:]
        m=mathutils.Matrix.Rotation(math.radians(rot[0]),3,'X')@mathutils.Matrix.Rotation(math.radians(rot[1]),3,'Y')@mathutils.Matrix.Rotation(math.radians(rot[2]),3,'Z')
        e=m.to_euler('XYZ')
        out.append('%d %s %.9f %.9f %.9f'%(f,name,*[math.degrees(a) for a in e]))
open('./figures.txt','w').write('\n'.join(out)+'\n')
