#include "cindrova2/simulator/simulator_run.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/program_features.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/simulator_run_projection.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

using TN = Texture_Name;
using PT = Program_Type;

Texture_Swap_Chain& chain_of(Context* ctx, TN name) { return ctx->textures[size_t(name)]; }

void dispatch_over(Context* ctx, PT program, TN name, uint32_t divisor = 1, uint32_t multiplier = 1) {
    const Texture_Swap_Chain& c = chain_of(ctx, name);
    // (Rounded up: a pass over blocks of `divisor` voxels reaches the last voxel.)
    auto extent = [&](uint32_t n) { return (n + divisor - 1) / divisor * multiplier; };
    dispatch_program(*ctx, program, extent(c.w), extent(c.h), extent(c.d));
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

void resize(Context* ctx, TN name, uint32_t w, uint32_t h, uint32_t d) {
    texture_change_size(*ctx, name, w, h, d, CINDROVA_HERE);
}

void resize_like(Context* ctx, TN name, TN like) {
    const Texture_Swap_Chain& c = chain_of(ctx, like);
    resize(ctx, name, c.w, c.h, c.d);
}

void yield(Context* ctx) {
    if (ctx->yield) ctx->yield();
}

// The reset and loop log lines: what happened, then the step counters.
void log_loop_state(const char* what, const Simulation_Context& sim) {
    log_info("%s %lld %lld", what, static_cast<long long>(sim.steps), static_cast<long long>(sim.looped_progress_steps));
}

void clear_bounds_reduction(const Simulation_Context& sim) {
    // After the atomics of the last pass that added to it.
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, sim.ssbo_bounds_reduction);
    gl::glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
}

int upscale_factor(const Simulation_Context& sim) { return int(sim.upscaling) + 1; }

void set_3f(Context* ctx, PT p, const char* name, double x, double y, double z) {
    const float v[3] = {float(x), float(y), float(z)};
    set_uniform_3f(*ctx, p, name, v);
}

const char* const PARTICLE_TILES = "#define PARTICLE_TILES 1\n";

// The bytes of a voxel's record in the particles' deposit grid (DEPOSIT_WORDS
// of inject_particles.glinc).
constexpr int64_t PARTICLE_DEPOSIT_BYTES = 12 * 4;

// Whether the pass that applies the particles' values can run over the tiles
// they reached alone.
bool particle_values_by_tiles(Context* ctx) {
    const bool by_tiles = variant_from_general(*ctx, PT::Particles_Injection_Inject, PARTICLE_TILES);
    specialize_program(*ctx, PT::Particles_Injection_Inject, "");
    return by_tiles;
}

}  // namespace

Render_Procedures& render_procedures() {
    static Render_Procedures procedures;
    return procedures;
}

// ---- Volume sizes ------------------------------------------------------------------

bool resize_volume_textures(Context* ctx) {
    Simulation_Context& sim = ctx->sim_ctx;
    const uint32_t N[3] = {uint32_t(sim.num_voxels[0]), uint32_t(sim.num_voxels[1]), uint32_t(sim.num_voxels[2])};
    auto at = [&](TN name, uint32_t k) { resize(ctx, name, N[0] / k, N[1] / k, N[2] / k); };

    const bool changed = texture_change_size(*ctx, TN::Advection, N[0], N[1], N[2], CINDROVA_HERE);
    // New collision levels are open fluid: the step rewrites the finest one
    // and, of the coarser ones, only the box faces.
    const TN collision_levels[] = {TN::Collision0, TN::Collision1, TN::Collision2, TN::Collision3, TN::Collision4};
    for (uint32_t level = 0; level < 5; level++) {
        const uint32_t k = 1u << level;
        if (texture_change_size(*ctx, collision_levels[level], N[0] / k, N[1] / k, N[2] / k, CINDROVA_HERE))
            clear_open(chain_of(ctx, collision_levels[level]));
    }
    at(TN::Workgroup_Mask_8, 8);
    at(TN::Workgroup_Mask_16, 16);
    at(TN::Velocity, 1);
    at(TN::Pressure, 1);
    at(TN::Divergence, 1);
    at(TN::Extra_Divergence, 1);
    at(TN::X1, 2);
    at(TN::B1, 2);
    at(TN::X2, 4);
    at(TN::B2, 4);
    at(TN::X3, 8);
    at(TN::B3, 8);
    at(TN::X4, 16);
    at(TN::B4, 16);
    at(TN::Velocity_Coarse, 4);
    at(TN::Mip0, 2);
    at(TN::Mip0_Adv, 2);
    at(TN::Mip0_Ext, 2);   // the density beside the first mip, cell for cell
    at(TN::Mip1, 4);
    at(TN::Mip2, 8);
    at(TN::Mip3, 16);
    // The shadow rays' skip map: a cell per block of 4^3 voxels, the last cut by the edge.
    resize(ctx, TN::Shadow_Skip, (N[0] + 3) / 4, (N[1] + 3) / 4, (N[2] + 3) / 4);
    at(TN::Shadow, 1);
    at(TN::SDF_Activity, 8);

    int64_t projections = sim.projection_recipe.empty() ? sim.projection_iterations
                                                        : int64_t(sim.projection_recipe.size());
    if (projections >= 2) at(TN::Pressure_Accumulate, 1);
    else resize(ctx, TN::Pressure_Accumulate, 8, 8, 8);

    const Texture_Swap_Chain& adv = chain_of(ctx, TN::Advection);
    if (sim.upscaling != Upscaler_Setting::None) {
        uint32_t f = uint32_t(upscale_factor(sim));
        resize(ctx, TN::Mip_Adv_Upscale, f * adv.w / 2, f * adv.h / 2, f * adv.d / 2);
        resize(ctx, TN::Advection_Upscaled, f * adv.w, f * adv.h, f * adv.d);
    } else {
        resize(ctx, TN::Mip_Adv_Upscale, 8, 8, 8);
        resize(ctx, TN::Advection_Upscaled, 8, 8, 8);
    }

    const bool looping = sim.looping_mode == Simulation_Looping_Mode::Loop_Simulation;
    auto loop_pair = [&](TN velocity_copy, TN advection_copy, bool full) {
        if (full) {
            resize_like(ctx, velocity_copy, TN::Velocity);
            resize_like(ctx, advection_copy, TN::Advection);
        } else {
            resize(ctx, velocity_copy, 8, 8, 8);
            resize(ctx, advection_copy, 8, 8, 8);
        }
    };
    loop_pair(TN::Velocity_Sync, TN::Advection_Sync, looping);
    if (looping && sim.blending_mode == Blending_Mode::Static_Blend) {
        loop_pair(TN::Velocity_Blend, TN::Advection_Blend, true);
    } else if (looping) {
        // A blend texture that is already full size keeps its size.
        auto differs = [&](TN a, TN b) {
            const Texture_Swap_Chain& x = chain_of(ctx, a);
            const Texture_Swap_Chain& y = chain_of(ctx, b);
            return x.w != y.w || x.h != y.h || x.d != y.d;
        };
        if (differs(TN::Velocity_Blend, TN::Velocity)) resize(ctx, TN::Velocity_Blend, 8, 8, 8);
        if (differs(TN::Advection_Blend, TN::Advection)) resize(ctx, TN::Advection_Blend, 8, 8, 8);
    } else {
        loop_pair(TN::Velocity_Blend, TN::Advection_Blend, false);
    }
    loop_pair(TN::Velocity_Cache, TN::Advection_Cache, looping);

    bool any_model = false;
    for (int i = 0; i < 4; i++) {
        bool used = model_slot_in_use(sim, i);
        any_model = any_model || used;
        uint32_t k = used ? 1 : 0;
        for (TN name : {TN(int(TN::Animation_SDF_Velocity0) + i), TN(int(TN::Animation_Mask0) + i)}) {
            if (used) at(name, k);
            else resize(ctx, name, 8, 8, 8);
        }
    }
    const uint32_t M[3] = {any_model ? N[0] : 8u, any_model ? N[1] : 8u, any_model ? N[2] : 8u};
    for (TN name : {TN::Animation_Mask, TN::JFA, TN::Voxelization_Mask_R, TN::Voxelization_Mask_G,
                    TN::Voxelization_Mask_B, TN::Voxelization_Mask_A, TN::Voxelization_Dist_Tri})
        resize(ctx, name, M[0], M[1], M[2]);
    // The tile and block masks of the voxelisation: a texel an 8^3 tile or a
    // 16^3 block, the last cut by the grid's edge.
    for (TN name : {TN::Auxiliary_8x8x8_Mask, TN::Voxelization_8x8x8_Masked_Neighboring_Masks,
                    TN::JFA_8x8x8_Combined_Collision_Mask})
        resize(ctx, name, (M[0] + 7) / 8, (M[1] + 7) / 8, (M[2] + 7) / 8);
    for (TN name : {TN::Voxelization_16x16x16_Clear_Mask, TN::Voxelization_16x16x16_Masked_Neighboring_Masks,
                    TN::JFA_16x16x16_Clear_Mask_Previous})
        resize(ctx, name, (M[0] + 15) / 16, (M[1] + 15) / 16, (M[2] + 15) / 16);
    return changed;
}

