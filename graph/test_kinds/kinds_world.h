#pragma once
// The node kinds the tests of the graph and of what stores graphs register,
// declared through the reflection layer like the application's kinds, and a
// world that registers the sets a test asks for. Every kind is declared once;
// a test picks the sets whose kinds it uses, so that counts and lists over the
// registry stay those of the set.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "graph/automation.h"
#include "graph/evaluate.h"
#include "graph/graph.h"
#include "graph/kinds.h"
#include "graph/modulation.h"
#include "graph/node_colors.h"
#include "graph/node_modulators.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "graph/subgraph.h"

namespace test_world {

using namespace graph;

// ---------------------------------------------------------------------------
// Test kinds: a modulator with one parameter of every described shape,
// seven small modulators beside it, and plain scene kinds.

enum class Test_Waveform : u8 { Sine, Square, Triangle };
enum class Mode : u8 { First_Mode, Second_Mode, Third_Mode, Fourth_Mode };
enum class Wide_Mode : i32 { Low = 0, High = 1 };
BASE_REFLECT_DECLARE(Test_Waveform);
BASE_REFLECT_DECLARE(Mode);
BASE_REFLECT_DECLARE(Wide_Mode);

struct Exposed {
    f64 position[3];
    f64 gain;
};
struct Modulation {
    f64 noise_size;
    f64 noise_gain;
};
BASE_REFLECT_DECLARE(Exposed);
BASE_REFLECT_DECLARE(Modulation);

struct Node_Test_Oscillator {
    Node node;
    Test_Waveform waveforms[3];
    f64 frequency;
    Integer count;
    bool enabled;
    Mode mode;
    std::array<std::array<f64, 3>, 2> ins;
    Color_Rgb color;
    Color_Rgba tint;
    std::string name;
    Exposed exposed;
    Modulation modulations[4];
    Mode mask_refs[3][2];
    Min_Max_Float range;
    Image_Dimensions dims;
    std::array<Integer, 3> cells;
    bool toggles[3];
    f64 signed_value;
    f64 squared;
    Wide_Mode wide;
    std::array<Integer, 4> quad;
    Color_Rgba_Gradient gradient;
    f64 plain4[4];
    // run-time state, not described
    i32 update_count;
};
BASE_REFLECT_DECLARE(Node_Test_Oscillator);

// Parameter ids of Node_Test_Oscillator, in descriptor order.
enum Osc : i64 {
    P_WAVEFORM2, P_FREQUENCY, P_COUNT, P_ENABLED, P_MODE, P_INS1, P_COLOR, P_TINT, P_NAME, P_EXPOSED_POSITION,
    P_NOISE_GAIN3, P_MASK_REF, P_RANGE, P_DIMS, P_CELLS, P_TOGGLES, P_SIGNED, P_SQUARED, P_WIDE, P_QUAD, P_GRADIENT,
    P_PLAIN4, OSC_PARAMETER_COUNT
};

// Seven more test modulators, each with one parameter "value". Their
// labels say "Test" so that they never pose as the registry's own modulators.
#define TEST_MOD_KIND(NAME)       \
    struct NAME {                 \
        Node node;                \
        f64 value;                \
    };                            \
    BASE_REFLECT_DECLARE(NAME);
TEST_MOD_KIND(Node_Mod_Constant)
TEST_MOD_KIND(Node_Mod_ADSR)
TEST_MOD_KIND(Node_Mod_Cycle)
TEST_MOD_KIND(Node_Mod_Combine)
TEST_MOD_KIND(Node_Mod_Math)
TEST_MOD_KIND(Node_Mod_Time_Shift)
TEST_MOD_KIND(Node_Mod_MIDI)
#undef TEST_MOD_KIND

// Adds a curve in init and checks in update that it was filled.
struct Node_Burst {
    Node node;
    f64 size;
    f64 speed;
    i32 update_calls;
    bool curve_filled_at_update;
};
BASE_REFLECT_DECLARE(Node_Burst);

struct Node_Subgraph {
    Node node;
    Integer subgraph_sentinel;
    Subgraph_Part sub;
    f64 gain;
};
BASE_REFLECT_DECLARE(Node_Subgraph);

// A kind whose parameter key names nothing (never registered by the world).
struct Node_Broken {
    Node node;
    f64 value;
};
BASE_REFLECT_DECLARE(Node_Broken);

// A kind with a parameter named "previous_*" (never registered by the world).
struct Node_Prev {
    Node node;
    f64 previous_value;
};
BASE_REFLECT_DECLARE(Node_Prev);

// ---------------------------------------------------------------------------
// Scene kinds under the application's kind names, with the fields that the
// project model and the old-name tables address by name. The Simulation and
// Collider kinds belong to both the test-modulator and the stored sets.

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
    Mode previous_mode;
};
BASE_REFLECT_DECLARE(Node_Simulation);

struct Node_Collider {
    Node node;
    bool collider_active;
    bool do_collisions;
    f64 velocity_transfer;
    f64 radius;
};
BASE_REFLECT_DECLARE(Node_Collider);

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

