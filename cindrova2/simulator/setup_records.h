#pragma once
// Records that the simulation set-up fills and the GPU passes read: shape
// operations, forces, the projection recipe, particle settings and lights.
// Distance_Op and Force are GPU formats (raw arrays in storage buffers).
#include <cstdint>
#include <cstddef>
#include <memory_resource>
#include <span>

#include "base/reflect.h"

namespace cindrova_simulator {

// A setting the nodes edit in percent (and the records keep so), as the
// fraction a program reads.
inline float percent_to_fraction(float percent) { return float(double(percent) * 0.01); }

// One operation of a shape program (112 bytes, 4-byte alignment).
struct Distance_Op {
    float rot[4];            // quaternion x, y, z, w
    float pos[3];
    float scale;
    float previous_rot[4];
    float previous_pos[3];
    float previous_scale;
    int32_t type;
    float params[7];         // some slots hold integer bit patterns
    int32_t _[2];
    int32_t particles_info;
    uint32_t is_moving;      // b32
};
static_assert(sizeof(Distance_Op) == 112);
static_assert(offsetof(Distance_Op, type) == 64 && offsetof(Distance_Op, params) == 68);
static_assert(offsetof(Distance_Op, particles_info) == 104 && offsetof(Distance_Op, is_moving) == 108);

// One force (144 bytes, 4-byte alignment).
struct Force {
    float rot[4];
    float pos[3];
    float scale;
    int32_t type;
    float params[12];
    float chaos_params[7];
    uint32_t weighting_params[4];   // each two half floats, the first in the low 16 bits
    int32_t start_shapes;
    int32_t num_shapes;
    uint32_t curl_noise;            // b32
    uint32_t should_display;        // b32
};
static_assert(sizeof(Force) == 144);
static_assert(offsetof(Force, params) == 36 && offsetof(Force, chaos_params) == 84);
static_assert(offsetof(Force, weighting_params) == 112 && offsetof(Force, start_shapes) == 128);

enum class Projection_Iteration_Type : uint8_t { Corner = 0, Vertex = 1 };

// One step of a projection-recipe block.
struct Multigrid_Node {
    int64_t level = 0;
    Projection_Iteration_Type type = Projection_Iteration_Type::Corner;
    int64_t iterations = 0;
    double weight = 0;
};
// Frees a projection recipe: each block, then the list, both from the
// allocator they were made with.
void free_projection_recipe(std::span<std::span<Multigrid_Node>> recipe, std::pmr::memory_resource* allocator);

enum class Main_Rendering_Mode : uint8_t { Volumetric = 0, Volumetric_Inject = 1, Particles_Experimental = 2, Hybrid_Experimental = 3 };
enum class Particles_Trail_Type : uint8_t { Follow = 0, Sphere = 1 };

struct Particles_Data {
    Main_Rendering_Mode main_rendering_mode = Main_Rendering_Mode::Volumetric;
    bool has_particles = false;
    bool part_HQ_rendering = false;
    float part_display_scale = 1;   // a factor over every emitter's display size
    float part_simulation_connected = 0;
    int64_t part_trail_group = 0;
    int64_t part_trail_folding = 0;
    float part_trail_color_attenuation = 0;
    float part_trail_sphere_radius = 0;   // fraction
    float part_trail_sphere_stretch = 0;  // fraction
    float part_trail_inertia = 0;         // fraction
    float part_trail_inverted_ramp = 0;
    Particles_Trail_Type part_trail_type = Particles_Trail_Type::Follow;
};

// Particle enumerations whose values the GPU particle passes read.
enum class Particle_Type : uint8_t { Lit = 0, Emissive = 1 };
enum class Particle_Blend_Type : uint8_t { Translucent = 0, Additive = 1, Translucent_Additive = 2 };
enum class Particle_Render_Type : uint8_t {
    Camera_Aligned = 0, Camera_Aligned_Fixed_Size = 1, Velocity_Aligned = 2, Velocity_Aligned_Fixed_Size = 3,
};
// The shape particles are emitted from; its values are in enums_render.h.
enum class Particle_Emission_Type : uint8_t;

// 256 linear colours (red, green, blue, alpha) sampled from a colour gradient.
struct Color_Gradient_Data {
    float colors[256][4] = {};
};

// The settings of one particle emitter and emission shape, filled by the
// emitter set-up every frame. Angles are radians unless marked degrees.
// Fields typed uint8_t hold the value of the enumeration named beside them.
struct Particles_Emitter_Data {
    float position[3] = {};
    float rotation[3] = {};                 // degrees
    float previous_position[3] = {};
    float previous_rotation[3] = {};        // degrees
    float penultimate_position[3] = {};
    float penultimate_rotation[3] = {};     // degrees
    float rotation_q[4] = {};
    float previous_rotation_q[4] = {};
    float penultimate_rotation_q[4] = {};
    bool has_initial_color_gradient = false;
    bool has_color_over_life_gradient = false;
    Color_Gradient_Data initial_color_gradient_data;
    Color_Gradient_Data color_over_life_gradient_data;
    float part_emission_rate = 0;
    bool part_emitter_active = false;
    float part_emission_burst_size = 0;
    bool part_emitter_burst = false;
    Particle_Blend_Type part_blend_type = Particle_Blend_Type::Translucent;
    Particle_Type part_type = Particle_Type::Lit;
    Particle_Emission_Type part_emission_type{};  // Point
    int64_t part_polygons_model_index = 0;
    int64_t part_polygons_emission_mask = 0;
    uint8_t part_emission_style = 0;                 // Particle_Emission_Style
    uint8_t part_emission_cond = 0;                  // Particle_Emission_Condition
    float part_emission_density = 0;                 // percent
    int32_t part_style_entangled_count = 0;
    int32_t part_style_clumped_count = 0;
    float part_style_clumped_size = 0;  // percent
    float part_emission_cluster_size = 0;
    float particles_min_size = 0;
    float particles_max_size = 0;
    float particles_min_mass = 0;
    float particles_max_mass = 0;
    float particles_min_physics = 0;
    float particles_max_physics = 0;
    float particles_min_lifetime = 0;
    float particles_max_lifetime = 0;
    uint8_t particles_initial_color_type = 0;        // Particle_Initial_Color_Type
    uint8_t particles_initial_temperature_type = 0;  // Particle_Initial_Temperature_Type
    uint8_t particles_color_filter_type = 0;         // Particle_Color_Filter_Type
    double part_emission_velocity_ref = 0;
    float part_emission_box_size[3] = {};
    float part_emission_box_bevel = 0;
    float part_emission_sphere_radius = 0;
    float part_emission_ellipsoid_size[3] = {};
    float part_emission_cylinder_height = 0;
    float part_emission_cylinder_radius = 0;
    float part_emission_tube_thickness = 0;
    float part_emission_spiral_radius = 0;
    float part_emission_torus_minor_radius = 0;
    float part_emission_torus_major_radius = 0;
    float part_emission_spiral_revolutions = 0;
    float part_emission_spiral_height = 0;
    float part_emission_spiral_pinching = 0;  // fraction
    bool part_emission_surface = false;
    float part_emission_jitter = 0;
    int32_t part_trail_group = 0;
    int32_t part_trail_folding = 0;
    uint8_t part_initial_velocity_type = 0;          // Particles_Initial_Velocity_Type
    float part_cone_direction[3] = {};
    float pos_force_offset[3] = {};
    float part_min_speed[3] = {};
    float part_max_speed[3] = {};
    bool part_extreme_speed = false;
    bool part_cone_inherited = false;
    float part_cone_spread = 0;
    float part_cone_filled = 0;    // fraction
    float part_cone_rounding = 0;  // fraction
    float part_emit_min = 0;
    float part_emit_max = 0;
    float part_speed_scale = 0;
    float part_inject_smoke = 0;   // fraction
    float part_inject_flames = 0;  // fraction
    int32_t part_inject_temperature_ramp = 0;
    float part_inject_temperature_min = 0;
    float part_inject_temperature_max = 0;
    float part_inject_fuel = 0;             // fraction
    float part_inject_velocity = 0;         // fraction
    float particles_velocity_transfer = 0;  // fraction
    float part_colliders_repulsion_distance = 0;
    float part_colliders_repulsion_intensity = 0;  // fraction
    float particles_force_rnd_coherent = 0;        // fraction
    float particles_bounciness_min = 0;            // fraction
    float particles_bounciness_max = 0;            // fraction
    float particles_friction_min = 0;              // fraction
    float particles_friction_max = 0;              // fraction
    float particles_occlusion = 0;                 // fraction
    bool particles_color_filter_flip = false;
    float particles_filter_min = 0;
    float particles_filter_max = 0;
    float particles_initial_color[4] = {};
    float particles_modulation_color[4] = {};
    float part_display_scale = 0;     // fraction
    float particles_color_boost = 0;  // percent
    float particles_alpha = 0;        // percent
    float particles_alpha_att = 0;    // percent
    float particles_color_att = 0;    // percent
    int32_t particles_size_curve = 0;
    float particles_time_rnd = 0;  // percent
    float particles_cycle_duration = 0;
    float particles_max_speed = 0;
    float particles_noise_frequency = 0;
    float particles_noise_speed = 0;
    float particles_fading_rate = 0;         // percent
    float part_smoke_fading_rate = 0;        // percent
    float part_flames_fading_rate = 0;       // percent
    float part_temperature_fading_rate = 0;  // percent
    float part_fuel_fading_rate = 0;         // percent
    float part_velocity_fading_rate = 0;     // percent
    float part_bounce_randomization = 0;     // percent
    float part_tightness = 0;                // percent
    float part_gravity_intensity = 0;
    float part_velocity_damping = 0;         // percent
    float particles_fading_probability = 0;  // percent
    float particles_velocity_scale = 0;      // percent
    Particle_Render_Type particles_render_type = Particle_Render_Type::Camera_Aligned;
    uint8_t particles_blur_type = 0;                 // Particle_Blur_Type
    float particles_velocity_limit = 0;
    float particles_sharpness = 0;  // percent
    float particles_roundness = 0;  // percent
    bool part_emission_frozen = false;
    bool part_injection = false;
    uint8_t part_bound_type = 0;                     // Particle_OOB_Type
    uint8_t part_ground_type = 0;                    // Particle_OOB_Type
    bool part_render = false;
    bool part_inject_light = false;
    bool part_inject_occlusion = false;
    float part_unfreeze_min_simulation_force = 0;
    float part_unfreeze_min_particles_force = 0;
    bool part_unfreeze_with_collision = false;
    bool part_unfreeze_with_mask = false;
    bool part_pause_until_unfreeze = false;
    int32_t part_curve_fade = 0;
    int32_t seed = 0;
    int32_t flags = 0;
    int32_t start_shape = 0;
    int32_t num_shapes = 0;
};

// Lights (all f32; angles in degrees, colours RGB; inherit_sun, shadowing and
// inherit_sky are fractions, the node's percentages / 100).
struct Point_Light_Data { float position[3]; float intensity; float bulb_size; float color[3]; };
struct Directional_Light_Data { float azimuth; float elevation; float intensity; float color[3]; float inherit_sun; };
struct Ambient_Light_Data { float light_intensity; float color[3]; float shadowing; float occlusion_color[3]; float inherit_sky; };
struct Spot_Light_Data {
    float position[3]; float azimuth; float elevation; float cone_angle; float penumbra_ramp; float penumbra_angle;
    float intensity; float bulb_size; float color[3];
};

// Tag 1 point, 2 directional, 3 ambient, 4 spot; 0 no value.
struct Light_Data {
    uint32_t tag = 0;
    union {
        Point_Light_Data point;
        Directional_Light_Data directional;
        Ambient_Light_Data ambient;
        Spot_Light_Data spot = {};
    };
};

// Imported geometry; defined by the asset import.
struct Asset;
struct Model;

// Declared for the reflection layer in records_reflect.cpp.
BASE_REFLECT_DECLARE(Distance_Op);
BASE_REFLECT_DECLARE(Force);
BASE_REFLECT_DECLARE(Particles_Data);
BASE_REFLECT_DECLARE(Color_Gradient_Data);
BASE_REFLECT_DECLARE(Particles_Emitter_Data);
BASE_REFLECT_DECLARE(Point_Light_Data);
BASE_REFLECT_DECLARE(Directional_Light_Data);
BASE_REFLECT_DECLARE(Ambient_Light_Data);
BASE_REFLECT_DECLARE(Spot_Light_Data);
BASE_REFLECT_DECLARE(Light_Data);
BASE_REFLECT_DECLARE(Model);
BASE_REFLECT_DECLARE(Asset);
BASE_REFLECT_DECLARE(Projection_Iteration_Type);
BASE_REFLECT_DECLARE(Main_Rendering_Mode);
BASE_REFLECT_DECLARE(Multigrid_Node);

}  // namespace cindrova_simulator
