// The timeline's main area: node blocks, parameter rows, lanes and keys on
// the time axis, then navigation, key dragging, the marquee, the commands and
// the overlays (loop region, simulation time, playhead).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/allocator.h"
#include "graph/automation.h"
#include "graph/modulation.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "graph/subgraph.h"
#include "kui/reorderable/reorderable.h"
#include "kui/curve_editor/curve_editor.h"
#include "kui/draw.h"
#include "kui/graph/graph/graph.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/graph/timeline/timeline_internal.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/search.h"
#include "kui/section.h"
#include "kui/shortcuts.h"
#include "kui/status_bar/status_bar.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_timeline {

using kui::Color_Id;
using kui::Rect;
using kui::Size_Id;
using kui::Unit;
namespace IB = kui::Interaction_Bit;

namespace {

constexpr kui::Modifiers SHIFT = kui::bit(kui::Modifier_Key::Shift);
constexpr kui::Modifiers CTRL = kui::bit(kui::Modifier_Key::Ctrl);
constexpr kui::Modifiers ALT = kui::bit(kui::Modifier_Key::Alt);
constexpr kui::Mouse_Buttons LEFT = kui::bit(kui::Mouse_Button::Left);
constexpr kui::Mouse_Buttons RIGHT = kui::bit(kui::Mouse_Button::Right);
constexpr kui::Mouse_Buttons MIDDLE = kui::bit(kui::Mouse_Button::Middle);

uint64_t key_id(const curve::Key* key) { return uint64_t(reinterpret_cast<uintptr_t>(key)); }

enum class Storage { Number, Enum, Bool, Other };

Storage storage_of(graph::Node* node, int64_t id) {
    const graph::Type_Id s = graph::get_parameter_storage_type(graph::get_parameter_value_type(node, id));
    if (!s) return Storage::Other;
    if (s == base::type_of<double>() || s == base::array_type(base::type_of<double>(), 2) ||
        s == base::array_type(base::type_of<double>(), 3) || s == base::array_type(base::type_of<double>(), 4))
        return Storage::Number;
    if (s == base::type_of<graph::Parameter_Enum>()) return Storage::Enum;
    if (s == base::type_of<bool>()) return Storage::Bool;
    return Storage::Other;
}

bool integer_kind(graph::Node* node, int64_t id) {
    const graph::Parameter_Info* info = graph::get_parameter_info(node, id);
    if (!info) return false;
    const graph::Type_Id t = info->default_value.type;
    const graph::Type_Id i = base::type_of<graph::Integer>();
    return t == i || t == base::array_type(i, 2) || t == base::array_type(i, 3) || t == base::array_type(i, 4) ||
           t == base::type_of<graph::Image_Dimensions>();
}

kui::Widget_Flags clamp_flags(graph::Node* node, int64_t id) {
    const graph::Parameter_Info* info = graph::get_parameter_info(node, id);
    if (!info) return 0;
    switch (info->bounds_clamp) {
    case graph::Parameter_Bounds_Clamp::Soft: return 0xc0000;
    case graph::Parameter_Bounds_Clamp::Clamp_Both: return 0;
    case graph::Parameter_Bounds_Clamp::Clamp_Max: return 0x80000;
    case graph::Parameter_Bounds_Clamp::Clamp_Min: return 0x40000;
    }
    return 0;
}

kui_string_conversion::Converter number_converter(graph::Node* node, int64_t id) {
    if (integer_kind(node, id)) return kui_string_conversion::make_whole_number_converter();
    const graph::Parameter_Info* info = graph::get_parameter_info(node, id);
    return kui_string_conversion::runtime_format_converter("%f", info ? info->unit : std::string_view{});
}

std::string_view node_label(graph::Node* node) {
    if (!node->label.empty()) return node->label;
    return node->info ? node->info->label : std::string_view{};
}

// Makes the node the graph's active one and brings it to the front.
void show_node(graph::Context* g, graph::Node* node) {
    g->active_node_id = node->id;
    if (node->z_index != g->top_z_index) {
        g->top_z_index += 1;
        node->z_index = g->top_z_index;
    }
}

void hide_all_lanes(graph::Context* g) {
    for (graph::Node* n : g->nodes)
        for (auto& [pid, a] : n->parameter_automation)
            for (graph::Lane& l : a.lanes) l.visible = false;
}

// The next layout rectangle, queued again for the widget that takes it.
Rect peek_next(kui::Context* ctx) {
    const Rect r = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, r);
    return r;
}

void row_background(kui::Context* ctx, Color_Id color, bool left_only) {
    const Rect r = kui::layout_next(ctx);
    ctx->last_rect = r;
    const Rect* clip = kui::current_clip(ctx);
    const int32_t x = clip ? clip->x : r.x;
    const int32_t w = left_only ? px(ctx, 330) : (clip ? clip->w : r.w);
    kui::draw_rect(ctx, {x, r.y, w, r.h}, ctx->style.color(color));
    kui::layout_push_rect(ctx, r);
}

// Shortest text that reads back as the value ("2.5", "0.1", "12").
std::string shortest_text(double v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

}  // namespace

}  // namespace kui_graph_timeline

namespace kui {

void parameter_value_box(Context* ctx, graph::Node* node, int64_t parameter, int64_t component, curve::Key* key,
                         Widget_Flags flags) {
    using namespace kui_graph_timeline;
    push_id_raw(ctx, get_id_int(ctx, component));
    const Style& st = ctx->style;
    const Storage s = storage_of(node, parameter);
    // The box's own display-only flag; the widget flags go on as they are.
    constexpr Widget_Flags display_only = 0x10;
    const bool display = flags & display_only;
    if (s == Storage::Number) {
        const std::array<double, 2> b = graph::get_parameter_bounds(node, parameter);
        double shown = graph::denormalize_parameter_value(node, parameter, key->value);
        const auto conv = number_converter(node, parameter);
        const Widget_Flags f = flags | clamp_flags(node, parameter);
        if (display) {
            number_field(ctx, "#number_box", &shown, b[0], b[1], conv, f);
        } else {
            const double before = graph::get_component_as_normalized_f64(node, parameter, component);
            const graph::Parameter_Info* info = graph::get_parameter_info(node, parameter);
            const Interaction in = slider(ctx, "#number_box", &shown, b[0], b[1], info ? info->exponent : 0, conv, f);
            if (in & (Interaction_Bit::Pressed | Interaction_Bit::Changed)) {
                // The key takes the value; the parameter keeps its own.
                const double n = graph::normalize_parameter_value(node, parameter, shown);
                graph::set_component_from_normalized_f64(node, parameter, component, n);
                graph::fit_exposed_parameter_bounds(node);
                key->value = graph::normalize_parameter_value(node, parameter, shown);
                graph::set_component_from_normalized_f64(node, parameter, component, before);
            }
        }
    } else if (s == Storage::Enum) {
        const std::vector<std::string> strings = graph::get_parameter_enum_strings(node, parameter);
        const int n = int(strings.size());
        int index = std::clamp(int(std::trunc(n * (1 - key->value))), 0, std::max(n - 1, 0));
        if (display || n == 0) {
            draw_text_in_rect(ctx, layout_next(ctx), n ? std::string_view(strings[size_t(index)]) : "",
                              st.color(Color_Id::Text), Font_Id::Font, 0);
        } else {
            std::vector<std::string_view> views(strings.begin(), strings.end());
            if (dropdown(ctx, "#value", &index, views, Unit(0), flags | 0x8000) & Dropdown_Bit::Changed)
                key->value = 1 - (index + 0.5) / n;
        }
    } else if (s == Storage::Bool) {
        bool on = key->value >= 0.5;
        if (display) {
            draw_text_in_rect(ctx, layout_next(ctx), on ? "true" : "false", st.color(Color_Id::Text), Font_Id::Font, 0);
        } else if (checkbox(ctx, "Enabled", &on, {}, {}, flags) & Interaction_Bit::Changed) {
            key->value = on ? 1 : 0;
        }
    } else {
        draw_text_in_rect(ctx, layout_next(ctx), "???", st.color(Color_Id::Text), Font_Id::Font, 0);
    }
    pop_id(ctx);
}

}  // namespace kui

