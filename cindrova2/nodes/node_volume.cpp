#include "cindrova2/nodes/node_volume.h"

#include "base/log.h"
#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/automation.h"
#include "graph/queries.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Volume_Modulation,
                    (active, source_combustion, target_combustion, operator_combustion, source_range, target_range,
                     mask_source, mask_source_range, mask_target_range, noise_position, noise_adv, noise_size,
                     noise_speed, noise_octaves, noise_seed, noise_lacunarity, noise_gain, constant_amplitude))
BASE_REFLECT_RECORD(Node_Volume, (node, x_minus_border, x_plus_border, y_minus_border, y_plus_border, z_minus_border,
                                  z_plus_border, x_minus_width, x_plus_width, y_minus_width, y_plus_width,
                                  z_minus_width, z_plus_width, border_mask_ramp, toggle_sharpening_technique,
                                  motionblur_intensity, motionblur_min_intensity, smoke_mb_style, temperature_mb_style,
                                  fuel_mb_style, flames_mb_style, colored_smoke_mb_style, sharpen_smoke_intensity,
                                  sharpen_fuel_intensity, sharpen_flames_intensity, sharpen_temperature_intensity,
                                  sharpen_colored_smoke_intensity, dilate_smoke, dilate_temperature, dilate_flames,
                                  dilate_fuel, dilate_colored_smoke, volume_post_process, dilate_softness, modulations))

void node_volume_init(graph::Node* node) {
    graph::node_data<Node_Volume>(node);
    for (int i = 0; i < VOLUME_MODULATION_SLOTS; i++) {
        graph::add_curve(node, base::format("per_octave_curve_%d", i), "Per octave curve",
                         curve::Curve_Preset::Ramp_up);
        graph::add_curve(node, base::format("remapping_curve_%d", i), "Remapping curve", curve::Curve_Preset::Ramp_up);
        graph::add_curve(node, base::format("masking_curve_%d", i), "Masking curve", curve::Curve_Preset::Ramp_up);
    }
}

void node_volume_get_tabs(graph::Node* node, std::vector<std::string>* result) {
    const Node_Volume* d = graph::node_data<Node_Volume>(node);
    result->emplace_back("Post Process");
    for (int n = 1; n <= VOLUME_MODULATION_SLOTS; n++) {
        const bool previous_active = n >= 2 && d->modulations[n - 2].active;
        if (n == 1 || previous_active || d->modulations[n - 1].active)
            result->push_back(base::format("Post Modulation %d", n));
    }
    result->emplace_back("Slicing Mask");
}

// The slot listing tells sources and masks by these values.
static_assert(graph::i64(cindrova_simulator::Modulation_Source_Elements_Combustion::Noise) == MODULATION_SOURCE_NOISE);
static_assert(graph::i64(cindrova_simulator::Modulation_Source_Elements_Combustion::Constant) ==
              MODULATION_SOURCE_CONSTANT);
static_assert(graph::i64(cindrova_simulator::Masking_Source_Elements_Combustion::None) == MASK_SOURCE_NONE);
static_assert(graph::i64(cindrova_simulator::Masking_Source_Elements_Combustion::Noise) == MASK_SOURCE_NOISE);

void node_volume_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    using cindrova_simulator::Volume_Post_Process_Type;
    const Node_Volume* d = graph::node_data<Node_Volume>(node);
    if (tab == "Post Process") {
        // Without a Simulation node upstream the lists are those of a zeroed
        // record: the Combustion mode.
        const f64 mode = node_number(graph::find_linked_simulation_node(node, 1), "simulation_mode", 0);
        const bool colored_smoke = mode == f64(cindrova_simulator::Simulation_Mode::Colored_Smoke);
        append_keys(result, {"volume_post_process"});
        switch (d->volume_post_process) {
        case Volume_Post_Process_Type::None: break;
        case Volume_Post_Process_Type::Motion_Blur:
            append_keys(result, {"motionblur_intensity"});
            if (colored_smoke)
                append_keys(result, {"smoke_mb_style", "colored_smoke_mb_style"});
            else
                append_keys(result, {"smoke_mb_style", "temperature_mb_style", "fuel_mb_style", "flames_mb_style"});
            break;
        case Volume_Post_Process_Type::Sharpen:
            append_keys(result, {"sharpen_smoke_intensity"});
            if (colored_smoke)
                append_keys(result, {"sharpen_colored_smoke_intensity", "sharpen_colored_smoke_min_intensity"});
            else
                append_keys(result,
                            {"sharpen_temperature_intensity", "sharpen_flames_intensity", "sharpen_fuel_intensity"});
            break;
        case Volume_Post_Process_Type::Dilate:
            append_keys(result, {"dilate_smoke"});
            if (colored_smoke)
                append_keys(result, {"dilate_colored_smoke"});
            else
                append_keys(result, {"dilate_temperature", "dilate_flames", "dilate_fuel"});
            append_keys(result, {"dilate_softness"});
            break;
        }
    } else if (tab == "Slicing Mask") {
        append_keys(result, {"x_minus_border", "x_minus_width", "x_plus_border", "x_plus_width", "y_minus_border",
                             "y_minus_width", "y_plus_border", "y_plus_width", "z_minus_border", "z_minus_width",
                             "z_plus_border", "z_plus_width", "border_mask_ramp"});
    } else {
        for (int n = 1; n <= VOLUME_MODULATION_SLOTS; n++)
            if (tab == base::format("Post Modulation %d", n)) append_modulation(d->modulations[n - 1], n - 1, result);
    }
}

bool register_node_volume(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Volume_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Volume_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Volume, parameters);
    kind.vtable.init = &node_volume_init;
    kind.vtable.get_tabs = &node_volume_get_tabs;
    kind.vtable.get_parameters = &node_volume_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
