#pragma once
// Enumerator names of the curve enumerations, as the tagged form stores them.
#include <boost/describe/enum.hpp>

#include "curve/curve.h"

namespace curve {
BOOST_DESCRIBE_ENUM(Tangent_Mode, Bezier, Smooth, Linear, Constant)
BOOST_DESCRIBE_ENUM(Tangent_Handle_Type, Aligned, Free, Auto_Clamped, Auto_Vectored)
BOOST_DESCRIBE_ENUM(Key_Loop_Mode, None, Loop, Ping_Pong)
BOOST_DESCRIBE_ENUM(Curve_Interpolation, Constant, Linear, Cosine, Cubic)
BOOST_DESCRIBE_ENUM(Curve_Preset, All_on, All_off, All_halfway, Ramp_up, Ramp_up_smooth, Ramp_down, Ramp_down_smooth,
                    Ramp_up_down, Ramp_up_down_smooth, Ramp_down_up, Ramp_down_up_smooth, Ramp_up_short_left,
                    Ramp_down_short_left, Ramp_up_short_right, Ramp_down_short_right, Ramp_up_short_middle,
                    Ramp_down_short_middle, Ramp_slow_rising, Ramp_fast_rising)
}  // namespace curve
