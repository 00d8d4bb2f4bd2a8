#pragma once
// Records whose fields are sent one by one, by name, to the shader uniforms of
// the same name. Each record is declared through a field list so that a
// run-time field table (name, offset, kind) comes with it; the shaders'
// declarations are checked against these tables.
#include <cstddef>
#include <cstdint>
#include <span>

namespace cindrova_simulator {

using b32 = uint32_t;
using f32x2 = float[2];
using f32x3 = float[3];
using f32x4 = float[4];
using f32x4x4 = float[4][4];
using i32x3 = int32_t[3];
using i32x4 = int32_t[4];
using u32x2 = uint32_t[2];

// What a field is on the GPU side.
enum class Uniform_Field_Kind : uint8_t {
    F32, I32, U32, Bool, Bool32, F32x3, F32x4, F32x4x4, I32x3, I32x4,
};

struct Uniform_Field {
    const char* name;     // the uniform's name; "" for a blank (unnamed, never sent) field
    size_t offset;
    Uniform_Field_Kind kind;
};

enum class Render_Layer : uint32_t {
    Render_Combined, Render_Key, Render_Ambient, Render_Emissive, Render_Scattering, Render_Emissive_Scattering,
    Render_Alpha, Shapes_Combined, Shapes_Key, Shapes_Ambient, Shapes_Emissive, Shapes_Scattering,
    Shapes_Emissive_Scattering, Shapes_Shadow, Shapes_Alpha, Motion_Vector, Albedo, Depth, Smoke_mask,
    Temperature, Flames_mask, Normal, Derivative_Normal, SixPoints1, SixPoints2, Shapes_Shadow_RGB,
};

// F(type, name) lists, in field order.
#define CINDROVA_UNIFORMS_RAYMARCH(F)                                                                              \
    F(float, smoke_R_ramp) F(float, smoke_G_ramp) F(float, smoke_B_ramp) F(int32_t, smoke_coloring_source)          \
    F(float, smoke_remap_offset) F(float, smoke_remap_scale) F(float, smoke_remap_ramp) F(bool, smoke_remap_by_temp) \
    F(float, smoke_remap_offset_temp) F(float, smoke_remap_scale_temp) F(f32x4, color_thin_smoke)                  \
    F(f32x4, color_dense_smoke) F(float, smoke_density_scale) F(float, flames_density_scale) F(float, density_clamp) \
    F(f32x3, cam_f) F(int32_t, rendering_style) F(f32x3, cam_r) F(int32_t, simulation_mode) F(f32x3, cam_u)         \
    F(Render_Layer, render_layer) F(f32x3, cam_pos) F(bool, checkerboard_rendering) F(float, translucency_limit)    \
    F(float, translucency_sharpen) F(float, element_smoke_level) F(float, element_flames_level)                    \
    F(bool, raymarch_sharpening) F(bool, raymarch_tricubic) F(bool, raymarch_accelerator)                           \
    F(float, scattering_intensity) F(float, scattering_intensity_shapes) F(bool, show_bbox) F(float, scaling)       \
    F(float, raymarch_tricubic_intensity) F(float, raymarch_sharpening_intensityS)                                  \
    F(float, raymarch_sharpening_intensityF) F(float, raymarch_sharpening_intensityT) F(float, depth_min)           \
    F(float, depth_max) F(float, temperature_range_min) F(float, temperature_range_max) F(float, smoke_range_min)   \
    F(float, smoke_range_max) F(int32_t, channels_swizzling) F(bool, raymarch_tricubic_smoke) F(f32x3, color_fuel)  \
    F(float, fuel_density_scale) F(float, fuel_density_min) F(float, flames_density_min)                            \
    F(float, smoke_density_min) F(bool, raymarch_tricubic_shadows) F(float, raymarch_step_len)                      \
    F(bool, raymarch_dithering) F(float, raymarch_dithering_intensity) F(float, element_fuel_level)                 \
    F(float, smoke_density_clamp) F(float, derivative_normal_low) F(float, masking_intensity) F(bool, show_shapes)   \
    F(bool, raymarch_tricubic_ambient) F(bool, raymarch_accelerator_mip) F(bool, raymarch_HQgradients)              \
    F(float, derivative_normal_med) F(float, derivative_normal_high) F(bool, unlit_mode) F(int32_t, frame_count)    \
    F(float, scattering_intensity_ground) F(f32x3, precomputed_light_dir) F(bool, use_precomputed_light_dir)        \
    F(float, flames_alpha) F(float, flames_remap_offset) F(float, flames_remap_scale) F(float, flames_remap_ramp)   \
    F(bool, flames_remap_clamp) F(f32x4, flames_Ramp_color) F(float, flames_masking_by_flames)                      \
    F(float, flames_masking_by_density) F(float, flames_R_ramp) F(float, flames_G_ramp) F(float, flames_B_ramp)     \
    F(float, blackbody_scale) F(bool, masking_active) F(float, masking_ramp) F(float, masking_reference)           \
    F(float, masking_width) F(float, translucency_min) F(float, translucency_scale) F(float, powder_intensity)      \
    F(int32_t, flames_coloring_source) F(int32_t, frame_oddness) F(f32x3, ao_intensity_em)                          \
    F(float, ao_max_attenuation_em) F(f32x3, ao_intensity_dl) F(bool, ao_active) F(float, ao_radius)                \
    F(float, ao_max_attenuation_dl) F(float, flames_range_min) F(float, flames_range_max) F(bool, use_orthographic) \
    F(float, orthographic_width)

#define CINDROVA_UNIFORMS_POSTPROCESS(F)                                                                          \
    F(int32_t, frame_count) F(int32_t, hdr_tonemapping_mode) F(float, exposure) F(float, real_gamma)               \
    F(float, color_vibrance) F(bool, checkerboard_rendering) F(float, bloom_intensity) F(float, bloom_radius)      \
    F(float, brightness) F(float, contrast) F(float, saturation) F(int32_t, frame_oddness)

#define CINDROVA_UNIFORMS_POSTPROCESS_SECONDARY(F)                                                                \
    F(float, tonemap_dithering) F(int32_t, rendering_style) F(int32_t, quantization_RGB) F(int32_t, pixel_size)    \
    F(int32_t, dither_type) F(float, quantization_dithering) F(int32_t, quantization_Hue)                          \
    F(int32_t, quantization_Value) F(int32_t, quantization_Saturation) F(float, kuwahara_intensity)                \
    F(float, chromatic_abb_distort) F(int32_t, chromatic_abb_iterations) F(f32x3, edge_detect_color)               \
    F(float, edge_detect_ramp) F(int32_t, edge_detect_style) F(float, edge_detect_base) F(int32_t, vignette_width) \
    F(int32_t, vignette_offset) F(float, vignette_roundness) F(float, vignette_intensity)                          \
    F(float, post_proc_extra_AKF_radius) F(float, post_proc_extra_AKF_anisotropy)                                  \
    F(float, post_proc_extra_FDOG_sigma_m) F(float, post_proc_extra_FDOG_phi) F(float, post_proc_extra_FXDOG_sigma_m) \
    F(float, post_proc_extra_FXDOG_contrast) F(float, post_proc_extra_FXDOG_luminosity)                            \
    F(float, post_proc_extra_GAU_sigma) F(float, post_proc_extra_AKF_sharpness) F(float, post_proc_extra_LIC_sigma) \
    F(float, post_proc_extra_P_FDOG_sigma_e) F(float, post_proc_extra_P_FDOG_sigma_r)                              \
    F(float, post_proc_extra_P_FDOG_tau) F(float, post_proc_extra_P_FXDOG_sigma) F(float, post_proc_extra_P_FXDOG_k) \
    F(float, post_proc_extra_P_FXDOG_p) F(float, remap_ramp) F(int32_t, remap_style) F(bool, remap_weight_channels) \
    F(float, remap_dither_intensity) F(int32_t, remap_dither_type) F(int32_t, remap_dither_size)

#define CINDROVA_UNIFORMS_MASKING(F)                                                                              \
    F(b32, show_sim) F(int32_t, start_shapes) F(int32_t, num_shapes) F(float, border_mask_ramp)                    \
    F(b32, toggle_sharpening_technique) F(float, x_minus_border) F(float, x_plus_border) F(float, y_minus_border)  \
    F(float, y_plus_border) F(float, z_minus_border) F(float, z_plus_border) F(float, x_minus_width)               \
    F(float, x_plus_width) F(float, y_minus_width) F(float, y_plus_width) F(float, z_minus_width)                  \
    F(float, z_plus_width) F(float, motionblur_intensity) F(float, motionblur_min_intensity)                       \
    F(int32_t, smoke_mb_style) F(int32_t, temperature_mb_style) F(int32_t, fuel_mb_style)                          \
    F(int32_t, flames_mb_style) F(int32_t, colored_smoke_mb_style) F(float, sharpen_smoke_intensity)               \
    F(float, sharpen_fuel_intensity) F(float, sharpen_flames_intensity) F(float, sharpen_temperature_intensity)    \
    F(float, sharpen_colored_smoke_intensity) F(float, sharpen_smoke_min_intensity)                                \
    F(float, sharpen_fuel_min_intensity) F(float, sharpen_flames_min_intensity)                                    \
    F(float, sharpen_temperature_min_intensity) F(float, sharpen_colored_smoke_min_intensity)                      \
    F(float, dilate_smoke) F(float, dilate_temperature) F(float, dilate_flames) F(float, dilate_fuel)              \
    F(float, dilate_colored_smoke) F(float, dilate_min_smoke) F(float, dilate_min_temperature)                     \
    F(float, dilate_min_flames) F(float, dilate_min_fuel) F(float, dilate_min_colored_smoke)                       \
    F(float, dilate_softness) F(f32x4x4, modulation_noise_position) F(f32x4, modulation_noise_adv)                 \
    F(f32x4, modulation_noise_size) F(f32x4, modulation_noise_speed) F(i32x4, modulation_noise_octaves)            \
    F(i32x4, modulation_noise_seed) F(f32x4, modulation_noise_lacunarity) F(f32x4, modulation_noise_gain)          \
    F(f32x4, modulation_constant_amplitude) F(int32_t, modulation_count) F(i32x4, modulation_source_combustion)    \
    F(i32x4, modulation_mask_source) F(i32x4, modulation_target_combustion) F(f32x4, modulation_bias)              \
    F(f32x4, modulation_gain) F(f32x4, modulation_source_min) F(f32x4, modulation_source_max)                      \
    F(f32x4, modulation_mask_min) F(f32x4, modulation_mask_max) F(f32x4, modulation_target_mask_min)               \
    F(f32x4, modulation_target_mask_max) F(f32x4, modulation_min_intensity) F(f32x4, modulation_max_intensity)     \
    F(i32x4, modulation_per_octave_ramp) F(i32x4, modulation_source_ramp) F(i32x4, modulation_mask_ramp)           \
    F(int32_t, volume_post_process)

// Bits of Uniforms_Advect_Collider.flags.
enum class Advect_Collider_Flags : uint32_t {
    SHOW_COLLIDER = 0, SHADOW_CASTER = 1, COLLIDER_EMIT_LIGHT = 2, DO_COLLISIONS = 3, VOLUME_COLLIDER = 4,
    PARTICLE_COLLIDER = 5,
};

#define CINDROVA_UNIFORMS_ADVECT_COLLIDER(F)                                                                      \
    F(f32x3, collider_albedo) F(float, velocity_transfer_volume) F(f32x3, collider_emissive)                       \
    F(float, velocity_transfer_particle) F(int32_t, start_shapes) F(int32_t, num_shapes) F(float, collider_active) \
    F(uint32_t, flags)

// Bits of Uniforms_Advect_Emitter.flags.
enum class Advect_Emitter_Flags : uint32_t { SHOW_EMITTER = 0, SHADOW_CASTER = 1 };

#define CINDROVA_UNIFORMS_ADVECT_EMITTER(F)                                                                       \
    F(float, emit_pulse_cycle) F(float, temperature_strength) F(float, fuel_strength) F(float, smoke_strength)     \
    F(float, fuel_max) F(float, smoke_max) F(float, temperature_max) F(float, fuel_rate) F(float, smoke_rate)      \
    F(float, temperature_rate) F(f32x3, smoke_primary_color) F(float, fuel_tightness) F(float, emit_active)        \
    F(float, smoke_tightness) F(float, emit_pulse_active) F(float, temperature_tightness) F(float, divergence_rate) \
    F(float, velocity_transfer) F(int32_t, start_shapes) F(int32_t, num_shapes) F(int32_t, start_forces)           \
    F(int32_t, num_forces) F(float, divergence_rnd_scale) F(float, divergence_rnd_intensity)                       \
    F(int32_t, divergence_rnd_seed) F(float, divergence_rnd_speed) F(f32x3, emitter_albedo)                        \
    F(f32x3, emitter_emissive) F(uint32_t, flags) F(float, emission_smoothness)

// Bits of Uniforms_Advect_Simulation.flags (all retired; the set-up leaves them clear).
enum class Advect_Simulation_Flags : uint32_t {
    _ADVECT_BFECC_VELOCITY_DEPRECATED = 0, _SMOKE_DIFFUSION_BY_TEMP_DEPRECATED = 1,
    _DISABLE_STICKY_COLLIDERS_DEPRECATED = 2,
};

// Blank fields (declared without a name on the shader side) are named _blankN.
#define CINDROVA_UNIFORMS_ADVECT_SIMULATION(F)                                                                    \
    F(i32x3, num_voxels) F(float, dt) F(float, buoyancy) F(float, smoke_weight) F(float, force_tightness)          \
    F(float, fuel_weight) F(int32_t, simulation_mode) F(uint32_t, sim_frame) F(int32_t, mask_shape)                \
    F(float, mask_intensity) F(float, extinction_smoke_temperature) F(float, extinction_flames_loss)               \
    F(float, extinction_smoke_gain) F(float, combustion_flames_gain) F(float, combustion_temperature_gain)         \
    F(float, combustion_fuel_loss) F(float, _blank17) F(float, combustion_ignition_temperature)                    \
    F(float, force_diffusion) F(float, temperature_diffusion) F(float, fuel_diffusion) F(float, smoke_diffusion)   \
    F(float, smoke_dissipation) F(float, flames_dissipation) F(float, combustion_gas_release)                      \
    F(float, flames_diffusion) F(float, temperature_cooling) F(float, fuel_OIF) F(float, mask_distance)            \
    F(f32x3, advection_offset) F(float, overall_gravity) F(float, force_dissipation_rate) F(float, fuel_dissipation) \
    F(float, fuel_dissipation_rate) F(float, smoke_dissipation_rate) F(float, flames_dissipation_rate)             \
    F(float, shredding_threshold_width) F(int32_t, blocking_ground) F(f32x3, wind_direction) F(float, wind_speed)  \
    F(float, wind_chaos) F(float, shredding_intensity) F(float, shredding_temp_threshold) F(float, _blank44)       \
    F(f32x3, wind_randomization) F(float, combustion_prog_combustion) F(float, combustion_prog_extinction)         \
    F(int32_t, start_forces) F(int32_t, num_forces) F(float, _blank50) F(float, _blank51) F(float, _blank52)       \
    F(float, _blank53) F(float, _blank54) F(uint32_t, _blank55) F(uint32_t, _blank56) F(int32_t, _blank57)         \
    F(f32x4, _blank58) F(float, flames_oxygen_weight) F(float, color_diffusion) F(uint32_t, flags)

#define CINDROVA_DECLARE_FIELD(type, name) type name{};

struct Uniforms_Raymarch { CINDROVA_UNIFORMS_RAYMARCH(CINDROVA_DECLARE_FIELD) };
struct Uniforms_Postprocess { CINDROVA_UNIFORMS_POSTPROCESS(CINDROVA_DECLARE_FIELD) };
struct Uniforms_Postprocess_Secondary { CINDROVA_UNIFORMS_POSTPROCESS_SECONDARY(CINDROVA_DECLARE_FIELD) };
struct Uniforms_Masking { CINDROVA_UNIFORMS_MASKING(CINDROVA_DECLARE_FIELD) };
struct Uniforms_Advect_Collider { CINDROVA_UNIFORMS_ADVECT_COLLIDER(CINDROVA_DECLARE_FIELD) };
struct Uniforms_Colliders {
    Uniforms_Advect_Collider collider[8]{};
    int32_t colliderCount = 0;
};
// Bits of gradient_flags: 0 smoke gradient, 1 fire gradient, 2 + k current
// colour of particle emitter k, 7 + k initial colour of emitter k (k < 5).
struct Uniforms_Gradients {
    uint32_t gradient_flags = 0;
};
struct Uniforms_Advect_Emitter { CINDROVA_UNIFORMS_ADVECT_EMITTER(CINDROVA_DECLARE_FIELD) };
struct Uniforms_Advect_Simulation { CINDROVA_UNIFORMS_ADVECT_SIMULATION(CINDROVA_DECLARE_FIELD) };
struct Uniforms_Advect_Limited {
    Uniforms_Advect_Emitter emitter[8]{};
    int32_t emitterCount = 0;
};
// The simulation block, then the limited block embedded without a name: its
// fields `emitter` and `emitterCount` are fields of the outer record, laid out
// exactly as a Uniforms_Advect_Limited.
struct Uniforms_Advect {
    Uniforms_Advect_Simulation sim{};
    Uniforms_Advect_Emitter emitter[8]{};
    int32_t emitterCount = 0;
};

#undef CINDROVA_DECLARE_FIELD

// The binary layouts (natural C alignment, bool one byte, b32 four).
static_assert(sizeof(Uniforms_Raymarch) == 484);
static_assert(offsetof(Uniforms_Raymarch, smoke_remap_by_temp) == 28 && offsetof(Uniforms_Raymarch, smoke_remap_offset_temp) == 32);
static_assert(offsetof(Uniforms_Raymarch, render_layer) == 128 && offsetof(Uniforms_Raymarch, orthographic_width) == 480);
static_assert(sizeof(Uniforms_Postprocess) == 48 && offsetof(Uniforms_Postprocess, bloom_intensity) == 24);
static_assert(sizeof(Uniforms_Postprocess_Secondary) == 176);
static_assert(offsetof(Uniforms_Postprocess_Secondary, remap_dither_intensity) == 164);
static_assert(sizeof(Uniforms_Masking) == 636);
static_assert(offsetof(Uniforms_Masking, modulation_noise_position) == 180 && offsetof(Uniforms_Masking, modulation_count) == 372);
static_assert(offsetof(Uniforms_Masking, volume_post_process) == 632);
static_assert(sizeof(Uniforms_Advect_Collider) == 48);
static_assert(sizeof(Uniforms_Colliders) == 388);
static_assert(sizeof(Uniforms_Gradients) == 4);
static_assert(sizeof(Uniforms_Advect_Emitter) == 144);
static_assert(sizeof(Uniforms_Advect_Simulation) == 288);
static_assert(offsetof(Uniforms_Advect_Simulation, flags) == 284 && offsetof(Uniforms_Advect_Simulation, start_forces) == 220);
static_assert(sizeof(Uniforms_Advect_Limited) == 1156);
static_assert(sizeof(Uniforms_Advect) == 1444);
static_assert(offsetof(Uniforms_Advect, emitter) == sizeof(Uniforms_Advect_Simulation) + offsetof(Uniforms_Advect_Limited, emitter));
static_assert(offsetof(Uniforms_Advect, emitterCount) == sizeof(Uniforms_Advect_Simulation) + offsetof(Uniforms_Advect_Limited, emitterCount));

// Field tables, in field order.
std::span<const Uniform_Field> uniforms_raymarch_fields();
std::span<const Uniform_Field> uniforms_postprocess_fields();
std::span<const Uniform_Field> uniforms_postprocess_secondary_fields();
std::span<const Uniform_Field> uniforms_masking_fields();
std::span<const Uniform_Field> uniforms_advect_collider_fields();
std::span<const Uniform_Field> uniforms_advect_emitter_fields();
std::span<const Uniform_Field> uniforms_advect_simulation_fields();

}  // namespace cindrova_simulator
