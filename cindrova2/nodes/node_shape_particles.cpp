#include "cindrova2/nodes/node_shape_particles.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <variant>

#include "base/reflect_define.h"
#include "base/reflect_large.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Shape_Particles,
                    (node, shape_active, position, rotation, parent_control, position_offset, rotation_offset,
                     position_inherit, rotation_inherit, scale_inherit, spawn_type, spawn_rate, time_between_bursts,
                     burst_size, emission, seed, capsules, capsules_stretching, initial_speed_type, initial_pos_type,
                     pos_range, pos_radius, pos_surface, cone_direction, min_speed, max_speed, extreme_speed,
                     cone_spread, emit_min, emit_max, gravity, speed_scale, force_pc, advection, tightness, size_range,
                     life_range, dragging_pc_range, collisions_shapes, collisions_z_minus, collisions_z_plus,
                     collisions_y_minus, collisions_y_plus, collisions_x_minus, collisions_x_plus, collisions_friction,
                     collisions_bounce, collisions_transfer, impact_decay, impact_scale, impact_life_reduction,
                     impact_velocity_scale_life_reduction, impact_velocity_scale_size, min_init_rotation_speed,
                     max_init_rotation_speed, size_scale_by_life, size_scale_life_interpolation,
                     advection_scale_by_life, advection_scale_life_interpolation, tightness_scale_by_life,
                     tightness_scale_life_interpolation, drag_scale_by_life, drag_scale_life_interpolation,
                     chaos_scale_by_life, chaos_scale_life_interpolation, chaos_range, scale_gravity_size, transform))

namespace {

// The metadata entries are the arrays' bytes as they lie in memory, which is
// the stored little-endian layout on the machines we build for.
static_assert(std::endian::native == std::endian::little, "metadata key arrays are stored little-endian");

struct Life_Curve_Keys {
    std::string_view positions_name;
    std::string_view values_name;
    std::vector<f64>* positions;
    std::vector<f64>* values;
};

std::array<Life_Curve_Keys, 5> life_curve_keys(Node_Shape_Particles* d) {
    return {{
        {"size_scale_life_key_positions", "size_scale_life_key_values", &d->size_scale_life_key_positions,
         &d->size_scale_life_key_values},
        {"advection_scale_life_key_positions", "advection_scale_life_key_values",
         &d->advection_scale_life_key_positions, &d->advection_scale_life_key_values},
        {"tightness_scale_life_key_positions", "tightness_scale_life_key_values",
         &d->tightness_scale_life_key_positions, &d->tightness_scale_life_key_values},
        {"drag_scale_life_key_positions", "drag_scale_life_key_values", &d->drag_scale_life_key_positions,
         &d->drag_scale_life_key_values},
        {"chaos_scale_life_key_positions", "chaos_scale_life_key_values", &d->chaos_scale_life_key_positions,
         &d->chaos_scale_life_key_values},
    }};
}

void write_keys(graph::Metadata_Handler* handler, std::string_view name, const std::vector<f64>& keys) {
    const auto* bytes = reinterpret_cast<const graph::u8*>(keys.data());
    graph::add_metadata_entry_for_slice(handler, name, std::span<const graph::u8>(bytes, keys.size() * sizeof(f64)));
}

void read_keys(const std::vector<graph::u8>& bytes, std::vector<f64>* keys) {
    keys->assign(bytes.size() / sizeof(f64), 0.0);
    if (!keys->empty()) std::memcpy(keys->data(), bytes.data(), keys->size() * sizeof(f64));
}

// The rows of a life curve: its switch and, while it is on, its
// interpolation and its editor.
void append_life_curve(std::vector<std::string>* result, bool on, std::string_view name) {
    result->push_back(std::string(name) + "_scale_by_life");
    if (!on) return;
    result->push_back(std::string(name) + "_scale_life_interpolation");
    result->push_back("#" + std::string(name) + "_scale_life");
}

}  // namespace

void node_shape_particles_update(graph::Node* node) {
    update_movable_transform(movable_fields(graph::node_data<Node_Shape_Particles>(node)));
}

