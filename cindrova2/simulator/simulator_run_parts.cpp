// The simulation step's smaller passes and the export images.
//
// Sections, in order:
//   Utility passes    set value, swap, blend, the vorticle pool and list uploads
//   Vector grid       do_fill_vector_grid: the force gizmo's arrows
//   Masking           do_mask and the mask uniforms of the volume and shapes
//   Diffusion         the diffusion plan, its kernels and do_diffusion
//   Export images     render_image: capture settings, background, straight
//                     alpha and the shadow composite of one exported layer
//   Six-point images  render_sixpoint_image: the six light directions and
//                     their shadowing
#include "cindrova2/simulator/simulator_run_parts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/panic.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/program_features.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/render_backplate.h"
#include "cindrova2/simulator/simulator_run_filters.h"
#include "cindrova2/simulator/simulator_run_lighting.h"
#include "cindrova2/simulator/simulator_run_postprocess.h"
#include "cindrova2/simulator/simulator_run_raymarch.h"
#include "cindrova2/simulator/simulator_run_render.h"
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

// A pass over `name` that stores through images: its stores wait for the
// passes that read or stored there before (the loop's swaps and blends come
// after the step's last passes), and the passes after it read what it stored
// by texel fetches or image loads.
void store_over(Context* ctx, PT program, TN name) {
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    const Texture_Swap_Chain& c = chain_of(ctx, name);
    dispatch_program(*ctx, program, c.w, c.h, c.d);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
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
    store_over(ctx, PT::Init, name);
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
    store_over(ctx, PT::Swap, b);
}

void do_blend(Context* ctx, Texture_Name a, Texture_Name b, Texture_Name target, float weight) {
    Gpu_Zone z("Sim: Blend");
    bind_texture(*ctx, a, 0, 0);
    bind_texture(*ctx, b, 1, 0);
    bind_image(*ctx, target, 0, 0);
    set_uniform_1f(*ctx, PT::Blend, "blend", weight);
    store_over(ctx, PT::Blend, target);
}

void init_vorticles(Context& ctx) {
    Gpu_Zone z("Sim: Vorticles Init");
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, ctx.sim_ctx.ssbo_vorticles);
    log_info("Init vorticles");
    set_uniform_1i(ctx, PT::Vorticles_Init, "vorticles_pool_size", int32_t(ctx.sim_ctx.vorticles_pool_size));
    dispatch_program(ctx, PT::Vorticles_Init, uint32_t(std::max<int64_t>(ctx.sim_ctx.vorticles_pool_size, 0)), 1, 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
}

size_t upload_list(uint32_t buffer, const void* data, size_t bytes) {
    if (bytes == 0 || buffer == 0) return 0;
    GLint64 capacity = 0;
    gl::glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &capacity);
    size_t n = std::min(bytes, size_t(std::max<GLint64>(capacity, 0)));
    if (n < bytes) log_warn("storage buffer %u holds %zu of %zu bytes; the list is cut", buffer, n, bytes);
    if (n > 0) gl::glNamedBufferSubData(buffer, 0, GLsizeiptr(n), data);
    return n;
}

// ---- Vector grid ---------------------------------------------------------------

void do_fill_vector_grid(Context* ctx) {
    Simulation_Context& sim = ctx->sim_ctx;
    Gpu_Zone zone("Sim: Fill Vector Grid");
    const TN inputs[11] = {TN::Vector_Field,          TN::Animation_SDF_Velocity0, TN::Animation_SDF_Velocity1,
                           TN::Animation_SDF_Velocity2, TN::Animation_SDF_Velocity3, TN::Animation_Mask0,
                           TN::Animation_Mask1,       TN::Animation_Mask2,       TN::Animation_Mask3,
                           TN::Velocity,              TN::Advection};
    for (int unit = 0; unit < 11; unit++) bind_texture(*ctx, inputs[unit], unit, 0);
    const PT fill = PT::Fill_Vector_Grid;
    set_uniforms_advect(*ctx, fill, sim.advection_uniforms);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_vector_grid);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 1, sim.ssbo_distance_fields);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, sim.ssbo_forces);
    upload_list(sim.ssbo_forces, sim.uniforms_forces.data(), sim.uniforms_forces.size() * sizeof(Force));
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, sim.ssbo_vorticles);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, sim.ssbo_particles);

    const bool slice = sim.vector_grid_mode == 1;
    set_uniform_1f(*ctx, fill, "time_in_seconds", float(sim.simulation_time));
    set_uniform_1f(*ctx, fill, "density", sim.vector_grid_density * (slice ? 3.75f : 1.0f));
    set_uniform_1f(*ctx, fill, "voxel_size", sim.voxel_size);
    set_uniform_1i(*ctx, fill, "mode", int32_t(sim.vector_grid_mode));
    set_uniform_1i(*ctx, fill, "simulation_mode", int32_t(sim.simulation_mode));
    set_uniform_1f(*ctx, fill, "offset", sim.vector_grid_offset);
    set_uniform_1i(*ctx, fill, "axis", int32_t(sim.vector_grid_axis));
    set_uniform_1i(*ctx, fill, "force_type", int32_t(sim.vector_grid_type));
    set_uniform_1ui(*ctx, fill, "node_id", uint32_t(sim.vector_grid_id));
    set_uniform_1i(*ctx, fill, "vorticles_count", sim.vorticles_count);
    set_uniform_1f(*ctx, fill, "vorticles_ramp", sim.vorticles_ramp);
    set_uniform_3i_size(*ctx, fill, "volume_size", chain_of(ctx, TN::Advection).size);
    set_uniform_3i(*ctx, fill, "grid_size", sim.vector_grid_size);
    const int64_t n = std::max<int64_t>(sim.ssbo_vector_grid_size, 0);
    dispatch_compute_linear(*ctx, fill, uint64_t(n));
    // The reduction reads what the fill wrote through the storage buffer.
    const GLbitfield barrier = GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT;
    gl::glMemoryBarrier(barrier);

    // Halving passes: each writes behind the range it reads the larger of
    // every pair, until at most three elements are left to compare.
    const PT reduce = PT::Max_Vector_Grid;
    int64_t half = n / 2, read = 0, write = 0;
    bool first = true;
    for (;;) {
        write = read + half;
        const int64_t next = std::max<int64_t>(1, half / 2);
        set_uniform_1i(*ctx, reduce, "read_offset", int32_t(read));
        set_uniform_1i(*ctx, reduce, "write_offset", int32_t(write));
        set_uniform_bool(*ctx, reduce, "first", first);
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_vector_grid);
        dispatch_compute_linear(*ctx, reduce, uint64_t(next));
        gl::glMemoryBarrier(barrier);
        if (half <= 3) break;
        read = write;
        half = next;
        first = false;
    }
    sim.vector_grid_max_index = write;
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

// The buffer of the tile lists over the chain's grid (see volume_tiles.glinc),
// made for its size, holding no tiles yet and bound to the storage binding;
// `tiles` and `blocks` get the grid's counts of each.
void empty_tile_lists(uint32_t& buffer, int64_t& bytes, const Texture_Swap_Chain& c, uint32_t binding,
                      uint32_t tiles[3], uint32_t blocks[3]) {
    for (int a = 0; a < 3; a++) {
        tiles[a] = (c.size[a] + 7) / 8;
        blocks[a] = (c.size[a] + 3) / 4;
    }
    const int64_t tile_count = int64_t(tiles[0]) * tiles[1] * tiles[2];
    sized_storage_buffer(buffer, bytes, 4 * (8 + tile_count + int64_t(blocks[0]) * blocks[1] * blocks[2]));
    const uint32_t lists[8] = {0, 1, 1, 0, 0, 1, 1, 0};  // no tiles listed yet
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);   // after the last pass's atomics on them
    gl::glNamedBufferSubData(buffer, 0, sizeof lists, lists);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, binding, buffer);
}

