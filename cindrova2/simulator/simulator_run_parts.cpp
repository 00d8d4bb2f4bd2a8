#include "cindrova2/simulator/simulator_run_parts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

using TN = Texture_Name;
using PT = Program_Type;

Texture_Swap_Chain& chain_of(Context* ctx, TN name) { return ctx->textures[size_t(name)]; }

// Dispatches `program` over (x, y, z) and makes the writes visible to
// texture fetches of the next pass.
void dispatch_and_wait(Context* ctx, PT program, uint32_t x, uint32_t y, uint32_t z) {
    dispatch_program(*ctx, program, x, y, z);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

void dispatch_over(Context* ctx, PT program, TN name) {
    const Texture_Swap_Chain& c = chain_of(ctx, name);
    dispatch_and_wait(ctx, program, c.w, c.h, c.d);
}

int upscale_factor(Upscaler_Setting u) { return int(u) + 1; }

}  // namespace

// ---- Utility passes ------------------------------------------------------------

void do_set_value(Context* ctx, Texture_Name name, int64_t slot, float value) {
    std::string zone = base::format("Sim: Set Value Texture %s", texture_name_string(name));
    Gpu_Zone z(zone.c_str());
    bind_image(*ctx, name, 0, slot);
    const float v[4] = {value, value, value, value};
    set_uniform_4f(*ctx, PT::Init, "init_value", v);
    dispatch_over(ctx, PT::Init, name);
}

void do_swap(Context* ctx, Texture_Name a, Texture_Name b) {
    std::string zone = base::format("Sim: Swap Texture %s Slot %d <==> Texture %s Slot %d", texture_name_string(a), 0,
                                    texture_name_string(b), 0);
    Gpu_Zone z(zone.c_str());
    bind_texture(*ctx, a, 0, 0);
    bind_texture(*ctx, b, 1, 0);
    bind_image(*ctx, a, 0, 0);
    bind_image(*ctx, b, 1, 0);
    set_uniform_3i_size(*ctx, PT::Swap, "size", chain_of(ctx, b).size);
    dispatch_over(ctx, PT::Swap, b);
}

void do_blend(Context* ctx, Texture_Name a, Texture_Name b, Texture_Name target, float weight) {
    Gpu_Zone z("Sim: Blend");
    bind_texture(*ctx, a, 0, 0);
    bind_texture(*ctx, b, 1, 0);
    bind_image(*ctx, target, 0, 0);
    set_uniform_1f(*ctx, PT::Blend, "blend", weight);
    dispatch_over(ctx, PT::Blend, target);
}

void init_vorticles(Context& ctx) {
    Gpu_Zone z("Sim: Vorticles Init");
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, ctx.sim_ctx.ssbo_vorticles);
    log_info("Init vorticles");
    set_uniform_1i(ctx, PT::Vorticles_Init, "vorticles_pool_size", int32_t(ctx.sim_ctx.vorticles_pool_size));
    dispatch_program(ctx, PT::Vorticles_Init, uint32_t(std::max<int64_t>(ctx.sim_ctx.vorticles_pool_size, 0)), 1, 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
}

void upload_list(uint32_t buffer, const void* data, size_t bytes) {
    if (bytes == 0 || buffer == 0) return;
    GLint64 capacity = 0;
    gl::glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &capacity);
    size_t n = std::min(bytes, size_t(std::max<GLint64>(capacity, 0)));
    if (n < bytes) log_warn("storage buffer %u holds %zu of %zu bytes; the list is cut", buffer, n, bytes);
    if (n > 0) gl::glNamedBufferSubData(buffer, 0, GLsizeiptr(n), data);
}

// ---- Masking -----------------------------------------------------------------

