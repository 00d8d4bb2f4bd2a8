#include "cindrova2/simulator/simulator_run_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/hash.h"
#include "base/math.h"
#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator/program_features.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_lighting.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/simulator_run_postprocess.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/simulator_run_parts.h"
#include "cindrova2/simulator/simulator_run_raymarch.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

using TN = Texture_Name;
using PT = Program_Type;

const Texture_Swap_Chain& chain(Context& ctx, TN name) { return ctx.textures[size_t(name)]; }

// What the skybox pass draws from: the camera's rays over the target, the
// sky settings and the sun's direction.
uint64_t viewport_sky_key(const Context& ctx, const Texture_Swap_Chain& target) {
    const Uniforms_Raymarch& rm = ctx.sim_ctx.uniforms_raymarch;
    const Skybox_Data& sky = ctx.shading_ctx.skybox_data;
    uint64_t h = base::fnv1_64(nullptr, 0);
    auto mix = [&h](const auto& v) { h = base::fnv1_64(&v, sizeof v, h); };
    mix(target.w);
    mix(target.h);
    mix(rm.cam_pos);
    mix(rm.cam_f);
    mix(rm.cam_r);
    mix(rm.cam_u);
    mix(rm.use_orthographic);
    mix(rm.orthographic_width);
    mix(sky.has_sun);
    mix(sky.sun_light_data.azimuth);
    mix(sky.sun_light_data.elevation);
    mix(sky.background_style);
    mix(sky.background_color);
    mix(sky.background_secondary_color);
    mix(sky.background_intensity);
    mix(sky.background_atm_MIE);
    mix(sky.background_atm_RAYLEIGH);
    mix(sky.background_atm_color);
    mix(sky.background_shade_min);
    mix(sky.background_shade_max);
    return h;
}

void copy_image(uint32_t from, uint32_t to, uint32_t w, uint32_t h) {
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    gl::glCopyImageSubData(from, GL_TEXTURE_2D, 0, 0, 0, 0, to, GL_TEXTURE_2D, 0, 0, 0, 0, GLsizei(w), GLsizei(h), 1);
}

// The viewport's sky, drawn once and kept while the camera and the sky
// settings stay, so that a scene played from a camera that stands draws it
// once. Where it is not kept, it is drawn into the target's slot (`drawn`)
// and kept; returns the kept sky's texture, or 0 where the sky is not kept (a
// checkerboard frame draws its half of the pixels into the target's slot as
// before).
uint32_t keep_viewport_sky(Context& ctx, const Texture_Swap_Chain& target, int64_t slot, bool half_width, bool& drawn) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const bool whole = !half_width && !sim.uniforms_raymarch.checkerboard_rendering &&
                       int64_t(target.w) == sim.render_size[0] && int64_t(target.h) == sim.render_size[1] &&
                       target.w > 0 && target.h > 0;
    drawn = true;
    if (!whole) {
        do_raymarch_skybox(ctx, target, slot, half_width);
        return 0;
    }
    Context::Kept_Sky& kept = ctx.viewport_sky;
    const uint64_t key = viewport_sky_key(ctx, target);
    if (kept.valid && kept.key == key && kept.w == target.w && kept.h == target.h) {
        drawn = false;
        return kept.texture;
    }
    kept.valid = false;
    do_raymarch_skybox(ctx, target, slot, false);
    if (kept.w != target.w || kept.h != target.h || kept.texture == 0) {
        if (kept.texture) gl::glDeleteTextures(1, &kept.texture);
        gl::glCreateTextures(GL_TEXTURE_2D, 1, &kept.texture);
        gl::glTextureStorage2D(kept.texture, 1, GL_RGBA32F, GLsizei(target.w), GLsizei(target.h));
        kept.w = target.w;
        kept.h = target.h;
    }
    copy_image(uint32_t(get_texture_chain_handle(target, slot)), kept.texture, target.w, target.h);
    kept.key = key;
    kept.valid = true;
    return kept.texture;
}

// The viewport's sky into the target's slot, from the kept sky where it is kept.
void viewport_skybox(Context& ctx, const Texture_Swap_Chain& target, int64_t slot, bool half_width) {
    bool drawn = true;
    const uint32_t kept = keep_viewport_sky(ctx, target, slot, half_width, drawn);
    if (drawn) return;
    Part_Zone zone("Render: Viewport Skybox Kept");
    copy_image(kept, uint32_t(get_texture_chain_handle(target, slot)), target.w, target.h);
}

}  // namespace

bool viewport_hybrid(const Context& ctx) {
    const Simulation_Context& sim = ctx.sim_ctx;
    return sim.particles_data.has_particles &&
           sim.particles_data.main_rendering_mode == Main_Rendering_Mode::Hybrid_Experimental &&
           ctx.gpu_particles_ctx.compact_particle_count != 0;
}

PT viewport_volume_program(const Simulation_Context& sim, bool hybrid) {
    int m = sim.simulation_mode == Simulation_Mode::Colored_Smoke ? 1 : 0;
    if (sim.unlit_mode) return PT(int(PT::Raytrace_Raymarch_Unlit_LW_Combustion) + m);
    return PT(int(PT::Raytrace_Raymarch_LW_Combustion) + m + (hybrid ? 2 : 0));
}