// The density settings of the display volume, as the masking programs get them.
struct Mask_Densities {
    float smoke_scale, smoke_min, smoke_clamp, fuel_scale, fuel_min, flames_scale, flames_min;
};

Mask_Densities mask_densities(const Simulation_Context& sim, float extra_smoke_density) {
    const bool show = sim.masking_uniforms.show_sim != 0;
    Mask_Densities d = {show ? extra_smoke_density + percent_to_fraction(sim.smoke_density_scale) : 0.0f,
                        percent_to_fraction(sim.smoke_density_min),
                        percent_to_fraction(sim.smoke_density_clamp),
                        1.0f,
                        0.0f,
                        1.0f,
                        0.0f};
    if (sim.simulation_mode != Simulation_Mode::Colored_Smoke) {
        const Uniforms_Raymarch& r = sim.uniforms_raymarch;
        d.fuel_scale = show && r.element_fuel_level == 1.0f ? percent_to_fraction(sim.fuel_density_scale) : 0.0f;
        d.fuel_min = percent_to_fraction(sim.fuel_density_min);
        d.flames_min = r.element_flames_level == 1.0f ? percent_to_fraction(sim.flames_density_min) : 0.0f;
        d.flames_scale = show ? percent_to_fraction(sim.flames_density_scale) : 0.0f;
    }
    return d;
}

// Whether the masking program stores +0 at a cell whose volume is +0 within
// a voxel of it, so that the cells far from any volume can be cleared instead
// of masked: no post-process filter (they read further), no modulations (they
// add values of their own), no mask shapes, finite border settings (the
// border weight is then finite and not negative), and density minimums not
// below 0 and scales not below +0, all finite.
bool mask_keeps_zero(const Simulation_Context& sim, const Mask_Densities& d) {
    const Uniforms_Masking& m = sim.masking_uniforms;
    if (m.volume_post_process != int32_t(Volume_Post_Process_Type::None) || masking_modulates(m) || m.num_shapes > 0)
        return false;
    const float border[13] = {m.border_mask_ramp, m.x_minus_border, m.x_plus_border, m.y_minus_border, m.y_plus_border,
                              m.z_minus_border,   m.z_plus_border,  m.x_minus_width, m.x_plus_width,   m.y_minus_width,
                              m.y_plus_width,     m.z_minus_width,  m.z_plus_width};
    for (float v : border)
        if (!std::isfinite(v)) return false;
    for (float v : {d.smoke_min, d.fuel_min, d.flames_min})
        if (!std::isfinite(v) || v < 0.0f) return false;
    for (float v : {d.smoke_scale, d.fuel_scale, d.flames_scale})
        if (!std::isfinite(v) || std::signbit(v)) return false;
    return true;
}

// The masking pass over the tiles of the volume near some value (see the
// program), the program specialized for `defines` and its uniforms set;
// false, with nothing dispatched, where the scene's settings or the variants
// do not allow it.
bool mask_by_tiles(Context* ctx, PT program, const std::string& defines, const Mask_Densities& densities) {
    Simulation_Context& sim = ctx->sim_ctx;
    if (!mask_keeps_zero(sim, densities) || ctx->specializations.current[size_t(program)] != defines) return false;
    const uint32_t* local = compute_program(*ctx, program).local_size;
    if (local[0] != 8 || local[1] != 8 || local[2] != 8) return false;
    const std::string mark = defines + "#define MASK_OCCUPANCY 1\n", list = defines + "#define MASK_TILES 1\n",
                      occupied = defines + "#define MASK_OCCUPIED_TILES 1\n";
    // Each variant takes the uniforms of the specialized program.
    auto variant = [&](const std::string& wanted) {
        specialize_program(*ctx, program, defines);
        specialize_program_keeping_uniforms(*ctx, program, wanted);
        return ctx->specializations.current[size_t(program)] == wanted;
    };
    if (!variant(mark) || !variant(list) || !variant(occupied)) {
        specialize_program(*ctx, program, defines);
        return false;
    }
    const Texture_Swap_Chain& c = chain_of(ctx, TN::Advection);
    uint32_t tiles[3], blocks[3];
    empty_tile_lists(ctx->ssbo_mask_tiles, ctx->mask_tiles_bytes, c, 2, tiles, blocks);
    variant(mark);
    dispatch_program(*ctx, program, blocks[0], blocks[1], blocks[2]);
    gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    variant(list);
    dispatch_program(*ctx, program, tiles[0], tiles[1], tiles[2]);
    gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT);
    clear_texture_chain(c, 1);
    variant(occupied);
    dispatch_indirect(*ctx, program, ctx->ssbo_mask_tiles, 0);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    specialize_program(*ctx, program, defines);
    return true;
}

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
        const std::string defines = masking_program_defines(sim);
        specialize_program(*ctx, program, defines);
        set_mask_uniforms(ctx, program, time, extra_smoke_density);
        if (!mask_by_tiles(ctx, program, defines, mask_densities(sim, extra_smoke_density)))
            dispatch_over(ctx, program, TN::Advection);
        // The advection stores into the volume next: after these stores.
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    }
    if (sim.upscaling == Upscaler_Setting::None) return;
    Gpu_Zone z("Sim: Mask Upscaled");
    if (sim.fast_upscaler) {
        bind_mask_inputs(ctx, TN::Advection);
        bind_image(*ctx, TN::Advection_Upscaled, 0, 1);
        program = masking_program(full_masking, true, sim.uniforms_distance_ops_masks_max_depth);
        if (program == PT::Invalid) return;
        specialize_program(*ctx, program, masking_program_defines(sim));
        set_mask_uniforms(ctx, program, time, extra_smoke_density);
    } else {
        bind_mask_inputs(ctx, TN::Advection_Upscaled);
        bind_image(*ctx, TN::Advection_Upscaled, 0, 1);
    }
    set_uniform_1f(*ctx, program, "upscale", float(upscale_factor(sim.upscaling)));
    set_uniform_3i_size(*ctx, program, "size", chain_of(ctx, TN::Advection_Upscaled).size);
    dispatch_over(ctx, program, TN::Advection_Upscaled);
    // The collider voxels' extrapolation stores into the upscaled volume next.
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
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

    // Densities (fractions: the set-up makes the edited percentages so).
    const Mask_Densities d = mask_densities(sim, x);
    set_uniform_1f(c, p, "smoke_density_scale", d.smoke_scale);
    set_uniform_1f(c, p, "smoke_density_min", d.smoke_min);
    set_uniform_1f(c, p, "smoke_density_clamp", d.smoke_clamp);
    set_uniform_1f(c, p, "fuel_density_scale", d.fuel_scale);
    set_uniform_1f(c, p, "fuel_density_min", d.fuel_min);
    set_uniform_1f(c, p, "flames_density_scale", d.flames_scale);
    set_uniform_1f(c, p, "flames_density_min", d.flames_min);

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

// The kernels whose volume passes run over the tiles near some volume: a
// wider one lists every tile from more blocks, and fills more of the grid.
constexpr int largest_tiled_radius = 8;

constexpr const char* occupied_diffusion_tiles = "#define DIFFUSE_OCCUPIED_TILES 1\n";

