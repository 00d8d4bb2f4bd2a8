#pragma once
// Records whose fields are sent one by one, by name, to the shader uniforms of
// the same name. Their fields are declared for the reflection layer (in
// uniform_blocks.cpp, in field order), and the uniform field tables (name,
// offset, kind) are derived from those declarations; the shaders'
// declarations are checked against these tables. A field is added by
// writing it here and its name at the same place in the record's list in
// uniform_blocks.cpp.
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/reflect.h"

namespace cindrova_simulator {

// A GLSL bool sent as a 32-bit integer (the uniform tables tell it from a u32).
struct b32 {
    uint32_t value = 0;
    constexpr b32() = default;
    constexpr b32(uint32_t v) : value(v) {}
    constexpr operator uint32_t() const { return value; }
};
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
BASE_REFLECT_DECLARE(Render_Layer);
BASE_REFLECT_DECLARE(b32);

struct Uniforms_Raymarch {
    float smoke_R_ramp{};
    float smoke_G_ramp{};
    float smoke_B_ramp{};
    int32_t smoke_coloring_source{};
    float smoke_remap_offset{};
    float smoke_remap_scale{};
    float smoke_remap_ramp{};
    bool smoke_remap_by_temp{};
    float smoke_remap_offset_temp{};
    float smoke_remap_scale_temp{};
    f32x4 color_thin_smoke{};
    f32x4 color_dense_smoke{};
    float smoke_density_scale{};
    float flames_density_scale{};
    float density_clamp{};
    f32x3 cam_f{};
    int32_t rendering_style{};
    f32x3 cam_r{};
    int32_t simulation_mode{};
    f32x3 cam_u{};
    Render_Layer render_layer{};
    f32x3 cam_pos{};
    bool checkerboard_rendering{};
    float translucency_limit{};
    float translucency_sharpen{};
    float element_smoke_level{};
    float element_flames_level{};
    bool raymarch_sharpening{};
    bool raymarch_tricubic{};
    bool raymarch_accelerator{};
    float scattering_intensity{};
    float scattering_intensity_shapes{};
    bool show_bbox{};
    float scaling{};
    float raymarch_tricubic_intensity{};
    float raymarch_sharpening_intensityS{};
    float raymarch_sharpening_intensityF{};
    float raymarch_sharpening_intensityT{};
    float depth_min{};
    float depth_max{};
    float temperature_range_min{};
    float temperature_range_max{};
    float smoke_range_min{};
    float smoke_range_max{};
    int32_t channels_swizzling{};
    bool raymarch_tricubic_smoke{};
    f32x3 color_fuel{};
    float fuel_density_scale{};
    float fuel_density_min{};
    float flames_density_min{};
    float smoke_density_min{};
    bool raymarch_tricubic_shadows{};
    float raymarch_step_len{};
    bool raymarch_dithering{};
    float raymarch_dithering_intensity{};
    float element_fuel_level{};
    float smoke_density_clamp{};
    float derivative_normal_low{};
    float masking_intensity{};
    bool show_shapes{};
    bool raymarch_tricubic_ambient{};
    bool raymarch_accelerator_mip{};
    bool raymarch_HQgradients{};
    float derivative_normal_med{};
    float derivative_normal_high{};
    bool unlit_mode{};
    int32_t frame_count{};
    float scattering_intensity_ground{};
    f32x3 precomputed_light_dir{};
    bool use_precomputed_light_dir{};
    float flames_alpha{};
    float flames_remap_offset{};
    float flames_remap_scale{};
    float flames_remap_ramp{};
    bool flames_remap_clamp{};
    f32x4 flames_Ramp_color{};
    float flames_masking_by_flames{};
    float flames_masking_by_density{};
    float flames_R_ramp{};
    float flames_G_ramp{};
    float flames_B_ramp{};
    float blackbody_scale{};
    bool masking_active{};
    float masking_ramp{};
    float masking_reference{};
    float masking_width{};
    float translucency_min{};
    float translucency_scale{};
    float powder_intensity{};
    int32_t flames_coloring_source{};
    int32_t frame_oddness{};
    f32x3 ao_intensity_em{};
    float ao_max_attenuation_em{};
    f32x3 ao_intensity_dl{};
    bool ao_active{};
    float ao_radius{};
    float ao_max_attenuation_dl{};
    float flames_range_min{};
    float flames_range_max{};
    bool use_orthographic{};
    float orthographic_width{};
};

struct Uniforms_Postprocess {
    int32_t frame_count{};
    int32_t hdr_tonemapping_mode{};
    float exposure{};
    float real_gamma{};
    float color_vibrance{};
    bool checkerboard_rendering{};
    float bloom_intensity{};
    float bloom_radius{};
    float brightness{};
    float contrast{};
    float saturation{};
    int32_t frame_oddness{};
};

struct Uniforms_Postprocess_Secondary {
    float tonemap_dithering{};
    int32_t rendering_style{};
    int32_t quantization_RGB{};
    int32_t pixel_size{};
    int32_t dither_type{};
    float quantization_dithering{};
    int32_t quantization_Hue{};
    int32_t quantization_Value{};
    int32_t quantization_Saturation{};
    float kuwahara_intensity{};
    float chromatic_abb_distort{};
    int32_t chromatic_abb_iterations{};
    f32x3 edge_detect_color{};
    float edge_detect_ramp{};
    int32_t edge_detect_style{};
    float edge_detect_base{};
    int32_t vignette_width{};
    int32_t vignette_offset{};
    float vignette_roundness{};
    float vignette_intensity{};
    float post_proc_extra_AKF_radius{};
    float post_proc_extra_AKF_anisotropy{};
    float post_proc_extra_FDOG_sigma_m{};
    float post_proc_extra_FDOG_phi{};
    float post_proc_extra_FXDOG_sigma_m{};
    float post_proc_extra_FXDOG_contrast{};
    float post_proc_extra_FXDOG_luminosity{};
    float post_proc_extra_GAU_sigma{};
    float post_proc_extra_AKF_sharpness{};
    float post_proc_extra_LIC_sigma{};
    float post_proc_extra_P_FDOG_sigma_e{};
    float post_proc_extra_P_FDOG_sigma_r{};
    float post_proc_extra_P_FDOG_tau{};
    float post_proc_extra_P_FXDOG_sigma{};
    float post_proc_extra_P_FXDOG_k{};
    float post_proc_extra_P_FXDOG_p{};
    float remap_ramp{};
    int32_t remap_style{};
    bool remap_weight_channels{};
    float remap_dither_intensity{};
    int32_t remap_dither_type{};
    int32_t remap_dither_size{};
};

struct Uniforms_Masking {
    b32 show_sim{};
    int32_t start_shapes{};
    int32_t num_shapes{};
    float border_mask_ramp{};
    b32 toggle_sharpening_technique{};
    float x_minus_border{};
    float x_plus_border{};
    float y_minus_border{};
    float y_plus_border{};
    float z_minus_border{};
    float z_plus_border{};
    float x_minus_width{};
    float x_plus_width{};
    float y_minus_width{};
    float y_plus_width{};
    float z_minus_width{};
    float z_plus_width{};
    float motionblur_intensity{};
    float motionblur_min_intensity{};
    int32_t smoke_mb_style{};
    int32_t temperature_mb_style{};
    int32_t fuel_mb_style{};
    int32_t flames_mb_style{};
    int32_t colored_smoke_mb_style{};
    float sharpen_smoke_intensity{};
    float sharpen_fuel_intensity{};
    float sharpen_flames_intensity{};
    float sharpen_temperature_intensity{};
    float sharpen_colored_smoke_intensity{};
    float sharpen_smoke_min_intensity{};
    float sharpen_fuel_min_intensity{};
    float sharpen_flames_min_intensity{};
    float sharpen_temperature_min_intensity{};
    float sharpen_colored_smoke_min_intensity{};
    float dilate_smoke{};
    float dilate_temperature{};
    float dilate_flames{};
    float dilate_fuel{};
    float dilate_colored_smoke{};
    float dilate_min_smoke{};
    float dilate_min_temperature{};
    float dilate_min_flames{};
    float dilate_min_fuel{};
    float dilate_min_colored_smoke{};
    float dilate_softness{};
    f32x4x4 modulation_noise_position{};
    f32x4 modulation_noise_adv{};
    f32x4 modulation_noise_size{};
    f32x4 modulation_noise_speed{};
    i32x4 modulation_noise_octaves{};
    i32x4 modulation_noise_seed{};
    f32x4 modulation_noise_lacunarity{};
    f32x4 modulation_noise_gain{};
    f32x4 modulation_constant_amplitude{};
    int32_t modulation_count{};
    i32x4 modulation_source_combustion{};
    i32x4 modulation_mask_source{};
    i32x4 modulation_target_combustion{};
    f32x4 modulation_bias{};
    f32x4 modulation_gain{};
    f32x4 modulation_source_min{};
    f32x4 modulation_source_max{};
    f32x4 modulation_mask_min{};
    f32x4 modulation_mask_max{};
    f32x4 modulation_target_mask_min{};
    f32x4 modulation_target_mask_max{};
    f32x4 modulation_min_intensity{};
    f32x4 modulation_max_intensity{};
    i32x4 modulation_per_octave_ramp{};
    i32x4 modulation_source_ramp{};
    i32x4 modulation_mask_ramp{};
    int32_t volume_post_process{};
};

// Bits of Uniforms_Advect_Collider.flags.
enum class Advect_Collider_Flags : uint32_t {
    SHOW_COLLIDER = 0, SHADOW_CASTER = 1, COLLIDER_EMIT_LIGHT = 2, DO_COLLISIONS = 3, VOLUME_COLLIDER = 4,
    PARTICLE_COLLIDER = 5,
};

struct Uniforms_Advect_Collider {
    f32x3 collider_albedo{};
    float velocity_transfer_volume{};
    f32x3 collider_emissive{};
    float velocity_transfer_particle{};
    int32_t start_shapes{};
    int32_t num_shapes{};
    float collider_active{};
    uint32_t flags{};
};

struct Uniforms_Colliders {
    Uniforms_Advect_Collider collider[8]{};
    int32_t colliderCount = 0;
};

// Bits of gradient_flags: 0 smoke gradient, 1 fire gradient, 2 + k current
// colour of particle emitter k, 7 + k initial colour of emitter k (k < 5).
struct Uniforms_Gradients {
    uint32_t gradient_flags = 0;
};

// Bits of Uniforms_Advect_Emitter.flags.
enum class Advect_Emitter_Flags : uint32_t { SHOW_EMITTER = 0, SHADOW_CASTER = 1 };

struct Uniforms_Advect_Emitter {
    float emit_pulse_cycle{};
    float temperature_strength{};
    float fuel_strength{};
    float smoke_strength{};
    float fuel_max{};
    float smoke_max{};
    float temperature_max{};
    float fuel_rate{};
    float smoke_rate{};
    float temperature_rate{};
    f32x3 smoke_primary_color{};
    float fuel_tightness{};
    float emit_active{};
    float smoke_tightness{};
    float emit_pulse_active{};
    float temperature_tightness{};
    float divergence_rate{};
    float velocity_transfer{};
    int32_t start_shapes{};
    int32_t num_shapes{};
    int32_t start_forces{};
    int32_t num_forces{};
    float divergence_rnd_scale{};
    float divergence_rnd_intensity{};
    int32_t divergence_rnd_seed{};
    float divergence_rnd_speed{};
    f32x3 emitter_albedo{};
    f32x3 emitter_emissive{};
    uint32_t flags{};
    float emission_smoothness{};
};

// Bits of Uniforms_Advect_Simulation.flags (all retired; the set-up leaves them clear).
enum class Advect_Simulation_Flags : uint32_t {
    _ADVECT_BFECC_VELOCITY_DEPRECATED = 0, _SMOKE_DIFFUSION_BY_TEMP_DEPRECATED = 1,
    _DISABLE_STICKY_COLLIDERS_DEPRECATED = 2,
};

// Blank fields (declared without a name on the shader side) are named _blankN.

struct Uniforms_Advect_Simulation {
    i32x3 num_voxels{};
    float dt{};
    float buoyancy{};
    float smoke_weight{};
    float force_tightness{};
    float fuel_weight{};
    int32_t simulation_mode{};
    uint32_t sim_frame{};
    int32_t mask_shape{};
    float mask_intensity{};
    float extinction_smoke_temperature{};
    float extinction_flames_loss{};
    float extinction_smoke_gain{};
    float combustion_flames_gain{};
    float combustion_temperature_gain{};
    float combustion_fuel_loss{};
    float _blank17{};
    float combustion_ignition_temperature{};
    float force_diffusion{};
    float temperature_diffusion{};
    float fuel_diffusion{};
    float smoke_diffusion{};
    float smoke_dissipation{};
    float flames_dissipation{};
    float combustion_gas_release{};
    float flames_diffusion{};
    float temperature_cooling{};
    float fuel_OIF{};
    float mask_distance{};
    f32x3 advection_offset{};
    float overall_gravity{};
    float force_dissipation_rate{};
    float fuel_dissipation{};
    float fuel_dissipation_rate{};
    float smoke_dissipation_rate{};
    float flames_dissipation_rate{};
    float shredding_threshold_width{};
    int32_t blocking_ground{};
    f32x3 wind_direction{};
    float wind_speed{};
    float wind_chaos{};
    float shredding_intensity{};
    float shredding_temp_threshold{};
    float _blank44{};
    f32x3 wind_randomization{};
    float combustion_prog_combustion{};
    float combustion_prog_extinction{};
    int32_t start_forces{};
    int32_t num_forces{};
    float _blank50{};
    float _blank51{};
    float _blank52{};
    float _blank53{};
    float _blank54{};
    uint32_t _blank55{};
    uint32_t _blank56{};
    int32_t _blank57{};
    f32x4 _blank58{};
    float flames_oxygen_weight{};
    float color_diffusion{};
    uint32_t flags{};
};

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


BASE_REFLECT_DECLARE(Uniforms_Raymarch);
BASE_REFLECT_DECLARE(Uniforms_Postprocess);
BASE_REFLECT_DECLARE(Uniforms_Postprocess_Secondary);
BASE_REFLECT_DECLARE(Uniforms_Masking);
BASE_REFLECT_DECLARE(Uniforms_Advect_Collider);
BASE_REFLECT_DECLARE(Uniforms_Colliders);
BASE_REFLECT_DECLARE(Uniforms_Gradients);
BASE_REFLECT_DECLARE(Uniforms_Advect_Emitter);
BASE_REFLECT_DECLARE(Uniforms_Advect_Simulation);
BASE_REFLECT_DECLARE(Uniforms_Advect_Limited);
BASE_REFLECT_DECLARE(Uniforms_Advect);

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