// ---- Resets ------------------------------------------------------------------------

void do_init(Context* ctx) {
    Gpu_Zone z("Sim: Init 3D Textures");
    for (int i = 0; i < TEXTURE_NAME_COUNT; i++) {
        TN name = TN(i);
        const Texture_Swap_Chain& c = ctx->textures[i];
        if (c.d == 0 || c.handle_storage_variant.tag == 0) continue;
        if (name == TN::Vector_Field || name == TN::Particle_System) continue;
        bind_image(*ctx, name, 0, 0);
        const bool integer = c.internal == Internal_Texture_Format::R8UI ||
                             c.internal == Internal_Texture_Format::R16UI ||
                             c.internal == Internal_Texture_Format::R32UI;
        if (integer) {
            const bool collision = i >= int(TN::Collision0) && i <= int(TN::Collision4);
            const uint32_t v[4] = {collision ? 255u : 0u, 0, 0, 0};
            set_uniform_4ui(*ctx, PT::Init_UInt, "init_value", v);
            dispatch_over(ctx, PT::Init_UInt, name);
        } else {
            const bool sdf = i >= int(TN::Animation_SDF_Velocity0) && i <= int(TN::Animation_SDF_Velocity3);
            const float v[4] = {0, 0, 0, sdf ? 17.0f : 0.0f};
            set_uniform_4f(*ctx, PT::Init, "init_value", v);
            dispatch_over(ctx, PT::Init, name);
        }
    }
    // Each texture is filled by a dispatch of its own; the passes after them
    // load from these textures and store into them.
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

float loop_blend_weight(uint8_t curve, float q) {
    switch (Blending_Curve(curve)) {
        case Blending_Curve::Linear: return q;
        case Blending_Curve::Smoothstep: return 3 * std::pow(q, 2.0f) - 2 * std::pow(q, 3.0f);
        case Blending_Curve::Quadratic_Smoothstep: return 3 * std::pow(q, 4.0f) - 2 * std::pow(q, 6.0f);
        case Blending_Curve::Quadratic: return std::pow(q, 2.0f);
        case Blending_Curve::Cubic: return std::pow(q, 3.0f);
        case Blending_Curve::Quintic: return std::pow(q, 5.0f);
    }
    return 0;
}

// ---- The driver --------------------------------------------------------------------

void do_simulation(Context* ctx, Draw_Mode draw_mode, double time) {
    Simulation_Context& sim = ctx->sim_ctx;
    ctx->render_epoch++;
    {
        // Only a call that steps is a step: the statistics' voxel rate is
        // measured over these, and a paused call would count as a very fast one.
        Profiled_Gpu_Zone step_zone(sim.should_step ? "Simulator: Step" : "Simulator: Update", CINDROVA_HERE);
        const bool active = sim.should_step || sim.is_frozen || sim.should_soft_reset || sim.should_hard_reset;
        // The lighting a paused redraw may keep is of the fields as they were.
        if (active || sim.should_step_loop || sim.should_capture_loop || sim.should_reset_loop ||
            sim.should_blend_loop || time != ctx->volume_time) {
            ctx->volume_generation++;
            ctx->volume_time = time;
        }

        if (resize_volume_textures(ctx)) {
            ctx->volume_generation++;
            const Texture_Swap_Chain& c = chain_of(ctx, TN::Collision0);
            const unsigned char full = 0xFF;
            gl::glClearTexImage(GLuint(c.current_handle), 0, gl_format(c.format), gl_type(c.type), &full);
        }

        if (sim.should_hard_reset) {
            log_loop_state("Hard reset state", sim);
            do_init(ctx);
            init_GPU_particles_pool(*ctx);
            init_vorticles(*ctx);
            sim.diffusion_state = Diffusion_State{};
            mark_model_materials_swapped(ctx);
            clear_bounds_reduction(sim);
        } else if (sim.should_soft_reset) {
            log_loop_state("Soft reset state", sim);
            copy_texture_chain(*ctx, TN::Velocity_Cache, 0, TN::Velocity, 0);
            copy_texture_chain(*ctx, TN::Advection_Cache, 0, TN::Advection, 0);
            copy_texture_chain(*ctx, TN::Velocity_Sync, 1, TN::Velocity_Sync, 0);
            copy_texture_chain(*ctx, TN::Advection_Sync, 1, TN::Advection_Sync, 0);
            mark_model_materials_swapped(ctx);
        }

        sim.sdf_stack_depth = std::max({sim.uniforms_distance_ops_max_depth, sim.uniforms_distance_ops_colliders_max_depth,
                                        sim.uniforms_distance_ops_masks_max_depth,
                                        sim.uniforms_distance_ops_particles_max_depth});

        const bool go = active || draw_mode != Draw_Mode::No_Render;
        if (go) do_animate_models(ctx, time);
        if (sim.should_step || sim.should_hard_reset) do_voxelize_models(ctx);

        if (sim.should_step_loop) {
            Gpu_Zone z("Sim: Looping Step");
            do_swap(ctx, TN::Velocity, TN::Velocity_Sync);
            do_swap(ctx, TN::Advection, TN::Advection_Sync);
            do_step(ctx, nullptr);
            do_swap(ctx, TN::Advection, TN::Advection_Sync);
            do_swap(ctx, TN::Velocity, TN::Velocity_Sync);
        }
        if (sim.should_step && !ctx->abandon_frame) do_step(ctx, nullptr);

        {
            // Timed on the GPU only when it copies or blends: its timestamps
            // would cost more than the empty zone of a scene that does not loop.
            const bool looping = sim.should_capture_loop || sim.should_reset_loop || sim.should_blend_loop ||
                                 sim.should_display_first_interval || sim.should_display_static_blend;
            std::optional<Gpu_Zone> timed;
            std::optional<Part_Zone> untimed;
            if (looping)
                timed.emplace("Sim: Looping Cache and Blend", CINDROVA_HERE);
            else
                untimed.emplace("Sim: Looping Cache and Blend", CINDROVA_HERE);
            if (sim.should_capture_loop) {
                log_loop_state("Capturing sync state", sim);
                copy_texture_chain(*ctx, TN::Velocity, 0, TN::Velocity_Sync, 1);
                copy_texture_chain(*ctx, TN::Advection, 0, TN::Advection_Sync, 1);
                copy_texture_chain(*ctx, TN::Velocity, 0, TN::Velocity_Sync, 0);
                copy_texture_chain(*ctx, TN::Advection, 0, TN::Advection_Sync, 0);
            } else if (sim.should_reset_loop) {
                log_loop_state("Resetting sync state", sim);
                copy_texture_chain(*ctx, TN::Velocity_Sync, 0, TN::Velocity_Cache, 0);
                copy_texture_chain(*ctx, TN::Advection_Sync, 0, TN::Advection_Cache, 0);
                copy_texture_chain(*ctx, TN::Velocity_Sync, 0, TN::Velocity, 0);
                copy_texture_chain(*ctx, TN::Advection_Sync, 0, TN::Advection, 0);
                copy_texture_chain(*ctx, TN::Velocity_Sync, 1, TN::Velocity_Sync, 0);
                copy_texture_chain(*ctx, TN::Advection_Sync, 1, TN::Advection_Sync, 0);
            }
            if (sim.should_blend_loop) {
                float w = loop_blend_weight(uint8_t(sim.blending_curve), sim.looped_progress_fraction);
                if (sim.blending_mode == Blending_Mode::Dynamic_Blend) {
                    do_blend(ctx, TN::Velocity, TN::Velocity_Sync, TN::Velocity, w);
                    do_blend(ctx, TN::Advection, TN::Advection_Sync, TN::Advection, w);
                } else if (sim.blending_mode == Blending_Mode::Static_Blend) {
                    do_blend(ctx, TN::Velocity, TN::Velocity_Sync, TN::Velocity_Blend, w);
                    do_blend(ctx, TN::Advection, TN::Advection_Sync, TN::Advection_Blend, w);
                }
            }
            if (sim.should_display_first_interval) {
                do_swap(ctx, TN::Advection, TN::Advection_Sync);
                do_swap(ctx, TN::Velocity, TN::Velocity_Sync);
            } else if (sim.should_display_static_blend) {
                do_swap(ctx, TN::Advection, TN::Advection_Blend);
                do_swap(ctx, TN::Velocity, TN::Velocity_Blend);
            }
        }

        if (go) do_mask(ctx, float(sim.simulation_time), 0.0f, sim.vol_connect);
    }

    // Between the step and the render: input that came during the step is
    // answered before the render's passes.
    if (draw_mode != Draw_Mode::No_Render) yield(ctx);
    if (draw_mode != Draw_Mode::No_Render && !ctx->abandon_frame) {
        const int64_t x = sim.render_size[0], y = sim.render_size[1];
        const Texture_Swap_Chain& final_ = chain_of(ctx, TN::Render_Final);
        if (int64_t(final_.w) != x || int64_t(final_.h) != y) {
            resize(ctx, TN::Render_Final, uint32_t(std::max<int64_t>(x, 4)), uint32_t(std::max<int64_t>(y, 4)), 0);
            resize(ctx, TN::Render_Extra, uint32_t(std::max<int64_t>(x, 4)), uint32_t(std::max<int64_t>(y, 4)), 0);
        }
        resize_bloom_textures(*ctx);

        const uint32_t fx = uint32_t(int64_t(float(x))), fy = uint32_t(int64_t(float(y)));
        const Texture_Swap_Chain& opaque = chain_of(ctx, TN::Render_Opaque);
        if (opaque.w != fx || opaque.h != fy) {
            resize(ctx, TN::Render_Opaque, fx, fy, 0);
            if (ctx->depthbuffer == 0) gl::glGenRenderbuffers(1, &ctx->depthbuffer);
            gl::glBindRenderbuffer(GL_RENDERBUFFER, ctx->depthbuffer);
            gl::glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT, GLsizei(fx), GLsizei(fy));
        }
        if (draw_mode == Draw_Mode::Raytracer) {
            resize_SOIT_textures(*ctx, int(x), int(y));
            const Texture_Swap_Chain& render = chain_of(ctx, TN::Render);
            if (int64_t(render.w) != x || int64_t(render.h) != y) {
                resize(ctx, TN::Render, uint32_t(std::max<int64_t>(x, 4)), uint32_t(std::max<int64_t>(y, 4)), 0);
                resize(ctx, TN::Render_Accelerator, uint32_t(std::max<int64_t>(x / 4, 4)),
                       uint32_t(std::max<int64_t>(y / 4, 4)), 0);
            }
        }

        Profiled_Gpu_Zone render_zone("Simulator: Render", CINDROVA_HERE);
        const Render_Procedures& r = render_procedures();
        if (draw_mode == Draw_Mode::Raytracer) {
            const Uniforms_Raymarch& u = sim.uniforms_raymarch;
            float sum = 0;
            for (int i = 0; i < 3; i++) sum += u.cam_f[i] + u.cam_r[i] + u.cam_u[i] + u.cam_pos[i];
            if (std::isfinite(sum) && r.viewport) r.viewport(ctx);
        } else if (draw_mode == Draw_Mode::Preview) {
            if (r.preview) r.preview(ctx);
        } else if (draw_mode == Draw_Mode::Debug) {
            if (r.debug_lighting) r.debug_lighting(ctx);
        }
    }

    ctx->current_bound_program = 0;
    std::fill(std::begin(ctx->current_texture_unit_handle), std::end(ctx->current_texture_unit_handle), Handle(0));
    std::fill(std::begin(ctx->current_image_unit_handle), std::end(ctx->current_image_unit_handle), Handle(0));
    std::fill(std::begin(ctx->current_texture_unit_sampler_mode), std::end(ctx->current_texture_unit_sampler_mode),
              Sampler_Mode::None);
}

