#pragma once
// Records that the simulation set-up fills and the GPU passes read: shape
// operations, forces, the projection recipe, particle settings and lights.
// Distance_Op and Force are GPU formats (raw arrays in storage buffers).
#include <cstdint>
#include <cstddef>

namespace cindrova_simulator {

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

enum class Main_Rendering_Mode : uint8_t { Volumetric = 0, Volumetric_Inject = 1, Particles_Experimental = 2, Hybrid_Experimental = 3 };
enum class Particles_Trail_Type : uint8_t { Follow = 0, Sphere = 1 };

struct Particles_Data {
    Main_Rendering_Mode main_rendering_mode = Main_Rendering_Mode::Volumetric;
    bool has_particles = false;
    bool part_HQ_rendering = false;
    float part_display_scale = 0;
    float part_simulation_connected = 0;
    int64_t part_trail_group = 0;
    int64_t part_trail_folding = 0;
    float part_trail_color_attenuation = 0;
    float part_trail_sphere_radius = 0;
    float part_trail_sphere_stretch = 0;
    float part_trail_inertia = 0;
    float part_trail_inverted_ramp = 0;
    Particles_Trail_Type part_trail_type = Particles_Trail_Type::Follow;
};

// The per-emitter particle settings of the set-up. Its fields belong to the
// particle emitter set-up and are added there.
struct Particles_Emitter_Data {
    int64_t reserved = 0;
};

// Lights (all f32; angles in degrees, colours RGB).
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

}  // namespace cindrova_simulator
