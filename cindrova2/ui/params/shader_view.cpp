#include "cindrova2/ui/params/shader_view.h"

#include <algorithm>
#include <cmath>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_shape_noise.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator/uniforms.h"
#include "kui/draw.h"
#include "kui/layout.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;

namespace {

struct Shader_View_State {
    cs::Texture_Swap_Chain texture;
    int32_t width = 0, height = 0;
};

void release(kui::Context*, void* udata) {
    auto* s = static_cast<Shader_View_State*>(udata);
    if (s->texture.current_handle) cs::delete_texture_chain(s->texture);
    s->texture = {};
}

}  // namespace

void shader_view_widget(kui::Context* ctx, std::string_view id, int32_t width, int32_t height, cs::Program_Type program,
                        cs::Context* sim, double time, const std::array<double, 10>& parameters) {
    kui::push_id_label(ctx, id);
    width = std::max(width, 1);
    height = std::max(height, 1);
    const double scale = ctx->style.scale > 0 ? ctx->style.scale : 1.0;
    const kui::Rect cell = kui::layout_next(ctx);
    // The view is as large as asked, wherever the cell puts it; it is the
    // layout's last rectangle, as any widget's.
    kui::layout_push_rect(ctx, {cell.x, cell.y, std::max(1, int32_t(std::lround(width * scale))),
                                std::max(1, int32_t(std::lround(height * scale)))});
    const kui::Rect r = kui::layout_next(ctx);
    // The checkerboard the picture lies on.
    kui::push_clip_rect(ctx, {r.x + 1, r.y, std::max(0, r.w - 2), r.h}, true, 0);
    if (kui::draw_rect(ctx, r, {204, 204, 204, 255})) {
        const int32_t side = std::max(1, r.h / 3);
        for (int32_t row = 0; row * side < r.h; row++)
            for (int32_t x = r.x + (row % 2) * side; x < r.x + r.w; x += 2 * side)
                kui::draw_rect(ctx, {x, r.y + row * side, side, side}, {128, 128, 128, 255});
    }
    kui::pop_clip_rect(ctx);
    Shader_View_State* s =
        sim ? kui::get_state_object_by_id<Shader_View_State>(ctx, kui::get_id(ctx, "#shader_view"), &release).first
            : nullptr;
    if (s && (s->width != width || s->height != height || !s->texture.current_handle)) {
        if (s->texture.current_handle) cs::delete_texture_chain(s->texture);
        s->texture =
            cs::make_texture_chain(cs::Texture_Name::External, cs::Internal_Texture_Format::RGBA8, uint32_t(width),
                                   uint32_t(height), 0, true, cs::Texture_Addressing_Mode::Clamp, false, 1);
        s->width = width;
        s->height = height;
    }
    kui_renderer::Renderer& rr = ctx->renderer;
    if (s && s->texture.current_handle && rr.backend && rr.backend->texture_link) {
        const kui_renderer::Texture_Ref ref = rr.backend->texture_link(rr.ctx, s->texture.current_handle);
        // The picture covers the whole view, its outer columns included.
        kui::push_clip_rect(ctx, r, true, 0);
        if (ref.ok) kui::draw_texture(ctx, r, ref.id, {0, 1}, {1, 0}, {255, 255, 255, 255});
        kui::pop_clip_rect(ctx);
        // The picture of this frame, ready before the interface samples it.
        cs::bind_texture_chain(*sim, sim->textures[size_t(cs::Texture_Name::Curve_Array_Texture)], 0, 0);
        cs::bind_image_chain(*sim, s->texture, 0, 0);
        cs::use_program(*sim, program);
        cs::set_uniform_1f(*sim, program, "time_in_seconds", float(time));
        cs::set_uniform_1i(*sim, program, "width", width);
        cs::set_uniform_1i(*sim, program, "height", height);
        for (int i = 0; i < 10; i++)
            cs::set_uniform_1f(*sim, program, base::format("p%d", i), float(parameters[size_t(i)]));
        cs::dispatch_program(*sim, program, uint32_t(width), uint32_t(height), 1);
        gl::glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
        cs::forget_bound_textures(*sim);
    }
    kui::pop_id(ctx);
}

namespace {

// The seed as the noise programs take it: its integer part mixed into 16 bits.
double noise_seed_hash(double seed) {
    const uint32_t s = uint32_t(int64_t(std::trunc(seed)));
    return double((s * 1622647863u) >> 16);
}

}  // namespace

std::array<double, 10> volume_noise_parameters(const nodes::Node_Volume_Modulation& m, int index) {
    return {noise_seed_hash(double(m.noise_seed)),
            double(m.noise_octaves),
            m.noise_lacunarity,
            m.noise_gain,
            1.0,
            0.0,
            m.noise_speed,
            m.noise_size,
            double(index),
            0.0};
}

std::array<double, 10> shape_noise_parameters(const nodes::Node_Shape_Noise& n) {
    return {noise_seed_hash(n.seed), double(n.octaves), n.lacunarity, n.gain, n.amplitude, n.bias,
            n.animation_speed,       n.scale,           0.0,          1.0};
}

std::array<double, 10> force_noise_parameters(const nodes::Node_Force_Noise& n) {
    return {noise_seed_hash(n.seed),
            double(n.octaves),
            n.lacunarity,
            n.gain,
            n.amplitude,
            n.bias[0],
            n.bias[1],
            n.bias[2],
            n.animation_speed,
            n.scale};
}

double noise_preview_time(double seconds) {
    const double a = std::fabs(seconds);
    double m = a - std::round(a / 1000) * 1000;
    if (m < 0) m += 1000;
    return seconds < 0 ? -m : m;
}

}  // namespace cindrova2