// ---- One step ----------------------------------------------------------------------

void do_step(Context* ctx, std::pmr::memory_resource* allocator) {
    Simulation_Context& sim = ctx->sim_ctx;
    bool injecting = std::any_of(sim.particles_emitters_data.begin(), sim.particles_emitters_data.end(),
                                 [](const Particles_Emitter_Data& e) { return e.part_injection; });
    // Where the fluid's injection can take the particles' values on the
    // base grid, their scatter (it reads the pool alone) runs first and the
    // injection applies them, without a pass of its own over the grid.
    // Where the pass that applies them runs over the tiles they reached
    // alone, it runs after the injection instead (the same values).
    const bool in_injection =
        injecting && sim.particles_data.has_particles && upscale_factor(sim) == 1 && program_specialization() &&
        inject_program(int(sim.simulation_mode), sim.uniforms_distance_ops_max_depth) != PT::Invalid;
    if (in_injection) {
        Gpu_Zone z("Particles: Inject values");
        scatter_particle_values(ctx);
    }
    const bool applied = do_advect(ctx, in_injection && !particle_values_by_tiles(ctx));
    yield(ctx);
    if (ctx->abandon_frame) return;
    if (in_injection && !applied) {
        Gpu_Zone z("Particles: Inject values");
        apply_particle_values(ctx);
    } else if (injecting && !in_injection) {
        do_inject_particles(ctx);
    }
    yield(ctx);
    if (ctx->abandon_frame) return;
    do_diffusion(ctx, allocator);
    yield(ctx);
    if (ctx->abandon_frame) return;
    do_vorticity(ctx);
    yield(ctx);
    if (ctx->abandon_frame) return;
    do_pressure_projection(ctx);   // zone "Projection"
    if (ctx->abandon_frame) return;
    if (sim.particles_data.has_particles) simulate_GPU_particles(ctx);   // zone "Sim: Update particles step"
}

