#include "cindrova2/nodes/node_collider.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/nodes/node_shape_primitive.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Collider,
                    (node, mode, position, rotation, parent_control, position_offset, rotation_offset, position_inherit,
                     rotation_inherit, scale_inherit, velocity_transfer, collider_active, do_collisions,
                     ignore_collisions, show_collider, collider_emit_light, shadow_caster, collider_albedo,
                     collider_emissive, collider_emissive_intensity, transform, previous_transform))

void update_control_pin_collider(Node_Collider* collider) { update_movable_transform(movable_fields(collider)); }

void node_collider_update(graph::Node* node) { update_control_pin_collider(graph::node_data<Node_Collider>(node)); }

void node_collider_update_from_time(graph::Node* node, f64 time) {
    Node_Collider* d = graph::node_data<Node_Collider>(node);
    extrapolate_previous_transform({node, &d->transform, &d->previous_transform, &node_collider_update}, time);
}

void node_collider_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Collider* d = graph::node_data<Node_Collider>(node);
    if (tab == "General") {
        append_keys(result, {"collider_active", "ignore_collisions", "mode"});
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(d), result);
    } else if (tab == "Physics") {
        append_keys(result, {"velocity_transfer"});
    } else if (tab == "Visuals") {
        append_keys(result, {"show_collider"});
        if (!d->show_collider) append_keys(result, {"shadow_caster"});
        append_keys(result,
                    {"collider_albedo", "collider_emit_light", "collider_emissive", "collider_emissive_intensity"});
    }
}

bool register_node_collider(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Collider_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Collider_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Collider, parameters);
    kind.vtable.update = &node_collider_update;
    kind.vtable.update_from_time = &node_collider_update_from_time;
    kind.vtable.get_parameters = &node_collider_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
