// The curve editor widget, its key icon and tangent handles, the
// interpolation and handle menu, the presets toolbar and the pop-out window.
#include "kui/curve_editor/curve_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "kio/dialog.h"
#include "kio/kio.h"
#include "kse/kse.h"
#include "kui/curve_editor/curve_generator.h"
#include "kui/draw.h"
#include "kui/value_curve/main.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_curve_editor {

using kui::Color_Id;
using kui::Rect;
using kui::Size_Id;
using kui::Unit;
namespace IB = kui::Interaction_Bit;

namespace {

constexpr kui::Mouse_Buttons LEFT = kui::bit(kui::Mouse_Button::Left);
constexpr kui::Mouse_Buttons RIGHT = kui::bit(kui::Mouse_Button::Right);
constexpr kui::Mouse_Buttons MIDDLE = kui::bit(kui::Mouse_Button::Middle);

uint64_t key_id(const curve::Key* key) { return uint64_t(reinterpret_cast<uintptr_t>(key)); }

int32_t px(const kui::Context* ctx, int32_t units) { return kui::unit_to_pixels(ctx, Unit(units)); }

kui_renderer::Color with_alpha(kui_renderer::Color c, double f) {
    c.a = uint8_t(std::trunc(c.a * f));
    return c;
}

bool hovered_inside(kui::Context* ctx, const Rect& r) {
    if (ctx->hover_window != kui::current_window(ctx)) return false;
    if (!kui::point_in_rect(ctx->io.mouse_pos, r)) return false;
    const Rect* clip = kui::current_clip(ctx);
    return !clip || kui::point_in_rect(ctx->io.mouse_pos, *clip);
}

bool overlaps(const Rect& a, const Rect& b) {
    return std::max(a.x, b.x) < std::min(a.x + a.w, b.x + b.w) && std::max(a.y, b.y) < std::min(a.y + a.h, b.y + b.h);
}

void sort_keys(curve::Key_Array& keys) {
    std::stable_sort(keys.begin(), keys.end(),
                     [](const curve::Key* a, const curve::Key* b) { return a->position < b->position; });
}

}  // namespace

kui::Interaction key_widget(kui::Context* ctx, curve::Key* key) {
    kui::push_id_ptr(ctx, key);
    const Rect r = kui::layout_next(ctx);
    const kui::Id id = kui::get_id_ptr(ctx, key);
    const kui::Interaction in = kui::widget_interaction(ctx, id, r, 0);
    ctx->last_id = id;
    ctx->last_rect = r;
    kui::draw_icon_state(ctx, r, "keyframe_active", kui::Icon_State::Normal);
    kui::pop_id(ctx);
    ctx->last_id = id;
    return in;
}

void tangent_handle(kui::Context* ctx, curve::Key* key, int side, const Rect& square, std::array<double, 2> scale,
                    bool clip_handles) {
    const Rect* clip = kui::current_clip(ctx);
    if (clip_handles) {
        if (clip && !overlaps(square, *clip)) return;
        const kui::Window* w = kui::current_window(ctx);
        const Rect span{clip ? clip->x : square.x, w ? std::max(0, w->rect.y) : 0, clip ? clip->w : square.w,
                        w ? w->rect.h : ctx->io.window_size[1]};
        kui::push_clip_rect(ctx, span, false, 0);
    }
    curve::Tangent& t = key->tangents[side];
    const Rect h{square.x + int32_t(std::trunc(t.delta_time * scale[0])),
                 square.y + int32_t(std::trunc(-t.delta_value * scale[1])), square.w, square.h};
    const kui::Id id = kui::get_id_ptr(ctx, &t);
    kui::widget_interaction(ctx, id, h, kui::Widget_Flag::Hover_Priority);
    const kui_renderer::Color text = ctx->style.color(Color_Id::Text);
    kui::draw_icon_named(ctx, h, "pin", text);
    if (ctx->hover_id == id || ctx->active_id == id) kui::draw_icon_named(ctx, h, "circle", text);
    if (ctx->active_id == id && ctx->io.mouse_down == LEFT && scale[0] != 0 && scale[1] != 0) {
        t.delta_time += ctx->io.mouse_delta[0] / scale[0];
        t.delta_value -= ctx->io.mouse_delta[1] / scale[1];
        if (side == 1) t.delta_time = std::max(t.delta_time, 0.0);
        else t.delta_time = std::min(t.delta_time, 0.0);
        curve::Tangent& o = key->tangents[1 - side];
        switch (key->handle_type) {
            case curve::Tangent_Handle_Type::Auto_Clamped:
                key->handle_type = curve::Tangent_Handle_Type::Aligned;
                [[fallthrough]];
            case curve::Tangent_Handle_Type::Aligned:
                o.delta_time = -t.delta_time;
                o.delta_value = -t.delta_value;
                break;
            case curve::Tangent_Handle_Type::Auto_Vectored:
                key->handle_type = curve::Tangent_Handle_Type::Free;
                break;
            case curve::Tangent_Handle_Type::Free: break;
        }
    }
    kui::draw_line(ctx, {square.x + square.w / 2, square.y + square.h / 2}, {h.x + h.w / 2, h.y + h.h / 2}, text);
    if (clip_handles) kui::pop_clip_rect(ctx);
}