// A storage buffer of `bytes`, made again when its size changes.
void sized_storage_buffer(uint32_t& buffer, int64_t& size, int64_t bytes) {
    if (buffer && size == bytes) return;
    if (buffer) gl::glDeleteBuffers(1, &buffer);
    buffer = create_storage_buffer(bytes);
    size = bytes;
}

// The program specialized for `defines`, the uniforms set on the general
// program carried over; false where that variant is not to be had. Each
// variant is taken from the general program, whose uniforms are all set.
bool variant_from_general(Context& ctx, PT program, const std::string& defines) {
    specialize_program(ctx, program, "");
    specialize_program_keeping_uniforms(ctx, program, defines);
    return ctx.specializations.current[size_t(program)] == defines;
}

void dispatch_indirect(Context& ctx, PT program, uint32_t buffer, intptr_t offset) {
    use_program(ctx, program);
    gl::glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, buffer);
    gl::glDispatchComputeIndirect(offset);
    gl::glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
}

// The advection pass of the second- and fourth-order traces with the cubic
// velocity, in two dispatches: the cells whose trace and source share the
// midpoint's stencil take the velocity there from the midpoint's texels, and
// the other cells, listed by the first dispatch, then run the general code
// (see the program). The first runs over the tiles near some volume and,
// without the volume's sample, over the others, in lists the device makes
// from the volume before them. The caller has set the uniforms and bound the
// textures on the general program; the entry holds it again afterwards.
void dispatch_advection_sharing_stencils(Context* ctx, PT program) {
    const Texture_Swap_Chain& v = chain_of(ctx, TN::Velocity);
    sized_storage_buffer(ctx->ssbo_advection_listed_cells, ctx->advection_listed_cells_bytes,
                         16 + 4 * int64_t(v.w) * v.h * v.d);
    const uint32_t header[4] = {0, 1, 1, 0};   // no work groups of listed cells yet, none listed
    // After the last step's atomics on the lists.
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    gl::glNamedBufferSubData(ctx->ssbo_advection_listed_cells, 0, sizeof header, header);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, ctx->ssbo_advection_listed_cells);
    // The shared-stencil variants load the velocity's and the volume's texels
    // through image units 2 and 3.
    bind_image_for_reading(*ctx, TN::Velocity, 2, 0);
    bind_image_for_reading(*ctx, TN::Advection, 3, 0);

    const std::string shared = "#define ADVECT_SHARED_STENCIL 1\n";
    if (!variant_from_general(*ctx, program, "#define ADVECT_LISTED_CELLS 1\n") ||
        !variant_from_general(*ctx, program, shared)) {
        // Without the pass of the listed cells the general code runs over all.
        specialize_program(*ctx, program, "");
        dispatch_program(*ctx, program, v.w, v.h, v.d);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
        return;
    }
    const uint32_t tiles[3] = {(v.w + 7) / 8, (v.h + 7) / 8, (v.d + 7) / 8};
    const uint32_t blocks[3] = {(v.w + 3) / 4, (v.h + 3) / 4, (v.d + 3) / 4};
    const uint32_t* local = compute_program(*ctx, program).local_size;
    const bool by_tiles = local[0] == 8 && local[1] == 8 && local[2] == 8 &&
                          variant_from_general(*ctx, program, "#define ADVECT_OCCUPANCY 1\n") &&
                          variant_from_general(*ctx, program, "#define ADVECT_TILES 1\n") &&
                          variant_from_general(*ctx, program, shared + "#define ADVECT_OCCUPIED_TILES 1\n") &&
                          variant_from_general(*ctx, program, shared + "#define ADVECT_EMPTY_TILES 1\n");
    if (by_tiles) {
        const int64_t tile_count = int64_t(tiles[0]) * tiles[1] * tiles[2];
        sized_storage_buffer(ctx->ssbo_advection_tiles, ctx->advection_tiles_bytes,
                             4 * (8 + tile_count + int64_t(blocks[0]) * blocks[1] * blocks[2]));
        // No tiles listed yet.
        const uint32_t lists[8] = {0, 1, 1, 0, 0, 1, 1, 0};
        gl::glNamedBufferSubData(ctx->ssbo_advection_tiles, 0, sizeof lists, lists);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, ctx->ssbo_advection_tiles);
        // No tiles in any piece of either list yet.
        const uint32_t per_piece = advection_tiles_per_piece(tile_count);
        const uint32_t pieces = uint32_t((tile_count + per_piece - 1) / per_piece);
        sized_storage_buffer(ctx->ssbo_advection_tile_pieces, ctx->advection_tile_pieces_bytes, 24 * int64_t(pieces));
        std::vector<uint32_t> piece_groups(6 * size_t(pieces), 1u);
        for (size_t i = 0; i < piece_groups.size(); i += 3) piece_groups[i] = 0;
        gl::glNamedBufferSubData(ctx->ssbo_advection_tile_pieces, 0, GLsizeiptr(4 * piece_groups.size()),
                                 piece_groups.data());
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, ctx->ssbo_advection_tile_pieces);
        variant_from_general(*ctx, program, "#define ADVECT_OCCUPANCY 1\n");
        dispatch_program(*ctx, program, blocks[0], blocks[1], blocks[2]);
        gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
        variant_from_general(*ctx, program, "#define ADVECT_TILES 1\n");
        set_uniform_1ui(*ctx, program, "u_tiles_per_piece", per_piece);
        dispatch_program(*ctx, program, tiles[0], tiles[1], tiles[2]);
        gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT);
        // Each list in pieces, a pause between them: a cell reads only the
        // step's inputs and stores only itself, so the pieces make the
        // fields the whole list would.
        for (const bool occupied : {true, false}) {
            const std::string variant =
                shared + (occupied ? "#define ADVECT_OCCUPIED_TILES 1\n" : "#define ADVECT_EMPTY_TILES 1\n");
            variant_from_general(*ctx, program, variant);
            set_uniform_1ui(*ctx, program, "u_tiles_per_piece", per_piece);
            for (uint32_t piece = 0; piece < pieces; piece++) {
                set_uniform_1ui(*ctx, program, "u_first_listed_tile", piece * per_piece);
                dispatch_indirect(*ctx, program, ctx->ssbo_advection_tile_pieces,
                                  intptr_t(12 * ((occupied ? 0 : pieces) + piece)));
                // The pieces append to the same list of cells for the general code.
                gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
                if (pause_between_passes(*ctx)) return;
            }
        }
    } else {
        variant_from_general(*ctx, program, shared);
        dispatch_program(*ctx, program, v.w, v.h, v.d);
    }
    gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    if (pause_between_passes(*ctx)) return;
    variant_from_general(*ctx, program, "#define ADVECT_LISTED_CELLS 1\n");
    dispatch_indirect(*ctx, program, ctx->ssbo_advection_listed_cells, 0);
    specialize_program(*ctx, program, "");
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

