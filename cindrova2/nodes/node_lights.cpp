#include "cindrova2/nodes/node_lights.h"

#include <cmath>

#include "base/math.h"
#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_ENUM(Dir_Light_Definition_Type, Angles, Positions)
BASE_REFLECT_ENUM(Spot_Light_Definition_Type, Angles, Positions)
BASE_REFLECT_RECORD(Node_Light_Point, (node, active, light_position, light_intensity, light_color, light_bulb_size))
BASE_REFLECT_RECORD(Node_Light_Directional, (node, active, light_azimuth, light_elevation, light_intensity, light_color,
                                             light_inherit_sun, light_dir_definition, light_source_position,
                                             light_target_position, light_dir_definition_prev, active_part))
BASE_REFLECT_RECORD(Node_Light_Ambient, (node, active, ambient_light_intensity, ambient_color, ambient_shadowing,
                                         ambient_occlusion_color, ambient_inherit_sky, ambient_position))
BASE_REFLECT_RECORD(Node_Light_Spot,
                    (node, active, light_position, light_dir_definition, light_azimuth, light_elevation,
                     light_target_position, light_cone_angle, light_penumbra_ramp, light_penumbra_angle,
                     light_intensity, light_color, light_bulb_size, light_dir_definition_prev, active_part))

void convert_light_direction(const Light_Aim& aim) {
    if (aim.definition == *aim.definition_prev) return;
    constexpr double pi = 3.14159265358979323846;
    const std::array<double, 3>& source = *aim.source;
    std::array<double, 3>& target = *aim.target;
    if (aim.definition == 0) {
        const std::array<double, 2> angles = base::aim_angles_degrees(source, target);
        *aim.azimuth = angles[0];
        *aim.elevation = angles[1];
        *aim.active_part = 0;
    } else if (aim.definition == 1) {
        double r = std::sqrt((target[0] - source[0]) * (target[0] - source[0]) +
                             (target[1] - source[1]) * (target[1] - source[1]) +
                             (target[2] - source[2]) * (target[2] - source[2]));
        if (target == source) r = 10;
        const double a = *aim.azimuth * pi / 180, e = *aim.elevation * pi / 180;
        target = {source[0] + r * -std::sin(a) * std::cos(e), source[1] + r * -std::cos(a) * std::cos(e),
                  source[2] + r * -std::sin(e)};
        *aim.active_part = 0;
    }
    *aim.definition_prev = aim.definition;
}

void node_light_directional_update(graph::Node* node) {
    Node_Light_Directional* d = graph::node_data<Node_Light_Directional>(node);
    convert_light_direction(
        {uint8_t(d->light_dir_definition), reinterpret_cast<uint8_t*>(&d->light_dir_definition_prev), &d->light_azimuth,
         &d->light_elevation, &d->light_source_position, &d->light_target_position, &d->active_part});
}

void node_light_spot_update(graph::Node* node) {
    Node_Light_Spot* d = graph::node_data<Node_Light_Spot>(node);
    convert_light_direction({uint8_t(d->light_dir_definition),
                             reinterpret_cast<uint8_t*>(&d->light_dir_definition_prev), &d->light_azimuth,
                             &d->light_elevation, &d->light_position, &d->light_target_position, &d->active_part});
}

void node_light_directional_get_parameters(graph::Node* node, std::string_view, std::vector<std::string>* result) {
    const Node_Light_Directional* d = graph::node_data<Node_Light_Directional>(node);
    append_keys(result, {"active", "light_dir_definition"});
    if (d->light_dir_definition == Dir_Light_Definition_Type::Angles)
        append_keys(result, {"light_azimuth", "light_elevation"});
    else if (d->light_dir_definition == Dir_Light_Definition_Type::Positions)
        append_keys(result, {"light_source_position", "light_target_position"});
    append_keys(result, {"light_intensity", "light_color", "light_inherit_sun"});
}

void node_light_spot_get_parameters(graph::Node* node, std::string_view, std::vector<std::string>* result) {
    const Node_Light_Spot* d = graph::node_data<Node_Light_Spot>(node);
    append_keys(result, {"active", "light_position", "light_dir_definition"});
    if (d->light_dir_definition == Spot_Light_Definition_Type::Angles)
        append_keys(result, {"light_azimuth", "light_elevation"});
    else if (d->light_dir_definition == Spot_Light_Definition_Type::Positions)
        append_keys(result, {"light_target_position"});
    append_keys(result,
                {"light_intensity", "light_color", "light_cone_angle", "light_penumbra_angle", "light_bulb_size"});
}

bool register_node_light_ambient(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Light_Ambient_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Light_Ambient_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Light_Ambient, parameters);
    return register_table_kind(registry, kind);
}

bool register_node_light_point(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Light_Point_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Light_Point_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Light_Point, parameters);
    return register_table_kind(registry, kind);
}

bool register_node_light_directional(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Light_Directional_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Light_Directional_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Light_Directional, parameters);
    kind.vtable.update = &node_light_directional_update;
    kind.vtable.get_parameters = &node_light_directional_get_parameters;
    return register_table_kind(registry, kind);
}

bool register_node_light_spot(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Light_Spot_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Light_Spot_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Light_Spot, parameters);
    kind.vtable.update = &node_light_spot_update;
    kind.vtable.get_parameters = &node_light_spot_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
