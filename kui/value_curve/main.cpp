// The value curve widget and the axis ticks of curve areas.
#include "kui/value_curve/main.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/style.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_value_curve {

namespace {

namespace IB = kui::Interaction_Bit;
using kui::Rect;
using kui::Unit;

uint64_t curve_hash(const Values& xs, const Values& ys, Curve_Interpolation interpolation) {
    uint64_t h = 0xcbf29ce484222325ull;
    const auto feed = [&](const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            h ^= bytes[i];
            h *= 0x100000001b3ull;
        }
    };
    const uint8_t mode = uint8_t(interpolation);
    feed(&mode, 1);
    feed(xs.data(), xs.size() * sizeof(double));
    feed(ys.data(), ys.size() * sizeof(double));
    return h;
}

bool inside(const Rect& r, const std::array<int32_t, 2>& p) {
    return p[0] >= r.x && p[0] < r.x + r.w && p[1] >= r.y && p[1] < r.y + r.h;
}

Rect intersect(const Rect& a, const Rect& b) {
    const int32_t x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int32_t x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

}  // namespace

void reset_points(Values* xs, Values* ys) {
    xs->assign({0.0, 1.0});
    ys->assign({0.0, 1.0});
}

void update_curve_values(Value_Curve_State* state, const Values& xs, const Values& ys,
                         Curve_Interpolation interpolation) {
    const size_t n = std::min(xs.size(), ys.size());
    if (n == 0) return;
    std::vector<std::pair<double, double>> p(n);
    for (size_t i = 0; i < n; ++i) p[i] = {xs[i], ys[i]};
    std::stable_sort(p.begin(), p.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    constexpr int64_t M = int64_t(SAMPLE_COUNT) - 1;
    const int64_t first = int64_t(std::floor(M * p.front().first));
    const int64_t last = int64_t(std::ceil(M * p.back().first));
    std::array<double, SAMPLE_COUNT> value{};
    for (int64_t j = 0; j <= M; ++j) {
        if (j <= first) value[size_t(j)] = p.front().second;
        if (j >= last) value[size_t(j)] = p.back().second;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        const double x0 = p[i].first, x1 = p[i + 1].first;
        const double p1 = p[i].second, p2 = p[i + 1].second;
        const double p0 = i > 0 ? p[i - 1].second : p1;
        const double p3 = i + 2 < n ? p[i + 2].second : p2;
        const int64_t lo = std::max(int64_t(std::ceil(M * x0)), first + 1);
        const int64_t hi = std::min(last - 1, int64_t(std::floor(M * x1)));
        for (int64_t j = lo; j <= hi; ++j) {
            const double u = double(j) / M;
            const double w = x1 > x0 ? (u - x0) / (x1 - x0) : 0.0;
            double v = 0;
            switch (interpolation) {
            case Curve_Interpolation::Constant: v = p1; break;
            case Curve_Interpolation::Linear: v = p1 * (1 - w) + p2 * w; break;
            case Curve_Interpolation::Cosine: {
                const double b = (1 - std::cos(std::numbers::pi * w)) / 2;
                v = p1 * (1 - b) + p2 * b;
                break;
            }
            case Curve_Interpolation::Cubic:
                v = p1 + 0.5 * (p2 - p0) * w + (p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3) * w * w +
                    (1.5 * p1 - 0.5 * p0 - 1.5 * p2 + 0.5 * p3) * w * w * w;
                break;
            }
            value[size_t(j)] = v;
        }
    }
    for (int64_t j = 0; j <= M; ++j) state->samples[size_t(j)] = {2.0 * double(j) / M - 1, 2 * value[size_t(j)] - 1};
}

Value_Curve_State* value_curve_state(kui::Context* ctx, std::string_view label) {
    kui::push_id_label(ctx, label);
    const kui::Id id = kui::get_id(ctx, "##value_curve_ctx");
    kui::pop_id(ctx);
    return static_cast<Value_Curve_State*>(kui::state_object_pointer(ctx, id));
}

void value_curve(kui::Context* ctx, std::string_view label, Values* xs, Values* ys, Curve_Interpolation interpolation) {
    kui::Io& io = ctx->io;
    const kui::Style& style = ctx->style;
    const Rect r = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, {r.x, r.y, r.w, 4 * r.h});
    kui::push_id_label(ctx, label);
    if (xs->empty()) {
        ys->clear();
        reset_points(xs, ys);
    }
    ys->resize(xs->size(), 0.0);
    auto [state, created] = kui::get_state_object_by_id<Value_Curve_State>(ctx, kui::get_id(ctx, "##value_curve_ctx"));
    if (created) {
        state->hash = curve_hash(*xs, *ys, interpolation);
        update_curve_values(state, *xs, *ys, interpolation);
    }
    if (state->selected >= int64_t(ys->size())) state->selected = -1;
    kui::line_graph_2d(ctx, std::span<const std::pair<double, double>>(state->samples), {0, 0});
    const Rect A = ctx->last_rect.w > 0 ? ctx->last_rect : Rect{r.x, r.y, r.w, 4 * r.h};
    if (io.mouse_pressed != 0) {
        const Rect* clip = kui::current_clip(ctx);
        const bool over = ctx->hover_window && ctx->hover_window == kui::current_window(ctx) &&
                          inside(A, io.mouse_pos) && (!clip || inside(*clip, io.mouse_pos));
        if (!over) state->selected = -1;
    }
    // A press on empty curve area adds a point and drags it on.
    const kui::Id box = kui::get_id(ctx, "curve_box");
    const kui::Interaction in = kui::widget_interaction(ctx, box, A, 0);
    char name[40];
    if (ctx->active_id == box && io.mouse_pressed == kui::bit(kui::Mouse_Button::Left) && A.w > 0 && A.h > 0) {
        xs->push_back(double(io.mouse_pos[0] - A.x) / A.w);
        ys->push_back(1 - double(io.mouse_pos[1] - A.y) / A.h);
        state->selected = int64_t(xs->size()) - 1;
        std::snprintf(name, sizeof name, "curve_handle%lld", static_cast<long long>(state->selected));
        ctx->active_id = kui::get_id(ctx, name);
        ctx->updated_active = true;
    }
    if (in & IB::Right_Clicked) kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#curve_context_menu"));
    if (kui::begin_popup_window(ctx, "#curve_context_menu")) {
        if (kui::button_with_detail(ctx, "Reset", {}, {}, 0x8200) & IB::Pressed) {
            xs->clear();
            ys->clear();
            reset_points(xs, ys);
        }
        if (kui::button_with_detail(ctx, "Flip Horizontally", {}, {}, 0x8200) & IB::Pressed)
            for (double& x : *xs) x = 1 - x;
        if (kui::button_with_detail(ctx, "Flip Vertically", {}, {}, 0x8200) & IB::Pressed)
            for (double& y : *ys) y = 1 - y;
        kui::end_popup(ctx);
    }
    // The points.
    const int32_t H = style.size(kui::Size_Id::Height);
    const int32_t sx = style.size(kui::Size_Id::Spacing_X), sy = style.size(kui::Size_Id::Spacing_Y);
    const Rect grown{A.x - sx, A.y - sy, A.w + 2 * sx, A.h + 2 * sy};
    int64_t marked = -1;
    for (size_t i = 0; i < xs->size(); ++i) {
        double& x = (*xs)[i];
        double& y = (*ys)[i];
        const Rect square{A.x + int32_t(std::trunc(x * A.w)) - H / 2, A.y + int32_t(std::trunc((1 - y) * A.h)) - H / 2,
                          H, H};
        std::snprintf(name, sizeof name, "curve_handle%zu", i);
        const kui::Id id = kui::get_id(ctx, name);
        const kui::Interaction hin = kui::widget_interaction(ctx, id, intersect(square, grown), 0);
        if (hin & IB::Activated) state->selected = int64_t(i);
        if (ctx->active_id == id && (io.mouse_down & kui::bit(kui::Mouse_Button::Left)) && A.w > 0 && A.h > 0) {
            x = std::clamp(double(io.mouse_pos[0] - A.x) / A.w, 0.0, 1.0);
            y = 1 - std::clamp(double(io.mouse_pos[1] - A.y) / A.h, 0.0, 1.0);
        }
        if ((hin & IB::Clicked) && io.click_count == 2) marked = int64_t(i);
        if (state->selected == int64_t(i) && io.modifiers == 0 && io.key_pressed.has(kui::Key::Delete))
            marked = int64_t(i);
        kui::draw_icon_named(ctx, square, "animation_curve_point",
                             style.color(state->selected == int64_t(i) ? kui::Color_Id::Accent : kui::Color_Id::Text));
    }
    if (marked >= 0 && ys->size() >= 2) {
        (*xs)[size_t(marked)] = xs->back();
        (*ys)[size_t(marked)] = ys->back();
        xs->pop_back();
        ys->pop_back();
        state->selected = -1;
    }
    const uint64_t h = curve_hash(*xs, *ys, interpolation);
    if (h != state->hash) {
        state->hash = h;
        update_curve_values(state, *xs, *ys, interpolation);
    }
    ctx->last_rect = A;
    kui::pop_id(ctx);
    draw_curve(ctx, A, {}, {0, 100, "%0.0f"}, {0, 100, "%0.0f"});
    kui::layout_row(ctx, {Unit(0)}, {Unit(8)}, true);
    kui::layout_next(ctx);
    kui::layout_row(ctx, {Unit(0)}, {Unit(kui::Size_Id::Height)}, true);
}

