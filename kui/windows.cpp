// Windows, popups and tooltips.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/windows.h"

#include "kui/icons.h"

namespace kui {

namespace {

int32_t scaled(const Context* ctx, double v) { return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale))); }

constexpr Rect everywhere{0, 0, 100000, 100000};
constexpr Widget_Flags corner_bits = Widget_Flag::Square_Corners | Widget_Flag::Round_Top_Only |
                                     Widget_Flag::Round_Bottom_Only | Widget_Flag::Round_Right_Only |
                                     Widget_Flag::Round_Left_Only | Widget_Flag::Large_Radius;

Id id_under(Context* ctx, Id seed, std::string_view label) {
    push_id_raw(ctx, seed);
    const Id id = get_id(ctx, label);
    pop_id(ctx);
    return id;
}

void draw_shadow(Context* ctx, const Window* w) {
    const Style& st = ctx->style;
    const double t = std::clamp((ctx->current_time - w->open_time) * 5, 0.0, 1.0);
    const double e = 0.3 + 0.7 * std::pow(t, 0.3);
    const int32_t v = std::max<int32_t>(1, int32_t(std::round(std::trunc(40 * e) * st.scale)));
    const kui_renderer::Color c{255, 255, 255, uint8_t(std::trunc(90 * e))};
    const int32_t R = st.size(Size_Id::Corner_Radius2);
    const int32_t ix = w->rect.x + R, iy = w->rect.y + R, iw = w->rect.w - 2 * R;
    const int32_t ih = std::max(0, w->rect.h - 2 * R);
    const auto tex = kui_renderer::Texture_Id(Texture_Id::Shadow);
    struct Piece {
        Rect r;
        std::array<double, 2> uv0, uv1;
    } pieces[] = {
        {{ix - v, iy - v, v, v}, {0, 0}, {1, 1}}, {{ix + iw, iy - v, v, v}, {1, 0}, {0, 1}},
        {{ix - v, iy + ih, v, v}, {0, 1}, {1, 0}}, {{ix + iw, iy + ih, v, v}, {1, 1}, {0, 0}},
        {{ix, iy - v, iw, v}, {1, 0}, {1, 1}},     {{ix, iy + ih, iw, v}, {1, 1}, {1, 0}},
        {{ix - v, iy, v, ih}, {0, 1}, {1, 1}},     {{ix + iw, iy, v, ih}, {1, 1}, {0, 1}},
    };
    for (const Piece& p : pieces) draw_texture(ctx, p.r, tex, p.uv0, p.uv1, c);
}

}  // namespace

std::array<int32_t, 2> anchored_position(Anchor anchor, std::array<int32_t, 2> app, std::array<int32_t, 2> s,
                                         std::array<int32_t, 2> current) {
    const int32_t W = app[0], H = app[1], w = s[0], h = s[1];
    switch (anchor) {
        case Anchor::Center: return {(W - w) / 2, (H - h) / 2};
        case Anchor::Top: return {(W - w) / 2, 0};
        case Anchor::Left: return {0, (H - h) / 2};
        case Anchor::Bottom: return {(W - w) / 2, H - h};
        case Anchor::Right: return {W - w, (H - h) / 2};
        case Anchor::Top_Left: return {0, 0};
        case Anchor::Top_Right: return {W - w, 0};
        case Anchor::Bottom_Left: return {0, H - h};
        case Anchor::Bottom_Right: return {W - w, H - h};
    }
    return current;
}

Window* get_window_by_id(Context* ctx, Id id, Widget_Flags flags) {
    auto found = ctx->window_state.find(id);
    if (found != ctx->window_state.end()) return found->second;
    if (flags & Widget_Flag::No_Create) return nullptr;
    void* storage = allocate_state_object(ctx, sizeof(Window), alignof(Window));
    Window* w = ::new (storage) Window{};
    w->id = id;
    w->z_index = ++ctx->top_z_index;
    w->open = true;
    ctx->window_state.emplace(id, w);
    return w;
}

