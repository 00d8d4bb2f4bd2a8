#pragma once
// Parameter enumerations of the camera, shading, particle emitter, render and
// import settings. Blend_Mode, Emissive_Alpha_Mode, Shape_Rendering_Mode,
// Shape_Masking_Mode and Capture_Type (records.h) and Particle_Type,
// Particle_Blend_Type and Particle_Render_Type (setup_records.h) are the
// simulator's own; only their reflection is declared here.
#include <cstdint>

#include "base/reflect.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator/setup_records.h"

namespace cindrova_simulator {

enum class Camera_Projection : uint8_t { Perspective, Orthographic };
enum class Flames_Coloring_Type : uint8_t { Blackbody, Color_Ramp, Exposed_Color_Gradient };
enum class Smoke_Coloring_Type : uint8_t { Single_Color, Color_Ramp, Exposed_Color_Gradient };
// Powers of ten from 0.0001 (0) to 10000 (8).
enum class Master_Scale : uint8_t { X_0_0001, X_0_001, X_0_01, X_0_1, X_1, X_10, X_100, X_1000, X_10000 };
enum class Model_Mask_Mode : uint8_t { Meshes, Bones };

// The shape particles are emitted from (declared ahead in setup_records.h,
// whose emitter record carries it).
enum class Particle_Emission_Type : uint8_t {
    Point, Box, Sphere, Ellipsoid, Hemisphere, Cylinder, Spiral, Torus, From_Polygons, Not_Allowed, Rounded_Box, Tube,
    Capsule, Rounded_Cylinder, Cone, Rounded_Cone,
};
enum class Particle_Emission_Condition : uint8_t {
    Always, Velocity_Higher_Than, Velocity_Lower_Than, Inside_Masking_Shape, Outside_Masking_Shape,
};
enum class Particle_Emission_Style : uint8_t { Regular, Entangled, Clumped };
enum class Particle_Initial_Color_Type : uint8_t {
    Uniform_Color, Random_Per_Particle, Per_Particle_Matching_Size, Per_Particle_Matching_Lifetime, Position_Based,
    Cycle_With_Time, Ping_Pong_With_Time, Velocity_Based,
};
enum class Particle_Initial_Temperature_Type : uint8_t {
    Uniform_Temperature, Random_Per_Particle, Per_Particle_Matching_Size, Per_Particle_Matching_Lifetime,
    Position_Based, Cycle_With_Time, Ping_Pong_With_Time, Velocity_Based,
};
enum class Particle_Color_Filter_Type : uint8_t {
    Uniform_Color_Modulation, Modulation_Over_Life, Modulation_Over_Size, Modulation_Over_Speed,
};
enum class Particle_Blur_Type : uint8_t { Uniform, Symmetric, Assymmetric, Reverse_Assymmetric };
enum class Particles_Initial_Velocity_Type : uint8_t {
    Velocity_None, Velocity_Range, Velocity_Cone, Velocity_From_Position,
};
enum class Particle_OOB_Type : uint8_t { Ignore, Kill, Stop, Bounce };

BASE_REFLECT_DECLARE(Blend_Mode);
BASE_REFLECT_DECLARE(Emissive_Alpha_Mode);
BASE_REFLECT_DECLARE(Shape_Rendering_Mode);
BASE_REFLECT_DECLARE(Shape_Masking_Mode);
BASE_REFLECT_DECLARE(Capture_Type);
BASE_REFLECT_DECLARE(Camera_Projection);
BASE_REFLECT_DECLARE(Flames_Coloring_Type);
BASE_REFLECT_DECLARE(Smoke_Coloring_Type);
BASE_REFLECT_DECLARE(Master_Scale);
BASE_REFLECT_DECLARE(Model_Mask_Mode);
BASE_REFLECT_DECLARE(Particle_Type);
BASE_REFLECT_DECLARE(Particle_Blend_Type);
BASE_REFLECT_DECLARE(Particle_Emission_Type);
BASE_REFLECT_DECLARE(Particle_Emission_Condition);
BASE_REFLECT_DECLARE(Particle_Emission_Style);
BASE_REFLECT_DECLARE(Particle_Initial_Color_Type);
BASE_REFLECT_DECLARE(Particle_Initial_Temperature_Type);
BASE_REFLECT_DECLARE(Particle_Color_Filter_Type);
BASE_REFLECT_DECLARE(Particle_Render_Type);
BASE_REFLECT_DECLARE(Particle_Blur_Type);
BASE_REFLECT_DECLARE(Particles_Initial_Velocity_Type);
BASE_REFLECT_DECLARE(Particle_OOB_Type);

}  // namespace cindrova_simulator
