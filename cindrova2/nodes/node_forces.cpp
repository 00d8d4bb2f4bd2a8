#include "cindrova2/nodes/node_forces.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "base/hash.h"
#include "base/log.h"
#include "cindrova2/nodes/kinds.h"
#include "base/reflect_large.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/nodes/node_validation.h"
#include "graph/parameter.h"

namespace nodes {


#define FORCE_HEADER_NAMES force_active, tether_shape, mode
#define FALLOFF_NAMES falloff_type, falloff_inverse, falloff_percent, falloff_distance, falloff_start, falloff_exponent
#define CHAOS_NAMES chaos_scale, chaos_speed, chaos_intensity, chaos_seed
#define MASKING_NAMES \
    weighting_velocity, weighting_temperature, weighting_smoke, weighting_constant, temperature_range, smoke_range
#define GIZMO_HEAD_NAMES \
    visual_enable, visual_mode, visual_arrow_type, visual_arrow_color, visual_arrow_thiccness, visual_density
#define GIZMO_TAIL_NAMES                                                                                          \
    visual_min_size, visual_size, visual_offset_x, visual_offset_y, visual_offset_z, visual_heatmap, visual_axis, \
        visual_limit
#define GIZMO_NAMES GIZMO_HEAD_NAMES, visual_voxels_per_arrow, GIZMO_TAIL_NAMES

#define AXIAL_HEAD_NAMES                                                                                              \
    FORCE_HEADER_NAMES, NODES_MOVABLE_ROTATING_NAMES, push_strength, twist_strength, repel_strength, divergence_rate, \
        FALLOFF_NAMES
#define SHAPED_TAIL_NAMES CHAOS_NAMES, MASKING_NAMES, show_mask, GIZMO_NAMES, transform

BASE_REFLECT_RECORD(Node_Force_Point, (node, FORCE_HEADER_NAMES, position, parent_control, position_offset,
                                       position_inherit, rotation_inherit, scale_inherit, repel_strength,
                                       divergence_rate, FALLOFF_NAMES, SHAPED_TAIL_NAMES))
BASE_REFLECT_RECORD(Node_Force_Line, (node, AXIAL_HEAD_NAMES, use_segment, segment_length, SHAPED_TAIL_NAMES))
BASE_REFLECT_RECORD(Node_Force_Toroidal, (node, AXIAL_HEAD_NAMES, radius, SHAPED_TAIL_NAMES))
BASE_REFLECT_RECORD(Node_Force_Vorticles,
                    (node, vorticles_active, mode, vorticles_view, NODES_MOVABLE_ROTATING_NAMES, vorticles_seed,
                     vorticles_count, vorticles_min_size, vorticles_max_size, vorticles_ramp, vorticles_min_velocity,
                     vorticles_max_velocity, vorticles_min_push_velocity, vorticles_max_push_velocity,
                     vorticles_min_life, vorticles_max_life, vorticles_advection, vorticles_damping,
                     vorticles_spawn_position_type, vorticles_box_size, vorticles_sphere_radius, vorticles_line_length,
                     vorticles_spiral_radius, vorticles_spiral_revolutions, vorticles_spiral_height,
                     vorticles_spiral_pinching, vorticles_surface, vorticles_spawn_rotation_type,
                     vorticles_orientation_const, vorticles_spawn_rotation_axis, vorticles_invert_rotation_axis,
                     vorticles_randomize_rotation_axis, vorticles_randomize_position, vorticles_randomize_orientation,
                     vorticles_size_spreading, GIZMO_NAMES, transform))
BASE_REFLECT_RECORD(Node_Force_Noise, (node, FORCE_HEADER_NAMES, NODES_MOVABLE_ROTATING_NAMES, scale, seed, octaves,
                                       lacunarity, gain, amplitude, bias, animation_speed, curl_noise, MASKING_NAMES,
                                       GIZMO_NAMES, active_part, show_mask, transform))
// The vectors travel as metadata, not as a field.
BASE_REFLECT_RECORD(Node_Force_Vector_Field,
                    (node, filename, FORCE_HEADER_NAMES, NODES_MOVABLE_ROTATING_NAMES, scale, strength, size, num,
                     min_bounds, max_bounds, vectors_hash, max_magnitude, CHAOS_NAMES, MASKING_NAMES, GIZMO_HEAD_NAMES,
                     GIZMO_TAIL_NAMES, active_part, show_mask, transform))

namespace {

using cindrova_simulator::Falloff_Type;
using cindrova_simulator::Vector_Grid_Vis_Mode;
using cindrova_simulator::Vorticles_Orientation_Type;
using cindrova_simulator::Vorticles_Position_Type;

#include "cindrova2/nodes/tables/Node_Force_Line_info.inc"
#include "cindrova2/nodes/tables/Node_Force_Noise_info.inc"
#include "cindrova2/nodes/tables/Node_Force_Point_info.inc"
#include "cindrova2/nodes/tables/Node_Force_Toroidal_info.inc"
#include "cindrova2/nodes/tables/Node_Force_Vector_Field_info.inc"
#include "cindrova2/nodes/tables/Node_Force_Vorticles_info.inc"
const graph::Parameter_Info point_parameters[] = {
#include "cindrova2/nodes/tables/Node_Force_Point_parameters.inc"
};
const graph::Parameter_Info line_parameters[] = {
#include "cindrova2/nodes/tables/Node_Force_Line_parameters.inc"
};
const graph::Parameter_Info toroidal_parameters[] = {
#include "cindrova2/nodes/tables/Node_Force_Toroidal_parameters.inc"
};
const graph::Parameter_Info vorticles_parameters[] = {
#include "cindrova2/nodes/tables/Node_Force_Vorticles_parameters.inc"
};
const graph::Parameter_Info noise_parameters[] = {
#include "cindrova2/nodes/tables/Node_Force_Noise_parameters.inc"
};
const graph::Parameter_Info vector_field_parameters[] = {
#include "cindrova2/nodes/tables/Node_Force_Vector_Field_parameters.inc"
};

// The falloff rows; the line kind adds its segment switch first.
template <class F> void append_falloff_rows(const F* f, std::vector<std::string>* result) {
    result->emplace_back("falloff_type");
    if (f->falloff_type == Falloff_Type::None) return;
    if constexpr (requires { f->use_segment; }) {
        result->emplace_back("use_segment");
        if (f->use_segment) result->emplace_back("segment_length");
    }
    append_keys(result, {"falloff_inverse", "falloff_percent", "falloff_distance", "falloff_start"});
    if (f->falloff_type == Falloff_Type::Custom) result->emplace_back("falloff_exponent");
}

void append_masking_rows(std::vector<std::string>* result) {
    append_keys(result, {"weighting_constant", "weighting_velocity", "weighting_temperature", "weighting_smoke",
                         "smoke_range", "temperature_range"});
}

void append_chaos_rows(std::vector<std::string>* result) {
    append_keys(result, {"chaos_scale", "chaos_speed", "chaos_intensity", "chaos_seed"});
}

// The tabs Point, Line and Toroidal share; General is the kind's own.
template <class F> void shaped_force_parameters(F* f, std::string_view tab, std::vector<std::string>* result,
                                                std::initializer_list<std::string_view> general) {
    if (tab == "General") {
        append_keys(result, {"force_active", "tether_shape", "show_mask", "mode"});
        append_keys(result, general);
        append_falloff_rows(f, result);
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(f), result);
    } else if (tab == "Chaos") {
        append_chaos_rows(result);
    } else if (tab == "Masking") {
        append_masking_rows(result);
    } else if (tab == "Visual") {
        append_gizmo_rows(f->visual_enable, false, f->visual_mode, result);
    }
}

template <class F> void movable_update(graph::Node* node) { update_movable_transform(movable_fields(graph::node_data<F>(node))); }

void reset_vector_field(Node_Force_Vector_Field* f) {
    f->vectors.clear();
    f->vectors.shrink_to_fit();
    f->vectors_hash = 0;
    f->max_magnitude = 0;
    for (const char* key : {"filename", "num", "min_bounds", "max_bounds"}) {
        auto found = f->node.info->parameter_name_map.find(key);
        if (found != f->node.info->parameter_name_map.end()) graph::set_parameter_to_default(&f->node, found->second);
    }
}

// The vector count the grid size asks for, or -1 when the size is no usable grid.
double grid_vector_count(const std::array<graph::Integer, 3>& num) {
    double count = 1;
    for (const graph::Integer& n : num) {
        if (!std::isfinite(n.value) || n.value < 1 || n.value != std::floor(n.value)) return -1;
        count *= n.value;
    }
    return count;
}

}  // namespace

