#version 440 core
// Declares every uniform of the post-process block.
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Out { float result[]; };
uniform int frame_count;
uniform int hdr_tonemapping_mode;
uniform float exposure;
uniform float real_gamma;
uniform float color_vibrance;
uniform bool checkerboard_rendering;
uniform float bloom_intensity;
uniform float bloom_radius;
uniform float brightness;
uniform float contrast;
uniform float saturation;
uniform int frame_oddness;

void main() {
    float s = 0.0;
    s += float(frame_count);
    s += float(hdr_tonemapping_mode);
    s += exposure;
    s += real_gamma;
    s += color_vibrance;
    s += (checkerboard_rendering ? 1.0 : 0.0);
    s += bloom_intensity;
    s += bloom_radius;
    s += brightness;
    s += contrast;
    s += saturation;
    s += float(frame_oddness);
    result[0] = s;
}
