#include "cindrova2/nodes/node_camera_utility_look_at.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_ENUM(Camera_Coordinate_Space, Fixed_Position, Fixed_Orientation)
BASE_REFLECT_RECORD(Node_Camera_Utility_Look_At,
                    (node, focus_position, field_of_view, coordinate_space, camera_position, camera_radius, yaw, pitch))

void node_camera_look_at_get_parameters(graph::Node* node, std::string_view, std::vector<std::string>* result) {
    const Node_Camera_Utility_Look_At* d = graph::node_data<Node_Camera_Utility_Look_At>(node);
    append_keys(result, {"focus_position", "field_of_view", "coordinate_space"});
    if (d->coordinate_space == Camera_Coordinate_Space::Fixed_Position)
        append_keys(result, {"camera_position"});
    else if (d->coordinate_space == Camera_Coordinate_Space::Fixed_Orientation)
        append_keys(result, {"camera_radius", "yaw", "pitch"});
}

void wrap_look_at_orientation(Node_Camera_Utility_Look_At* d) {
    d->pitch = wrap_angle(d->pitch, 89.999, 179.998);
    d->yaw = wrap_angle(d->yaw, 360, 720);
    d->camera_radius = d->camera_radius >= 0.001 ? d->camera_radius : 0.001;  // NaN becomes the minimum too
}

bool register_node_camera_utility_look_at(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Camera_Utility_Look_At_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Camera_Utility_Look_At_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Camera_Utility_Look_At, parameters);
    kind.vtable.get_parameters = &node_camera_look_at_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