void append_gizmo_rows(bool visual_enable, bool with_persistent_gizmo, Vector_Grid_Vis_Mode mode,
                       std::vector<std::string>* result) {
    result->emplace_back("visual_enable");
    if (!visual_enable) return;
    if (with_persistent_gizmo) result->emplace_back("persistent_gizmo");
    result->emplace_back("visual_mode");
    if (mode == Vector_Grid_Vis_Mode::_2D_Grid)
        append_keys(result, {"visual_density", "visual_axis", "visual_offset_x", "visual_offset_y", "visual_offset_z",
                             "visual_size", "visual_min_size", "visual_heatmap"});
    else
        append_keys(result, {"visual_arrow_type", "visual_density", "visual_min_size", "visual_size",
                             "visual_arrow_color", "visual_arrow_thiccness"});
    result->emplace_back("visual_limit");
}

void node_force_point_update(graph::Node* node) { movable_update<Node_Force_Point>(node); }
void node_force_line_update(graph::Node* node) { movable_update<Node_Force_Line>(node); }
void node_force_toroidal_update(graph::Node* node) { movable_update<Node_Force_Toroidal>(node); }
void node_force_vorticles_update(graph::Node* node) {
    movable_update<Node_Force_Vorticles>(node);
    validate_node_force_vorticles(node);
}
void node_force_noise_update(graph::Node* node) {
    movable_update<Node_Force_Noise>(node);
    validate_node_force_noise(node);
}
void node_force_vector_field_update(graph::Node* node) {
    movable_update<Node_Force_Vector_Field>(node);
    validate_node_force_vector_field(node);
}

