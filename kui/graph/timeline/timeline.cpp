// The timeline widget: toolbar and transport, time ruler with the loop
// region, and the main area of node rows, lanes and keys with navigation,
// key dragging, the playhead and the timeline's commands.
#include "kui/kprofiler/profiler.h"
#include "kui/graph/timeline/timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "graph/automation.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "kui/draw.h"
#include "kui/graph/timeline/timeline_internal.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/search.h"
#include "kui/section.h"
#include "kui/shortcuts.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_timeline {

using kui::Color_Id;
using kui::Rect;
using kui::Size_Id;
using kui::Unit;
namespace IB = kui::Interaction_Bit;

int32_t px(const kui::Context* ctx, double units) {
    return kui::unit_to_pixels(ctx, Unit(int32_t(std::lround(units))));
}

kui_renderer::Color with_alpha(kui_renderer::Color c, double f) {
    c.a = uint8_t(std::trunc(c.a * f));
    return c;
}

bool only(const kui::Context* ctx, kui::Modifiers m) { return ctx->io.modifiers == m; }
constexpr kui::Modifiers SHIFT = kui::bit(kui::Modifier_Key::Shift);
constexpr kui::Modifiers CTRL = kui::bit(kui::Modifier_Key::Ctrl);
constexpr kui::Modifiers ALT = kui::bit(kui::Modifier_Key::Alt);

bool mouse_in(kui::Context* ctx, const Rect& r) {
    if (ctx->hover_window != kui::current_window(ctx)) return false;
    if (!kui::point_in_rect(ctx->io.mouse_pos, r)) return false;
    const Rect* clip = kui::current_clip(ctx);
    return !clip || kui::point_in_rect(ctx->io.mouse_pos, *clip);
}

double to_frames(const Timeline_State* st, double seconds) {
    const Timeline_Context* c = st->ctx;
    return c->seconds_to_frames ? c->seconds_to_frames(c->user_data, seconds) : std::round(seconds * 60);
}

std::string_view magnitude_format(double project_time) {
    const double a = std::fabs(project_time);
    if (a < 100) return "%.3f";
    if (a < 1000) return "%.2f";
    if (a < 10000) return "%.1f";
    return "%.0f";
}

void format_time_value(kui::Context* ctx, Timeline_State* state, std::string_view id, double* value,
                       bool magnitude_formats, kui::Widget_Flags flags) {
    Timeline_Context* c = state->ctx;
    const Rect r = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, r);
    const bool long_unit = r.w > kui::unit_to_pixels(ctx, Unit(80));
    const bool frames = c->use_frame_units && *c->use_frame_units;
    if (frames) {
        double shown = to_frames(state, *value);
        const kui::Interaction in = kui::number_field(
            ctx, id, &shown, 0, 1000000,
            kui_string_conversion::runtime_format_converter("%.0f", long_unit ? "frames" : "f"), flags);
        if (in & IB::Changed) *value = c->frames_to_seconds ? c->frames_to_seconds(c->user_data, shown) : shown / 60;
        return;
    }
    const std::string_view format = magnitude_formats ? magnitude_format(*c->time) : "%.3f";
    double shown = *value;
    const kui::Interaction in = kui::number_field(
        ctx, id, &shown, 0, 1000000,
        kui_string_conversion::runtime_format_converter(format, long_unit ? "seconds" : "s"), flags);
    if (in & IB::Changed) *value = shown;
}