// Lists the tiles of the chain's current volume near some value within the
// kernel's radius (see the programs), with the x pass's program; false
// where its variants or the passes' are not to be had.
bool list_diffusion_tiles(Context* ctx, TN name, const PT programs[3]) {
    for (int axis = 0; axis < 3; axis++) {
        const uint32_t* local = compute_program(*ctx, programs[axis]).local_size;
        if (local[0] != 8 || local[1] != 8 || local[2] != 8) return false;
        if (!variant_from_general(*ctx, programs[axis], occupied_diffusion_tiles)) return false;
        specialize_program(*ctx, programs[axis], "");
    }
    const std::string mark = "#define DIFFUSE_OCCUPANCY 1\n", list = "#define DIFFUSE_TILES 1\n";
    if (!variant_from_general(*ctx, programs[0], mark) || !variant_from_general(*ctx, programs[0], list)) {
        specialize_program(*ctx, programs[0], "");
        return false;
    }
    const Texture_Swap_Chain& c = chain_of(ctx, name);
    uint32_t tiles[3], blocks[3];
    empty_tile_lists(ctx->ssbo_diffusion_tiles, ctx->diffusion_tiles_bytes, c, 1, tiles, blocks);
    bind_texture(*ctx, name, 0, 0);
    bind_image(*ctx, name, 0, 1);
    bind_image_for_reading(*ctx, name, 1, 0);
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    variant_from_general(*ctx, programs[0], mark);
    dispatch_program(*ctx, programs[0], blocks[0], blocks[1], blocks[2]);
    gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
    variant_from_general(*ctx, programs[0], list);
    dispatch_program(*ctx, programs[0], tiles[0], tiles[1], tiles[2]);
    gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT);
    specialize_program(*ctx, programs[0], "");
    return true;
}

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
        Part_Zone z(zone.c_str());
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
        PT programs[3];
        for (int axis = 0; axis < 3; axis++) programs[axis] = PT(int(first[axis]) + k.radius / 4 - 1);
        // The velocity is seldom 0 anywhere: only a volume's passes go by tiles.
        const bool by_tiles =
            !one_lane && k.radius <= largest_tiled_radius && list_diffusion_tiles(ctx, name, programs);
        for (int axis = 0; axis < 3; axis++) {
            Part_Zone za(axis_zones[axis]);
            PT program = programs[axis];
            Texture_Swap_Chain& chain = chain_of(ctx, name);
            set_uniform_4f(*ctx, program, "u_reciprocal_total_weight", k.reciprocal_total_weight);
            set_uniform_4f(*ctx, program, "u_negative_reciprocal_half_sigma_squared",
                           k.negative_reciprocal_half_sigma_squared);
            set_uniform_1i(*ctx, program, "upper_bound", int32_t(chain.size[axis]));
            bind_texture(*ctx, name, 0, 0);
            bind_image(*ctx, name, 0, 1);
            bind_image_for_reading(*ctx, name, 1, 0);
            gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
            if (by_tiles) {
                // The cells of the tiles not listed are 0 after the pass: the
                // output is cleared and the pass writes the listed tiles.
                clear_texture_chain(chain, 1);
                variant_from_general(*ctx, program, occupied_diffusion_tiles);
                dispatch_indirect(*ctx, program, ctx->ssbo_diffusion_tiles, 0);
                specialize_program(*ctx, program, "");
                gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
            } else {
                dispatch_over(ctx, program, name);
            }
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
        Part_Zone zv("Sim: Velocity Diffusion");
        const float m[4] = {plan.velocity, plan.velocity, plan.velocity, plan.velocity};
        const int64_t counts[4] = {plan.velocity_count, 0, 0, 0};
        diffuse_chain(ctx, TN::Velocity, plan.velocity_count, m, counts, true);
    }
    int64_t c = *std::max_element(plan.channel_counts, plan.channel_counts + 4);
    if (c > 0) {
        Part_Zone zc("Sim: Voxel Diffusion");
        diffuse_chain(ctx, TN::Advection, c, plan.channels, plan.channel_counts, false);
    }
    int64_t cu = *std::max_element(plan.upscaled_counts, plan.upscaled_counts + 4);
    if (sim.upscaling != Upscaler_Setting::None && !sim.fast_upscaler && cu > 0) {
        Part_Zone zu("Sim: Voxel Diffusion Upscaled");
        diffuse_chain(ctx, TN::Advection_Upscaled, cu, plan.upscaled, plan.upscaled_counts, false);
    }
}

// ---- Export images -------------------------------------------------------------

