# Run with: blender -b --factory-startup -P make_blender_texture_fbx.py -- out.fbx out.txt
# Writes a plane whose material's base colour is a 4x4 image texture, binary
# FBX 7.4 with the image embedded (path mode "Copy", embed textures on), and
# beside it the image's file name and byte count as Blender saved them.
import os, sys, bpy
args = sys.argv[sys.argv.index("--") + 1:]
out, figures = args[0], args[1]
scene = bpy.context.scene
for o in list(scene.objects):
    bpy.data.objects.remove(o, do_unlink=True)
bpy.ops.mesh.primitive_plane_add(size=2.0)
plane = bpy.context.active_object
plane.name = "Plane"
image = bpy.data.images.new("checker", 4, 4)
image.pixels = [((i // 4 + i % 4) % 2) * 1.0 if c < 3 else 1.0 for i in range(16) for c in range(4)]
folder = os.path.dirname(os.path.abspath(out))
path = os.path.join(folder, "checker.png")
image.filepath_raw = path
image.file_format = "PNG"
image.save()
mat = bpy.data.materials.new("Checker")
mat.use_nodes = True
tex = mat.node_tree.nodes.new("ShaderNodeTexImage")
tex.image = image
bsdf = mat.node_tree.nodes["Principled BSDF"]
mat.node_tree.links.new(tex.outputs["Color"], bsdf.inputs["Base Color"])
plane.data.materials.append(mat)
bpy.ops.export_scene.fbx(filepath=out, use_selection=False, path_mode="COPY", embed_textures=True)
with open(figures, "w") as f:
    f.write("checker.png %d\n" % os.path.getsize(path))
