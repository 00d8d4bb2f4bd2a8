#include "cindrova2/simulator/simulator_run_raymarch.h"

#include <algorithm>
#include <optional>
#include <string>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/program_features.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run_lighting.h"
#include "cindrova2/simulator/uniforms.h"

namespace cindrova_simulator {

namespace {

using TN = Texture_Name;
using PT = Program_Type;

bool upscaled(const Context& ctx) { return ctx.sim_ctx.upscaling != Upscaler_Setting::None; }

// The most lights the ground's single pass takes (more run a pass each).
constexpr size_t GROUND_LIGHTS_IN_ONE_PASS = 16;

// The render size as 32-bit extents, negative sizes as empty.
uint32_t render_extent(const Context& ctx, int axis) {
    return uint32_t(std::clamp<int64_t>(ctx.sim_ctx.render_size[axis], 0, INT32_MAX));
}

void send_sky_background(Context& ctx, PT p) {
    const Skybox_Data& sky = ctx.shading_ctx.skybox_data;
    set_uniform_1i(ctx, p, "background_style", int32_t(sky.background_style));
    set_uniform_3f(ctx, p, "background_color", sky.background_color);
    set_uniform_3f(ctx, p, "background_atm_color", sky.background_atm_color);
    set_uniform_1f(ctx, p, "background_intensity", sky.background_intensity);
    set_uniform_1f(ctx, p, "background_atm_RAYLEIGH", sky.background_atm_RAYLEIGH);
    set_uniform_1f(ctx, p, "background_atm_MIE", sky.background_atm_MIE);
    set_uniform_3f(ctx, p, "background_secondary_color", sky.background_secondary_color);
    set_uniform_1f(ctx, p, "background_shade_min", sky.background_shade_min);
    set_uniform_1f(ctx, p, "background_shade_max", sky.background_shade_max);
}

void send_sun(Context& ctx, PT p) {
    const Skybox_Data& sky = ctx.shading_ctx.skybox_data;
    set_uniform_bool(ctx, p, "hasSun", sky.has_sun);
    if (sky.has_sun) {
        set_uniform_1f(ctx, p, "light_azimuth", sky.sun_light_data.azimuth);
        set_uniform_1f(ctx, p, "light_elevation", sky.sun_light_data.elevation);
    }
}

bool render_volume_flag(const Context& ctx) {
    return ctx.sim_ctx.particles_data.main_rendering_mode != Main_Rendering_Mode::Particles_Experimental;
}

}  // namespace

void do_raymarch_volume(Context& ctx, PT program, const float image_size[2], const float camera_pixel_offset[2],
                        const Texture_Swap_Chain& target, int64_t target_read_slot, int64_t target_write_slot,
                        uint8_t width_shift, float composite_background, float invert_alpha,
                        const float default_background[4], float sdf_alpha, float show_volumetric, bool show_masking,
                        float volumetric_mask_rgb, float volumetric_mask_a, bool six_points, bool enable_rendering,
                        bool lowres, bool volume_and_particles) {
    Part_Zone zone(lowres ? "Render: Raymarch Volume Lowres" : "Render: Raymarch Volume");
    Simulation_Context& sim = ctx.sim_ctx;
    const PT p = program;
    // The program without the code of the features this march leaves off.
    specialize_program_keeping_uniforms(
        ctx, p,
        raymarch_volume_defines(sim.uniforms_raymarch, sim.uniforms_gradients.gradient_flags) +
            (enable_rendering ? "#define RAYMARCH_RENDERS 1\n" : "#define RAYMARCH_RECORD_ONLY 1\n"));

    bind_texture(ctx, upscaled(ctx) ? TN::Advection_Upscaled : TN::Advection, 0, 1);
    bind_texture(ctx, TN::Shadow, 1, 0);
    bind_texture(ctx, TN::Velocity, 2, 0);
    bind_texture(ctx, TN::Mip0, 3, 0);
    bind_texture(ctx, TN::Mip1, 4, 0);
    bind_texture(ctx, upscaled(ctx) ? TN::Mip_Adv_Upscale : TN::Mip0_Adv, 5, 0);
    bind_texture(ctx, TN::Render_Accelerator, 6, 0);
    bind_texture(ctx, TN::Gradient_Array_Texture, 7, 0);
    bind_texture(ctx, TN::Render, 8, 1);
    // The particles' occlusion, which the drawing pass reads with particles.
    for (int k = 0; k < 4; k++) bind_texture(ctx, TN::Render_Particles_Occl, 9 + k, k);
    bind_texture(ctx, TN::Shadow_Skip, 13, 1);
    bind_image(ctx, TN::Render, 0, 0);
    bind_texture_chain(ctx, target, 8, target_read_slot);
    bind_image_chain(ctx, target, 0, target_write_slot);
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, sim.ssbo_soit_volume);