void node_force_point_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    shaped_force_parameters(graph::node_data<Node_Force_Point>(node), tab, result, {"repel_strength", "divergence_rate"});
}

void node_force_line_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    shaped_force_parameters(graph::node_data<Node_Force_Line>(node), tab, result,
                            {"push_strength", "twist_strength", "repel_strength", "divergence_rate"});
}

void node_force_toroidal_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    shaped_force_parameters(graph::node_data<Node_Force_Toroidal>(node), tab, result,
                            {"push_strength", "twist_strength", "repel_strength", "radius", "divergence_rate"});
}

void node_force_noise_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Force_Noise* f = graph::node_data<Node_Force_Noise>(node);
    if (tab == "General") {
        append_keys(result,
                    {"force_active", "tether_shape", "show_mask", "mode", "scale", "seed", "octaves", "lacunarity",
                     "gain", "amplitude", "bias", "animation_speed", "curl_noise", "#noise_force_preview"});
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(f), result);
    } else if (tab == "Masking") {
        append_masking_rows(result);
    } else if (tab == "Visual") {
        append_gizmo_rows(f->visual_enable, false, f->visual_mode, result);
    }
}

void node_force_vector_field_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Force_Vector_Field* f = graph::node_data<Node_Force_Vector_Field>(node);
    if (tab == "Asset") {
        append_keys(result, {"#open_file", "force_active", "tether_shape", "show_mask", "mode", "strength", "size"});
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(f), result);
        result->emplace_back("scale");
    } else if (tab == "Chaos") {
        append_chaos_rows(result);
    } else if (tab == "Masking") {
        append_masking_rows(result);
    } else if (tab == "Info") {
        result->emplace_back("#vf_stats");
    } else if (tab == "Visual") {
        append_gizmo_rows(f->visual_enable, false, f->visual_mode, result);
    }
}

