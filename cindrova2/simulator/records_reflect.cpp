// The simulator's settings records declared for the reflection layer: the
// settings hash walks them through these tables. Each record lists every
// field in declaration order; a field the hash leaves out carries
// base::FIELD_NO_HASH. A field is added by writing it in its record and its
// name at the same place in the record's list below (the records test finds
// a field missing from a list).
#include "base/reflect_large.h"
#include "cindrova2/simulator/enums_render.h"
#include "cindrova2/simulator/enums_scene.h"
#include "cindrova2/simulator/enums_simulation.h"
#include "cindrova2/simulator/model.h"
#include "cindrova2/simulator/records.h"

namespace kam {
// The asset-format context: pointed to by the settings records, never walked.
BASE_REFLECT_DECLARE(Context);
BASE_REFLECT_INCOMPLETE(Context)
}  // namespace kam

namespace cindrova_simulator {

// setup_records.h
BASE_REFLECT_RECORD(Distance_Op, (rot, pos, scale, previous_rot, previous_pos, previous_scale, type, params, _,
                                  particles_info, is_moving))
BASE_REFLECT_RECORD(Force, (rot, pos, scale, type, params, chaos_params, weighting_params, start_shapes, num_shapes,
                            curl_noise, should_display))
BASE_REFLECT_RECORD(Particles_Data, (main_rendering_mode, has_particles, part_HQ_rendering, part_display_scale,
                                     part_simulation_connected, part_trail_group, part_trail_folding,
                                     part_trail_color_attenuation, part_trail_sphere_radius, part_trail_sphere_stretch,
                                     part_trail_inertia, part_trail_inverted_ramp, part_trail_type))
BASE_REFLECT_RECORD(Color_Gradient_Data, (colors))
BASE_REFLECT_RECORD(
    Particles_Emitter_Data,
    (position, rotation, previous_position, previous_rotation, penultimate_position, penultimate_rotation, rotation_q,
     previous_rotation_q, penultimate_rotation_q, has_initial_color_gradient, has_color_over_life_gradient,
     initial_color_gradient_data, color_over_life_gradient_data, part_emission_rate, part_emitter_active,
     part_emission_burst_size, part_emitter_burst, part_blend_type, part_type, part_emission_type,
     part_polygons_model_index, part_polygons_emission_mask, part_emission_style, part_emission_cond,
     part_emission_density, part_style_entangled_count, part_style_clumped_count, part_style_clumped_size,
     part_emission_cluster_size, particles_min_size, particles_max_size, particles_min_mass, particles_max_mass,
     particles_min_physics, particles_max_physics, particles_min_lifetime, particles_max_lifetime,
     particles_initial_color_type, particles_initial_temperature_type, particles_color_filter_type,
     part_emission_velocity_ref, part_emission_box_size, part_emission_box_bevel, part_emission_sphere_radius,
     part_emission_ellipsoid_size, part_emission_cylinder_height, part_emission_cylinder_radius,
     part_emission_tube_thickness, part_emission_spiral_radius, part_emission_torus_minor_radius,
     part_emission_torus_major_radius, part_emission_spiral_revolutions, part_emission_spiral_height,
     part_emission_spiral_pinching, part_emission_surface, part_emission_jitter, part_trail_group, part_trail_folding,
     part_initial_velocity_type, part_cone_direction, pos_force_offset, part_min_speed, part_max_speed,
     part_extreme_speed, part_cone_inherited, part_cone_spread, part_cone_filled, part_cone_rounding, part_emit_min,
     part_emit_max, part_speed_scale, part_inject_smoke, part_inject_flames, part_inject_temperature_ramp,
     part_inject_temperature_min, part_inject_temperature_max, part_inject_fuel, part_inject_velocity,
     particles_velocity_transfer, part_colliders_repulsion_distance, part_colliders_repulsion_intensity,
     particles_force_rnd_coherent, particles_bounciness_min, particles_bounciness_max, particles_friction_min,
     particles_friction_max, particles_occlusion, particles_color_filter_flip, particles_filter_min,
     particles_filter_max, particles_initial_color, particles_modulation_color, part_display_scale,
     particles_color_boost, particles_alpha, particles_alpha_att, particles_color_att, particles_size_curve,
     particles_time_rnd, particles_cycle_duration, particles_max_speed, particles_noise_frequency,
     particles_noise_speed, particles_fading_rate, part_smoke_fading_rate, part_flames_fading_rate,
     part_temperature_fading_rate, part_fuel_fading_rate, part_velocity_fading_rate, part_bounce_randomization,
     part_tightness, part_gravity_intensity, part_velocity_damping, particles_fading_probability,
     particles_velocity_scale, particles_render_type, particles_blur_type, particles_velocity_limit,
     particles_sharpness, particles_roundness, part_emission_frozen, part_injection, part_bound_type, part_ground_type,
     part_render, part_inject_light, part_inject_occlusion, part_unfreeze_min_simulation_force,
     part_unfreeze_min_particles_force, part_unfreeze_with_collision, part_unfreeze_with_mask,
     part_pause_until_unfreeze, part_curve_fade, seed, flags, start_shape, num_shapes))
BASE_REFLECT_RECORD(Point_Light_Data, (position, intensity, bulb_size, color))
BASE_REFLECT_RECORD(Directional_Light_Data, (azimuth, elevation, intensity, color, inherit_sun))
BASE_REFLECT_RECORD(Ambient_Light_Data, (light_intensity, color, shadowing, occlusion_color, inherit_sky))
BASE_REFLECT_RECORD(Spot_Light_Data, (position, azimuth, elevation, cone_angle, penumbra_ramp, penumbra_angle,
                                      intensity, bulb_size, color))

// arena.h
BASE_REFLECT_RECORD(Arena_Region, (offset, size, free))
BASE_REFLECT_RECORD(Arena, (regions))

// gpu_particles.h
BASE_REFLECT_RECORD(GPU_Particles_Context,
                    (pool_size, first_free_particle, force_do_physics, (prev_pvm_mat, base::FIELD_NO_HASH),
                     (prev_simulation_time, base::FIELD_NO_HASH), (soit_cooldown, base::FIELD_NO_HASH), ssbo, ssbo_tmp,
                     ssbo_limited, ssbo_indices, ssbo_indices2, ssbo_indirect, ssbo_emitter, ssbo_accumulation,
                     ssbo_accumulation_size, ssbo_accumulation_velocity, ssbo_accumulation_tiles,
                     accumulation_tiles_bytes, ssbo_particle_tiles, particle_tiles_bytes, particle_tiles_light,
                     particle_tiles_occlusion, ssbo_atomic_particle_counter, ssbo_compact, ssbo_compact_chunks,
                     ssbo_counter, ssbo_counter_ptr, (counter_fence, base::FIELD_NO_HASH), compact_blocks_cnt,
                     compact_blocks_current, compact_group_size, compact_new_particles, compact_resize_happened,
                     compact_actual_block_size, compact_particle_count, compact_infinite_new_particle_counter,
                     emitter_cnt, inject, burst_status, live_head_limit, live_span_begin, live_span_end,
                     may_hold_frozen, visit_every_slot, (ssbo_drawn_box, base::FIELD_NO_HASH),
                     (drawn_box_fence, base::FIELD_NO_HASH), (drawn_box_known, base::FIELD_NO_HASH),
                     (drawn_box_texture, base::FIELD_NO_HASH), (drawn_box_colour, base::FIELD_NO_HASH),
                     (drawn_box_size, base::FIELD_NO_HASH), (drawn_box, base::FIELD_NO_HASH)))
BASE_REFLECT_RECORD(Particle_GPU,
                    (position, size, velocity, current_life, rotational_speed, impact_position, impact_size))
BASE_REFLECT_RECORD(GPU_Particle_Emitter,
                    (fading_rate, velocity_scale, alpha_att, particles_occlusion, roundness, blur_type, velocity_limit,
                     sharpness, tightness_att, fixed_size, particles_color_filter_type, part_smoke_fading_rate,
                     particles_filter_min, particles_filter_max, part_flames_fading_rate, part_temperature_fading_rate,
                     part_fuel_fading_rate, part_velocity_fading_rate, part_bounce_randomization, part_tightness,
                     particles_modulation_color, part_display_scale, part_gravity_intensity, part_velocity_damping,
                     color_att, part_colliders_repulsion_distance, part_colliders_repulsion_intensity, part_blend_type,
                     flags, part_bound_type, part_ground_type, particles_color_boost, curve_fade_id, size_curve,
                     start_shape, num_shapes, seed, part_unfreeze_min_simulation_force,
                     part_unfreeze_min_particles_force, _))

// records.h
BASE_REFLECT_RECORD(Skybox_Data,
                    (has_sun, sun_light_data, background_style, background_color, background_secondary_color,
                     background_intensity, background_atm_MIE, background_atm_RAYLEIGH, background_atm_color,
                     background_shade_min, background_shade_max))
BASE_REFLECT_RECORD(Ground_Data, (ground_style, ground_distance, ground_scale, ground_lit_radius, ground_shadow,
                                  ground_grid_color, ground_primary, ground_secondary, ground_major_grid,
                                  ground_minor_grid, ground_axis_x, ground_axis_y, ground_axis_thickness,
                                  ground_major_thickness, ground_minor_thickness, ground_grid_smoothing))
BASE_REFLECT_RECORD(Capture_Data,
                    (capture_type, blend_mode, preview_background_color, emissive_alpha_mode, invert_render_alpha,
                     invert_shapes_alpha, shapes_rendering, shapes_masking, volume_occludes_particles,
                     particles_occlude_volume, volume_rendered, particles_rendered, outer_blur_radius,
                     inner_blur_radius, temperature_range_min, temperature_range_max, smoke_range_min_pc,
                     smoke_range_max_pc, flames_range_min_pc, flames_range_max_pc, normal_global_att_pc,
                     normal_density_boost, normal_intensity, normal_normalize, derivative_normal_low,
                     derivative_normal_med, derivative_normal_high, depth_min, depth_max, shapes_cast_shadows,
                     ground_receives_shadows, ground_receives_scattering, alpha_range_min, alpha_range_max,
                     six_points_per_direction_params, six_points_global_att_pc, six_points_global_att_pc_up,
                     six_points_global_att_pc_dn, six_points_global_att_pc_rg, six_points_global_att_pc_lt,
                     six_points_global_att_pc_bk, six_points_global_att_pc_fr, six_points_world_space,
                     six_points_black_background, six_points_density_boost, six_points_flames_mask, six_points_exposure,
                     six_points_gamma, six_points_blacks, six_points_whites))
BASE_REFLECT_RECORD(Debug_Data, (show_vorticles, show_masking, in_debugger))
BASE_REFLECT_RECORD(Scene_Data, (rendering_style))
BASE_REFLECT_RECORD(Backplate,
                    (active, animated, frame_rate, first_frame, current_frame, blend_mode, filename, last_filepath))
BASE_REFLECT_RECORD(Vector_Field_Data, (vectors_hash, filename_hash))
BASE_REFLECT_RECORD(Diffusion_State,
                    (cumulative_smoke_variance, cumulative_temperature_variance, cumulative_fuel_variance,
                     cumulative_flames_variance, cumulative_color_variance, cumulative_viscosity_variance))
BASE_REFLECT_RECORD(
    Simulation_Context,
    ((kam_ctx, base::FIELD_NO_HASH), render_size, output_size, cam_aspect, viewport_aspect, model_mat, pvm_mat,
     fast_upscaler, is_frozen, should_capture_loop, should_reset_loop, should_step_loop, should_blend_loop,
     should_hard_reset, should_soft_reset, should_step, should_display_first_interval, should_display_static_blend,
     vol_connect, part_connect, sim_connect, loop_time_sim, invocation_time_sim, loop_bounds, repeat_frames, steps,
     looped_progress_steps, looped_cycles_count, looped_absolute_steps, looped_progress_fraction, frameID,
     frame_oddness, reset_at_loop, looping_mode, blending_mode, blending_curve, upscaling, velocity_advection_mode,
     voxel_advection_mode, advection_accuracy, voxel_limiting, velocity_limiting, simulation_time,
     simulation_time_secondary, simulation_time_first_interval, simulation_time_second_interval, voxel_size, num_voxels,
     zero_position_in_units, bounds_offset, bounds_delta, collision_fudge, hourglass_filter_strength,
     projection_iterations, multigrid_iterations, solve_iterations, sor_iterations, correction_iterations, smooth_omega,
     solve_omega, sor_omega, reuse_pressure_solution, prevent_velocity_leakage,
     (projection_recipe, base::FIELD_NO_HASH), vp_checkerboard_rendering, vp_disable_checkerboard_part,
     raymarch_accelerator, raymarch_accelerator_mip, raymarch_accelerator_fullres, bloom_intensity, blocking_floor,
     blocking_ceiling, blocking_minus_x, blocking_plus_x, blocking_minus_y, blocking_plus_y, vorticity_ramp,
     large_vorticity, vorticity, vorticity_velocity, vorticity_temperature, vorticity_smoke, vorticity_constant,
     vorticity_smoke_range, vorticity_temperature_range, vorticles_active, vorticles_count, vorticles_seed,
     vorticles_min_size, vorticles_max_size, vorticles_ramp, vorticles_min_velocity, vorticles_max_velocity,
     vorticles_min_push_velocity, vorticles_max_push_velocity, vorticles_min_life, vorticles_max_life,
     vorticles_advection, vorticles_damping, vorticles_spawn_position_type, vorticles_spawn_rotation_type,
     vorticles_param0, vorticles_param1, vorticles_param2, vorticles_param3, vorticles_param4, vorticles_param5,
     vorticles_param6, vorticles_param7, vorticles_orientation_const, vorticles_spawn_rotation_axis,
     vorticles_invert_rotation_axis, vorticles_randomize_rotation_axis, vorticles_randomize_position,
     vorticles_randomize_orientation, vorticles_size_spreading, vorticles_position, vorticles_rotation,
     vorticles_surface, timestep, simulation_mode, unlit_mode, fuel_density_scale, fuel_density_min,
     smoke_density_scale, smoke_density_min, smoke_density_clamp, flames_density_scale, flames_density_min,
     color_thin_smoke, color_dense_smoke, smoke_coloring_source, smoke_remap_offset, smoke_remap_scale,
     smoke_remap_ramp, smoke_remap_offset_temp, smoke_remap_scale_temp, smoke_remap_by_temp, smoke_R_ramp, smoke_G_ramp,
     smoke_B_ramp, element_fuel_level, element_smoke_level, cam_fov, cam_f, cam_r, cam_u, cam_pos, use_orthographic,
     orthographic_width, uniforms_forces, uniforms_particles_forces, uniforms_distance_ops,
     uniforms_distance_ops_colliders, uniforms_distance_ops_particles, uniforms_distance_ops_masks, uniforms_particles,
     gpu_particles_emitters_data, uniforms_distance_ops_max_depth, uniforms_distance_ops_colliders_max_depth,
     uniforms_distance_ops_particles_max_depth, uniforms_distance_ops_masks_max_depth, sdf_stack_depth, vector_grid_do,
     vector_grid_hash, vector_grid_density, vector_grid_mode, vector_grid_offset, vector_grid_axis, vector_grid_type,
     vector_grid_id, vector_grid_size, vector_grid_max_index, vector_grid_render_handle, curve_fade_id,
     masking_uniforms, collision_uniforms, uniforms_gradients, uniforms_postprocess, uniforms_postprocess_secondary,
     uniforms_raymarch, advection_uniforms, advection_uniforms_limited, flames_contribution_to_scattering,
     direct_contribution_to_scattering, particles_contribution_to_scattering, ssbo_stats, ssbo_bounds_reduction,
     ssbo_debug, ssbo_particles, ssbo_particles_feedback, ssbo_distance_fields, ssbo_distance_fields_collider,
     ssbo_distance_fields_particles, ssbo_distance_fields_masks, ssbo_forces, ssbo_voxelization_vertices,
     ssbo_vorticles, model_arena, ssbo_model_size, ssbo_model, ssbo_transformed_vertices_size,
     ssbo_transformed_vertices, ssbo_soit_volume, ssbo_vector_grid, ssbo_vector_grid_size, limited_triangles_count,
     lighting_quality_multiplier, viewport_lighting_quality, export_lighting_quality, viewport_SDF_aa,
     viewport_SOIT_quality, export_SDF_aa, export_SOIT_quality, volume_post_process, particles_data,
     part_velocity_damping, particles_modulation_color, particles_emitters_data, particles_emitters_sim_data,
     particles_emitters_remaining, models, (assets, base::FIELD_NO_HASH), capture_data, debug_data, scene_data,
     backplate, vf_data, diffusion_state, vorticles_pool_size))
BASE_REFLECT_RECORD(Shading_Context,
                    (has_shading, extinction_color, max_shadow_density, shadow_softness, scattering_radius,
                     scattering_occlusion, scattering_intensity, scattering_intensity_shapes,
                     scattering_intensity_ground, scattering_attenuation, scattering_tinting, shadowing_intensity,
                     shadowing_scattering, shapes_shadowing_intensity, powder_intensity, mopf_attenuation,
                     mopf_contribution, mopf_phase_attenuation, mopf_phase_excentricity, mopf_octaves, masking_low_freq,
                     masking_med_freq, masking_hi_freq, color_fuel, color_dense_smoke, color_thin_smoke,
                     blackbody_intensity, has_skybox, skybox_data, has_ground, ground_data, lights_data))

BASE_REFLECT_ENUM(Projection_Iteration_Type, Corner, Vertex)
BASE_REFLECT_ENUM(Main_Rendering_Mode, Volumetric, Volumetric_Inject, Particles_Experimental, Hybrid_Experimental)
BASE_REFLECT_ENUM(SDF_Aa_Mode, None, FXAA)
BASE_REFLECT_ENUM(SOIT_Quality, Low, High)
BASE_REFLECT_RECORD(Multigrid_Node, (level, type, iterations, weight))
BASE_REFLECT_OPAQUE(Asset)

// The active payload of a light (tag 1 point, 2 directional, 3 ambient, 4 spot).
BASE_REFLECT_UNION(Light_Data, tag, (1, point)(2, directional)(3, ambient)(4, spot))

// The GPU-side bookkeeping of a model (what was uploaded where, its meshes,
// bones and their matrices, the matrix of the frame before) is carried
// without a declaration and left out of the hash; what describes the
// picture (the transform, masks, animation timing, shading) is hashed.
BASE_REFLECT_OPAQUE(AABB)
BASE_REFLECT_OPAQUE(Mesh)
BASE_REFLECT_OPAQUE(Bone)
BASE_REFLECT_OPAQUE(Keyframe_Animation_Copy)
BASE_REFLECT_OPAQUE(Volume_Clear_Record)
BASE_REFLECT_RECORD(Model_Mask, (mode, meshes, bones, colors, refs))
BASE_REFLECT_RECORD(Model,
                    ((uploaded, base::FIELD_NO_HASH), (asset, base::FIELD_NO_HASH), (bounds, base::FIELD_NO_HASH),
                     (meshes, base::FIELD_NO_HASH), (bones, base::FIELD_NO_HASH), (bone_tracks, base::FIELD_NO_HASH),
                     (bone_xforms, base::FIELD_NO_HASH), (bone_matrices, base::FIELD_NO_HASH),
                     (bone_masks, base::FIELD_NO_HASH), skeleton_frames, (skeleton_animations, base::FIELD_NO_HASH),
                     (vertices_offset, base::FIELD_NO_HASH), (bones_curr_offset, base::FIELD_NO_HASH),
                     (bones_prev_offset, base::FIELD_NO_HASH), (bones_mask_offset, base::FIELD_NO_HASH),
                     (bones_swapped, base::FIELD_NO_HASH), (vertices, base::FIELD_NO_HASH),
                     (vertices_transformed, base::FIELD_NO_HASH), (transformed_vertices_offset, base::FIELD_NO_HASH),
                     (prev_mat, base::FIELD_NO_HASH), curr_mat, masks, default_rendered_mask, rendered_masks,
                     loop_animation, override_fps, frame_rate, frame_offset, duration_offset, albedo,
                     volumetric_shading, lighting_bias, thickness_collision, (volumes_cleared, base::FIELD_NO_HASH)))

}  // namespace cindrova_simulator
