// Run-time type tables of the modulator and colour kinds. Run-time state
// that is neither a parameter nor stored by name (the drawn waveform's keys,
// the gradient's keys) is carried but not described.
#include "base/reflect_define.h"
#include "graph/node_colors.h"
#include "graph/node_modulators.h"

namespace graph {

BASE_REFLECT_ENUM(Waveform, None, Sine, Saw, Pulse, Noise, Random_Saw, Random_Pulse, Random_Step, Custom)
BASE_REFLECT_RECORD(Node_Oscillator, (node, waveforms, frequency, phase, base, amount, attenuation))

BASE_REFLECT_ENUM(Node_Adsr_State, None, Attack, Decay, Sustain, Release)
BASE_REFLECT_RECORD(Node_Adsr, (node, prev_active, value, elapsed, state, active, release_value, base, amount, attack, decay,
                                sustain, release, slopes))

BASE_REFLECT_ENUM(Cycle_Mode, None, Normal, Inverted)
BASE_REFLECT_RECORD(Node_Cycle, (node, modes, frequency, phase))

BASE_REFLECT_ENUM(Constant_Node_Mode, Single_Component, Unsigned_Single_Component, Multi_Component, Checkbox)
BASE_REFLECT_RECORD(Node_Constant, (node, mode, value, value_single, value_unsigned_single, value_checkbox))

BASE_REFLECT_ENUM(Combine_Mode, Add, Subtract, Multiply)
BASE_REFLECT_RECORD(Node_Combine, (node, mode, mix))

BASE_REFLECT_RECORD(Node_Time_Shift, (node, offset, scale))

BASE_REFLECT_RECORD(Node_Math, (node, ins, expressions))

BASE_REFLECT_RECORD(Node_Color_Gradient, (node, color_gradient, cached_colors, cached_hash))
BASE_REFLECT_RECORD(Node_Color_Selector, (node, position))
BASE_REFLECT_RECORD(Node_Color, (node, RGBA))

}  // namespace graph
