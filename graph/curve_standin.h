#pragma once
// The key record of curves and the few key-array operations the graph model
// needs (automation lanes and node curves). A stand-in until the curve
// package lands: the records match its layout so it can take their place, and
// the operations here forward to it then.
#include <cstdint>
#include <vector>

namespace curve {

enum class Tangent_Mode : uint32_t { Bezier = 0, Smooth = 1, Linear = 2, Constant = 3 };
enum class Tangent_Handle_Type : uint32_t { Aligned = 0, Free = 1, Auto_Clamped = 2, Auto_Vectored = 3 };
enum class Key_Loop_Mode : uint8_t { None = 0, Loop = 1, Ping_Pong = 2 };
enum class Curve_Preset : uint8_t {
    All_on, All_off, All_halfway, Ramp_up, Ramp_up_smooth, Ramp_down, Ramp_down_smooth, Ramp_up_down,
    Ramp_up_down_smooth, Ramp_down_up, Ramp_down_up_smooth, Ramp_up_short_left, Ramp_down_short_left,
    Ramp_up_short_right, Ramp_down_short_right, Ramp_up_short_middle, Ramp_down_short_middle, Ramp_slow_rising,
    Ramp_fast_rising,
};

struct Tangent {
    Tangent_Mode mode = Tangent_Mode::Bezier;
    double delta_time = 0;
    double delta_value = 0;
};

struct Key {
    Tangent tangents[2];  // 0 left (incoming), 1 right (outgoing)
    Tangent_Handle_Type handle_type = Tangent_Handle_Type::Aligned;
    double value = 0;
    double position = 0;
};

// A growable array of keys it owns, ordered by position.
using Key_Array = std::vector<Key*>;

}  // namespace curve

namespace graph::curve_standin {

curve::Key* add_key_to_array(curve::Key_Array* keys, double position, double value, bool constant);
void clear_keys_array(curve::Key_Array* keys);
void delete_keys_array(curve::Key_Array* keys);
void apply_preset(curve::Key_Array* keys, curve::Curve_Preset preset);
double sample_keys(const curve::Key_Array& keys, double time, curve::Key_Loop_Mode loop_mode, double snap);

}  // namespace graph::curve_standin
