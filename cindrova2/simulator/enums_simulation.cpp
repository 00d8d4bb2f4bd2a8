#include "cindrova2/simulator/enums_simulation.h"

#include "base/reflect_define.h"

namespace cindrova_simulator {

BASE_REFLECT_ENUM(Advection_Accuracy, First_Order, Second_Order, Fourth_Order)
BASE_REFLECT_ENUM(Advection_Mode, Linear, Cubic)
BASE_REFLECT_ENUM(Blending_Curve, Linear, Smoothstep, Quadratic_Smoothstep, Quadratic, Cubic, Quintic)
BASE_REFLECT_ENUM(Blending_Mode, First_Interval, Second_Interval, Static_Blend, Dynamic_Blend)
BASE_REFLECT_ENUM(Burst_Distribution_Shape, Box_Random, Box_Evenly_distributed_on_X, Box_Evenly_distributed_on_Y,
                  Box_Evenly_distributed_on_Z, Ellipsoid_Random, Ellipsoid_Evenly_Distributed)
BASE_REFLECT_ENUM(Burst_Emission_Type, Single_Burst, Repeated_Bursts)
BASE_REFLECT_ENUM(Burst_Shape_Type, Sphere, Cylinder, Ring, Hollow_Sphere, Spike)
BASE_REFLECT_ENUM(Burst_Size_Distribution_Type, Evenly_distributed, Random, Center_To_Outside, Outside_To_Center,
                  X_Axis_Upward, X_Axis_Downward, Y_Axis_Upward, Y_Axis_Downward, Z_Axis_Upward, Z_Axis_Downward)
BASE_REFLECT_ENUM(Burst_Trigger_Order, Evenly_distributed, Random, Center_To_Outside, Outside_To_Center, X_Axis_Upward,
                  X_Axis_Downward, Y_Axis_Upward, Y_Axis_Downward, Z_Axis_Upward, Z_Axis_Downward, Simultaneous)
BASE_REFLECT_ENUM(Component_Emission_Type, No_Emission, Add, Add_Clamped, Replace)
BASE_REFLECT_ENUM(Falloff_Type, None, Linear, Quadratic, Cubic, Custom)
BASE_REFLECT_ENUM(Mask_Shape, Sphere, Box, Cylinder)
BASE_REFLECT_ENUM(Particles_Trail_Folding, _1, _2, _4, _8, _16, _32)
BASE_REFLECT_ENUM(Particles_Trail_Size, _1, _4, _8, _16, _32, _64, _128, _256, _512, _1024)
BASE_REFLECT_ENUM(Particles_Trail_Type, Follow, Sphere)
BASE_REFLECT_ENUM(Simulation_Looping_Mode, No_Looping, Loop_Simulation, Repeat_Simulation)
BASE_REFLECT_ENUM(Simulation_Mode, Combustion, Colored_Smoke)
BASE_REFLECT_ENUM(Upscaler_Setting, None, X2, X3, X4)
BASE_REFLECT_ENUM(Vector_Grid_Vis_Arrow_Color, Mono, RGB, Heatmap)
BASE_REFLECT_ENUM(Vector_Grid_Vis_Arrow_Type, Arrow, Line)
BASE_REFLECT_ENUM(Vector_Grid_Vis_Axis, X, Y, Z)
BASE_REFLECT_ENUM(Vector_Grid_Vis_Mode, _3D_Grid, _2D_Grid)
BASE_REFLECT_ENUM(Vorticles_Min_Max_Use, Random, RampUp, RampDown, RampUpDown, RampDownUp)
BASE_REFLECT_ENUM(Vorticles_Orientation_Axis, Primary, Secondary, Tertiary)
BASE_REFLECT_ENUM(Vorticles_Orientation_Type, Constant, ShapeAligned, PointToCenter, Random)
BASE_REFLECT_ENUM(Vorticles_Position_Type, FillVolume, Box, Sphere, Line, Spiral)
BASE_REFLECT_ENUM(Zero_Positioning, Min, Center, Max)

}  // namespace cindrova_simulator
