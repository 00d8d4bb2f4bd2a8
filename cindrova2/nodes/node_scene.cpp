#include "cindrova2/nodes/node_scene.h"

#include "base/log.h"
#include "base/reflect_define.h"
#include "base/reflect_large.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/node_colors.h"
#include "graph/queries.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Scene,
                    (node, real_gamma, exposure, color_vibrance, channels_swizzling, hdr_tonemapping_mode,
                     tonemap_dithering, contrast, brightness, saturation, quantization_RGB, quantization_Hue,
                     quantization_Value, quantization_Saturation, quantization_dithering, dither_type, bloom_intensity,
                     bloom_radius, rendering_style, translucency_limit, translucency_sharpen, pixel_size,
                     edge_detect_color, edge_detect_ramp, edge_detect_style, edge_detect_base, kuwahara_intensity,
                     post_proc_extra_AKF_sharpness, post_proc_extra_AKF_radius, post_proc_extra_AKF_aniso,
                     post_proc_extra_FDOG_sigma_m, post_proc_extra_FDOG_phi, post_proc_extra_FXDOG_sigma_m,
                     post_proc_extra_FXDOG_contrast, post_proc_extra_FXDOG_luminosity, post_proc_extra_GAU_sigma,
                     post_proc_extra_LIC_sigma, post_proc_extra_P_FDOG_sigma_e, post_proc_extra_P_FDOG_sigma_r,
                     post_proc_extra_P_FDOG_tau, post_proc_extra_P_FXDOG_sigma, post_proc_extra_P_FXDOG_k,
                     post_proc_extra_P_FXDOG_p, remap_style, remap_color, remap_ramp, remap_weight_channels,
                     remap_dither_type, remap_dither_intensity, remap_dither_size, chromatic_abb_distort,
                     chromatic_abb_iterations, vignette_width, vignette_offset, vignette_roundness, vignette_intensity))

namespace {

using cindrova_simulator::Color_Remap_Style;
using cindrova_simulator::Rendering_Style;

// The keys of the chosen image filter.
void append_style_keys(Rendering_Style style, std::vector<std::string>* result) {
    switch (style) {
    case Rendering_Style::Realistic: break;
    case Rendering_Style::Pixelized: append_keys(result, {"pixel_size"}); break;
    case Rendering_Style::Edge_detect_filter:
        append_keys(result, {"edge_detect_color", "edge_detect_ramp", "edge_detect_style", "edge_detect_base"});
        break;
    case Rendering_Style::Chromatic_abberation:
        append_keys(result, {"chromatic_abb_distort", "chromatic_abb_iterations"});
        break;
    case Rendering_Style::Kuwahara: append_keys(result, {"kuwahara_intensity", "post_proc_extra_AKF_radius"}); break;
    case Rendering_Style::Anisotropic_Kuwahara:
        append_keys(result, {"post_proc_extra_GAU_sigma", "post_proc_extra_AKF_radius", "post_proc_extra_AKF_aniso",
                             "post_proc_extra_AKF_sharpness"});
        break;
    case Rendering_Style::Colored_thin_strokes:
        append_keys(result, {"post_proc_extra_GAU_sigma", "post_proc_extra_LIC_sigma"});
        break;
    case Rendering_Style::Thick_strokes:
        append_keys(result,
                    {"post_proc_extra_GAU_sigma", "post_proc_extra_P_FXDOG_sigma", "post_proc_extra_FXDOG_sigma_m",
                     "post_proc_extra_FXDOG_contrast", "post_proc_extra_FXDOG_luminosity"});
        break;
    case Rendering_Style::High_contrast_strokes:
        append_keys(result, {"post_proc_extra_GAU_sigma", "post_proc_extra_P_FDOG_sigma_r",
                             "post_proc_extra_FDOG_sigma_m", "post_proc_extra_FDOG_phi"});
        break;
    case Rendering_Style::Colored_thick_strokes:
        append_keys(result,
                    {"post_proc_extra_GAU_sigma", "post_proc_extra_AKF_radius", "post_proc_extra_AKF_aniso",
                     "post_proc_extra_AKF_sharpness", "post_proc_extra_FXDOG_sigma_m", "post_proc_extra_FXDOG_contrast",
                     "post_proc_extra_FXDOG_luminosity", "post_proc_extra_P_FXDOG_sigma"});
        break;
    }
}

// The colour-ramp row: the gradient itself once a Color: Gradient node drives
// the exposed "Color ramp" pin, otherwise a note saying what is missing.
std::string color_ramp_row(graph::Node* node) {
    graph::Input_Pin* ramp = graph::find_input_pin(node, "Color ramp");
    if (!ramp) return "#attention remap_color Expose the Color ramp to use a color gradient";
    graph::Pin* source = graph::first_linked_pin(&ramp->base);
    if (source && graph::node_is<graph::Node_Color_Gradient>(source->parent)) return "remap_color";
    return "#attention remap_color Connect the Color ramp pin to a gradient node";
}

}  // namespace

void node_scene_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Scene* d = graph::node_data<Node_Scene>(node);
    if (tab == "Tonemapping") {
        append_keys(result, {"real_gamma", "exposure", "color_vibrance", "hdr_tonemapping_mode", "tonemap_dithering",
                             "contrast", "brightness", "saturation"});
    } else if (tab == "Colors") {
        append_keys(result, {"channels_swizzling", "bloom_intensity", "bloom_radius"});
    } else if (tab == "Vignetting") {
        append_keys(result, {"vignette_width", "vignette_offset", "vignette_roundness", "vignette_intensity"});
    } else if (tab == "Style") {
        append_keys(result, {"rendering_style"});
        append_style_keys(d->rendering_style, result);
        append_keys(result, {"quantization_RGB", "quantization_Hue", "quantization_Value", "quantization_Saturation",
                             "quantization_dithering", "dither_type", "translucency_limit", "translucency_sharpen",
                             "remap_style"});
        if (d->remap_style == Color_Remap_Style::None) return;
        result->push_back(color_ramp_row(node));
        append_keys(result, {"remap_dither_type", "remap_dither_intensity", "remap_dither_size"});
        if (d->remap_style == Color_Remap_Style::Greyscale_to_colorramp) append_keys(result, {"remap_ramp"});
        if (d->remap_style == Color_Remap_Style::Use_as_palette) append_keys(result, {"remap_weight_channels"});
    }
}

bool register_node_scene(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Scene_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Scene_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Scene, parameters);
    kind.vtable.get_parameters = &node_scene_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
