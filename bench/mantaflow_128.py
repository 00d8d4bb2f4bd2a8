# Times Blender's Mantaflow gas solver beside bench_step: a gas domain of
# resolution 128 with a sphere inflow of smoke at the default settings, the
# scene at 60 frames a second, each frame stepped through the replay cache.
#   blender -b --factory-startup -P bench/mantaflow_128.py -- [frames (default 30)] [warm-up (default 10)] [fps]
# Prints the wall time of every timed frame and their median, 10th and 90th
# percentile.
import statistics
import sys
import time

import bpy

argv = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
frames = int(argv[0]) if len(argv) > 0 else 30
warmup = int(argv[1]) if len(argv) > 1 else 10
fps = int(argv[2]) if len(argv) > 2 else 60

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene
scene.render.fps = fps
scene.frame_start = 1
scene.frame_end = warmup + frames + 1

bpy.ops.mesh.primitive_cube_add(size=2.0, location=(0.0, 0.0, 0.0))
domain = bpy.context.active_object
domain.name = "Domain"
modifier = domain.modifiers.new("Fluid", "FLUID")
modifier.fluid_type = "DOMAIN"
settings = modifier.domain_settings
settings.domain_type = "GAS"
settings.resolution_max = 128
settings.cache_type = "REPLAY"
settings.cache_frame_start = 1
settings.cache_frame_end = scene.frame_end
settings.cache_directory = bpy.app.tempdir + "mantaflow_cache"

bpy.ops.mesh.primitive_uv_sphere_add(radius=0.25, location=(0.0, 0.0, -0.6))
sphere = bpy.context.active_object
flow = sphere.modifiers.new("Fluid", "FLUID")
flow.fluid_type = "FLOW"
flow.flow_settings.flow_type = "SMOKE"
flow.flow_settings.flow_behavior = "INFLOW"

print("mantaflow: resolution %d, %d fps, %d warm-up frames, %d timed" % (settings.resolution_max, fps, warmup, frames))
times = []
for frame in range(1, warmup + frames + 1):
    start = time.perf_counter()
    scene.frame_set(frame)
    ms = (time.perf_counter() - start) * 1000.0
    if frame > warmup:
        times.append(ms)
        print("  frame %3d  %8.2f ms" % (frame, ms))
times.sort()
def percentile(q):
    return times[min(len(times) - 1, int(q * (len(times) - 1) + 0.5))]
print("mantaflow ms per frame: median %.2f  p10 %.2f  p90 %.2f" % (statistics.median(times), percentile(0.1),
                                                                    percentile(0.9)))