void set_interpolation_mode(std::span<curve::Key* const> targets, curve::Tangent_Mode mode) {
    for (curve::Key* k : targets) {
        k->tangents[0].mode = mode;
        k->tangents[1].mode = mode;
    }
}

void set_handle_type(std::span<curve::Key* const> targets, curve::Tangent_Handle_Type type) {
    for (curve::Key* k : targets) {
        if (type == curve::Tangent_Handle_Type::Aligned && k->handle_type != curve::Tangent_Handle_Type::Aligned) {
            curve::Tangent& L = k->tangents[0];
            curve::Tangent& R = k->tangents[1];
            const double lt = (L.delta_time - R.delta_time) / 2, lv = (L.delta_value - R.delta_value) / 2;
            L.delta_time = lt;
            L.delta_value = lv;
            R.delta_time = -lt;
            R.delta_value = -lv;
        }
        k->handle_type = type;
    }
}

void reset_handles(std::span<curve::Key* const> targets, double handle_length) {
    for (curve::Key* k : targets) {
        k->handle_type = curve::Tangent_Handle_Type::Auto_Clamped;
        k->tangents[0] = {curve::Tangent_Mode::Bezier, -handle_length, 0};
        k->tangents[1] = {curve::Tangent_Mode::Bezier, handle_length, 0};
    }
}

void interpolation_menu(kui::Context* ctx, curve::Key* key, std::span<curve::Key* const> selected,
                        double handle_length) {
    curve::Key* const single[1] = {key};
    const std::span<curve::Key* const> targets = selected.empty() ? std::span<curve::Key* const>(single) : selected;
    if (kui::begin_submenu(ctx, "Interpolation Mode", {})) {
        static constexpr std::string_view names[4] = {"Bézier", "Smooth", "Linear", "Constant"};
        for (int i = 0; i < 4; ++i) {
            const bool on = int(key->tangents[0].mode) == i;
            if (kui::button_with_detail(ctx, names[i], {}, on ? "check_button" : "blank", 0x8200) & IB::Pressed)
                set_interpolation_mode(targets, curve::Tangent_Mode(i));
        }
        kui::end_popup(ctx);
    }
    if (kui::begin_submenu(ctx, "Handle Type", {})) {
        static constexpr std::string_view names[4] = {"Aligned", "Free", "Auto Clamped", "Auto Vectored"};
        for (int i = 0; i < 4; ++i) {
            const bool on = int(key->handle_type) == i;
            if (kui::button_with_detail(ctx, names[i], {}, on ? "check_button" : "blank", 0x8200) & IB::Pressed)
                set_handle_type(targets, curve::Tangent_Handle_Type(i));
        }
        kui::end_popup(ctx);
    }
    if (kui::button_with_detail(ctx, "Reset Handle", {}, {}, 0x8200) & IB::Pressed)
        reset_handles(targets, handle_length);
}

void flip_horizontally(curve::Key_Array& keys) {
    for (curve::Key* k : keys) {
        k->position = 1 - k->position;
        curve::Tangent L = k->tangents[0], R = k->tangents[1];
        k->tangents[0] = {R.mode, -R.delta_time, R.delta_value};
        k->tangents[1] = {L.mode, -L.delta_time, L.delta_value};
    }
}