bool begin_window(Context* ctx, std::string_view label, const Rect& rect, Widget_Flags flags) {
    const Id id = get_id(ctx, label);
    Window* w = get_window_by_id(ctx, id, flags);
    if (!w || !w->open) return false;
    const Style& st = ctx->style;
    Io& io = ctx->io;
    w->popup = flags & Widget_Flag::Popup;
    w->flags = flags;
    if (ctx->current_frame - w->last_update_frame >= 2) {
        w->open_time = ctx->current_time;
        if (flags & Widget_Flag::Auto_Size) {
            w->rect.w = w->rect.h = 0;
            w->panel.content_size = {0, 0};
        }
    }
    const bool opened_now = w->open_time == ctx->current_time;
    if (w->last_frame != ctx->current_frame) {
        w->entry_width = w->entry_width_next;
        w->entry_width_next = 0;
    }
    w->last_update_frame = ctx->current_frame;
    w->last_frame = ctx->current_frame;
    if (w->last_scale != 0 && w->last_scale != st.scale && !(w->popup && opened_now)) {
        const double k = st.scale / w->last_scale;
        w->rect = {int32_t(w->rect.x * k), int32_t(w->rect.y * k), int32_t(w->rect.w * k), int32_t(w->rect.h * k)};
    }
    w->last_scale = st.scale;
    if (w->rect.w + w->rect.h == 0 && !(flags & Widget_Flag::Auto_Size)) w->rect = rect;
    if (w->pending_position && (!(flags & Widget_Flag::Auto_Size) || w->rect.w != 0)) {
        auto p = anchored_position(w->pending_anchor, io.window_size, {w->rect.w, w->rect.h}, {w->rect.x, w->rect.y});
        w->rect.x = p[0] + w->pending_offset[0];
        w->rect.y = p[1] + w->pending_offset[1];
        w->pending_position = false;
    }
    if ((io.mouse_down == 0 || (flags & Widget_Flag::No_Title)) && w->rect.w < io.window_size[0] &&
        w->rect.h < io.window_size[1]) {
        const Rect& b = ctx->window_bounds;
        w->rect.x = std::min(std::max(w->rect.x, b.x), b.x + b.w - w->rect.w);
        w->rect.y = std::min(std::max(w->rect.y, b.y), b.y + b.h - w->rect.h);
    }
    const bool modal = flags & Widget_Flag::Modal;
    const bool clip_parent = flags & Widget_Flag::Clip_To_Parent;
    if (modal) {
        push_clip_rect(ctx, everywhere, false, Widget_Flag::Square_Corners);
        ctx->window_stack.push_back(w);
        kui_renderer::Color c = st.color(Color_Id::Modal_Background);
        c.a = uint8_t(c.a * std::min((ctx->current_time - w->open_time) / 0.15, 1.0));
        draw_rect(ctx, everywhere, c);
        ctx->window_stack.pop_back();
        pop_clip_rect(ctx);
        ctx->modal_window_active = true;
        if (w->z_index != ctx->top_z_index) {
            w->z_index = ++ctx->top_z_index;
            w->open = true;
        }
    }
    ctx->window_stack.push_back(w);
    push_clip_rect(ctx, w->rect, clip_parent, Widget_Flag::Square_Corners);
    const int32_t title_h = st.size(Size_Id::Title_Height);
    if (!(flags & Widget_Flag::No_Title)) {
        const Rect title{w->rect.x, w->rect.y, w->rect.w, title_h};
        const Id tid = id_under(ctx, w->id, "#window-title");
        widget_interaction(ctx, tid, title, 0);
        if (ctx->active_id == tid && !(flags & Widget_Flag::No_Move)) {
            w->rect.x += io.mouse_delta[0];
            w->rect.y += io.mouse_delta[1];
        }
    }
    Rect noted_handle{};
    if (flags >> 48) {
        const int32_t s = scaled(ctx, 16);
        const std::array<int32_t, 2> min_size{scaled(ctx, 180), scaled(ctx, 120)};
        push_id_ptr(ctx, w);
        push_clip_rect(ctx, everywhere, clip_parent, Widget_Flag::Square_Corners);
        const Rect outer{w->rect.x - s / 2, w->rect.y - s / 2, w->rect.w + 2 * (s / 2), w->rect.h + 2 * (s / 2)};
        struct Handle {
            Rect r;
            Mouse_Cursor cursor;
            int dx, dy;
        } handles[] = {
            {{outer.x + outer.w - s, outer.y + outer.h - s, s, s}, Mouse_Cursor::Nwse_Resize, 1, 1},
            {{outer.x, outer.y + outer.h - s, s, s}, Mouse_Cursor::Nesw_Resize, -1, 1},
            {{outer.x + outer.w - s, outer.y, s, s}, Mouse_Cursor::Nesw_Resize, 1, -1},
            {{outer.x, outer.y, s, s}, Mouse_Cursor::Nwse_Resize, -1, -1},
        };
        for (int i = 0; i < 4; i++) {
            const Handle& h = handles[i];
            char name[32];
            std::snprintf(name, sizeof name, "#resize_handle%d", i);
            const Id hid = get_id(ctx, name);
            const Interaction in = widget_interaction(ctx, hid, h.r, Widget_Flag::Hover_Priority);
            if (point_in_rect(io.mouse_pos, h.r)) noted_handle = h.r;
            if (ctx->hover_id == hid || ctx->active_id == hid) io.mouse_cursor = h.cursor;
            if (in & Interaction_Bit::Activated) io.active_in_value = {double(w->rect.w), double(w->rect.h)};
            if (in & Interaction_Bit::Held) {
                double nw = io.active_in_value[0] + double(io.mouse_pos[0] - io.mouse_pressed_pos[0]) * h.dx;
                double nh = io.active_in_value[1] + double(io.mouse_pos[1] - io.mouse_pressed_pos[1]) * h.dy;
                nw = std::isnan(nw) ? min_size[0] : std::max(nw, double(min_size[0]));
                nh = std::isnan(nh) ? min_size[1] : std::max(nh, double(min_size[1]));
                if (h.dx < 0) w->rect.x -= int32_t(nw - w->rect.w);
                if (h.dy < 0) w->rect.y -= int32_t(nh - w->rect.h);
                w->rect.w = int32_t(nw);
                w->rect.h = int32_t(nh);
            }
        }
        pop_clip_rect(ctx);
        pop_id(ctx);
    }
    pop_clip_rect(ctx);
    if (!(flags & (Widget_Flag::No_Background | Widget_Flag::No_Shadow)) && w->rect.w != 0 && w->rect.h != 0) {
        push_draw_list_clip(ctx, Clip_Result{everywhere.x, everywhere.y, everywhere.w, everywhere.h, 0},
                            Widget_Flag::Square_Corners, clip_parent);
        draw_shadow(ctx, w);
        pop_draw_list_clip(ctx);
    }
    constexpr Widget_Flags arrows =
        Widget_Flag::Arrow_Top | Widget_Flag::Arrow_Bottom | Widget_Flag::Arrow_Left | Widget_Flag::Arrow_Right;
    if ((flags & arrows) && w->rect.w > 0) {
        // The callout pointer: the part of the icon outside the window points
        // at the widget.
        const int32_t px = scaled(ctx, 1);
        const Rect& r = w->rect;
        Point p;
        if (flags & Widget_Flag::Arrow_Top)
            p = {r.x + r.w / 2, r.y + px};
        else if (flags & Widget_Flag::Arrow_Bottom)
            p = {r.x + r.w / 2, r.y + r.h - px};
        else if (flags & Widget_Flag::Arrow_Left)
            p = {r.x + px, r.y + r.h / 2};
        else
            p = {r.x + r.w - px, r.y + r.h / 2};
        push_draw_list_clip(ctx, Clip_Result{everywhere.x, everywhere.y, everywhere.w, everywhere.h, 0},
                            Widget_Flag::Square_Corners, clip_parent);
        draw_icon_named(ctx, {p[0] - 100, p[1] - 100, 200, 200}, "keyframe_active", st.color(Color_Id::Background));
        pop_draw_list_clip(ctx);
    }
    push_clip_rect(ctx, w->rect, clip_parent, flags & corner_bits);
    note_hover_window(ctx, w, modal, (flags >> 48) ? scaled(ctx, 16) : 0, noted_handle);
    if (!(flags & Widget_Flag::No_Background)) draw_rect(ctx, w->rect, st.color(Color_Id::Background));
    push_size(ctx, Size_Id::Padding_X, Unit(-st.size(Size_Id::Title_Padding_X)));
    Rect body = w->rect;
    if (!(flags & Widget_Flag::No_Title)) {
        const Rect title{w->rect.x, w->rect.y, w->rect.w, title_h};
        draw_rect(ctx, title, st.color(Color_Id::Background2));
        push_size(ctx, Size_Id::Padding_X, Unit(12));
        draw_text_in_rect(ctx, {title.x, title.y, title.w - title_h, title_h}, label_display_text(label),
                          st.color(Color_Id::Text), Font_Id::Font, 0);
        pop_size(ctx);
        const int32_t div = st.size(Size_Id::Divider);
        draw_rect(ctx, {title.x, title.y + title_h - div, title.w, div}, st.color(Color_Id::Divider));
        if (!(flags & Widget_Flag::No_Close_Button)) {
            const Rect close{title.x + title.w - title_h, title.y, title_h, title_h};
            const Id cid = id_under(ctx, w->id, "#close");
            if (widget_interaction(ctx, cid, close, Widget_Flag::Hover_Priority | Widget_Flag::Clickable) &
                Interaction_Bit::Clicked)
                w->open = false;
            draw_icon(ctx, cid, close, "close", 0);
        }
        body = {w->rect.x, w->rect.y + title_h, w->rect.w, w->rect.h - title_h};
    }
    pop_size(ctx);
    bool closing = !w->open;
    if ((flags & Widget_Flag::Popup) && io.mouse_pressed != 0 &&
        (ctx->hover_window != w || (modal && !point_in_rect(io.mouse_pos, w->rect))))
        closing = true;
    for (Window* o : ctx->window_stack)
        if (o->popup) o->open = !closing;
    if (w->open && io.mouse_pressed != 0 && ctx->hover_window == w)
        for (Window* o : ctx->window_stack)
            if (o->popup) o->open = true;
    begin_panel_raw(ctx, &w->panel, id, body, flags | Widget_Flag::No_Background);
    if ((flags & Widget_Flag::Auto_Size) && (w->panel.content_size[0] != 0 || w->panel.content_size[1] != 0)) {
        const Layout& l = ctx->layout_stack.back();
        w->rect.w = w->panel.content_size[0] + (w->rect.w - l.body.w);
        w->rect.h = std::min(w->panel.content_size[1] + (w->rect.h - l.body.h), ctx->window_bounds.h);
        const Unit widths[] = {Unit(125)};
        layout_row(ctx, widths, {}, true);
    }
    return true;
}