    set_uniforms_gradients(ctx, p, sim.uniforms_gradients);
    set_uniforms_raymarch(ctx, p, sim.uniforms_raymarch);
    set_uniforms_colliders(ctx, p, sim.collision_uniforms);
    if (volume_and_particles && !enable_rendering) set_uniform_bool(ctx, p, "checkerboard_rendering", false);
    set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
    set_uniform_bool(ctx, p, "render_volume", render_volume_flag(ctx));
    set_uniform_bool(ctx, p, "march_skip", ctx.skip_map_generation == ctx.volume_generation);
    set_uniform_1f(ctx, p, "composite_background", composite_background);
    set_uniform_1f(ctx, p, "invert_alpha", invert_alpha);
    set_uniform_4f(ctx, p, "default_background", default_background);
    set_uniform_1f(ctx, p, "sdf_alpha", sdf_alpha);
    set_uniform_1f(ctx, p, "show_volumetric", show_volumetric);
    set_uniform_bool(ctx, p, "show_masking", show_masking);
    set_uniform_1f(ctx, p, "volumetric_mask_rgb", volumetric_mask_rgb);
    set_uniform_1f(ctx, p, "volumetric_mask_a", volumetric_mask_a);
    set_uniform_bool(ctx, p, "enable_fxaa_export", sim.export_SDF_aa == SDF_Aa_Mode::FXAA);
    set_uniform_1i(ctx, p, "lighting_quality_multiplier", sim.lighting_quality_multiplier);
    set_uniform_bool(ctx, p, "six_points_black_background", six_points && sim.capture_data.six_points_black_background);
    const uint32_t rw = render_extent(ctx, 0), rh = render_extent(ctx, 1);
    const float low[2] = {image_size[0] * 0.125f, image_size[1] * 0.125f};
    set_uniform_2f(ctx, p, "image_size", lowres ? low : image_size);
    const int32_t soit_size[2] = {lowres ? int32_t(low[0]) : int32_t(rw), lowres ? int32_t(low[1]) : int32_t(rh)};
    set_uniform_2i(ctx, p, "image_size_soit", soit_size);
    const int32_t full[2] = {int32_t(rw), int32_t(rh)};
    set_uniform_2i(ctx, p, "image_size_full", full);
    set_uniform_2f(ctx, p, "camera_pixel_offset", camera_pixel_offset);
    set_uniform_bool(ctx, p, "lowres_soit", lowres);
    set_uniform_bool(ctx, p, "enable_rendering", enable_rendering);
    set_uniform_bool(ctx, p, "volume_and_particles", volume_and_particles);
    set_uniform_bool(ctx, p, "read_soit", volume_and_particles);
    const Texture_Swap_Chain& volume = ctx.textures[size_t(upscaled(ctx) ? TN::Advection_Upscaled : TN::Advection)];
    set_uniform_1i(ctx, p, "max_step_count", int32_t(100 * (volume.w + volume.h + volume.d)));

