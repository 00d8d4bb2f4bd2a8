#pragma once
// Parameter enumerations of the simulation, force, emitter and burst node
// kinds. The ones the settings records already use are declared beside them
// (records.h, setup_records.h) and only made addressable by name here.
#include <cstdint>

#include "base/reflect.h"
#include "cindrova2/simulator/records.h"

namespace cindrova_simulator {

// Where the grid's origin lies on one axis of the bounds.
enum class Zero_Positioning : uint8_t { Min, Center, Max };

enum class Mask_Shape : uint8_t { Sphere, Box, Cylinder };

// The velocity-arrow gizmo of the Simulation node and the forces.
enum class Vector_Grid_Vis_Mode : uint8_t { _3D_Grid, _2D_Grid };
enum class Vector_Grid_Vis_Arrow_Type : uint8_t { Arrow, Line };
enum class Vector_Grid_Vis_Arrow_Color : uint8_t { Mono, RGB, Heatmap };
enum class Vector_Grid_Vis_Axis : uint8_t { X, Y, Z };

// Particle trails: particles grouped into trails of this many.
enum class Particles_Trail_Size : uint8_t { _1, _4, _8, _16, _32, _64, _128, _256, _512, _1024 };
enum class Particles_Trail_Folding : uint8_t { _1, _2, _4, _8, _16, _32 };

enum class Falloff_Type : uint8_t { None, Linear, Quadratic, Cubic, Custom };

enum class Vorticles_Position_Type : uint8_t { FillVolume, Box, Sphere, Line, Spiral };
enum class Vorticles_Orientation_Type : uint8_t { Constant, ShapeAligned, PointToCenter, Random };
enum class Vorticles_Orientation_Axis : uint8_t { Primary, Secondary, Tertiary };
enum class Vorticles_Min_Max_Use : uint8_t { Random, RampUp, RampDown, RampUpDown, RampDownUp };

// Per emitted component: nothing, add without a ceiling, add up to the
// component's maximum, or replace by the target value.
enum class Component_Emission_Type : uint8_t { No_Emission = 0, Add = 1, Add_Clamped = 2, Replace = 3 };

enum class Burst_Shape_Type : uint8_t { Sphere, Cylinder, Ring, Hollow_Sphere, Spike };
enum class Burst_Emission_Type : uint8_t { Single_Burst, Repeated_Bursts };
enum class Burst_Distribution_Shape : uint8_t {
    Box_Random,
    Box_Evenly_distributed_on_X,
    Box_Evenly_distributed_on_Y,
    Box_Evenly_distributed_on_Z,
    Ellipsoid_Random,
    Ellipsoid_Evenly_Distributed,
};
enum class Burst_Size_Distribution_Type : uint8_t {
    Evenly_distributed,
    Random,
    Center_To_Outside,
    Outside_To_Center,
    X_Axis_Upward,
    X_Axis_Downward,
    Y_Axis_Upward,
    Y_Axis_Downward,
    Z_Axis_Upward,
    Z_Axis_Downward,
};
// The size distributions as orders, then all at once.
enum class Burst_Trigger_Order : uint8_t {
    Evenly_distributed,
    Random,
    Center_To_Outside,
    Outside_To_Center,
    X_Axis_Upward,
    X_Axis_Downward,
    Y_Axis_Upward,
    Y_Axis_Downward,
    Z_Axis_Upward,
    Z_Axis_Downward,
    Simultaneous,
};

BASE_REFLECT_DECLARE(Advection_Accuracy);
BASE_REFLECT_DECLARE(Advection_Mode);
BASE_REFLECT_DECLARE(Blending_Curve);
BASE_REFLECT_DECLARE(Blending_Mode);
BASE_REFLECT_DECLARE(Burst_Distribution_Shape);
BASE_REFLECT_DECLARE(Burst_Emission_Type);
BASE_REFLECT_DECLARE(Burst_Shape_Type);
BASE_REFLECT_DECLARE(Burst_Size_Distribution_Type);
BASE_REFLECT_DECLARE(Burst_Trigger_Order);
BASE_REFLECT_DECLARE(Component_Emission_Type);
BASE_REFLECT_DECLARE(Falloff_Type);
BASE_REFLECT_DECLARE(Mask_Shape);
BASE_REFLECT_DECLARE(Particles_Trail_Folding);
BASE_REFLECT_DECLARE(Particles_Trail_Size);
BASE_REFLECT_DECLARE(Particles_Trail_Type);
BASE_REFLECT_DECLARE(Simulation_Looping_Mode);
BASE_REFLECT_DECLARE(Simulation_Mode);
BASE_REFLECT_DECLARE(Upscaler_Setting);
BASE_REFLECT_DECLARE(Vector_Grid_Vis_Arrow_Color);
BASE_REFLECT_DECLARE(Vector_Grid_Vis_Arrow_Type);
BASE_REFLECT_DECLARE(Vector_Grid_Vis_Axis);
BASE_REFLECT_DECLARE(Vector_Grid_Vis_Mode);
BASE_REFLECT_DECLARE(Vorticles_Min_Max_Use);
BASE_REFLECT_DECLARE(Vorticles_Orientation_Axis);
BASE_REFLECT_DECLARE(Vorticles_Orientation_Type);
BASE_REFLECT_DECLARE(Vorticles_Position_Type);
BASE_REFLECT_DECLARE(Zero_Positioning);

}  // namespace cindrova_simulator