namespace {

// The most work groups deep of one layer of the injection's boxes.
constexpr int32_t INJECTION_LAYER_GROUPS = 8;

// The injection over the cells of `volume` (`cells_per_voxel` to a base
// voxel), the program specialized for `defines` and its uniforms set, the
// first `visible_ops` shape records in its storage buffer. Where
// `set_uniforms` is given and the emitters' shapes are bounded, the cells
// beyond their region run the variant without the emitters' coverage (0
// there, so the same fields), as up to six boxes around it, and the region
// the program itself.
void dispatch_injection(Context* ctx, PT inject, const std::string& defines, TN volume, int32_t cells_per_voxel,
                        size_t visible_ops, const std::function<void()>& set_uniforms) {
    const Texture_Swap_Chain& v = chain_of(ctx, volume);
    const int32_t size[3] = {int32_t(v.w), int32_t(v.h), int32_t(v.d)};
    const int32_t origin[3] = {0, 0, 0};
    const uint32_t* local = compute_program(*ctx, inject).local_size;
    // A box goes in layers of whole work groups, a pause for input between
    // them: each cell reads and stores only itself, so the layers make the
    // fields the whole box would.
    auto run = [&](const int32_t lo[3], const int32_t hi[3]) {
        if (hi[0] <= lo[0] || hi[1] <= lo[1] || hi[2] <= lo[2]) return;
        // Up to INJECTION_GROUPS_PER_LAYER work groups a layer, at least one deep.
        const int64_t face =
            int64_t((hi[0] - lo[0] + local[0] - 1) / local[0]) * ((hi[1] - lo[1] + local[1] - 1) / local[1]);
        const int32_t layer_groups = int32_t(
            std::clamp<int64_t>(INJECTION_GROUPS_PER_LAYER / std::max<int64_t>(face, 1), 1, INJECTION_LAYER_GROUPS));
        const int32_t layer_depth = int32_t(std::max<uint32_t>(local[2], 1)) * layer_groups;
        for (int32_t z = lo[2]; z < hi[2] && !ctx->abandon_frame; z += layer_depth) {
            const int32_t first[3] = {lo[0], lo[1], z};
            const int32_t depth = std::min(layer_depth, hi[2] - z);
            set_uniform_3i(*ctx, inject, "u_cell_offset", first);
            dispatch_program(*ctx, inject, uint32_t(hi[0] - lo[0]), uint32_t(hi[1] - lo[1]), uint32_t(depth));
            // The boxes of one split store into the volume the next fetches from.
            gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
            pause_between_passes(*ctx);
        }
    };
    int32_t lo[3], hi[3];
    bool split = set_uniforms && local[0] == local[1] && local[1] == local[2] &&
                 emission_region(ctx->sim_ctx, visible_ops, size, cells_per_voxel, int32_t(local[0]), lo, hi) &&
                 !(lo[0] == 0 && lo[1] == 0 && lo[2] == 0 && hi[0] == size[0] && hi[1] == size[1] && hi[2] == size[2]);
    if (split) {
        const std::string outside = defines + "#define EMITTER_COVERAGE 0\n";
        specialize_program(*ctx, inject, outside);
        split = ctx->specializations.current[size_t(inject)] == outside;
        if (split) {
            set_uniforms();
            // Below and above the region, then in its layers before and
            // behind it, then to its sides.
            const int32_t below[3] = {size[0], size[1], lo[2]};
            const int32_t above[3] = {0, 0, hi[2]};
            run(origin, below);
            run(above, size);
            const int32_t front_lo[3] = {0, 0, lo[2]}, front_hi[3] = {size[0], lo[1], hi[2]};
            const int32_t back_lo[3] = {0, hi[1], lo[2]}, back_hi[3] = {size[0], size[1], hi[2]};
            run(front_lo, front_hi);
            run(back_lo, back_hi);
            const int32_t left_lo[3] = {0, lo[1], lo[2]}, left_hi[3] = {lo[0], hi[1], hi[2]};
            const int32_t right_lo[3] = {hi[0], lo[1], lo[2]}, right_hi[3] = {size[0], hi[1], hi[2]};
            run(left_lo, left_hi);
            run(right_lo, right_hi);
        }
        specialize_program(*ctx, inject, defines);
        set_uniforms();
    }
    if (split) {
        run(lo, hi);
    } else {
        run(origin, size);
    }
    set_uniform_3i(*ctx, inject, "u_cell_offset", origin);
}

}  // namespace

