#version 440 core
// The secondary post-process, in this order:
//   pixelisation (rendering style Pixelized: each pixel_size block takes its
//     first pixel);
//   tonemap dithering (a noise of tonemap_dithering / 255);
//   quantisation to quantization_RGB levels per channel, then of hue,
//     saturation and value to their own level counts (64 or more levels
//     leave a component as it is), offset by the dither_type threshold times
//     quantization_dithering;
//   the vignette (intensity times a ramp of vignette_width pixels that ends
//     vignette_offset pixels outside the border, corners rounded by
//     vignette_roundness);
//   the colour remap: the grey level looked up in the post-process colour
//     ramp, or the nearest of the ramp's 16 palette colours, dithered by
//     remap_dither_type;
//   the alpha reset of images with a sky.
// A program specialized for the frame's settings (specialize_program) is
// told which steps they leave off, so that their code drops out of it:
// SECONDARY_PIXELIZED 0, SECONDARY_QUANTIZE 0 (no RGB, hue, saturation or
// value levels), SECONDARY_VIGNETTE 0, SECONDARY_DITHER 0 (no tonemap
// dithering) and SECONDARY_REMAP_STYLE n (the remap style); the general
// program reads the uniforms.
#define SECONDARY_GRADIENTS_BINDING 1
#include "shaders/Rendering/Includes/postprocess_secondary.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
// Stored in the format of the texture bound: the render targets' RGBA32F or
// the export's RGBA16F.
layout(binding = 0) writeonly uniform image2D destination;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (any(greaterThanEqual(pixel, size))) return;
    ivec2 from = SECONDARY_PIXELIZED != 0 && rendering_style == RENDERING_STYLE_PIXELIZED && pixel_size > 1
                     ? (pixel / pixel_size) * pixel_size
                     : pixel;
    vec4 c = texelFetch(source, clamp(from, ivec2(0), textureSize(source, 0) - 1), 0);
    imageStore(destination, pixel, secondary_steps(c, pixel, from, size));
}