namespace kui_graph_timeline {

void key_extra(kui::Context* ctx, Timeline_State* st, graph::Node* node, int64_t parameter, int64_t component,
               curve::Key* key, const Rect& view) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    kui::push_id_ptr(ctx, key);
    st->shown_keys.push_back(key);
    const kui::Interaction in = kui_curve_editor::key_widget(ctx, key);
    const Rect S = ctx->last_rect;
    const bool was_selected = kui_selection::is_selected(&st->selection, key_id(key));
    kui_selection::update_item(ctx, &st->selection, key_id(key), S);
    const bool left_press = (in & IB::Activated) && (ctx->io.mouse_pressed & LEFT);
    if (left_press) {
        st->key_pressed = true;
        // A plain press on a key that was already selected keeps the group for a drag.
        if (was_selected && !kui_selection::only_ctrl(ctx)) kui_selection::select(&st->selection, key_id(key));
    }
    if (st->curve_mode) {
        if (const Rect* clip = kui::current_clip(ctx)) {
            const int32_t cy = S.y + S.h / 2;
            if (cy < clip->y)
                kui::draw_icon_named(ctx, {S.x, clip->y - S.h / 2, S.w, S.h}, "keyframe_tiny",
                                     style.color(Color_Id::Dynamic_Accent));
            else if (cy > clip->y + clip->h)
                kui::draw_icon_named(ctx, {S.x, clip->y + clip->h - S.h / 2, S.w, S.h}, "keyframe_tiny",
                                     style.color(Color_Id::Dynamic_Accent));
        }
    }
    if (left_press && !*c->playing && !st->dragging_keys) go_to_time(st, key->position);
    if (kui_selection::is_selected(&st->selection, key_id(key))) {
        const kui_renderer::Color accent = style.color(Color_Id::Accent);
        const int32_t radius = style.size(Size_Id::Corner_Radius);
        kui::draw_rect_rounded(ctx, S, with_alpha(accent, 0.2), radius, kui_renderer::All_Corners);
        kui::draw_rect_rounded_outline(ctx, S, accent, radius, kui_renderer::All_Corners);
        st->selected_components[{node, parameter, component}] = true;
    }
    // Tooltip: the value and the time; at once while this key is dragged alone.
    const bool dragged_alone =
        ctx->active_id == kui::get_id_ptr(ctx, key) && ctx->io.mouse_down == LEFT && st->selection.selected.size() == 1;
    ctx->last_id = kui::get_id_ptr(ctx, key);
    ctx->last_rect = S;
    kui::push_size(ctx, Size_Id::Padding_X, Unit(6));
    kui::push_size(ctx, Size_Id::Padding_Y, Unit(6));
    const bool open = kui::begin_tooltip(ctx, {}, dragged_alone, false);
    if (open) {
        kui::push_font(ctx, kui::Font_Id::Font, style.font(kui::Font_Id::Font_Small));
        kui::push_color(ctx, Color_Id::Widget, {0, 0, 0, 0});
        kui::layout_row(ctx, {Unit(114)}, {Unit(16)}, true);
        char title[256];
        std::snprintf(title, sizeof title, "%.*s: %.*s", int(node_label(node).size()), node_label(node).data(),
                      int(graph::get_parameter_label(node, parameter).size()),
                      graph::get_parameter_label(node, parameter).data());
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), title, style.color(Color_Id::Text_Dim),
                               kui::Font_Id::Font_Small, 0);
        kui::layout_row(ctx, {Unit(44), Unit(70)}, {}, true);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Value", style.color(Color_Id::Text_Dim),
                               kui::Font_Id::Font_Small, 0);
        kui::parameter_value_box(ctx, node, parameter, component, key, 0x10);
        double t = key->position, f = to_frames(st, key->position);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Time", style.color(Color_Id::Text_Dim),
                               kui::Font_Id::Font_Small, 0);
        kui::number_field(ctx, "#time", &t, 0, 1e9, kui_string_conversion::runtime_format_converter("%f", "s"), 0x18);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Frame", style.color(Color_Id::Text_Dim),
                               kui::Font_Id::Font_Small, 0);
        kui::number_field(ctx, "#frame", &f, 0, 1e12, kui_string_conversion::runtime_format_converter("%.0f", "f"),
                          0x18);
        kui::pop_color(ctx);
        kui::pop_font(ctx);
    }
    kui::end_tooltip(ctx, open);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    const kui::Id menu = kui::get_id(ctx, "#edit_value");
    if ((in & IB::Activated) && (ctx->io.mouse_pressed & RIGHT)) {
        kui::open_popup_at_mouse(ctx, menu);
        auto w = ctx->window_state.find(menu);
        if (w != ctx->window_state.end()) {
            w->second->pending_position = false;
            w->second->rect.x = ctx->io.mouse_pos[0] - px(ctx, 68);
            w->second->rect.y = S.y + S.h;
        }
    }
    if (kui::begin_popup_window(ctx, "#edit_value")) {
        std::vector<curve::Key*> selected = selected_keys(st);
        if (selected.size() == 1) {
            // A check box sits inset from the menu's edge.
            const bool inset = storage_of(node, parameter) == Storage::Bool;
            if (inset) {
                const int32_t rows = 2 * style.size(Size_Id::Height) + style.size(Size_Id::Spacing_Y);
                kui::layout_row(ctx, {Unit(148)}, {Unit(-rows)}, true);
                const Rect r = kui::layout_next(ctx);
                const int32_t pad = style.size(Size_Id::Padding_X);
                kui::push_layout(ctx, {r.x + pad, r.y, r.w - 2 * pad, r.h}, {0, 0});
            }
            kui::layout_row(ctx, {Unit(148)}, {}, true);
            kui::parameter_value_box(ctx, node, parameter, component, key, 0x200);
            kui::layout_row(ctx, {Unit(148)}, {}, true);
            format_time_value(ctx, st, "#key_time", &key->position, false, 0x200);
            key->position = std::max(key->position, 0.0);
            if (inset) kui::pop_layout(ctx);
            kui::layout_row(ctx, {Unit(Size_Id::Width)}, {Unit(Size_Id::Menu_Item_Height)}, true);
        }
        kui_curve_editor::interpolation_menu(ctx, key, selected, 3.0);
        if (kui::button_with_detail(ctx, "Snap To Frames", {}, {}, 0x8200) & IB::Pressed) {
            const double d = frame_seconds(st);
            for (curve::Key* k : selected) k->position = snap_to_frame(k->position, d);
        }
        if (selected.size() >= 2) {
            if (kui::begin_submenu(ctx, "Align", {})) {
                const auto [lo_p, hi_p] = std::minmax_element(
                    selected.begin(), selected.end(),
                    [](const curve::Key* a, const curve::Key* b) { return a->position < b->position; });
                const auto [lo_v, hi_v] =
                    std::minmax_element(selected.begin(), selected.end(),
                                        [](const curve::Key* a, const curve::Key* b) { return a->value < b->value; });
                const double pl = (*lo_p)->position, ph = (*hi_p)->position, vl = (*lo_v)->value, vh = (*hi_v)->value;
                if (st->curve_mode && (kui::button_with_detail(ctx, "Top", {}, "align_top", 0x8200) & IB::Pressed))
                    for (curve::Key* k : selected) k->value = vh;
                if (kui::button_with_detail(ctx, "Left", {}, "align_left", 0x8200) & IB::Pressed)
                    for (curve::Key* k : selected) k->position = pl;
                if (kui::button_with_detail(ctx, "Right", {}, "align_right", 0x8200) & IB::Pressed)
                    for (curve::Key* k : selected) k->position = ph;
                if (st->curve_mode &&
                    (kui::button_with_detail(ctx, "Bottom", {}, "align_bottom", 0x8200) & IB::Pressed))
                    for (curve::Key* k : selected) k->value = vl;
                kui::end_popup(ctx);
            }
            if (view != Rect{} && kui::begin_submenu(ctx, "Fit View", {})) {
                if (kui::button_with_detail(ctx, "Horizontally", {}, "fitview_horizontally", 0x8200) & IB::Pressed)
                    fit_view(ctx, st, selected, view, true, false);
                if (kui::button_with_detail(ctx, "Vertically", {}, "fitview_vertically", 0x8200) & IB::Pressed)
                    fit_view(ctx, st, selected, view, false, true);
                if (kui::button_with_detail(ctx, "Both", {}, "fitview_both", 0x8200) & IB::Pressed)
                    fit_view(ctx, st, selected, view, true, st->curve_mode);
                kui::end_popup(ctx);
            }
        }
        kui::command_menu_item(ctx, "cut", {}, {}, 0x8200);
        kui::command_menu_item(ctx, "copy", {}, {}, 0x8200);
        kui::command_menu_item(ctx, "delete", {}, {}, 0x8200);
        kui::end_popup(ctx);
    }
    kui::pop_id(ctx);
}

std::string key_value_text(graph::Node* node, int64_t parameter, double value) {
    const Storage storage = storage_of(node, parameter);
    if (storage == Storage::Number) {
        const graph::Parameter_Info* info = graph::get_parameter_info(node, parameter);
        return shortest_text(graph::denormalize_parameter_value(node, parameter, value)) + " " +
               std::string(info ? info->unit : std::string_view());
    }
    if (storage == Storage::Enum) {
        const auto strings = graph::get_parameter_enum_strings(node, parameter);
        const int n = int(strings.size());
        return n ? strings[size_t(std::clamp(int(std::trunc(n * (1 - value))), 0, n - 1))] : std::string();
    }
    if (storage == Storage::Bool) return value >= 0.5 ? "true" : "false";
    return {};
}