bool do_advect(Context* ctx, bool with_particle_values) {
    Simulation_Context& sim = ctx->sim_ctx;
    Gpu_Zone advection_zone("Sim: Advection");
    const bool upscaling = sim.upscaling != Upscaler_Setting::None;
    const int f = upscale_factor(sim);
    const bool upscale_passes = upscaling && !sim.fast_upscaler;

    auto extrapolate = [&](const char* zone, TN volume, int upscale) {
        Part_Zone z(zone);
        // Without a collider voxel every voxel keeps its value.
        if (!ctx->collision_may_hold_solids) return;
        bind_texture(*ctx, volume, 0, 0);
        bind_texture(*ctx, TN::Collision0, 1, 0);
        bind_texture(*ctx, TN::Workgroup_Mask_8, 2, 0);
        bind_image(*ctx, volume, 0, 1);
        set_uniform_1i(*ctx, PT::Extrapolate_Collider_Voxels, "u_upscale", upscale);
        set_uniform_1f(*ctx, PT::Extrapolate_Collider_Voxels, "u_fudge", sim.collision_fudge);
        dispatch_over(ctx, PT::Extrapolate_Collider_Voxels, volume);
        rotate_texture_chain(chain_of(ctx, volume));
    };
    extrapolate("Extrapolate Collider Voxel Data", TN::Advection, 1);
    if (upscaling) extrapolate("Extrapolate UpscaledCollider Voxel Data", TN::Advection_Upscaled, f);
    // The advection's shared-stencil variants load the extrapolated volume
    // through an image unit, not only by texel fetches.
    if (ctx->collision_may_hold_solids) gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

    const Uniforms_Advect_Simulation& u = sim.advection_uniforms.sim;
    const double n[3] = {double(u.num_voxels[0]), double(u.num_voxels[1]), double(u.num_voxels[2])};
    const double dt = u.dt;
    double a[3];
    for (int i = 0; i < 3; i++) a[i] = dt * double(u.advection_offset[i]) / double(sim.voxel_size);
    const PT forwards = advection_program(int(sim.voxel_advection_mode), int(sim.velocity_advection_mode),
                                          int(sim.advection_accuracy), false);
    const PT upscale = PT(int(forwards) + 1);
    const bool limit_voxels = sim.voxel_advection_mode == Advection_Mode::Cubic && sim.voxel_limiting;
    const bool limit_velocity = sim.velocity_advection_mode == Advection_Mode::Cubic && sim.velocity_limiting;

    // The uniforms both passes share; the upscale pass's offset and scales
    // are those of its factor s (1 for the forwards pass).
    auto common = [&](PT p, double s) {
        set_uniform_3i(*ctx, p, "u_num_velocity_voxels", u.num_voxels);
        set_3f(ctx, p, "u_dt_scaled", 100 * dt / n[0], 100 * dt / n[1], 100 * dt / n[2]);
        set_3f(ctx, p, "u_uvw_scale", 1 / n[0], 1 / n[1], 1 / n[2]);
        set_3f(ctx, p, "u_advection_offset_scaled", a[0] / n[0], a[1] / n[1], a[2] / n[2]);
        set_3f(ctx, p, "u_advection_offset", s * a[0], s * a[1], s * a[2]);
        set_uniform_1f(*ctx, p, "u_dt", float(100 * dt));
        set_uniform_1f(*ctx, p, "u_upscale_scale", float(s));
        set_uniform_1f(*ctx, p, "u_inverse_upscale_scale", float(1 / s));
        set_uniform_bool(*ctx, p, "u_colored_smoke_mode", sim.simulation_mode == Simulation_Mode::Colored_Smoke);
        set_uniform_bool(*ctx, p, "u_limit_voxels", limit_voxels);
    };
    {
        Part_Zone z("Sim: Only Advection");
        {
            Part_Zone zf("Sim: Advect Only Forwards");
            common(forwards, 1);
            set_uniform_3i(*ctx, forwards, "u_num_voxel_voxels", u.num_voxels);
            set_uniform_bool(*ctx, forwards, "u_limit_velocity", limit_velocity);
            bind_texture(*ctx, TN::Velocity, 0, 0);
            bind_texture(*ctx, TN::Advection, 1, 0);
            bind_image(*ctx, TN::Velocity, 0, 1);
            bind_image(*ctx, TN::Advection, 1, 1);
            if (program_specialization() && sim.velocity_advection_mode == Advection_Mode::Cubic &&
                (sim.advection_accuracy == Advection_Accuracy::Second_Order ||
                 sim.advection_accuracy == Advection_Accuracy::Fourth_Order))
                dispatch_advection_sharing_stencils(ctx, forwards);
            else
                dispatch_over(ctx, forwards, TN::Velocity);
        }
        if (upscale_passes) {
            Part_Zone zu("Sim: Only Advect Upscale");
            common(upscale, double(f));
            const int32_t N[3] = {int32_t(double(f) * n[0]), int32_t(double(f) * n[1]), int32_t(double(f) * n[2])};
            set_uniform_3i(*ctx, upscale, "u_num_voxel_voxels", N);
            bind_texture(*ctx, TN::Velocity, 0, 0);
            bind_texture(*ctx, TN::Advection_Upscaled, 1, 0);
            bind_image(*ctx, TN::Velocity, 0, 1);
            bind_image(*ctx, TN::Advection_Upscaled, 1, 1);
            dispatch_over(ctx, upscale, TN::Advection_Upscaled);
        }
        rotate_texture_chain(chain_of(ctx, TN::Velocity));
        rotate_texture_chain(chain_of(ctx, TN::Advection));
        if (upscale_passes) rotate_texture_chain(chain_of(ctx, TN::Advection_Upscaled));
        // The injection stores into the fields the advection stored.
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    }
    if (pause_between_passes(*ctx)) return false;

    const PT inject = inject_program(int(sim.simulation_mode), sim.uniforms_distance_ops_max_depth);
    if (inject == PT::Invalid) return false;

    Part_Zone z("Sim: Non Advection");
    std::string defines = inject_program_defines(sim);
    // The upscaled pass takes no forces, and the program it shares would
    // evaluate the noise fields at its finer grid for nothing.
    const std::string noise_fields = force_noise_field_defines(sim);
    if (upscale_passes && !noise_fields.empty()) defines.erase(defines.rfind(noise_fields), noise_fields.size());
    if (with_particle_values) defines += "#define PARTICLE_DEPOSIT 1\n";
    clear_bounds_reduction(sim);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, sim.ssbo_bounds_reduction);
    auto specialized = [&](const std::string& d) {
        specialize_program(*ctx, inject, d);
        return ctx->specializations.current[size_t(inject)] == d;
    };
    // The content bounds of the advected volume in a dispatch of their own,
    // one invocation a 2x2x2 block, and the pass without them. Without the
    // bounds in the pass every cell stands alone, and the cells no emitter
    // reaches may run the program without emission. Where either variant is
    // not to be had, the general program adds the bounds itself.
    bool bounds_apart = false;
    const std::string apart = defines + "#define INJECT_BOUNDS 0\n";
    if (specialized(apart) && specialized("#define INJECT_BOUNDS_ONLY 1\n")) {
        const Texture_Swap_Chain& c = chain_of(ctx, TN::Advection);
        bind_texture(*ctx, TN::Advection, 1, 0);
        dispatch_program(*ctx, inject, (c.w + 1) / 2, (c.h + 1) / 2, (c.d + 1) / 2);
        // The pass stores into the volume this one fetched from, and its
        // bounds are read from the buffer this one's atomics wrote.
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT |
                            GL_SHADER_STORAGE_BARRIER_BIT);
        defines = apart;
        bounds_apart = true;
    }
    specialize_program(*ctx, inject, defines);
    const bool particle_values = with_particle_values && ctx->specializations.current[size_t(inject)] == defines;
    auto bind_inputs = [&](TN volume) {
        bind_texture(*ctx, TN::Velocity, 0, 0);
        bind_texture(*ctx, volume, 1, 0);
        bind_texture(*ctx, TN::Vector_Field, 2, 0);
        bind_texture(*ctx, TN::Particle_System, 3, 0);
        bind_texture(*ctx, TN::Mask_Texture, 4, 0);
        for (int i = 0; i < 4; i++) {
            bind_texture(*ctx, TN(int(TN::Animation_SDF_Velocity0) + i), 5 + i, 0);
            bind_texture(*ctx, TN(int(TN::Animation_Mask0) + i), 9 + i, 0);
        }
        bind_image(*ctx, TN::Velocity, 0, 0);
        bind_image(*ctx, volume, 1, 0);
        bind_image(*ctx, TN::Extra_Divergence, 2, 0);
    };
    // The forwards pass's uniforms, on the variant in use.
    auto set_forwards_uniforms = [&]() {
        set_uniform_1f(*ctx, inject, "time_in_seconds", float(sim.simulation_time));
        set_uniform_1i(*ctx, inject, "advectionMode", 3);
        set_uniform_bool(*ctx, inject, "blocking_ground", sim.blocking_floor);
        set_3f(ctx, inject, "pressure_offset", double(sim.zero_position_in_units[0]) / sim.voxel_size,
               double(sim.zero_position_in_units[1]) / sim.voxel_size,
               double(sim.zero_position_in_units[2]) / sim.voxel_size);
        set_uniform_1f(*ctx, inject, "voxel_size", sim.voxel_size);
        set_uniform_bool(*ctx, inject, "u_colored_smoke_mode", sim.simulation_mode == Simulation_Mode::Colored_Smoke);
        set_uniforms_advect(*ctx, inject, sim.advection_uniforms);
        if (particle_values) {
            const GPU_Particles_Context& gp = ctx->gpu_particles_ctx;
            set_uniform_3i(*ctx, inject, "u_particle_grid", gp.ssbo_accumulation_size);
            set_uniform_1i(*ctx, inject, "u_particle_mode", int32_t(sim.simulation_mode));
        }
    };
    // The shape records the programs see.
    size_t visible_ops = 0;
    {
        Part_Zone zf("Sim: Non Advect Forwards");
        set_forwards_uniforms();
        visible_ops = upload_list(sim.ssbo_distance_fields, sim.uniforms_distance_ops.data(),
                                  sim.uniforms_distance_ops.size() * sizeof(Distance_Op)) /
                      sizeof(Distance_Op);
        upload_list(sim.ssbo_forces, sim.uniforms_forces.data(), sim.uniforms_forces.size() * sizeof(Force));
        upload_list(sim.ssbo_particles, sim.uniforms_particles.data(),
                    sim.uniforms_particles.size() * sizeof(Particle_GPU));
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_distance_fields);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sim.ssbo_forces);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, sim.ssbo_particles);
        bind_inputs(TN::Advection);
        if (particle_values) {
            const GPU_Particles_Context& gp = ctx->gpu_particles_ctx;
            gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, gp.ssbo_accumulation);
            gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 5, gp.ssbo_accumulation_velocity);
        }
        dispatch_injection(ctx, inject, defines, TN::Advection, 1, visible_ops,
                           bounds_apart ? std::function<void()>(set_forwards_uniforms) : nullptr);
    }
    if (upscale_passes) {
        Part_Zone zu("Sim: Non Advect Upscale");
        auto set_upscale_uniforms = [&]() {
            set_forwards_uniforms();
            set_uniform_1i(*ctx, inject, "advectionMode", 2);
        };
        set_uniform_1i(*ctx, inject, "advectionMode", 2);
        bind_inputs(TN::Advection_Upscaled);
        bind_texture(*ctx, TN::Collision0, 13, 0);
        dispatch_injection(ctx, inject, defines, TN::Advection_Upscaled, f, visible_ops,
                           bounds_apart ? std::function<void()>(set_upscale_uniforms) : nullptr);
    }
    return particle_values;
}