    uint32_t w = rw >> width_shift, h = rh;
    if (lowres) {
        w = rw / 8;
        h = rh / 8;
    }
    use_program(ctx, p);
    for (const Raymarch_Tile& tile : raymarch_tiles(w, h)) {
        const int32_t offset[2] = {int32_t(tile.x), int32_t(tile.y)};
        set_uniform_2i(ctx, p, "pixel_offset", offset);
        dispatch_program(ctx, p, tile.w, tile.h, 1);
    }
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

std::vector<Raymarch_Tile> raymarch_tiles(uint32_t w, uint32_t h) {
    std::vector<Raymarch_Tile> tiles;
    if (w == 0 || h == 0) return tiles;
    if (uint64_t(w) * h <= RAYMARCH_ONE_DISPATCH_PIXELS) {
        tiles.push_back({0, 0, w, h});
        return tiles;
    }
    for (uint32_t y = 0; y < h; y += std::min(RAYMARCH_TILE, h - y))
        for (uint32_t x = 0; x < w; x += std::min(RAYMARCH_TILE, w - x))
            tiles.push_back({x, y, std::min(RAYMARCH_TILE, w - x), std::min(RAYMARCH_TILE, h - y)});
    return tiles;
}

namespace {

// The sky settings and the dispatch of the skybox program over w x h; with
// palette_only it writes the sky palette alone.
void run_skybox(Context& ctx, bool palette_only, uint32_t w, uint32_t h) {
    const PT p = PT::Raytrace_Raymarch_Skybox;
    send_sun(ctx, p);
    send_sky_background(ctx, p);
    const int32_t zero[2] = {0, 0};
    set_uniform_2i(ctx, p, "pixel_offset", zero);
    set_uniform_bool(ctx, p, "palette_only", palette_only);

    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    use_program(ctx, p);
    dispatch_program(ctx, p, w, h, 1);
    gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
}

}  // namespace

void do_raymarch_skybox(Context& ctx, const Texture_Swap_Chain& target, int64_t target_slot, bool half_width) {
    Part_Zone zone("Render: Viewport Raymarch Skybox");
    Simulation_Context& sim = ctx.sim_ctx;
    const PT p = PT::Raytrace_Raymarch_Skybox;
    bind_texture(ctx, TN::Render_Sky_Palette, 0, 0);
    bind_image_chain(ctx, target, 0, target_slot);
    bind_image(ctx, TN::Render_Sky_Palette, 1, 0);

    set_uniforms_raymarch(ctx, p, sim.uniforms_raymarch);
    set_uniforms_gradients(ctx, p, sim.uniforms_gradients);
    set_uniforms_colliders(ctx, p, sim.collision_uniforms);
    set_uniform_1f(ctx, p, "time_in_seconds", float(sim.simulation_time));
    set_uniform_bool(ctx, p, "render_volume", render_volume_flag(ctx));
    const uint32_t w = render_extent(ctx, 0);
    run_skybox(ctx, false, half_width ? w >> 1 : w, render_extent(ctx, 1));
}

void do_sky_palette(Context& ctx) {
    const Texture_Swap_Chain& palette = ctx.textures[size_t(TN::Render_Sky_Palette)];
    if (!ctx.shading_ctx.has_skybox) {
        clear_texture_chain(palette, 0);
        return;
    }
    Part_Zone zone("Render: Sky Palette");
    // The palette stands in for the background, which this pass leaves alone.
    bind_image(ctx, TN::Render_Sky_Palette, 0, 0);
    bind_image(ctx, TN::Render_Sky_Palette, 1, 0);
    run_skybox(ctx, true, palette.w, palette.h);
}

void do_raymarch_ground(Context& ctx, const Texture_Swap_Chain& target, int64_t target_read_slot,
                        int64_t target_write_slot, bool half_width, int32_t shadow_pass) {
    Part_Zone pass("Render: Raymarch Ground Pass");
    Simulation_Context& sim = ctx.sim_ctx;
    Shading_Context& sh = ctx.shading_ctx;
    const PT p = PT::Raytrace_Raymarch_Ground;
    const Ground_Data& g = sh.ground_data;
    const uint32_t w = half_width ? render_extent(ctx, 0) >> 1 : render_extent(ctx, 0), h = render_extent(ctx, 1);

    auto bind_all = [&] {
        bind_texture(ctx, upscaled(ctx) ? TN::Advection_Upscaled : TN::Advection, 0, 1);
        bind_texture(ctx, TN::Mip0, 1, 0);
        bind_texture(ctx, TN::Mip1, 2, 0);
        bind_texture_chain(ctx, target, 3, target_read_slot);
        bind_texture(ctx, TN::Render_Sky_Palette, 4, 0);
        bind_texture(ctx, TN::Mip0_Ext, 5, 0);
        bind_image_chain(ctx, target, 0, target_write_slot);
    };
    auto send_camera = [&] {
        set_uniforms_raymarch(ctx, p, sim.uniforms_raymarch);
        set_uniforms_gradients(ctx, p, sim.uniforms_gradients);
        set_uniforms_colliders(ctx, p, sim.collision_uniforms);
        float cam[3], counter[3];
        for (int i = 0; i < 3; i++) {
            cam[i] = sim.uniforms_raymarch.cam_pos[i] + sim.bounds_offset[i] / sim.voxel_size;
            counter[i] = -sim.bounds_offset[i] / sim.voxel_size;
        }
        set_uniform_3f(ctx, p, "cam_pos", cam);
        set_uniform_3f(ctx, p, "light_counter_offset", counter);
    };
    auto send_shadowing = [&] {
        set_uniform_1f(ctx, p, "shadowing_intensity", sh.shadowing_intensity);
        set_uniform_1f(ctx, p, "shapes_shadowing_intensity",
                       sim.capture_data.shapes_cast_shadows ? sh.shapes_shadowing_intensity : 0.0f);
    };
    // What every pass reads of the ground (a program specialized for one
    // pass holds only what it reads: each is sent all of it).
    auto send_ground = [&] {
        set_uniform_1f(ctx, p, "ground_distance", g.ground_distance / sim.voxel_size);
        set_uniform_1f(ctx, p, "ground_scale", g.ground_scale * sim.voxel_size);
        set_uniform_3f(ctx, p, "ground_grid_color", g.ground_grid_color);
        set_uniform_3f(ctx, p, "ground_primary", g.ground_primary);
        set_uniform_3f(ctx, p, "ground_secondary", g.ground_secondary);
        set_uniform_3f(ctx, p, "ground_axis_x", g.ground_axis_x);
        set_uniform_3f(ctx, p, "ground_axis_y", g.ground_axis_y);
        set_uniform_3f(ctx, p, "ground_major_grid", g.ground_major_grid);
        set_uniform_3f(ctx, p, "ground_minor_grid", g.ground_minor_grid);
        set_uniform_1f(ctx, p, "ground_axis_thickness", g.ground_axis_thickness);
        set_uniform_1f(ctx, p, "ground_major_thickness", g.ground_major_thickness);
        set_uniform_1f(ctx, p, "ground_minor_thickness", g.ground_minor_thickness);
        set_uniform_1f(ctx, p, "ground_grid_smoothing", g.ground_grid_smoothing);
        set_uniform_1f(ctx, p, "ground_shadow", sim.unlit_mode ? 0.0f : g.ground_shadow);
        set_uniform_1i(ctx, p, "ground_style", int32_t(g.ground_style));
        set_uniform_1f(ctx, p, "ground_lit_radius", g.ground_lit_radius / sim.voxel_size);
        set_uniform_bool(ctx, p, "unlit", sim.unlit_mode);
        set_uniform_1i(ctx, p, "shadow_pass", shadow_pass);
        send_shadowing();
    };
    // Each pass runs the program compiled for it and the ground's style; a
    // light of no known kind takes the general one.
    auto specialize_for = [&](std::optional<int32_t> pass) {
        std::string defines;
        if (pass)
            defines = "#define GROUND_PASS " + std::to_string(*pass) + "\n#define GROUND_STYLE " +
                      std::to_string(int32_t(g.ground_style)) + "\n";
        specialize_program_keeping_uniforms(ctx, p, defines);
    };
    const int32_t zero[2] = {0, 0};
    const float black[3] = {0, 0, 0};
    auto send_sky = [&] {
        send_sun(ctx, p);
        if (sh.has_skybox) {
            send_sky_background(ctx, p);
        } else {
            set_uniform_3f(ctx, p, "background_secondary_color", black);
            set_uniform_3f(ctx, p, "background_color", black);
            set_uniform_3f(ctx, p, "background_atm_color", black);
            set_uniform_1i(ctx, p, "background_style", 0);
            for (const char* n : {"background_intensity", "background_atm_RAYLEIGH", "background_atm_MIE",
                                  "background_shade_min", "background_shade_max"})
                set_uniform_1f(ctx, p, n, 0.0f);
        }
    };
    // Where every light is of a known kind, one dispatch runs the base and
    // all light passes, with the lights' kinds compiled in. Passes that read
    // one slot and write another each lay their light over the image read,
    // not over the passes before, and a target of less than full floats
    // rounds the sum after each pass: they keep a pass each.
    std::string kinds;
    bool one_pass = program_specialization() && target_read_slot == target_write_slot &&
                    target.internal == Internal_Texture_Format::RGBA32F &&
                    sh.lights_data.size() <= GROUND_LIGHTS_IN_ONE_PASS;
    for (size_t i = 0; one_pass && i < sh.lights_data.size(); i++) {
        const std::optional<Light_Mode> mode = light_mode_of(sh.lights_data[i]);
        one_pass = mode.has_value();
        if (mode) kinds += base::format(" GROUND_LIGHT(%d, %d)", int(i), int(int32_t(*mode)));
    }
    // What every pass sends last (with `lit`, a light pass's constants) and its dispatch.
    auto run = [&](bool lit) {
        send_camera();
        send_ground();
        if (lit) {
            set_uniform_1f(ctx, p, "composite_background", 1.0f);
            set_uniform_1f(ctx, p, "sdf_alpha", 1.0f);
            set_uniform_1f(ctx, p, "show_volumetric", 1.0f);
        }
        set_uniform_2i(ctx, p, "pixel_offset", zero);
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        use_program(ctx, p);
        dispatch_program(ctx, p, w, h, 1);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    };
    if (one_pass) {
        Part_Zone base_zone("Render: Raymarch Ground");
        std::string defines = "#define GROUND_LIGHT_COUNT " + std::to_string(sh.lights_data.size()) + "\n";
        if (!kinds.empty()) defines += "#define GROUND_LIGHTS" + kinds + "\n";
        specialize_program_keeping_uniforms(
            ctx, p, defines + "#define GROUND_STYLE " + std::to_string(int32_t(g.ground_style)) + "\n");
        bind_all();
        send_sky();
        for (size_t i = 0; i < sh.lights_data.size(); i++)
            set_light_uniforms(ctx, p, sh.lights_data[i], "dir", base::format("ground_lights[%d].", int(i)), false);
        run(true);
        return;
    }
    {
        Part_Zone base_zone("Render: Raymarch Ground");
        specialize_for(GROUND_BASE_PASS);
        bind_all();
        set_uniform_1i(ctx, p, "light_mode", GROUND_BASE_PASS);
        set_uniform_bool(ctx, p, "last_pass", false);
        run(false);
    }
    for (size_t i = 0; i < sh.lights_data.size(); i++) {
        Part_Zone light_zone(base::format("Render: Raymarch Ground Light %d", int(i)).c_str());
        const std::optional<Light_Mode> mode = light_mode_of(sh.lights_data[i]);
        specialize_for(mode ? std::optional<int32_t>(int32_t(*mode)) : std::nullopt);
        bind_all();
        set_uniform_bool(ctx, p, "last_pass", i + 1 == sh.lights_data.size());
        send_sky();
        set_light_uniforms(ctx, p, sh.lights_data[i], "light_dir");
        run(true);
    }
}

}  // namespace cindrova_simulator