void lane(kui::Context* ctx, Timeline_State* st, graph::Node* node, int64_t parameter, int64_t component,
          std::span<const std::string_view> labels, std::span<const kui::Byte_Range> highlight) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    const double s = style.scale;
    const Rect R = kui::layout_next(ctx);
    auto found = node->parameter_automation.find(parameter);
    if (found == node->parameter_automation.end()) return;
    graph::Lane& L = found->second.lanes[size_t(component)];
    kui::push_id_raw(ctx, kui::get_id_int(ctx, component));
    kui::push_layout(ctx, R, {0, 0});
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    // Label with its context menu. A label longer than its cell
    // ("Interpolation mode") takes the empty cell at the row's end, then room
    // from the value box down to 56 units, so that it reads whole.
    const std::string_view label =
        size_t(component) < labels.size() ? labels[size_t(component)] : graph::get_parameter_label(node, parameter);
    const int32_t value_full = px(ctx, 80), value_least = px(ctx, 56), spare_full = px(ctx, 20);
    const int32_t label_room = R.w - px(ctx, 24) - value_full - px(ctx, 20) - spare_full;
    const int32_t label_needs =
        kui::text_width(label, style.font(kui::Font_Id::Font)) + 2 * style.size(Size_Id::Padding_X) + 1;
    const int32_t over = std::max(0, label_needs - label_room);
    const int32_t spare = std::max(0, spare_full - over);
    const int32_t value_w = std::clamp(value_full - (over - (spare_full - spare)), value_least, value_full);
    if (spare > 0)
        kui::layout_row(ctx, {Unit(0), Unit(24), Unit(-value_w), Unit(20), Unit(-spare)}, {Unit(-R.h)}, true);
    else
        kui::layout_row(ctx, {Unit(0), Unit(24), Unit(-value_w), Unit(20)}, {Unit(-R.h)}, true);
    const Rect label_rect = kui::layout_next(ctx);
    kui::push_color(ctx, Color_Id::Text, style.color(Color_Id::Text_Dim));
    kui::draw_text_highlighted(ctx, label_rect, label, highlight, 0);
    kui::pop_color(ctx);
    const kui::Id label_id = kui::get_id(ctx, label);
    const kui::Interaction label_in = kui::widget_interaction(ctx, label_id, label_rect, 0);
    const Storage storage = storage_of(node, parameter);
    const int64_t count = graph::get_parameter_component_count(node, parameter);
    if ((label_in & IB::Activated) && (ctx->io.mouse_pressed & RIGHT) && storage == Storage::Number && count >= 2)
        kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#component_context_menu"));
    if (kui::begin_popup_window(ctx, "#component_context_menu")) {
        if (kui::button_with_detail(ctx, "Select All Keys", {}, {}, 0x8200) & IB::Pressed)
            kui_selection::select_timeline_key(&st->selection, node, parameter, int(component));
        kui::end_popup(ctx);
    }
    // Loop mode after the last key.
    static constexpr std::string_view loop_icons[3] = {"loop_mode_play_once", "loop_mode_loop", "loop_mode_ping_pong"};
    const size_t mode = std::min<size_t>(size_t(L.loop_mode), 2);
    if (kui::button(ctx, "##loop_mode", loop_icons[mode], 0x8015) & IB::Pressed) kui::toggle_popup(ctx, "#loop_mode");
    if (kui::begin_popup(ctx, "#loop_mode", Unit(100))) {
        static constexpr std::string_view names[3] = {"Play Once", "Loop", "Ping Pong"};
        for (int i = 0; i < 3; ++i)
            if (kui::button_with_detail(ctx, names[i], {}, loop_icons[i], 0x8200) & IB::Pressed)
                L.loop_mode = curve::Key_Loop_Mode(i);
        kui::end_popup(ctx);
    }
    // Value: the selected keys of the lane, or the parameter itself.
    std::vector<curve::Key*> S;
    for (curve::Key* k : L.keys)
        if (kui_selection::is_selected(&st->selection, key_id(k)) || st->selection_snapshot.count(key_id(k)))
            S.push_back(k);
    const Rect value_rect = peek_next(ctx);
    if (!S.empty()) {
        bool same = true;
        for (const curve::Key* k : S)
            if (k->value < S[0]->value || k->value > S[0]->value) same = false;
        if (same) {
            kui::parameter_value_box(ctx, node, parameter, component, S[0], 0);
            for (curve::Key* k : S) k->value = S[0]->value;
        } else {
            kui::dropdown_multi_placeholder(ctx, "#multi_dropdown");
            if (kui::begin_popup_window(ctx, "#multi_dropdown")) {
                kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Sel All To...", style.color(Color_Id::Text_Dim),
                                       kui::Font_Id::Font, 0);
                std::vector<std::string> shown;
                for (curve::Key* k : S) {
                    const std::string text = key_value_text(node, parameter, k->value);
                    if (text.empty() || std::find(shown.begin(), shown.end(), text) != shown.end()) continue;
                    shown.push_back(text);
                    kui::push_id_ptr(ctx, k);
                    if (kui::button_with_detail(ctx, text, {}, {}, 0x8200) & IB::Pressed)
                        for (curve::Key* o : S) o->value = k->value;
                    kui::pop_id(ctx);
                }
                kui::end_popup(ctx);
            }
        }
    } else {
        kui::push_color(ctx, Color_Id::Widget, with_alpha(style.color(Color_Id::Dynamic_Accent), 0.07));
        kui::Interaction in = 0;
        void* storage_ptr = graph::get_parameter_pointer(node, parameter);
        kui::push_id_ptr(ctx, static_cast<char*>(storage_ptr) + component * 8);
        if (storage == Storage::Number) {
            const std::array<double, 2> b = graph::get_parameter_bounds(node, parameter);
            const graph::Parameter_Info* info = graph::get_parameter_info(node, parameter);
            double v = graph::denormalize_parameter_value(
                node, parameter, graph::get_component_as_normalized_f64(node, parameter, component));
            in = kui::slider(ctx, "#number", &v, b[0], b[1], info ? info->exponent : 0,
                             number_converter(node, parameter), clamp_flags(node, parameter));
            if (in & IB::Changed)
                graph::set_component_from_normalized_f64(node, parameter, component,
                                                         graph::normalize_parameter_value(node, parameter, v));
        } else if (storage == Storage::Enum) {
            const auto strings = graph::get_parameter_enum_strings(node, parameter);
            std::vector<std::string_view> views(strings.begin(), strings.end());
            const auto names = graph::get_parameter_enum_names(node, parameter);
            int index = int(graph::get_parameter_as_i64(node, parameter));
            in = kui::dropdown(ctx, "#value", &index, views, Unit(0), 0x8000);
            if (in & 0x2) graph::set_parameter_integer(node, parameter, index);
        } else if (storage == Storage::Bool) {
            bool on = graph::get_component_as_normalized_f64(node, parameter, component) >= 0.5;
            in = kui::checkbox(ctx, "Enabled", &on, {}, {}, 0x8000);
            if (in & IB::Changed) graph::set_component_from_normalized_f64(node, parameter, component, on ? 1 : 0);
        } else {
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "???", style.color(Color_Id::Text), kui::Font_Id::Font,
                                   0);
        }
        kui::pop_id(ctx);
        kui::pop_color(ctx);
        if ((in & (IB::Pressed | IB::Changed)) && !*c->playing)
            graph::add_automation_key(node, parameter, *c->time, component);
    }
    if (st->selected_components_previous.count({node, parameter, component}))
        kui::draw_rect_rounded_outline(ctx, value_rect, with_alpha(style.color(Color_Id::Accent), 0.4),
                                       style.size(Size_Id::Corner_Radius), kui_renderer::All_Corners);
    // Visibility in the curve view.
    const bool row_hovered = mouse_in(ctx, R);
    if (L.visible || row_hovered) {
        bool v = L.visible;
        const kui::Interaction in =
            kui::toggle_button(ctx, "##visible", &v, "timeline_hidden", "timeline_visible", 0x8014);
        if (in & IB::Changed) {
            if (ctx->io.modifiers & SHIFT) hide_all_lanes(c->graph);
            L.visible = v;
        }
        if (ctx->hover_id == ctx->last_id)
            kui::tooltip(ctx, "Toggles whether this component is visible on the curve editor", {}, false, false);
    } else {
        kui::layout_next(ctx);
    }
    if (graph::is_automation_lane_visible(node, parameter, component))
        st->visible_curves.push_back({node, parameter, component, &L});
    kui::pop_size(ctx);
    kui::pop_layout(ctx);

    // The key track.
    if (!st->curve_mode) {
        const Rect* clip = kui::current_clip(ctx);
        const int32_t cx = clip ? clip->x : R.x;
        const int32_t cr = clip ? clip->x + clip->w : R.x + R.w;
        const Rect T{cx + int32_t(std::lround(330 * s)), R.y, std::max(0, cr - cx - int32_t(std::lround(330 * s))),
                     R.h};
        kui::push_clip_rect(ctx, T, true, 0);
        const double z = st->zoom * s;
        const auto x_of = [&](double t) {
            return int32_t(T.x + int32_t(std::trunc(t * z)) - int32_t(st->scroll_x) + int32_t(std::lround(s)) -
                           R.h / 2);
        };
        const double tm = std::max(0.0, (ctx->io.mouse_pos[0] - T.x + st->scroll_x) / z);
        const int32_t b = std::max(1, int32_t(std::lround(2 * s)));
        const kui_renderer::Color da = style.color(Color_Id::Dynamic_Accent);
        const auto test_pos = ctx->io.mouse_down ? ctx->io.mouse_pressed_pos : ctx->io.mouse_pos;
        const bool over = ctx->hover_window == kui::current_window(ctx) && kui::point_in_rect(test_pos, T);
        kui::draw_rect(ctx, {T.x, R.y + (R.h - b) / 2, T.w, b}, with_alpha(da, over ? 1.0 / 16 : 1.0 / 32));
        if (!L.keys.empty()) {
            double first = L.keys.front()->position, last = first;
            for (const curve::Key* k : L.keys) last = std::max(last, k->position);
            const int32_t x0 = x_of(first) + R.h / 2, x1 = x_of(last) + R.h / 2;
            kui::draw_rect(ctx, {x0, R.y + (R.h - b) / 2, std::max(0, x1 - x0), b}, with_alpha(da, 1.0 / 8));
            for (curve::Key* k : std::vector<curve::Key*>(L.keys.begin(), L.keys.end())) {
                kui::layout_push_rect(ctx, {x_of(k->position), R.y, R.h, R.h});
                key_extra(ctx, st, node, parameter, component, k, Rect{});
            }
        }
        const double f = frame_seconds(st);
        const bool snap = c->snap_keys_to_frame && *c->snap_keys_to_frame;
        if (only(ctx, SHIFT) && ctx->io.mouse_down == 0 && mouse_in(ctx, T)) {
            const double t = snap ? snap_to_frame(tm, f) : tm;
            kui::draw_icon_named(ctx, {x_of(t), R.y, R.h, R.h}, "keyframe_active", with_alpha(da, 0.3));
        }
        if ((ctx->io.mouse_pressed & LEFT) && (ctx->io.click_count == 2 || only(ctx, SHIFT)) && ctx->active_id == 0 &&
            mouse_in(ctx, T)) {
            double t = tm;
            if (snap && !(ctx->io.modifiers & ALT)) t = snap_to_frame(t, f);
            const double v = L.keys.empty() ? graph::get_component_as_normalized_f64(node, parameter, component)
                                            : curve::sample_keys(L.keys, t, L.loop_mode, 0);
            curve::add_key_to_array(L.keys, t, v, graph::parameter_is_discrete(node, parameter));
            if (L.keys.size() == 1) L.visible = true;
        }
        kui::pop_clip_rect(ctx);
    }
    kui::pop_id(ctx);
}

