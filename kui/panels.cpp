// Panels: clipped, scrollable areas with their own layout, their scrollbars
// and smooth scrolling, and the switch that shows one panel full-window.
#include <algorithm>
#include <cmath>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/windows.h"

namespace kui {

uint64_t fullscreen_panel = 0;

namespace {

int32_t scaled(const Context* ctx, double v) { return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale))); }

bool mouse_in_clip(const Context* ctx, const Rect& r) {
    if (!point_in_rect(ctx->io.mouse_pos, r)) return false;
    const Rect* clip = current_clip(ctx);
    return !clip || point_in_rect(ctx->io.mouse_pos, *clip);
}

// A click under way: a button pressed or released in this frame, or one
// that waits in the input queue behind the motion that brought the pointer.
bool click_under_way(const Context* ctx) {
    if (ctx->io.mouse_pressed != 0 || ctx->io.mouse_released != 0) return true;
    for (const Input_Event& e : ctx->input_queue)
        if (e.kind == Input_Event_Kind::Mouse_Button) return true;
    return false;
}

constexpr Widget_Flags corner_bits = Widget_Flag::Square_Corners | Widget_Flag::Round_Top_Only |
                                     Widget_Flag::Round_Bottom_Only | Widget_Flag::Round_Right_Only |
                                     Widget_Flag::Round_Left_Only | Widget_Flag::Large_Radius;

}  // namespace

Panel* get_panel_by_id(Context* ctx, Id id) {
    auto found = ctx->panel_state.find(id);
    if (found != ctx->panel_state.end()) return found->second;
    void* storage = allocate_state_object(ctx, sizeof(Panel), alignof(Panel));
    Panel* p = ::new (storage) Panel{};
    p->id = id;
    ctx->panel_state.emplace(id, p);
    return p;
}

int32_t smooth_scroll(int32_t scroll, int32_t target, int32_t range) {
    const int32_t cur = std::clamp(scroll, 0, std::max(range, 0));
    const int32_t m = int32_t(std::trunc(0.7 * cur + 0.3 * target));
    return std::abs(m - cur) < 2 ? target : m;
}

Scrollbar_Layout get_scrollbar_layout(const Context* ctx, const Panel* panel, int32_t range, const Rect& body,
                                      std::array<int32_t, 2> c, bool vertical, Widget_Flags flags) {
    const int32_t sb = ctx->style.size(Size_Id::Scrollbar_Size), div = ctx->style.size(Size_Id::Divider);
    const int32_t t = sb - div;
    const int32_t x = body.x, y = body.y, w = body.w, h = body.h;
    const int32_t m = std::min(60, h - 2 * sb);
    const int a = vertical ? 1 : 0;
    const int32_t scroll = panel->scroll[size_t(a)];
    const int32_t rng = range != 0 ? range : 1;
    Scrollbar_Layout out{};
    if (flags & Widget_Flag::Compact_Scrollbars) {
        const int32_t extent = vertical ? h : w;
        const int32_t T = std::max(60, c[size_t(a)] != 0 ? extent * extent / c[size_t(a)] : extent);
        const int32_t e = scaled(ctx, 5);
        if (vertical) {
            const int32_t bx = x + w + div;
            out.track = {bx, y, t, h};
            out.thumb = {bx, y + (extent - T) * scroll / rng - e, t, T + 2 * e};
        } else {
            const int32_t by = y + h + div;
            out.track = {x, by, w, t};
            out.thumb = {x + (extent - T) * scroll / rng - e, by, T + 2 * e, t};
        }
        return out;
    }
    if (vertical) {
        const int32_t bx = x + w + div;
        const int32_t T = std::max(m, c[1] != 0 ? h * (h - 2 * t) / c[1] : h);
        out.track = {bx, y, t, h};
        out.thumb = {bx, y + t + (h - 2 * t - T) * scroll / rng, t, T};
        out.first_button = {bx, y, t, t};
        out.second_button = {bx, y + h - t, t, t};
        out.divider = {x + w, y, div, h + sb};
    } else {
        const int32_t by = y + h + div;
        const int32_t T = std::max(m, c[0] != 0 ? w * (w - 2 * t) / c[0] : w);
        out.track = {x, by, w, t};
        out.thumb = {x + t + (w - 2 * t - T) * scroll / rng, by, T, t};
        out.first_button = {x, by, t, t};
        out.second_button = {x + w - t, by, t, t};
        out.divider = {x, y + h, w + sb, div};
    }
    return out;
}

