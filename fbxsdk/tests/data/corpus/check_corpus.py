# Prints what Blender 3.4's importers find in each corpus file, and what the
# assimp FBX file holds record by record (a plain reading of the binary
# layout, independent of Blender's importer):
#   blender -b --factory-startup --python check_corpus.py -- <this folder>
import builtins, sys, os, struct, zlib, bpy
# Blender 3.4's BVH importer opens its file with the mode "rU", which its
# Python no longer takes.
_open = builtins.open
builtins.open = lambda f, mode="r", *a, **k: _open(f, mode.replace("U", ""), *a, **k)
folder = sys.argv[sys.argv.index("--") + 1]

def fbx_records(data):
    # Yields (depth, name, values) of every record of a binary FBX 7 file.
    version = struct.unpack_from("<I", data, 23)[0]
    wide = version >= 7500
    head = struct.Struct("<QQQB" if wide else "<IIIB")
    def values(pos, count):
        out = []
        for _ in range(count):
            code = chr(data[pos]); pos += 1
            if code in "YCILFD":
                size = {"Y": 2, "C": 1, "I": 4, "L": 8, "F": 4, "D": 8}[code]
                out.append(data[pos:pos + size]); pos += size
            elif code in "SR":
                n = struct.unpack_from("<I", data, pos)[0]
                out.append(data[pos + 4:pos + 4 + n]); pos += 4 + n
            else:
                n, enc, stored = struct.unpack_from("<III", data, pos)
                raw = data[pos + 12:pos + 12 + stored]
                out.append((code, n, zlib.decompress(raw) if enc else raw)); pos += 12 + stored
        return out
    def level(pos, end, depth):
        while pos < end:
            rec_end, count, length, name_len = head.unpack_from(data, pos)
            if rec_end == 0:
                return
            name = data[pos + head.size:pos + head.size + name_len].decode()
            start = pos + head.size + name_len
            yield depth, name, values(start, count)
            if start + length < rec_end:
                yield from level(start + length, rec_end, depth + 1)
            pos = rec_end
    yield from level(27, len(data), 0)

def fbx_figures(path):
    data = open(path, "rb").read()
    layers = curves = keys = models = meshes = points = polygons = 0
    for depth, name, vals in fbx_records(data):
        if depth == 1 and name == "Model": models += 1
        if depth == 1 and name == "Geometry" and vals[2] == b"Mesh": meshes += 1
        if depth == 2 and name == "Vertices": points += vals[0][1] // 3
        if depth == 2 and name == "PolygonVertexIndex":
            polygons += sum(1 for (i,) in struct.iter_unpack("<i", vals[0][2]) if i < 0)
        if depth == 1 and name == "AnimationLayer": layers += 1
        if depth == 1 and name == "AnimationCurve": curves += 1
        if depth == 2 and name == "KeyTime": keys += vals[0][1]
    return "models %d meshes %d control points %d polygons %d layers %d curves %d keys %d" % (
        models, meshes, points, polygons, layers, curves, keys)

def clear():
    bpy.ops.wm.read_factory_settings(use_empty=True)

def blender_figures(path):
    clear()
    ext = os.path.splitext(path)[1].lower()
    if ext == ".fbx": bpy.ops.import_scene.fbx(filepath=path)
    elif ext == ".dae": bpy.ops.wm.collada_import(filepath=path)
    elif ext == ".obj": bpy.ops.wm.obj_import(filepath=path)
    elif ext == ".bvh": bpy.ops.import_anim.bvh(filepath=path, update_scene_fps=True, update_scene_duration=True)
    objects = sorted(bpy.data.objects, key=lambda o: o.name)
    parts = ["objects %d" % len(objects)]
    for o in objects:
        d = "%s %s" % (o.name, o.type)
        if o.parent: d += " parent %s" % o.parent.name
        if o.type == "MESH":
            d += " vertices %d polygons %d" % (len(o.data.vertices), len(o.data.polygons))
            if o.data.shape_keys: d += " shapes %d" % (len(o.data.shape_keys.key_blocks) - 1)
        if o.type == "ARMATURE": d += " bones %d" % len(o.data.bones)
        parts.append(d)
    for a in bpy.data.actions:
        ks = [k.co[0] for c in a.fcurves for k in c.keyframe_points]
        parts.append("action %s fcurves %d keys %d frames %g..%g" % (a.name, len(a.fcurves), len(ks), min(ks), max(ks)))
    s = bpy.context.scene
    parts.append("fps %g" % (s.render.fps / s.render.fps_base))
    parts.append("images %s" % " ".join(sorted(i.name for i in bpy.data.images)))
    return "; ".join(parts)

for name in sorted(os.listdir(folder)) + ["../collada/blender_morph.dae"]:
    path = os.path.join(folder, name)
    if os.path.splitext(name)[1].lower() not in (".fbx", ".dae", ".obj", ".bvh"): continue
    try:
        print("FIGURES", name, "blender:", blender_figures(path))
    except RuntimeError as e:
        print("FIGURES", name, "blender: refused (%s)" % str(e).strip().splitlines()[-1])
    if name.endswith(".fbx"): print("FIGURES", name, "records:", fbx_figures(path))