void node_shape_particles_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    using cindrova_simulator::Particles_Initial_Position_Type;
    using cindrova_simulator::Particles_Initial_Speed_Type;
    using cindrova_simulator::Particles_Spawn_Type;
    Node_Shape_Particles* d = graph::node_data<Node_Shape_Particles>(node);
    if (tab == "Main") {
        append_keys(result, {"shape_active", "seed"});
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(d), result);
    } else if (tab == "Emission") {
        append_keys(result, {"emission", "spawn_type"});
        switch (d->spawn_type) {
        case Particles_Spawn_Type::Single_Burst: append_keys(result, {"burst_size"}); break;
        case Particles_Spawn_Type::Multi_Burst: append_keys(result, {"burst_size", "time_between_bursts"}); break;
        case Particles_Spawn_Type::Continuous: append_keys(result, {"spawn_rate"}); break;
        }
        append_keys(result, {"initial_pos_type"});
        switch (d->initial_pos_type) {
        case Particles_Initial_Position_Type::Center_Position: break;
        case Particles_Initial_Position_Type::Range: append_keys(result, {"pos_range", "pos_surface"}); break;
        case Particles_Initial_Position_Type::Sphere: append_keys(result, {"pos_radius", "pos_surface"}); break;
        }
        append_keys(result, {"life_range"});
    } else if (tab == "Motion") {
        append_keys(result, {"initial_speed_type"});
        switch (d->initial_speed_type) {
        case Particles_Initial_Speed_Type::Velocity_Range:
            append_keys(result, {"min_speed", "max_speed", "extreme_speed"});
            break;
        case Particles_Initial_Speed_Type::Velocity_Cone:
            append_keys(result, {"cone_direction", "cone_spread", "emit_min", "emit_max"});
            break;
        case Particles_Initial_Speed_Type::Velocity_From_Position: append_keys(result, {"emit_min", "emit_max"}); break;
        }
        append_keys(result, {"speed_scale", "dragging_pc_range"});
        append_life_curve(result, d->drag_scale_by_life, "drag");
        append_keys(result, {"force_pc", "gravity", "min_init_rotation_speed", "max_init_rotation_speed", "advection"});
        append_life_curve(result, d->advection_scale_by_life, "advection");
        append_keys(result, {"tightness"});
        append_life_curve(result, d->tightness_scale_by_life, "tightness");
        append_keys(result, {"chaos_range"});
        append_life_curve(result, d->chaos_scale_by_life, "chaos");
    } else if (tab == "Shape") {
        append_keys(result, {"capsules", "capsules_stretching", "size_range"});
        append_life_curve(result, d->size_scale_by_life, "size");
    } else if (tab == "Collisions") {
        append_keys(result,
                    {"collisions_shapes", "collisions_z_minus", "collisions_z_plus", "collisions_y_minus",
                     "collisions_y_plus", "collisions_x_minus", "collisions_x_plus", "collisions_friction",
                     "collisions_bounce", "collisions_transfer", "impact_decay", "impact_scale",
                     "impact_velocity_scale_size", "impact_life_reduction", "impact_velocity_scale_life_reduction"});
    }
}

void node_shape_particles_write_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    for (const Life_Curve_Keys& c : life_curve_keys(graph::node_data<Node_Shape_Particles>(node))) {
        write_keys(handler, c.positions_name, *c.positions);
        write_keys(handler, c.values_name, *c.values);
    }
}

void node_shape_particles_read_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    const std::array<Life_Curve_Keys, 5> curves = life_curve_keys(graph::node_data<Node_Shape_Particles>(node));
    if (handler->entries) {
        for (const graph::Metadata_Entry& entry : *handler->entries) {
            const auto* bytes = std::get_if<std::vector<graph::u8>>(&entry.value);
            if (!bytes) continue;
            for (const Life_Curve_Keys& c : curves) {
                if (entry.key == c.positions_name) read_keys(*bytes, c.positions);
                if (entry.key == c.values_name) read_keys(*bytes, c.values);
            }
        }
    }
    // A key is a position and a value: keep the keys both arrays hold.
    for (const Life_Curve_Keys& c : curves) {
        const size_t n = std::min(c.positions->size(), c.values->size());
        c.positions->resize(n);
        c.values->resize(n);
    }
}

void node_shape_particles_delete(graph::Node* node) {
    Node_Shape_Particles* d = graph::node_data<Node_Shape_Particles>(node);
    for (const Life_Curve_Keys& c : life_curve_keys(d)) {
        std::vector<f64>().swap(*c.positions);
        std::vector<f64>().swap(*c.values);
    }
    std::vector<Particle_CPU>().swap(d->simulation_particles);
}

bool register_node_shape_particles(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Shape_Particles_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Shape_Particles_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Shape_Particles, parameters);
    kind.vtable.delete_ = &node_shape_particles_delete;
    kind.vtable.update = &node_shape_particles_update;
    kind.vtable.get_parameters = &node_shape_particles_get_parameters;
    kind.vtable.read_metadata = &node_shape_particles_read_metadata;
    kind.vtable.write_metadata = &node_shape_particles_write_metadata;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