namespace {

struct Transport_Button {
    std::string_view id, icon, command;
};

void toolbar(kui::Context* ctx, Timeline_State* st, const Rect& area) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    const int32_t sx = style.size(Size_Id::Spacing_X), sy = style.size(Size_Id::Spacing_Y);
    const Rect inner{area.x + sx, area.y + sy, area.w - 2 * sx, area.h - 2 * sy};
    const int32_t h = style.size(Size_Id::Height);
    // First row: transport (151), loop (25), gap, the other unit (48), play position (64).
    const int32_t w_transport = px(ctx, 151), w_loop = px(ctx, 25), w_alt = px(ctx, 48), w_pos = px(ctx, 64);
    const int32_t gap = std::max(0, inner.w - w_transport - w_loop - w_alt - w_pos);
    int32_t x = inner.x;
    const int32_t y = inner.y;
    const Transport_Button buttons[6] = {
        {"##reset", "reset_timeline", "reset"},
        {"##step-back", "move_back", "step-back-once"},
        {"##prev-key", "timeline_prev_key", "go-to-previous-key"},
        {"##play/pause", *c->playing ? "pause_timeline" : "play_timeline", "pause"},
        {"##next-key", "timeline_next_key", "go-to-next-key"},
        {"##step", "move_forward", "step-once"},
    };
    for (int i = 0; i < 6; ++i) {
        const int32_t x0 = x + w_transport * i / 6, x1 = x + w_transport * (i + 1) / 6;
        kui::layout_push_rect(ctx, {x0, y, x1 - x0, h});
        const bool display_only = i == 3 && c->export_view;
        const kui::Interaction in = kui::button(ctx, buttons[i].id, buttons[i].icon, display_only ? 0x821d : 0x8215);
        if ((in & IB::Pressed) && !display_only) {
            std::string_view command = buttons[i].command;
            if (i == 0 && only(ctx, SHIFT)) command = "hard-reset";
            kui::perform_shortcut(ctx, command);
        }
        kui::shortcut_key_label(ctx, buttons[i].command, {});
    }
    x += w_transport;
    kui::layout_push_rect(ctx, {x, y, w_loop, h});
    if (c->loop_button) c->loop_button(ctx, c->loop_button_data);
    else {
        kui::toggle_button(ctx, "##toggle_loop", c->loop, "loop_timeline", "loop_timeline_active", 0x8215);
        kui::shortcut_key_label(ctx, "toggle-loop", {});
    }
    x += w_loop + gap;
    // The time in the other unit, read as one control with the play position.
    const bool frames = c->use_frame_units && *c->use_frame_units;
    {
        const Rect cell{x, y, w_alt, h};
        const kui::Id alt_id = kui::get_id(ctx, "alt_time_unit");
        const kui::Interaction in = kui::widget_interaction(ctx, alt_id, cell, kui::Widget_Flag::Clickable);
        ctx->last_id = alt_id;
        ctx->last_rect = cell;
        const bool hot = ctx->hover_id == alt_id || ctx->active_id == alt_id;
        if ((in & IB::Activated) && (ctx->io.mouse_pressed & kui::bit(kui::Mouse_Button::Left)))
            kui::perform_shortcut(ctx, "toggle-timeline-frame-units");
        if ((in & IB::Activated) && (ctx->io.mouse_pressed & kui::bit(kui::Mouse_Button::Right)))
            kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#numberbox_context"));
        const Rect drawn{cell.x, cell.y, cell.w + 2 * sx + style.size(Size_Id::Corner_Radius), cell.h};
        kui::draw_rect_rounded_outline(ctx, drawn, style.color(Color_Id::Widget), style.size(Size_Id::Corner_Radius),
                                       kui_renderer::All_Corners);
        char text[64];
        if (frames) std::snprintf(text, sizeof text, std::string(magnitude_format(*c->time)).c_str(), *c->time);
        else std::snprintf(text, sizeof text, "%.0f", to_frames(st, *c->time));
        const std::string_view unit = frames ? "s" : "f";
        kui::Font_Id small = kui::Font_Id::Font_Small;
        const int32_t tw = kui::text_width(text, style.font(small)) + kui::text_width(unit, style.font(small)) + 2;
        const int32_t tx = cell.x + (cell.w + 2 * sx - tw) / 2;
        const int32_t w = kui::draw_text_in_rect(ctx, {tx, cell.y, tw, cell.h}, text,
                                                 style.color(hot ? Color_Id::Text : Color_Id::Text_Dim), small,
                                                 kui::Widget_Flag::No_Truncate);
        kui::draw_text_in_rect(ctx, {tx + w + 1, cell.y, tw, cell.h}, unit,
                               style.color(hot ? Color_Id::Text_Dim : Color_Id::Dimmer), small,
                               kui::Widget_Flag::No_Truncate);
        kui::shortcut_key_label(ctx, "toggle-timeline-frame-units", "Toggle Between Seconds / Frames");
    }
    x += w_alt + 2 * sx;
    kui::layout_push_rect(ctx, {x, y, std::max(1, inner.x + inner.w - x), h});
    format_time_value(ctx, st, "#play_position", c->time, true, 0x1000);
    if (ctx->active_id == ctx->last_id && (ctx->io.mouse_pressed & kui::bit(kui::Mouse_Button::Right)))
        kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#numberbox_context"));
    if (kui::begin_popup_window(ctx, "#numberbox_context")) {
        kui::command_menu_item(ctx, "toggle-timeline-frame-units", frames ? "Use Seconds" : "Use Frames", {}, 0x8200);
        kui::end_popup(ctx);
    }