Soit_Prepass soit_prepass_step(Context& ctx, bool hybrid, uint64_t scene_key) {
    Simulation_Context& sim = ctx.sim_ctx;
    GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    // The records hold one entry a pixel: the image's size is theirs too
    // (the lighting key leaves it out unless the lighting depends on the view).
    const uint64_t key = base::fnv1_64(sim.render_size, sizeof sim.render_size, scene_key);
    const bool unchanged = !hybrid || (std::memcmp(gp.prev_pvm_mat, sim.pvm_mat, sizeof sim.pvm_mat) == 0 &&
                                       gp.prev_simulation_time == sim.simulation_time && ctx.soit_key == key);
    // Frames without hybrid particles make no records: the first one with
    // them starts over.
    ctx.soit_key = hybrid ? key : 0;
    std::memcpy(gp.prev_pvm_mat, sim.pvm_mat, sizeof sim.pvm_mat);
    gp.prev_simulation_time = sim.simulation_time;
    Soit_Prepass result;
    if (!hybrid) return result;
    const bool low_quality = sim.viewport_SOIT_quality == SOIT_Quality::Low;
    // A moving camera, a playing scene or a changed setting records the
    // smoke at low resolution (cheap enough for every frame) for ten frames;
    // then, with low quality, the records the image's march keeps at full
    // resolution serve until the next change.
    bool busy = true;
    if (!unchanged) {
        gp.soit_cooldown = 10;
    } else {
        gp.soit_cooldown = std::max<int64_t>(gp.soit_cooldown - 1, 0);
        busy = gp.soit_cooldown > 0;
    }
    result.run = !(unchanged && gp.soit_cooldown == 0 && low_quality);
    result.lowres = result.run && low_quality && busy;
    return result;
}

namespace {

// The accelerator's cells that the marches read for the pixels of `box`
// (a pixel's cell is its place over four, the last cell for the pixels past
// it), as x0, y0, x1, y1; empty (x0 == x1) for an empty box.
std::array<uint32_t, 4> accelerator_cells(const Raymarch_Tile& box, const Texture_Swap_Chain& acc) {
    if (box.w == 0 || box.h == 0 || acc.w == 0 || acc.h == 0) return {0, 0, 0, 0};
    const uint32_t x0 = std::min(box.x / 4, acc.w - 1), y0 = std::min(box.y / 4, acc.h - 1);
    const uint32_t x1 = std::min((box.x + box.w - 1) / 4, acc.w - 1) + 1;
    const uint32_t y1 = std::min((box.y + box.h - 1) / 4, acc.h - 1) + 1;
    return {x0, y0, x1, y1};
}

// The pixels of an image of w x h whose rays may cross the volume's box.
Raymarch_Tile box_within(const Context& ctx, uint32_t w, uint32_t h, const float image_size[2]) {
    const float centre[2] = {0.5f, 0.5f};
    Raymarch_Tile box = volume_box_pixels(ctx, image_size, centre);
    box.x = std::min(box.x, w), box.y = std::min(box.y, h);
    box.w = std::min(box.w, w - box.x), box.h = std::min(box.h, h - box.y);
    return box;
}

}  // namespace

void do_preraymarch_volume(Context& ctx, bool eighth_size_march) {
    Part_Zone zone("Render: Viewport Pre Raymarch");
    Simulation_Context& sim = ctx.sim_ctx;
    const PT p = PT::Raytrace_Pre_Raymarch;
    set_uniforms_raymarch(ctx, p, sim.uniforms_raymarch);
    bool up = sim.upscaling != Upscaler_Setting::None;
    bind_texture(ctx, up ? TN::Mip_Adv_Upscale : TN::Mip0_Adv, 0, 0);
    bind_image(ctx, TN::Render_Accelerator, 0, 0);
    set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
    const bool volume_shown = sim.particles_data.main_rendering_mode != Main_Rendering_Mode::Particles_Experimental;
    set_uniform_bool(ctx, p, "render_volume", volume_shown);
    set_uniform_1f(ctx, p, "upscale", float(int(sim.upscaling) + 1));
    const Texture_Swap_Chain& acc = chain(ctx, TN::Render_Accelerator);
    const float image_size[2] = {float(acc.w), float(acc.h)};
    set_uniform_2f(ctx, p, "image_size", image_size);
    const Texture_Swap_Chain& vol = chain(ctx, up ? TN::Advection_Upscaled : TN::Advection);
    const float volume_size[3] = {float(vol.w), float(vol.h), float(vol.d)};
    set_uniform_3f(ctx, p, "volume_size", volume_size);
    const float offset[2] = {0.5f, 0.5f};
    set_uniform_2f(ctx, p, "camera_pixel_offset", offset);
    use_program(ctx, p);
    auto dispatch_cells = [&](const std::array<uint32_t, 4>& cells) {
        const int32_t cell_offset[2] = {int32_t(cells[0]), int32_t(cells[1])};
        set_uniform_2i(ctx, p, "cell_offset", cell_offset);
        dispatch_program(ctx, p, cells[2] - cells[0], cells[3] - cells[1], acc.d);
    };
    if (!program_specialization() || !volume_shown) {
        dispatch_cells({0, 0, acc.w, acc.h});
    } else {
        // The marches read a cell only for a pixel whose ray crosses the
        // volume's box; the cells of the others keep what they held. The
        // eighth-size march reads the cell of its own pixel's place over four.
        const uint32_t w = uint32_t(std::clamp<int64_t>(sim.render_size[0], 0, INT32_MAX));
        const uint32_t h = uint32_t(std::clamp<int64_t>(sim.render_size[1], 0, INT32_MAX));
        const Texture_Swap_Chain& render = chain(ctx, TN::Render);
        const float full_size[2] = {float(render.w), float(render.h)};
        std::array<uint32_t, 4> cells = accelerator_cells(box_within(ctx, w, h, full_size), acc);
        std::array<uint32_t, 4> eighth{0, 0, 0, 0};
        if (eighth_size_march) {
            const float low[2] = {full_size[0] * 0.125f, full_size[1] * 0.125f};
            eighth = accelerator_cells(box_within(ctx, w / 8, h / 8, low), acc);
        }
        auto empty = [](const std::array<uint32_t, 4>& c) { return c[0] >= c[2] || c[1] >= c[3]; };
        if (!empty(eighth)) {
            const bool apart = empty(cells) || eighth[2] <= cells[0] || cells[2] <= eighth[0] ||
                               eighth[3] <= cells[1] || cells[3] <= eighth[1];
            if (apart) {
                dispatch_cells(eighth);
            } else {
                for (int k = 0; k < 2; k++) cells[k] = std::min(cells[k], eighth[k]);
                for (int k = 2; k < 4; k++) cells[k] = std::max(cells[k], eighth[k]);
            }
        }
        if (!empty(cells)) dispatch_cells(cells);
    }
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

void do_GPU_vorticles_render(Context& ctx) {
    Part_Zone zone("Partiles: Vorticles Render");
    Simulation_Context& sim = ctx.sim_ctx;
    const PT p = PT::Vorticles_Render;
    gl::glEnable(GL_BLEND);
    gl::glBlendEquation(GL_FUNC_ADD);
    gl::glBlendFunc(GL_ONE, GL_ZERO);
    gl::glEnable(GL_DEPTH_TEST);
    use_program(ctx, p);
    set_uniform_mat4(ctx, p, "M", sim.model_mat);
    set_uniform_mat4(ctx, p, "PVM", sim.pvm_mat);
    float f[3], u[3], r[3], cam[3], centre[3];
    base::unit_vector(sim.cam_f, f);
    base::unit_vector(sim.cam_u, u);
    base::unit_vector(sim.cam_r, r);
    for (int i = 0; i < 3; i++) {
        cam[i] = sim.voxel_size * sim.cam_pos[i] + 0.5f * sim.voxel_size * float(sim.num_voxels[i]) -
                 sim.zero_position_in_units[i];
        centre[i] = sim.zero_position_in_units[i];
    }
    set_uniform_3f(ctx, p, "cam_f", f);
    set_uniform_3f(ctx, p, "cam_u", u);
    set_uniform_3f(ctx, p, "cam_r", r);
    set_uniform_3f(ctx, p, "cam_pos", cam);
    set_uniform_1f(ctx, p, "display_scale", 1.0f);
    set_uniform_1i(ctx, p, "particles_count", sim.vorticles_count);
    set_uniform_1f(ctx, p, "to_voxel_scale", 1.0f / sim.voxel_size);
    set_uniform_1f(ctx, p, "voxel_size", sim.voxel_size);
    set_uniform_3f(ctx, p, "center_pos", centre);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_vorticles);
    if (ctx.vao == 0) gl::glCreateVertexArrays(1, &ctx.vao);
    gl::glBindVertexArray(ctx.vao);
    if (program_handle(ctx.programs[size_t(p)]) != 0)
        gl::glDrawArraysInstanced(GL_TRIANGLES, 0, 18, GLsizei(std::clamp<int64_t>(sim.vorticles_pool_size, 0, INT32_MAX)));
    gl::glBindVertexArray(0);
}

