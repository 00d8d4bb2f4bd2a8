#include "cindrova2/simulator/simulator_run_raymarch.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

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

// The most texels a side of a light's ground map; an area larger at two
// voxels a texel is marched from every pixel.
constexpr float GROUND_MAP_MOST_TEXELS = 2048.0f;

// Where a light's rays from the ground's plane (z = plane, box coordinates)
// cross the volume's box of `extent`: the rectangle of the plane holding
// them, in texels of `spacing` voxels with two texels of margin or more, whose rays
// outside it miss the box. Directional and ambient lights cast the box
// along their way; point and spot lights from their position, bounded only
// where the light stands above the box. None where the area is unbounded or
// too large, or where the plane lies above the box.
struct Ground_Map_Area {
    float origin[2] = {0, 0};
    float spacing = 1;
    uint32_t size[2] = {0, 0};
};

std::optional<Ground_Map_Area> ground_map_area(const Light_Data& light, const float light_box_position[3],
                                               const float extent[3], float plane) {
    if (!(plane < extent[2] - 1e-3f)) return std::nullopt;
    float lo[2] = {1e30f, 1e30f}, hi[2] = {-1e30f, -1e30f};
    auto add = [&](float x, float y) {
        lo[0] = std::min(lo[0], x), lo[1] = std::min(lo[1], y);
        hi[0] = std::max(hi[0], x), hi[1] = std::max(hi[1], y);
    };
    // The corners of the part of the box above the plane.
    auto corner = [&](int k, float c[3]) {
        c[0] = k & 1 ? extent[0] : 0.0f;
        c[1] = k & 2 ? extent[1] : 0.0f;
        c[2] = std::max(k & 4 ? extent[2] : 0.0f, plane);
    };
    float c[3];
    if (light.tag == 2 || light.tag == 3) {
        float l[3] = {0, 0, 1};
        if (light.tag == 2) light_direction(light.directional.azimuth, light.directional.elevation, l);
        const float n = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
        if (!(n > 0.0f) || !(l[2] / n > 1e-3f)) return std::nullopt;
        for (int k = 0; k < 8; k++) {
            corner(k, c);
            const float s = (c[2] - plane) / l[2];
            add(c[0] - l[0] * s, c[1] - l[1] * s);
        }
    } else if (light.tag == 1 || light.tag == 4) {
        const float* L = light_box_position;
        if (!(L[2] > extent[2] + 1.0f)) return std::nullopt;
        for (int k = 0; k < 8; k++) {
            corner(k, c);
            const float s = (L[2] - plane) / (L[2] - c[2]);
            add(L[0] + (c[0] - L[0]) * s, L[1] + (c[1] - L[1]) * s);
        }
    } else {
        return std::nullopt;
    }
    // The texels' centres on whole voxels, where the mips' texels have
    // theirs (their linear filter bends there): straight up, the
    // transmittance is linear between them.
    Ground_Map_Area area;
    for (float spacing : {1.0f, 2.0f}) {
        const float w = (hi[0] - lo[0]) / spacing + 6.0f, h = (hi[1] - lo[1]) / spacing + 6.0f;
        if (!(w <= GROUND_MAP_MOST_TEXELS && h <= GROUND_MAP_MOST_TEXELS)) continue;
        area.spacing = spacing;
        area.origin[0] = std::floor(lo[0]) - 2.5f * spacing;
        area.origin[1] = std::floor(lo[1]) - 2.5f * spacing;
        area.size[0] = uint32_t(std::ceil(w));
        area.size[1] = uint32_t(std::ceil(h));
        return area;
    }
    return std::nullopt;
}

