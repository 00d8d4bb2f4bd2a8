#version 440 core
// The shapes' accelerator at a quarter of the image size: per block of 4 x 4
// pixels, the distance along the ray from which one of them may meet a shape
// (a cone as wide as the block is traced), and whether any may (r, g).
#include "shaders/Rendering/Includes/raytrace_raymarch_SDF.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0, rg32f) writeonly uniform image2D shapes_accelerator;

void main() {
    ivec2 cell = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(cell, imageSize(shapes_accelerator)))) return;
    if (!show_shapes) {
        imageStore(shapes_accelerator, cell, vec4(0.0));
        return;
    }
    vec3 origin, direction;
    shape_ray(vec2(cell), origin, direction);
    // The block's half diagonal at distance t, in grid voxels.
    float s = scaling > 0.0 ? scaling : 1.0;
    float pixel = 2.0 / max(image_size.x, 1.0);
    float slope = use_orthographic ? 0.0 : pixel * length(cam_r) * 0.75 * 1.5;
    float base = use_orthographic ? pixel * orthographic_width * 0.75 * 1.5 / s : 0.0;
    vec2 hit = trace_shapes(origin, direction, 0.0, base, slope);
    imageStore(shapes_accelerator, cell, hit.x < 0.0 ? vec4(0.0) : vec4(hit.x, 1.0, 0.0, 0.0));
}