void do_render_vorticles(Context& ctx, bool& geometry_drawn) {
    Part_Zone zone("Render: Show Vorticles");
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    gl::glDisable(GL_SCISSOR_TEST);
    const Texture_Swap_Chain& opaque = chain(ctx, TN::Render_Opaque);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx.framebuffer);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(opaque.current_handle), 0);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ctx.depthbuffer);
    gl::glViewport(0, 0, GLsizei(opaque.w), GLsizei(opaque.h));
    if (!geometry_drawn) {
        gl::glClearColor(0, 0, 0, 0);
        gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        geometry_drawn = true;
    }
    ctx.opaque_holds_clear = false;
    do_GPU_vorticles_render(ctx);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void render_viewport(Context& ctx) {
    Gpu_Zone zone("Render: Viewport");
    Simulation_Context& sim = ctx.sim_ctx;
    Shading_Context& sh = ctx.shading_ctx;
    const Texture_Swap_Chain& render = chain(ctx, TN::Render);
    const Texture_Swap_Chain& particles = chain(ctx, TN::Render_Particles);
    const Texture_Swap_Chain& final_image = chain(ctx, TN::Render_Final);

    const bool hybrid = viewport_hybrid(ctx);
    do_sky_palette(ctx);
    // The viewport lights its particles as a plain (not an export) render,
    // for its own drawing below: the quads that cover no pixel centre of
    // this view get no depth key.
    if (sim.particles_data.has_particles) do_GPU_particles_lighting(ctx, Capture_Type::Render_Viewport, true);
    if (pause_between_passes(ctx)) return;
    // A redraw of a scene whose fields, lights and shading are as they were
    // (a paused scene seen from a moved camera) keeps the light volume and
    // the mips.
    const uint64_t lighting_key = viewport_lighting_key(ctx);
    if (!(ctx.viewport_lighting.valid && ctx.viewport_lighting.key == lighting_key)) {
        do_lighting_and_scattering(ctx, false, false, false, false, false, false, false);
        if (pause_between_passes(ctx)) return;
        ctx.viewport_lighting = {lighting_key, true};
        ctx.viewport_lightings++;
    }

    const PT volume = viewport_volume_program(sim, hybrid);
    sim.uniforms_raymarch.render_layer = Render_Layer::Render_Combined;
    sim.uniforms_raymarch.show_bbox = false;
    const bool backplate_shown =
        sim.backplate.active && image_sequence_frame_count(ctx.kio_ctx, sim.backplate.filename) >= 1;
    const bool checkerboard = sim.vp_checkerboard_rendering && !backplate_shown;
    sim.uniforms_raymarch.checkerboard_rendering = checkerboard;

    if (sim.raymarch_accelerator) do_preraymarch_volume(ctx, hybrid && sim.viewport_SOIT_quality == SOIT_Quality::Low);
    do_preraymarch_sdf(ctx);
    if (pause_between_passes(ctx)) return;

    // With no shape shown and neither a mesh nor the vorticles drawn, the
    // shapes' pass would copy the background as it is (each pixel of it, as
    // no checkerboard leaves half of them to the last frame): the background
    // is drawn into the slot the passes after it read, and the pass is left
    // out.
    const bool shapes_pass = !program_specialization() || any_shape_shown(sim) || checkerboard ||
                             sim.debug_data.show_vorticles || meshes_drawn(ctx);
    const int64_t back = shapes_pass ? 0 : 1;
    const bool show_masking = sim.debug_data.show_masking;
    bool sky_deferred = false, ground_done = false, sky_pass = false, geometry_drawn = false;
    if (backplate_shown) {
        clear_texture_chain(render, back);
        ground_done = true;
    } else {
        sky_pass = true;
        if (sh.has_skybox && !show_masking) {
            if (hybrid) {
                clear_texture_chain(render, back);
                sky_deferred = true;
            } else {
                viewport_skybox(ctx, render, back, checkerboard);
            }
        } else {
            clear_texture_chain(render, back);
        }
        if (sh.has_ground) {
            if (!show_masking && !hybrid) {
                do_raymarch_ground(ctx, render, back, back, checkerboard, 0);
                ground_done = true;
            } else {
                ground_done = show_masking;
            }
        } else {
            ground_done = true;
        }
    }

    if (sim.debug_data.show_vorticles) do_render_vorticles(ctx, geometry_drawn);
    do_render_geometry(ctx, 4, &geometry_drawn);
    if (pause_between_passes(ctx)) return;

    const int64_t depth = std::max(sim.uniforms_distance_ops_max_depth, sim.uniforms_distance_ops_colliders_max_depth);
    const PT sdf = raymarch_sdf_program(0, depth);
    if (sdf == PT::Invalid) return;
    if (shapes_pass) {
        do_raymarch_sdf(ctx, sdf, render, 0, 1, 1.0f, 1.0f, checkerboard, geometry_drawn, false);
        if (pause_between_passes(ctx)) return;
    }

    const float image_size[2] = {float(render.w), float(render.h)};
    const float pixel_offset[2] = {0.5f, 0.5f};
    const float no_background[4] = {0, 0, 0, 0};
    const Soit_Prepass prepass = soit_prepass_step(ctx, hybrid, lighting_key);
    if (hybrid) {
        if (prepass.run)
            do_raymarch_volume(ctx, volume, image_size, pixel_offset, render, 1, 0, 0, 1.0f, 0.0f, no_background,
                               1.0f, 1.0f, show_masking, 1.0f, 0.0f, false, false, prepass.lowres, true);
        do_render_translucent_particles(sim.capture_data.capture_type, ctx, render, particles, 1, 0, false, true,
                                        true, prepass.lowres, false, sim.capture_data.volume_occludes_particles, true,
                                        true);
        if (pause_between_passes(ctx)) return;
    }

    // The particles drawn above dim the smoke behind them in the viewport; the
    // Render node's occlusion setting is for its exports.
    do_raymarch_volume(ctx, volume, image_size, pixel_offset, render, 1, 0, checkerboard ? 1 : 0, 1.0f, 0.0f,
                       no_background, 1.0f, 1.0f, show_masking, 1.0f, 0.0f, false, true, false, hybrid);
    if (pause_between_passes(ctx)) return;

    const float render_size[2] = {float(sim.render_size[0]), float(sim.render_size[1])};
    // Where no stylisation filter lies between them, the secondary pass's
    // steps run in the anti-aliasing, or with none in the post-process; the
    // post-process then writes the slot the anti-aliasing reads.
    const bool fxaa = sim.viewport_SDF_aa == SDF_Aa_Mode::FXAA;
    const bool secondary_joined = postprocess_takes_secondary(ctx);
    const std::optional<bool> secondary = secondary_joined && !fxaa ? std::optional<bool>(sky_pass) : std::nullopt;
    const int64_t postprocessed_slot = secondary_joined && fxaa ? 1 : 0;
    if (hybrid) {
        // The background (the sky, the ground over the rows that show it)
        // goes under the particles' image, and one pass merges that image with
        // the volume's and lays both over it. Where the ground covers every
        // row, its pass lays the ground under the merged image itself instead,
        // and shades none where that image covers it.
        const Row_Span ground_rows = ground_done ? Row_Span{} : ground_row_span(ctx);
        const bool ground_under =
            ground_rows.every_row(uint32_t(std::clamp<int64_t>(sim.render_size[1], 0, INT32_MAX)));
        if (!ground_under && program_specialization()) {
            // Where the sky is kept, it is not copied: the ground reads it
            // from there, and the merge where the ground is not drawn.
            bool sky_drawn = true;
            const uint32_t sky = sky_deferred ? keep_viewport_sky(ctx, particles, 1, false, sky_drawn) : 0;
            const uint32_t below = sky_drawn ? 0 : sky;
            if (!sky_deferred) clear_texture_chain(particles, 1);
            if (!ground_done) do_raymarch_ground(ctx, particles, 1, 1, false, 0, nullptr, below);
            do_GPU_particles_merge_over_background(ctx, render, 0, particles, 1, below, ground_rows.first,
                                                   ground_rows.last);
        } else {
            do_GPU_particles_merge(ctx, true, render, particles, 0, 1);
            clear_texture_chain(particles, 0);
            if (sky_deferred) viewport_skybox(ctx, particles, 0, false);
            const Ground_Under merged_image{&particles, 1};
            const bool merged = !ground_done && do_raymarch_ground(ctx, particles, 0, 0, false, 0, &merged_image);
            if (!merged) do_GPU_particles_merge(ctx, false, particles, particles, 1, 1);
        }
        if (pause_between_passes(ctx)) return;
        do_bloom(ctx, particles, 1);
        do_raymarch_postprocess(ctx, particles, 1, final_image, render_size, pixel_offset, true, secondary,
                                postprocessed_slot);
    } else {
        if (sim.particles_data.has_particles)
            do_render_translucent_particles(sim.capture_data.capture_type, ctx, render, render, 1, 0, false, true,
                                            false, false, false, sim.capture_data.volume_occludes_particles, true,
                                            true);
        if (pause_between_passes(ctx)) return;
        do_bloom(ctx, render, 0);
        do_raymarch_postprocess(ctx, render, 0, final_image, render_size, pixel_offset, false, secondary,
                                postprocessed_slot);
    }
    if (secondary_joined && fxaa) {
        do_raymarch_sdf_postprocess(ctx, final_image, 1, 0, false, false, sky_pass);
    } else if (!secondary_joined) {
        do_raymarch_sdf_postprocess(ctx, final_image, 0, 1, false, false);
        do_raymarch_postprocess_extra(ctx, ctx.textures[size_t(TN::Render_Final)],
                                      ctx.textures[size_t(TN::Render_Extra)]);
        do_raymarch_postprocess_secondary(ctx, final_image, sky_pass);
    }
    if (!sky_pass) backplate_render(ctx, ctx.textures[size_t(TN::Render_Final)]);
}

