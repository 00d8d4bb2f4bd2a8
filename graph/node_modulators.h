#pragma once
// The modulator node kinds: records, enumerations and the builders of their
// information. A modulator's signal (modulator_output) is three f64, each
// nominally in [-1, 1]; the kinds do not clamp it, the consumer does.
//
// The kinds are used through their Node_Vtable only; the procedures below
// that are not builders are exported for the tests and the panels.
#include <array>
#include <string>
#include <vector>

#include "expr_lang/expr_lang.h"
#include "graph/graph.h"
#include "graph/modulation.h"
#include "graph/parameter.h"

namespace graph {

// ---------------------------------------------------------------------------
// "Mod: Oscillator"

enum class Waveform : u8 { None = 0, Sine = 1, Saw = 2, Pulse = 3, Noise = 4, Random_Saw = 5, Random_Pulse = 6, Random_Step = 7, Custom = 8 };
BASE_REFLECT_DECLARE(Waveform);

struct Node_Oscillator {
    Node node;
    std::array<Waveform, 3> waveforms;
    std::array<f64, 3> frequency;       // Hz
    std::array<f64, 3> phase;           // degrees
    std::array<f64, 3> base;            // percent
    std::array<f64, 3> amount;          // percent
    f64 attenuation;                    // percent
    curve::Key_Array custom_waveform_keys;  // the drawn waveform, owned
};
BASE_REFLECT_DECLARE(Node_Oscillator);

// ---------------------------------------------------------------------------
// "Mod: ADSR"

enum class Node_Adsr_State : i64 { None = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };
BASE_REFLECT_DECLARE(Node_Adsr_State);

// The time step of one envelope update, one frame at 60 frames per second.
constexpr f64 ADSR_TIME_STEP = 1.0 / 60.0;

struct Node_Adsr {
    Node node;
    bool prev_active;                   // `active` at the previous update
    f64 value;                          // the envelope's level in [0, 1]
    f64 elapsed;                        // seconds in the current state
    Node_Adsr_State state;
    bool active;                        // the trigger
    f64 release_value;                  // the level when the release began
    std::array<f64, 3> base;
    std::array<f64, 3> amount;
    f64 attack;
    f64 decay;
    f64 sustain;
    f64 release;
    std::array<f64, 3> slopes;          // attack, decay and release slope
};
BASE_REFLECT_DECLARE(Node_Adsr);

// ---------------------------------------------------------------------------
// "Mod: Cycle"

enum class Cycle_Mode : u8 { None = 0, Normal = 1, Inverted = 2 };
BASE_REFLECT_DECLARE(Cycle_Mode);

struct Node_Cycle {
    Node node;
    std::array<Cycle_Mode, 3> modes;
    std::array<f64, 3> frequency;
    std::array<f64, 3> phase;
};
BASE_REFLECT_DECLARE(Node_Cycle);

// ---------------------------------------------------------------------------
// "Mod: Constant"

enum class Constant_Node_Mode : u8 { Single_Component = 0, Unsigned_Single_Component = 1, Multi_Component = 2, Checkbox = 3 };
BASE_REFLECT_DECLARE(Constant_Node_Mode);

struct Node_Constant {
    Node node;
    Constant_Node_Mode mode;
    std::array<f64, 3> value;
    f64 value_single;
    f64 value_unsigned_single;
    bool value_checkbox;
};
BASE_REFLECT_DECLARE(Node_Constant);

// ---------------------------------------------------------------------------
// "Mod: Combine"

enum class Combine_Mode : u8 { Add = 0, Subtract = 1, Multiply = 2 };
BASE_REFLECT_DECLARE(Combine_Mode);

struct Node_Combine {
    Node node;
    Combine_Mode mode;
    f64 mix;                            // percent
};
BASE_REFLECT_DECLARE(Node_Combine);

// ---------------------------------------------------------------------------
// "Mod: Time Shift"

struct Node_Time_Shift {
    Node node;
    f64 offset;                         // seconds
    f64 scale;                          // percent
};
BASE_REFLECT_DECLARE(Node_Time_Shift);

// ---------------------------------------------------------------------------
// "Mod: Math"

struct Node_Math {
    Node node;
    std::array<std::array<f64, 3>, 3> ins;  // the sliders of inputs A, B and C
    std::array<std::string, 3> expressions; // one per output component, owned
};
BASE_REFLECT_DECLARE(Node_Math);

// What the variable lookup of a Math expression sees.
struct Node_Math_Context {
    Node* node = nullptr;
    i64 component = 0;                  // the expression under evaluation
    f64 time = 0;
};

// ---------------------------------------------------------------------------
// Builders of the kinds' information. Each copies its tables with
// clone_node_info; the pins that take a modulator signal accept the
// registry's compatible_types_modulator, so fill that list first.

Node_Info node_oscillator_info(Registry* registry);
Node_Info node_adsr_info(Registry* registry);
Node_Info node_cycle_info(Registry* registry);
Node_Info node_constant_info(Registry* registry);
Node_Info node_combine_info(Registry* registry);
Node_Info node_time_shift_info(Registry* registry);
Node_Info node_math_info(Registry* registry);

// The fractional part with the sign of x and x truncated toward zero.
f64 modulator_frac(f64 x);
// The oscillator's hash of a 32-bit integer, in (-1, 1].
f64 oscillator_rnd(i32 n);
// The raw waveform value g of the oscillator's component i at time t (before
// clamping, amount and base).
f64 oscillator_waveform(Node_Oscillator* osc, i64 component, f64 t);

// The lookup handed to the expression language by "Mod: Math" (lookup data:
// a Node_Math_Context).
expr_lang::Value node_math_lookup_variable(std::string_view name, void* context);
// Input k (0 A, 1 B, 2 C) of a Math node at a time: the raw sum of the
// modulators linked to its pin when there are any, else the slider.
Signal node_math_input(Node* node, i64 k, f64 t);

}  // namespace graph
