// The curve generator's maths and its window.
#include "kui/curve_editor/curve_generator.h"

#include <x86intrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include "base/reflect_define.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_curve_editor {

BASE_REFLECT_ENUM(Waveform, None, Sine, Saw, Pulse)

namespace {
constexpr uint64_t PCG_MULTIPLIER = 6364136223846793005ull;
}

Pcg64::Pcg64(uint64_t seed) {
    increment = 2 * seed + 1;
    state = 0;
    next();
    state += seed;
    next();
}

uint64_t Pcg64::next() {
    const uint64_t old = state;
    state = old * PCG_MULTIPLIER + increment;
    const uint32_t r = uint32_t(old >> 59);
    const uint64_t z = (old ^ (uint64_t(r) + 5)) * 0xAEF17502108EF2D9ull;
    return (z >> r) | (z << ((64 - r) & 63));
}

double Pcg64::uniform() { return double(next() & ((uint64_t(1) << 53) - 1)) * 0x1p-53; }

namespace {

double wave(Waveform w, double phase, double frequency, double x) {
    const double t = (phase / 100 + x) * frequency;
    const double f = t - std::floor(t);
    switch (w) {
        case Waveform::None: return 0;
        case Waveform::Sine: return std::sin(2 * std::numbers::pi * f);
        case Waveform::Saw: return (1 - f) * 2 - 1;
        case Waveform::Pulse: return f < 0.5 ? -1 : 1;
    }
    return 0;
}

}  // namespace

void recalculate(const Curve_Generator_Settings& s, curve::Key_Array& keys) {
    curve::clear_keys_array(keys);
    uint64_t n = uint64_t(std::max(0.0, s.seed * 1000));
    if (n == 0) n = __rdtsc();
    Pcg64 random(n);
    const int64_t N = std::max<int64_t>(2, int64_t(std::lround(s.resolution)));
    std::set<double> used;
    for (int64_t i = 0; i < N; ++i) {
        const double x = double(i) / double(N - 1);
        const double d = random.uniform() * 100;
        if (s.drop_chance > d) continue;
        const double w1 = wave(s.waveform1, s.phase_1, s.frequency_1, x);
        const double w2 = wave(s.waveform2, s.phase_2, s.frequency_2, x);
        const double xj = (2 * random.uniform() - 1) * s.jitter_x / 100 + x;
        const double e = 2 * random.uniform() - 1;
        const double p = std::clamp(xj, 0.0, 1.0);
        if (used.count(p)) continue;
        const double v = std::clamp(((s.attenuation / 100) * (w1 * s.gain_1 / 100 + w2 * s.gain_2 / 100 +
                                                              e * s.jitter_y / 100 + s.offset / 100) +
                                     1) * 0.5,
                                    0.0, 1.0);
        used.insert(p);
        curve::add_key_to_array(keys, p, v, false);
    }
    if (keys.empty()) curve::add_key_to_array(keys, 0.5, 0, false);
}

void apply(const Curve_Generator_Settings& settings, curve::Key_Array& edited) {
    // The edited curve gets keys of its own: it frees them, the generator its own.
    curve::clear_keys_array(edited);
    for (const curve::Key* k : settings.keys) curve::append_key(edited, *k);
    curve::update_auto_tangents(edited);
}