    // Second row: search (160), gap, five toggles (130).
    const int32_t y2 = y + h + sy;
    const int32_t w_search = px(ctx, 160), w_toggles = px(ctx, 130);
    const kui::Id search_id = kui::get_id_ptr(ctx, &st->search_text);
    if (kui::command_triggered(ctx, "search-timeline")) {
        ctx->active_id = search_id;
        ctx->updated_active = true;
    }
    kui::textbox_raw(ctx, search_id, {inner.x, y2, std::min(w_search, inner.w), h}, &st->search_text, "Search",
                     0x3800000);
    const int32_t tx0 = inner.x + inner.w - w_toggles;
    struct Toggle {
        std::string_view id;
        bool* value;
        std::string_view off, on, command;
    };
    bool recording = c->recording ? *c->recording : false;
    const Toggle toggles[5] = {
        {"##toggle_curve_editor", &st->curve_mode, "curve_mode_off", "curve_mode_on", "toggle-curve-editor"},
        {"##toggle_autokey", c->autokey, "autokey_off", "autokey_on", "toggle-timeline-autokey"},
        {"##toggle_recording", c->recording ? &recording : nullptr, "input_record_off", "input_record_on",
         "toggle-timeline-recording"},
        {"##toggle_timeline_desync", c->sync_timeline_to_sim, "sync_sim", "sync_sim_active", "toggle-timeline-sync"},
        {"##toggle_follow", c->follow_playhead, "follow_playhead", "follow_playhead_active", "toggle-follow-playhead"},
    };
    for (int i = 0; i < 5; ++i) {
        if (!toggles[i].value) continue;
        const int32_t x0 = tx0 + w_toggles * i / 5, x1 = tx0 + w_toggles * (i + 1) / 5;
        kui::layout_push_rect(ctx, {x0, y2, x1 - x0, h});
        const kui::Interaction in =
            kui::toggle_button(ctx, toggles[i].id, toggles[i].value, toggles[i].off, toggles[i].on, 0x8215);
        if (i == 2 && (in & IB::Changed)) kui::perform_shortcut(ctx, "toggle-timeline-recording");
        kui::shortcut_key_label(ctx, toggles[i].command, {});
    }
}