void end_window(Context* ctx) {
    end_panel(ctx, 0);
    ctx->window_stack.pop_back();
    pop_clip_rect(ctx);
}

void toggle_popup(Context* ctx, std::string_view label) {
    const Id id = get_id(ctx, label);
    Window* w = get_window_by_id(ctx, id, Widget_Flag::No_Create);
    if (w && w->open) {
        w->open = false;
        return;
    }
    open_popup_at_mouse(ctx, id);
}

void open_popup_at_mouse(Context* ctx, Id id) {
    Window* w = get_window_by_id(ctx, id, 0);
    w->z_index = ++ctx->top_z_index;
    w->open = true;
    w->panel.content_size = {0, 0};
    w->rect = {ctx->io.mouse_pos[0], ctx->io.mouse_pos[1], 0, 0};
    if (ctx->io.mouse_pressed != 0) {
        ctx->hover_window = w;
        ctx->pending_hover_window = w;
    }
}

bool begin_popup_window(Context* ctx, std::string_view label) {
    if (!begin_window(ctx, label, {}, 0x480030000020ull)) return false;
    push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    const Unit widths[] = {Unit(-menu_row_width(ctx, Unit(Size_Id::Width)))};
    const Unit heights[] = {Unit(Size_Id::Menu_Item_Height)};
    layout_row(ctx, widths, heights, true);
    return true;
}

