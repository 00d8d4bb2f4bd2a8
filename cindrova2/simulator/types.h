#pragma once
// Small shared types of the simulator GPU context.
#include <cstdint>

namespace cindrova_simulator {

// A GL object name widened to 64 bits; 0 means none.
using Handle = uint64_t;

enum class Sampler_Mode : uint32_t {
    None = 0,
    Wrap_Nearest = 1,
    Wrap_Linear = 2,
    Mirrored_Nearest = 3,
    Mirrored_Linear = 4,
    Clamp_Nearest = 5,
    Clamp_Linear = 6,
    Border_Nearest = 7,
    Border_Linear = 8,
};
inline constexpr int SAMPLER_MODE_COUNT = 9;

// What a frame renders.
enum class Draw_Mode : uint32_t { Raytracer = 0, Preview = 1, Debug = 2, No_Render = 3 };

// clang-format off
#define CINDROVA_TEXTURE_NAMES(X)                                                                        \
    X(Invalid) X(Shadow) X(Debug) X(Workgroup_Mask_8) X(Workgroup_Mask_16) X(Collision0) X(Collision1)     \
    X(Collision2) X(Collision3) X(Collision4) X(Velocity) X(Velocity_Coarse) X(Advection) X(Divergence)    \
    X(Pressure_Accumulate) X(Pressure) X(B1) X(X1) X(B2) X(X2) X(B3) X(X3) X(B4) X(X4)                    \
    X(Animation_SDF_Velocity0) X(Animation_SDF_Velocity1) X(Animation_SDF_Velocity2)                       \
    X(Animation_SDF_Velocity3) X(Animation_Mask) X(Animation_Mask0) X(Animation_Mask1) X(Animation_Mask2)  \
    X(Animation_Mask3) X(Advection_Upscaled) X(SDF_Activity) X(Velocity_Sync) X(Advection_Sync)            \
    X(Velocity_Blend) X(Advection_Blend) X(Velocity_Cache) X(Advection_Cache) X(Mip0) X(Mip1) X(Mip2)      \
    X(Mip3) X(Shadow_Skip) X(Mip0_Adv) X(Mip_Adv_Upscale) X(Mip0_Ext) X(Render_Flipbook)                   \
    X(Render_Flipbook_Lightdir) X(Render) X(Render_Final) X(Render_Accelerator) X(Render_Final_Capture)    \
    X(Render_Sky_Palette) X(Render_Extra) X(Render_Bloom0) X(Render_Bloom1) X(Render_Bloom2)               \
    X(Render_Bloom3) X(Render_Bloom4) X(Render_Bloom5) X(Render_Opaque) X(Render_Particles)                \
    X(Render_Particles_Occl) X(Vector_Field) X(Particle_System) X(Gradient_Texture)                        \
    X(Gradient_Array_Texture) X(Curve_Array_Texture) X(Extra_Divergence) X(Mask_Texture)                   \
    X(Backplate_Texture) X(K0_Texture) X(Limited_Triangles_Counter) X(Voxelization_Multi_Viewport)         \
    X(Voxelization_Mask_R) X(Voxelization_Mask_G) X(Voxelization_Mask_B) X(Voxelization_Mask_A)            \
    X(Voxelization_Dist_Tri) X(Auxiliary_8x8x8_Mask) X(Voxelization_16x16x16_Clear_Mask)                   \
    X(Voxelization_8x8x8_Masked_Neighboring_Masks) X(Voxelization_16x16x16_Masked_Neighboring_Masks)       \
    X(JFA) X(JFA_8x8x8_Combined_Collision_Mask) X(JFA_16x16x16_Clear_Mask_Previous) X(External)
// clang-format on

#define CINDROVA_ENUMERATOR(name) name,
// The named texture chains of the context, in index order.
enum class Texture_Name : uint16_t { CINDROVA_TEXTURE_NAMES(CINDROVA_ENUMERATOR) };
#undef CINDROVA_ENUMERATOR
inline constexpr int TEXTURE_NAME_COUNT = 90;
static_assert(int(Texture_Name::External) == 89);

// The enumerator's name, such as "Velocity"; "" outside the enumeration.
const char* texture_name_string(Texture_Name name);

}  // namespace cindrova_simulator