void scrollbar(Context* ctx, Panel* panel, const Rect& body, std::array<int32_t, 2> content, bool horizontal,
               bool vertical, Widget_Flags flags) {
    (void)horizontal;
    const size_t a = vertical ? 1 : 0;
    push_id_raw(ctx, get_id(ctx, vertical ? "#vertical_scroll" : "#horizontal_scroll"));
    push_size(ctx, Size_Id::Corner_Radius, Unit(2));
    const Style& st = ctx->style;
    const int32_t sb = st.size(Size_Id::Scrollbar_Size);
    const int32_t extent = vertical ? body.h : body.w;
    const int32_t range = content[a] - extent;
    if (range <= 0 || extent < 2 * sb) {
        panel->scroll[a] = 0;
        panel->scroll_target[a] = 0;
    } else {
        Scrollbar_Layout g = get_scrollbar_layout(ctx, panel, range, body, content, vertical, flags);
        const int32_t track_start = vertical ? g.track.y : g.track.x;
        const int32_t track_len = vertical ? g.track.h : g.track.w;
        const int32_t T = vertical ? g.thumb.h : g.thumb.w;
        const Id track_id = get_id(ctx, "#base");
        if (widget_interaction(ctx, track_id, g.track, 0) & Interaction_Bit::Activated) {
            const int32_t denom = track_len - T;
            if (denom != 0)
                panel->scroll_target[a] =
                    int32_t(std::trunc(double(range) * double(ctx->io.mouse_pos[a] - track_start - T / 2) / denom));
        }
        const Id thumb_id = get_id_int(ctx, 1);
        const Interaction ti = widget_interaction(ctx, thumb_id, g.thumb, 0);
        if (ti & Interaction_Bit::Activated) ctx->io.active_in_value = {double(panel->scroll_target[a]),
                                                                        double(panel->scroll_target[a])};
        if (ti & Interaction_Bit::Held) {
            const double p = double(track_len - 2 * sb) / double(range);
            if (p > 0)
                panel->scroll_target[a] = int32_t(std::trunc(
                    ctx->io.active_in_value[0] + double(ctx->io.mouse_pos[a] - ctx->io.mouse_pressed_pos[a]) / p));
        }
        const int32_t step = scaled(ctx, 60);
        const Id first_id = get_id_int(ctx, 2), second_id = get_id_int(ctx, 3);
        if (widget_interaction(ctx, first_id, g.first_button, Widget_Flag::Clickable) & Interaction_Bit::Activated)
            panel->scroll_target[a] -= step;
        if (widget_interaction(ctx, second_id, g.second_button, Widget_Flag::Clickable) & Interaction_Bit::Activated)
            panel->scroll_target[a] += step;
        panel->scroll_target[a] = std::clamp(panel->scroll_target[a], 0, range);
        // A click lands on what the last frame drew, the field or button
        // under the pointer then: a scroll under way waits for it to end.
        if (!click_under_way(ctx)) panel->scroll[a] = smooth_scroll(panel->scroll[a], panel->scroll_target[a], range);

        g = get_scrollbar_layout(ctx, panel, range, body, content, vertical, flags);
        draw_rect(ctx, g.divider, st.color(Color_Id::Divider));
        const int32_t inset = scaled(ctx, 4);
        Rect thumb = g.thumb;
        if (vertical) {
            thumb.x += inset;
            thumb.w -= 2 * inset;
        } else {
            thumb.y += inset;
            thumb.h -= 2 * inset;
        }
        draw_rect_rounded(ctx, thumb, st.color(Color_Id::Widget), st.size(Size_Id::Corner_Radius),
                          kui_renderer::All_Corners);
        draw_widget_highlight(ctx, thumb_id, thumb, 0);
        draw_icon_named(ctx, g.first_button, vertical ? "scroll_up" : "scroll_left",
                        st.color(ctx->hover_id == first_id ? Color_Id::Text : Color_Id::Text_Dim));
        draw_icon_named(ctx, g.second_button, vertical ? "scroll_down" : "scroll_right",
                        st.color(ctx->hover_id == second_id ? Color_Id::Text : Color_Id::Text_Dim));
    }
    if (vertical && current_window(ctx) == ctx->hover_window && mouse_in_clip(ctx, body)) {
        const int32_t dy = ctx->io.scroll_delta[1];
        const int32_t r = std::max(range, 0);
        if ((dy > 0 && panel->scroll[1] != 0) || (dy < 0 && panel->scroll[1] != r) || dy == 0)
            ctx->scroll_target = panel;
    }
    pop_size(ctx);
    pop_id(ctx);
}