// The loop region on the ruler: drawn, dragged by its edges or whole.
void loop_region_on_ruler(kui::Context* ctx, Timeline_State* st, const Rect& r, const Rect& strip) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    const double s = style.scale;
    const bool from_sim = !*c->loop;
    if (from_sim) kui::push_color(ctx, Color_Id::Accent, style.color(Color_Id::Node_Simulation));
    std::array<double, 2>& region = *c->loop_region;
    const double p = st->zoom * s;
    const double t0 = st->scroll_x / p;
    const auto xt = [&](double t) { return int32_t(std::trunc(r.x + (t - t0) * p)); };
    const int32_t h9 = std::max(1, int32_t(std::lround(9 * s)));
    const int32_t d = style.size(Size_Id::Divider);
    const kui::Id id = kui::get_id(ctx, "#timeruler-loop-region");
    const int32_t x0 = xt(region[0]), x1 = xt(region[1]) + std::max(1, int32_t(std::lround(s)));
    const Rect bar{x0, r.y + r.h - h9, std::max(1, x1 - x0), h9 - d};
    const Rect hit{x0, bar.y, std::max(1, x1 - x0), strip.y + strip.h - bar.y};
    const kui::Interaction in = kui::widget_interaction(ctx, id, hit, 0);
    ctx->last_id = id;
    ctx->last_rect = hit;
    const double tm = (ctx->io.mouse_pos[0] - r.x + st->scroll_x) / p;
    const double reach = 8 * s / p;
    int64_t part = 0;
    const double ds = std::fabs(tm - region[0]), de = std::fabs(tm - region[1]);
    if (std::min(ds, de) <= reach) part = de <= ds ? 2 : 1;
    else if (region[0] <= tm && tm <= region[1]) part = 3;
    int64_t stored = std::get_if<int64_t>(&ctx->basic_state[id]) ? std::get<int64_t>(ctx->basic_state[id]) : 0;
    const bool active = ctx->active_id == id;
    if (!active) stored = 0;
    if ((ctx->hover_id == id || active) && (part == 1 || part == 2 || stored == 1 || stored == 2))
        ctx->io.mouse_cursor = kui::Mouse_Cursor::Horizontal_Resize;
    if (active && (ctx->io.mouse_pressed & kui::bit(kui::Mouse_Button::Left))) stored = part;
    if (in & IB::Activated) {
        const double b = part == 2 ? region[1] : region[0];
        ctx->io.active_in_value = {b, b};
    }
    if (active && ctx->io.mouse_down == kui::bit(kui::Mouse_Button::Left) && stored != 0) {
        const double dt = (ctx->io.mouse_pos[0] - ctx->io.mouse_pressed_pos[0]) / p;
        const double b = ctx->io.active_in_value[0];
        char text[160];
        if (stored == 1) {
            region[0] = std::max(0.0, b + dt);
            std::snprintf(text, sizeof text, "Start: %f s (%d f)", region[0], int(to_frames(st, region[0])));
        } else if (stored == 2) {
            region[1] = b + dt;
            std::snprintf(text, sizeof text, "End: %f s (%d f)", region[1], int(to_frames(st, region[1])));
        } else {
            const double length = region[1] - region[0];
            region[0] = std::max(0.0, b + dt);
            region[1] = region[0] + length;
            std::snprintf(text, sizeof text, "Start: %f s (%d f)\nEnd: %f s (%d f)", region[0],
                          int(to_frames(st, region[0])), region[1], int(to_frames(st, region[1])));
        }
        // Anchored at the pointer on the strip.
        ctx->last_rect = {ctx->io.mouse_pos[0], bar.y, 1, bar.h};
        kui::tooltip(ctx, text, {}, true, false);
    }
    if (region[0] > region[1]) {
        const double old_start = region[0];
        region[0] = std::max(region[1], 0.0);
        region[1] = old_start;
        if (stored == 1) stored = 2;
        else if (stored == 2) stored = 1;
        // The drag goes on from the edge now under the mouse.
        ctx->io.active_in_value = {region[stored == 2 ? 1 : 0], region[stored == 2 ? 1 : 0]};
        ctx->io.mouse_pressed_pos[0] = ctx->io.mouse_pos[0];
    }
    region[0] = std::max(region[0], 0.0);
    const kui_renderer::Color accent = style.color(Color_Id::Accent);
    const int32_t radius = px(ctx, 3);
    kui::draw_rect_rounded(ctx, bar, with_alpha(accent, 0.2), radius, kui_renderer::All_Corners);
    const int32_t e = std::max(1, int32_t(std::lround(3 * s)));
    kui::push_clip_rect(ctx, {bar.x, bar.y, e, bar.h}, true, 0);
    kui::draw_rect_rounded_outline(ctx, bar, accent, radius, kui_renderer::All_Corners);
    kui::pop_clip_rect(ctx);
    kui::push_clip_rect(ctx, {bar.x + bar.w - e, bar.y, e, bar.h}, true, 0);
    kui::draw_rect_rounded_outline(ctx, bar, accent, radius, kui_renderer::All_Corners);
    kui::pop_clip_rect(ctx);
    ctx->basic_state[id] = stored;
    if (in & IB::Right_Clicked) kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#loop_region_context_menu"));
    if (kui::begin_popup_window(ctx, "#loop_region_context_menu")) {
        if (kui::button_with_detail(ctx, "Edit Loop Region", {}, {}, 0x8200) & IB::Pressed)
            kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "Edit Loop Region"));
        kui::end_popup(ctx);
    }
    if (from_sim) kui::pop_color(ctx);
}

void edit_loop_region_window(kui::Context* ctx, Timeline_State* st) {
    Timeline_Context* c = st->ctx;
    const kui::Id id = kui::get_id(ctx, "Edit Loop Region");
    auto found = ctx->window_state.find(id);
    if (found == ctx->window_state.end() || !found->second->open) return;
    const Rect at{ctx->io.mouse_pos[0], ctx->io.mouse_pos[1], px(ctx, 200), px(ctx, 80)};
    if (kui::begin_window(ctx, "Edit Loop Region", at, 0)) {
        std::array<double, 2>& region = *c->loop_region;
        for (int i = 0; i < 2; ++i) {
            kui::push_id_label(ctx, i == 0 ? "Left" : "Right");
            kui::layout_row(ctx, {Unit(60), Unit(120)}, {}, true);
            kui::label_with_divider(ctx, i == 0 ? "Left" : "Right", {});
            format_time_value(ctx, st, "#time", &region[size_t(i)], false, 0);
            kui::pop_id(ctx);
        }
        if (region[0] > region[1]) std::swap(region[0], region[1]);
        kui::end_window(ctx);
    }
}

