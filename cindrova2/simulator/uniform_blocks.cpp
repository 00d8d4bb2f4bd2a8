#include "cindrova2/simulator/uniform_blocks.h"

#include <string_view>

#include "base/reflect_large.h"
#include "cindrova2/simulator/panic.h"

namespace cindrova_simulator {

BASE_REFLECT_NAMED(b32, uint32_t)
BASE_REFLECT_ENUM(Render_Layer, Render_Combined, Render_Key, Render_Ambient, Render_Emissive, Render_Scattering,
                  Render_Emissive_Scattering, Render_Alpha, Shapes_Combined, Shapes_Key, Shapes_Ambient,
                  Shapes_Emissive, Shapes_Scattering, Shapes_Emissive_Scattering, Shapes_Shadow, Shapes_Alpha,
                  Motion_Vector, Albedo, Depth, Smoke_mask, Temperature, Flames_mask, Normal, Derivative_Normal,
                  SixPoints1, SixPoints2, Shapes_Shadow_RGB)

// The fields of each block, in field order.
BASE_REFLECT_RECORD(
    Uniforms_Raymarch,
    (smoke_R_ramp, smoke_G_ramp, smoke_B_ramp, smoke_coloring_source, smoke_remap_offset, smoke_remap_scale,
     smoke_remap_ramp, smoke_remap_by_temp, smoke_remap_offset_temp, smoke_remap_scale_temp, color_thin_smoke,
     color_dense_smoke, smoke_density_scale, flames_density_scale, density_clamp, cam_f, rendering_style, cam_r,
     simulation_mode, cam_u, render_layer, cam_pos, checkerboard_rendering, translucency_limit, translucency_sharpen,
     element_smoke_level, element_flames_level, raymarch_sharpening, raymarch_tricubic, raymarch_accelerator,
     scattering_intensity, scattering_intensity_shapes, show_bbox, scaling, raymarch_tricubic_intensity,
     raymarch_sharpening_intensityS, raymarch_sharpening_intensityF, raymarch_sharpening_intensityT, depth_min,
     depth_max, temperature_range_min, temperature_range_max, smoke_range_min, smoke_range_max, channels_swizzling,
     raymarch_tricubic_smoke, color_fuel, fuel_density_scale, fuel_density_min, flames_density_min, smoke_density_min,
     raymarch_tricubic_shadows, raymarch_step_len, raymarch_dithering, raymarch_dithering_intensity, element_fuel_level,
     smoke_density_clamp, derivative_normal_low, masking_intensity, show_shapes, raymarch_tricubic_ambient,
     raymarch_accelerator_mip, raymarch_HQgradients, derivative_normal_med, derivative_normal_high, unlit_mode,
     frame_count, scattering_intensity_ground, precomputed_light_dir, use_precomputed_light_dir, flames_alpha,
     flames_remap_offset, flames_remap_scale, flames_remap_ramp, flames_remap_clamp, flames_Ramp_color,
     flames_masking_by_flames, flames_masking_by_density, flames_R_ramp, flames_G_ramp, flames_B_ramp, blackbody_scale,
     masking_active, masking_ramp, masking_reference, masking_width, translucency_min, translucency_scale,
     powder_intensity, flames_coloring_source, frame_oddness, ao_intensity_em, ao_max_attenuation_em, ao_intensity_dl,
     ao_active, ao_radius, ao_max_attenuation_dl, flames_range_min, flames_range_max, use_orthographic,
     orthographic_width))
BASE_REFLECT_RECORD(Uniforms_Postprocess,
                    (frame_count, hdr_tonemapping_mode, exposure, real_gamma, color_vibrance, checkerboard_rendering,
                     bloom_intensity, bloom_radius, brightness, contrast, saturation, frame_oddness))
BASE_REFLECT_RECORD(Uniforms_Postprocess_Secondary,
                    (tonemap_dithering, rendering_style, quantization_RGB, pixel_size, dither_type,
                     quantization_dithering, quantization_Hue, quantization_Value, quantization_Saturation,
                     kuwahara_intensity, chromatic_abb_distort, chromatic_abb_iterations, edge_detect_color,
                     edge_detect_ramp, edge_detect_style, edge_detect_base, vignette_width, vignette_offset,
                     vignette_roundness, vignette_intensity, post_proc_extra_AKF_radius, post_proc_extra_AKF_anisotropy,
                     post_proc_extra_FDOG_sigma_m, post_proc_extra_FDOG_phi, post_proc_extra_FXDOG_sigma_m,
                     post_proc_extra_FXDOG_contrast, post_proc_extra_FXDOG_luminosity, post_proc_extra_GAU_sigma,
                     post_proc_extra_AKF_sharpness, post_proc_extra_LIC_sigma, post_proc_extra_P_FDOG_sigma_e,
                     post_proc_extra_P_FDOG_sigma_r, post_proc_extra_P_FDOG_tau, post_proc_extra_P_FXDOG_sigma,
                     post_proc_extra_P_FXDOG_k, post_proc_extra_P_FXDOG_p, remap_ramp, remap_style,
                     remap_weight_channels, remap_dither_intensity, remap_dither_type, remap_dither_size))
BASE_REFLECT_RECORD(Uniforms_Masking,
                    (show_sim, start_shapes, num_shapes, border_mask_ramp, toggle_sharpening_technique, x_minus_border,
                     x_plus_border, y_minus_border, y_plus_border, z_minus_border, z_plus_border, x_minus_width,
                     x_plus_width, y_minus_width, y_plus_width, z_minus_width, z_plus_width, motionblur_intensity,
                     motionblur_min_intensity, smoke_mb_style, temperature_mb_style, fuel_mb_style, flames_mb_style,
                     colored_smoke_mb_style, sharpen_smoke_intensity, sharpen_fuel_intensity, sharpen_flames_intensity,
                     sharpen_temperature_intensity, sharpen_colored_smoke_intensity, sharpen_smoke_min_intensity,
                     sharpen_fuel_min_intensity, sharpen_flames_min_intensity, sharpen_temperature_min_intensity,
                     sharpen_colored_smoke_min_intensity, dilate_smoke, dilate_temperature, dilate_flames, dilate_fuel,
                     dilate_colored_smoke, dilate_min_smoke, dilate_min_temperature, dilate_min_flames, dilate_min_fuel,
                     dilate_min_colored_smoke, dilate_softness, modulation_noise_position, modulation_noise_adv,
                     modulation_noise_size, modulation_noise_speed, modulation_noise_octaves, modulation_noise_seed,
                     modulation_noise_lacunarity, modulation_noise_gain, modulation_constant_amplitude,
                     modulation_count, modulation_source_combustion, modulation_mask_source,
                     modulation_target_combustion, modulation_bias, modulation_gain, modulation_source_min,
                     modulation_source_max, modulation_mask_min, modulation_mask_max, modulation_target_mask_min,
                     modulation_target_mask_max, modulation_min_intensity, modulation_max_intensity,
                     modulation_per_octave_ramp, modulation_source_ramp, modulation_mask_ramp, volume_post_process))
BASE_REFLECT_RECORD(Uniforms_Advect_Collider,
                    (collider_albedo, velocity_transfer_volume, collider_emissive, velocity_transfer_particle,
                     start_shapes, num_shapes, collider_active, flags))
BASE_REFLECT_RECORD(Uniforms_Advect_Emitter,
                    (emit_pulse_cycle, temperature_strength, fuel_strength, smoke_strength, fuel_max, smoke_max,
                     temperature_max, fuel_rate, smoke_rate, temperature_rate, smoke_primary_color, fuel_tightness,
                     emit_active, smoke_tightness, emit_pulse_active, temperature_tightness, divergence_rate,
                     velocity_transfer, start_shapes, num_shapes, start_forces, num_forces, divergence_rnd_scale,
                     divergence_rnd_intensity, divergence_rnd_seed, divergence_rnd_speed, emitter_albedo,
                     emitter_emissive, flags, emission_smoothness))
BASE_REFLECT_RECORD(Uniforms_Advect_Simulation,
                    (num_voxels, dt, buoyancy, smoke_weight, force_tightness, fuel_weight, simulation_mode, sim_frame,
                     mask_shape, mask_intensity, extinction_smoke_temperature, extinction_flames_loss,
                     extinction_smoke_gain, combustion_flames_gain, combustion_temperature_gain, combustion_fuel_loss,
                     _blank17, combustion_ignition_temperature, force_diffusion, temperature_diffusion, fuel_diffusion,
                     smoke_diffusion, smoke_dissipation, flames_dissipation, combustion_gas_release, flames_diffusion,
                     temperature_cooling, fuel_OIF, mask_distance, advection_offset, overall_gravity,
                     force_dissipation_rate, fuel_dissipation, fuel_dissipation_rate, smoke_dissipation_rate,
                     flames_dissipation_rate, shredding_threshold_width, blocking_ground, wind_direction, wind_speed,
                     wind_chaos, shredding_intensity, shredding_temp_threshold, _blank44, wind_randomization,
                     combustion_prog_combustion, combustion_prog_extinction, start_forces, num_forces, _blank50,
                     _blank51, _blank52, _blank53, _blank54, _blank55, _blank56, _blank57, _blank58,
                     flames_oxygen_weight, color_diffusion, flags))
BASE_REFLECT_RECORD(Uniforms_Colliders, (collider, colliderCount))
BASE_REFLECT_RECORD(Uniforms_Gradients, (gradient_flags))
BASE_REFLECT_RECORD(Uniforms_Advect_Limited, (emitter, emitterCount))
BASE_REFLECT_RECORD(Uniforms_Advect, (sim, emitter, emitterCount))

namespace {

bool is_array_of(base::Type_Id t, base::Type_Kind elem, bool is_signed, int64_t count) {
    return t->kind == base::Type_Kind::Array && t->count == count && t->elem->kind == elem &&
           t->elem->size == 4 && t->elem->is_signed == is_signed;
}

// What a field's declared type is on the GPU side.
Uniform_Field_Kind uniform_kind(base::Type_Id t) {
    using K = base::Type_Kind;
    if (t == base::type_of<b32>()) return Uniform_Field_Kind::Bool32;
    t = base::unwrap_named(t);
    if (t->kind == K::Float && t->size == 4) return Uniform_Field_Kind::F32;
    if (t->kind == K::Bool) return Uniform_Field_Kind::Bool;
    if ((t->kind == K::Int || t->kind == K::Enum) && t->size == 4)
        return t->is_signed ? Uniform_Field_Kind::I32 : Uniform_Field_Kind::U32;
    if (is_array_of(t, K::Float, true, 3)) return Uniform_Field_Kind::F32x3;
    if (is_array_of(t, K::Float, true, 4)) return Uniform_Field_Kind::F32x4;
    if (is_array_of(t, K::Int, true, 3)) return Uniform_Field_Kind::I32x3;
    if (is_array_of(t, K::Int, true, 4)) return Uniform_Field_Kind::I32x4;
    if (t->kind == K::Array && t->count == 4 && is_array_of(t->elem, K::Float, true, 4)) return Uniform_Field_Kind::F32x4x4;
    panic("A uniform block field has no uniform kind.");
}

// The uniform table of a block, made once from its declaration; blank fields
// (named from "_") get the name "".
std::vector<Uniform_Field> uniform_table(base::Type_Id block) {
    std::vector<Uniform_Field> fields;
    for (const base::Field_Info& f : block->fields)
        fields.push_back({f.name.starts_with('_') ? "" : f.name.data(), size_t(f.offset), uniform_kind(f.type)});
    return fields;
}

}  // namespace

#define CINDROVA_UNIFORM_TABLE(function, Block)                                            \
    std::span<const Uniform_Field> function() {                                            \
        static const std::vector<Uniform_Field> fields = uniform_table(base::type_of<Block>()); \
        return fields;                                                                     \
    }
CINDROVA_UNIFORM_TABLE(uniforms_raymarch_fields, Uniforms_Raymarch)
CINDROVA_UNIFORM_TABLE(uniforms_postprocess_fields, Uniforms_Postprocess)
CINDROVA_UNIFORM_TABLE(uniforms_postprocess_secondary_fields, Uniforms_Postprocess_Secondary)
CINDROVA_UNIFORM_TABLE(uniforms_masking_fields, Uniforms_Masking)
CINDROVA_UNIFORM_TABLE(uniforms_advect_collider_fields, Uniforms_Advect_Collider)
CINDROVA_UNIFORM_TABLE(uniforms_advect_emitter_fields, Uniforms_Advect_Emitter)
CINDROVA_UNIFORM_TABLE(uniforms_advect_simulation_fields, Uniforms_Advect_Simulation)
#undef CINDROVA_UNIFORM_TABLE

}  // namespace cindrova_simulator