// The rows of an image of w x h pixels in which a camera ray (as the
// ground's pass casts it, from `cam` in box voxels) may meet the ground's
// plane at z = `plane` in front of the camera, with a margin of two rows for
// the pass's own rounding: the rows past the horizon keep their image. A
// ray's height along it is affine in the pixel's place, so a row meets the
// plane somewhere if it does at its first or its last pixel. Empty
// (first == last) where no row does.
Row_Span ground_rows(const Uniforms_Raymarch& rm, const float cam[3], double plane, uint32_t w, uint32_t h) {
    auto meets = [&](double x, double y) {
        double height = cam[2], rise = rm.cam_f[2] + rm.cam_r[2] * x + rm.cam_u[2] * y;
        if (rm.use_orthographic) {
            height += (rm.cam_r[2] * x + rm.cam_u[2] * y) * rm.orthographic_width;
            rise = rm.cam_f[2];
        }
        return rise != 0.0 && (plane - height) / rise > 0.0;
    };
    Row_Span rows{h, 0};
    const double left = 1.0 / double(w) - 1.0, right = 1.0 - 1.0 / double(w);
    for (uint32_t y = 0; y < h; y++) {
        const double ndc = (double(y) + 0.5) / double(h) * 2.0 - 1.0;
        if (!meets(left, ndc) && !meets(right, ndc)) continue;
        rows.first = std::min(rows.first, y);
        rows.last = y + 1;
    }
    if (rows.first >= rows.last) return {};
    return {rows.first > 2 ? rows.first - 2 : 0, std::min(rows.last + 2, h)};
}

// The pixels of an image of `size` (a pixel's ray through its point
// `camera_pixel_offset`) whose camera rays may cross the volume's box of
// `extent` voxels about the origin, the camera at `cam` in the same voxels:
// the box's corners projected, with a margin of two pixels. The whole image
// where a corner lies behind the camera's plane (or the camera in the box).
Raymarch_Tile box_pixels(const Uniforms_Raymarch& rm, const float extent[3], const float size[2],
                         const float camera_pixel_offset[2]) {
    const Raymarch_Tile whole{0, 0, uint32_t(std::max(size[0], 0.0f)), uint32_t(std::max(size[1], 0.0f))};
    const double width = rm.use_orthographic ? rm.orthographic_width : 1.0;
    double m[3][3];  // columns: forward, right and up as a pixel's ray takes them
    for (int k = 0; k < 3; k++) m[k][0] = rm.cam_f[k], m[k][1] = rm.cam_r[k] * width, m[k][2] = rm.cam_u[k] * width;
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    if (!(std::abs(d) > 1e-12)) return whole;
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    for (int c = 0; c < 8; c++) {
        double v[3];
        for (int k = 0; k < 3; k++) v[k] = ((c >> k) & 1 ? 0.5 : -0.5) * extent[k] - rm.cam_pos[k];
        // v = a forward + b right + e up (Cramer's rule).
        double q[3];
        for (int col = 0; col < 3; col++) {
            double r[3][3];
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++) r[i][j] = j == col ? v[i] : m[i][j];
            q[col] = det(r) / d;
        }
        double ndc[2] = {q[1], q[2]};
        if (!rm.use_orthographic) {
            if (!(q[0] > 1e-6)) return whole;
            ndc[0] /= q[0], ndc[1] /= q[0];
        }
        for (int k = 0; k < 2; k++) {
            const double pixel = (ndc[k] + 1.0) * 0.5 * size[k] - camera_pixel_offset[k];
            lo[k] = std::min(lo[k], pixel), hi[k] = std::max(hi[k], pixel);
        }
    }
    uint32_t first[2], last[2];
    for (int k = 0; k < 2; k++) {
        const double n = k == 0 ? whole.w : whole.h;
        first[k] = uint32_t(std::clamp(std::floor(lo[k]) - 2.0, 0.0, n));
        last[k] = uint32_t(std::clamp(std::ceil(hi[k]) + 3.0, 0.0, n));
    }
    if (first[0] >= last[0] || first[1] >= last[1]) return {0, 0, 0, 0};
    return {first[0], first[1], last[0] - first[0], last[1] - first[1]};
}