namespace {

// The pool, the accumulation grids and the emitters at the bindings of the
// particles' injection programs.
void bind_particle_injection_buffers(const GPU_Particles_Context& gp) {
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, gp.ssbo);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, gp.ssbo_accumulation);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, gp.ssbo_emitter);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, gp.ssbo_accumulation_velocity);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, gp.ssbo_accumulation_tiles);
}


void particle_injection_barriers() {
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    gl::glMemoryBarrier(0xA208);
}

}  // namespace

void do_inject_particles(Context* ctx) {
    Gpu_Zone z("Particles: Inject values");
    if (!ctx->sim_ctx.particles_data.has_particles) return;
    scatter_particle_values(ctx);
    apply_particle_values(ctx);
}

void scatter_particle_values(Context* ctx) {
    Simulation_Context& sim = ctx->sim_ctx;
    GPU_Particles_Context& gp = ctx->gpu_particles_ctx;

    const int32_t n[3] = {int32_t(sim.num_voxels[0]), int32_t(sim.num_voxels[1]), int32_t(sim.num_voxels[2])};
    if (gp.ssbo_accumulation_size[0] != n[0] || gp.ssbo_accumulation_size[1] != n[1] ||
        gp.ssbo_accumulation_size[2] != n[2]) {
        if (gp.ssbo_accumulation) gl::glDeleteBuffers(1, &gp.ssbo_accumulation);
        gp.ssbo_accumulation = create_storage_buffer(int64_t(n[0]) * n[1] * n[2] * PARTICLE_ACCUMULATION_BYTES);
        for (int i = 0; i < 3; i++) gp.ssbo_accumulation_size[i] = n[i];
    }
    // The deposit grid follows the accumulation grid (the lighting may have
    // sized that one first): DEPOSIT_WORDS (12) words a voxel, emptied each
    // step (after the last step's atomics on it and on the tiles).
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    const int64_t deposit_bytes = int64_t(gp.ssbo_accumulation_size[0]) * gp.ssbo_accumulation_size[1] *
                                  gp.ssbo_accumulation_size[2] * PARTICLE_DEPOSIT_BYTES;
    GLint64 deposit_size = 0;
    if (gp.ssbo_accumulation_velocity)
        gl::glGetNamedBufferParameteri64v(gp.ssbo_accumulation_velocity, GL_BUFFER_SIZE, &deposit_size);
    if (!gp.ssbo_accumulation_velocity || deposit_size != deposit_bytes) {
        if (gp.ssbo_accumulation_velocity) gl::glDeleteBuffers(1, &gp.ssbo_accumulation_velocity);
        gp.ssbo_accumulation_velocity = create_storage_buffer(deposit_bytes);
    } else {
        gl::glClearNamedBufferData(gp.ssbo_accumulation_velocity, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, nullptr);
    }
    const int32_t* size = gp.ssbo_accumulation_size;
    // No tiles marked or listed yet.
    const int64_t tiles = int64_t((size[0] + 7) / 8) * ((size[1] + 7) / 8) * ((size[2] + 7) / 8);
    sized_storage_buffer(gp.ssbo_accumulation_tiles, gp.accumulation_tiles_bytes, 4 * (4 + 2 * tiles));
    const GLuint no_mark = 0;
    gl::glClearNamedBufferSubData(gp.ssbo_accumulation_tiles, GL_R32UI, 16, GLsizeiptr(tiles) * 4, GL_RED_INTEGER,
                                  GL_UNSIGNED_INT, &no_mark);
    const uint32_t no_tiles[4] = {0, 1, 1, 0};
    gl::glNamedBufferSubData(gp.ssbo_accumulation_tiles, 0, sizeof no_tiles, no_tiles);
    bind_particle_injection_buffers(gp);
    particle_injection_barriers();

    float lo[3], hi[3];
    for (int i = 0; i < 3; i++) {
        float c = 0.5f * sim.voxel_size * float(n[i]) - sim.zero_position_in_units[i];
        lo[i] = c - 0.5f * sim.voxel_size * float(n[i]);
        hi[i] = c + 0.5f * sim.voxel_size * float(n[i]);
    }
    const PT update = PT::Particles_Injection_Update_Substeps;
    set_uniform_3i(*ctx, update, "voxel_size", size);
    set_uniform_3f(*ctx, update, "min_bounds", lo);
    set_uniform_3f(*ctx, update, "max_bounds", hi);
    set_uniform_1i(*ctx, update, "simulation_mode", int32_t(sim.simulation_mode));
    set_uniform_1i(*ctx, update, "particles_count", int32_t(gp.pool_size));
    // The particles carry amounts per second; the step hands over one step's worth.
    set_uniform_1f(*ctx, update, "delta_time", sim.timestep > 0 ? 1.0f / sim.timestep : 0.0f);
    bind_texture(*ctx, TN::Curve_Array_Texture, 0, 0);
    dispatch_over_live_groups(*ctx, update, 1);
    particle_injection_barriers();
}

void apply_particle_values(Context* ctx) {
    Simulation_Context& sim = ctx->sim_ctx;
    GPU_Particles_Context& gp = ctx->gpu_particles_ctx;
    bind_particle_injection_buffers(gp);
    const int32_t* size = gp.ssbo_accumulation_size;
    const PT inject = PT::Particles_Injection_Inject;
    specialize_program(*ctx, inject, "");
    set_uniform_1i(*ctx, inject, "upscale", upscale_factor(sim));
    set_uniform_1i(*ctx, inject, "simulation_mode", int32_t(sim.simulation_mode));
    set_uniform_3i(*ctx, inject, "voxel_size", size);
    bind_texture(*ctx, TN::Velocity, 0, 0);
    bind_texture(*ctx, TN::Advection, 1, 0);
    bind_texture(*ctx, TN::Advection_Upscaled, 2, 0);
    bind_image(*ctx, TN::Velocity, 0, 0);
    bind_image(*ctx, TN::Advection, 1, 0);
    bind_image(*ctx, TN::Advection_Upscaled, 2, 0);
    // Over the tiles the scatter listed, or over the grid.
    if (variant_from_general(*ctx, inject, PARTICLE_TILES)) {
        gl::glMemoryBarrier(GL_COMMAND_BARRIER_BIT);
        dispatch_indirect(*ctx, inject, gp.ssbo_accumulation_tiles, 0);
        specialize_program(*ctx, inject, "");
    } else {
        const Texture_Swap_Chain& v = chain_of(ctx, TN::Velocity);
        dispatch_program(*ctx, inject, v.w, v.h, v.d);
    }
    particle_injection_barriers();
}