void node_force_vorticles_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Force_Vorticles* f = graph::node_data<Node_Force_Vorticles>(node);
    if (tab == "Main") {
        append_keys(result, {"vorticles_active", "mode", "vorticles_view", "vorticles_seed", "vorticles_count"});
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(f), result);
    } else if (tab == "Position") {
        result->emplace_back("vorticles_spawn_position_type");
        switch (f->vorticles_spawn_position_type) {
        case Vorticles_Position_Type::Box: append_keys(result, {"vorticles_box_size", "vorticles_surface"}); break;
        case Vorticles_Position_Type::Sphere:
            append_keys(result, {"vorticles_sphere_radius", "vorticles_surface"});
            break;
        case Vorticles_Position_Type::Line: result->emplace_back("vorticles_line_length"); break;
        case Vorticles_Position_Type::Spiral:
            append_keys(result, {"vorticles_spiral_radius", "vorticles_spiral_revolutions", "vorticles_spiral_height",
                                 "vorticles_spiral_pinching"});
            break;
        default: break;
        }
        append_keys(result, {"vorticles_randomize_position", "vorticles_advection"});
    } else if (tab == "Orientation") {
        append_keys(result, {"vorticles_damping", "vorticles_spawn_rotation_type"});
        switch (f->vorticles_spawn_rotation_type) {
        case Vorticles_Orientation_Type::Random: return;
        case Vorticles_Orientation_Type::Constant: result->emplace_back("vorticles_orientation_const"); break;
        default: result->emplace_back("vorticles_spawn_rotation_axis"); break;
        }
        append_keys(result, {"vorticles_invert_rotation_axis", "vorticles_randomize_rotation_axis",
                             "vorticles_randomize_orientation"});
    } else if (tab == "Life") {
        append_keys(result, {"vorticles_min_life", "vorticles_max_life"});
    } else if (tab == "Force") {
        append_keys(result, {"vorticles_ramp", "vorticles_min_velocity", "vorticles_max_velocity",
                             "vorticles_min_push_velocity", "vorticles_max_push_velocity"});
    } else if (tab == "Size") {
        append_keys(result, {"vorticles_min_size", "vorticles_max_size"});
        if (f->vorticles_spawn_position_type == Vorticles_Position_Type::Line ||
            f->vorticles_spawn_position_type == Vorticles_Position_Type::Spiral)
            result->emplace_back("vorticles_size_spreading");
    } else if (tab == "Visual") {
        append_gizmo_rows(f->visual_enable, false, f->visual_mode, result);
    }
}

void node_force_vector_field_delete(graph::Node* node) {
    Node_Force_Vector_Field* f = graph::node_data<Node_Force_Vector_Field>(node);
    f->vectors.clear();
    f->vectors.shrink_to_fit();
    f->filename.clear();
    f->filename.shrink_to_fit();
}

void node_force_vector_field_write_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    Node_Force_Vector_Field* f = graph::node_data<Node_Force_Vector_Field>(node);
    static_assert(sizeof(Field_Vector) == 16, "a vector is four f32 without padding");
    static_assert(std::endian::native == std::endian::little, "the stored layout is the memory layout");
    // Stored as four little-endian f32 per vector, which is the memory layout here.
    const auto* bytes = reinterpret_cast<const graph::u8*>(f->vectors.data());
    graph::add_metadata_entry_for_slice(handler, "vectors", std::span<const graph::u8>(bytes, f->vectors.size() * 16));
}

