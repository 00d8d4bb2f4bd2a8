// The colour-ramp preview of the parameter panels and the gradient editor's
// application services.
#include "cindrova2/ui/ui_color_ramp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/project/project.h"
#include "kui/color_gradient/main.h"
#include "kui/draw.h"
#include "kui/kui.h"
#include "kui/layout.h"

namespace cindrova2 {

namespace {

uint8_t to_byte(double c) { return uint8_t(std::clamp(std::trunc(c * 255), 0.0, 255.0)); }

kui_renderer::Image ramp_image(std::array<uint8_t, 512 * 4>& pixels) {
    return {512, 1, kui_renderer::Channel_Kind::RGBA, std::span<uint8_t>(pixels)};
}

void checkerboard(kui::Context* ctx, const kui::Rect& R) {
    kui::push_clip_rect(ctx, {R.x + 1, R.y, R.w - 2, R.h}, true, 0);
    kui::draw_rect(ctx, R, {0xcc, 0xcc, 0xcc, 255});
    const int32_t s = std::max(1, R.h / 3);
    for (int32_t k = 0; R.y + k * s < R.y + R.h; ++k) {
        for (int32_t x = R.x + (k % 2 ? s : 0); x < R.x + R.w; x += 2 * s) {
            const int32_t w = std::min(s, R.x + R.w - x), h = std::min(s, R.y + R.h - (R.y + k * s));
            if (!kui::draw_rect(ctx, {x, R.y + k * s, w, h}, {0x80, 0x80, 0x80, 255})) break;
        }
    }
    kui::pop_clip_rect(ctx);
}

color_gradient::Color_Gradient gradient(color_gradient::Color_Space space,
                                        std::initializer_list<std::pair<double, std::array<double, 3>>> keys) {
    color_gradient::Color_Gradient g;
    g.color_space = space;
    for (const auto& [position, rgb] : keys) g.keys.push_back({{rgb[0], rgb[1], rgb[2], 1}, position});
    return g;
}

std::string last_gradient_directory(bool image) {
    const auto type = image ? Last_Directory_Type::Color_Gradient_Image : Last_Directory_Type::Color_Gradient;
    return app().preferences.last_directories[size_t(type)];
}

void set_last_gradient_directory(bool image, std::string_view path) {
    set_last_directory(image ? Last_Directory_Type::Color_Gradient_Image : Last_Directory_Type::Color_Gradient, path);
}

}  // namespace

std::array<double, 3> color_ramp_value(const std::array<double, 3>& a, const std::array<double, 3>& b,
                                       const std::array<double, 3>& exponents, double t) {
    std::array<double, 3> v{};
    for (size_t c = 0; c < 3; ++c) {
        const double p = std::pow(t, exponents[c]);
        v[c] = (1 - p) * a[c] + p * b[c];
    }
    return v;
}

std::array<uint8_t, 512 * 4> color_ramp_pixels(const std::array<double, 3>& a, const std::array<double, 3>& b,
                                               const std::array<double, 3>& exponents) {
    std::array<uint8_t, 512 * 4> pixels{};
    for (size_t i = 0; i < 512; ++i) {
        const std::array<double, 3> v = color_ramp_value(a, b, exponents, double(i) / 512);
        for (size_t c = 0; c < 3; ++c) pixels[i * 4 + c] = to_byte(v[c]);
        pixels[i * 4 + 3] = 255;
    }
    return pixels;
}

Color_Ramp_State* color_ramp_state(kui::Context* ctx, std::string_view label) {
    kui::push_id_label(ctx, label);
    const kui::Id id = kui::get_id(ctx, "##color_ramp_ctx");
    kui::pop_id(ctx);
    return static_cast<Color_Ramp_State*>(kui::state_object_pointer(ctx, id));
}

void color_ramp_widget(kui::Context* ctx, std::string_view label, const std::array<double, 3>& color_a,
                       const std::array<double, 3>& color_b, const std::array<double, 3>& exponents) {
    kui::push_id_label(ctx, label);
    kui_renderer::Renderer& r = ctx->renderer;
    auto [state, created] = kui::get_state_object_by_id<Color_Ramp_State>(ctx, kui::get_id(ctx, "##color_ramp_ctx"));
    if (created) {
        std::array<uint8_t, 512 * 4> pixels = color_ramp_pixels(color_a, color_b, exponents);
        if (r.backend) {
            const kui_renderer::Texture_Created made =
                r.backend->texture_create(r.ctx, ramp_image(pixels), kui_renderer::Texture_Filter::NEAREST,
                                          kui_renderer::Texture_Wrap::CLAMP, "UI: Color Ramp", CINDROVA_HERE);
            state->texture = made.ok ? made.texture : nullptr;
        }
        state->uploads = 1;
        state->color_a = color_a;
        state->color_b = color_b;
        state->exponents = exponents;
        kui::register_finalizer(
            ctx,
            [](kui::Context* c, void* p) {
                auto* s = static_cast<Color_Ramp_State*>(p);
                if (s->texture && c->renderer.backend)
                    c->renderer.backend->texture_destroy(c->renderer.ctx, s->texture);
                s->texture = nullptr;
            },
            state, false);
    }
    const bool changed = state->color_a != color_a || state->color_b != color_b || state->exponents != exponents;
    const kui::Rect row = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, {row.x, row.y, row.w, 2 * row.h});
    const kui::Rect A = kui::layout_next(ctx);
    const kui::Rect R{A.x, A.y, A.w, A.h / 2};
    checkerboard(ctx, R);
    kui::push_clip_rect(ctx, R, true, 0);
    kui_renderer::Texture_Id texture_id = 0;
    if (r.backend && state->texture) texture_id = r.backend->texture_reference(r.ctx, state->texture).id;
    kui_renderer::add_rect_textured(&r, texture_id, {float(R.x), float(R.y)}, {float(R.w), float(R.h)}, {0, 0}, {1, 1},
                                    {0xff, 0xff, 0xff, 0xff});
    kui::pop_clip_rect(ctx);
    if (changed) {
        std::array<uint8_t, 512 * 4> pixels = color_ramp_pixels(color_a, color_b, exponents);
        if (r.backend && state->texture) r.backend->texture_update(r.ctx, state->texture, ramp_image(pixels));
        state->uploads += 1;
        state->color_a = color_a;
        state->color_b = color_b;
        state->exponents = exponents;
    }
    kui::pop_id(ctx);
}