void flip_vertically(curve::Key_Array& keys) {
    for (curve::Key* k : keys) {
        k->value = 1 - k->value;
        k->tangents[0].delta_value = -k->tangents[0].delta_value;
        k->tangents[1].delta_value = -k->tangents[1].delta_value;
    }
}

namespace {

void load_curve_file(kui::Context* ctx, curve::Key_Array* keys) {
    const kio::Dialog_Result chosen =
        kio::open_file_dialog(ctx->kio_ctx, "Open Curve", {}, {}, {{"Korvane Curve", {"kvxcurve"}}});
    if (!chosen.ok) return;
    const kio::Bytes_Result file = kio::read_entire_file(ctx->kio_ctx, chosen.path, &base::temp_arena());
    if (!file.ok) return;
    kse::Reader reader = kse::make_reader(file.data.data(), file.data.size());
    const kse::Value v = kse::read_value(reader);
    if (v.kind != kse::Value_Kind::Array) return;
    curve::load_curve_keys(reader, v.level, *keys);
}

void save_curve_file(kui::Context* ctx, curve::Key_Array* keys) {
    const kio::Dialog_Result chosen =
        kio::save_file_dialog(ctx->kio_ctx, "Save Curve", {}, {}, {{"Korvane Curve", {"kvxcurve"}}});
    if (!chosen.ok) return;
    kse::Writer writer = kse::make_writer(&base::temp_arena());
    curve::write_curve_keys(writer, *keys);
    kio::write_entire_file(ctx->kio_ctx, chosen.path, writer.data.data(), writer.data.size());
}

// The curve's value at t for drawing: flat outside the keys.
double curve_value(std::span<curve::Key* const> keys, double t, double step) {
    if (keys.size() == 1 || t <= keys.front()->position) return keys.front()->value;
    if (t >= keys.back()->position) return keys.back()->value;
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        const curve::Key* a = keys[k];
        const curve::Key* b = keys[k + 1];
        if (b->position < t) continue;
        if (b->position <= t + step) return b->value;
        const double span = b->position - a->position;
        return curve::interpolate_segment(keys, k, span > 0 ? (t - a->position) / span : 0);
    }
    return keys.back()->value;
}

}  // namespace