namespace {

// The textures every masking pass reads besides the volume on unit 0.
void bind_mask_inputs(Context* ctx, TN volume) {
    bind_texture(*ctx, volume, 0, 0);
    bind_texture(*ctx, TN::Velocity, 1, 0);
    bind_texture(*ctx, TN::Curve_Array_Texture, 2, 0);
    for (int i = 0; i < 4; i++) {
        bind_texture(*ctx, TN(int(TN::Animation_SDF_Velocity0) + i), 3 + i, 0);
        bind_texture(*ctx, TN(int(TN::Animation_Mask0) + i), 7 + i, 0);
    }
}

bool in(int32_t v, std::initializer_list<int32_t> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

}  // namespace

void do_mask(Context* ctx, float time, float extra_smoke_density, bool full_masking) {
    Simulation_Context& sim = ctx->sim_ctx;
    PT program = PT::Invalid;
    {
        Gpu_Zone z("Sim: Mask");
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_distance_fields_masks);
        upload_list(sim.ssbo_distance_fields_masks, sim.uniforms_distance_ops_masks.data(),
                    sim.uniforms_distance_ops_masks.size() * sizeof(Distance_Op));
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sim.ssbo_particles);
        upload_list(sim.ssbo_particles, sim.uniforms_particles.data(),
                    sim.uniforms_particles.size() * sizeof(Particle_GPU));
        bind_mask_inputs(ctx, TN::Advection);
        bind_image(*ctx, TN::Advection, 0, 1);
        program = masking_program(full_masking, false, sim.uniforms_distance_ops_masks_max_depth);
        if (program == PT::Invalid) return;
        set_mask_uniforms(ctx, program, time, extra_smoke_density);
        dispatch_over(ctx, program, TN::Advection);
    }
    if (sim.upscaling == Upscaler_Setting::None) return;
    Gpu_Zone z("Sim: Mask Upscaled");
    if (sim.fast_upscaler) {
        bind_mask_inputs(ctx, TN::Advection);
        bind_image(*ctx, TN::Advection_Upscaled, 0, 1);
        program = masking_program(full_masking, true, sim.uniforms_distance_ops_masks_max_depth);
        if (program == PT::Invalid) return;
        set_mask_uniforms(ctx, program, time, extra_smoke_density);
    } else {
        bind_mask_inputs(ctx, TN::Advection_Upscaled);
        bind_image(*ctx, TN::Advection_Upscaled, 0, 1);
    }
    set_uniform_1f(*ctx, program, "upscale", float(upscale_factor(sim.upscaling)));
    set_uniform_3i_size(*ctx, program, "size", chain_of(ctx, TN::Advection_Upscaled).size);
    dispatch_over(ctx, program, TN::Advection_Upscaled);
}

