#include "cindrova2/simulator/enums_render.h"

#include "base/reflect_define.h"

namespace cindrova_simulator {

BASE_REFLECT_ENUM(Blend_Mode, Premultiplied_Alpha, Straight_Alpha)
BASE_REFLECT_ENUM(Emissive_Alpha_Mode, None, Black_To_Alpha, Luminance)
BASE_REFLECT_ENUM(Shape_Rendering_Mode, Ignore, Regular_lit, Regular_unlit, Regular_black, Holdout)
BASE_REFLECT_ENUM(Shape_Masking_Mode, No_masking, Mask_RGB, Mask_RGBA)
BASE_REFLECT_ENUM(Capture_Type, Render_Viewport, Render_All, Smoke, Emissive_Scattering, Emissive, Scattering,
                  Direct_Light, Ambient_Light, Alpha, Depth, Motion_Vector, Sixpoint_TLR, Sixpoint_BBF,
                  Sixpoint_Normal_Map, Gradient_Normal_Map, Albedo, Smoke_Mask, Flames_Mask, Temperature, Shapes_All,
                  Shapes_Direct_Light, Shapes_Ambient_Light, Shapes_Emissive, Shapes_Scattering,
                  Shapes_Emissive_Scattering, Shapes_Shadow_RGB, Shapes_Alpha)
BASE_REFLECT_ENUM(Camera_Projection, Perspective, Orthographic)
BASE_REFLECT_ENUM(Flames_Coloring_Type, Blackbody, Color_Ramp, Exposed_Color_Gradient)
BASE_REFLECT_ENUM(Smoke_Coloring_Type, Single_Color, Color_Ramp, Exposed_Color_Gradient)
BASE_REFLECT_ENUM(Master_Scale, X_0_0001, X_0_001, X_0_01, X_0_1, X_1, X_10, X_100, X_1000, X_10000)
BASE_REFLECT_ENUM(Model_Mask_Mode, Meshes, Bones)
BASE_REFLECT_ENUM(Particle_Type, Lit, Emissive)
BASE_REFLECT_ENUM(Particle_Blend_Type, Translucent, Additive, Translucent_Additive)
BASE_REFLECT_ENUM(Particle_Emission_Type, Point, Box, Sphere, Ellipsoid, Hemisphere, Cylinder, Spiral, Torus,
                  From_Polygons, Not_Allowed, Rounded_Box, Tube, Capsule, Rounded_Cylinder, Cone, Rounded_Cone)
BASE_REFLECT_ENUM(Particle_Emission_Condition, Always, Velocity_Higher_Than, Velocity_Lower_Than, Inside_Masking_Shape,
                  Outside_Masking_Shape)
BASE_REFLECT_ENUM(Particle_Emission_Style, Regular, Entangled, Clumped)
BASE_REFLECT_ENUM(Particle_Initial_Color_Type, Uniform_Color, Random_Per_Particle, Per_Particle_Matching_Size,
                  Per_Particle_Matching_Lifetime, Position_Based, Cycle_With_Time, Ping_Pong_With_Time, Velocity_Based)
BASE_REFLECT_ENUM(Particle_Initial_Temperature_Type, Uniform_Temperature, Random_Per_Particle,
                  Per_Particle_Matching_Size, Per_Particle_Matching_Lifetime, Position_Based, Cycle_With_Time,
                  Ping_Pong_With_Time, Velocity_Based)
BASE_REFLECT_ENUM(Particle_Color_Filter_Type, Uniform_Color_Modulation, Modulation_Over_Life, Modulation_Over_Size,
                  Modulation_Over_Speed)
BASE_REFLECT_ENUM(Particle_Render_Type, Camera_Aligned, Camera_Aligned_Fixed_Size, Velocity_Aligned,
                  Velocity_Aligned_Fixed_Size)
BASE_REFLECT_ENUM(Particle_Blur_Type, Uniform, Symmetric, Assymmetric, Reverse_Assymmetric)
BASE_REFLECT_ENUM(Particles_Initial_Velocity_Type, Velocity_None, Velocity_Range, Velocity_Cone,
                  Velocity_From_Position)
BASE_REFLECT_ENUM(Particle_OOB_Type, Ignore, Kill, Stop, Bounce)

}  // namespace cindrova_simulator