bool curve_editor(kui::Context* ctx, std::string_view label, curve::Key_Array* keys, kui_renderer::Color color,
                  bool navigable, Rect* view_out, bool clip_handles) {
    kui::push_id_label(ctx, label);
    const kui::Style& style = ctx->style;
    kui::Io& io = ctx->io;
    const Rect R = kui::layout_next(ctx);
    if (navigable) kui::push_clip_rect(ctx, R, true, 0);
    auto [st, created] = kui::get_state_object_by_id<Curve_Editor_State>(ctx, kui::get_id(ctx, "#object"));
    bool changed = false;
    const bool over_r = hovered_inside(ctx, R);
    if (navigable) {
        if (io.mouse_pressed == MIDDLE && over_r) st->panning = true;
        if (st->panning) {
            st->scroll_x -= io.mouse_delta[0];
            st->scroll_y -= io.mouse_delta[1];
            if (io.mouse_down != MIDDLE) st->panning = false;
        }
        if (io.scroll_steps[1] != 0 && over_r) {
            const double f = std::max(0.05, io.scroll_steps[1] / 20.0 + 1);
            // The point under the pointer stays (under wheel emulation, under its press).
            const bool emulated =
                io.use_scroll_wheel_emulation && io.mouse_down == (LEFT | kui::bit(kui::Mouse_Button::Middle));
            const std::array<int32_t, 2> anchor = emulated ? io.mouse_pressed_pos : io.mouse_pos;
            const double ox = anchor[0] - R.x, oy = anchor[1] - R.y;
            st->zoom_x *= f;
            st->zoom_y *= f;
            st->scroll_x = (st->scroll_x + ox) * f - ox;
            st->scroll_y = (st->scroll_y + oy) * f - oy;
            ctx->scroll_target = nullptr;
        }
    }
    const Rect V{R.x - int32_t(std::trunc(st->scroll_x)), R.y - int32_t(std::trunc(st->scroll_y)),
                 std::max(1, int32_t(std::trunc(R.w * st->zoom_x))), std::max(1, int32_t(std::trunc(R.h * st->zoom_y)))};
    if (view_out) *view_out = V;
    // The editor's menu.
    if (ctx->active_id == 0 && io.mouse_released == RIGHT && st->pressed_inside &&
        kui::point_in_rect(io.mouse_pressed_pos, R))
        kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#context_menu"));
    bool open_generator = false;
    if (kui::begin_popup_window(ctx, "#context_menu")) {
        open_generator = kui::button_with_detail(ctx, "Curve Generator...", {}, {}, 0x8200) & IB::Pressed;
        if (kui::button_with_detail(ctx, "Load...", {}, {}, 0x8200) & IB::Pressed) {
            load_curve_file(ctx, keys);
            changed = true;
        }
        if (kui::button_with_detail(ctx, "Save...", {}, {}, 0x8200) & IB::Pressed) save_curve_file(ctx, keys);
        if (kui::button_with_detail(ctx, "Flip Horizontally", {}, {}, 0x8200) & IB::Pressed) {
            flip_horizontally(*keys);
            changed = true;
        }
        if (kui::button_with_detail(ctx, "Flip Vertically", {}, {}, 0x8200) & IB::Pressed) {
            flip_vertically(*keys);
            changed = true;
        }
        kui::end_popup(ctx);
    }
    if (open_generator) {
        kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "Curve Generator"), 0);
        w->open = true;
        w->panel.content_size = {0, 0};
        w->rect = {};
        w->z_index = ++ctx->top_z_index;
        w->pending_position = true;
        w->pending_anchor = kui::Anchor::Center;
        w->pending_offset = {0, 0};
    }
    if (io.mouse_pressed != 0) st->pressed_inside = over_r;
    // The generator stays over the window the editor lies in: the press that
    // chose it raises that window at the end of the frame it opened in.
    if (const kui::Window* parent = kui::current_window(ctx)) {
        const auto generator = ctx->window_state.find(kui::get_id(ctx, "Curve Generator"));
        if (generator != ctx->window_state.end() && generator->second->open &&
            generator->second->z_index < parent->z_index)
            generator->second->z_index = ++ctx->top_z_index;
    }
    Curve_Generator_Settings* gen = nullptr;
    const bool generating = curve_generator_window(ctx, *keys, &gen) && gen;
    if (generating) changed = true;
    curve::Key_Array& shown = generating ? gen->keys : *keys;
    // Adding a key.
    const kui::Modifiers shift = kui::bit(kui::Modifier_Key::Shift);
    if (!generating && hovered_inside(ctx, V) && io.mouse_pressed == LEFT &&
        (io.click_count == 2 || io.modifiers == shift) && ctx->hover_id == 0) {
        const double p = std::clamp(double(io.mouse_pos[0] - V.x) / V.w, 0.0, 1.0);
        const double v = std::clamp(1 - double(io.mouse_pos[1] - V.y) / V.h, 0.0, 1.0);
        curve::add_key_to_array(*keys, p, v, false);
        changed = true;
    }
    // Backgrounds and the centre lines.
    const int32_t radius = style.size(Size_Id::Corner_Radius);
    if (navigable) kui::draw_rect_rounded(ctx, R, style.color(Color_Id::Background3), radius, kui_renderer::All_Corners);
    kui::draw_rect_rounded(ctx, V, style.color(Color_Id::Background4), radius, kui_renderer::All_Corners);
    const bool moved = st->zoom_x != 1 || st->zoom_y != 1 || st->scroll_x != 0 || st->scroll_y != 0;
    if (moved) kui::draw_rect_rounded_outline(ctx, V, {255, 255, 255, 0x14}, radius, kui_renderer::All_Corners);
    kui::push_clip_rect(ctx, V, true, 0);
    kui::draw_dashed_line(ctx, {V.x + 1, V.y + V.h / 2}, {V.x + V.w, V.y + V.h / 2}, style.color(Color_Id::Dimmer), 3, 3);
    kui::draw_dashed_line(ctx, {V.x + V.w / 2, V.y}, {V.x + V.w / 2, V.y + V.h}, style.color(Color_Id::Dimmer), 3, 3);
    // The line, one run per colour.
    if (!shown.empty()) {
        const int32_t d = std::max(1, px(ctx, 3));
        std::pmr::vector<kui_renderer::Vec2> run(&base::temp_arena());
        bool run_inside = false;
        const kui_renderer::Color dim = style.color(Color_Id::Dimmer);
        const auto flush = [&](bool inside) {
            if (run.size() < 2) return;
            const kui::Window* w = kui::current_window(ctx);
            kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, w ? w->z_index : 0);
            kui_renderer::add_poly_line_aa(&ctx->renderer, run, inside ? color : dim, float(style.scale));
        };
        double prev_t = 0;
        for (int32_t x = V.x; x <= V.x + V.w; x += d) {
            const double t = double(x - V.x) / V.w;
            const double v = curve_value(shown, t, t - prev_t);
            prev_t = t;
            const kui_renderer::Vec2 p{float(x), float((1 - v) * V.h + V.y)};
            const bool inside = t >= shown.front()->position && t <= shown.back()->position;
            if (!run.empty() && inside != run_inside) {
                flush(run_inside);
                const kui_renderer::Vec2 last = run.back();
                run.clear();
                run.push_back(last);
            }
            run_inside = inside;
            run.push_back(p);
        }
        flush(run_inside);
    }
    kui::pop_clip_rect(ctx);
    // Keys.
    kui_selection::begin_items(&st->selection, ctx);
    const int32_t s = px(ctx, 16);
    std::vector<curve::Key*> to_delete;
    const std::vector<curve::Key*> list(shown.begin(), shown.end());
    size_t selected_count = 0;
    for (const curve::Key* k : list) selected_count += kui_selection::is_selected(&st->selection, key_id(k));
    for (size_t i = 0; i < list.size(); ++i) {
        curve::Key* k = list[i];
        kui::push_id_ptr(ctx, k);
        const Rect sq{V.x + int32_t(std::trunc(V.w * k->position)) - s / 2,
                      int32_t(std::trunc((1 - k->value) * V.h)) + V.y - s / 2, s, s};
        const kui::Id id = kui::get_id(ctx, "#key");
        kui::Interaction in = 0;
        ctx->last_rect = sq;
        if (!generating) {
            in = kui::widget_interaction(ctx, id, sq, 0);
            ctx->last_id = id;
            ctx->last_rect = sq;
            kui_selection::update_item(ctx, &st->selection, key_id(k), sq);
            if ((in & IB::Activated) && (io.mouse_pressed & LEFT)) st->pressed = true;
        }
        const bool sel = kui_selection::is_selected(&st->selection, key_id(k));
        if (sel && selected_count == 1 && !generating) {
            const std::array<double, 2> scale{double(V.w), double(V.h)};
            if (i > 0 && list[i - 1]->tangents[0].mode == curve::Tangent_Mode::Bezier)
                tangent_handle(ctx, k, 0, sq, scale, clip_handles);
            if (i + 1 < list.size() && k->tangents[0].mode == curve::Tangent_Mode::Bezier)
                tangent_handle(ctx, k, 1, sq, scale, clip_handles);
        }
        kui::draw_icon_named(ctx, sq, "animation_curve_point", color);
        if (sel) {
            const kui_renderer::Color accent = style.color(Color_Id::Accent);
            kui::draw_rect_rounded(ctx, sq, with_alpha(accent, 0.2), radius, kui_renderer::All_Corners);
            kui::draw_rect_rounded_outline(ctx, sq, accent, radius, kui_renderer::All_Corners);
        }
        if ((in & IB::Activated) && (io.mouse_pressed & RIGHT))
            kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#key_context_menu"));
        if (kui::begin_popup_window(ctx, "#key_context_menu")) {
            std::vector<curve::Key*> selected;
            for (curve::Key* o : list)
                if (kui_selection::is_selected(&st->selection, key_id(o))) selected.push_back(o);
            interpolation_menu(ctx, k, selected, 0.1);
            if (kui::button_with_detail(ctx, "Delete", {}, {}, 0x8200) & IB::Pressed) to_delete = selected;
            kui::end_popup(ctx);
            changed = true;
        }
        kui::pop_id(ctx);
    }
    // Dragging the selected keys; none leaves [0, 1].
    if (st->dragging && !generating && ctx->active_id != 0 && io.mouse_down == LEFT) {
        double dx = double(io.mouse_delta[0]) / V.w, dy = -double(io.mouse_delta[1]) / V.h;
        std::vector<curve::Key*> sel;
        for (curve::Key* k : list)
            if (kui_selection::is_selected(&st->selection, key_id(k))) sel.push_back(k);
        for (const curve::Key* k : sel) {
            if (k->position + dx < 0) dx = -k->position;
            if (k->position + dx > 1) dx = 1 - k->position;
            if (k->value + dy < 0) dy = -k->value;
            if (k->value + dy > 1) dy = 1 - k->value;
        }
        for (curve::Key* k : sel) {
            k->position += dx;
            k->value += dy;
        }
        if (dx != 0 || dy != 0) changed = true;
    }
    kui::push_clip_rect(ctx, R, true, 0);
    kui::selection(ctx, &st->selection.marquee, &st->selection.marquee_active);
    kui_selection::purge_untouched_items(&st->selection, ctx);
    if (st->pressed && !io.mouse_drag_protection) st->dragging = true;
    if (io.mouse_down != LEFT) st->pressed = st->dragging = false;
    kui::pop_clip_rect(ctx);
    // Keyboard.
    if (st->pressed_inside && !generating) {
        if (io.modifiers == 0 && io.key_pressed.has(kui::Key::Delete)) {
            for (curve::Key* k : list)
                if (kui_selection::is_selected(&st->selection, key_id(k))) to_delete.push_back(k);
        }
        if (io.modifiers == kui::bit(kui::Modifier_Key::Ctrl) && io.key_pressed.has(kui::Key::A)) {
            st->selection.selected.clear();
            for (const curve::Key* k : list) kui_selection::select(&st->selection, key_id(k));
        }
    }
    for (curve::Key* k : to_delete) {
        if (keys->size() <= 1) break;
        st->selection.selected.erase(key_id(k));
        curve::remove_key_from_array(*keys, k);
        changed = true;
    }
    // The preview of the open generator shimmers over the view.
    if (generating) {
        kui_renderer::Color faint = color;
        faint.a = uint8_t(std::trunc(color.a * 0.3));
        kui::draw_rect_shimmer(ctx, V, faint, 1.0);
    }
    if (moved) {
        char text[32];
        std::snprintf(text, sizeof text, "%.0f%%##reset_zoom", st->zoom_x * 100);
        kui::push_font(ctx, kui::Font_Id::Font, style.font(kui::Font_Id::Font_Small_Bold));
        kui::push_color(ctx, Color_Id::Widget, {255, 255, 255, 0x1e});
        kui::layout_push_rect(ctx, {R.x + R.w - (px(ctx, 42) + px(ctx, 12)), R.y + px(ctx, 12), px(ctx, 42), px(ctx, 18)});
        if (kui::button(ctx, text, {}, 0) & IB::Pressed) {
            st->zoom_x = st->zoom_y = 1;
            st->scroll_x = st->scroll_y = 0;
        }
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Reset zoom and pan", {}, false, false);
        kui::pop_color(ctx);
        kui::pop_font(ctx);
    }
    if (navigable) kui::pop_clip_rect(ctx);
    ctx->last_rect = R;
    sort_keys(*keys);
    curve::update_auto_tangents(*keys);
    kui::pop_id(ctx);
    return changed;
}