void set_mask_uniforms(Context* ctx, Program_Type p, float t, float x) {
    Simulation_Context& sim = ctx->sim_ctx;
    Uniforms_Masking& m = sim.masking_uniforms;
    Context& c = *ctx;
    const bool colored = sim.simulation_mode == Simulation_Mode::Colored_Smoke;

    set_uniform_1f(c, p, "time_in_seconds", t);
    set_uniform_3i_size(c, p, "size", chain_of(ctx, TN::Advection).size);
    set_uniform_1f(c, p, "voxel_size", sim.voxel_size);   // the modulation noise is sized in scene units
    set_uniform_1i(c, p, "start_shapes", m.start_shapes);
    set_uniform_1i(c, p, "num_shapes", m.num_shapes);

    const std::pair<const char*, float> floats[] = {
        {"border_mask_ramp", m.border_mask_ramp}, {"x_minus_border", m.x_minus_border},
        {"x_plus_border", m.x_plus_border},       {"y_minus_border", m.y_minus_border},
        {"y_plus_border", m.y_plus_border},       {"z_minus_border", m.z_minus_border},
        {"z_plus_border", m.z_plus_border},       {"x_minus_width", m.x_minus_width},
        {"x_plus_width", m.x_plus_width},         {"y_minus_width", m.y_minus_width},
        {"y_plus_width", m.y_plus_width},         {"z_minus_width", m.z_minus_width},
        {"z_plus_width", m.z_plus_width},
    };
    for (const auto& [name, v] : floats) set_uniform_1f(c, p, name, v);
    set_uniform_1f(c, p, "upscale", 1.0f);
    set_uniform_1f(c, p, "dt", 1.0f / sim.timestep);
    set_uniform_1f(c, p, "motionblur_intensity", m.motionblur_intensity);
    set_uniform_1f(c, p, "motionblur_min_intensity", m.motionblur_min_intensity);

    // Filter weights per (smoke, temperature, fuel, flames).
    float box[4] = {}, gaussian[4] = {}, maxw[4] = {}, sharpen[4] = {}, dilate[4] = {};
    auto set_style = [&](int lane, int32_t style) {
        if (style == 1) box[lane] = 1;
        if (style == 2) gaussian[lane] = 1;
        if (style == 3) maxw[lane] = 1;
    };
    set_style(0, m.smoke_mb_style);
    switch (sim.volume_post_process) {
        case Volume_Post_Process_Type::Motion_Blur:
            if (colored) {
                for (int lane = 1; lane < 4; lane++) set_style(lane, m.colored_smoke_mb_style);
            } else {
                set_style(1, m.temperature_mb_style);
                set_style(2, m.fuel_mb_style);
                set_style(3, m.flames_mb_style);
            }
            break;
        case Volume_Post_Process_Type::Sharpen:
            sharpen[0] = -m.sharpen_smoke_intensity;
            if (colored) {
                sharpen[1] = sharpen[2] = sharpen[3] = -m.sharpen_colored_smoke_intensity;
            } else {
                sharpen[1] = -m.sharpen_temperature_intensity;
                sharpen[2] = -m.sharpen_fuel_intensity;
                sharpen[3] = -m.sharpen_flames_intensity;
            }
            break;
        case Volume_Post_Process_Type::Dilate:
            dilate[0] = m.dilate_smoke;
            if (colored) {
                dilate[1] = dilate[2] = dilate[3] = m.dilate_colored_smoke;
            } else {
                dilate[1] = m.dilate_temperature;
                dilate[2] = m.dilate_fuel;
                dilate[3] = m.dilate_flames;
            }
            break;
        case Volume_Post_Process_Type::None: break;
    }
    set_uniform_1i(c, p, "volume_post_process", m.volume_post_process);
    set_uniform_4f(c, p, "weight_box", box);
    set_uniform_4f(c, p, "weight_gaussian", gaussian);
    set_uniform_4f(c, p, "weight_max", maxw);
    set_uniform_4f(c, p, "weight_sharpen", sharpen);
    set_uniform_4f(c, p, "weight_dilate", dilate);
    set_uniform_1f(c, p, "dilate_softness", m.dilate_softness);

    // Densities, edited in percent.
    const bool show = m.show_sim != 0;
    set_uniform_1f(c, p, "smoke_density_scale", show ? (x + sim.smoke_density_scale) * 0.01f : 0.0f);
    set_uniform_1f(c, p, "smoke_density_min", sim.smoke_density_min * 0.01f);
    set_uniform_1f(c, p, "smoke_density_clamp", sim.smoke_density_clamp * 0.01f);
    if (colored) {
        set_uniform_1f(c, p, "fuel_density_scale", 1.0f);
        set_uniform_1f(c, p, "fuel_density_min", 0.0f);
        set_uniform_1f(c, p, "flames_density_scale", 1.0f);
        set_uniform_1f(c, p, "flames_density_min", 0.0f);
    } else {
        const Uniforms_Raymarch& r = sim.uniforms_raymarch;
        set_uniform_1f(c, p, "fuel_density_scale",
                       show && r.element_fuel_level == 1.0f ? sim.fuel_density_scale * 0.01f : 0.0f);
        set_uniform_1f(c, p, "fuel_density_min", sim.fuel_density_min * 0.01f);
        set_uniform_1f(c, p, "flames_density_min",
                       r.element_flames_level == 1.0f ? sim.flames_density_min * 0.01f : 0.0f);
        set_uniform_1f(c, p, "flames_density_scale", show ? sim.flames_density_scale * 0.01f : 0.0f);
    }

    // Modulations: in colored-smoke mode a slot that reads or writes a
    // combustion-only channel is switched off.
    set_uniform_1i(c, p, "modulation_count", m.modulation_count);
    if (colored) {
        for (int k = 0; k < 4; k++) {
            int32_t mask = m.modulation_mask_source[k];
            int32_t source = m.modulation_source_combustion[k];
            int32_t target = m.modulation_target_combustion[k];
            bool off = in(mask, {2, 3, 4, 9, 10, 11}) || in(source, {1, 2, 3, 8, 9, 10}) ||
                       (source >= 11 && source <= 15) || (source >= 21 && source <= 25) ||
                       (source >= 31 && source <= 35) || (source >= 41 && source <= 45) ||
                       (target >= 1 && target <= 5);
            if (off) m.modulation_target_combustion[k] = 1000;
        }
    }
    set_uniform_4i(c, p, "modulation_mask_source", m.modulation_mask_source);
    set_uniform_4i(c, p, "modulation_source_combustion", m.modulation_source_combustion);
    set_uniform_4i(c, p, "modulation_target_combustion", m.modulation_target_combustion);
    const std::pair<const char*, const float*> vec4s[] = {
        {"modulation_bias", m.modulation_bias},
        {"modulation_gain", m.modulation_gain},
        {"modulation_source_min", m.modulation_source_min},
        {"modulation_source_max", m.modulation_source_max},
        {"modulation_mask_min", m.modulation_mask_min},
        {"modulation_mask_max", m.modulation_mask_max},
        {"modulation_target_mask_min", m.modulation_target_mask_min},
        {"modulation_target_mask_max", m.modulation_target_mask_max},
        {"modulation_min_intensity", m.modulation_min_intensity},
        {"modulation_max_intensity", m.modulation_max_intensity},
    };
    for (const auto& [name, v] : vec4s) set_uniform_4f(c, p, name, v);
    set_uniform_1f(c, p, "max_temperature", 4400.0f);
    set_uniform_4i(c, p, "modulation_per_octave_ramp", m.modulation_per_octave_ramp);
    set_uniform_4i(c, p, "modulation_source_ramp", m.modulation_source_ramp);
    set_uniform_4i(c, p, "modulation_mask_ramp", m.modulation_mask_ramp);
    // Declared as an array of four vec4 on the shader side.
    set_uniform_4f_array(c, p, "modulation_noise_position[0]", 4, &m.modulation_noise_position[0][0]);
    set_uniform_4f(c, p, "modulation_noise_size", m.modulation_noise_size);
    set_uniform_4f(c, p, "modulation_noise_adv", m.modulation_noise_adv);
    set_uniform_4f(c, p, "modulation_noise_speed", m.modulation_noise_speed);
    set_uniform_4i(c, p, "modulation_noise_octaves", m.modulation_noise_octaves);
    set_uniform_4i(c, p, "modulation_noise_seed", m.modulation_noise_seed);
    set_uniform_4f(c, p, "modulation_noise_lacunarity", m.modulation_noise_lacunarity);
    set_uniform_4f(c, p, "modulation_noise_gain", m.modulation_noise_gain);
    set_uniform_4f(c, p, "modulation_constant_amplitude", m.modulation_constant_amplitude);

    set_uniform_bool(c, p, "toggle_sharpening_technique", m.toggle_sharpening_technique != 0);
    set_uniform_bool(c, p, "coloredSmokeMode", colored);
}

