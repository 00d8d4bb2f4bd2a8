#pragma once
// The six force node kinds: "Force: Point", "Force: Line", "Force: Toroidal",
// "Force: Vorticles", "Force: Noise" and "Force: Vector Field". They hold the
// parameters the simulation set-up turns into GPU force records, list them
// tab by tab and place themselves with the movable transform; the vector
// field kind also owns the vectors loaded from its file.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "cindrova2/nodes/node_movable_fields.h"
#include "cindrova2/nodes/node_enums.h"
#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/simulator/enums_simulation.h"
#include "graph/graph.h"

namespace nodes {

// Whether a force acts on the volume, the particles or both.

// Field groups the force records share, written once.
#define NODES_FORCE_FALLOFF_FIELDS                   \
    cindrova_simulator::Falloff_Type falloff_type{}; \
    bool falloff_inverse = false;                    \
    f64 falloff_percent = 0;                         \
    f64 falloff_distance = 0;                        \
    f64 falloff_start = 0;                           \
    f64 falloff_exponent = 0;
#define NODES_FORCE_CHAOS_FIELDS \
    f64 chaos_scale = 0;         \
    f64 chaos_speed = 0;         \
    f64 chaos_intensity = 0;     \
    f64 chaos_seed = 0;
#define NODES_FORCE_MASKING_FIELDS             \
    f64 weighting_velocity = 0;                \
    f64 weighting_temperature = 0;             \
    f64 weighting_smoke = 0;                   \
    f64 weighting_constant = 0;                \
    graph::Min_Max_Float temperature_range;    \
    graph::Min_Max_Float smoke_range;
#define NODES_FORCE_GIZMO_HEAD_FIELDS                                 \
    bool visual_enable = false;                                       \
    cindrova_simulator::Vector_Grid_Vis_Mode visual_mode{};           \
    cindrova_simulator::Vector_Grid_Vis_Arrow_Type visual_arrow_type{}; \
    cindrova_simulator::Vector_Grid_Vis_Arrow_Color visual_arrow_color{}; \
    f64 visual_arrow_thiccness = 0;                                   \
    f64 visual_density = 0;
#define NODES_FORCE_GIZMO_TAIL_FIELDS                 \
    f64 visual_min_size = 0;                          \
    f64 visual_size = 0;                              \
    f64 visual_offset_x = 0;                          \
    f64 visual_offset_y = 0;                          \
    f64 visual_offset_z = 0;                          \
    bool visual_heatmap = false;                      \
    cindrova_simulator::Vector_Grid_Vis_Axis visual_axis{}; \
    bool visual_limit = false;
#define NODES_FORCE_GIZMO_FIELDS      \
    NODES_FORCE_GIZMO_HEAD_FIELDS     \
    f64 visual_voxels_per_arrow = 0;  \
    NODES_FORCE_GIZMO_TAIL_FIELDS
#define NODES_FORCE_HEADER_FIELDS \
    bool force_active = false;    \
    bool tether_shape = false;    \
    Volume_Particle_Mode mode{};
// Line and Toroidal: the header, the transform, the strengths and the falloff.
#define NODES_FORCE_AXIAL_HEAD_FIELDS \
    NODES_FORCE_HEADER_FIELDS         \
    NODES_MOVABLE_ROTATING_FIELDS     \
    f64 push_strength = 0;            \
    f64 twist_strength = 0;           \
    f64 repel_strength = 0;           \
    f64 divergence_rate = 0;          \
    NODES_FORCE_FALLOFF_FIELDS
// Point, Line and Toroidal end alike.
#define NODES_FORCE_SHAPED_TAIL_FIELDS \
    NODES_FORCE_CHAOS_FIELDS           \
    NODES_FORCE_MASKING_FIELDS         \
    bool show_mask = false;            \
    NODES_FORCE_GIZMO_FIELDS           \
    Node_Transform transform;          \
    graph::Input_Pin* control_pin = nullptr;

struct Node_Force_Point {
    graph::Node node;
    NODES_FORCE_HEADER_FIELDS
    std::array<f64, 3> position{};
    bool parent_control = false;
    std::array<f64, 3> position_offset{};
    std::array<bool, 3> position_inherit{};
    std::array<bool, 3> rotation_inherit{};
    std::array<bool, 3> scale_inherit{};
    f64 repel_strength = 0;
    f64 divergence_rate = 0;
    NODES_FORCE_FALLOFF_FIELDS
    NODES_FORCE_SHAPED_TAIL_FIELDS
};

struct Node_Force_Line {
    graph::Node node;
    NODES_FORCE_AXIAL_HEAD_FIELDS
    bool use_segment = false;
    f64 segment_length = 0;
    NODES_FORCE_SHAPED_TAIL_FIELDS
};

struct Node_Force_Toroidal {
    graph::Node node;
    NODES_FORCE_AXIAL_HEAD_FIELDS
    f64 radius = 0;
    NODES_FORCE_SHAPED_TAIL_FIELDS
};

struct Node_Force_Vorticles {
    graph::Node node;
    bool vorticles_active = false;
    Volume_Particle_Mode mode{};
    bool vorticles_view = false;
    NODES_MOVABLE_ROTATING_FIELDS
    graph::Integer vorticles_seed;
    graph::Integer vorticles_count;
    f64 vorticles_min_size = 0;
    f64 vorticles_max_size = 0;
    f64 vorticles_ramp = 0;
    f64 vorticles_min_velocity = 0;
    f64 vorticles_max_velocity = 0;
    f64 vorticles_min_push_velocity = 0;
    f64 vorticles_max_push_velocity = 0;
    f64 vorticles_min_life = 0;
    f64 vorticles_max_life = 0;
    f64 vorticles_advection = 0;
    f64 vorticles_damping = 0;
    cindrova_simulator::Vorticles_Position_Type vorticles_spawn_position_type{};
    std::array<f64, 3> vorticles_box_size{};
    f64 vorticles_sphere_radius = 0;
    f64 vorticles_line_length = 0;
    f64 vorticles_spiral_radius = 0;
    f64 vorticles_spiral_revolutions = 0;
    f64 vorticles_spiral_height = 0;
    f64 vorticles_spiral_pinching = 0;
    bool vorticles_surface = false;
    cindrova_simulator::Vorticles_Orientation_Type vorticles_spawn_rotation_type{};
    std::array<f64, 3> vorticles_orientation_const{};
    cindrova_simulator::Vorticles_Orientation_Axis vorticles_spawn_rotation_axis{};
    bool vorticles_invert_rotation_axis = false;
    bool vorticles_randomize_rotation_axis = false;
    std::array<f64, 3> vorticles_randomize_position{};
    f64 vorticles_randomize_orientation = 0;
    cindrova_simulator::Vorticles_Min_Max_Use vorticles_size_spreading{};
    NODES_FORCE_GIZMO_FIELDS
    Node_Transform transform;
    graph::Input_Pin* control_pin = nullptr;
};

struct Node_Force_Noise {
    graph::Node node;
    NODES_FORCE_HEADER_FIELDS
    NODES_MOVABLE_ROTATING_FIELDS
    f64 scale = 0;
    graph::Integer seed;
    graph::Integer octaves;
    f64 lacunarity = 0;
    f64 gain = 0;
    f64 amplitude = 0;
    std::array<f64, 3> bias{};
    f64 animation_speed = 0;
    bool curl_noise = false;
    NODES_FORCE_MASKING_FIELDS
    NODES_FORCE_GIZMO_FIELDS
    int64_t active_part = 0;  // the viewport handle being dragged, 0 none
    bool show_mask = false;
    Node_Transform transform;
    graph::Input_Pin* control_pin = nullptr;
};

// One loaded vector: x, y, z and a fourth component, as stored in files.
using Field_Vector = std::array<f32, 4>;

struct Node_Force_Vector_Field {
    graph::Node node;
    std::string filename;
    NODES_FORCE_HEADER_FIELDS
    NODES_MOVABLE_ROTATING_FIELDS
    f64 scale = 0;
    f64 strength = 0;
    std::array<f64, 3> size{};
    std::array<graph::Integer, 3> num{};
    std::array<f64, 3> min_bounds{};
    std::array<f64, 3> max_bounds{};
    std::vector<Field_Vector> vectors;  // num.x * num.y * num.z of them
    int64_t vectors_hash = 0;           // FNV-1a-64 of the vectors' bytes
    f64 max_magnitude = 0;
    NODES_FORCE_CHAOS_FIELDS
    NODES_FORCE_MASKING_FIELDS
    NODES_FORCE_GIZMO_HEAD_FIELDS
    NODES_FORCE_GIZMO_TAIL_FIELDS
    int64_t active_part = 0;  // the viewport handle being dragged, 0 none
    bool show_mask = false;
    Node_Transform transform;
    graph::Input_Pin* control_pin = nullptr;
};

BASE_REFLECT_DECLARE(Node_Force_Point);
BASE_REFLECT_DECLARE(Node_Force_Line);
BASE_REFLECT_DECLARE(Node_Force_Toroidal);
BASE_REFLECT_DECLARE(Node_Force_Vorticles);
BASE_REFLECT_DECLARE(Node_Force_Noise);
BASE_REFLECT_DECLARE(Node_Force_Vector_Field);

// The kinds' operations.
void node_force_point_update(graph::Node* node);
void node_force_line_update(graph::Node* node);
void node_force_toroidal_update(graph::Node* node);
void node_force_vorticles_update(graph::Node* node);
void node_force_noise_update(graph::Node* node);
void node_force_vector_field_update(graph::Node* node);
void node_force_point_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_force_line_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_force_toroidal_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_force_vorticles_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_force_noise_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_force_vector_field_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_force_vector_field_delete(graph::Node* node);
void node_force_vector_field_read_metadata(graph::Node* node, graph::Metadata_Handler* handler);
void node_force_vector_field_write_metadata(graph::Node* node, graph::Metadata_Handler* handler);

// The gizmo rows of a "Visual" tab: "visual_enable" and, while it is set,
// the rows of the visual mode (persistent_gizmo first where the kind has it).
void append_gizmo_rows(bool visual_enable, bool with_persistent_gizmo, cindrova_simulator::Vector_Grid_Vis_Mode mode,
                       std::vector<std::string>* result);

// Hands a loaded field to the node: the file name, the grid size, the
// file's bounds and the vectors, with their hash and largest length.
void set_vector_field(Node_Force_Vector_Field* field, std::string_view filename, const std::array<int64_t, 3>& num,
                      const std::array<f64, 3>& min_bounds, const std::array<f64, 3>& max_bounds,
                      std::vector<Field_Vector> vectors);

// Loaded vectors must fill the grid: num.x * num.y * num.z of them, each
// count a whole number of at least 1. A field that does not (as read from a
// damaged project) is reset to "nothing loaded": no vectors, no file name,
// the grid size and bounds at their defaults, hash and magnitude 0; the
// reset is logged. An empty field is valid. Answers true when nothing had
// to change. The project reader calls it once a node's parameters and
// metadata are read; the update calls it every frame, before the set-up.
bool validate_node_force_vector_field(graph::Node* node);

// Keep the vorticle count (which sizes the vorticle buffer) within 1..512
// and the noise octaves (a loop count) within 1..8, logged. Answer true when
// nothing had to change; the reader calls them once a node is read, the
// updates every frame.
bool validate_node_force_vorticles(graph::Node* node);
bool validate_node_force_noise(graph::Node* node);

}  // namespace nodes