void node_force_vector_field_read_metadata(graph::Node* node, graph::Metadata_Handler* handler) {
    Node_Force_Vector_Field* f = graph::node_data<Node_Force_Vector_Field>(node);
    if (!handler || !handler->entries) return;
    for (const graph::Metadata_Entry& entry : *handler->entries) {
        if (entry.key != "vectors") continue;
        const auto* bytes = std::get_if<std::vector<graph::u8>>(&entry.value);
        if (!bytes) continue;
        f->vectors.clear();
        const size_t n = bytes->size() / 16;
        if (n == 0) {
            f->vectors.shrink_to_fit();
            continue;
        }
        f->vectors.resize(n);
        std::memcpy(f->vectors.data(), bytes->data(), n * 16);
    }
}

void set_vector_field(Node_Force_Vector_Field* f, std::string_view filename, const std::array<int64_t, 3>& num,
                      const std::array<f64, 3>& min_bounds, const std::array<f64, 3>& max_bounds,
                      std::vector<Field_Vector> vectors) {
    f->filename = filename;
    for (int i = 0; i < 3; i++) f->num[i] = f64(num[i]);
    f->min_bounds = min_bounds;
    f->max_bounds = max_bounds;
    f->vectors = std::move(vectors);
    f->vectors_hash = int64_t(base::fnv1a_64(f->vectors.data(), f->vectors.size() * sizeof(Field_Vector)));
    f->max_magnitude = 0;
    for (const Field_Vector& v : f->vectors)
        f->max_magnitude = std::max(f->max_magnitude, std::sqrt(f64(v[0]) * v[0] + f64(v[1]) * v[1] + f64(v[2]) * v[2]));
}

bool validate_node_force_vector_field(graph::Node* node) {
    Node_Force_Vector_Field* f = graph::node_data<Node_Force_Vector_Field>(node);
    if (f->vectors.empty()) return true;
    const double wanted = grid_vector_count(f->num);
    if (wanted == double(f->vectors.size())) return true;
    log_warn("Force: Vector Field: %zu vectors do not fill a grid of %g x %g x %g; the field is discarded",
             f->vectors.size(), f64(f->num[0]), f64(f->num[1]), f64(f->num[2]));
    reset_vector_field(f);
    return false;
}

bool validate_node_force_vorticles(graph::Node* node) {
    return keep_count_in_range(&graph::node_data<Node_Force_Vorticles>(node)->vorticles_count, 1, 512,
                               "Force: Vorticles", "vorticle count");
}

bool validate_node_force_noise(graph::Node* node) {
    return keep_count_in_range(&graph::node_data<Node_Force_Noise>(node)->octaves, 1, 8, "Force: Noise", "octaves");
}

bool register_node_force_point(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Force_Point, point_parameters);
    kind.vtable = {.update = &node_force_point_update, .get_parameters = &node_force_point_get_parameters};
    return register_table_kind(registry, kind);
}

bool register_node_force_line(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Force_Line, line_parameters);
    kind.vtable = {.update = &node_force_line_update, .get_parameters = &node_force_line_get_parameters};
    return register_table_kind(registry, kind);
}

bool register_node_force_toroidal(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Force_Toroidal, toroidal_parameters);
    kind.vtable = {.update = &node_force_toroidal_update, .get_parameters = &node_force_toroidal_get_parameters};
    return register_table_kind(registry, kind);
}

bool register_node_force_vorticles(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Force_Vorticles, vorticles_parameters);
    kind.vtable = {.update = &node_force_vorticles_update, .get_parameters = &node_force_vorticles_get_parameters};
    return register_table_kind(registry, kind);
}

bool register_node_force_noise(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Force_Noise, noise_parameters);
    kind.vtable = {.update = &node_force_noise_update, .get_parameters = &node_force_noise_get_parameters};
    return register_table_kind(registry, kind);
}

bool register_node_force_vector_field(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Force_Vector_Field, vector_field_parameters);
    kind.vtable = {.delete_ = &node_force_vector_field_delete,
                   .update = &node_force_vector_field_update,
                   .get_parameters = &node_force_vector_field_get_parameters,
                   .read_metadata = &node_force_vector_field_read_metadata,
                   .write_metadata = &node_force_vector_field_write_metadata};
    return register_table_kind(registry, kind);
}

}  // namespace nodes