void render_preview(Context& ctx) {
    Simulation_Context& sim = ctx.sim_ctx;
    const int64_t x = sim.render_size[0], y = sim.render_size[1];
    resize_SOIT_textures(ctx, int(x), int(y));
    const Texture_Swap_Chain& flipbook = chain(ctx, TN::Render_Flipbook);
    if (int64_t(flipbook.w) != x || int64_t(flipbook.h) != y) {
        texture_change_size(ctx, TN::Render_Flipbook, uint32_t(x), uint32_t(y), 0, CINDROVA_HERE);
        texture_change_size(ctx, TN::Render_Flipbook_Lightdir, uint32_t(x), uint32_t(y), 0,
                            CINDROVA_HERE);
    }
    const int64_t size[2] = {x, y};
    const float image_size[2] = {float(x), float(y)};
    const float offset[2] = {0.5f, 0.5f};
    const Capture_Type capture = sim.capture_data.capture_type;
    bool six_points = true;
    Texture_Swap_Chain& lightdir = ctx.textures[size_t(TN::Render_Flipbook_Lightdir)];
    switch (capture) {
    case Capture_Type::Sixpoint_TLR: render_sixpoint_image(ctx, lightdir, size, image_size, offset, false, 0); break;
    case Capture_Type::Sixpoint_BBF: render_sixpoint_image(ctx, lightdir, size, image_size, offset, false, 1); break;
    case Capture_Type::Sixpoint_Normal_Map:
        render_sixpoint_image(ctx, lightdir, size, image_size, offset, true, 0);
        break;
    default: {
        six_points = false;
        const float black[3] = {0, 0, 0};
        render_image(ctx, ctx.textures[size_t(TN::Render_Flipbook)], capture, sim.capture_data.blend_mode, black,
                     false, sim.capture_data.emissive_alpha_mode, size, image_size, offset, 0);
    }
    }
    bind_texture(ctx, six_points ? TN::Render_Flipbook_Lightdir : TN::Render_Flipbook, 0, 0);
    bind_image(ctx, TN::Render_Final, 0, 0);
    use_program(ctx, PT::Copy);
    dispatch_program(ctx, PT::Copy, uint32_t(std::clamp<int64_t>(x, 0, INT32_MAX)),
                     uint32_t(std::clamp<int64_t>(y, 0, INT32_MAX)), 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

void render_debug_lighting(Context& ctx) {
    do_sky_palette(ctx);
    do_lighting_and_scattering(ctx, false, false, false, false, false, false, false);
}

void install_render_procedures() {
    Render_Procedures& r = render_procedures();
    r.viewport = [](Context* ctx) { render_viewport(*ctx); };
    r.preview = [](Context* ctx) { render_preview(*ctx); };
    r.debug_lighting = [](Context* ctx) { render_debug_lighting(*ctx); };
}

// ---- Shapes and geometry -----------------------------------------------------

namespace {

// The program of the shapes pre-pass for the deeper of the two shape stacks.
PT preraymarch_sdf_program(const Simulation_Context& sim) {
    const int64_t d = std::max(sim.uniforms_distance_ops_max_depth, sim.uniforms_distance_ops_colliders_max_depth);
    return depth_program(PT::Raytrace_Pre_Raymarch_SDF_2, d);
}

// The volume's size in texels (the upscaled one with upscaling on).
void volume_size_of(Context& ctx, float out[3]) {
    const bool up = ctx.sim_ctx.upscaling != Upscaler_Setting::None;
    const Texture_Swap_Chain& vol = chain(ctx, up ? TN::Advection_Upscaled : TN::Advection);
    out[0] = float(vol.w);
    out[1] = float(vol.h);
    out[2] = float(vol.d);
}

// What both shape passes send: the records, the shape lists and forces.
void send_shape_scene(Context& ctx, PT p) {
    Simulation_Context& sim = ctx.sim_ctx;
    set_uniforms_gradients(ctx, p, sim.uniforms_gradients);
    set_uniforms_raymarch(ctx, p, sim.uniforms_raymarch);
    set_uniforms_colliders(ctx, p, sim.collision_uniforms);
    send_emitters(ctx, p);
    bind_shape_buffers(ctx, 0);
    upload_list(sim.ssbo_forces, sim.uniforms_forces.data(), sim.uniforms_forces.size() * sizeof(Force));
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 3, sim.ssbo_forces);
    set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
    set_uniform_1i(ctx, p, "forceCount", int32_t(std::min<size_t>(sim.uniforms_forces.size(), INT32_MAX)));
    float volume_size[3];
    volume_size_of(ctx, volume_size);
    set_uniform_3f(ctx, p, "volume_size", volume_size);
    const float offset[2] = {0.5f, 0.5f};
    set_uniform_2f(ctx, p, "camera_pixel_offset", offset);
}

// The lights of the scene for the shapes' diffuse shading, as the lighting
// pass gets them, one element of `shape_lights` each (the first
// SHAPE_LIGHTS of them; how much of their light reaches a shape comes from
// the light volume, which holds them all, shared among them by the smoke
// each one's light crosses). In unlit mode the light volume
// is a constant light that the shapes take as it is.
constexpr size_t SHAPE_LIGHTS = 16;

// The kinds of the lights send_shape_lights sends, in its order.
std::vector<Light_Mode> shape_light_kinds(const Context& ctx) {
    std::vector<Light_Mode> kinds;
    if (ctx.sim_ctx.unlit_mode) return kinds;
    for (const Light_Data& light : ctx.shading_ctx.lights_data) {
        if (kinds.size() == SHAPE_LIGHTS) break;
        if (const std::optional<Light_Mode> mode = light_mode_of(light)) kinds.push_back(*mode);
    }
    return kinds;
}

void send_shape_lights(Context& ctx, PT p) {
    int32_t count = 0;
    if (!ctx.sim_ctx.unlit_mode)
        for (const Light_Data& light : ctx.shading_ctx.lights_data) {
            if (size_t(count) == SHAPE_LIGHTS) break;
            if (set_light_uniforms(ctx, p, light, "dir", base::format("shape_lights[%d].", int(count)))) count++;
        }
    set_uniform_1i(ctx, p, "shape_light_count", count);
}

// The shapes' full pass: the shape kinds' and the shown shapes' defines and
// the lights' count and kinds.
std::string shape_pass_defines(const Context& ctx) {
    const std::vector<Light_Mode> kinds = shape_light_kinds(ctx);
    std::string defines = shape_program_defines(ctx.sim_ctx) + shown_shape_defines(ctx.sim_ctx);
    defines += "#define SHAPE_LIGHT_COUNT " + std::to_string(kinds.size()) + "\n";
    if (kinds.empty()) return defines;
    defines += "#define SHAPE_LIGHT_KINDS ";
    for (size_t i = 0; i < kinds.size(); i++) defines += (i ? "," : "") + std::to_string(int32_t(kinds[i]));
    return defines + "\n";
}

// The level (0 lit, 1 unlit, 2 black, 3 holdout) of a shapes program.
int sdf_program_level(PT program) {
    const int k = int(program) - int(PT::Raytrace_Raymarch_SDF_L0_2);
    return k >= 0 && k < 16 ? k % 4 : -1;
}

// Empties the list of the lit shapes' work groups (ctx.ssbo_shape_tiles)
// for a trace of w x h invocations and binds it, made large enough.
// The work groups of the shapes' trace over w x h invocations.
uint64_t shape_group_count(Context& ctx, PT program, uint32_t w, uint32_t h) {
    const Program_Compute& compute = compute_program(ctx, program);
    return uint64_t(dispatch_groups(w, compute.local_size[0])) * dispatch_groups(h, compute.local_size[1]);
}

void list_shape_groups(Context& ctx, PT program, uint32_t w, uint32_t h) {
    const uint64_t groups = shape_group_count(ctx, program, w, h);
    constexpr uint64_t TILE_WORDS = 9;  // the group's position and its 256-pixel mask
    const int64_t bytes = int64_t(4 * (4 + TILE_WORDS * groups));
    GLint64 size = 0;
    if (ctx.ssbo_shape_tiles) gl::glGetNamedBufferParameteri64v(ctx.ssbo_shape_tiles, GL_BUFFER_SIZE, &size);
    if (size < bytes) {
        if (ctx.ssbo_shape_tiles) gl::glDeleteBuffers(1, &ctx.ssbo_shape_tiles);
        ctx.ssbo_shape_tiles = create_storage_buffer(bytes);
    }
    const uint32_t header[3] = {0, 1, 1};  // no groups listed yet
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);  // after the last trace's atomics on it
    gl::glNamedBufferSubData(ctx.ssbo_shape_tiles, 0, sizeof header, header);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 4, ctx.ssbo_shape_tiles);
}

}  // namespace