void do_vorticity(Context* ctx) {
    Simulation_Context& sim = ctx->sim_ctx;
    Gpu_Zone zone("Sim: Vorticity + Vorticles");
    const bool V = sim.large_vorticity > 0 || sim.vorticity > 0;
    // The coarse velocity and its vorticity feed the large-scale confinement alone.
    const bool large = sim.large_vorticity > 0;
    if (large) {
        Part_Zone z("Sim: Velocity Reduction");
        set_3f(ctx, PT::Velocity_Reduction, "u_reciprocal_size", 1.0 / double(sim.num_voxels[0]),
               1.0 / double(sim.num_voxels[1]), 1.0 / double(sim.num_voxels[2]));
        bind_texture(*ctx, TN::Velocity, 0, 0);
        bind_image(*ctx, TN::Velocity_Coarse, 0, 0);
        dispatch_over(ctx, PT::Velocity_Reduction, TN::Velocity_Coarse);
    }
    if (large) {
        Part_Zone z("Sim: Calculate Large Vorticity");
        bind_texture(*ctx, TN::Velocity_Coarse, 0, 0);
        bind_image(*ctx, TN::Velocity_Coarse, 0, 1);
        bind_image_for_reading(*ctx, TN::Velocity_Coarse, 1, 0);
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        dispatch_over(ctx, PT::Vorticity, TN::Velocity_Coarse);
        ctx->velocity_coarse_written = true;
    } else if (ctx->velocity_coarse_written) {
        const Texture_Swap_Chain& coarse = chain_of(ctx, TN::Velocity_Coarse);
        if (coarse.w && coarse.h && coarse.d)
            for (int64_t slot = 0; slot < 2; slot++) clear_texture_chain(coarse, slot);
        ctx->velocity_coarse_written = false;
    }
    if (V) {
        Part_Zone z("Sim: Calculate Vorticity");
        bind_texture(*ctx, TN::Velocity, 0, 0);
        bind_image(*ctx, TN::Velocity, 0, 1);
        bind_image_for_reading(*ctx, TN::Velocity, 1, 0);
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        dispatch_over(ctx, PT::Vorticity, TN::Velocity);
    }
    if (sim.vorticles_active) {
        Part_Zone z("Sim: Vorticles Update");
        const PT p = PT::Vorticles_Update;
        Context& c = *ctx;
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_vorticles);
        bind_texture(c, TN::Velocity, 0, 0);
        set_3f(ctx, p, "sim_size", double(sim.num_voxels[0]), double(sim.num_voxels[1]), double(sim.num_voxels[2]));
        set_uniform_1f(c, p, "frame_duration", 1.0f / 60.0f);
        set_uniform_1i(c, p, "frame_count", int32_t(sim.vorticles_seed + int32_t(sim.frameID)));
        set_uniform_1i(c, p, "frame_oddness", int32_t(sim.frame_oddness));
        set_uniform_1i(c, p, "vorticles_count", sim.vorticles_count);
        const std::pair<const char*, float> floats[] = {
            {"vorticles_min_size", sim.vorticles_min_size},
            {"vorticles_max_size", sim.vorticles_max_size},
            {"vorticles_ramp", sim.vorticles_ramp},
            {"vorticles_min_velocity", sim.vorticles_min_velocity},
            {"vorticles_max_velocity", sim.vorticles_max_velocity},
            {"vorticles_min_push_velocity", sim.vorticles_min_push_velocity},
            {"vorticles_max_push_velocity", sim.vorticles_max_push_velocity},
            {"vorticles_min_life", sim.vorticles_min_life},
            {"vorticles_max_life", sim.vorticles_max_life},
            {"vorticles_advection", sim.vorticles_advection},
            {"vorticles_damping", sim.vorticles_damping},
            {"vorticles_randomize_orientation", sim.vorticles_randomize_orientation},
            {"vorticles_param0", sim.vorticles_param0},
            {"vorticles_param1", sim.vorticles_param1},
            {"vorticles_param2", sim.vorticles_param2},
            {"vorticles_param3", sim.vorticles_param3},
            {"vorticles_param4", sim.vorticles_param4},
            {"vorticles_param5", sim.vorticles_param5},
            {"vorticles_param6", sim.vorticles_param6},
            {"vorticles_param7", sim.vorticles_param7},
        };
        for (const auto& [name, v] : floats) set_uniform_1f(c, p, name, v);
        set_uniform_1i(c, p, "vorticles_spawn_position_type", sim.vorticles_spawn_position_type);
        set_uniform_1i(c, p, "vorticles_spawn_rotation_type", sim.vorticles_spawn_rotation_type);
        set_uniform_1i(c, p, "vorticles_spawn_rotation_axis", sim.vorticles_spawn_rotation_axis);
        set_uniform_3f(c, p, "vorticles_orientation_const", sim.vorticles_orientation_const);
        set_uniform_3f(c, p, "vorticles_randomize_position", sim.vorticles_randomize_position);
        set_uniform_3f(c, p, "vorticles_position", sim.vorticles_position);
        set_uniform_bool(c, p, "vorticles_invert_rotation_axis", sim.vorticles_invert_rotation_axis);
        set_uniform_bool(c, p, "vorticles_randomize_rotation_axis", sim.vorticles_randomize_rotation_axis);
        set_uniform_bool(c, p, "vorticles_surface", sim.vorticles_surface);
        set_uniform_1i(c, p, "vorticles_size_spreading", sim.vorticles_size_spreading);
        set_uniform_4f(c, p, "vorticles_rotation", sim.vorticles_rotation);
        set_uniform_1i(c, p, "vorticles_pool_size", int32_t(sim.vorticles_pool_size));
        dispatch_compute_linear(c, p, uint64_t(std::max<int64_t>(sim.vorticles_pool_size, 0)));
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
    }
    if (V) {
        Part_Zone z("Sim: Vorticity Confinement");
        const PT p = PT::Vorticity_Confinement;
        Context& c = *ctx;
        std::string defines = sim.large_vorticity > 0 ? "" : "#define LARGE_VORTICITY 0\n";
        if (sim.vorticity_temperature == 0.0f && sim.vorticity_smoke == 0.0f)
            defines += "#define CONFINEMENT_VOLUME 0\n";
        specialize_program(c, p, defines);
        set_uniform_1f(c, p, "vorticity", percent_to_fraction(sim.vorticity));
        set_uniform_1f(c, p, "vorticity_velocity", percent_to_fraction(sim.vorticity_velocity));
        set_uniform_1f(c, p, "vorticity_temperature", percent_to_fraction(sim.vorticity_temperature));
        set_uniform_1f(c, p, "vorticity_smoke", percent_to_fraction(sim.vorticity_smoke));
        set_uniform_1f(c, p, "vorticity_constant", percent_to_fraction(sim.vorticity_constant));
        set_uniform_2f(c, p, "vorticity_temperature_thresholds", sim.vorticity_temperature_range);
        const float smoke[2] = {percent_to_fraction(sim.vorticity_smoke_range[0]),
                                percent_to_fraction(sim.vorticity_smoke_range[1])};
        set_uniform_2f(c, p, "vorticity_smoke_thresholds", smoke);
        set_uniform_1f(c, p, "large_vorticity", percent_to_fraction(sim.large_vorticity));
        set_uniform_1f(c, p, "vorticity_ramp", 1.0f / sim.vorticity_ramp);
        set_uniform_1f(c, p, "u_dt", sim.advection_uniforms.sim.dt);
        const int32_t size[3] = {int32_t(sim.num_voxels[0]), int32_t(sim.num_voxels[1]), int32_t(sim.num_voxels[2])};
        set_uniform_3i(c, p, "size", size);
        bind_texture(c, TN::Velocity, 0, 1);
        bind_texture(c, TN::Velocity, 1, 0);
        bind_texture(c, TN::Advection, 2, 0);
        bind_texture(c, TN::Velocity_Coarse, 3, 1);
        bind_texture(c, TN::Velocity_Coarse, 4, 0);
        bind_image(c, TN::Velocity, 0, 0);
        bind_image_for_reading(c, TN::Velocity, 1, 1);
        bind_image_for_reading(c, TN::Velocity, 2, 0);
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        dispatch_over(ctx, p, TN::Velocity, 2);
    }
    if (sim.vorticles_active) {
        Part_Zone z("Sim: Vorticles Injection");
        const PT p = PT::Vorticles_Injection;
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_vorticles);
        set_uniform_1i(*ctx, p, "u_vorticles_count", sim.vorticles_count);
        set_uniform_1f(*ctx, p, "u_vorticles_ramp", sim.vorticles_ramp);
        bind_texture(*ctx, TN::Velocity, 0, 0);
        bind_image(*ctx, TN::Velocity, 0, 0);
        // Its stores wait for the confinement's loads and stores of the velocity.
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        dispatch_over(ctx, p, TN::Velocity);
    }
}

}  // namespace cindrova_simulator