bool curve_generator_window(kui::Context* ctx, curve::Key_Array& edited, Curve_Generator_Settings** settings_out) {
    using kui::Unit;
    namespace IB = kui::Interaction_Bit;
    const kui::Id wid = kui::get_id(ctx, "Curve Generator");
    auto found = ctx->window_state.find(wid);
    if (found == ctx->window_state.end() || !found->second->open) return false;
    const kui::Rect start{0, 0, kui::unit_to_pixels(ctx, Unit(420)), kui::unit_to_pixels(ctx, Unit(420))};
    if (!kui::begin_window(ctx, "Curve Generator", start, kui::Widget_Flag::Auto_Size)) return false;
    kui::push_size(ctx, kui::Size_Id::Spacing_X, Unit(8));
    // The generated keys are the settings' own: they are freed with the context.
    const kui::Finalizer_Func free_keys = [](kui::Context*, void* p) {
        curve::Key_Array& keys = static_cast<Curve_Generator_Settings*>(p)->keys;
        curve::clear_keys_array(keys);
        curve::delete_keys_array(keys);
    };
    auto [s, created] =
        kui::get_state_object_by_id<Curve_Generator_Settings>(ctx, kui::get_id(ctx, "#state"), free_keys);
    if (created) recalculate(*s, s->keys);
    if (settings_out) *settings_out = s;
    bool changed = false;
    const auto slider = [&](std::string_view id, double* v, double lo, double hi, double exponent,
                            std::string_view format, std::string_view unit, kui::Widget_Flags flags) {
        const kui::Interaction in =
            kui::slider(ctx, id, v, lo, hi, exponent, kui_string_conversion::runtime_format_converter(format, unit),
                        flags);
        *v = std::clamp(*v, lo, hi);
        if (in & IB::Changed) changed = true;
    };
    // Rows 400 units wide, spacing included: a 150-unit label, then the rest
    // for one control or split equally between two.
    const auto row = [&](std::string_view label, int columns) {
        const int32_t spacing = ctx->style.size(kui::Size_Id::Spacing_X);
        const int32_t rest = kui::unit_to_pixels(ctx, Unit(400)) - kui::unit_to_pixels(ctx, Unit(150)) - spacing;
        if (columns == 1)
            kui::layout_row(ctx, {Unit(150), Unit(-rest)}, {}, true);
        else
            kui::layout_row(ctx, {Unit(150), Unit(-(rest - spacing) / 2), Unit(-(rest - spacing) / 2)}, {}, true);
        kui::label_with_divider(ctx, label, {});
    };
    row("Resolution", 1);
    slider("##resolution", &s->resolution, 2, 128, 1, "%.0f", "points", 0);
    row("Seed", 1);
    slider("##seed", &s->seed, 0, 10000, 1, "%f", {}, 0);
    row("Waveform", 2);
    for (Waveform* w : {&s->waveform1, &s->waveform2})
        if (kui::dropdown_enum(ctx, w == &s->waveform1 ? "##waveform1" : "##waveform2", w, Unit(0),
                               kui::Widget_Flag::Clickable | kui::Widget_Flag::Square_Corners) &
            kui::Dropdown_Bit::Changed)
            changed = true;
    row("Frequency", 2);
    slider("##frequency_1", &s->frequency_1, 0, 100, 3, "%f", {}, 0x200);
    slider("##frequency_2", &s->frequency_2, 0, 100, 3, "%f", {}, 0x200);
    row("Phase", 2);
    slider("##phase_1", &s->phase_1, 0, 100, 1, "%f", "%", 0x200);
    slider("##phase_2", &s->phase_2, 0, 100, 1, "%f", "%", 0x200);
    row("Gain", 2);
    slider("##gain_1", &s->gain_1, 0, 100, 1, "%f", "%", 0x200);
    slider("##gain_2", &s->gain_2, 0, 100, 1, "%f", "%", 0x200);
    row("Jitter (X/Y)", 2);
    slider("##jitter_x", &s->jitter_x, 0, 100, 1, "%f", "%", 0x200);
    slider("##jitter_y", &s->jitter_y, 0, 100, 1, "%f", "%", 0x200);
    row("Drop Chance", 1);
    slider("##drop_chance", &s->drop_chance, 0, 100, 1, "%f", "%", 0);
    row("Offset", 1);
    slider("##offset", &s->offset, -100, 100, 1, "%f", "%", 0);
    row("Attenuation", 1);
    slider("##attenuation", &s->attenuation, -200, 200, 1, "%f", "%", 0);
    if (changed) {
        recalculate(*s, s->keys);
        if (s->apply_immediately) kui_curve_editor::apply(*s, edited);
    }
    kui::layout_row(ctx, {Unit(0)}, {Unit(12)}, true);
    const kui::Rect top = kui::layout_next(ctx);
    kui::draw_rect(ctx, {0, top.y + kui::unit_to_pixels(ctx, Unit(16)), 100000, 10000},
                   ctx->style.color(kui::Color_Id::Background2));
    kui::layout_next(ctx);
    kui::layout_row(ctx, {Unit(0), Unit(86), Unit(86)}, {Unit(30)}, true);
    if (kui::checkbox(ctx, "Apply Immediately", &s->apply_immediately, {}, {}, 0) & IB::Changed)
        if (s->apply_immediately) kui_curve_editor::apply(*s, edited);
    if (ctx->hover_id == ctx->last_id)
        kui::tooltip(ctx, "If enabled the curve is applied in place immediately without \"Apply\" having to be pressed.",
                     {}, false, false);
    kui::push_color(ctx, kui::Color_Id::Widget, {0, 0, 0, 0});
    const bool reset = kui::button(ctx, "Reset", {}, 0x8000) & IB::Pressed;
    kui::draw_rect_rounded_outline(ctx, ctx->last_rect, ctx->style.color(kui::Color_Id::Dimmer),
                                   ctx->style.size(kui::Size_Id::Corner_Radius), kui_renderer::All_Corners);
    kui::pop_color(ctx);
    if (reset) {
        curve::Key_Array keys = std::move(s->keys);
        curve::clear_keys_array(keys);
        curve::delete_keys_array(keys);
        *s = Curve_Generator_Settings{};
        recalculate(*s, s->keys);
    }
    kui::push_color(ctx, kui::Color_Id::Widget, ctx->style.color(kui::Color_Id::Accent));
    const bool applied = kui::accent_button(ctx, "Apply", {}, 0x8000) & IB::Pressed;
    kui::pop_color(ctx);
    if (applied) {
        kui_curve_editor::apply(*s, edited);
        found->second->open = false;
    }
    kui::pop_size(ctx);
    kui::end_window(ctx);
    return !applied;
}

}  // namespace kui_curve_editor