namespace {

constexpr std::string_view bounds_window_title = "Set Parameter Bounds";

void parameter_row(kui::Context* ctx, Timeline_State* st, graph::Node* node, int64_t p,
                   std::span<const kui::Byte_Range> highlight) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    graph::Automation& A = node->parameter_automation[p];
    kui::push_id_raw(ctx, kui::get_id_int(ctx, p));
    const Storage storage = storage_of(node, p);
    const int64_t count = graph::get_parameter_component_count(node, p);
    const bool multi = storage == Storage::Number && count >= 2;
    kui::layout_row(ctx, {Unit(0)}, {}, true);
    row_background(ctx, Color_Id::Background2, st->curve_mode);
    const Rect row = peek_next(ctx);
    const bool hovered = mouse_in(ctx, {row.x, row.y, row.w, row.h});
    // Toggles over the row's right end.
    const int32_t tw = px(ctx, 20);
    const Rect toggles{row.x + row.w - 2 * tw, row.y, 2 * tw, row.h};
    if (!multi && storage != Storage::Other) {
        kui::push_layout(ctx, {row.x, row.y, row.w - 2 * tw, row.h}, {0, 0});
        kui::layout_row(ctx, {Unit(0)}, {Unit(-row.h)}, true);
        lane(ctx, st, node, p, 0, {}, highlight);
        kui::pop_layout(ctx);
        kui::layout_next(ctx);
        if ((ctx->io.mouse_released & RIGHT) && hovered)
            kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "parameter_menu"));
    } else if (multi) {
        kui::push_color(ctx, Color_Id::Text, style.color(Color_Id::Text_Dim));
        const Rect header_rect{row.x, row.y, row.w - 2 * tw, row.h};
        const bool open = kui::collapsible_header(ctx, graph::get_parameter_label(node, p), {}, true, highlight,
                                                  &header_rect, "parameter_menu", 0);
        kui::pop_color(ctx);
        if (open) {
            const std::span<const std::string_view> labels = graph::get_parameter_component_labels(node, p);
            for (int64_t k = 0; k < count; ++k) {
                kui::layout_row(ctx, {Unit(0)}, {}, true);
                row_background(ctx, Color_Id::Background3, st->curve_mode);
                lane(ctx, st, node, p, k, labels);
            }
            kui::pop_layout(ctx);
            kui::pop_id(ctx);
        }
    } else {
        const graph::Type_Id type = graph::get_parameter_storage_type(graph::get_parameter_value_type(node, p));
        const std::string_view name = type ? type->name : std::string_view("nil");
        char text[160];
        std::snprintf(text, sizeof text, "Unsupported type '%.*s'", int(name.size()), name.data());
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), text, style.color(Color_Id::Text), kui::Font_Id::Font, 0);
    }
    // The toggles.
    kui::push_layout(ctx, toggles, {0, 0});
    kui::layout_row(ctx, {Unit(20), Unit(20)}, {Unit(-row.h)}, true);
    if (A.disabled || hovered) {
        kui::toggle_button(ctx, "##disabled", &A.disabled, "timeline_enabled", "timeline_disabled", 0x8014);
        if (ctx->hover_id == ctx->last_id)
            kui::tooltip(ctx, "Toggles whether the timeline effects this parameter", {}, false, false);
    } else {
        kui::layout_next(ctx);
    }
    if (multi) {
        bool all = graph::are_all_automation_lanes_visible(node, p);
        if (all || hovered) {
            if (kui::toggle_button(ctx, "##visible", &all, "timeline_hidden", "timeline_visible", 0x8014) &
                IB::Changed) {
                if (ctx->io.modifiers & SHIFT) hide_all_lanes(c->graph);
                for (int64_t k = 0; k < count; ++k) A.lanes[size_t(k)].visible = all;
            }
            if (ctx->hover_id == ctx->last_id)
                kui::tooltip(ctx, "Toggles whether this parameter's components are visible on the curve editor", {},
                             false, false);
        }
    }
    kui::pop_layout(ctx);
    bool open_bounds = false;
    if (kui::begin_popup_window(ctx, "parameter_menu")) {
        static constexpr std::string_view items[] = {"Select All Keys", "Set Bounds", "Show Parameter",
                                                     "Remove From Timeline"};
        kui::fit_menu_column(ctx, items);
        if (kui::button_with_detail(ctx, "Select All Keys", {}, {}, 0x8200) & IB::Pressed) {
            st->selection.selected.clear();
            kui_selection::select_timeline_key(&st->selection, node, p, -1);
        }
        const graph::Parameter_Info* info = graph::get_parameter_info(node, p);
        if ((!info || info->bounds_clamp != graph::Parameter_Bounds_Clamp::Clamp_Both) &&
            (kui::button_with_detail(ctx, "Set Bounds", {}, {}, 0x8200) & IB::Pressed))
            open_bounds = true;
        if (kui::button_with_detail(ctx, "Show Parameter", {}, {}, 0x8200) & IB::Pressed) {
            show_node(c->graph, node);
            if (c->show_request) {
                c->show_request->scroll_to_parameter = true;
                c->show_request->parameter_id = p;
                c->show_request->time = ctx->current_time;
            }
        }
        if (kui::button_with_detail(ctx, "Remove From Timeline", {}, {}, 0x8200) & IB::Pressed) {
            for (const graph::Lane& l : A.lanes)
                for (const curve::Key* k : l.keys) st->selection.selected.erase(key_id(k));
            kui::end_popup(ctx);
            kui::pop_id(ctx);
            graph::remove_parameter_automation(node, p);
            return;
        }
        kui::end_popup(ctx);
    }
    // The menu's window is ended before the bounds window opens.
    if (open_bounds) kui_graph_parameters::open_row_window(ctx, bounds_window_title);
    kui_graph_parameters::parameter_bounds_row(ctx, bounds_window_title, node, p);
    // Whatever the bounds window left in the style, the rest of the row
    // stacks without vertical spacing.
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    kui::pop_id(ctx);
    kui::pop_size(ctx);
}

// The frame range of a render or export node: a bar on the time axis that
// is dragged to move the range and by its end to change its length, with the
// range's fields while expanded.

