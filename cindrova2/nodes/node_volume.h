#pragma once
// "Volume Processing": post-processes the simulated volume (motion blur,
// sharpening or dilation), reshapes one quantity by another through up to
// four modulation slots, and masks slices off the domain.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_scene.h"
#include "graph/graph.h"

namespace nodes {

using f64 = double;

// One post-modulation slot; its parameters are "modulations.<slot>.<field>".
struct Node_Volume_Modulation {
    bool active;
    cindrova_simulator::Modulation_Source_Elements_Combustion source_combustion;
    cindrova_simulator::Modulation_Target_Elements_Combustion target_combustion;
    cindrova_simulator::Modulation_Operator_Combustion operator_combustion;
    graph::Min_Max_Float source_range;
    graph::Min_Max_Float target_range;
    cindrova_simulator::Masking_Source_Elements_Combustion mask_source;
    graph::Min_Max_Float mask_source_range;
    graph::Min_Max_Float mask_target_range;
    std::array<f64, 3> noise_position;
    f64 noise_adv;
    f64 noise_size;
    f64 noise_speed;
    graph::Integer noise_octaves;
    graph::Integer noise_seed;
    f64 noise_lacunarity;
    f64 noise_gain;
    f64 constant_amplitude;
};
BASE_REFLECT_DECLARE(Node_Volume_Modulation);

constexpr int VOLUME_MODULATION_SLOTS = 4;

struct Node_Volume {
    graph::Node node;
    // Offsets and widths of the six slicing walls, percent.
    f64 x_minus_border, x_plus_border, y_minus_border, y_plus_border, z_minus_border, z_plus_border;
    f64 x_minus_width, x_plus_width, y_minus_width, y_plus_width, z_minus_width, z_plus_width;
    f64 border_mask_ramp;
    bool toggle_sharpening_technique;
    f64 motionblur_intensity;
    f64 motionblur_min_intensity;
    cindrova_simulator::MotionBlur_Style smoke_mb_style;
    cindrova_simulator::MotionBlur_Style temperature_mb_style;
    cindrova_simulator::MotionBlur_Style fuel_mb_style;
    cindrova_simulator::MotionBlur_Style flames_mb_style;
    cindrova_simulator::MotionBlur_Style colored_smoke_mb_style;
    f64 sharpen_smoke_intensity;
    f64 sharpen_fuel_intensity;
    f64 sharpen_flames_intensity;
    f64 sharpen_temperature_intensity;
    f64 sharpen_colored_smoke_intensity;
    f64 dilate_smoke;
    f64 dilate_temperature;
    f64 dilate_flames;
    f64 dilate_fuel;
    f64 dilate_colored_smoke;
    cindrova_simulator::Volume_Post_Process_Type volume_post_process;
    f64 dilate_softness;
    std::array<Node_Volume_Modulation, VOLUME_MODULATION_SLOTS> modulations;
};
BASE_REFLECT_DECLARE(Node_Volume);

// Adds the twelve curves of the modulation slots: slot i has its per-octave,
// remapping and masking curves at positions 3i, 3i + 1 and 3i + 2.
void node_volume_init(graph::Node* node);
// "Post Process", the modulation tabs up to one past the last active slot,
// "Slicing Mask".
void node_volume_get_tabs(graph::Node* node, std::vector<std::string>* result);
void node_volume_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

}  // namespace nodes