void ruler_strip(kui::Context* ctx, Timeline_State* st, const Rect& area) {
    Timeline_Context* c = st->ctx;
    const kui::Style& style = ctx->style;
    const double s = style.scale;
    const int32_t pad_x = style.size(Size_Id::Padding_X), pad_y = style.size(Size_Id::Padding_Y);
    const Rect inner{area.x + pad_x, area.y + pad_y, area.w - 2 * pad_x, area.h - 2 * pad_y};
    kui::push_clip_rect(ctx, area, true, 0);
    // The scroll bar over the content: up to the last key.
    double last = 0;
    if (c->graph)
        for (graph::Node* node : c->graph->nodes)
            for (auto& [pid, automation] : node->parameter_automation)
                for (const graph::Lane& lane : automation.lanes)
                    for (const curve::Key* k : lane.keys)
                        if (k->position > last) last = k->position;
    const double W = last * st->zoom * s + pad_x;
    const int32_t bar_h = style.size(Size_Id::Scrollbar_Size);
    const Rect bar{inner.x, inner.y, inner.w, bar_h};
    const kui::Id bar_id = kui::get_id(ctx, "#scroller");
    kui::widget_interaction(ctx, bar_id, bar, 0);
    st->scroll_x += pad_x;
    if (ctx->active_id == bar_id) {
        kui::Io& io = ctx->io;
        st->scroll_x = std::max(0.0, st->scroll_x + io.mouse_delta[0]);
        // The pointer stays hidden where the drag began, so the drag never
        // runs out of the screen.
        if (!io.use_mouse_compatibility_mode) {
            io.mouse_cursor = kui::Mouse_Cursor::None;
            if (io.set_mouse_pos && io.set_mouse_pos(io.udata, io.mouse_pressed_pos))
                io.mouse_pos = io.mouse_pressed_pos;
        }
    }
    const double v = inner.w;
    const double T = std::max(W, st->scroll_x + v);
    kui::draw_rect(ctx, bar, style.color(Color_Id::Widget));
    if (T > 0)
        kui::draw_rect(ctx,
                       {bar.x + int32_t(st->scroll_x / T * bar.w), bar.y, std::max(1, int32_t(v / T * bar.w)), bar.h},
                       style.color(Color_Id::Widget_Highlight));
    kui::draw_widget_highlight(ctx, bar_id, bar, 0);
    st->scroll_x -= pad_x;
    // The ruler.
    const int32_t ry = bar.y + bar.h + int32_t(std::lround(2 * s));
    const Rect ruler{inner.x, ry, inner.w,
                     area.y + area.h - ry + style.size(Size_Id::Spacing_Y) + style.size(Size_Id::Divider)};
    kui::layout_push_rect(ctx, ruler);
    const bool frames = c->use_frame_units && *c->use_frame_units;
    double offset = st->scroll_x;
    double unit_width = frames ? st->zoom * frame_seconds(st) : st->zoom;
    time_ruler(ctx, &offset, &unit_width);
    const kui::Id ruler_id = kui::get_id(ctx, "#timeruler");
    if (ctx->active_id == ruler_id) st->scrub_requested = true;
    if (c->is_looping && c->is_looping(c->user_data)) loop_region_on_ruler(ctx, st, ruler, area);
    kui::pop_clip_rect(ctx);
}

}  // namespace

void timeline(kui::Context* ctx, Timeline_Context* tctx) {
    const korvane_profiler::Zone zone("UI: Timeline", CINDROVA_HERE);
    const kui::Style& style = ctx->style;
    const kui::Id id = kui::get_id(ctx, "#timeline_ctx");
    auto [st, created] = kui::get_state_object_by_id<Timeline_State>(ctx, id);
    if (created) {
        st->scroll_x = -style.size(Size_Id::Padding_X);
        st->zoom = 140;
        st->value_zoom = 1;
    }
    st->ctx = tctx;
    const Rect r = kui::layout_next(ctx);
    if (r.w <= 0 || r.h <= 0) return;
    kui::push_clip_rect(ctx, r, true, kui::Widget_Flag::Square_Corners);
    kui::push_layout(ctx, r, {0, 0});
    // Fixed cuts: the top strip (toolbar beside the ruler) over the main area;
    // the toolbar's column is as wide as the main area's name column.
    kui::splitter(ctx, "split1", 68, false, nullptr, true);
    kui::splitter(ctx, "split2", 330, false, nullptr, false);
    const Rect toolbar_rect = kui::layout_next(ctx);
    const Rect strip_rect = kui::layout_next(ctx);
    const Rect main_rect = kui::layout_next(ctx);
    toolbar(ctx, st, toolbar_rect);
    ruler_strip(ctx, st, strip_rect);
    edit_loop_region_window(ctx, st);
    kui::layout_push_rect(ctx, {main_rect.x, main_rect.y, main_rect.w, std::max(1, main_rect.h)});
    timeline_main(ctx, st);
    kui::pop_layout(ctx);
    sort_all_lanes(tctx->graph);
    kui::pop_clip_rect(ctx);
}

}  // namespace kui_graph_timeline
