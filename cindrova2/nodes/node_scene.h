#pragma once
// "Scene": gathers shading, sky, ground, volume and particles and holds the
// image-level settings (tone mapping, colour grading, bloom, quantisation,
// stylised filters, colour remapping through a gradient, vignetting).
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/simulator/enums_scene.h"
#include "graph/graph.h"

namespace nodes {

using f64 = double;

struct Node_Scene {
    graph::Node node;
    f64 real_gamma;
    f64 exposure;
    f64 color_vibrance;
    cindrova_simulator::Swizzle_Components channels_swizzling;
    cindrova_simulator::Tonemapping_Mode hdr_tonemapping_mode;
    f64 tonemap_dithering;
    f64 contrast;
    f64 brightness;
    f64 saturation;
    graph::Integer quantization_RGB;
    graph::Integer quantization_Hue;
    graph::Integer quantization_Value;
    graph::Integer quantization_Saturation;
    f64 quantization_dithering;
    cindrova_simulator::Dither_Mode dither_type;
    f64 bloom_intensity;
    f64 bloom_radius;
    cindrova_simulator::Rendering_Style rendering_style;
    f64 translucency_limit;
    f64 translucency_sharpen;
    graph::Integer pixel_size;
    graph::Color_Rgb edge_detect_color;
    f64 edge_detect_ramp;
    cindrova_simulator::Edge_Detect_Style edge_detect_style;
    f64 edge_detect_base;
    f64 kuwahara_intensity;
    f64 post_proc_extra_AKF_sharpness;
    f64 post_proc_extra_AKF_radius;
    f64 post_proc_extra_AKF_aniso;
    f64 post_proc_extra_FDOG_sigma_m;
    f64 post_proc_extra_FDOG_phi;
    f64 post_proc_extra_FXDOG_sigma_m;
    f64 post_proc_extra_FXDOG_contrast;
    f64 post_proc_extra_FXDOG_luminosity;
    f64 post_proc_extra_GAU_sigma;
    f64 post_proc_extra_LIC_sigma;
    f64 post_proc_extra_P_FDOG_sigma_e;
    f64 post_proc_extra_P_FDOG_sigma_r;
    f64 post_proc_extra_P_FDOG_tau;
    f64 post_proc_extra_P_FXDOG_sigma;
    f64 post_proc_extra_P_FXDOG_k;
    f64 post_proc_extra_P_FXDOG_p;
    cindrova_simulator::Color_Remap_Style remap_style;
    graph::Color_Rgba_Gradient remap_color;
    f64 remap_ramp;
    bool remap_weight_channels;
    cindrova_simulator::Color_Remap_Dither_type remap_dither_type;
    f64 remap_dither_intensity;
    graph::Integer remap_dither_size;
    f64 chromatic_abb_distort;
    graph::Integer chromatic_abb_iterations;
    graph::Integer vignette_width;
    graph::Integer vignette_offset;
    f64 vignette_roundness;
    f64 vignette_intensity;
};
BASE_REFLECT_DECLARE(Node_Scene);

void node_scene_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

// ---------------------------------------------------------------------------
// Shared by the scene-side kinds

}  // namespace nodes