void draw_curve(kui::Context* ctx, const Rect& rect, const Rect& bounds_in, const Axis_Range& x_axis,
                const Axis_Range& y_axis) {
    const kui::Style& style = ctx->style;
    const Rect bounds = bounds_in.x == 0 && bounds_in.y == 0 && bounds_in.w == 0 && bounds_in.h == 0 ? rect : bounds_in;
    const double s = style.scale;
    const int32_t t = std::max(1, int32_t(std::lround(s)));
    const int32_t L = std::max(1, int32_t(std::lround(3 * s)));
    const int32_t Lh = std::max(1, int32_t(std::lround(20 * s)));
    const kui_renderer::Color dim = style.color(kui::Color_Id::Dimmer);
    const auto empty = [](const Axis_Range& a) { return a.min == 0 && a.max == 0 && a.format.empty(); };
    const auto text = [](const Axis_Range& a, double k) {
        char buf[64];
        const std::string format(a.format);
        std::snprintf(buf, sizeof buf, format.c_str(), a.min + (a.max - a.min) * k / 100);
        return std::string(buf);
    };
    kui::push_size(ctx, kui::Size_Id::Padding_X, Unit(5));
    if (!empty(y_axis)) {
        for (int k = 0; k <= 100; k += 10) {
            const int32_t y = rect.y + int32_t(std::trunc((100 - k) * double(rect.h - t) / 100));
            if (k != 0 && k != 100 && y > bounds.y && y < bounds.y + bounds.h)
                kui::draw_rect(ctx, {bounds.x, y, k == 50 ? 2 * L : L, t}, dim);
            if (k == 0 || k == 50 || k == 100)
                kui::draw_text_in_rect(ctx, {bounds.x - 1000, y - Lh / 2, 1000, Lh}, text(y_axis, k), dim,
                                       kui::Font_Id::Font_Small, kui::Widget_Flag::Align_Right);
        }
    }
    if (!empty(x_axis)) {
        const int step = rect.w < int32_t(std::lround(280 * s)) ? 50 : 10;
        const int32_t bottom = bounds.y + bounds.h;
        for (int j = 0; j <= 100; j += 2) {
            const int32_t x = rect.x + int32_t(std::trunc(double(rect.w - t) * j / 100));
            if (j != 0 && j != 100 && x > bounds.x && x < bounds.x + bounds.w) {
                const int32_t h = j % step == 0 ? 2 * L : L;
                kui::draw_rect(ctx, {x, bottom - h, t, h}, dim);
            }
            if (j % step == 0)
                kui::draw_text_in_rect(ctx, {x - 500, bottom, 1000, Lh}, text(x_axis, j), dim, kui::Font_Id::Font_Small,
                                       kui::Widget_Flag::Align_Center);
        }
    }
    kui::pop_size(ctx);
}

}  // namespace kui_value_curve