// ---- Diffusion -------------------------------------------------------------------

namespace {

constexpr float variance_cap = 160.0f;
constexpr float application_threshold = 0.0625f;
constexpr float largest_pass_variance = 120.978004f;
constexpr float smallest_pass_variance = 0.01f;
constexpr int largest_radius = 40;

float capped(float v) { return std::isnan(v) ? variance_cap : std::min(v, variance_cap); }
float applied(float v) { return v < application_threshold ? 0.0f : v; }
float carried(float v, float a) {
    float r = v - a;
    return std::isnan(r) ? 0.0f : std::max(r, 0.0f);
}
int64_t pass_count(float v) {
    float n = std::ceil(v / largest_pass_variance);
    return std::isnan(n) || n <= 0 ? 0 : int64_t(n);
}

}  // namespace

Diffusion_Plan plan_diffusion(const Simulation_Context& sim, Diffusion_State& st) {
    const Uniforms_Advect_Simulation& u = sim.advection_uniforms.sim;
    const float denominator = sim.timestep * sim.voxel_size * sim.voxel_size;
    auto variance = [&](float coefficient) { return coefficient * coefficient / denominator; };
    float A[4] = {
        std::min(st.cumulative_smoke_variance + variance(u.smoke_diffusion), variance_cap),
        std::min(st.cumulative_temperature_variance + variance(u.temperature_diffusion), variance_cap),
        std::min(st.cumulative_fuel_variance + variance(u.fuel_diffusion), variance_cap),
        std::min(st.cumulative_flames_variance + variance(u.flames_diffusion), variance_cap),
    };
    float P[2] = {capped(st.cumulative_color_variance + variance(u.color_diffusion)),
                  capped(st.cumulative_viscosity_variance + variance(u.force_diffusion))};
    float Aa[4], Pa[2];
    for (int i = 0; i < 4; i++) Aa[i] = applied(A[i]);
    for (int i = 0; i < 2; i++) Pa[i] = applied(P[i]);
    st.cumulative_smoke_variance = carried(A[0], Aa[0]);
    st.cumulative_temperature_variance = carried(A[1], Aa[1]);
    st.cumulative_fuel_variance = carried(A[2], Aa[2]);
    st.cumulative_flames_variance = carried(A[3], Aa[3]);
    st.cumulative_color_variance = carried(P[0], Pa[0]);
    st.cumulative_viscosity_variance = carried(P[1], Pa[1]);

    Diffusion_Plan plan;
    if (sim.simulation_mode == Simulation_Mode::Colored_Smoke) {
        plan.channels[0] = Aa[0];
        plan.channels[1] = plan.channels[2] = plan.channels[3] = Pa[0];
    } else {
        for (int i = 0; i < 4; i++) plan.channels[i] = Aa[i];
    }
    plan.velocity = Pa[1];
    const float f = float(int(sim.upscaling) + 1);
    for (int i = 0; i < 4; i++) {
        plan.upscaled[i] = f * f * plan.channels[i];
        plan.channel_counts[i] = pass_count(plan.channels[i]);
        plan.upscaled_counts[i] = pass_count(plan.upscaled[i]);
    }
    plan.velocity_count = pass_count(plan.velocity);
    return plan;
}