// The tooltip over an expanded output range B: the time and the frame of the
// mouse's place within it, in columns wide enough for "Frame" and "12.345 s"
// in the tooltip's font.
void range_position_tooltip(kui::Context* ctx, Timeline_State* st, const Rect& B, double frames) {
    const kui::Style& style = ctx->style;
    const Range_Position p = range_position(*st->ctx, B, ctx->io.mouse_pos[0], frames);
    const bool open = kui::begin_tooltip(ctx, {}, true, false);
    if (open) {
        kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
        const std::string rows[2][2] = {{"Time", p.time}, {"Frame", p.frame}};
        for (const auto& row : rows) {
            kui::layout_row(ctx, {Unit(52), Unit(72)}, {}, true);
            kui::push_color(ctx, Color_Id::Text, style.color(Color_Id::Text_Dim));
            kui::label_with_divider(ctx, row[0], {});
            kui::pop_color(ctx);
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), row[1], style.color(Color_Id::Text), kui::Font_Id::Font,
                                   0);
        }
        kui::pop_size(ctx);
    }
    kui::end_tooltip(ctx, open);
}

}  // namespace

Range_Position range_position(const Timeline_Context& c, const Rect& bar, double mouse_x, double frames) {
    const double span = c.frames_to_seconds ? c.frames_to_seconds(c.user_data, frames) : frames / 60.0;
    const double offset = (mouse_x - bar.x) / std::max(bar.w, 1) * span;
    const double frame = c.seconds_to_frames ? c.seconds_to_frames(c.user_data, offset) : std::round(offset * 60);
    return {shortest_text(offset) + " s", shortest_text(frame)};
}

namespace {

void output_range_row(kui::Context* ctx, Timeline_State* st, Time_Range& R) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    kui::Io& io = ctx->io;
    const double s = style.scale;
    const double before[3] = {*R.first_frame, *R.num_frames, *R.stride_frames};
    const kui::Id eid = kui::get_id(ctx, "#region_state_id");
    bool expanded = std::get_if<bool>(&ctx->basic_state[eid]) ? std::get<bool>(ctx->basic_state[eid]) : false;
    *R.stride_frames = std::max(*R.stride_frames, 1.0);
    const double stride = std::round(*R.stride_frames);
    const double spf = frame_seconds(st);
    double start = *R.first_frame * spf;
    double duration = ((*R.num_frames - 1) * stride + 1) * spf;
    const int32_t row_h = expanded ? px(ctx, 110) : style.size(Size_Id::Height);
    kui::layout_row(ctx, {Unit(0)}, {Unit(-row_h)}, true);
    const Rect row = kui::layout_next(ctx);
    kui::draw_rect(ctx, {row.x, row.y, row.w, style.size(Size_Id::Divider)}, style.color(Color_Id::Background2));
    kui::push_layout(ctx, {row.x, row.y + style.size(Size_Id::Divider), row.w, row.h}, {0, 0});
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    kui::layout_row(ctx, {Unit(0), Unit(22), Unit(4), Unit(80), Unit(20), Unit(20)}, {Unit(20)}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Duration", style.color(Color_Id::Text_Dim), kui::Font_Id::Font,
                           0);
    kui::push_color(ctx, Color_Id::Widget,
                    expanded ? style.color(Color_Id::Selected) : kui_renderer::Color{0, 0, 0, 0});
    if (kui::toggle_button(ctx, "##toggle_curve", &expanded, "animation_curve_mode", "animation_curve_mode_active",
                           0x8215) &
        IB::Changed)
        ctx->basic_state[eid] = expanded;
    if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Toggle Curve Editor", {}, false, false);
    kui::pop_color(ctx);
    kui::layout_next(ctx);
    kui::push_color(ctx, Color_Id::Widget, with_alpha(style.color(Color_Id::Dynamic_Accent), 0.07));
    double shown_duration = duration;
    format_time_value(ctx, st, "#time_text", &shown_duration, false, 0);
    if (shown_duration != duration) duration = std::max(shown_duration, spf);
    kui::pop_color(ctx);
    // The bar on the time axis.
    const Rect* clip = kui::current_clip(ctx);
    const int32_t L = px(ctx, 330);
    const int32_t edge = (clip ? clip->x : row.x) + L;
    const Rect right{edge, row.y, std::max(0, (clip ? clip->x + clip->w : row.x + row.w) - edge), row.h};
    kui::push_clip_rect(ctx, right, true, 0);
    const auto x_at = [&](double t) { return int32_t(std::trunc(t * st->zoom * s - st->scroll_x)); };
    const int32_t pad = px(ctx, 4);
    const Rect B{edge + x_at(start), row.y + pad, std::max(1, x_at(start + duration) - x_at(start)),
                 std::max(1, (expanded ? row_h : style.size(Size_Id::Height)) - 2 * pad)};
    const kui::Id bar_id = kui::get_id(ctx, "#animation_region");
    const kui::Id end_id = kui::get_id(ctx, "#animation_region_end");
    const Rect end_handle{B.x + B.w - std::min(px(ctx, 8), B.w / 2), B.y, std::max(1, std::min(px(ctx, 8), B.w / 2)),
                          B.h};
    const kui::Interaction in = kui::widget_interaction(ctx, bar_id, B, 0);
    const kui::Interaction end_in =
        expanded ? 0 : kui::widget_interaction(ctx, end_id, end_handle, kui::Widget_Flag::Hover_Priority);
    if ((in & IB::Activated) && (io.mouse_pressed & RIGHT))
        kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#context_menu"));
    const bool snap = c->snap_keys_to_frame && *c->snap_keys_to_frame && !(io.modifiers & ALT);
    bool released = false;
    if (!expanded) {
        if ((in & IB::Activated) && (io.mouse_pressed & LEFT)) io.active_in_value = {start, start};
        if (ctx->active_id == bar_id && io.mouse_down == LEFT) {
            start = (io.mouse_pos[0] - io.mouse_pressed_pos[0]) / (s * st->zoom) + io.active_in_value[0];
            if (snap) start = snap_to_frame(start, spf);
            start = std::max(start, 0.0);
        }
        const bool end_hot = ctx->hover_id == end_id || ctx->active_id == end_id;
        if (end_hot) io.mouse_cursor = kui::Mouse_Cursor::Horizontal_Resize;
        if ((end_in & IB::Activated) && (io.mouse_pressed & LEFT)) io.active_in_value = {duration, duration};
        if (ctx->active_id == end_id && io.mouse_down == LEFT) {
            duration = (io.mouse_pos[0] - io.mouse_pressed_pos[0]) / (s * st->zoom) + io.active_in_value[0];
            if (snap) duration = snap_to_frame(duration, spf);
            duration = std::max(duration, 4 * spf);
        }
        released = (in & IB::Deactivated) || (end_in & IB::Deactivated);
        const double a = end_hot ? 0.25 : 0.2;
        const int32_t u =
            R.frame_count > 0 && R.frame_count < *R.num_frames ? int32_t(B.w * R.frame_count / *R.num_frames) : B.w;
        kui::draw_rect(ctx, {B.x, B.y, u, B.h}, with_alpha(style.color(Color_Id::Dynamic_Accent), a));
        kui::draw_rect(ctx, {B.x + u, B.y, B.w - u, B.h}, with_alpha(style.color(Color_Id::Text), a / 2));
    } else {
        kui::draw_rect_rounded(ctx, B, style.color(Color_Id::Background3), style.size(Size_Id::Corner_Radius),
                               kui_renderer::All_Corners);
        const double n = std::max(*R.num_frames, 1.0);
        for (int64_t k = 0; k < int64_t(*R.num_frames); ++k)
            kui::draw_rect(ctx, {B.x + int32_t(k * B.w / n), B.y, 1, B.h},
                           with_alpha(style.color(Color_Id::Dynamic_Accent), 0.3));
        // The frame under the mouse: a line at the mouse, over the frames'
        // ticks and in the text colour so that it stands out among them, and
        // its time and frame within the range.
        if (ctx->hover_id == bar_id)
            kui::draw_rect(ctx, {int32_t(io.mouse_pos[0]), B.y, px(ctx, 1), B.h}, style.color(Color_Id::Text));
    }
    const bool over_bar = expanded && mouse_in(ctx, B);
    kui::pop_clip_rect(ctx);
    if (over_bar) {
        ctx->last_id = bar_id;
        ctx->last_rect = B;
        range_position_tooltip(ctx, st, B, stride * *R.num_frames);
    }
    if (kui::begin_popup_window(ctx, "#context_menu")) {
        if (kui::button_with_detail(ctx, "Set Loop Region Here", {}, {}, 0x8200) & IB::Pressed) {
            *c->loop_region = {start, start + duration};
            *c->loop = true;
        }
        kui::end_popup(ctx);
    }
    *R.first_frame = start / spf;
    *R.num_frames = (duration / spf - 1) / stride + 1;
    if (released) {
        *R.first_frame = std::round(*R.first_frame);
        *R.num_frames = std::round(*R.num_frames);
    }
    if (expanded) {
        struct Field {
            std::string_view label, id;
            double* value;
            double lo, hi;
        };
        const Field fields[3] = {{"Frames:", "##frames", R.num_frames, 1, 2048},
                                 {"Stride:", "##stride-frame", R.stride_frames, 1, 2048},
                                 {"First Frame:", "##first-frame", R.first_frame, 0, 1000000}};
        // The label column holds the longest label whole.
        int32_t label_w = px(ctx, 80);
        for (const Field& f : fields)
            label_w = std::max(
                label_w, kui::text_width(f.label, style.font(kui::Font_Id::Font)) + 2 * style.size(Size_Id::Padding_X));
        for (const Field& f : fields) {
            kui::layout_row(ctx, {Unit(-label_w), Unit(40)}, {Unit(20)}, true);
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), f.label, style.color(Color_Id::Text), kui::Font_Id::Font,
                                   0);
            kui::number_field(ctx, f.id, f.value, f.lo, f.hi,
                              kui_string_conversion::runtime_format_converter("%.0f", {}), 0);
            *f.value = std::round(*f.value);
        }
    }
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
    R.changed = *R.first_frame != before[0] || *R.num_frames != before[1] || *R.stride_frames != before[2];
}

