#version 440 core
// The background of the render target by the sky settings, and the sky
// palette the lighting samples (16 x 16 directions: azimuth along x,
// elevation from straight down to straight up along y). With palette_only
// the pass writes the palette alone, before the lighting samples it.
#include "shaders/Rendering/Includes/types_raymarch.glinc"
#include "shaders/Rendering/Includes/common.glinc"
#include "shaders/Rendering/Includes/skybox.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) writeonly uniform image2D target;  // any float format: the export and preview targets differ
layout(binding = 1, rgba32f) writeonly uniform image2D sky_palette;

uniform ivec2 pixel_offset;
uniform bool palette_only;

void main() {
    ivec2 g = ivec2(gl_GlobalInvocationID.xy) + pixel_offset;
    ivec2 palette = imageSize(sky_palette);
    if (all(lessThan(g, palette))) {
        vec2 f = (vec2(g) + 0.5) / vec2(palette);
        imageStore(sky_palette, g, sky(direction_of(360.0 * f.x, 180.0 * f.y - 90.0)));
    }
    if (palette_only) return;
    ivec2 size = imageSize(target);
    ivec2 pixel = g;
    if (checkerboard_rendering) pixel.x = 2 * g.x + ((g.y + frame_oddness) & 1);
    if (any(greaterThanEqual(pixel, size))) return;
    vec2 ndc = (vec2(pixel) + 0.5) / vec2(size) * 2.0 - 1.0;
    vec3 origin, direction;
    camera_ray_of(ndc, cam_pos, cam_f, cam_r, cam_u, use_orthographic, orthographic_width, origin, direction);
    imageStore(target, pixel, sky(direction));
}