std::span<const color_gradient::Color_Gradient> factory_gradient_presets() {
    using color_gradient::Color_Space;
    static const std::vector<color_gradient::Color_Gradient> presets = [] {
        std::vector<color_gradient::Color_Gradient> list;
        // Fire: black body from embers to white heat.
        list.push_back(gradient(
            Color_Space::sRGB,
            {{0, {0, 0, 0}}, {0.3, {0.5, 0.03, 0}}, {0.6, {1, 0.35, 0.02}}, {0.85, {1, 0.8, 0.3}}, {1, {1, 1, 0.9}}}));
        // Blue flame.
        list.push_back(gradient(Color_Space::sRGB,
                                {{0, {0, 0, 0}}, {0.4, {0.05, 0.1, 0.6}}, {0.75, {0.3, 0.6, 1}}, {1, {0.9, 0.95, 1}}}));
        // Toxic green.
        list.push_back(gradient(Color_Space::sRGB, {{0, {0, 0, 0}}, {0.5, {0.1, 0.6, 0.05}}, {1, {0.85, 1, 0.4}}}));
        // Smoke: dark to light grey.
        list.push_back(gradient(Color_Space::sRGB, {{0, {0.05, 0.05, 0.05}}, {1, {0.8, 0.8, 0.8}}}));
        // Magic: purple through pink to white.
        list.push_back(gradient(Color_Space::OKLab, {{0, {0.1, 0, 0.2}}, {0.5, {0.8, 0.2, 0.7}}, {1, {1, 0.9, 1}}}));
        // Sunset.
        list.push_back(
            gradient(Color_Space::OKLab,
                     {{0, {0.2, 0.05, 0.3}}, {0.4, {0.9, 0.3, 0.2}}, {0.7, {1, 0.65, 0.2}}, {1, {1, 0.95, 0.6}}}));
        // Ice.
        list.push_back(gradient(Color_Space::sRGB, {{0, {0, 0.05, 0.15}}, {0.6, {0.4, 0.75, 0.9}}, {1, {1, 1, 1}}}));
        // Spectrum: red through green to blue, blended in HSV.
        list.push_back(gradient(Color_Space::HSV, {{0, {1, 0, 0}}, {0.5, {0, 1, 0}}, {1, {0, 0, 1}}}));
        return list;
    }();
    return presets;
}

void init_gradient_services() {
    kui_color_gradient::Gradient_Services& s = kui_color_gradient::gradient_services();
    s.user_presets = &app().config.store->gradient_presets;
    s.picker = &*app().window.color_presets;
    s.factory_presets = factory_gradient_presets();
    s.last_directory = &last_gradient_directory;
    s.set_last_directory = &set_last_gradient_directory;
}

}  // namespace cindrova2
