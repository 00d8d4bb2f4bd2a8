#version 440 core
// The ray-march accelerator: per cell of a quarter-resolution image, the
// span (entry, exit, in the ray-march's ray parameter) over which the rays
// of the cell's corners cross occupied blocks of the volume; (0, -1) when
// none does, or when the volume is not drawn (particles alone). The corners
// follow the full image's pixel centres (camera_pixel_offset, in full pixels).
// A dispatch covers the cells from cell_offset on: the marches read the cells
// of the pixels whose rays cross the volume's box alone.
#include "shaders/Rendering/Includes/types_raymarch.glinc"
#include "shaders/Rendering/Includes/common.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler3D occupancy;
layout(binding = 0, rg32f) writeonly uniform image2D accelerator;

uniform vec2 image_size;
uniform vec3 volume_size;
uniform vec2 camera_pixel_offset;
uniform bool render_volume;
uniform ivec2 cell_offset;

void main() {
    ivec2 cell = ivec2(gl_GlobalInvocationID.xy) + cell_offset;
    if (any(greaterThanEqual(cell, imageSize(accelerator)))) return;
    if (!render_volume) {
        imageStore(accelerator, cell, vec4(0.0, -1.0, 0.0, 0.0));
        return;
    }
    // A cell spans four full pixels per axis.
    vec2 shift = (camera_pixel_offset - 0.5) * 0.25;
    float s = scaling > 0.0 ? scaling : 1.0;
    vec3 extent = volume_size * s;
    ivec3 blocks = textureSize(occupancy, 0);
    vec3 block_size = extent / vec3(blocks);
    float first = 1e30;
    float last = -1e30;
    for (int k = 0; k < 4; k++) {
        vec2 corner = vec2(cell) + vec2(k & 1, k >> 1) + shift;
        vec2 ndc = corner / image_size * 2.0 - 1.0;
        vec3 origin, direction;
        camera_ray_of(ndc, cam_pos, cam_f, cam_r, cam_u, use_orthographic, orthographic_width, origin, direction);
        vec3 o = origin + 0.5 * extent;
        vec2 span = ray_box(o, direction, vec3(0.0), extent);
        float t0 = max(span.x, 0.0);
        float step_len = 0.5 * min3(block_size);
        for (float t = t0; t < span.y; t += step_len) {
            ivec3 b = clamp(ivec3((o + t * direction) / block_size), ivec3(0), blocks - 1);
            if (texelFetch(occupancy, b, 0).r > 0.0) {
                first = min(first, t);
                last = max(last, t);
            }
        }
    }
    imageStore(accelerator, cell, last >= first ? vec4(first, last, 0.0, 0.0) : vec4(0.0, -1.0, 0.0, 0.0));
}
