#pragma once
// Small node kinds for the graph tests, declared through the reflection layer
// like the application's kinds, and a world that registers them.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "graph/automation.h"
#include "graph/graph.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "graph/subgraph.h"

namespace test_kinds {

using namespace graph;

enum class Waveform : u8 { Sine, Square, Triangle };
enum class Mode : u8 { First_Mode, Second_Mode, Third_Mode, Fourth_Mode };
enum class Wide_Mode : i32 { Low = 0, High = 1 };
BASE_REFLECT_DECLARE(Waveform);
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

struct Node_Oscillator {
    Node node;
    Waveform waveforms[3];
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
BASE_REFLECT_DECLARE(Node_Oscillator);

// Parameter ids of Node_Oscillator, in descriptor order.
enum Osc : i64 {
    P_WAVEFORM2, P_FREQUENCY, P_COUNT, P_ENABLED, P_MODE, P_INS1, P_COLOR, P_TINT, P_NAME, P_EXPOSED_POSITION,
    P_NOISE_GAIN3, P_MASK_REF, P_RANGE, P_DIMS, P_CELLS, P_TOGGLES, P_SIGNED, P_SQUARED, P_WIDE, P_QUAD, P_GRADIENT,
    P_PLAIN4, OSC_PARAMETER_COUNT
};

// Seven more modulator kinds, each with one parameter "value".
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

struct Node_Simulation {
    Node node;
    f64 timestep;
    Mode previous_mode;
};
BASE_REFLECT_DECLARE(Node_Simulation);

struct Node_Collider {
    Node node;
    f64 radius;
};
BASE_REFLECT_DECLARE(Node_Collider);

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

// A kind whose parameter key names nothing.
struct Node_Broken {
    Node node;
    f64 value;
};
BASE_REFLECT_DECLARE(Node_Broken);

// A kind with a parameter named "previous_*".
struct Node_Prev {
    Node node;
    f64 previous_value;
};
BASE_REFLECT_DECLARE(Node_Prev);

// All infos live here; a world per test, so registrations never leak between tests.
struct World {
    World();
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

    std::vector<Parameter_Info> osc_params, sim_params, collider_params, burst_params, subgraph_params;
    std::vector<std::vector<Parameter_Info>> mod_params;
    std::vector<Pin_Info> osc_inputs, osc_outputs, mod_outputs, combine_inputs, sim_inputs, sim_outputs, collider_outputs,
        burst_inputs;
    Node_Info osc, sim, collider, burst, subgraph;
    std::vector<Node_Info> mods;  // Constant, ADSR, Cycle, Combine, Math, Time Shift, MIDI
    std::vector<Type_Id> modulator_types;

    static World* current;
};

// Collects log lines of a scope.
struct Log_Capture {
    Log_Capture();
    ~Log_Capture();
    bool contains(const std::string& text) const;
    std::vector<std::string> lines;
    base::Logger previous;
};

}  // namespace test_kinds