void begin_panel_raw(Context* ctx, Panel* panel, Id id, const Rect& rect, Widget_Flags flags) {
    push_id_raw(ctx, id);
    ctx->panel_stack.push_back(panel);
    panel->id = id;
    panel->rect = rect;
    const bool no_pad = flags & Widget_Flag::No_Content_Padding;
    if (no_pad) {
        push_size(ctx, Size_Id::Content_Padding_X, Unit(0));
        push_size(ctx, Size_Id::Content_Padding_Y, Unit(0));
    }
    const Style& st = ctx->style;
    const int32_t px = st.size(Size_Id::Content_Padding_X), py = st.size(Size_Id::Content_Padding_Y);
    const int32_t sb = st.size(Size_Id::Scrollbar_Size);
    int32_t bw = rect.w, bh = rect.h;
    const Window* win = current_window(ctx);
    const bool skip = (flags & Widget_Flag::Auto_Size) && win && win->rect.h != ctx->window_bounds.h &&
                      !(flags & Widget_Flag::Reserve_Vertical_Scrollbar);
    if (!skip) {
        push_clip_rect(ctx, rect, true, Widget_Flag::Square_Corners);
        std::array<int32_t, 2> c = panel->content_size;
        if (!no_pad) {
            c[0] += 2 * px;
            c[1] += 2 * py;
        }
        if ((flags & Widget_Flag::Reserve_Vertical_Scrollbar) ||
            (!(flags & Widget_Flag::No_Vertical_Scrollbar) && c[1] > panel->last_body_size[1])) {
            bw = rect.w - sb;
            if (bw < 2) bw = 1;
        }
        if ((flags & Widget_Flag::Reserve_Horizontal_Scrollbar) ||
            (!(flags & Widget_Flag::No_Horizontal_Scrollbar) && c[0] > panel->last_body_size[0])) {
            bh = rect.h - sb;
            if (bh < 2) bh = 1;
        }
        if (!(flags & Widget_Flag::No_Vertical_Scrollbar)) {
            scrollbar(ctx, panel, {rect.x, rect.y, bw, bh}, c, false, true, flags);
            if (!(flags & Widget_Flag::No_Horizontal_Scrollbar))
                scrollbar(ctx, panel, {rect.x, rect.y, bw, bh}, c, true, false, flags);
        }
        panel->last_body_size = {bw, bh};
        pop_clip_rect(ctx);
    }
    const Rect body{rect.x + px, rect.y + py, bw - 2 * px, bh - 2 * py};
    if (no_pad) {
        pop_size(ctx);
        pop_size(ctx);
    }
    push_layout(ctx, body, panel->scroll);
    push_clip_rect(ctx, rect, true, flags & corner_bits);
    if (!(flags & Widget_Flag::No_Background))
        draw_rect_rounded(ctx, rect, st.color(Color_Id::Background), corner_radius_from_flags(ctx, flags),
                          kui_renderer::Rounded_Corners(corners_from_flags(flags)));

    Io& io = ctx->io;
    const bool hovered_window = current_window(ctx) == ctx->hover_window;
    if (io.mouse_pressed == bit(Mouse_Button::Left) && hovered_window && mouse_in_clip(ctx, {rect.x, rect.y, bw, bh}))
        io.pressed_panel = panel;
    if (io.mouse_pressed == bit(Mouse_Button::Middle) && (flags & Widget_Flag::Middle_Drag_Scroll) && hovered_window &&
        mouse_in_clip(ctx, rect))
        ctx->drag_scroll_target = panel;
    if (ctx->drag_scroll_target == panel) {
        if (io.mouse_down == bit(Mouse_Button::Middle)) {
            for (size_t a = 0; a < 2; a++) {
                panel->scroll_target[a] -= io.mouse_delta[a];
                panel->scroll[a] -= io.mouse_delta[a];
            }
        } else {
            ctx->drag_scroll_target = nullptr;
        }
    }
    if ((flags & Widget_Flag::Edge_Auto_Scroll) && io.pressed_panel == panel && io.mouse_down == bit(Mouse_Button::Left) &&
        io.mouse_pressed == 0) {
        const int32_t mx = io.mouse_pos[0], my = io.mouse_pos[1];
        int32_t dx = mx < rect.x ? mx - rect.x : (mx > rect.x + bw ? mx - (rect.x + bw) : 0);
        int32_t dy = 0;
        if (dx == 0) dy = my < rect.y ? my - rect.y : (my > rect.y + bh ? my - (rect.y + bh) : 0);
        dx /= 10;
        dy /= 10;
        const std::array<int32_t, 2> d{dx, dy};
        for (size_t a = 0; a < 2; a++) {
            panel->scroll_target[a] += d[a];
            panel->scroll[a] += d[a];
            io.mouse_pressed_pos[a] -= d[a];
            io.mouse_delta[a] += d[a];
        }
    }
    panel->focus_counter = 2;
    if (panel->pending_focus != 0) {
        ctx->active_id = focus_pending_id;
        ctx->updated_active = true;
    }
}

