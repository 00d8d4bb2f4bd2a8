#include "cindrova2/simulator/enums_scene.h"

#include "base/reflect_define.h"

namespace cindrova_simulator {

BASE_REFLECT_ENUM(Primitive_Emit_Type, Sphere, Box, Rounded_Box, Capsule, Torus, Cylinder, Rounded_Cylinder, Tube, Cone,
                  Rounded_Cone, Ellipsoid, Hemisphere, Spiral)
BASE_REFLECT_ENUM(Blend_Type, Union, Smooth_Union, Subtraction, Smooth_Subtraction, Intersection, Smooth_Intersection,
                  Add, Morph)
BASE_REFLECT_ENUM(Modifier_Type, Rounding, Golf_Ball, Invert, Shell)
BASE_REFLECT_ENUM(Shell_Alignment_Mode, Inward, Centered, Outward)
BASE_REFLECT_ENUM(Particles_Spawn_Type, Single_Burst, Multi_Burst, Continuous)
BASE_REFLECT_ENUM(Particles_Initial_Speed_Type, Velocity_Range, Velocity_Cone, Velocity_From_Position)
BASE_REFLECT_ENUM(Particles_Initial_Position_Type, Center_Position, Range, Sphere)
BASE_REFLECT_ENUM(Particles_Collision_Type, Ignore, Kill, Kill_and_Generate_Impacts, Collide,
                  Collide_and_Generate_Impacts)
BASE_REFLECT_ENUM(Swizzle_Components, RGB, RBG, GRB, GBR, BRG, BGR)
BASE_REFLECT_ENUM(Tonemapping_Mode, Linear, ACES, Hable, Reinhard, Reinhard2, Reinhard_Jodie, Hejl, Uchimura, Lottes,
                  ACES_fitted)
BASE_REFLECT_ENUM(Dither_Mode, Bayer_2x2, Bayer_4x4)
BASE_REFLECT_ENUM(Edge_Detect_Style, Sobel_Color, Sobel_Alpha, Frei_Chen_Color, Frei_Chen_Alpha)
BASE_REFLECT_ENUM(Color_Remap_Style, None, Greyscale_to_colorramp, Use_as_palette)
BASE_REFLECT_ENUM(Color_Remap_Dither_type, None, Bayer_2x2, Bayer_4x4, Horizontal, Vertical, Diagonal, Second_Diagonal,
                  Cross_Hatch, Dots)
BASE_REFLECT_ENUM(MotionBlur_Style, None, Box, Gaussian, Maximum)
BASE_REFLECT_ENUM(Modulation_Source_Elements_Combustion, Smoke, Temperature, Fuel, Flames, Velocity, Vorticity, Height,
                  Post_processed_smoke, Post_processed_temperature, Post_processed_fuel, Post_processed_flames,
                  Pre_processed_smoke, Pre_processed_temperature, Pre_processed_fuel, Pre_processed_flames,
                  Masking_shapes_SDF, Noise, Constant)
BASE_REFLECT_ENUM(Modulation_Target_Elements_Combustion, Smoke, Temperature, Flames, Fuel, Smoke_and_flames,
                  All_Components)
BASE_REFLECT_ENUM(Modulation_Operator_Combustion, Replace, Add_Sub, Min, Max, Multiply)
BASE_REFLECT_ENUM(Masking_Source_Elements_Combustion, None, Smoke, Temperature, Fuel, Flames, Velocity, Vorticity,
                  Height, Post_processed_smoke, Post_processed_temperature, Post_processed_fuel, Post_processed_flames,
                  Pre_processed_smoke, Pre_processed_temperature, Pre_processed_fuel, Pre_processed_flames,
                  Masking_shapes_SDF, Noise)
BASE_REFLECT_ENUM(CoordinateSystem, Y_Up_Left_Handed, Y_Up_Right_Handed, Z_Up_Left_Handed, Z_Up_Right_Handed)
BASE_REFLECT_ENUM(Length_Units, Millimeters, Centimeters, Inches, Feet, Meters)
BASE_REFLECT_ENUM(VDB_Grid_Class, Unknown, Level_Set, Fog_Volume, Staggered)
BASE_REFLECT_ENUM(Rendering_Style, Realistic, Pixelized, Edge_detect_filter, Chromatic_abberation, Kuwahara,
                  Anisotropic_Kuwahara, Colored_thin_strokes, Thick_strokes, High_contrast_strokes,
                  Colored_thick_strokes)
BASE_REFLECT_ENUM(Background_Style, None, Uniform_Color, Atmosphere, Shade)
BASE_REFLECT_ENUM(Ground_Style, None, Grid, Checkerboard, Noise, Uniform_Color)
BASE_REFLECT_ENUM(Volume_Post_Process_Type, None, Motion_Blur, Sharpen, Dilate)

}  // namespace cindrova_simulator
