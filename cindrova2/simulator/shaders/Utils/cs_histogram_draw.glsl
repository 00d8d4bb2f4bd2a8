#version 440 core
// The picture of one quantity's histogram: a column per bin across the
// image, white up to the bin's count and black above it, rows counted from
// the bottom of the image. The vertical axis is the count itself, or its
// decimal logarithm with `log_y`. Columns outside the highlighted range
// `bounds` (in bins, inclusive) are dimmed towards grey.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Bins { uint bins[400]; };
layout(binding = 0, rgba8) writeonly uniform image2D picture;

uniform int bin_offset;
uniform vec2 pixel_to_hist;
uniform vec2 bounds;
uniform bool log_y;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(picture)))) return;
    vec2 p = vec2(pixel) * pixel_to_hist;
    float height = log_y ? pow(10.0, p.y) : p.y;
    int bin = clamp(int(floor(p.x)), 0, 99) + bin_offset;
    float colour = height < float(bins[clamp(bin, 0, 399)]) ? 1.0 : 0.0;
    if (!(p.x >= bounds.x && p.x <= bounds.y)) colour = 0.3 + 0.4 * (colour - 0.3);
    imageStore(picture, pixel, vec4(vec3(colour), 1.0));
}