Diffusion_Kernel diffusion_kernel(const float sigma[4]) {
    Diffusion_Kernel k;
    float sigma_max = std::max(std::max(sigma[0], sigma[1]), std::max(sigma[2], sigma[3]));
    int r = int(std::ceil(4.0f * sigma_max));
    r = (r + 3) / 4 * 4;
    k.radius = std::clamp(r, 4, largest_radius);
    for (int lane = 0; lane < 4; lane++) {
        float s2 = sigma[lane] * sigma[lane];
        float w = 0;
        for (int i = -k.radius; i <= k.radius; i++) w += std::exp(-float(i * i) / (2.0f * s2));
        k.reciprocal_total_weight[lane] = 1.0f / w;
        k.negative_reciprocal_half_sigma_squared[lane] = -1.0f / (2.0f * s2);
    }
    return k;
}

namespace {

// `count` Gaussian passes over a chain; `target` and `remaining` per lane.
void diffuse_chain(Context* ctx, TN name, int64_t count, const float total[4], const int64_t counts[4],
                   bool one_lane) {
    float target[4], remaining[4];
    for (int lane = 0; lane < 4; lane++) {
        int64_t n = one_lane ? counts[0] : counts[lane];
        target[lane] = total[lane] / float(std::max<int64_t>(n, 1));
        remaining[lane] = total[lane];
    }
    for (int64_t pass = 0; pass < count; pass++) {
        std::string zone = base::format("Sim: Diffusion Pass %lld", static_cast<long long>(pass));
        Gpu_Zone z(zone.c_str());
        float sigma[4];
        for (int lane = 0; lane < 4; lane++) {
            float v = std::isnan(remaining[lane]) ? target[lane] : std::min(target[lane], remaining[lane]);
            remaining[lane] -= v;
            sigma[lane] = std::sqrt(std::max(v, smallest_pass_variance));
        }
        Diffusion_Kernel k = diffusion_kernel(sigma);
        static const char* const axis_zones[3] = {"Sim: Diffusion Pass X", "Sim: Diffusion Pass Y",
                                                  "Sim: Diffusion Pass Z"};
        const PT first[3] = {PT::DiffusionX_4, PT::DiffusionY_4, PT::DiffusionZ_4};
        for (int axis = 0; axis < 3; axis++) {
            Gpu_Zone za(axis_zones[axis]);
            PT program = PT(int(first[axis]) + k.radius / 4 - 1);
            Texture_Swap_Chain& chain = chain_of(ctx, name);
            set_uniform_4f(*ctx, program, "u_reciprocal_total_weight", k.reciprocal_total_weight);
            set_uniform_4f(*ctx, program, "u_negative_reciprocal_half_sigma_squared",
                           k.negative_reciprocal_half_sigma_squared);
            set_uniform_1i(*ctx, program, "upper_bound", int32_t(chain.size[axis]));
            bind_texture(*ctx, name, 0, 0);
            bind_image(*ctx, name, 0, 1);
            dispatch_over(ctx, program, name);
            rotate_texture_chain(chain);
        }
    }
}

}  // namespace