void note_menu_entry_width(Context* ctx, int32_t width) {
    Window* w = current_window(ctx);
    if (w && w->popup) w->entry_width_next = std::max(w->entry_width_next, width);
}

int32_t menu_row_width(const Context* ctx, const Unit& width) {
    const Window* w = current_window(ctx);
    const int32_t asked = unit_to_pixels(ctx, width);
    return w && w->popup ? std::max(asked, w->entry_width) : asked;
}

void fit_menu_column(Context* ctx, std::span<const std::string_view> labels) {
    const Style& st = ctx->style;
    kui_renderer::Font* font = st.font(Font_Id::Font_Bold);
    int32_t w = menu_row_width(ctx, Unit(Size_Id::Width));
    for (std::string_view label : labels)
        w = std::max(w, text_width(label_display_text(label), font) + 2 * st.size(Size_Id::Padding_X) + 1);
    const Unit widths[] = {Unit(-w)};
    const Unit heights[] = {Unit(Size_Id::Menu_Item_Height)};
    layout_row(ctx, widths, heights, true);
}

bool begin_popup(Context* ctx, std::string_view label, const Unit& min_width) {
    const Rect last = ctx->last_rect;
    const Id id = get_id(ctx, label);
    Window* w = get_window_by_id(ctx, id, Widget_Flag::No_Create);
    if (!w || !w->open) return false;
    const Style& st = ctx->style;
    const int32_t div = st.size(Size_Id::Divider);
    w->rect.x = last.x;
    w->rect.y = last.y + last.h + div;
    if (w->rect.y + w->rect.h > ctx->window_bounds.h)
        w->rect.y = std::max(last.y - w->rect.h - div, ctx->window_bounds.y);
    const bool begun = begin_popup_window(ctx, label);
    if (begun) {
        const Unit w2[] = {Unit(-std::max(last.w, menu_row_width(ctx, min_width)))};
        layout_row(ctx, w2, {}, true);
    }
    return begun;
}