void do_preraymarch_sdf(Context& ctx) {
    Part_Zone zone("Render: Viewport Pre Raymarch SDF");
    Simulation_Context& sim = ctx.sim_ctx;
    const int64_t qw = sim.render_size[0] / 4, qh = sim.render_size[1] / 4;
    const Texture_Swap_Chain& acc = chain(ctx, TN::Render_Accelerator);
    if (int64_t(acc.w) != qw || int64_t(acc.h) != qh)
        texture_change_size(ctx, TN::Render_Accelerator, uint32_t(std::max<int64_t>(qw, 4)),
                            uint32_t(std::max<int64_t>(qh, 4)), 0, CINDROVA_HERE);
    // Where no shape is shown the shapes' specialized programs trace none
    // (do_raymarch_sdf): nothing reads where the rays would start.
    if (program_specialization() && !any_shape_shown(sim)) return;
    for (int k = 0; k < 4; k++) {
        bind_texture(ctx, TN(int(TN::Animation_SDF_Velocity0) + k), k, 0);
        bind_texture(ctx, TN(int(TN::Animation_Mask0) + k), 4 + k, 0);
    }
    bind_image(ctx, TN::Render_Accelerator, 0, 1);
    const PT p = preraymarch_sdf_program(sim);
    if (p == PT::Invalid) return;
    specialize_program_keeping_uniforms(ctx, p, shape_program_defines(sim) + shown_shape_defines(sim));
    send_shape_scene(ctx, p);
    const float image_size[2] = {float(acc.w), float(acc.h)};
    set_uniform_2f(ctx, p, "image_size", image_size);
    use_program(ctx, p);
    dispatch_program(ctx, p, acc.w, acc.h, std::max(acc.d, 1u));
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

void do_raymarch_sdf(Context& ctx, PT program, const Texture_Swap_Chain& target, uint64_t target_read_slot,
                     uint64_t target_write_slot, float render_emissive, float render_scattering, bool half_width,
                     bool mix_geometry, bool shadow_rgb_albedo) {
    Part_Zone zone("Render: Raymarch SDF");
    Simulation_Context& sim = ctx.sim_ctx;
    bind_texture(ctx, TN::Shadow, 0, 0);
    bind_texture(ctx, TN::Mip0, 1, 0);
    bind_texture(ctx, TN::Render_Accelerator, 2, 1);
    bind_texture(ctx, TN::Render, 3, 0);
    for (int k = 0; k < 4; k++) {
        bind_texture(ctx, TN(int(TN::Animation_SDF_Velocity0) + k), 4 + k, 0);
        bind_texture(ctx, TN(int(TN::Animation_Mask0) + k), 8 + k, 0);
    }
    bind_texture(ctx, TN::Render_Opaque, 12, 0);
    bind_texture(ctx, TN::Mip0_Ext, 13, 0);
    bind_texture(ctx, TN::Render_Sky_Palette, 14, 0);
    bind_image(ctx, TN::Render, 0, 1);
    bind_texture_chain(ctx, target, 3, int64_t(target_read_slot));
    bind_image_chain(ctx, target, 0, int64_t(target_write_slot));

    // The shadow-colour layer shows shapes as white, unlit surfaces.
    const Uniforms_Colliders colliders = sim.collision_uniforms;
    const Uniforms_Advect_Limited emitters = sim.advection_uniforms_limited;
    if (shadow_rgb_albedo) {
        for (Uniforms_Advect_Collider& c : sim.collision_uniforms.collider) {
            std::fill(std::begin(c.collider_albedo), std::end(c.collider_albedo), 1.0f);
            std::fill(std::begin(c.collider_emissive), std::end(c.collider_emissive), 0.0f);
        }
        for (Uniforms_Advect_Emitter& e : sim.advection_uniforms_limited.emitter) {
            std::fill(std::begin(e.emitter_albedo), std::end(e.emitter_albedo), 1.0f);
            std::fill(std::begin(e.emitter_emissive), std::end(e.emitter_emissive), 0.0f);
        }
    }
    // A variant holds only the uniforms it reads: each one is sent all of them.
    auto send = [&] {
        send_shape_scene(ctx, program);
        set_uniform_bool(ctx, program, "render_volume",
                         sim.particles_data.main_rendering_mode != Main_Rendering_Mode::Particles_Experimental);
        set_uniform_bool(ctx, program, "use_accelerator", true);
        set_uniform_bool(ctx, program, "mix_geometry", mix_geometry);
        set_uniform_1f(ctx, program, "render_scattering", render_scattering);
        set_uniform_1f(ctx, program, "render_emissive", render_emissive);
        set_uniform_1i(ctx, program, "lighting_quality_multiplier", sim.lighting_quality_multiplier);
        set_uniform_1f(ctx, program, "shadowing_intensity", percent_to_fraction(ctx.shading_ctx.shadowing_intensity));
        send_shape_lights(ctx, program);
        const float image_size[2] = {float(sim.render_size[0]), float(sim.render_size[1])};
        set_uniform_2f(ctx, program, "image_size", image_size);
        use_program(ctx, program);
    };
    const uint32_t w = uint32_t(std::clamp<int64_t>(sim.render_size[0], 0, INT32_MAX));
    const uint32_t h = uint32_t(std::clamp<int64_t>(sim.render_size[1], 0, INT32_MAX));
    const uint32_t dispatch_w = half_width ? checkerboard_columns(w) : w;
    // The lit shapes trace every pixel first and shade the work groups that
    // met one after (see the program), unless the list could hold more groups
    // than one dispatch runs, or no shape is shown (no pixel has one to
    // shade); a general program does both at once.
    const std::string defines = shape_pass_defines(ctx);
    // The march's stores wait for the passes that read or stored the target
    // slot before (the export's preview of the image before loads it).
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    if (sdf_program_level(program) == 0 && program_specialization() && any_shape_shown(sim) &&
        shape_group_count(ctx, program, dispatch_w, h) <= dispatch_groups_per_axis()) {
        list_shape_groups(ctx, program, dispatch_w, h);
        specialize_program_keeping_uniforms(ctx, program, defines + "#define SDF_PHASE 1\n");
        send();
        dispatch_program(ctx, program, dispatch_w, h, 1);
        gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_COMMAND_BARRIER_BIT |
                            GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        specialize_program_keeping_uniforms(ctx, program,
                                            defines + "#define SDF_PHASE 2\n" + image_format_define("TARGET", target));
        send();
        gl::glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, ctx.ssbo_shape_tiles);
        gl::glDispatchComputeIndirect(0);
        gl::glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);
    } else {
        specialize_program_keeping_uniforms(ctx, program, defines);
        send();
        dispatch_program(ctx, program, dispatch_w, h, 1);
    }
    // The march stores into the target next, where these passes fetched it.
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    if (shadow_rgb_albedo) {
        sim.collision_uniforms = colliders;
        sim.advection_uniforms_limited = emitters;
    }
}