// The render size as 32-bit extents, negative sizes as empty.
uint32_t render_extent(const Context& ctx, int axis) {
    return uint32_t(std::clamp<int64_t>(ctx.sim_ctx.render_size[axis], 0, INT32_MAX));
}

void send_sky_background(Context& ctx, PT p) {
    const Skybox_Data& sky = ctx.shading_ctx.skybox_data;
    set_uniform_1i(ctx, p, "background_style", int32_t(sky.background_style));
    set_uniform_3f(ctx, p, "background_color", sky.background_color);
    set_uniform_3f(ctx, p, "background_atm_color", sky.background_atm_color);
    set_uniform_1f(ctx, p, "background_intensity", percent_to_fraction(sky.background_intensity));
    set_uniform_1f(ctx, p, "background_atm_RAYLEIGH", percent_to_fraction(sky.background_atm_RAYLEIGH));
    set_uniform_1f(ctx, p, "background_atm_MIE", percent_to_fraction(sky.background_atm_MIE));
    set_uniform_3f(ctx, p, "background_secondary_color", sky.background_secondary_color);
    set_uniform_1f(ctx, p, "background_shade_min", percent_to_fraction(sky.background_shade_min));
    set_uniform_1f(ctx, p, "background_shade_max", percent_to_fraction(sky.background_shade_max));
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

Raymarch_Tile volume_box_pixels(const Context& ctx, const float image_size[2], const float camera_pixel_offset[2]) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const Texture_Swap_Chain& volume = ctx.textures[size_t(upscaled(ctx) ? TN::Advection_Upscaled : TN::Advection)];
    const float scaling = sim.uniforms_raymarch.scaling > 0.0f ? sim.uniforms_raymarch.scaling : 1.0f;
    const float extent[3] = {float(volume.w) * scaling, float(volume.h) * scaling, float(volume.d) * scaling};
    return box_pixels(sim.uniforms_raymarch, extent, image_size, camera_pixel_offset);
}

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
    // Its stores of the volume's record wait for the particles' drawing that
    // read it, and its image's for the passes (its own record pass among
    // them) that read or stored the target.
    gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);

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

    uint32_t w = width_shift ? checkerboard_columns(rw) : rw, h = rh;
    if (lowres) {
        w = rw / 8;
        h = rh / 8;
    }
    use_program(ctx, p);
    // With each pixel of the image its own, the march runs over the pixels
    // whose rays can cross the volume's box; the others, whose rays miss it,
    // take the program without the march (RAYMARCH_MISS), as the march
    // leaves them.
    // (Not the particles' eighth-size pass: over so few pixels the extra
    // dispatches cost more than the pixels they leave out.)
    Raymarch_Tile box{0, 0, w, h};
    if (width_shift == 0 && !lowres && program_specialization()) {
        box = volume_box_pixels(ctx, image_size, camera_pixel_offset);
        box.x = std::min(box.x, w), box.y = std::min(box.y, h);
        box.w = std::min(box.w, w - box.x), box.h = std::min(box.h, h - box.y);
    }
    // Each pixel's dispatch writes its own translucency record alone, but the
    // programs keep the records' buffer readable: a barrier between the
    // dispatches, as between any writer and reader of it.
    auto send_group_stride = [&](const Raymarch_Tile& tile) {
        const Program_Compute& program = compute_program(ctx, p);
        const uint32_t rows = dispatch_groups(tile.h, program.local_size[1]);
        set_uniform_1i(ctx, p, "group_stride", int32_t(raymarch_group_stride(rows)));
    };
    bool first_dispatch = true;
    auto dispatch_over = [&](const Raymarch_Tile& area) {
        for (const Raymarch_Tile& tile : raymarch_tiles(area.w, area.h)) {
            const int32_t offset[2] = {int32_t(area.x + tile.x), int32_t(area.y + tile.y)};
            set_uniform_2i(ctx, p, "pixel_offset", offset);
            send_group_stride(tile);
            if (!first_dispatch) gl::glMemoryBarrier(GL_SHADER_STORAGE_BARRIER_BIT);
            first_dispatch = false;
            dispatch_program(ctx, p, tile.w, tile.h, 1);
            if (pause_between_passes(ctx)) return false;
        }
        return true;
    };
    if (box.w != w || box.h != h) {
        const std::string defines = ctx.specializations.current[size_t(p)];
        specialize_program_keeping_uniforms(ctx, p, defines + "#define RAYMARCH_MISS 1\n");
        use_program(ctx, p);
        const uint32_t below = box.y + box.h, right = box.x + box.w;
        const Raymarch_Tile around[4] = {
            {0, 0, w, box.y}, {0, below, w, h - below}, {0, box.y, box.x, box.h}, {right, box.y, w - right, box.h}};
        for (const Raymarch_Tile& area : around)
            if (area.w > 0 && area.h > 0 && !dispatch_over(area)) return;
        specialize_program_keeping_uniforms(ctx, p, defines);
        use_program(ctx, p);
        if (box.w > 0 && box.h > 0) dispatch_over(box);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT);
        return;
    }
    for (const Raymarch_Tile& tile : raymarch_tiles(w, h)) {
        const int32_t offset[2] = {int32_t(tile.x), int32_t(tile.y)};
        set_uniform_2i(ctx, p, "pixel_offset", offset);
        send_group_stride(tile);
        dispatch_program(ctx, p, tile.w, tile.h, 1);
        if (pause_between_passes(ctx)) return;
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

uint32_t raymarch_group_stride(uint32_t rows) {
    if (rows < 3) return 1;
    uint32_t stride = uint32_t(std::lround(double(rows) * 0.3819660112501051));
    while (std::gcd(stride, rows) != 1) stride++;
    return stride;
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
    // The store waits for the passes that read the target before.
    gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    run_skybox(ctx, false, half_width ? checkerboard_columns(w) : w, render_extent(ctx, 1));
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

Row_Span ground_row_span(Context& ctx) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const Ground_Data& g = ctx.shading_ctx.ground_data;
    const uint32_t h = render_extent(ctx, 1);
    if (g.ground_style == Ground_Style::None) return {0, h};
    const Texture_Swap_Chain& volume = ctx.textures[size_t(upscaled(ctx) ? TN::Advection_Upscaled : TN::Advection)];
    const float scaling = sim.uniforms_raymarch.scaling > 0.0f ? sim.uniforms_raymarch.scaling : 1.0f;
    float cam[3];
    for (int i = 0; i < 3; i++) cam[i] = sim.uniforms_raymarch.cam_pos[i] + sim.bounds_offset[i] / sim.voxel_size;
    const double plane = -0.5 * double(volume.size[2]) * scaling - g.ground_distance / sim.voxel_size;
    return ground_rows(sim.uniforms_raymarch, cam, plane, render_extent(ctx, 0), h);
}

bool do_raymarch_ground(Context& ctx, const Texture_Swap_Chain& target, int64_t target_read_slot,
                        int64_t target_write_slot, bool half_width, int32_t shadow_pass, const Ground_Under* under,
                        uint32_t below) {
    Part_Zone pass("Render: Raymarch Ground Pass");
    Simulation_Context& sim = ctx.sim_ctx;
    Shading_Context& sh = ctx.shading_ctx;
    const PT p = PT::Raytrace_Raymarch_Ground;
    const Ground_Data& g = sh.ground_data;
    const uint32_t w = half_width ? checkerboard_columns(render_extent(ctx, 0)) : render_extent(ctx, 0),
                   h = render_extent(ctx, 1);
    // Where each pixel is read and written in place, the passes run over the
    // rows that can show the ground alone; the others keep the target.
    const Row_Span rows = target_read_slot == target_write_slot ? ground_row_span(ctx) : Row_Span{0, h};
    // The single pass lays the ground under `under` where it runs over every row.
    if (!rows.every_row(h)) under = nullptr;

    // The first pass over the image reads what lies under the ground from
    // `below` where it is given; the passes of the lights after it add to the
    // target.
    auto bind_all = [&](bool first = false) {
        bind_texture(ctx, upscaled(ctx) ? TN::Advection_Upscaled : TN::Advection, 0, 1);
        bind_texture(ctx, TN::Mip0, 1, 0);
        bind_texture(ctx, TN::Mip1, 2, 0);
        if (first && below)
            bind_texture_handle(ctx, 3, below);
        else
            bind_texture_chain(ctx, target, 3, target_read_slot);
        bind_texture(ctx, TN::Render_Sky_Palette, 4, 0);
        bind_texture(ctx, TN::Mip0_Ext, 5, 0);
        bind_texture(ctx, TN::Shadow_Skip, 7, 1);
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
        set_uniform_1f(ctx, p, "shadowing_intensity", percent_to_fraction(sh.shadowing_intensity));
        set_uniform_1f(
            ctx, p, "shapes_shadowing_intensity",
            sim.capture_data.shapes_cast_shadows ? percent_to_fraction(sh.shapes_shadowing_intensity) : 0.0f);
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
        set_uniform_1f(ctx, p, "ground_shadow", sim.unlit_mode ? 0.0f : percent_to_fraction(g.ground_shadow));
        set_uniform_1i(ctx, p, "ground_style", int32_t(g.ground_style));
        set_uniform_1f(ctx, p, "ground_lit_radius", g.ground_lit_radius / sim.voxel_size);
        set_uniform_bool(ctx, p, "unlit", sim.unlit_mode);
        set_uniform_1i(ctx, p, "shadow_pass", shadow_pass);
        send_shadowing();
    };
    // Each pass runs the program compiled for it and the ground's style; a
    // light of no known kind takes the general one.
    // The sky's style as send_sky sends it, compiled into the passes that
    // fade the ground into the horizon.
    const std::string sky_style =
        "#define SKY_STYLE " + std::to_string(sh.has_skybox ? int32_t(sh.skybox_data.background_style) : 0) + "\n";
    auto specialize_for = [&](std::optional<int32_t> pass, bool mapped = false) {
        std::string defines;
        if (pass)
            defines = "#define GROUND_PASS " + std::to_string(*pass) + "\n#define GROUND_STYLE " +
                      std::to_string(int32_t(g.ground_style)) + "\n" + sky_style;
        if (pass && *pass != GROUND_BASE_PASS)
            defines += mapped ? "#define GROUND_PASS_MAPPED 1\n" : "#define GROUND_PASS_MAPPED 0\n";
        specialize_program_keeping_uniforms(ctx, p, defines);
    };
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
    // The lights' maps of the ground's transmittance, where their areas are
    // bounded: a layer each, made before the passes that read them.
    const size_t light_count = sh.lights_data.size();
    std::vector<std::optional<Ground_Map_Area>> areas(light_count);
    std::vector<float> map_area(light_count * 4, 0.0f), map_size(light_count * 4, 0.0f);
    {
        const Texture_Swap_Chain& volume = ctx.textures[size_t(upscaled(ctx) ? TN::Advection_Upscaled : TN::Advection)];
        const float scaling = sim.uniforms_raymarch.scaling > 0.0f ? sim.uniforms_raymarch.scaling : 1.0f;
        const float extent[3] = {float(volume.size[0]) * scaling, float(volume.size[1]) * scaling,
                                 float(volume.size[2]) * scaling};
        const float plane = -g.ground_distance / sim.voxel_size;
        const bool marched = !sim.unlit_mode && shadow_pass != 3 && g.ground_style != Ground_Style::None;
        uint32_t w_most = 1, h_most = 1, layers = 0;
        for (size_t i = 0; marched && i < light_count; i++) {
            const Light_Data& light = sh.lights_data[i];
            float at[3] = {0, 0, 0};
            const float* position = light.tag == 1 ? light.point.position : light.tag == 4 ? light.spot.position : at;
            for (int k = 0; k < 3; k++)
                at[k] = (position[k] + sim.zero_position_in_units[k] - sim.bounds_offset[k]) / sim.voxel_size;
            areas[i] = ground_map_area(light, at, extent, plane);
            if (!areas[i]) continue;
            w_most = std::max(w_most, areas[i]->size[0]);
            h_most = std::max(h_most, areas[i]->size[1]);
            map_area[i * 4 + 0] = areas[i]->origin[0];
            map_area[i * 4 + 1] = areas[i]->origin[1];
            map_area[i * 4 + 2] = 1.0f / areas[i]->spacing;
            map_area[i * 4 + 3] = float(layers++);
            map_size[i * 4 + 0] = float(areas[i]->size[0]);
            map_size[i * 4 + 1] = float(areas[i]->size[1]);
        }
        Context::Ground_Shadows& maps = ctx.ground_shadows;
        const uint32_t layers_most = std::max(layers, 1u);
        if (!maps.texture || maps.w < w_most || maps.h < h_most || maps.layers < layers_most) {
            if (maps.texture) gl::glDeleteTextures(1, &maps.texture);
            maps.w = std::max(maps.w, w_most), maps.h = std::max(maps.h, h_most);
            maps.layers = std::max(maps.layers, layers_most);
            gl::glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &maps.texture);
            gl::glTextureStorage3D(maps.texture, 1, GL_RG32F, GLsizei(maps.w), GLsizei(maps.h), GLsizei(maps.layers));
            gl::glTextureParameteri(maps.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl::glTextureParameteri(maps.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            gl::glTextureParameteri(maps.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            gl::glTextureParameteri(maps.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        if (!maps.light_colors || maps.lights < light_count) {
            if (maps.light_colors) gl::glDeleteBuffers(1, &maps.light_colors);
            maps.lights = uint32_t(std::max(light_count, GROUND_LIGHTS_IN_ONE_PASS));
            maps.light_colors = create_storage_buffer(int64_t(maps.lights) * 32);
        }
        gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, maps.light_colors);
        gl::glBindBufferBase(GL_UNIFORM_BUFFER, 2, maps.light_colors);
        if (layers > 0) {
            Part_Zone maps_zone("Render: Ground Shadow Maps");
            // The skip map made with this volume's lighting lets the maps'
            // marches step over the empty space (it is kept per block of the
            // grid, not of the upscaled volume).
            const bool skip = !upscaled(ctx) && ctx.skip_map_generation == ctx.volume_generation;
            for (size_t i = 0; i < light_count; i++) {
                if (!areas[i]) continue;
                const Light_Data& light = sh.lights_data[i];
                const std::string defines = "#define GROUND_SHADOW_MAP 1\n#define GROUND_PASS " +
                                            std::to_string(int32_t(*light_mode_of(light))) +
                                            "\n#define GROUND_MAP_SKIP " + (skip ? "1" : "0") + "\n";
                specialize_program_keeping_uniforms(ctx, p, program_specialization() ? defines : std::string());
                bind_all();
                gl::glBindImageTexture(1, maps.texture, 0, GL_TRUE, 0, GL_WRITE_ONLY, GL_RG32F);
                send_camera();
                send_ground();
                set_uniform_1f(ctx, p, "show_volumetric", 1.0f);
                set_uniform_bool(ctx, p, "shadow_map_pass", true);
                set_uniform_bool(ctx, p, "ground_map_skip", skip);
                set_light_uniforms(ctx, p, light, "light_dir");
                set_uniform_4f(ctx, p, "ground_map_pass_area", &map_area[i * 4]);
                set_uniform_2f(ctx, p, "ground_map_pass_size", &map_size[i * 4]);
                set_uniform_1i(ctx, p, "ground_light_slot", int32_t(i));
                use_program(ctx, p);
                // The general program reaches the target's store and fetch
                // in each light's map pass too.
                gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT |
                                    GL_SHADER_STORAGE_BARRIER_BIT);
                dispatch_program(ctx, p, areas[i]->size[0], areas[i]->size[1], 1);
                set_uniform_bool(ctx, p, "shadow_map_pass", false);
            }
            gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_UNIFORM_BARRIER_BIT);
        }
        bind_texture_handle(ctx, 6, maps.texture);
    }
    // A light pass's map, or none (a negative layer).
    auto send_pass_map = [&](size_t i) {
        const float none[4] = {0, 0, 0, -1};
        set_uniform_4f(ctx, p, "ground_map_pass_area", areas[i] ? &map_area[i * 4] : none);
        set_uniform_2f(ctx, p, "ground_map_pass_size", &map_size[i * 4]);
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
        if (mode) kinds += base::format(" GROUND_LIGHT(%d, %d, %d)", int(i), int(int32_t(*mode)), areas[i] ? 1 : 0);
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
        const int32_t offset[2] = {0, int32_t(rows.first)};
        set_uniform_2i(ctx, p, "pixel_offset", offset);
        // After the shadow maps and the pass before: the general program
        // stores into the maps' buffer and the target in every pass.
        gl::glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT);
        use_program(ctx, p);
        if (rows.last > rows.first) dispatch_program(ctx, p, w, rows.last - rows.first, 1);
        // The shapes' march stores into the target next.
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
    };
    if (one_pass) {
        Part_Zone base_zone("Render: Raymarch Ground");
        std::string defines = "#define GROUND_LIGHT_COUNT " + std::to_string(sh.lights_data.size()) + "\n";
        if (!kinds.empty()) defines += "#define GROUND_LIGHTS" + kinds + "\n";
        if (under) defines += "#define GROUND_UNDER 1\n";
        specialize_program_keeping_uniforms(
            ctx, p, defines + "#define GROUND_STYLE " + std::to_string(int32_t(g.ground_style)) + "\n" + sky_style);
        bind_all(true);
        if (under) {
            bind_texture_chain(ctx, *under->chain, 8, under->slot);
            bind_image_chain(ctx, *under->chain, 0, under->slot);
        }
        send_sky();
        for (size_t i = 0; i < sh.lights_data.size(); i++)
            set_light_uniforms(ctx, p, sh.lights_data[i], "dir", base::format("ground_lights[%d].", int(i)), false);
        if (light_count > 0) {
            set_uniform_4f_array(ctx, p, "ground_map_area[0]", int(light_count), map_area.data());
            set_uniform_4f_array(ctx, p, "ground_map_size[0]", int(light_count), map_size.data());
        }
        run(true);
        return under != nullptr;
    }
    {
        Part_Zone base_zone("Render: Raymarch Ground");
        specialize_for(GROUND_BASE_PASS);
        bind_all(true);
        set_uniform_1i(ctx, p, "light_mode", GROUND_BASE_PASS);
        set_uniform_bool(ctx, p, "last_pass", false);
        run(false);
    }
    for (size_t i = 0; i < sh.lights_data.size(); i++) {
        Part_Zone light_zone(base::format("Render: Raymarch Ground Light %d", int(i)).c_str());
        const std::optional<Light_Mode> mode = light_mode_of(sh.lights_data[i]);
        specialize_for(mode ? std::optional<int32_t>(int32_t(*mode)) : std::nullopt, areas[i].has_value());
        bind_all();
        set_uniform_bool(ctx, p, "last_pass", i + 1 == sh.lights_data.size());
        send_sky();
        set_light_uniforms(ctx, p, sh.lights_data[i], "light_dir");
        send_pass_map(i);
        run(true);
    }
    return false;
}

}  // namespace cindrova_simulator