void end_popup(Context* ctx) {
    pop_size(ctx);
    end_window(ctx);
}

bool begin_tooltip(Context* ctx, const Rect& rect, bool force, bool beside) {
    const Id f = ctx->last_id;
    const Rect r = ctx->last_rect;
    const Id id = get_id(ctx, "#tooltip");
    Window* q = get_window_by_id(ctx, id, Widget_Flag::No_Create);
    const bool show = force || (f == ctx->hover_id && f == ctx->last_hover_id && f != ctx->active_id &&
                                ctx->current_time - ctx->hover_in_time > 0.45);
    if (!show) {
        if (q) q->open = false;
        return false;
    }
    if (!q) q = get_window_by_id(ctx, id, 0);
    const Style& st = ctx->style;
    const int32_t gap = st.size(Size_Id::Padding_Y) + scaled(ctx, 2);
    Widget_Flags arrow = Widget_Flag::Arrow_Bottom;
    if (rect.w != 0) {
        q->rect = rect;
    } else {
        const Rect& b = ctx->window_bounds;
        const int32_t qw = q->rect.w, qh = q->rect.h;
        if (beside) {
            arrow = Widget_Flag::Arrow_Left;
            q->rect.x = r.x + r.w + gap;
            q->rect.y = r.y + (r.h - qh) / 2;
            if (q->rect.x + qw > b.x + b.w) {
                q->rect.x = r.x - qw - gap;
                arrow = Widget_Flag::Arrow_Right;
            }
        } else {
            q->rect.x = r.x + (r.w - qw) / 2;
            q->rect.y = r.y - qh - gap;
            if (q->rect.y < b.y) {
                q->rect.y = r.y + r.h + gap;
                arrow = Widget_Flag::Arrow_Top;
            }
        }
    }
    q->z_index = tooltip_z_index;
    q->open = true;
    push_color(ctx, Color_Id::Background, st.color(Color_Id::Tooltip_Background));
    push_size(ctx, Size_Id::Content_Padding_X, Unit(-st.size(Size_Id::Padding_X)));
    push_size(ctx, Size_Id::Content_Padding_Y, Unit(-st.size(Size_Id::Padding_Y)));
    push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small_Bold));
    push_font(ctx, Font_Id::Font_Bold, st.font(Font_Id::Font_Small_Bold));
    const bool begun = begin_window(ctx, "#tooltip", {}, Widget_Flag::No_Title | Widget_Flag::Auto_Size | arrow);
    if (!begun) {
        pop_font(ctx);
        pop_font(ctx);
        pop_size(ctx);
        pop_size(ctx);
        pop_color(ctx);
        return false;
    }
    const Unit widths[] = {Unit(0)};
    const Unit heights[] = {Unit(16)};
    layout_row(ctx, widths, heights, true);
    return true;
}

