#include "cindrova2/nodes/node_shape_primitive.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/modulation.h"
#include "graph/queries.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Shape_Primitive,
                    (node, shape_active, type, position, rotation, parent_control, position_offset, rotation_offset,
                     position_inherit, rotation_inherit, scale_inherit, previous_radius, sphere_radius, sphere_trace,
                     box_size, rounded_box_size, rounded_box_bevel, capsule_radius, capsule_length, torus_inner_radius,
                     torus_outer_radius, cylinder_radius, cylinder_height, rounded_cylinder_radius,
                     rounded_cylinder_height, rounded_cylinder_bevel, tube_radius, tube_height, tube_cap_one,
                     tube_cap_two, tube_thickness, cone_radius_one, cone_radius_two, cone_height,
                     rounded_cone_radius_one, rounded_cone_radius_two, rounded_cone_height, ellipsoid_radius,
                     hemisphere_radius, spiral_radius, spiral_revolutions, spiral_height, spiral_pinching, transform,
                     previous_transform, penultimate_transform))

void update_control_pin_shape_primitive(Node_Shape_Primitive* shape) {
    update_movable_transform(movable_fields(shape));
}

void node_shape_primitive_update(graph::Node* node) {
    update_control_pin_shape_primitive(graph::node_data<Node_Shape_Primitive>(node));
}

void extrapolate_previous_transform(const Animated_Placement& p, f64 time) {
    graph::Node* node = p.node;
    graph::Node* simulation = graph::find_linked_simulation_node(node, 2);
    if (!simulation) return;
    auto animated_id = [&](std::string_view key) -> graph::i64 {
        auto found = node->info->parameter_name_map.find(key);
        if (found == node->info->parameter_name_map.end()) return -1;
        const graph::i64 id = found->second;
        return node->parameter_automation.count(id) || node->parameter_pins.count(id) ? id : -1;
    };
    const graph::i64 position = animated_id("position");
    const graph::i64 rotation = animated_id("rotation");
    if (position < 0 && rotation < 0) return;
    // A Simulation node that takes no steps has no step to look back over.
    const f64 timestep = node_number(simulation, "timestep", 0);
    if (!(timestep > 0)) return;
    const f64 dt = 1 / timestep;
    const Node_Transform now = *p.transform;
    if (position >= 0) graph::evaluate_parameter_at_time(node, position, time + dt);
    if (rotation >= 0) graph::evaluate_parameter_at_time(node, rotation, time + dt);
    p.recompute(node);
    const Node_Transform ahead = *p.transform;
    for (int i = 0; i < 3; i++) {
        if (position >= 0) p.previous_transform->position[i] = 2 * now.position[i] - ahead.position[i];
        if (rotation >= 0) p.previous_transform->rotation[i] = 2 * now.rotation[i] - ahead.rotation[i];
    }
    if (position >= 0) graph::evaluate_parameter_at_time(node, position, time);
    if (rotation >= 0) graph::evaluate_parameter_at_time(node, rotation, time);
    p.recompute(node);
}

void node_shape_primitive_update_from_time(graph::Node* node, f64 time) {
    Node_Shape_Primitive* d = graph::node_data<Node_Shape_Primitive>(node);
    extrapolate_previous_transform({node, &d->transform, &d->previous_transform, &node_shape_primitive_update}, time);
}

namespace {

void append_dimension_keys(cindrova_simulator::Primitive_Emit_Type type, std::vector<std::string>* result) {
    using T = cindrova_simulator::Primitive_Emit_Type;
    switch (type) {
    case T::Sphere: append_keys(result, {"sphere_radius", "sphere_trace"}); break;
    case T::Box: append_keys(result, {"box_size"}); break;
    case T::Rounded_Box: append_keys(result, {"rounded_box_size", "rounded_box_bevel"}); break;
    case T::Capsule: append_keys(result, {"capsule_radius", "capsule_length"}); break;
    case T::Torus: append_keys(result, {"torus_inner_radius", "torus_outer_radius"}); break;
    case T::Cylinder: append_keys(result, {"cylinder_radius", "cylinder_height"}); break;
    case T::Rounded_Cylinder:
        append_keys(result, {"rounded_cylinder_radius", "rounded_cylinder_height", "rounded_cylinder_bevel"});
        break;
    case T::Tube:
        append_keys(result, {"tube_radius", "tube_height", "tube_cap_one", "tube_cap_two", "tube_thickness"});
        break;
    case T::Cone: append_keys(result, {"cone_radius_one", "cone_radius_two", "cone_height"}); break;
    case T::Rounded_Cone:
        append_keys(result, {"rounded_cone_radius_one", "rounded_cone_radius_two", "rounded_cone_height"});
        break;
    case T::Ellipsoid: append_keys(result, {"ellipsoid_radius"}); break;
    case T::Hemisphere: append_keys(result, {"hemisphere_radius"}); break;
    case T::Spiral:
        append_keys(result, {"spiral_radius", "spiral_revolutions", "spiral_height", "spiral_pinching"});
        break;
    }
}

}  // namespace

void node_shape_primitive_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Shape_Primitive* d = graph::node_data<Node_Shape_Primitive>(node);
    if (tab == "General") {
        append_keys(result, {"shape_active", "type"});
        append_dimension_keys(d->type, result);
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(d), result);
    }
}

bool register_node_shape_primitive(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Shape_Primitive_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Shape_Primitive_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Shape_Primitive, parameters);
    kind.vtable.update = &node_shape_primitive_update;
    kind.vtable.update_from_time = &node_shape_primitive_update_from_time;
    kind.vtable.get_parameters = &node_shape_primitive_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