void begin_panel(Context* ctx, std::string_view label, Widget_Flags flags) {
    const Rect rect = layout_next(ctx, true);
    const Id id = get_id(ctx, label);
    begin_panel_raw(ctx, get_panel_by_id(ctx, id), id, rect, flags);
}

void end_panel(Context* ctx, Widget_Flags flags) {
    Panel* panel = current_panel(ctx);
    if (!panel || ctx->layout_stack.empty()) return;
    if (panel->pending_focus != 0) {
        if (panel->pending_focus >= panel->focus_counter)
            panel->pending_focus = 2;
        else if (panel->pending_focus == 1)
            panel->pending_focus = panel->focus_counter - 1;
    }
    const Layout& l = ctx->layout_stack.back();
    panel->content_size = {l.max[0] == layout_max_unset ? 0 : std::max(0, l.max[0] - l.body.x),
                           l.max[1] == layout_max_unset ? 0 : std::max(0, l.max[1] - l.body.y)};
    const Style& st = ctx->style;
    if (panel->scroll[1] > 0 && (flags >> 38) == 0) {
        if (const Rect* clip = current_clip(ctx)) {
            const Rect strip{clip->x, clip->y, clip->w, scaled(ctx, 28)};
            const double k = std::min(double(panel->scroll[1]) / 20.0 / st.scale, 1.0);
            draw_texture(ctx, strip, kui_renderer::Texture_Id(Texture_Id::Shadow), {1, 1}, {1, 0},
                         {255, 255, 255, uint8_t(std::trunc(k * 50))});
        }
    }
    pop_clip_rect(ctx);
    ctx->layout_stack.pop_back();
    ctx->panel_stack.pop_back();
    pop_id(ctx);
}

void toggle_fullscreen_under_mouse(Context* ctx, uint64_t key) {
    constexpr std::string_view command = "toggle-fullscreen-under-mouse";
    auto& performed = ctx->io.shortcuts.performed;
    const auto found = performed.find(command);
    // Performed in this frame by a shortcut, or late in the last one (from a
    // menu or palette drawn after the panels). The panel that acts takes the
    // command, so that a panel drawn after it does not undo what it did.
    const bool now = found != performed.end() && found->second >= ctx->current_frame - 1;
    if (fullscreen_panel != 0 && now) {
        fullscreen_panel = 0;
        performed.erase(found);
        return;
    }
    const Rect r = layout_next(ctx, true);
    layout_push_rect(ctx, r);
    if (now && current_window(ctx) == ctx->hover_window && mouse_in_clip(ctx, r)) {
        fullscreen_panel = fullscreen_panel == key ? 0 : key;
        performed.erase(found);
    }
}

}  // namespace kui