struct Node_Render {
    Node node;
    f64 exposure;
};
BASE_REFLECT_DECLARE(Node_Render);

// ---------------------------------------------------------------------------
// Kinds for storing: one parameter of every stored type, a curve, metadata of
// their own.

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

// A kind with exactly three parameters and nothing else.
struct Node_Triple {
    Node node;
    f64 a, b, c;
};
BASE_REFLECT_DECLARE(Node_Triple);

// Parameters whose labels do and do not name a seed.
struct Node_Seeded {
    Node node;
    f64 seed, noise_seed, seeds, reseed, pinned_seed;
};
BASE_REFLECT_DECLARE(Node_Seeded);

// ---------------------------------------------------------------------------
// A plain kind with one parameter of each shape a modulator can drive.

enum class Target_Mode : u8 { First, Second, Third, Fourth };
BASE_REFLECT_DECLARE(Target_Mode);

struct Node_Target {
    Node node;
    f64 amount;            // 0 .. 10
    f64 plain4[4];         // 0 .. 1
    Color_Rgba tint;
    Color_Rgb color;
    bool flag;
    Target_Mode mode;
    f64 extra;             // listed only while show_extra is set
    f64 hidden;            // listed with the "#hidden" marker
    f64 squared;           // 0 .. 10, exponent 2
    bool show_extra;       // run-time switch, not a parameter
    int update_calls;
};
BASE_REFLECT_DECLARE(Node_Target);

enum Target_Param : i64 { T_AMOUNT, T_PLAIN4, T_TINT, T_COLOR, T_FLAG, T_MODE, T_EXTRA, T_HIDDEN, T_SQUARED };

// ---------------------------------------------------------------------------

// The sets of kinds a world registers.
enum Kind_Set : u32 {
    // Node_Test_Oscillator, the seven test modulators, Simulation,
    // Collider, Burst and Subgraph; the root graph is the registry's.
    STAND_IN_KINDS = 1,
    // The registry's own modulator and colour kinds.
    MODULATOR_KINDS = 2,
    // Node_Target.
    TARGET_KIND = 4,
    // Probe, Triple, Keyed, Camera, Volume, Simulation, Collider, Render, Seeded.
    STORED_KINDS = 8,
};

// All infos live here; a world per test, so registrations never leak between tests.
struct World {
    explicit World(u32 kind_sets);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Makes and adds a node of the kind to the root graph.
    template <class T> T* add() {
        T* n = new_node<T>(&registry);
        if (n) add_node_without_selecting(root, &n->node);
        return n;
    }

    Registry registry;
    Context* root = nullptr;
    bool registered = false;  // every registration succeeded

    // STAND_IN_KINDS
    std::vector<Parameter_Info> osc_params, burst_params, subgraph_params;
    std::vector<std::vector<Parameter_Info>> mod_params;
    std::vector<Pin_Info> osc_inputs, osc_outputs, mod_outputs, combine_inputs, burst_inputs;
    Node_Info osc, burst, subgraph;
    std::vector<Node_Info> mods;  // Constant, ADSR, Cycle, Combine, Math, Time Shift, MIDI
    std::vector<Type_Id> modulator_types;
    // STAND_IN_KINDS and STORED_KINDS
    std::vector<Parameter_Info> simulation_params, collider_params;
    std::vector<Pin_Info> sim_inputs, sim_outputs, collider_outputs;
    Node_Info simulation, collider;
    // MODULATOR_KINDS
    Modulator_Kind_Infos infos;
    // TARGET_KIND
    std::vector<Parameter_Info> target_params;
    std::vector<Pin_Info> target_inputs;
    Node_Info target;
    // STORED_KINDS
    std::vector<Parameter_Info> probe_params, triple_params, keyed_params, camera_params, volume_params, render_params,
        seeded_params;
    std::vector<Pin_Info> probe_inputs, probe_outputs, camera_outputs, render_inputs;
    Node_Info probe, triple, keyed, camera, volume, render, seeded;
    // A kind a test registers itself; kept here so that it outlives the nodes.
    std::vector<Parameter_Info> extra_params;
    std::vector<Pin_Info> extra_outputs;
    Node_Info extra;

    static World* current;

private:
    void add_stand_in_kinds();
    void add_target_kind();
    void add_stored_kinds();
    void add_simulation_and_collider();
};

// Links a modulator's first output to the parameter pin of `id`, making the pin.
void link_to_parameter(Node* modulator, Node* node, i64 id);
// Links a node's first output to input pin `input` of another node.
void link_to_input(Node* from, Node* to, size_t input);

// Collects log lines of a scope.
struct Log_Capture {
    Log_Capture();
    ~Log_Capture();
    Log_Capture(const Log_Capture&) = delete;
    Log_Capture& operator=(const Log_Capture&) = delete;
    bool contains(std::string_view text) const;
    std::vector<std::string> lines;
    base::Logger previous;
};

}  // namespace test_world