bool meshes_drawn(const Context& ctx) {
    bool draws = false;
    for (const Model_Geometry& m : ctx.model_geometry)
        draws |= m.uploaded && (m.default_rendered_mask || m.rendered_masks[0] || m.rendered_masks[1] ||
                                m.rendered_masks[2] || m.rendered_masks[3]);
    return draws;
}

void do_render_geometry(Context& ctx, uint8_t flags, bool* geometry_drawn) {
    Part_Zone zone("Render: Geometry");
    Simulation_Context& sim = ctx.sim_ctx;
    const Texture_Swap_Chain& opaque = chain(ctx, TN::Render_Opaque);
    gl::glBindFramebuffer(GL_FRAMEBUFFER, ctx.framebuffer);
    gl::glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(opaque.current_handle), 0);
    gl::glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, ctx.depthbuffer);
    gl::glViewport(0, 0, GLsizei(opaque.w), GLsizei(opaque.h));
    // With no mesh to draw, a target that still holds an earlier pass's clear
    // is kept: clearing the image and the depth costs about a millisecond
    // at 1280 x 720, and no other pass tests against that depth.
    const bool draws = meshes_drawn(ctx);
    const bool fresh = !*geometry_drawn;
    if (fresh) {
        if (draws || !ctx.opaque_holds_clear) {
            gl::glClearColor(0, 0, 0, 0);
            gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        *geometry_drawn = true;
    }
    ctx.opaque_holds_clear = fresh && !draws;
    gl::glDisable(GL_SCISSOR_TEST);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glBlendEquation(GL_FUNC_ADD);
    gl::glBlendFunc(GL_ONE, GL_ZERO);
    gl::glEnable(GL_BLEND);

    const bool force_volumetric = flags & 0x01, black_albedo = flags & 0x02, lit = flags & 0x04;
    const bool shadow_rgb = flags & 0x10, white_albedo = flags & 0x20, no_outside_light = flags & 0x40,
               no_scattering = flags & 0x80;
    const PT p = PT::Model_Render;
    for (int slot = 0; slot < 4; slot++) {
        const Model_Geometry& m = ctx.model_geometry[slot];
        if (!m.uploaded) continue;
        const bool any_mask = m.default_rendered_mask || m.rendered_masks[0] || m.rendered_masks[1] ||
                              m.rendered_masks[2] || m.rendered_masks[3];
        if (!any_mask) continue;
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_transformed_vertices);
        bind_texture(ctx, TN::Shadow, 0, 0);
        bind_texture(ctx, TN::Mip0, 1, 0);
        use_program(ctx, p);
        set_uniform_mat4(ctx, p, "pvm", sim.pvm_mat);
        set_uniform_3f(ctx, p, "center_pos", sim.zero_position_in_units);
        const float n[3] = {float(sim.num_voxels[0]), float(sim.num_voxels[1]), float(sim.num_voxels[2])};
        set_uniform_3f(ctx, p, "num_voxels", n);
        set_uniform_1f(ctx, p, "to_voxel_scale", 1.0f / sim.voxel_size);
        set_uniform_1f(ctx, p, "lighting", !black_albedo && lit ? 1.0f : 0.0f);
        set_uniform_1f(ctx, p, "lighting_bias", m.lighting_bias * 3.267f);
        set_uniform_1f(ctx, p, "scattering_intensity",
                       shadow_rgb || no_scattering ? 0.0f : sim.uniforms_raymarch.scattering_intensity_shapes);
        set_uniform_bool(ctx, p, "occlusion_pass", shadow_rgb);
        set_uniform_bool(ctx, p, "volumetric_shading", m.volumetric_shading || force_volumetric);
        set_uniform_1f(ctx, p, "shadow_scale", 1.0f / float(std::max(sim.lighting_quality_multiplier, 1)));
        float cam[3], albedo[3];
        for (int i = 0; i < 3; i++)
            cam[i] = (sim.cam_pos[i] + n[i] * 0.5f) * sim.voxel_size - sim.zero_position_in_units[i];
        set_uniform_3f(ctx, p, "cam_p", cam);
        const bool override_albedo = black_albedo || shadow_rgb || white_albedo;
        const float v = shadow_rgb || white_albedo ? 1.0f : 0.0f;
        for (int i = 0; i < 3; i++) albedo[i] = override_albedo ? v : m.albedo[i];
        set_uniform_3f(ctx, p, "albedo", albedo);
        set_uniform_1f(ctx, p, "ground_height",
                       ctx.shading_ctx.has_ground ? ctx.shading_ctx.ground_data.ground_distance + sim.bounds_offset[2]
                                                  : 5000.0f);
        set_uniform_1f(ctx, p, "outside_brightness", no_outside_light ? 0.0f : 1.0f);
        set_uniform_1f(ctx, p, "default_rendered_mask", m.default_rendered_mask ? 1.0f : 0.0f);
        const float masks[4] = {m.rendered_masks[0] ? 1.0f : 0.0f, m.rendered_masks[1] ? 1.0f : 0.0f,
                                m.rendered_masks[2] ? 1.0f : 0.0f, m.rendered_masks[3] ? 1.0f : 0.0f};
        set_uniform_4f(ctx, p, "rendered_masks", masks);
        gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT);
        if (ctx.vao == 0) gl::glCreateVertexArrays(1, &ctx.vao);
        gl::glBindVertexArray(ctx.vao);
        for (const Mesh_Geometry& mesh : m.meshes) {
            set_uniform_1ui(ctx, p, "mesh_offset", uint32_t(m.transformed_vertices_offset + mesh.transformed_vertices_offset));
            if (program_handle(ctx.programs[size_t(p)]) != 0)
                gl::glDrawArrays(GL_TRIANGLES, 0, GLsizei(std::clamp<int64_t>(mesh.length, 0, INT32_MAX)));
        }
        gl::glBindVertexArray(0);
    }
    gl::glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace cindrova_simulator