bool curve_editor(kui::Context* ctx, std::string_view label, curve::Key_Array* keys) {
    return curve_editor(ctx, label, keys, ctx->style.color(Color_Id::Accent), false, nullptr, true);
}

bool curve_presets_toolbar(kui::Context* ctx, std::string_view label, curve::Key_Array* keys) {
    const Rect r = kui::layout_next(ctx);
    kui::push_layout(ctx, r, {0, 0});
    kui::push_id_label(ctx, label);
    const int32_t h = ctx->style.size(Size_Id::Height);
    bool changed = false;
    const int32_t w1 = px(ctx, 52), w2 = px(ctx, 260);
    const struct {
        std::string_view id, icon, tooltip;
    } flips[2] = {{"##Flip H", "curve_flip_horizontal", "Flip Horizontally"},
                  {"##Flip V", "curve_flip_vertical", "Flip Vertically"}};
    for (int i = 0; i < 2; ++i) {
        kui::layout_push_rect(ctx, {r.x + w1 * i / 2, r.y, w1 / 2, h});
        if (kui::button(ctx, flips[i].id, flips[i].icon, 0x8201) & IB::Pressed) {
            if (i == 0) flip_horizontally(*keys);
            else flip_vertically(*keys);
            sort_keys(*keys);
            changed = true;
        }
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, flips[i].tooltip, {}, false, false);
    }
    const struct {
        std::string_view id, icon;
        int preset;   // -1 all on, -2 all off
    } presets[10] = {
        {"##On", "curve_align_up", -1},
        {"##Off", "curve_align_down", -2},
        {"##Up", "curve_grow_right", int(curve::Curve_Preset::Ramp_up)},
        {"##Down", "curve_grow_left", int(curve::Curve_Preset::Ramp_down)},
        {"##UpDown", "curve_middle_up", int(curve::Curve_Preset::Ramp_up_down)},
        {"##DownUp", "curve_middle_down", int(curve::Curve_Preset::Ramp_down_up)},
        {"##UpSmooth", "curve_grow_right_smooth", int(curve::Curve_Preset::Ramp_up_smooth)},
        {"##DownSmooth", "curve_grow_left_smooth", int(curve::Curve_Preset::Ramp_down_smooth)},
        {"##UpDownSmooth", "curve_middle_up_smooth", int(curve::Curve_Preset::Ramp_up_down_smooth)},
        {"##DownUpSmooth", "curve_middle_down_smooth", int(curve::Curve_Preset::Ramp_down_up_smooth)},
    };
    const int32_t x2 = r.x + w1;
    for (int i = 0; i < 10; ++i) {
        kui::layout_push_rect(ctx, {x2 + w2 * i / 10, r.y, w2 * (i + 1) / 10 - w2 * i / 10, h});
        if (!(kui::button(ctx, presets[i].id, presets[i].icon, 0x8201) & IB::Pressed)) continue;
        if (presets[i].preset < 0) {
            const double v = presets[i].preset == -1 ? 1 : 0;
            curve::clear_keys_array(*keys);
            curve::add_key_to_array(*keys, 0, v, false);
            curve::add_key_to_array(*keys, 1, v, false);
        } else {
            curve::apply_preset(*keys, curve::Curve_Preset(presets[i].preset));
        }
        changed = true;
    }
    kui::pop_id(ctx);
    kui::pop_layout(ctx);
    return changed;
}

