#pragma once
// Parameter enumerations of the scene-side node kinds: shapes, lights, scene
// and image settings, volume processing and the exports. Each is one byte,
// its values numbered from 0 in the order written.
#include <cstdint>

#include "base/reflect.h"
#include "cindrova2/simulator/records.h"

namespace cindrova_simulator {

// Shapes.
enum class Primitive_Emit_Type : uint8_t {
    Sphere, Box, Rounded_Box, Capsule, Torus, Cylinder, Rounded_Cylinder, Tube, Cone, Rounded_Cone, Ellipsoid,
    Hemisphere, Spiral,
};
enum class Blend_Type : uint8_t {
    Union, Smooth_Union, Subtraction, Smooth_Subtraction, Intersection, Smooth_Intersection, Add, Morph,
};
enum class Modifier_Type : uint8_t { Rounding, Golf_Ball, Invert, Shell };
enum class Shell_Alignment_Mode : uint8_t { Inward, Centered, Outward };

// The particle-system shape.
enum class Particles_Spawn_Type : uint8_t { Single_Burst, Multi_Burst, Continuous };
enum class Particles_Initial_Speed_Type : uint8_t { Velocity_Range, Velocity_Cone, Velocity_From_Position };
enum class Particles_Initial_Position_Type : uint8_t { Center_Position, Range, Sphere };
enum class Particles_Collision_Type : uint8_t {
    Ignore, Kill, Kill_and_Generate_Impacts, Collide, Collide_and_Generate_Impacts,
};

// Image settings of the scene.
enum class Swizzle_Components : uint8_t { RGB, RBG, GRB, GBR, BRG, BGR };
enum class Tonemapping_Mode : uint8_t {
    Linear, ACES, Hable, Reinhard, Reinhard2, Reinhard_Jodie, Hejl, Uchimura, Lottes, ACES_fitted,
};
enum class Dither_Mode : uint8_t { Bayer_2x2, Bayer_4x4 };
enum class Edge_Detect_Style : uint8_t { Sobel_Color, Sobel_Alpha, Frei_Chen_Color, Frei_Chen_Alpha };
enum class Color_Remap_Style : uint8_t { None, Greyscale_to_colorramp, Use_as_palette };
enum class Color_Remap_Dither_type : uint8_t {
    None, Bayer_2x2, Bayer_4x4, Horizontal, Vertical, Diagonal, Second_Diagonal, Cross_Hatch, Dots,
};

// Volume processing.
enum class MotionBlur_Style : uint8_t { None, Box, Gaussian, Maximum };
enum class Modulation_Source_Elements_Combustion : uint8_t {
    Smoke, Temperature, Fuel, Flames, Velocity, Vorticity, Height, Post_processed_smoke, Post_processed_temperature,
    Post_processed_fuel, Post_processed_flames, Pre_processed_smoke, Pre_processed_temperature, Pre_processed_fuel,
    Pre_processed_flames, Masking_shapes_SDF, Noise, Constant,
};
enum class Modulation_Target_Elements_Combustion : uint8_t {
    Smoke, Temperature, Flames, Fuel, Smoke_and_flames, All_Components,
};
enum class Modulation_Operator_Combustion : uint8_t { Replace, Add_Sub, Min, Max, Multiply };
// The modulation sources but Constant, behind None.
enum class Masking_Source_Elements_Combustion : uint8_t {
    None, Smoke, Temperature, Fuel, Flames, Velocity, Vorticity, Height, Post_processed_smoke,
    Post_processed_temperature, Post_processed_fuel, Post_processed_flames, Pre_processed_smoke,
    Pre_processed_temperature, Pre_processed_fuel, Pre_processed_flames, Masking_shapes_SDF, Noise,
};

// Exports.
enum class CoordinateSystem : uint8_t { Y_Up_Left_Handed, Y_Up_Right_Handed, Z_Up_Left_Handed, Z_Up_Right_Handed };
enum class Length_Units : uint8_t { Millimeters, Centimeters, Inches, Feet, Meters };
enum class VDB_Grid_Class : uint8_t { Unknown, Level_Set, Fog_Volume, Staggered };

BASE_REFLECT_DECLARE(Primitive_Emit_Type);
BASE_REFLECT_DECLARE(Blend_Type);
BASE_REFLECT_DECLARE(Modifier_Type);
BASE_REFLECT_DECLARE(Shell_Alignment_Mode);
BASE_REFLECT_DECLARE(Particles_Spawn_Type);
BASE_REFLECT_DECLARE(Particles_Initial_Speed_Type);
BASE_REFLECT_DECLARE(Particles_Initial_Position_Type);
BASE_REFLECT_DECLARE(Particles_Collision_Type);
BASE_REFLECT_DECLARE(Swizzle_Components);
BASE_REFLECT_DECLARE(Tonemapping_Mode);
BASE_REFLECT_DECLARE(Dither_Mode);
BASE_REFLECT_DECLARE(Edge_Detect_Style);
BASE_REFLECT_DECLARE(Color_Remap_Style);
BASE_REFLECT_DECLARE(Color_Remap_Dither_type);
BASE_REFLECT_DECLARE(MotionBlur_Style);
BASE_REFLECT_DECLARE(Modulation_Source_Elements_Combustion);
BASE_REFLECT_DECLARE(Modulation_Target_Elements_Combustion);
BASE_REFLECT_DECLARE(Modulation_Operator_Combustion);
BASE_REFLECT_DECLARE(Masking_Source_Elements_Combustion);
BASE_REFLECT_DECLARE(CoordinateSystem);
BASE_REFLECT_DECLARE(Length_Units);
BASE_REFLECT_DECLARE(VDB_Grid_Class);
// Defined with the simulator's settings records.
BASE_REFLECT_DECLARE(Rendering_Style);
BASE_REFLECT_DECLARE(Background_Style);
BASE_REFLECT_DECLARE(Ground_Style);
BASE_REFLECT_DECLARE(Volume_Post_Process_Type);

}  // namespace cindrova_simulator