void do_diffusion(Context* ctx, std::pmr::memory_resource*) {
    Gpu_Zone z("Sim: Diffusion");
    Simulation_Context& sim = ctx->sim_ctx;
    Diffusion_Plan plan = plan_diffusion(sim, sim.diffusion_state);
    if (plan.velocity_count > 0) {
        Gpu_Zone zv("Sim: Velocity Diffusion");
        const float m[4] = {plan.velocity, plan.velocity, plan.velocity, plan.velocity};
        const int64_t counts[4] = {plan.velocity_count, 0, 0, 0};
        diffuse_chain(ctx, TN::Velocity, plan.velocity_count, m, counts, true);
    }
    int64_t c = *std::max_element(plan.channel_counts, plan.channel_counts + 4);
    if (c > 0) {
        Gpu_Zone zc("Sim: Voxel Diffusion");
        diffuse_chain(ctx, TN::Advection, c, plan.channels, plan.channel_counts, false);
    }
    int64_t cu = *std::max_element(plan.upscaled_counts, plan.upscaled_counts + 4);
    if (sim.upscaling != Upscaler_Setting::None && !sim.fast_upscaler && cu > 0) {
        Gpu_Zone zu("Sim: Voxel Diffusion Upscaled");
        diffuse_chain(ctx, TN::Advection_Upscaled, cu, plan.upscaled, plan.upscaled_counts, false);
    }
}

// ---- Model animation and voxelisation ---------------------------------------------

bool model_slot_in_use(const Simulation_Context& sim, int slot) { return sim.models[slot] != nullptr; }

void do_animate_models(Context* ctx, double) {
    // The animation passes need a loaded model; none is loaded until model
    // import exists, so there is nothing to animate.
    for (int i = 0; i < 4; i++)
        if (model_slot_in_use(ctx->sim_ctx, i)) return;
}

void do_voxelize_models(Context* ctx) {
    for (int i = 0; i < 4; i++)
        if (model_slot_in_use(ctx->sim_ctx, i)) return;
}

void mark_model_materials_swapped(Context*) {}

}  // namespace cindrova_simulator