void end_tooltip(Context* ctx, bool open) {
    if (!open) return;
    pop_font(ctx);
    pop_font(ctx);
    pop_size(ctx);
    pop_size(ctx);
    pop_color(ctx);
    end_window(ctx);
}

void tooltip(Context* ctx, std::string_view text, std::string_view icon, bool force, bool beside) {
    const bool open = begin_tooltip(ctx, {}, force, beside);
    if (!open) return;
    const Style& st = ctx->style;
    if (!icon.empty()) {
        const Unit widths[] = {Unit(16), Unit(16)};
        layout_row(ctx, widths, {}, true);
        const Rect ir = layout_next(ctx);
        draw_icon_named(ctx, ir, icon, st.color(Color_Id::Text_Dim));
        const Icons* icons = icons_of(ctx);
        const auto second = icons->layer2.find(icon);
        if (second != icons->layer2.end() && !second->second.empty())
            draw_icon_named(ctx, ir, second->second, st.color(Color_Id::Text_Dim));
    } else {
        const Unit widths[] = {Unit(16)};
        layout_row(ctx, widths, {}, true);
    }
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    push_size(ctx, Size_Id::Padding_X, Unit(0));
    int32_t width = unit_to_pixels(ctx, Unit(text.size() > 380 ? 400 : 200));
    const int32_t tw = text_width(text, st.font(Font_Id::Font));
    if (tw < scaled(ctx, 200)) width = tw;
    const Unit widths[] = {Unit(-width)};
    const Unit heights[] = {Unit(1)};
    layout_row(ctx, widths, heights, true);
    text_wrapped(ctx, text, Font_Id::Font);
    const Modifiers ctrl_shift = bit(Modifier_Key::Ctrl) | bit(Modifier_Key::Shift);
    if (ctx->io.modifiers == ctrl_shift && ctx->io.key_pressed.has(Key::C))
        ctx->io.set_clipboard(ctx->io.udata, text);
    pop_size(ctx);
    pop_layout(ctx);
    end_tooltip(ctx, open);
}

}  // namespace kui