// The three outputs of a modulator as graphs over the visible time axis.
void modulator_output_rows(kui::Context* ctx, Timeline_State* st, graph::Node* node, kui_renderer::Color color) {
    const kui::Style& style = ctx->style;
    const double s = style.scale;
    static constexpr const char* names[3] = {"X", "Y", "Z"};
    const Rect* clip = kui::current_clip(ctx);
    const int32_t L = px(ctx, 330);
    for (int k = 0; k < 3; ++k) {
        const int32_t row_h = px(ctx, 40);
        kui::layout_row(ctx, {Unit(0)}, {Unit(-row_h)}, true);
        const Rect row = kui::layout_next(ctx);
        kui::draw_rect(ctx, {row.x, row.y, row.w, style.size(Size_Id::Divider)}, style.color(Color_Id::Background2));
        const int32_t pad = style.size(Size_Id::Divider);
        char label[32];
        std::snprintf(label, sizeof label, "Output %s", names[k]);
        kui::draw_text_in_rect(ctx, {row.x, row.y + pad, row.w, row.h - 2 * pad}, label, style.color(Color_Id::Text),
                               kui::Font_Id::Font, 0);
        const int32_t edge = (clip ? clip->x : row.x) + L;
        const Rect G{edge, row.y, std::max(0, (clip ? clip->x + clip->w : row.x + row.w) - edge), row.h};
        kui::draw_rect(ctx, G, style.color(Color_Id::Background4));
        kui::push_clip_rect(ctx, G, true, 0);
        const int32_t mid = G.y + G.h / 2;
        kui::draw_dashed_line(ctx, {G.x, mid}, {G.x + G.w, mid}, style.color(Color_Id::Dimmer), 3, 3);
        kui::Point previous{};
        for (int32_t x = 0; x + 3 <= G.w; x += 3) {
            const double t = (x + st->scroll_x) / st->zoom / s;
            const graph::Signal v = node->vtable->modulator_output(node, t);
            const kui::Point point{G.x + x, G.y + int32_t(std::lround((1 - v[size_t(k)]) / 2 * G.h))};
            if (x > 0) kui::draw_line(ctx, previous, point, color, float(s));
            previous = point;
        }
        kui::pop_clip_rect(ctx);
    }
    kui::layout_row(ctx, {Unit(0)}, {Unit(-style.size(Size_Id::Height))}, true);
}

// Draws the node's header and its lanes; answers the header's rectangle, or
// an empty one when the node has nothing to show.
Rect node_block(kui::Context* ctx, Timeline_State* st, graph::Node* node) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    // The range row is drawn outside curve mode only; the node keeps its range (and the menu leaves its
    // automation alone) in both modes.
    const bool holds_range = c->time_ranges && c->time_ranges->count(node);
    const bool has_range = !st->curve_mode && holds_range;
    const bool has_output =
        !st->curve_mode && c->show_modulator_output && node->vtable && node->vtable->modulator_output;
    const bool has_extras = has_range || has_output;
    if (node->parameter_automation.empty() && !has_extras) return {};
    // The automated parameters whose label matches the search, by id, with
    // the matched parts of their labels.
    std::vector<std::pair<int64_t, std::vector<kui::Byte_Range>>> params;
    for (auto& [p, a] : node->parameter_automation) {
        std::vector<kui::Byte_Range> ranges;
        if (!st->search_text.empty()) {
            const kui::Search_Match_Result m =
                kui::search_match(graph::get_parameter_label(node, p), st->search_text, &base::temp_arena());
            if (!m.matched) continue;
            ranges.assign(m.ranges.begin(), m.ranges.end());
        }
        params.emplace_back(p, std::move(ranges));
    }
    if (params.empty() && !has_extras) return {};
    const kui_renderer::Color color =
        c->node_registry ? kui_graph_graph::node_color(ctx, c->node_registry, node) : style.color(Color_Id::Accent);
    kui::push_color(ctx, Color_Id::Dynamic_Accent, color);
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(node->id)));
    kui::push_size(ctx, Size_Id::Treenode_Indent, Unit(28));
    const std::string icon =
        c->node_registry ? kui_graph_graph::kind_icon(c->node_registry, node, false) : std::string();
    const bool open = kui::collapsible_header(ctx, node_label(node), icon, true, {}, nullptr, "node_context_menu", 0);
    const Rect header = ctx->last_rect;
    const bool hovered = mouse_in(ctx, header);
    kui::pop_size(ctx);
    if (!node->parameter_automation.empty()) {
        const int32_t tw = px(ctx, 20);
        kui::push_layout(ctx, {header.x + header.w - 2 * tw, header.y, 2 * tw, header.h}, {0, 0});
        kui::layout_row(ctx, {Unit(20), Unit(20)}, {Unit(-header.h)}, true);
        bool all_disabled = true, all_visible = true;
        for (auto& [p, a] : node->parameter_automation) {
            all_disabled = all_disabled && a.disabled;
            all_visible = all_visible && graph::are_all_automation_lanes_visible(node, p);
        }
        if (all_disabled || hovered) {
            if (kui::toggle_button(ctx, "##node_disabled", &all_disabled, "timeline_enabled", "timeline_disabled",
                                   0x8014) &
                IB::Changed)
                for (auto& [p, a] : node->parameter_automation) a.disabled = all_disabled;
            if (ctx->hover_id == ctx->last_id)
                kui::tooltip(ctx, "Toggles whether all the parameters for this node are effected by the timeline", {},
                             false, false);
        } else {
            kui::layout_next(ctx);
        }
        if (all_visible || hovered) {
            if (kui::toggle_button(ctx, "##node_visible", &all_visible, "timeline_hidden", "timeline_visible", 0x8014) &
                IB::Changed) {
                if (ctx->io.modifiers & SHIFT) hide_all_lanes(c->graph);
                for (auto& [p, a] : node->parameter_automation) {
                    const int64_t n = graph::get_parameter_component_count(node, p);
                    for (int64_t k = 0; k < n && k < 4; ++k) a.lanes[size_t(k)].visible = all_visible;
                }
            }
            if (ctx->hover_id == ctx->last_id)
                kui::tooltip(ctx, "Toggles whether all the parameters for this node are visible on the curve editor",
                             {}, false, false);
        }
        kui::pop_layout(ctx);
    }
    if (open) {
        if (has_range) output_range_row(ctx, st, c->time_ranges->at(node));
        if (has_output) modulator_output_rows(ctx, st, node, color);
        for (const auto& [p, ranges] : params) parameter_row(ctx, st, node, p, ranges);
        kui::pop_layout(ctx);
        kui::pop_id(ctx);
    }
    if (kui::begin_popup_window(ctx, "node_context_menu")) {
        static constexpr std::string_view items[] = {"Show Node Details", "Select All Keys", "Remove From Timeline"};
        kui::fit_menu_column(ctx, items);
        if (kui::button_with_detail(ctx, "Show Node Details", {}, {}, 0x8200) & IB::Pressed) show_node(c->graph, node);
        if (kui::button_with_detail(ctx, "Select All Keys", {}, {}, 0x8200) & IB::Pressed) {
            st->selection.selected.clear();
            for (auto& [p, a] : node->parameter_automation)
                kui_selection::select_timeline_key(&st->selection, node, p, -1);
        }
        bool removed = false;
        if (!holds_range && (kui::button_with_detail(ctx, "Remove From Timeline", {}, {}, 0x8200) & IB::Pressed)) {
            for (auto& [p, a] : node->parameter_automation)
                for (const graph::Lane& l : a.lanes)
                    for (const curve::Key* k : l.keys) st->selection.selected.erase(key_id(k));
            removed = true;
        }
        kui::end_popup(ctx);
        if (removed) graph::remove_all_automation(node);
    }
    kui::pop_id(ctx);
    kui::pop_color(ctx);
    return header;
}

