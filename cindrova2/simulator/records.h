#pragma once
// The simulation and shading settings records of the simulator context. The
// set-up rewrites them from the node graph every frame; the GPU passes read
// them. Fields marked no_hash are skipped by the settings hash.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/reflect.h"

#include "cindrova2/simulator/arena.h"
#include "cindrova2/simulator/gpu_particles.h"
#include "cindrova2/simulator/setup_records.h"
#include "cindrova2/simulator/uniform_blocks.h"

namespace kam { struct Context; }

namespace cindrova_simulator {

enum class Simulation_Looping_Mode : uint8_t { No_Looping, Loop_Simulation, Repeat_Simulation };
enum class Blending_Mode : uint8_t { First_Interval, Second_Interval, Static_Blend, Dynamic_Blend };
enum class Blending_Curve : uint8_t { Linear, Smoothstep, Quadratic_Smoothstep, Quadratic, Cubic, Quintic };
enum class Upscaler_Setting : uint8_t { None, X2, X3, X4 };
enum class Advection_Mode : uint8_t { Linear, Cubic };
enum class Advection_Accuracy : uint8_t { First_Order, Second_Order, Fourth_Order };
enum class Simulation_Mode : uint8_t { Combustion, Colored_Smoke };
enum class SDF_Aa_Mode : uint8_t { None, FXAA };
enum class SOIT_Quality : uint8_t { Low, High };
enum class Volume_Post_Process_Type : uint8_t { None, Motion_Blur, Sharpen, Dilate };
enum class Background_Style : uint8_t { None, Uniform_Color, Atmosphere, Shade };
enum class Ground_Style : uint8_t { None, Grid, Checkerboard, Noise, Uniform_Color };
enum class Blend_Mode : uint8_t { Premultiplied_Alpha, Straight_Alpha };
enum class Emissive_Alpha_Mode : uint8_t { None, Black_To_Alpha, Luminance };
enum class Shape_Rendering_Mode : uint8_t { Ignore, Regular_lit, Regular_unlit, Regular_black, Holdout };
enum class Shape_Masking_Mode : uint8_t { No_masking, Mask_RGB, Mask_RGBA };
enum class Rendering_Style : uint8_t {
    Realistic, Pixelized, Edge_detect_filter, Chromatic_abberation, Kuwahara, Anisotropic_Kuwahara,
    Colored_thin_strokes, Thick_strokes, High_contrast_strokes, Colored_thick_strokes,
};
enum class Capture_Type : uint8_t {
    Render_Viewport, Render_All, Smoke, Emissive_Scattering, Emissive, Scattering, Direct_Light, Ambient_Light,
    Alpha, Depth, Motion_Vector, Sixpoint_TLR, Sixpoint_BBF, Sixpoint_Normal_Map, Gradient_Normal_Map, Albedo,
    Smoke_Mask, Flames_Mask, Temperature, Shapes_All, Shapes_Direct_Light, Shapes_Ambient_Light, Shapes_Emissive,
    Shapes_Scattering, Shapes_Emissive_Scattering, Shapes_Shadow_RGB, Shapes_Alpha,
};

struct Skybox_Data {
    bool has_sun = false;
    Directional_Light_Data sun_light_data{};
    Background_Style background_style = Background_Style::None;
    float background_color[3] = {};
    float background_secondary_color[3] = {};
    float background_intensity = 0;     // percent
    float background_atm_MIE = 0;       // percent
    float background_atm_RAYLEIGH = 0;  // percent
    float background_atm_color[3] = {};
    float background_shade_min = 0;  // percent
    float background_shade_max = 0;  // percent
};

struct Ground_Data {
    Ground_Style ground_style = Ground_Style::None;
    float ground_distance = 0;
    float ground_scale = 0;
    float ground_lit_radius = 0;
    float ground_shadow = 0;  // percent
    float ground_grid_color[3] = {};
    float ground_primary[3] = {};
    float ground_secondary[3] = {};
    float ground_major_grid[3] = {};
    float ground_minor_grid[3] = {};
    float ground_axis_x[3] = {};
    float ground_axis_y[3] = {};
    float ground_axis_thickness = 0;
    float ground_major_thickness = 0;
    float ground_minor_thickness = 0;
    float ground_grid_smoothing = 0;
};

struct Capture_Data {
    Capture_Type capture_type = Capture_Type::Render_Viewport;
    Blend_Mode blend_mode = Blend_Mode::Premultiplied_Alpha;
    float preview_background_color[3] = {};
    Emissive_Alpha_Mode emissive_alpha_mode = Emissive_Alpha_Mode::None;
    bool invert_render_alpha = false;
    bool invert_shapes_alpha = false;
    Shape_Rendering_Mode shapes_rendering = Shape_Rendering_Mode::Ignore;
    Shape_Masking_Mode shapes_masking = Shape_Masking_Mode::No_masking;
    bool volume_occludes_particles = false;
    bool particles_occlude_volume = false;
    bool volume_rendered = false;
    bool particles_rendered = false;
    float outer_blur_radius = 0;
    float inner_blur_radius = 0;
    float temperature_range_min = 0;
    float temperature_range_max = 0;
    float smoke_range_min_pc = 0;    // percent (the render record holds the fraction)
    float smoke_range_max_pc = 0;    // percent (the render record holds the fraction)
    float flames_range_min_pc = 0;   // percent (the render record holds the fraction)
    float flames_range_max_pc = 0;   // percent (the render record holds the fraction)
    float normal_global_att_pc = 0;  // fraction
    float normal_density_boost = 0;  // fraction
    float normal_intensity = 0;      // fraction
    bool normal_normalize = false;
    float derivative_normal_low = 0;
    float derivative_normal_med = 0;
    float derivative_normal_high = 0;
    float depth_min = 0;
    float depth_max = 0;
    bool shapes_cast_shadows = false;
    bool ground_receives_shadows = false;
    bool ground_receives_scattering = false;
    float alpha_range_min = 0;
    float alpha_range_max = 0;
    bool six_points_per_direction_params = false;
    float six_points_global_att_pc = 0;     // fraction
    float six_points_global_att_pc_up = 0;  // fraction
    float six_points_global_att_pc_dn = 0;  // fraction
    float six_points_global_att_pc_rg = 0;  // fraction
    float six_points_global_att_pc_lt = 0;  // fraction
    float six_points_global_att_pc_bk = 0;  // fraction
    float six_points_global_att_pc_fr = 0;  // fraction
    bool six_points_world_space = false;
    bool six_points_black_background = false;
    float six_points_density_boost = 0;  // fraction
    bool six_points_flames_mask = false;
    float six_points_exposure = 0;
    float six_points_gamma = 0;
    float six_points_blacks = 0;
    float six_points_whites = 0;
};

struct Debug_Data {
    bool show_vorticles = false;
    bool show_masking = false;
    bool in_debugger = false;
};

struct Scene_Data {
    Rendering_Style rendering_style = Rendering_Style::Realistic;
};

struct Backplate {
    bool active = false;
    bool animated = false;
    int64_t frame_rate = 0;
    int64_t first_frame = 0;
    int64_t current_frame = 0;
    Blend_Mode blend_mode = Blend_Mode::Premultiplied_Alpha;
    std::string filename;
    std::string last_filepath;
};

struct Vector_Field_Data {
    uint64_t vectors_hash = 0;
    uint64_t filename_hash = 0;
};

struct Diffusion_State {
    float cumulative_smoke_variance = 0;
    float cumulative_temperature_variance = 0;
    float cumulative_fuel_variance = 0;
    float cumulative_flames_variance = 0;
    float cumulative_color_variance = 0;
    float cumulative_viscosity_variance = 0;
};

// What the geometry pass draws of one model slot: the model's meshes as
// runs of the transformed-vertex buffer and its look. Filled with the model
// when it is uploaded.
struct Mesh_Geometry {
    int64_t length = 0;                        // vertices
    int64_t transformed_vertices_offset = 0;   // first vertex, from the model's
};
struct Model_Geometry {
    bool uploaded = false;
    int64_t transformed_vertices_offset = 0;
    std::vector<Mesh_Geometry> meshes;
    bool default_rendered_mask = false;
    bool rendered_masks[4] = {};
    float albedo[3] = {1, 1, 1};
    bool volumetric_shading = false;
    float lighting_bias = 0;
};

struct Simulation_Context {
    // Context pointer, sizes and matrices.
    kam::Context* kam_ctx = nullptr;   // no_hash
    int64_t render_size[2] = {};
    int64_t output_size[2] = {};
    float cam_aspect = 0;
    float viewport_aspect = 0;
    float model_mat[4][4] = {};
    float pvm_mat[4][4] = {};
    // Run state, connections, resets and looping.
    bool fast_upscaler = false;
    bool is_frozen = false;
    bool should_capture_loop = false;
    bool should_reset_loop = false;
    bool should_step_loop = false;
    bool should_blend_loop = false;
    bool should_hard_reset = false;
    bool should_soft_reset = false;
    bool should_step = false;
    bool should_display_first_interval = false;
    bool should_display_static_blend = false;
    bool vol_connect = false;
    bool part_connect = false;
    bool sim_connect = false;
    double loop_time_sim = 0;
    double invocation_time_sim = 0;
    int64_t loop_bounds[2] = {};
    int64_t repeat_frames = 0;
    int64_t steps = 0;
    int64_t looped_progress_steps = 0;
    int64_t looped_cycles_count = 0;
    int64_t looped_absolute_steps = 0;
    float looped_progress_fraction = 0;
    int64_t frameID = 0;
    int64_t frame_oddness = 0;
    bool reset_at_loop = false;
    Simulation_Looping_Mode looping_mode = Simulation_Looping_Mode::No_Looping;
    Blending_Mode blending_mode = Blending_Mode::First_Interval;
    Blending_Curve blending_curve = Blending_Curve::Linear;
    Upscaler_Setting upscaling = Upscaler_Setting::None;
    Advection_Mode velocity_advection_mode = Advection_Mode::Linear;
    Advection_Mode voxel_advection_mode = Advection_Mode::Linear;
    Advection_Accuracy advection_accuracy = Advection_Accuracy::First_Order;
    bool voxel_limiting = false;
    bool velocity_limiting = false;
    double simulation_time = 0;
    double simulation_time_secondary = 0;
    double simulation_time_first_interval = 0;
    double simulation_time_second_interval = 0;
    // Simulation grid.
    float voxel_size = 0;
    int64_t num_voxels[3] = {};
    float zero_position_in_units[3] = {};
    float bounds_offset[3] = {};
    float bounds_delta[3] = {};
    float collision_fudge = 0;            // fraction: 1 - the node's percentage / 100
    float hourglass_filter_strength = 0;  // fraction
    // Pressure projection.
    int64_t projection_iterations = 0;
    int64_t multigrid_iterations = 0;
    int64_t solve_iterations = 0;
    int64_t sor_iterations = 0;
    int64_t correction_iterations = 0;
    float smooth_omega = 0;  // fractions (the node's percentages / 100)
    float solve_omega = 0;
    float sor_omega = 0;
    bool reuse_pressure_solution = false;
    bool prevent_velocity_leakage = false;
    std::span<std::span<Multigrid_Node>> projection_recipe;   // no_hash; owned by the recipe parser
    // Render switches.
    bool vp_checkerboard_rendering = false;
    bool vp_disable_checkerboard_part = false;
    bool raymarch_accelerator = false;
    bool raymarch_accelerator_mip = false;
    bool raymarch_accelerator_fullres = false;
    float bloom_intensity = 0;
    // Closed domain sides.
    bool blocking_floor = false;
    bool blocking_ceiling = false;
    bool blocking_minus_x = false;
    bool blocking_plus_x = false;
    bool blocking_minus_y = false;
    bool blocking_plus_y = false;
    // Vorticity confinement. The strengths are the node's percentages, made
    // fractions where the confinement pass gets them; large_vorticity is the
    // node's percentage weighted by a quarter.
    float vorticity_ramp = 0;
    float large_vorticity = 0;            // percent
    float vorticity = 0;                  // percent
    float vorticity_velocity = 0;         // percent
    float vorticity_temperature = 0;      // percent
    float vorticity_smoke = 0;            // percent
    float vorticity_constant = 0;         // percent
    float vorticity_smoke_range[2] = {};  // percent
    float vorticity_temperature_range[2] = {};
    // Vorticles.
    bool vorticles_active = false;
    int32_t vorticles_count = 0;
    int32_t vorticles_seed = 0;
    float vorticles_min_size = 0;
    float vorticles_max_size = 0;
    float vorticles_ramp = 0;
    float vorticles_min_velocity = 0;
    float vorticles_max_velocity = 0;
    float vorticles_min_push_velocity = 0;
    float vorticles_max_push_velocity = 0;
    float vorticles_min_life = 0;
    float vorticles_max_life = 0;
    float vorticles_advection = 0;  // fraction
    float vorticles_damping = 0;    // fraction
    int32_t vorticles_spawn_position_type = 0;
    int32_t vorticles_spawn_rotation_type = 0;
    float vorticles_param0 = 0;
    float vorticles_param1 = 0;
    float vorticles_param2 = 0;
    float vorticles_param3 = 0;
    float vorticles_param4 = 0;
    float vorticles_param5 = 0;
    float vorticles_param6 = 0;
    float vorticles_param7 = 0;
    float vorticles_orientation_const[3] = {};
    int32_t vorticles_spawn_rotation_axis = 0;
    bool vorticles_invert_rotation_axis = false;
    bool vorticles_randomize_rotation_axis = false;
    float vorticles_randomize_position[3] = {};
    float vorticles_randomize_orientation = 0;  // fraction
    int32_t vorticles_size_spreading = 0;
    float vorticles_position[3] = {};
    float vorticles_rotation[4] = {};
    bool vorticles_surface = false;
    // Time step, simulation mode, densities and smoke colour.
    float timestep = 0;
    Simulation_Mode simulation_mode = Simulation_Mode::Combustion;
    bool unlit_mode = false;
    float fuel_density_scale = 0;    // percent
    float fuel_density_min = 0;      // percent
    float smoke_density_scale = 0;   // percent
    float smoke_density_min = 0;     // percent
    float smoke_density_clamp = 0;   // percent
    float flames_density_scale = 0;  // percent
    float flames_density_min = 0;    // percent
    float color_thin_smoke[4] = {};
    float color_dense_smoke[4] = {};
    int32_t smoke_coloring_source = 0;
    float smoke_remap_offset = 0;
    float smoke_remap_scale = 0;
    float smoke_remap_ramp = 0;
    float smoke_remap_offset_temp = 0;
    float smoke_remap_scale_temp = 0;
    bool smoke_remap_by_temp = false;
    float smoke_R_ramp = 0;
    float smoke_G_ramp = 0;
    float smoke_B_ramp = 0;
    bool element_fuel_level = false;
    bool element_smoke_level = false;
    // Camera.
    float cam_fov = 0;
    float cam_f[3] = {};
    float cam_r[3] = {};
    float cam_u[3] = {};
    float cam_pos[3] = {};
    bool use_orthographic = false;
    float orthographic_width = 0;
    // Shape, force and particle lists sent to the GPU.
    std::vector<Force> uniforms_forces;
    std::vector<Force> uniforms_particles_forces;
    std::vector<Distance_Op> uniforms_distance_ops;
    std::vector<Distance_Op> uniforms_distance_ops_colliders;
    std::vector<Distance_Op> uniforms_distance_ops_particles;
    std::vector<Distance_Op> uniforms_distance_ops_masks;
    std::vector<Particle_GPU> uniforms_particles;
    std::vector<GPU_Particle_Emitter> gpu_particles_emitters_data;
    int64_t uniforms_distance_ops_max_depth = 0;
    int64_t uniforms_distance_ops_colliders_max_depth = 0;
    int64_t uniforms_distance_ops_particles_max_depth = 0;
    int64_t uniforms_distance_ops_masks_max_depth = 0;
    int64_t sdf_stack_depth = 0;
    // Vector grid and curves.
    bool vector_grid_do = false;
    uint64_t vector_grid_hash = 0;
    float vector_grid_density = 0;
    int64_t vector_grid_mode = 0;
    float vector_grid_offset = 0;
    int64_t vector_grid_axis = 0;
    int64_t vector_grid_type = 0;
    int64_t vector_grid_id = 0;
    int32_t vector_grid_size[3] = {};
    int64_t vector_grid_max_index = 0;
    uint32_t vector_grid_render_handle = 0;
    int32_t curve_fade_id = 0;
    // Uniform blocks.
    Uniforms_Masking masking_uniforms;
    Uniforms_Colliders collision_uniforms;
    Uniforms_Gradients uniforms_gradients;
    Uniforms_Postprocess uniforms_postprocess;
    Uniforms_Postprocess_Secondary uniforms_postprocess_secondary;
    Uniforms_Raymarch uniforms_raymarch;
    Uniforms_Advect advection_uniforms;
    Uniforms_Advect_Limited advection_uniforms_limited;
    // Light contributions to scattering.
    float flames_contribution_to_scattering = 0;
    float direct_contribution_to_scattering = 0;     // fraction
    float particles_contribution_to_scattering = 0;  // fraction
    // Shader storage buffers and the model arena.
    uint32_t ssbo_stats = 0;
    uint32_t ssbo_bounds_reduction = 0;
    uint32_t ssbo_debug = 0;
    uint32_t ssbo_particles = 0;
    uint32_t ssbo_particles_feedback = 0;
    uint32_t ssbo_distance_fields = 0;
    uint32_t ssbo_distance_fields_collider = 0;
    uint32_t ssbo_distance_fields_particles = 0;
    uint32_t ssbo_distance_fields_masks = 0;
    uint32_t ssbo_forces = 0;
    uint32_t ssbo_voxelization_vertices = 0;
    uint32_t ssbo_vorticles = 0;
    Arena model_arena;
    int64_t ssbo_model_size = 0;
    uint32_t ssbo_model = 0;
    int64_t ssbo_transformed_vertices_size = 0;
    uint32_t ssbo_transformed_vertices = 0;
    uint32_t ssbo_soit_volume = 0;
    uint32_t ssbo_vector_grid = 0;
    int64_t ssbo_vector_grid_size = 0;
    // Quality settings.
    uint32_t limited_triangles_count = 0;
    int32_t lighting_quality_multiplier = 0;
    int64_t viewport_lighting_quality = 0;
    int64_t export_lighting_quality = 0;
    SDF_Aa_Mode viewport_SDF_aa = SDF_Aa_Mode::None;
    SOIT_Quality viewport_SOIT_quality = SOIT_Quality::Low;
    SDF_Aa_Mode export_SDF_aa = SDF_Aa_Mode::None;
    SOIT_Quality export_SOIT_quality = SOIT_Quality::Low;
    Volume_Post_Process_Type volume_post_process = Volume_Post_Process_Type::None;
    // Particles.
    Particles_Data particles_data;
    float part_velocity_damping = 0;
    float particles_modulation_color[4] = {};
    std::vector<Particles_Emitter_Data> particles_emitters_data;
    std::vector<Particles_Emitter_Data> particles_emitters_sim_data;
    std::vector<double> particles_emitters_remaining;
    // Imported geometry.
    Model* models[4] = {};
    std::vector<Asset*> assets;   // no_hash
    // Capture, debug, scene, backplate, vector field and diffusion.
    Capture_Data capture_data;
    Debug_Data debug_data;
    Scene_Data scene_data;
    Backplate backplate;
    Vector_Field_Data vf_data;
    Diffusion_State diffusion_state;
    int64_t vorticles_pool_size = 0;
};

struct Shading_Context {
    bool has_shading = false;
    float extinction_color[3] = {};
    float max_shadow_density = 0;
    float shadow_softness = 0;  // percent
    float scattering_radius = 0;
    float scattering_occlusion = 0;
    float scattering_intensity = 0;
    float scattering_intensity_shapes = 0;
    float scattering_intensity_ground = 0;
    float scattering_attenuation = 0;
    float scattering_tinting[3] = {};
    float shadowing_intensity = 0;  // percent
    float shadowing_scattering = 0;
    float shapes_shadowing_intensity = 0;  // percent
    float powder_intensity = 0;            // percent
    float mopf_attenuation = 0;            // percent
    float mopf_contribution = 0;           // percent
    float mopf_phase_attenuation = 0;      // percent
    float mopf_phase_excentricity = 0;     // percent
    int64_t mopf_octaves = 0;
    float masking_low_freq = 0;  // percent
    float masking_med_freq = 0;  // percent
    float masking_hi_freq = 0;   // percent
    float color_fuel[3] = {};
    float color_dense_smoke[4] = {};
    float color_thin_smoke[4] = {};
    float blackbody_intensity = 0;
    bool has_skybox = false;
    Skybox_Data skybox_data;
    bool has_ground = false;
    Ground_Data ground_data;
    std::vector<Light_Data> lights_data;
};


// Declared for the reflection layer in records_reflect.cpp.
BASE_REFLECT_DECLARE(SDF_Aa_Mode);
BASE_REFLECT_DECLARE(SOIT_Quality);
BASE_REFLECT_DECLARE(Skybox_Data);
BASE_REFLECT_DECLARE(Ground_Data);
BASE_REFLECT_DECLARE(Capture_Data);
BASE_REFLECT_DECLARE(Debug_Data);
BASE_REFLECT_DECLARE(Scene_Data);
BASE_REFLECT_DECLARE(Backplate);
BASE_REFLECT_DECLARE(Vector_Field_Data);
BASE_REFLECT_DECLARE(Diffusion_State);
BASE_REFLECT_DECLARE(Simulation_Context);
BASE_REFLECT_DECLARE(Shading_Context);

}  // namespace cindrova_simulator
