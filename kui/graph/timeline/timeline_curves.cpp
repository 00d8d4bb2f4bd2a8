// The timeline's curve mode: the visible lanes as curves over the time axis,
// with their keys and tangent handles, adding keys on a curve, vertical key
// dragging, the value ruler and vertical pan and zoom; and the view fits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "graph/parameter.h"
#include "kui/curve_editor/curve_editor.h"
#include "kui/draw.h"
#include "kui/graph/graph/graph.h"
#include "kui/graph/timeline/timeline_internal.h"
#include "kui/labels.h"
#include "kui/windows.h"

namespace kui_graph_timeline {

using kui::Color_Id;
using kui::Rect;
using kui::Size_Id;

namespace {

constexpr kui::Modifiers SHIFT = kui::bit(kui::Modifier_Key::Shift);
constexpr kui::Modifiers CTRL = kui::bit(kui::Modifier_Key::Ctrl);
constexpr kui::Modifiers ALT = kui::bit(kui::Modifier_Key::Alt);
constexpr kui::Mouse_Buttons LEFT = kui::bit(kui::Mouse_Button::Left);

struct Geometry {
    Rect A;
    int32_t R = 1;   // pixels of the value range 0 to 1
    int32_t y1 = 0;  // the pixel of value 1
    double z = 1;    // pixels per second
    double scroll_x = 0;
    int32_t y_of(double v) const { return y1 + int32_t(std::trunc((1 - v) * R)); }
    double value_at(int32_t y) const { return 1 - double(y - y1) / R; }
    int32_t x_of(double t) const { return A.x + int32_t(std::trunc(t * z - scroll_x)); }
};

double lane_value(const graph::Lane& L, graph::Node* node, int64_t p, int64_t c, double t) {
    if (L.keys.empty()) return graph::get_component_as_normalized_f64(node, p, c);
    return curve::sample_keys(L.keys, t, L.loop_mode, 0);
}

}  // namespace

std::vector<Curve_Point> curve_points(const graph::Lane& L, double flat, int32_t left, int32_t right, int32_t y1,
                                      int32_t R, double z, double scroll_x, int32_t d) {
    std::vector<Curve_Point> out;
    if (d <= 0 || z <= 0) return out;
    const bool empty = L.keys.empty();
    const int32_t sx = int32_t(std::trunc(scroll_x));
    // Each sample takes the time since the previous one, so that a key falling
    // between two samples is already reached by the sample before it.
    double previous_t = NAN;
    for (int32_t x = left - d - (sx % d); x <= right; x += d) {
        const double t = (x - left + scroll_x) / z;
        const double step = std::isnan(previous_t) ? 0 : t - previous_t;
        previous_t = t;
        const double v = empty ? flat : curve::sample_keys(L.keys, t, L.loop_mode, step);
        const bool in = !empty && t >= L.keys.front()->position && t <= L.keys.back()->position;
        out.push_back({float(x), float(y1 + (1 - v) * R), in});
    }
    return out;
}

void fit_view(kui::Context* ctx, Timeline_State* st, std::span<curve::Key* const> keys, const Rect& area,
              bool horizontal, bool vertical) {
    if (keys.size() < 2) return;
    double t0 = std::numeric_limits<double>::infinity(), t1 = -t0, lo = t0, hi = -t0;
    for (const curve::Key* k : keys) {
        if (!std::isnan(k->position)) {
            t0 = std::min(t0, k->position);
            t1 = std::max(t1, k->position);
        }
        if (!std::isnan(k->value)) {
            lo = std::min(lo, k->value);
            hi = std::max(hi, k->value);
        }
    }
    const kui::Style& style = ctx->style;
    const double s = style.scale;
    // Keys that share one time or one value leave that zoom as it is.
    if (vertical && hi > lo) {
        st->scroll_y = 1 - hi;
        st->value_zoom = 1 / (hi - lo);
    }
    if (horizontal && t1 > t0) {
        const int32_t h = style.size(Size_Id::Height) / 2;
        st->zoom = (area.w - style.size(Size_Id::Scrollbar_Size) - 2 * h) / (t1 - t0) / s;
        st->scroll_x = std::max(st->zoom * t0 * s - h, double(-style.size(Size_Id::Padding_X)));
    }
}

void timeline_curve_editor(kui::Context* ctx, Timeline_State* st, const Rect& A) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    kui::Io& io = ctx->io;
    const double s = style.scale;
    const int32_t H = style.size(Size_Id::Height);
    Geometry g;
    g.A = A;
    g.R = std::max(1, int32_t(std::trunc((A.h - H) * st->value_zoom)));
    g.y1 = A.y + H / 2 - int32_t(std::trunc(st->scroll_y * g.R));
    g.z = st->zoom * s;
    g.scroll_x = st->scroll_x;
    kui::draw_rect(ctx, A, style.color(Color_Id::Background3));
    kui::push_clip_rect(ctx, A, true, 0);
    const kui_renderer::Color outside = with_alpha(style.color(Color_Id::Background4), 0.4);
    kui::draw_rect(ctx, {A.x, A.y, A.w, std::max(0, g.y1 - A.y)}, outside);
    kui::draw_rect(ctx, {A.x, g.y1 + g.R, A.w, A.h}, outside);
    const kui_renderer::Color grid = style.color(Color_Id::Grid_Line);
    // A line at every multiple of 5 seconds; the zoom's floor keeps them apart.
    if (g.z > 0)
        for (double t = std::floor(st->scroll_x / g.z / 5) * 5; g.x_of(t) <= A.x + A.w; t += 5)
            kui::draw_rect(ctx, {g.x_of(t), A.y, 1, A.h}, grid);
    for (int j = 0; j <= 6; ++j) kui::draw_rect(ctx, {A.x, g.y1 + (g.R - 1) * j / 6, A.w, 1}, grid);
    const bool over = mouse_in(ctx, A);
    if (st->visible_curves.empty() && over)
        kui::tooltip(ctx,
                     "Click the eye icon on the timeline's parameter list for the components you want to be visible "
                     "on the curve editor",
                     "info", false, false);
    // The curves.
    const kui_renderer::Color grey{90, 90, 90, 255};
    // Each curve, its label and its keys in its node's colour.
    const auto color_of = [&](const graph::Node* n) {
        return c->node_registry ? kui_graph_graph::node_color(ctx, c->node_registry, n) : style.color(Color_Id::Accent);
    };
    const float thickness = float(s);
    for (const Visible_Curve& vc : st->visible_curves) {
        graph::Lane& L = *vc.lane;
        const kui_renderer::Color accent = color_of(vc.node);
        const bool empty = L.keys.empty();
        const double flat = graph::get_component_as_normalized_f64(vc.node, vc.parameter, vc.component);
        std::string label(graph::get_parameter_label(vc.node, vc.parameter));
        const auto labels = graph::get_parameter_component_labels(vc.node, vc.parameter);
        if (graph::get_parameter_component_count(vc.node, vc.parameter) >= 2 &&
            graph::get_parameter_component_count(vc.node, vc.parameter) <= 3 && size_t(vc.component) < labels.size())
            label += ": " + std::string(labels[size_t(vc.component)]);
        const double first_p = empty ? -100 : L.keys.front()->position;
        const double first_v = empty ? flat : L.keys.front()->value;
        Rect lr{A.x - H / 2 + int32_t(std::trunc(first_p * g.z - st->scroll_x)), g.y_of(first_v) + H - H / 2,
                px(ctx, 100), H};
        if (const Rect* clip = kui::current_clip(ctx); clip && lr.y + lr.h > clip->y + clip->h) lr.y -= px(ctx, 44);
        kui::draw_text_in_rect(ctx, lr, label, accent, kui::Font_Id::Font_Small, 0);
        std::vector<kui_renderer::Vec2> run;
        bool run_in = false;
        const auto flush = [&](bool in) {
            if (run.size() < 2) return;
            const kui::Window* w = kui::current_window(ctx);
            kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, w ? w->z_index : 0);
            kui_renderer::add_poly_line_aa(&ctx->renderer, run, in ? accent : grey, thickness);
        };
        for (const Curve_Point& cp :
             curve_points(L, flat, A.x, A.x + A.w, g.y1, g.R, g.z, st->scroll_x, std::max(1, px(ctx, 3)))) {
            if (!run.empty() && cp.in_keys != run_in) {
                flush(run_in);
                const kui_renderer::Vec2 last = run.back();
                run.clear();
                run.push_back(last);
            }
            run_in = cp.in_keys;
            run.push_back({cp.x, cp.y});
        }
        flush(run_in);
    }
    // Keys, their handles, and the curve nearest the mouse.
    const double tm = std::max(0.0, (io.mouse_pos[0] - A.x + st->scroll_x) / g.z);
    const double vm = std::clamp(g.value_at(io.mouse_pos[1]), 0.0, 1.0);
    const double reach = 24.0 * s / g.R;
    const Visible_Curve* nearest = nullptr;
    double best = -1;
    const std::vector<curve::Key*> selected = selected_keys(st);
    kui_renderer::Color preview{};
    for (const Visible_Curve& vc : st->visible_curves) {
        graph::Lane& L = *vc.lane;
        const kui_renderer::Color color = color_of(vc.node);
        kui::push_color(ctx, Color_Id::Dynamic_Accent, color);
        const std::vector<curve::Key*> keys(L.keys.begin(), L.keys.end());
        for (size_t i = 0; i < keys.size(); ++i) {
            curve::Key* K = keys[i];
            const Rect Q{A.x - H / 2 + int32_t(std::trunc(K->position * g.z - st->scroll_x)),
                         g.y1 - H / 2 + int32_t(std::trunc((1 - K->value) * g.R)), H, H};
            if (selected.size() == 1 && selected[0] == K) {
                const std::array<double, 2> scale{g.z, double(g.R)};
                if (i > 0 && keys[i - 1]->tangents[0].mode == curve::Tangent_Mode::Bezier)
                    kui_curve_editor::tangent_handle(ctx, K, 0, Q, scale, true);
                if (i + 1 < keys.size() && K->tangents[0].mode == curve::Tangent_Mode::Bezier)
                    kui_curve_editor::tangent_handle(ctx, K, 1, Q, scale, true);
            }
            kui::layout_push_rect(ctx, Q);
            key_extra(ctx, st, vc.node, vc.parameter, vc.component, K, A);
        }
        const double v = lane_value(L, vc.node, vc.parameter, vc.component, tm);
        if (std::fabs(vm - v) < std::fabs(vm - best) && std::fabs(vm - v) < reach) {
            nearest = &vc;
            best = v;
            preview = color;
        }
        kui::pop_color(ctx);
    }
    // A key on the nearest curve: previewed with Shift, added by Shift+click or double click.
    const bool snap = c->snap_keys_to_frame && *c->snap_keys_to_frame;
    if (nearest) {
        const double f = frame_seconds(st);
        if (only(ctx, SHIFT) && io.mouse_down == 0 && over) {
            const double t = snap ? snap_to_frame(tm, f) : tm;
            const int32_t x = g.x_of(t), y = g.y_of(best);
            const kui_renderer::Color shade = preview.a ? preview : style.color(Color_Id::Dynamic_Accent);
            kui::draw_icon_named(ctx, {x - H / 2, y - H / 2, H, H}, "keyframe_active", with_alpha(shade, 0.3));
        }
        if ((io.mouse_pressed & LEFT) && (io.click_count == 2 || only(ctx, SHIFT)) && ctx->active_id == 0 && over) {
            double t = tm;
            if (snap && !(io.modifiers & ALT)) t = snap_to_frame(t, f);
            graph::Lane& L = *nearest->lane;
            curve::add_key_to_array(L.keys, t, best, graph::parameter_is_discrete(nearest->node, nearest->parameter));
            if (L.keys.size() == 1) L.visible = true;
        }
    }
    // Vertical key drag.
    if (st->dragging_keys && !st->scaling_keys && (io.modifiers == 0 || only(ctx, CTRL | SHIFT)))
        move_key_values(selected, -double(io.mouse_delta[1]) / g.R);
    update_all_auto_tangents(c->graph);
    // The value ruler of the single selected key's parameter.
    st->ruler_node = nullptr;
    st->ruler_parameter = -1;
    if (selected.size() == 1 && c->graph)
        for (graph::Node* n : c->graph->nodes)
            for (auto& [p, a] : n->parameter_automation)
                for (const graph::Lane& l : a.lanes)
                    if (std::find(l.keys.begin(), l.keys.end(), selected[0]) != l.keys.end()) {
                        st->ruler_node = n;
                        st->ruler_parameter = p;
                    }
    {
        const int32_t x0 = A.x + style.size(Size_Id::Padding_X);
        const kui_renderer::Color dim = style.color(Color_Id::Text_Dim);
        kui::draw_rect(ctx, {x0, g.y1, 1, g.R}, dim);
        int n = 6;
        if (st->value_zoom >= 1.25) {
            double P = 1;
            while (P <= st->value_zoom) P *= 2;
            n = 6 * int(std::min(P, 20.0));
        }
        const int32_t tick = px(ctx, 8);
        for (int j = 0; j <= n; ++j) {
            const int32_t y = g.y1 + (g.R - 1) * j / n;
            kui::draw_rect(ctx, {x0 + 1, y, tick - 1, 1}, dim);
            const double fr = double(y - g.y1) / std::max(1, g.R - 1);
            const double v = 1 - fr;
            char text[96] = "";
            graph::Node* rn = st->ruler_node;
            const int64_t rp = st->ruler_parameter;
            if (!rn) continue;  // the ticks alone: no parameter to name them
            if (graph::parameter_is_enum(rn, rp)) {
                const auto names = graph::get_parameter_enum_strings(rn, rp);
                const int cnt = int(names.size());
                if (cnt)
                    std::snprintf(text, sizeof text, "%s",
                                  names[size_t(std::clamp(int(cnt * fr), 0, cnt - 1))].c_str());
            } else if (graph::parameter_is_discrete(rn, rp)) {
                std::snprintf(text, sizeof text, "%s", v >= 0.5 ? "true" : "false");
            } else {
                const graph::Parameter_Info* info = graph::get_parameter_info(rn, rp);
                std::snprintf(text, sizeof text, "%f%s%.*s", graph::denormalize_parameter_value(rn, rp, v),
                              info && !info->unit.empty() ? " " : "", int(info ? info->unit.size() : 0),
                              info ? info->unit.data() : "");
            }
            kui::draw_text_in_rect(ctx, {x0 + tick + px(ctx, 3), y - px(ctx, 6), 400, px(ctx, 12)}, text, dim,
                                   kui::Font_Id::Font_Small, kui::Widget_Flag::No_Truncate);
        }
    }
    // Vertical pan and zoom.
    if (st->panning) st->scroll_y -= double(io.mouse_delta[1]) / g.R;
    if (kui::mouse_over_rect(ctx, A)) {
        const double dy = io.scroll_delta[1];
        if ((io.modifiers == 0 || only(ctx, CTRL | SHIFT)) && dy != 0) {
            const double f = 1 + dy / 400;
            st->value_zoom *= f;
            // The value under the pointer stays (under wheel emulation, under its press).
            const bool emulated =
                io.use_scroll_wheel_emulation &&
                io.mouse_down == (kui::bit(kui::Mouse_Button::Left) | kui::bit(kui::Mouse_Button::Middle));
            const double a = double((emulated ? io.mouse_pressed_pos[1] : io.mouse_pos[1]) - g.y1) / g.R;
            st->scroll_y = (st->scroll_y - a) / f + a;
        }
        ctx->scroll_target = nullptr;
    }
    kui::pop_clip_rect(ctx);
}

}  // namespace kui_graph_timeline