void navigation(kui::Context* ctx, Timeline_State* st, const Rect& A, kui::Panel* panel) {
    Timeline_Context* c = st->ctx;
    kui::Io& io = ctx->io;
    const double s = ctx->style.scale;
    const bool over = mouse_in(ctx, A);
    if (over && io.mouse_pressed == MIDDLE) st->panning = true;
    if (over && c->status_bar) {
        auto* items = static_cast<std::vector<kui_status_bar::Item>*>(c->status_bar);
        if (ctx->hover_id != 0) {
            kui_status_bar::add_item(items, "Shift+Click", "Move Horizontally");
            kui_status_bar::add_item(items, "Ctrl+Shift+Click", "Move Vertically");
            kui_status_bar::add_item(items, "Shift+Alt+Click", "Scale Horizontally");
        } else {
            kui_status_bar::add_item(items, "Shift+Click", "Create New Key");
            kui_status_bar::add_item(items, "Ctrl+Click", "Select Multiple");
        }
        kui_status_bar::add_item(items, "Ctrl+MouseWheel", "Zoom Horizontally");
        kui_status_bar::add_item(items, "MiddleClick", "Pan");
        if (st->curve_mode) kui_status_bar::add_item(items, "Ctrl+Shift+MouseWheel", "Zoom Vertically");
    }
    if (kui::mouse_over_rect(ctx, A)) {
        st->scroll_x -= io.scroll_delta[0];
        const double dy = io.scroll_delta[1];
        if ((only(ctx, CTRL) || (io.modifiers == 0 && st->curve_mode)) && dy != 0) {
            const double f = 1 + dy / 300;
            st->zoom *= f;
            // The time under the pointer stays (under wheel emulation, under its press).
            const bool emulated = io.use_scroll_wheel_emulation && io.mouse_down == (LEFT | MIDDLE);
            const double m = (emulated ? io.mouse_pressed_pos[0] : io.mouse_pos[0]) - A.x;
            st->scroll_x = f * (st->scroll_x + m) - m;
            ctx->scroll_target = nullptr;
        }
    }
    if (st->panning) {
        st->scroll_x -= io.mouse_delta[0];
        if (io.mouse_down != MIDDLE) st->panning = false;
    }
    if (c->follow_playhead && *c->follow_playhead && *c->playing) st->scroll_x = *c->time * st->zoom * s - A.w / 2;
    st->scroll_x = std::max(st->scroll_x, double(-ctx->style.size(Size_Id::Padding_X)));
    st->zoom = std::max(st->zoom, 1.0);
    // Dragging the selected keys in time.
    if (!st->dragging_keys) st->scaling_keys = false;
    if (st->dragging_keys && !only(ctx, CTRL | SHIFT)) {
        if (st->selection.press_modifiers == (SHIFT | ALT)) st->scaling_keys = true;
        std::vector<curve::Key*> keys = selected_keys(st);
        if (!st->scaling_keys) {
            double dt;
            if (!(c->snap_keys_to_frame && *c->snap_keys_to_frame) || (io.modifiers & ALT))
                dt = io.mouse_delta[0] / s / st->zoom;
            else
                dt = snapped_time_at_mouse(ctx, st, A.x) - st->snapped_mouse_time;
            move_keys(keys, dt);
        } else if (!keys.empty()) {
            io.mouse_cursor = kui::Mouse_Cursor::Horizontal_Resize;
            const curve::Key* pivot = keys[0];
            for (const curve::Key* k : keys)
                if (k->position < pivot->position) pivot = k;
            const double lever = std::max(
                double(io.mouse_pos[0] - A.x - int32_t(std::trunc(pivot->position * st->zoom * s - st->scroll_x))),
                60.0);
            scale_keys(keys, lever, io.mouse_delta[0]);
        }
    }
    // The marquee.
    kui::push_clip_rect(ctx, A, true, 0);
    kui::selection(ctx, &st->selection.marquee, &st->selection.marquee_active);
    kui::pop_clip_rect(ctx);
    kui_selection::purge_untouched_items(&st->selection, ctx);
    if (st->key_pressed && !io.mouse_drag_protection) st->dragging_keys = true;
    if (io.mouse_down != LEFT) {
        st->key_pressed = false;
        st->dragging_keys = false;
    }
    // The empty-space menu.
    if ((io.mouse_released & RIGHT) && ctx->active_id == 0 && ctx->hover_id == 0 && over)
        kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#empty_space_context"));
    if (kui::begin_popup_window(ctx, "#empty_space_context")) {
        kui::command_menu_item(ctx, "paste", {}, {}, 0x8200);
        kui::command_menu_item(ctx, "select-all", {}, {}, 0x8200);
        kui::end_popup(ctx);
    }
    // Panel commands while the main area is the active panel.
    if (io.mouse_pressed != 0 && panel && ctx->hover_window == kui::current_window(ctx) &&
        kui::point_in_rect(io.mouse_pos, panel->rect))
        io.shortcuts.active_panel = panel;
    if (panel && io.shortcuts.active_panel == panel) {
        const double t = (io.mouse_pos[0] - A.x + st->scroll_x) / st->zoom / s;
        if (kui::command_triggered(ctx, "delete"))
            delete_selected_keys(st);
        else if (kui::command_triggered(ctx, "cut")) {
            copy_selected_keys(ctx, st);
            delete_selected_keys(st);
        } else if (kui::command_triggered(ctx, "copy"))
            copy_selected_keys(ctx, st);
        else if (kui::command_triggered(ctx, "paste"))
            paste_keys_at(ctx, st, t);
        else if (kui::command_triggered(ctx, "select-all"))
            select_all_keys(st);
        else if (kui::command_triggered(ctx, "search"))
            kui::perform_shortcut(ctx, "search-timeline");
    }
    // Global commands.
    if (kui::command_triggered(ctx, "reset-curve-editor-zoom")) {
        st->scroll_y = 0;
        st->value_zoom = 1;
    }
    if (kui::command_triggered(ctx, "reset-timeline-zoom")) {
        st->scroll_x = 0;
        st->scroll_y = 0;
        st->zoom = 140;
        st->value_zoom = 1;
    }
    if (kui::command_triggered(ctx, "fit-timeline-view-to-all")) {
        std::vector<curve::Key*> all;
        if (c->graph)
            for (graph::Node* n : c->graph->nodes)
                for (auto& [p, a] : n->parameter_automation)
                    for (graph::Lane& l : a.lanes) all.insert(all.end(), l.keys.begin(), l.keys.end());
        fit_view(ctx, st, all, A, true, st->curve_mode);
    }
    if (kui::command_triggered(ctx, "fit-timeline-view-to-selected")) {
        const std::vector<curve::Key*> keys = selected_keys(st);
        fit_view(ctx, st, keys, A, true, st->curve_mode);
    }
    if (kui::command_triggered(ctx, "toggle-curve-editor")) st->curve_mode = !st->curve_mode;
    if (kui::command_triggered(ctx, "toggle-timeline-frame-units") && c->use_frame_units)
        *c->use_frame_units = !*c->use_frame_units;
    if (kui::command_triggered(ctx, "toggle-loop")) *c->loop = !*c->loop;
    if (kui::command_triggered(ctx, "step-back-once")) go_to_time(st, std::max(*c->time - frame_seconds(st), 0.0));
    if (kui::command_triggered(ctx, "go-to-next-key")) go_to_time(st, next_key_time(st->shown_keys, *c->time));
    if (kui::command_triggered(ctx, "go-to-previous-key")) go_to_time(st, previous_key_time(st->shown_keys, *c->time));
    if (kui::command_triggered(ctx, "toggle-timeline-sync") && c->sync_timeline_to_sim)
        *c->sync_timeline_to_sim = !*c->sync_timeline_to_sim;
}

// The frame at which a repeating simulation starts over: a line with a
// handle above the axis that drags it.
template <class X_Of> void repeat_marker(kui::Context* ctx, Timeline_State* st, const Rect& A, const X_Of& x_of) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    const int32_t d = style.size(Size_Id::Divider);
    const kui_renderer::Color attention = with_alpha(style.color(Color_Id::Attention), 0.7);
    const int32_t xr = x_of(c->frames_to_seconds(c->user_data, *c->repeat_frames)) - d / 2;
    kui::draw_rect(ctx, {xr, A.y, d, 1000000}, attention);
    const int32_t w = px(ctx, 20);
    const Rect handle{xr - w + px(ctx, 1), A.y - px(ctx, 21), w, px(ctx, 40)};
    const int32_t radius = style.size(Size_Id::Corner_Radius);
    kui::draw_rect_rounded(ctx, handle, with_alpha(style.color(Color_Id::Background), 0.4), radius,
                           kui_renderer::All_Corners);
    kui::draw_icon_named(ctx, {handle.x, handle.y, w, w}, "reset_timeline", attention);
    kui::draw_rect_rounded_outline(ctx, handle, attention, radius, kui_renderer::All_Corners);
    const kui::Id id = kui::get_id(ctx, "#repeat_sim_marker");
    kui::widget_interaction(ctx, id, handle, kui::Widget_Flag::Hover_Priority);
    ctx->last_id = id;
    ctx->last_rect = handle;
    if (ctx->active_id != id) return;
    const double t = (ctx->io.mouse_pos[0] - A.x + st->scroll_x) / st->zoom / style.scale;
    *c->repeat_frames = std::max(c->seconds_to_frames(c->user_data, t), 0.0);
    char text[64];
    std::snprintf(text, sizeof text, "Repeat Frame: %d f", int(*c->repeat_frames));
    kui::tooltip(ctx, text, {}, true, false);
}