namespace {

// Geometry flag bits of do_render_geometry.
constexpr uint8_t GEO_FORCE_VOLUMETRIC_SHADING = 0x01;
constexpr uint8_t GEO_BLACK_ALBEDO = 0x02;
constexpr uint8_t GEO_LIT = 0x04;
constexpr uint8_t GEO_SHADOW_RGB = 0x10;
constexpr uint8_t GEO_WHITE_ALBEDO = 0x20;
constexpr uint8_t GEO_NO_OUTSIDE_LIGHT = 0x40;
constexpr uint8_t GEO_NO_SCATTERING = 0x80;

// Lighting option bits of a capture row.
constexpr uint8_t L_SKIP_AMBIENT = 0x01;
constexpr uint8_t L_SKIP_DIRECT = 0x02;
constexpr uint8_t L_NO_FLAMES = 0x04;
constexpr uint8_t L_NO_SHAPE_EMISSION = 0x08;
constexpr uint8_t L_NO_PARTICLE_SCATTERING = 0x10;
constexpr uint8_t L_SCATTERING_ONLY = 0x20;

// Geometry flags that depend on the node's shape rendering mode.
constexpr uint8_t R_VOLUMETRIC_UNLESS_LIT = 0x01;   // force_volumetric_shading unless Regular_lit
constexpr uint8_t R_BLACK_IF_DARK = 0x02;           // black_albedo for Regular_black and Holdout
constexpr uint8_t R_LIT = 0x04;                     // lit unless Regular_unlit

constexpr int8_t NODE_MODE = -1;   // the shapes mode is the node's

struct Capture_Row {
    Render_Layer layer;
    int8_t shapes_mode;   // a Shape_Rendering_Mode, or NODE_MODE
    bool lightweight;
    uint8_t lighting;
    float render_emissive, render_scattering;
    uint8_t geometry;   // fixed geometry flags
    uint8_t rules;      // R_* bits
};

using RL = Render_Layer;
constexpr int8_t LIT = int8_t(Shape_Rendering_Mode::Regular_lit);
constexpr int8_t UNLIT = int8_t(Shape_Rendering_Mode::Regular_unlit);
constexpr int8_t BLACK = int8_t(Shape_Rendering_Mode::Regular_black);
constexpr uint8_t DATA_GEOMETRY = GEO_NO_SCATTERING;

// By Capture_Type value; the six-point rows (11 to 13) are never used.
constexpr Capture_Row capture_rows[27] = {
    {RL::Render_Combined, LIT, true, 0, 1, 1, GEO_LIT, 0},
    {RL::Render_Combined, LIT, true, 0, 1, 1, 0, R_VOLUMETRIC_UNLESS_LIT | R_BLACK_IF_DARK | R_LIT},
    {RL::Render_Combined, NODE_MODE, false, L_NO_PARTICLE_SCATTERING, 0, 0, GEO_NO_SCATTERING, R_LIT},
    {RL::Render_Emissive_Scattering, NODE_MODE, false, L_SKIP_AMBIENT | L_SKIP_DIRECT, 1, 1,
     GEO_FORCE_VOLUMETRIC_SHADING, R_BLACK_IF_DARK | R_LIT},
    {RL::Render_Emissive, NODE_MODE, false,
     L_SKIP_AMBIENT | L_SKIP_DIRECT | L_NO_FLAMES | L_NO_SHAPE_EMISSION | L_NO_PARTICLE_SCATTERING, 1, 0,
     GEO_FORCE_VOLUMETRIC_SHADING | GEO_BLACK_ALBEDO | GEO_NO_SCATTERING, R_LIT},
    {RL::Render_Scattering, NODE_MODE, false, L_SKIP_AMBIENT | L_SKIP_DIRECT, 0, 1, GEO_FORCE_VOLUMETRIC_SHADING,
     R_BLACK_IF_DARK | R_LIT},
    {RL::Render_Key, NODE_MODE, false, L_SKIP_AMBIENT | L_NO_FLAMES | L_NO_SHAPE_EMISSION | L_NO_PARTICLE_SCATTERING,
     0, 0, GEO_NO_SCATTERING, R_VOLUMETRIC_UNLESS_LIT | R_BLACK_IF_DARK | R_LIT},
    {RL::Render_Ambient, NODE_MODE, false, L_SKIP_DIRECT | L_NO_FLAMES | L_NO_SHAPE_EMISSION | L_NO_PARTICLE_SCATTERING,
     0, 0, GEO_FORCE_VOLUMETRIC_SHADING | GEO_NO_SCATTERING, R_BLACK_IF_DARK | R_LIT},
    {RL::Render_Alpha, NODE_MODE, false, 0, 0, 0, GEO_FORCE_VOLUMETRIC_SHADING | GEO_NO_SCATTERING, R_LIT},
    {RL::Depth, BLACK, false, 0, 0, 0, DATA_GEOMETRY, R_LIT},
    {RL::Motion_Vector, BLACK, false, 0, 0, 0, DATA_GEOMETRY, R_LIT},
    {RL::SixPoints1, BLACK, false, 0, 0, 0, 0, 0},
    {RL::SixPoints2, BLACK, false, 0, 0, 0, 0, 0},
    {RL::Normal, BLACK, false, 0, 0, 0, 0, 0},
    {RL::Derivative_Normal, BLACK, false, 0, 0, 0, DATA_GEOMETRY, R_LIT},
    {RL::Albedo, UNLIT, false, 0, 0, 0, DATA_GEOMETRY, R_LIT},
    {RL::Smoke_mask, BLACK, false, 0, 0, 0, DATA_GEOMETRY, R_LIT},
    {RL::Flames_mask, BLACK, false, 0, 0, 0, DATA_GEOMETRY, R_LIT},
    {RL::Temperature, BLACK, false, 0, 0, 0, DATA_GEOMETRY, R_LIT},
    {RL::Shapes_Combined, LIT, true, 0, 1, 1, 0, R_VOLUMETRIC_UNLESS_LIT | R_LIT},
    {RL::Shapes_Key, LIT, true, L_SKIP_AMBIENT | L_NO_FLAMES | L_NO_SHAPE_EMISSION, 0, 0,
     GEO_NO_OUTSIDE_LIGHT | GEO_NO_SCATTERING, R_VOLUMETRIC_UNLESS_LIT | R_LIT},
    {RL::Shapes_Ambient, LIT, true, L_SKIP_DIRECT | L_NO_FLAMES | L_NO_SHAPE_EMISSION, 0, 0,
     GEO_FORCE_VOLUMETRIC_SHADING | GEO_NO_OUTSIDE_LIGHT | GEO_NO_SCATTERING, R_LIT},
    {RL::Shapes_Emissive, LIT, true, L_SKIP_AMBIENT | L_SKIP_DIRECT | L_NO_FLAMES | L_SCATTERING_ONLY, 1, 1,
     GEO_FORCE_VOLUMETRIC_SHADING | GEO_BLACK_ALBEDO | GEO_WHITE_ALBEDO | GEO_NO_OUTSIDE_LIGHT, R_LIT},
    {RL::Shapes_Scattering, LIT, true, L_SKIP_AMBIENT | L_SKIP_DIRECT, 0, 1,
     GEO_FORCE_VOLUMETRIC_SHADING | GEO_NO_OUTSIDE_LIGHT, R_LIT},
    {RL::Shapes_Emissive_Scattering, LIT, true, L_SKIP_AMBIENT | L_SKIP_DIRECT, 1, 1,
     GEO_FORCE_VOLUMETRIC_SHADING | GEO_NO_OUTSIDE_LIGHT, R_LIT},
    {RL::Shapes_Shadow_RGB, LIT, false, 0, 0, 0, GEO_FORCE_VOLUMETRIC_SHADING | GEO_SHADOW_RGB | GEO_NO_SCATTERING,
     R_LIT},
    {RL::Shapes_Alpha, LIT, false, 0, 0, 0, GEO_FORCE_VOLUMETRIC_SHADING | GEO_NO_SCATTERING, R_LIT},
};

bool is_sixpoint(Capture_Type c) {
    return c == Capture_Type::Sixpoint_TLR || c == Capture_Type::Sixpoint_BBF || c == Capture_Type::Sixpoint_Normal_Map;
}

bool is_shapes_layer(Capture_Type c) { return c >= Capture_Type::Shapes_All && c <= Capture_Type::Shapes_Alpha; }

bool camera_finite(const Uniforms_Raymarch& rm) {
    float sum = 0;
    for (int i = 0; i < 3; i++) sum += rm.cam_f[i] + rm.cam_r[i] + rm.cam_u[i] + rm.cam_pos[i];
    return std::isfinite(sum);
}

int64_t shape_stack_depth(const Simulation_Context& sim) {
    return std::max(sim.uniforms_distance_ops_max_depth, sim.uniforms_distance_ops_colliders_max_depth);
}

void warn_stack_too_deep(int64_t depth) {
    log_warn("Shape stack depth %lld is deeper than %lld; the export image cannot be rendered",
             static_cast<long long>(depth), static_cast<long long>(MAX_SHAPE_STACK_DEPTH));
}

// The volume program: Combustion or Colored_Smoke, the LW family, the SOIT variant.
PT export_volume_program(const Simulation_Context& sim, bool lightweight, bool hybrid) {
    int p = sim.simulation_mode == Simulation_Mode::Colored_Smoke ? int(PT::Raytrace_Raymarch_Colored_Smoke)
                                                                  : int(PT::Raytrace_Raymarch_Combustion);
    if (lightweight) p += 8;
    if (hybrid) p += 2;
    return PT(p);
}

bool particles_hybrid(const Context& ctx) {
    const Simulation_Context& sim = ctx.sim_ctx;
    return sim.particles_data.has_particles &&
           sim.particles_data.main_rendering_mode == Main_Rendering_Mode::Hybrid_Experimental &&
           ctx.gpu_particles_ctx.compact_particle_count != 0;
}

uint32_t extent(int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); }

