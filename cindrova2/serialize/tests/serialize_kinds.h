#pragma once
// Node kinds for the serialisation tests: the registry's modulator and colour
// kinds, plus small kinds of our own with one parameter of every stored
// type, a curve, metadata of their own and labelled pins.
#include <string>
#include <vector>

#include "base/log.h"
#include "graph/automation.h"
#include "graph/evaluate.h"
#include "graph/kinds.h"
#include "graph/parameter.h"

namespace serialize_test {

using namespace graph;

enum class Probe_Mode : u8 { First = 0, Second = 1, Constant = 7 };
BASE_REFLECT_DECLARE(Probe_Mode);

struct Node_Probe {
    Node node;
    f64 amount;            // 0 .. 10, soft
    Integer count;         // 1 .. 16, a count
    bool flag;
    bool toggles[3];
    Probe_Mode mode;
    std::string text;
    Color_Rgb color;
    f64 hard;              // 0 .. 1, clamped both ways
    std::array<f64, 2> pair;
    int update_calls;
};
BASE_REFLECT_DECLARE(Node_Probe);
enum Probe_Param : i64 { PR_AMOUNT, PR_COUNT, PR_FLAG, PR_TOGGLES, PR_MODE, PR_TEXT, PR_COLOR, PR_HARD, PR_PAIR, PR_COUNT_ALL };

// Keeps a key list of its own in its metadata through the handler's write_keys.
struct Node_Keyed {
    Node node;
    f64 gain;
    curve::Key_Array own_keys;
};
BASE_REFLECT_DECLARE(Node_Keyed);

// Stand-ins for kinds of the application that the old-name tables address.
struct Camera_Exposed {
    std::array<f64, 3> position;
    f64 yaw, pitch, roll, field_of_view, orthographic_width;
    i64 projection;
};
BASE_REFLECT_DECLARE(Camera_Exposed);
struct Node_Camera {
    Node node;
    Camera_Exposed exposed;
    f64 distance;
    std::array<f64, 3> forward, right, up;
    std::array<f64, 2> display_resolution;
};
BASE_REFLECT_DECLARE(Node_Camera);

struct Volume_Modulation {
    f64 density;
    f64 heat;
};
BASE_REFLECT_DECLARE(Volume_Modulation);
struct Node_Volume {
    Node node;
    Volume_Modulation modulations[2];
};
BASE_REFLECT_DECLARE(Node_Volume);

// A kind with exactly three parameters and nothing else.
struct Node_Triple {
    Node node;
    f64 a, b, c;
};
BASE_REFLECT_DECLARE(Node_Triple);

// Stand-ins for the scene kinds that the project model asks about by name.
struct Sim_Advanced {
    f64 temperature_cooling;
    f64 smoke_dissipation_rate;
};
BASE_REFLECT_DECLARE(Sim_Advanced);
struct Sim_Projection {
    Integer sor_iterations;
    f64 smooth_omega, solve_omega, sor_omega;
};
BASE_REFLECT_DECLARE(Sim_Projection);
struct Node_Simulation {
    Node node;
    f64 timestep;
    bool adv_mode;
    f64 master_flame;
    f64 master_smoke_dissipation;
    Sim_Advanced adv_parameters;
    Sim_Projection projection_controls;
    std::array<f64, 3> advection_offset;
    f64 voxel_size;
};
BASE_REFLECT_DECLARE(Node_Simulation);
struct Node_Collider {
    Node node;
    bool collider_active;
    bool do_collisions;
    f64 velocity_transfer;
};
BASE_REFLECT_DECLARE(Node_Collider);
struct Node_Render {
    Node node;
    f64 exposure;
};
BASE_REFLECT_DECLARE(Node_Render);
// Parameters whose labels do and do not name a seed.
struct Node_Seeded {
    Node node;
    f64 seed, noise_seed, seeds, reseed, pinned_seed;
};
BASE_REFLECT_DECLARE(Node_Seeded);

struct World {
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    template <class T> T* add() {
        T* n = new_node<T>(&registry);
        if (n) add_node_without_selecting(root, &n->node);
        return n;
    }

    Registry registry;
    Modulator_Kind_Infos infos;
    Context* root = nullptr;
    bool registered = false;
    std::vector<Parameter_Info> probe_params, triple_params, keyed_params, camera_params, volume_params;
    std::vector<Pin_Info> probe_inputs, probe_outputs;
    Node_Info probe, triple, keyed, camera, volume, simulation, collider, render, seeded;
    std::vector<Parameter_Info> simulation_params, collider_params, render_params, seeded_params;
    std::vector<Pin_Info> camera_outputs, render_inputs, sim_inputs;
};

struct Log_Capture {
    Log_Capture();
    ~Log_Capture();
    bool contains(std::string_view text) const;
    std::vector<std::string> lines;
    base::Logger previous;
};

}  // namespace serialize_test