// The scrubbed time beside its unit, in seconds and in frames, each cell as
// wide as its text.
void playhead_tooltip(kui::Context* ctx, Timeline_State* st) {
    const kui::Style& style = ctx->style;
    kui::push_size(ctx, Size_Id::Padding_X, Unit(2));
    kui::push_size(ctx, Size_Id::Padding_Y, Unit(0));
    const bool open = kui::begin_tooltip(ctx, {}, true, false);
    if (open) {
        kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
        char seconds[64], frames[32];
        std::snprintf(seconds, sizeof seconds, "%f", *st->ctx->time);
        std::snprintf(frames, sizeof frames, "%d", int(to_frames(st, *st->ctx->time)));
        const std::string_view rows[2][2] = {{seconds, "s"}, {frames, "f"}};
        kui_renderer::Font* font = style.font(kui::Font_Id::Font);
        const int32_t pad = 2 * style.size(Size_Id::Padding_X);
        for (const auto& row : rows) {
            kui::layout_row(
                ctx, {Unit(-(kui::text_width(row[0], font) + pad)), Unit(-(kui::text_width(row[1], font) + pad))},
                {Unit(15)}, true);
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), row[0], style.color(Color_Id::Text), kui::Font_Id::Font,
                                   kui::Widget_Flag::No_Truncate);
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), row[1], style.color(Color_Id::Text_Dim),
                                   kui::Font_Id::Font, kui::Widget_Flag::No_Truncate);
        }
        kui::pop_size(ctx);
    }
    kui::end_tooltip(ctx, open);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
}

void overlays(kui::Context* ctx, Timeline_State* st, const Rect& A) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    const double s = style.scale;
    const int32_t d = style.size(Size_Id::Divider);
    const auto x_of = [&](double t) { return A.x + int32_t(std::trunc(t * st->zoom * s - st->scroll_x)); };
    kui::push_clip_rect(ctx, {A.x, A.y - 100, A.w, A.h + 200}, true, 0);
    if (c->is_looping && c->is_looping(c->user_data)) {
        const bool from_sim = !*c->loop;
        const kui_renderer::Color accent = style.color(from_sim ? Color_Id::Node_Simulation : Color_Id::Accent);
        const int32_t x0 = x_of((*c->loop_region)[0]) - d / 2, x1 = x_of((*c->loop_region)[1]) - d / 2;
        kui::draw_rect(ctx, {x0, A.y, d, 1000000}, with_alpha(accent, 0.3));
        kui::draw_rect(ctx, {x1, A.y, d, 1000000}, with_alpha(accent, 0.3));
        kui::draw_rect(ctx, {x0 + d, A.y, std::max(0, x1 - x0), 1000000}, with_alpha(accent, 0.03));
    }
    if (c->repeat_frames) repeat_marker(ctx, st, A, x_of);
    if (c->sync_timeline_to_sim && c->simulation_time != *c->time)
        kui::draw_rect(ctx, {x_of(c->simulation_time) - d / 2, A.y, d, A.h}, style.color(Color_Id::Node_Simulation));
    kui::draw_rect(ctx, {x_of(*c->time) - d / 2, A.y, d, A.h}, style.color(Color_Id::Accent));
    kui::pop_clip_rect(ctx);
    // The playhead's handle: scrubbing.
    kui::push_clip_rect(ctx, {A.x, A.y - 200, A.w, A.h + 200}, true, 0);
    const int32_t hw = px(ctx, 17), hh = px(ctx, 12);
    const Rect handle{x_of(*c->time) - hw / 2, A.y - px(ctx, 6) - style.size(Size_Id::Padding_Y), hw, hh};
    const kui::Id id = kui::get_id(ctx, "#playhead");
    const kui::Interaction in = kui::widget_interaction(ctx, id, handle, kui::Widget_Flag::Hover_Priority);
    if ((in & IB::Activated) || st->scrub_requested) {
        ctx->active_id = id;
        ctx->updated_active = true;
        st->was_playing = *c->playing;
        *c->playing = false;
        st->scrub_requested = false;
    }
    if (in & IB::Deactivated) *c->playing = st->was_playing;
    if (ctx->active_id == id) {
        double t = (ctx->io.mouse_pos[0] - A.x + st->scroll_x) / st->zoom / s;
        if (c->snap_keys_to_frame && *c->snap_keys_to_frame && !(ctx->io.modifiers & ALT))
            t = snap_to_frame(t, frame_seconds(st));
        go_to_time(st, std::max(t, 0.0));
        const int32_t mx = ctx->io.mouse_pos[0];
        if (mx < A.x) st->scroll_x -= (A.x - mx) / 5.0;
        if (mx > A.x + A.w) st->scroll_x += (mx - A.x - A.w) / 5.0;
        st->scroll_x = std::max(st->scroll_x, double(-style.size(Size_Id::Padding_X)));
        // The tooltip stands over the handle.
        ctx->last_id = id;
        ctx->last_rect = handle;
        playhead_tooltip(ctx, st);
    }
    const kui::Icon_State state = ctx->active_id == id  ? kui::Icon_State::Active
                                  : ctx->hover_id == id ? kui::Icon_State::Hover
                                                        : kui::Icon_State::Normal;
    kui::draw_icon_state(ctx, handle, "timeline_handle", state);
    kui::pop_clip_rect(ctx);
}

}  // namespace

void timeline_main(kui::Context* ctx, Timeline_State* st) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    const Rect P = peek_next(ctx);
    ctx->last_rect = P;
    kui::begin_panel(ctx, "main", kui::Widget_Flag::No_Content_Padding);
    kui::Panel* panel = kui::current_panel(ctx);
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    const int32_t L = px(ctx, 330);
    kui::layout_row(ctx, {Unit(-L)}, {Unit(0)}, true);
    st->shown_keys.clear();
    st->visible_curves.clear();
    kui_selection::begin_items(&st->selection, ctx);
    {
        const Rect col = kui::layout_next(ctx);
        kui::push_layout(ctx,
                         {col.x + style.size(Size_Id::Padding_X), col.y, col.w - 2 * style.size(Size_Id::Padding_X),
                          std::max(col.h, 1)},
                         {0, 0});
        // The node blocks are a reorderable list by their first rows: dragging
        // one to another place reorders the graph's nodes.
        kui::push_id_label(ctx, "#timeline_reorderable");
        kui::begin_reorderable(ctx, {P.x, P.y, L, 0});
        if (c->graph) {
            const std::vector<graph::Node*> nodes = c->graph->nodes;
            for (graph::Node* node : nodes) {
                // A node that shows nothing (disabled, or nothing on the
                // timeline) keeps its place with an empty row.
                Rect row = node->disabled ? Rect{} : node_block(ctx, st, node);
                if (row.h <= 0) {
                    const kui::Layout& l = ctx->layout_stack.back();
                    row = {l.body.x, l.body.y + l.next_row, l.body.w, 0};
                }
                ctx->last_rect = {0, row.y, row.x + row.w, row.h};
                kui::reorderable_item(ctx, ctx->last_rect);
            }
            kui_reorderable::move_element(ctx, c->graph->nodes);
        } else {
            kui::pop_id(ctx);
        }
        kui::pop_layout(ctx);
    }
    std::swap(st->selected_components, st->selected_components_previous);
    st->selected_components.clear();
    const int32_t d = style.size(Size_Id::Divider);
    kui::draw_rect(ctx, {P.x + L, P.y, d, P.h}, style.color(Color_Id::Divider));
    Rect A{P.x + L + d, P.y, P.w - L - d, P.h};
    if (panel && panel->content_size[1] > P.h) A.w -= style.size(Size_Id::Scrollbar_Size);
    if (st->curve_mode) timeline_curve_editor(ctx, st, A);
    navigation(ctx, st, A, panel);
    kui::pop_size(ctx);
    kui::end_panel(ctx, kui::Widget_Flag::No_Content_Padding);
    overlays(ctx, st, A);
    st->selection_snapshot = st->selection.selected;
    st->snapped_mouse_time = snapped_time_at_mouse(ctx, st, A.x);
}

}  // namespace kui_graph_timeline
