#include "cindrova2/nodes/node_shape_burst.h"

#include "cindrova2/nodes/kinds.h"
#include "base/reflect_large.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/nodes/node_validation.h"
#include "graph/automation.h"

namespace nodes {

// The trigger state is left out: it lives only between frames.
BASE_REFLECT_RECORD(Node_Shape_Burst,
                    (node, shape_active, NODES_MOVABLE_ROTATING_NAMES, element_count, seed, burst_shape_type,
                     shape_relative_thickness_on, shape_relative_thickness, shape_thickness, shape_relative_width_on,
                     shape_relative_width, shape_width, shape_rotation, rotation_randomness, burst_emission_type,
                     distribution_shape, extend_x_axis, extend_y_axis, extend_z_axis, sphere_initial_radius,
                     radius_distribution, trigger, trigger_order, complete_burst_duration, complete_burst_interval,
                     sphere_expansion_duration, sphere_expansion_range, velocity_injection, transform))

namespace {

using cindrova_simulator::Burst_Emission_Type;
using cindrova_simulator::Burst_Shape_Type;

#include "cindrova2/nodes/tables/Node_Shape_Burst_info.inc"
const graph::Parameter_Info shape_burst_parameters[] = {
#include "cindrova2/nodes/tables/Node_Shape_Burst_parameters.inc"
};

Node_Shape_Burst* burst(graph::Node* node) { return graph::node_data<Node_Shape_Burst>(node); }

}  // namespace

void node_shape_burst_init(graph::Node* node) {
    burst(node);
    graph::add_curve(node, "sphere_scale", "Sphere scale", curve::Curve_Preset::Ramp_up);
}

void node_shape_burst_delete(graph::Node* node) { burst(node); }

void node_shape_burst_update(graph::Node* node) {
    update_movable_transform(movable_fields(burst(node)));
    validate_node_shape_burst(node);
}

void node_shape_burst_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Shape_Burst* b = burst(node);
    if (tab == "Main") {
        append_keys(result, {"shape_active", "type", "element_count", "seed", "burst_emission_type"});
        if (b->burst_emission_type == Burst_Emission_Type::Single_Burst) result->emplace_back("trigger");
        result->emplace_back("complete_burst_duration");
        if (b->burst_emission_type == Burst_Emission_Type::Repeated_Bursts)
            result->emplace_back("complete_burst_interval");
        result->emplace_back("sphere_expansion_duration");
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(b), result);
    } else if (tab == "Positions") {
        append_keys(result, {"distribution_shape", "extend_x_axis", "extend_y_axis", "extend_z_axis"});
    } else if (tab == "Shapes") {
        append_keys(result, {"trigger_order", "sphere_initial_radius", "radius_distribution", "sphere_expansion_range",
                             "#curvedata0", "burst_shape_type"});
        const Burst_Shape_Type t = b->burst_shape_type;
        const bool thick = t == Burst_Shape_Type::Cylinder || t == Burst_Shape_Type::Ring || t == Burst_Shape_Type::Spike;
        const bool wide = t == Burst_Shape_Type::Ring || t == Burst_Shape_Type::Hollow_Sphere;
        if (thick) {
            result->emplace_back("shape_relative_thickness_on");
            result->emplace_back(b->shape_relative_thickness_on ? "shape_relative_thickness" : "shape_thickness");
        }
        if (wide) {
            result->emplace_back("shape_relative_width_on");
            result->emplace_back(b->shape_relative_width_on ? "shape_relative_width" : "shape_width");
        }
        result->emplace_back("velocity_injection");
        if (thick) append_keys(result, {"shape_rotation", "rotation_randomness"});
    }
}

bool shape_burst_step_trigger(Node_Shape_Burst* b, f64 t) {
    if (t < b->previous_time) {
        b->previous_trigger = false;
        b->last_trigger_time = 0;
    }
    b->previous_time = t;
    const bool rising = b->trigger && !b->previous_trigger;
    if (rising) b->last_trigger_time = t + 10000;
    b->previous_trigger = b->trigger;
    return rising;
}

bool validate_node_shape_burst(graph::Node* node) {
    return keep_count_in_range(&burst(node)->element_count, 1, 20, "Shape: Burst", "shape count");
}

bool register_node_shape_burst(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Shape_Burst, shape_burst_parameters);
    kind.vtable = {.init = &node_shape_burst_init,
                   .delete_ = &node_shape_burst_delete,
                   .update = &node_shape_burst_update,
                   .get_parameters = &node_shape_burst_get_parameters};
    return register_table_kind(registry, kind);
}

}  // namespace nodes