// A 2-D pass over `size`: reads slot `read` of `target` on unit 0, writes
// slot `write` on image unit 0.
void image_pass(Context& ctx, PT program, const Texture_Swap_Chain& target, int64_t read, int64_t write,
                const int64_t size[2]) {
    bind_texture_chain(ctx, target, 0, read);
    bind_image_chain(ctx, target, 0, write);
    use_program(ctx, program);
    // The store waits for the passes that read or stored the slot before.
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    dispatch_program(ctx, program, extent(size[0]), extent(size[1]), 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

void set_size_uniform(Context& ctx, PT program, const int64_t size[2]) {
    const int32_t s[2] = {int32_t(extent(size[0])), int32_t(extent(size[1]))};
    set_uniform_2i(ctx, program, "size", s);
}

// The straight-alpha chain: unmultiply, defringe, background colour,
// solidify, gamma compression; each ping-pong step leaves the newest image
// in slot 0.
void straight_alpha_steps(Context& ctx, Texture_Swap_Chain& target, const float background_color[3],
                          Emissive_Alpha_Mode emissive_alpha_mode, const int64_t size[2]) {
    Gpu_Zone zone("Render: Straight Alpha Postproc");
    {
        Gpu_Zone z("Unmultiply Alpha");
        set_uniform_bool(ctx, PT::Unmultiply_Alpha, "gamma_decompress", true);
        set_uniform_1i(ctx, PT::Unmultiply_Alpha, "emissive_alpha_mode", int32_t(emissive_alpha_mode));
        set_size_uniform(ctx, PT::Unmultiply_Alpha, size);
        image_pass(ctx, PT::Unmultiply_Alpha, target, 0, 0, size);
    }
    auto ping_pong = [&](const char* name, PT program, int repeats) {
        Gpu_Zone z(name);
        set_size_uniform(ctx, program, size);
        for (int i = 0; i < repeats; i++) {
            image_pass(ctx, program, target, 0, 1, size);
            swap_texture_chain_handles(target, target, 1);
        }
    };
    ping_pong("Defringe", PT::Defringe, 4);
    {
        Gpu_Zone z("Fill Background");
        set_uniform_3f(ctx, PT::Render_Backcolor, "color", background_color);
        set_size_uniform(ctx, PT::Render_Backcolor, size);
        image_pass(ctx, PT::Render_Backcolor, target, 0, 0, size);
    }
    ping_pong("Solidify", PT::Solidify, 32);
    {
        Gpu_Zone z("Gamma Compress");
        set_size_uniform(ctx, PT::Gamma_Compress, size);
        image_pass(ctx, PT::Gamma_Compress, target, 0, 0, size);
    }
}

// The shadow layer of the shapes: the shadows on the ground and the shapes'
// occlusion into slot 1, then the post-processed shapes (slot 0) laid over it.
void do_compose_shadow_rgb(Context& ctx, Texture_Swap_Chain& target, const Capture_Settings& row) {
    Simulation_Context& sim = ctx.sim_ctx;
    do_lighting_and_scattering(ctx, row.skip_ambient_lights, row.skip_direct_lights, row.no_flames_scattering,
                               row.no_shape_emission, row.no_particle_scattering, true, false);
    sim.uniforms_raymarch.show_shapes = true;
    do_raymarch_ground(ctx, target, 1, 1, false, sim.capture_data.ground_receives_shadows ? 1 : 3);
    bool geometry_drawn = false;
    do_render_geometry(ctx, GEO_FORCE_VOLUMETRIC_SHADING | GEO_LIT | GEO_SHADOW_RGB, &geometry_drawn);
    do_preraymarch_sdf(ctx);
    do_raymarch_sdf(ctx, PT::Raytrace_Raymarch_SDF_L0_16, target, 1, 1, 0.0f, 0.0f, false, true, false);
    Gpu_Zone zone("Render: Compose Shadow RGB");
    bind_texture_chain(ctx, target, 0, 1);
    bind_texture_chain(ctx, target, 1, 0);
    bind_image_chain(ctx, target, 0, 0);
    use_program(ctx, PT::Compose_Shadow_RGB);
    dispatch_program(ctx, PT::Compose_Shadow_RGB, extent(sim.render_size[0]), extent(sim.render_size[1]), 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

bool backplate_shown(Context& ctx) {
    const Backplate& bp = ctx.sim_ctx.backplate;
    return bp.active && image_sequence_frame_count(ctx.kio_ctx, bp.filename) >= 1;
}

// Puts back what render_image changes for its own passes, on every return.
struct Render_Image_Restore {
    Simulation_Context& sim;
    Uniforms_Raymarch raymarch;
    float flames_contribution_to_scattering;
    float bloom_intensity;
    explicit Render_Image_Restore(Simulation_Context& s)
        : sim(s),
          raymarch(s.uniforms_raymarch),
          flames_contribution_to_scattering(s.flames_contribution_to_scattering),
          bloom_intensity(s.uniforms_postprocess.bloom_intensity) {}
    ~Render_Image_Restore() {
        sim.uniforms_raymarch = raymarch;
        sim.flames_contribution_to_scattering = flames_contribution_to_scattering;
        // A later viewport layer of the same frame keeps its bloom.
        sim.uniforms_postprocess.bloom_intensity = bloom_intensity;
    }
};

}  // namespace

Capture_Settings capture_settings(Capture_Type capture_type, Shape_Rendering_Mode sr) {
    Capture_Settings s;
    const size_t index = size_t(capture_type);
    if (index >= std::size(capture_rows) || is_sixpoint(capture_type)) return s;
    const Capture_Row& r = capture_rows[index];
    s.render_layer = r.layer;
    s.shapes_mode = r.shapes_mode == NODE_MODE ? sr : Shape_Rendering_Mode(r.shapes_mode);
    s.lightweight = r.lightweight;
    s.skip_ambient_lights = r.lighting & L_SKIP_AMBIENT;
    s.skip_direct_lights = r.lighting & L_SKIP_DIRECT;
    s.no_flames_scattering = r.lighting & L_NO_FLAMES;
    s.no_shape_emission = r.lighting & L_NO_SHAPE_EMISSION;
    s.no_particle_scattering = r.lighting & L_NO_PARTICLE_SCATTERING;
    s.scattering_only = r.lighting & L_SCATTERING_ONLY;
    s.render_emissive = r.render_emissive;
    s.render_scattering = r.render_scattering;
    uint8_t g = r.geometry;
    if ((r.rules & R_LIT) && sr != Shape_Rendering_Mode::Regular_unlit) g |= GEO_LIT;
    if ((r.rules & R_VOLUMETRIC_UNLESS_LIT) && sr != Shape_Rendering_Mode::Regular_lit)
        g |= GEO_FORCE_VOLUMETRIC_SHADING;
    if ((r.rules & R_BLACK_IF_DARK) &&
        (sr == Shape_Rendering_Mode::Regular_black || sr == Shape_Rendering_Mode::Holdout))
        g |= GEO_BLACK_ALBEDO;
    s.geometry_flags = g;
    return s;
}

void render_image_background(Context& ctx, Capture_Type capture_type, const Texture_Swap_Chain& chain, int64_t slot) {
    Simulation_Context& sim = ctx.sim_ctx;
    const Shading_Context& sh = ctx.shading_ctx;
    if (sim.debug_data.show_masking || backplate_shown(ctx)) return;
    using C = Capture_Type;
    switch (capture_type) {
    case C::Shapes_Scattering:
    case C::Shapes_Emissive_Scattering:
    case C::Shapes_Shadow_RGB: {
        if (!sh.has_ground) return;
        int32_t pass = 3;
        if (capture_type == C::Shapes_Shadow_RGB) {
            if (sim.capture_data.ground_receives_shadows) pass = 2;
        } else if (sim.capture_data.ground_receives_scattering) {
            pass = 4;
        }
        do_raymarch_ground(ctx, chain, slot, slot, false, pass);
        return;
    }
    case C::Render_Viewport:
        if (sh.has_skybox) do_raymarch_skybox(ctx, chain, slot, false);
        if (sh.has_ground) do_raymarch_ground(ctx, chain, slot, slot, false, 0);
        return;
    default: return;
    }
}

bool render_image(Context& ctx, Texture_Swap_Chain& target, Capture_Type capture_type, Blend_Mode blend_mode,
                  const float background_color[3], bool hdr, Emissive_Alpha_Mode emissive_alpha_mode,
                  const int64_t size[2], const float image_size[2], const float camera_pixel_offset[2],
                  int64_t backplate_wait_ms) {
    Simulation_Context& sim = ctx.sim_ctx;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    if (!camera_finite(rm)) return false;
    Gpu_Zone zone("Export: Render Image");
    if (is_sixpoint(capture_type) || size_t(capture_type) >= std::size(capture_rows))
        panic("unreachable");   // the six-point images have their own renderer
    using C = Capture_Type;
    const Capture_Data& cd = sim.capture_data;
    const Shape_Rendering_Mode sr = cd.shapes_rendering;
    const Capture_Settings row = capture_settings(capture_type, sr);
    rm.show_bbox = false;
    rm.render_layer = row.render_layer;

    const bool shapes_layer = is_shapes_layer(capture_type);
    const bool hybrid = particles_hybrid(ctx) && !shapes_layer;
    const bool always_shapes = capture_type == C::Render_Viewport || shapes_layer;
    const bool has_particles = sim.particles_data.has_particles;
    const bool particles_in_image = has_particles && !shapes_layer;
    const bool alpha_layer = capture_type == C::Alpha || capture_type == C::Shapes_Alpha;
    // The alpha is inverted once, at the end ("Render: Alpha Only"): inverted
    // in the volume pass as well, the two would cancel out, and the passes in
    // between would take the inverted alpha for coverage.
    const float invert_alpha = alpha_layer && cd.invert_render_alpha ? 1.0f : 0.0f;
    const float volume_invert_alpha = 0.0f;
    const PT volume = export_volume_program(sim, row.lightweight, hybrid);

    Render_Image_Restore restore(sim);
    if (capture_type == C::Smoke) {
        rm.element_flames_level = 0;
        rm.element_fuel_level = 0;
        sim.flames_contribution_to_scattering = 0;
    }
    rm.checkerboard_rendering = false;
    rm.raymarch_accelerator = false;
    rm.raymarch_accelerator_mip = sim.raymarch_accelerator_mip;
    rm.show_shapes = false;

    // The layers of one image with the same lighting flags share one lighting
    // (the smoke layer lights without the flames, the light layers' particles
    // without their emission: theirs is their own).
    const bool light_layer = capture_type == C::Direct_Light || capture_type == C::Ambient_Light;
    const bool shared_lighting = capture_type != C::Smoke && !light_layer;
    const uint32_t lighting_flags = uint32_t(row.skip_ambient_lights) | uint32_t(row.skip_direct_lights) << 1 |
                                    uint32_t(row.no_flames_scattering) << 2 | uint32_t(row.no_shape_emission) << 3 |
                                    uint32_t(row.no_particle_scattering) << 4 | uint32_t(row.scattering_only) << 5;
    const Export_Lighting& lit = ctx.export_lighting;
    if (!(shared_lighting && lit.valid && lit.epoch == ctx.render_epoch && lit.flags == lighting_flags)) {
        // The scene's sky, whether this layer draws it or not.
        do_sky_palette(ctx);
        if (has_particles) do_GPU_particles_lighting(ctx, capture_type);
        do_lighting_and_scattering(ctx, row.skip_ambient_lights, row.skip_direct_lights, row.no_flames_scattering,
                                   row.no_shape_emission, row.no_particle_scattering, false, row.scattering_only);
        if (has_particles) do_GPU_particles_lighting(ctx, capture_type);
        if (shared_lighting) ctx.export_lighting = {ctx.render_epoch, lighting_flags, true};
    }

    {
        Gpu_Zone z("Render: Clear background");
        const Texture_Swap_Chain& render = ctx.textures[size_t(TN::Render)];
        clear_texture_chain(render, render.current_index);
        for (int64_t slot = 0; slot < 3; slot++) clear_texture_chain(target, slot);
    }
    if (!hybrid) render_image_background(ctx, capture_type, target, 1);

    const bool shapes_drawn = always_shapes || sr != Shape_Rendering_Mode::Ignore;
    bool geometry_drawn = false;
    if (shapes_drawn) do_render_geometry(ctx, row.geometry_flags, &geometry_drawn);
    if (shapes_drawn || particles_in_image) {
        rm.show_shapes = shapes_drawn;
        do_preraymarch_sdf(ctx);
        const int level = row.shapes_mode == Shape_Rendering_Mode::Regular_lit     ? 0
                          : row.shapes_mode == Shape_Rendering_Mode::Regular_unlit ? 1
                                                                                    : 2;
        const int64_t depth = shape_stack_depth(sim);
        const PT sdf = depth > MAX_SHAPE_STACK_DEPTH ? PT::Invalid : raymarch_sdf_program(level, depth);
        if (sdf == PT::Invalid) {
            warn_stack_too_deep(depth);
            return false;
        }
        do_raymarch_sdf(ctx, sdf, target, 1, 0, row.render_emissive, row.render_scattering, false, geometry_drawn,
                        capture_type == C::Shapes_Shadow_RGB);
    }

    // Volume and particles.
    {
        const float no_background[4] = {0, 0, 0, 0};
        float sdf_alpha = 1, show_volumetric = 1, mask_rgb = 1, mask_a = 0;
        if (shapes_layer) {
            show_volumetric = 0;
            mask_rgb = cd.shapes_masking == Shape_Masking_Mode::No_masking ? 0.0f : 1.0f;
            mask_a = cd.shapes_masking == Shape_Masking_Mode::Mask_RGBA ? 1.0f : 0.0f;
        } else if (sr == Shape_Rendering_Mode::Holdout && capture_type != C::Render_Viewport &&
                   capture_type != C::Shapes_Shadow_RGB) {
            sdf_alpha = 0;
        }
        const float composite = always_shapes ? 1.0f : 0.0f;
        const bool show_masking = sim.debug_data.show_masking;
        const Texture_Swap_Chain& particles = ctx.textures[size_t(TN::Render_Particles)];
        if (hybrid) {
            ctx.gpu_particles_ctx.soit_cooldown = 10;
            do_raymarch_volume(ctx, volume, image_size, camera_pixel_offset, target, 0, 1, 0, composite,
                               volume_invert_alpha, no_background, sdf_alpha, show_volumetric, show_masking, mask_rgb,
                               mask_a, false, false, false, true);
            // The particles hide the shapes' distance unless the layer shows the shapes.
            do_render_translucent_particles(capture_type, ctx, target, particles, 0, 0, true, always_shapes, true,
                                            false, true, cd.volume_occludes_particles, cd.volume_rendered,
                                            cd.particles_rendered);
        }
        if (cd.volume_rendered)
            do_raymarch_volume(ctx, volume, image_size, camera_pixel_offset, target, 0, 1, 0, composite,
                               volume_invert_alpha, no_background, sdf_alpha, show_volumetric, show_masking, mask_rgb,
                               mask_a, false, true, false, hybrid && cd.particles_occlude_volume);
        if (hybrid) {
            do_GPU_particles_merge(ctx, true, target, target, 1, 1);
            clear_texture_chain(particles, particles.current_index);
            render_image_background(ctx, capture_type, particles, 0);
            do_GPU_particles_merge(ctx, false, target, target, 1, 1);
        } else if (has_particles) {
            do_render_translucent_particles(capture_type, ctx, target, target, 0, 1, true, always_shapes, false,
                                            false, true, true, true, true);
        }
    }

    const bool motion_vectors = capture_type == C::Motion_Vector;
    if (motion_vectors) {
        const int32_t s[2] = {int32_t(extent(size[0])), int32_t(extent(size[1]))};
        for (int64_t k : {0, 1, 0, 1})
            do_expand_borders_pass(ctx, target, PT::Expand_Borders, k, cd.outer_blur_radius, cd.inner_blur_radius, s);
        do_expand_borders_pass(ctx, target, PT::Expand_Borders2, 0, cd.outer_blur_radius, cd.inner_blur_radius, s);
    }

    const bool fxaa = sim.export_SDF_aa == SDF_Aa_Mode::FXAA;
    const bool post_process_path = !hdr && (capture_type <= C::Alpha || shapes_layer);
    const bool alpha_path = !post_process_path && alpha_layer;
    const bool copy_path = !post_process_path && !alpha_path;
    if (post_process_path) {
        if (capture_type != C::Render_Viewport) sim.uniforms_postprocess.bloom_intensity = 0;
        const Texture_Swap_Chain& extra = ctx.textures[size_t(TN::Render_Extra)];
        if (int64_t(extra.w) < sim.render_size[0] || int64_t(extra.h) < sim.render_size[1])
            texture_change_size(ctx, TN::Render_Extra, std::max(extent(sim.render_size[0]), 4u),
                                std::max(extent(sim.render_size[1]), 4u), 0, CINDROVA_HERE);
        do_bloom(ctx, target, 1);
        sim.uniforms_postprocess.checkerboard_rendering = false;
        do_raymarch_postprocess(ctx, target, 1, target, image_size, camera_pixel_offset, false);
        if (capture_type == C::Shapes_Shadow_RGB) do_compose_shadow_rgb(ctx, target, row);
        do_raymarch_sdf_postprocess(ctx, target, 0, 1, fxaa, capture_type == C::Shapes_Shadow_RGB);
        do_raymarch_postprocess_extra(ctx, target, ctx.textures[size_t(TN::Render_Extra)]);
        do_raymarch_postprocess_secondary(ctx, target, false);
        if (capture_type != C::Render_Viewport && blend_mode == Blend_Mode::Straight_Alpha)
            straight_alpha_steps(ctx, target, background_color, emissive_alpha_mode, size);
    } else if (alpha_path) {
        do_raymarch_sdf_postprocess(ctx, target, 1, 0, fxaa, false);
    } else {
        image_pass(ctx, PT::Copy, target, motion_vectors ? 2 : 1, 0, size);
    }
    if (alpha_layer) {
        Gpu_Zone z("Render: Alpha Only");
        set_size_uniform(ctx, PT::Alpha_Only, size);
        set_uniform_1f(ctx, PT::Alpha_Only, "invert_alpha", invert_alpha);
        image_pass(ctx, PT::Alpha_Only, target, 0, 0, size);
    }
    if (capture_type == C::Render_Viewport && backplate_shown(ctx)) {
        const int64_t wait =
            backplate_wait_ms == BACKPLATE_WAIT_READ_LIMIT ? ctx.backplate_read.time_limit_ms : backplate_wait_ms;
        if (!backplate_render(ctx, target, wait) && wait > 0) {
            log_warn("Backplate \"%s\" could not be shown; the image is left unfinished",
                     sim.backplate.filename.c_str());
            return false;
        }
    }
    // The closing anti-aliasing of the shapes reads the finished data image:
    // for motion vectors the last border expansion, in slot 2. A depth is a
    // distance, not a colour: blended across the smoke's outline with the 0
    // of the empty pixels it would read a distance nothing lies at, so the
    // copy stands.
    if (copy_path && capture_type != C::Render_Viewport && capture_type != C::Depth)
        do_raymarch_sdf_postprocess(ctx, target, motion_vectors ? 2 : 1, 0, fxaa, false);
    return true;
}

// ---- Six-point images ------------------------------------------------------------

void sixpoint_light_direction(const Simulation_Context& sim, int i, bool normal_map, float dir[3]) {
    const Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    static const float world[6][3] = {{0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    const int k = std::clamp(i, 1, 6) - 1;
    if (!normal_map && sim.capture_data.six_points_world_space) {
        for (int c = 0; c < 3; c++) dir[c] = world[k][c];
        return;
    }
    // Camera space: up, -right, right, -up, forward, -forward; the normal
    // map pairs them as ±right, ±up, ±forward.
    static const int camera_axis[6] = {2, 1, 1, 2, 0, 0};   // 0 forward, 1 right, 2 up
    static const float camera_sign[6] = {1, -1, 1, -1, 1, -1};
    static const int normal_axis[6] = {1, 1, 2, 2, 0, 0};
    const int axis = normal_map ? normal_axis[k] : camera_axis[k];
    const float* v = axis == 0 ? rm.cam_f : axis == 1 ? rm.cam_r : rm.cam_u;
    float d[3];
    for (int c = 0; c < 3; c++) d[c] = camera_sign[k] * v[c];
    const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int c = 0; c < 3; c++) dir[c] = l > 0 ? d[c] / l : 0.0f;
}

namespace {

float sixpoint_shadowing(const Capture_Data& cd, int i, bool normal_map) {
    if (normal_map) return cd.normal_global_att_pc;
    if (!cd.six_points_per_direction_params) return cd.six_points_global_att_pc;
    const float per_direction[6] = {cd.six_points_global_att_pc_up, cd.six_points_global_att_pc_lt,
                                    cd.six_points_global_att_pc_rg, cd.six_points_global_att_pc_dn,
                                    cd.six_points_global_att_pc_bk, cd.six_points_global_att_pc_fr};
    return per_direction[std::clamp(i, 1, 6) - 1];
}

void set_sixpoint_light_uniforms(Context& ctx, const float dir[3], float shadowing) {
    const Shading_Context& sh = ctx.shading_ctx;
    const PT p = PT::Lighting_Simple;
    set_uniform_1f(ctx, p, "shadowing_intensity", shadowing);
    set_uniform_1f(ctx, p, "shapes_shadowing_intensity", 1.0f);
    set_uniform_1f(ctx, p, "spread", percent_to_fraction(sh.shadow_softness));
    set_uniform_1i(ctx, p, "quality_multiplier", 1);
    set_uniform_1f(ctx, p, "upscale", 1.0f);
    set_uniform_1f(ctx, p, "inverse_upscale", 1.0f);
    set_uniform_bool(ctx, p, "force_complete_lighting", true);
    set_uniform_1f(ctx, p, "max_shadow_density", sh.max_shadow_density);
    send_view_and_scattering(ctx, p);
    set_uniform_1i(ctx, p, "light_mode", int32_t(Light_Mode::Directional));
    const float grey[3] = {0.5f, 0.5f, 0.5f}, origin[3] = {0, 0, 0};
    set_uniform_3f(ctx, p, "light_color", grey);
    set_uniform_3f(ctx, p, "dir", dir);
    set_uniform_1f(ctx, p, "light_inherit_sun", 0.0f);
    set_uniform_bool(ctx, p, "initial_pass", true);
    set_uniform_3f(ctx, p, "light_position", origin);
    set_uniform_bool(ctx, p, "no_raymarch_mips", true);
    set_uniform_bool(ctx, p, "pure_shadow", false);
    set_uniform_bool(ctx, p, "occlusion_cache", false);
    set_uniform_bool(ctx, p, "skip_empty", false);
    set_uniform_bool(ctx, p, "shapes_occlude", true);
}

}  // namespace

bool render_sixpoint_image(Context& ctx, Texture_Swap_Chain& target, const int64_t size[2], const float image_size[2],
                           const float camera_pixel_offset[2], bool normal_map, uint64_t direction_set) {
    Simulation_Context& sim = ctx.sim_ctx;
    Uniforms_Raymarch& rm = sim.uniforms_raymarch;
    const Capture_Data& cd = sim.capture_data;
    ctx.export_lighting.valid = false;  // its lighting passes rewrite the light volume
    ctx.viewport_lighting.valid = false;
    rm.render_layer = normal_map          ? Render_Layer::Normal
                      : direction_set == 0 ? Render_Layer::SixPoints1
                                           : Render_Layer::SixPoints2;
    const bool has_particles = sim.particles_data.has_particles;
    const PT volume = export_volume_program(sim, false, has_particles);
    const Uniforms_Raymarch saved = rm;
    struct Restore {
        Uniforms_Raymarch& rm;
        const Uniforms_Raymarch& saved;
        ~Restore() { rm = saved; }
    } restore{rm, saved};
    rm.checkerboard_rendering = false;
    rm.raymarch_accelerator = false;
    rm.raymarch_accelerator_mip = sim.raymarch_accelerator_mip;
    rm.show_shapes = false;

    do_mip0(ctx, false, true, false);
    do_mip_fill_accelerator(ctx);
    do_mip_inject_colliders(ctx, false, false, &ctx.gpu_particles_ctx);
    do_mip1(ctx);
    do_mip2(ctx);
    do_mip3(ctx);
    do_mip_bloom(ctx);

    {
        Gpu_Zone z("Render: Clear background");
        const Texture_Swap_Chain& render = ctx.textures[size_t(TN::Render)];
        clear_texture_chain(render, render.current_index);
        for (int64_t slot = 0; slot < 3; slot++) clear_texture_chain(target, slot);
    }

    const float no_background[4] = {0, 0, 0, 0};
    const Texture_Swap_Chain& particles = ctx.textures[size_t(TN::Render_Particles)];
    const Texture_Swap_Chain& shadow = ctx.textures[size_t(TN::Shadow)];
    for (int i = 1; i <= 6; i++) {
        if (!normal_map && (direction_set == 0) != (i <= 3)) continue;
        float dir[3];
        sixpoint_light_direction(sim, i, normal_map, dir);
        const float shadowing = sixpoint_shadowing(cd, i, normal_map);
        const float boost = normal_map ? cd.normal_density_boost : cd.six_points_density_boost;

        do_inject_shadow_particles(ctx.gpu_particles_ctx, ctx);
        do_mip0(ctx, true, false, true);
        do_mip1(ctx);
        do_mip2(ctx);
        do_mip3(ctx);
        set_sixpoint_light_uniforms(ctx, dir, shadowing);
        do_mask(&ctx, float(sim.simulation_time), boost, true);
        bind_texture(ctx, TN::Advection, 0, 1);
        bind_texture(ctx, TN::Mip0, 1, 0);
        bind_texture(ctx, TN::Mip1, 2, 0);
        bind_texture(ctx, TN::Mip2, 3, 0);
        bind_texture(ctx, TN::Mip3, 4, 0);
        bind_texture(ctx, TN::Advection, 5, 1);
        bind_texture(ctx, TN::Shadow, 6, 0);
        bind_texture(ctx, TN::Render_Sky_Palette, 7, 0);
        bind_texture(ctx, TN::Mip0_Ext, 9, 0);
        bind_image(ctx, TN::Shadow, 0, 0);
        // The density copy's unit is left empty: the program's store there
        // (its density pass, off here) has no texture of another pass's
        // format to go to.
        gl::glBindImageTexture(3, 0, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_R16F);
        ctx.current_image_unit_handle[3] = 0;
        use_program(ctx, PT::Lighting_Simple);
        dispatch_program(ctx, PT::Lighting_Simple, shadow.w, shadow.h, shadow.d);
        ctx.light_volume_zero_beyond.texture = 0;
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);

        bool hybrid = false;
        if (has_particles) {
            hybrid = particles_hybrid(ctx);
            do_GPU_particles_lighting(ctx, cd.capture_type);
            rm.show_shapes = false;
            do_preraymarch_sdf(ctx);
            const int64_t depth = shape_stack_depth(sim);
            const PT sdf = depth > MAX_SHAPE_STACK_DEPTH ? PT::Invalid : raymarch_sdf_program(0, depth);
            if (sdf == PT::Invalid) {
                warn_stack_too_deep(depth);
                return false;
            }
            do_raymarch_sdf(ctx, sdf, target, 1, 0, 0.0f, 0.0f, false, false, false);
            ctx.gpu_particles_ctx.soit_cooldown = 10;
            do_raymarch_volume(ctx, volume, image_size, camera_pixel_offset, target, 0, i, 0, 0.0f, 0.0f,
                               no_background, 0.0f, 1.0f, sim.debug_data.show_masking, 1.0f, 0.0f, !normal_map,
                               false, false, hybrid);
            do_render_translucent_particles(cd.capture_type, ctx, target, particles, 0, 0, true, false, true, false,
                                            true, cd.volume_occludes_particles, cd.volume_rendered,
                                            cd.particles_rendered);
        }
        const float sdf_alpha = cd.shapes_rendering == Shape_Rendering_Mode::Holdout ? 0.0f : 1.0f;
        do_raymarch_volume(ctx, volume, image_size, camera_pixel_offset, target, 0, i, 0, 0.0f, 0.0f, no_background,
                           sdf_alpha, 1.0f, false, 1.0f, 0.0f, !normal_map, true, false, hybrid);
        if (has_particles) {
            do_GPU_particles_merge(ctx, true, target, target, i, i);
            clear_texture_chain(particles, particles.current_index);
            do_GPU_particles_merge(ctx, false, target, target, i, i);
        }
    }

    bind_image_chain(ctx, target, 0, 0);
    PT assemble;
    if (normal_map) {
        assemble = PT::Assemble_Normal;
        for (int unit = 0; unit < 6; unit++) bind_texture_chain(ctx, target, unit, unit + 1);
        set_uniform_1f(ctx, assemble, "normal_intensity", cd.normal_intensity);
        set_uniform_bool(ctx, assemble, "normal_normalize", cd.normal_normalize);
    } else {
        assemble = PT::Assemble_SixPoints;
        const int64_t first = direction_set == 0 ? 1 : 4;
        for (int unit = 0; unit < 3; unit++) bind_texture_chain(ctx, target, unit, first + unit);
        set_uniform_1f(ctx, assemble, "six_points_exposure", cd.six_points_exposure);
        set_uniform_1f(ctx, assemble, "six_points_gamma", cd.six_points_gamma);
        set_uniform_1f(ctx, assemble, "six_points_blacks", cd.six_points_blacks);
        set_uniform_1f(ctx, assemble, "six_points_whites", cd.six_points_whites);
    }
    use_program(ctx, assemble);
    // Slot 0 was the volume's march's to read: the store waits for it.
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    dispatch_program(ctx, assemble, extent(size[0]), extent(size[1]), 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    return true;
}

}  // namespace cindrova_simulator