bool curve_editor_window(kui::Context* ctx, std::string_view label, curve::Key_Array* keys, kui_renderer::Color color) {
    const kui::Id id = kui::get_id(ctx, label);
    auto found = ctx->window_state.find(id);
    if (found == ctx->window_state.end() || !found->second->open) return false;
    if (!kui::begin_window(ctx, label, {0, 0, px(ctx, 800), px(ctx, 400)}, 0x1080020000000)) return false;
    const Rect* clip = kui::current_clip(ctx);
    const Rect area = clip ? Rect{clip->x, clip->y, clip->w, clip->h - px(ctx, 39)} : Rect{};
    kui::draw_rect(ctx, area, with_alpha(ctx->style.color(Color_Id::Background2), 0.75));
    kui::layout_row(ctx, {Unit(38), Unit(0)}, {Unit(0), Unit(12), Unit(Size_Id::Height), Unit(1)}, true);
    kui::layout_next(ctx);
    kui::push_clip_rect(ctx, area, true, 0);
    Rect view{};
    bool changed = curve_editor(ctx, label, keys, color, true, &view, false);
    // The percentage ticks and labels of both axes follow the (zoomed) view;
    // the editor's rectangle bounds them.
    kui_value_curve::draw_curve(ctx, view, ctx->last_rect, {0, 100, "%.0f %%"}, {0, 100, "%.0f %%"});
    kui::pop_clip_rect(ctx);
    // The 12 px row under the editor holds the labels of the x axis; the
    // toolbar takes the row after it.
    kui::layout_row(ctx, {Unit(0)}, {}, true);
    kui::layout_next(ctx);
    kui::layout_row(ctx, {Unit(0)}, {}, true);
    const Rect bar = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, {bar.x + px(ctx, 8), bar.y, bar.w - px(ctx, 8), bar.h});
    changed = curve_presets_toolbar(ctx, "#curve_button_row", keys) || changed;
    kui::end_window(ctx);
    return changed;
}

}  // namespace kui_curve_editor
