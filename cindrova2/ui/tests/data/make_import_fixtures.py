# Makes the model of the graph import test with Blender, an independent
# tool: a unit cube as OBJ.
#   blender -b --factory-startup --python make_import_fixtures.py
import os
import bpy

here = os.path.dirname(os.path.abspath(__file__))
bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.mesh.primitive_cube_add(size=1.0)
bpy.ops.wm.obj_export(filepath=os.path.join(here, "cube.obj"), export_materials=False)
