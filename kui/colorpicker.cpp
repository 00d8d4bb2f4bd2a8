// The colour picker window.
#include "kui/colorpicker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kui/color_convert.h"
#include "kui/draw.h"
#include "kui/hex_digit.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/session/context.h"
#include "kui/session/pointer.h"
#include "kui/strings.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui {

namespace {

using namespace Interaction_Bit;
using kui_renderer::Color;
using kui_renderer::Vec2;
constexpr double tau = 6.283185307179586;

int32_t scaled_px(const Context* ctx, double v) {
    return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale)));
}

Color bytes_of(double r, double g, double b, double a) {
    return {channel_byte(r), channel_byte(g), channel_byte(b), channel_byte(a)};
}

struct V2 {
    double x, y;
    V2 operator+(V2 o) const { return {x + o.x, y + o.y}; }
    V2 operator-(V2 o) const { return {x - o.x, y - o.y}; }
    V2 operator*(double k) const { return {x * k, y * k}; }
    double dot(V2 o) const { return x * o.x + y * o.y; }
    double length() const { return std::sqrt(dot(*this)); }
};

// The triangle's corners for hue h at radius rho: pure hue, black, white.
struct Corners {
    V2 a, b, c;
};
Corners triangle(V2 centre, double h, double rho) {
    const auto at = [&](double angle) { return centre + V2{std::cos(angle), std::sin(angle)} * rho; };
    const double base = -tau * h;
    return {at(base), at(base - tau / 3), at(base - 2 * tau / 3)};
}
V2 sv_point(const Corners& k, double s, double v) { return k.a * (s * v) + k.b * (1 - v) + k.c * ((1 - s) * v); }

double edge(V2 p, V2 q, V2 r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); }
bool in_triangle(const Corners& k, V2 p) {
    const double d1 = edge(k.a, k.b, p), d2 = edge(k.b, k.c, p), d3 = edge(k.c, k.a, p);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

void add_marker(Context* ctx, V2 p, double rho, Color color) {
    kui_renderer::Renderer* r = &ctx->renderer;
    const Vec2 c{float(p.x), float(p.y)};
    const float q = float(rho);
    kui_renderer::add_circle(r, c, 0, q, color);
    kui_renderer::add_circle(r, c, std::max(q - 2, 0.0f), q - 1, Color{255, 255, 255, 255});
    kui_renderer::add_circle(r, c, std::max(q - 1, 0.0f), q, Color{0x32, 0x32, 0x32, 0x9B});
}

// One triangle of three per-vertex HSV records (vertex words for corners 0,
// 1 and 2); skipped when the frame's buffers cannot take it.
void add_hsv_triangle(Context* ctx, const std::array<V2, 3>& p, const std::array<std::array<float, 4>, 3>& hsva) {
    kui_renderer::Draw_List* list = ctx->renderer.draw_list;
    constexpr auto kind = kui_renderer::Prim_Kind::Vertex_HSV;
    const int64_t size = kui_renderer::prim_record_size(kind);
    if (list->vertex_len + 3 > int64_t(list->vertex_buffer.size())) return;
    kui_renderer::add_draw_command_on_texture_change(list, 0);
    const uint32_t clip = kui_renderer::current_clip(list);
    const int64_t first = kui_renderer::new_prim(list, 3 * size);
    if (first < 0) return;
    for (uint32_t i = 0; i < 3; i++) {
        uint8_t* rec = list->primitive_buffer.data() + first + int64_t(i) * size;
        const float xy[2] = {float(p[i].x), float(p[i].y)};
        std::memcpy(rec, xy, 8);
        std::memcpy(rec + 8, hsva[i].data(), 16);
        std::memcpy(rec + 24, &clip, 4);
        list->vertex_buffer[size_t(list->vertex_len++)] =
            kui_renderer::make_vertex(uint32_t(first + int64_t(i) * size), i, kind);
    }
    list->commands.back().vertex_count += 3;
}

void begin_window_layer(Context* ctx) {
    const Window* w = current_window(ctx);
    kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, w ? w->z_index : 0);
}

// One base-16 pair: stops at the first character that is no digit; an
// underscore is skipped and a leading plus sign ignored.
int read_pair(std::string_view pair) {
    int v = 0;
    bool any = false;
    for (char ch : pair) {
        if (ch == '_') continue;
        if (ch == '+' && !any) continue;
        const int d = hex_digit(ch);
        if (d < 0) break;
        v = v * 16 + d;
        any = true;
    }
    return v;
}

void sample_into(Context* ctx, std::array<int32_t, 2> at, Color4* w) {
    std::array<uint8_t, 3> px{};
    if (!desktop_pixel(ctx, at, &px)) return;
    (*w)[0] = px[0] / 255.0;
    (*w)[1] = px[1] / 255.0;
    (*w)[2] = px[2] / 255.0;
    (*w)[3] = 1;
}

bool nonzero(const Rect& r) { return r.x != 0 || r.y != 0 || r.w != 0 || r.h != 0; }

}  // namespace

bool desktop_pointer_position(std::array<int32_t, 2>* position) {
    std::array<int64_t, 2> p{};
    if (!kui_session::pointer_position(&p)) return false;
    *position = {int32_t(p[0]), int32_t(p[1])};
    return true;
}

bool desktop_pixel(Context* ctx, std::array<int32_t, 2> position, std::array<uint8_t, 3>* rgb) {
    if (!ctx->session_ctx) return false;
    kui_session::Pixels px(&base::temp_arena());
    if (!kui_session::screenshot(ctx->session_ctx, {position[0], position[1]}, {1, 1}, &px) || px.size() < 4)
        return false;
    *rgb = {px[2], px[1], px[0]};  // stored blue, green, red
    return true;
}

Color_Picker_State* color_picker_state(Context* ctx) {
    push_id_raw(ctx, fnv_offset_basis);
    const Id id = get_id(ctx, "##colorpicker_ctx");
    pop_id(ctx);
    return get_state_object_by_id<Color_Picker_State>(ctx, id).first;
}

std::string format_hex_color(double r, double g, double b) {
    char buf[16];
    const auto byte = [](double c) { return int(std::round(c * 255)); };
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", byte(r), byte(g), byte(b));
    return buf;
}

bool parse_hex_color(std::string_view text, double* rgb) {
    while (!text.empty() && is_white_space(char32_t(uint8_t(text.front())))) text.remove_prefix(1);
    while (!text.empty() && is_white_space(char32_t(uint8_t(text.back())))) text.remove_suffix(1);
    if (text.size() != 6 && text.size() != 7) return false;
    if (text.size() == 7) text.remove_prefix(1);
    for (int k = 0; k < 3; k++) rgb[k] = read_pair(text.substr(size_t(2 * k), 2)) / 255.0;
    return true;
}

void record_recent_color(Color_Picker_Presets* lists, const Color4& w) {
    std::vector<Color4>& recent = lists->recent;
    for (size_t k = recent.size(); k-- > 0;) {
        bool same = true;
        for (size_t c = 0; c < 4; c++) same = same && std::abs(recent[k][c] - w[c]) < 1.0 / 256;
        if (same) {
            recent.erase(recent.begin() + int64_t(k));
            break;
        }
    }
    recent.push_back(w);
    if (recent.size() >= 10) recent.erase(recent.begin());
}

Color_Picker_Result color_picker_window_alpha(Context* ctx, std::string_view title, double* color, double* alpha,
                                              Color_Picker_Presets* lists) {
    Color_Picker_State* ps = color_picker_state(ctx);
    const Style& st = ctx->style;
    Io& io = ctx->io;

    // The window: never created here; every picker opens where the last one was.
    const Id wid = get_id(ctx, title);
    ctx->last_id = wid;
    Window* win = get_window_by_id(ctx, wid, Widget_Flag::No_Create);
    if (!win) return 0;
    if (nonzero(ps->window_rect)) win->rect = ps->window_rect;
    const int64_t noted_update = win->last_update_frame;
    const bool pushed = win->open;
    if (pushed) {
        push_color(ctx, Color_Id::Divider, Color{0, 0, 0, 0});
        push_color(ctx, Color_Id::Background2, Color{0, 0, 0, 0});
    }
    const bool begun = begin_window(ctx, title, {}, 0x80030004000ull);
    if (pushed) {
        pop_color(ctx);
        pop_color(ctx);
    }
    if (!begun) {
        ps->window_rect = win->rect;
        return 0;
    }

    // The working colour: the caller's colour scaled into [0, 1].
    const double alpha_in = alpha ? *alpha : 1.0;
    const double m = std::max({color[0], color[1], color[2], 1.0});
    Color4 w{color[0] / m, color[1] / m, color[2] / m, alpha_in};
    auto [h, s, v] = rgb_to_hsv(w[0], w[1], w[2]);
    if (noted_update != ctx->current_frame - 1) ps->initial_color = w;
    const Color4 start = w;

    // The title bar's reset and eyedropper buttons, outside the body's clip.
    const Rect wr = win->rect;
    const Rect body_clip = ctx->clip_stack.back();
    pop_clip_rect(ctx);
    {
        const int32_t th = st.size(Size_Id::Title_Height), b = scaled_px(ctx, 32), g = scaled_px(ctx, 24);
        const Rect reset{wr.x + wr.w - th - g, wr.y + (th - b) / 2, b, b};
        layout_push_rect(ctx, reset);
        if (button(ctx, "##reset", "reset", 0x8014) & Pressed) w = ps->initial_color;
        layout_push_rect(ctx, {reset.x - g, reset.y, b, b});
        const Interaction eye = button(ctx, "##eyedrop", "color_picker", 0x8014);
        if (eye & Held) {
            std::array<int32_t, 2> at{};
            if (desktop_pointer_position(&at)) sample_into(ctx, at, &w);
            io.mouse_cursor = Mouse_Cursor::Crosshair;
        } else if ((eye & Clicked) && io.capture_global_click) {
            const Global_Click_Result click = io.capture_global_click(io.udata);
            if (click.complete) sample_into(ctx, click.released, &w);
        }
    }
    push_clip_rect(ctx, body_clip, true, Widget_Flag::Large_Radius);

    // A press outside the window closes it.
    if (io.mouse_pressed != 0 && !point_in_rect(io.mouse_pos, wr) && ctx->hover_window != win) win->open = false;

    // The wheel.
    layout_row(ctx, {Unit(270)}, {}, true);
    layout_row(ctx, {Unit(270)}, {Unit(170)}, true);
    const Rect r = layout_next(ctx);
    const double R = double(std::min(r.w, r.h) / 2 - st.size(Size_Id::Padding_X));
    const V2 c{double(r.x + r.w / 2), double(r.y + r.h / 2)};
    const double Ri = R - 18 * st.scale;
    const double hw = (R - Ri) / 2;
    const double Rt = Ri - hw;
    const V2 mouse{double(io.mouse_pos[0]), double(io.mouse_pos[1])};

    const Id wheel = get_id(ctx, "color_picker_interaction");
    ctx->last_id = wheel;
    const Interaction in = widget_interaction(ctx, wheel, r, 0);
    if (in & Activated) {
        const double d = (mouse - c).length();
        if (Ri < d && d < R)
            ps->dragging_ring = true;
        else if (in_triangle(triangle(c, h, Ri), mouse) || (mouse - sv_point(triangle(c, h, Rt), s, v)).length() < hw)
            ps->dragging_triangle = true;
    } else if (in & Deactivated) {
        ps->dragging_ring = ps->dragging_triangle = false;
    }
    if (ps->dragging_ring) {
        h = std::atan2(mouse.y - c.y, mouse.x - c.x) / -tau;
        s = std::clamp(s, 0.0001, 1.0);
        v = std::clamp(v, 0.0001, 1.0);
        const auto rgb = hsv_to_rgb(h, s, v);
        std::copy(rgb.begin(), rgb.end(), w.begin());
    } else if (ps->dragging_triangle) {
        const Corners k = triangle(c, h, Rt);
        const V2 M = k.b + (k.c - k.a) * 0.5;
        const V2 e1 = k.a - k.c, e2 = (k.a + k.c) * 0.5 - k.b;
        const double t1 = (mouse - M).dot(e1) / e1.dot(e1), t2 = (mouse - M).dot(e2) / e2.dot(e2);
        v = t2;
        s = (t1 - 0.5) / v + 0.5;
        if (!std::isfinite(s)) s = 0.0001;  // on the black corner's line: no saturation to read
        s = std::clamp(s, 0.0001, 1.0);
        v = std::clamp(v, 0.0001, 1.0);
        const auto rgb = hsv_to_rgb(h, s, v);
        std::copy(rgb.begin(), rgb.end(), w.begin());
    }

    const Rect* clip = current_clip(ctx);
    if (clip && clip->w > 0) {
        begin_window_layer(ctx);
        kui_renderer::add_color_ring(&ctx->renderer, {float(c.x), float(c.y)}, float(Ri), float(R), 0);
        const float hm = float(std::fmod(h, 1.0));
        const Corners k = triangle(c, h, Ri);
        add_hsv_triangle(ctx, {k.a, k.b, k.c}, {{{hm, 1, 1, 1}, {hm, 1, 0, 1}, {hm, 0, 1, 1}}});
        const double ang = -tau * h;
        const V2 hue_at = c + V2{std::cos(ang), std::sin(ang)} * ((Ri + R) / 2);
        const auto pure = hsv_to_rgb(h, 1, 1);
        const Color hue_color = bytes_of(pure[0], pure[1], pure[2], 1);
        const V2 sv_at = sv_point(triangle(c, h, Rt), s, v);
        const Color sv_color = bytes_of(w[0], w[1], w[2], w[3]);
        const double big = std::ceil(1.75 * hw);
        // The dragged marker is drawn last and larger; with no drag the hue
        // marker goes first.
        if (ps->dragging_ring) {
            add_marker(ctx, sv_at, hw, sv_color);
            add_marker(ctx, hue_at, big, hue_color);
        } else {
            add_marker(ctx, hue_at, hw, hue_color);
            add_marker(ctx, sv_at, ps->dragging_triangle ? big : hw, sv_color);
        }
    }

    // The lower panel on Background2.
    {
        const Rect peek = layout_next(ctx);
        layout_push_rect(ctx, peek);
        draw_rect(ctx, {0, peek.y, 10000, 10000}, st.color(Color_Id::Background2));
    }
    begin_layout_in_next_rect(ctx, Unit(18), Unit(18));
    const int32_t H = st.size(Size_Id::Height);
    layout_row(ctx, {Unit(alpha ? -2 * H : -H), Unit(0), Unit(136)}, {Unit(Size_Id::Height)}, true);
    if (alpha) {
        Color4 preview = w;
        color_button(ctx, "#preview", preview.data(), nullptr, Widget_Flag::Display_Only);
    } else {
        const Id pid = get_id(ctx, "#preview");
        ctx->last_id = pid;
        const Rect pr = layout_next(ctx);
        draw_rect_rounded(ctx, pr, bytes_of(w[0], w[1], w[2], 1), st.size(Size_Id::Corner_Radius),
                          kui_renderer::All_Corners);
        draw_widget_highlight(ctx, pid, pr, Widget_Flag::Display_Only);
    }
    layout_next(ctx);  // the fill column stays empty
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    layout_row(ctx, {Unit(32), Unit(0), Unit(16)}, {Unit(0)}, true);
    draw_text_in_rect(ctx, layout_next(ctx), "HEX", st.color(Color_Id::Text_Dim), Font_Id::Font, Widget_Flag::No_Truncate);
    const Id hex_id = get_id_ptr(ctx, &ps->hex_text);
    if (ctx->active_id != hex_id) replace_string(&ps->hex_text, format_hex_color(w[0], w[1], w[2]));
    const Interaction hex = textbox_raw(ctx, hex_id, layout_next(ctx), &ps->hex_text, "", 0);
    if (hex & (Interaction_Bit::Submitted | Interaction_Bit::Deactivated)) {
        double rgb[3];
        if (parse_hex_color(ps->hex_text, rgb)) std::copy(rgb, rgb + 3, w.begin());
    }
    const Id copied_id = get_id(ctx, "#status_bar_copied_time");
    if (button(ctx, "###copy_hex", "home_screen_copy", 0x8055) & Pressed) {
        if (io.set_clipboard) io.set_clipboard(io.udata, ps->hex_text);
        set_state(ctx, copied_id, Basic(ctx->current_time));
    }
    const Basic copied = get_state(ctx, copied_id, Basic(0.0));
    if (!std::holds_alternative<double>(copied)) std::abort();  // the id holds a value of another kind
    if (ctx->current_time < std::get<double>(copied) + 1.5) {
        push_size(ctx, Size_Id::Padding_X, Unit(8));
        push_color(ctx, Color_Id::Tooltip_Background, st.color(Color_Id::Success));
        push_color(ctx, Color_Id::Text, st.color(Color_Id::White));
        push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Bold));
        tooltip(ctx, "Copied!", {}, true, false);
        pop_font(ctx);
        pop_color(ctx);
        pop_color(ctx);
        pop_size(ctx);
    }
    pop_layout(ctx);

    // RGB or HSV rows, and alpha.
    layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
    layout_split_columns(ctx, 2);
    const bool rgb_clicked = selectable_button(ctx, "RGB", ps->mode == Color_Picker_Mode::RGB) & Pressed;
    if (rgb_clicked) ps->mode = Color_Picker_Mode::RGB;
    if (selectable_button(ctx, "HSV", ps->mode == Color_Picker_Mode::HSV && !rgb_clicked) & Pressed)
        ps->mode = Color_Picker_Mode::HSV;
    pop_clip_rect(ctx);
    layout_row(ctx, {Unit(8), Unit(50), Unit(0)}, {Unit(Size_Id::Height)}, true);
    if (ps->mode == Color_Picker_Mode::RGB) {
        rgba_channel_slider(ctx, "R", &w, 0);
        rgba_channel_slider(ctx, "G", &w, 1);
        rgba_channel_slider(ctx, "B", &w, 2);
    } else {
        std::array<double, 3> edit = rgb_to_hsv(w[0], w[1], w[2]);
        Interaction any = 0;
        any |= hsv_channel_slider(ctx, "H", &edit, 0);
        any |= hsv_channel_slider(ctx, "S", &edit, 1);
        any |= hsv_channel_slider(ctx, "V", &edit, 2);
        if (any & (Pressed | Changed)) {
            const auto rgb = hsv_to_rgb(edit[0], edit[1], edit[2]);
            std::copy(rgb.begin(), rgb.end(), w.begin());
        }
    }
    if (alpha) rgba_channel_slider(ctx, "A", &w, 3);

    // The divider and the lists.
    layout_row(ctx, {Unit(0)}, {Unit(1)}, true);
    {
        const Rect d = layout_next(ctx);
        draw_rect(ctx, {0, d.y, 10000, d.h}, st.color(Color_Id::Divider));
    }
    if (lists) {
        static constexpr std::string_view names[] = {"Recent Colors", "Saved Colors"};
        // 115 units, or as wide as the longer name needs beside the arrow.
        int32_t selector_w = unit_to_pixels(ctx, Unit(115));
        for (std::string_view name : names) selector_w = std::max(selector_w, button_width_for(ctx, name, {}, H) + H);
        layout_row(ctx, {Unit(-selector_w)}, {Unit(Size_Id::Height)}, true);
        int shown = lists->show_saved != 0 ? 1 : 0;  // a stored index of any other value shows the saved list
        dropdown(ctx, "#preset_selector", &shown, names, Unit(0), Widget_Flag::Clickable);
        lists->show_saved = shown;
        layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
        begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        push_size(ctx, Size_Id::Spacing_X, Unit(4));
        push_size(ctx, Size_Id::Spacing_Y, Unit(4));
        const std::vector<Unit> cols(9, Unit(-H));
        const Unit rows[] = {Unit(-H)};
        layout_row(ctx, cols, rows, true);
        std::vector<Color4>& list = lists->show_saved ? lists->saved : lists->recent;
        for (size_t i = 0; i < list.size(); i++) {
            const Id eid = push_id_raw(ctx, get_id_int(ctx, int64_t(i)));
            ctx->last_id = eid;
            const Rect q = layout_next(ctx);
            const Interaction e = widget_interaction(ctx, eid, q, Widget_Flag::Clickable);
            const Color4 entry = list[i];
            push_clip_rect(ctx, q, true, 0);
            if (entry[3] < 0.98)
                draw_alpha_checker(&ctx->renderer, float(q.x), float(q.y), float(q.w), float(q.h), float(q.h) / 3);
            draw_rect(ctx, q, bytes_of(entry[0], entry[1], entry[2], entry[3]));
            pop_clip_rect(ctx);
            draw_widget_highlight(ctx, eid, q, Widget_Flag::Clickable);
            if (e & (Clicked | Pressed)) w = entry;
            if (e & Right_Clicked) open_popup_at_mouse(ctx, get_id(ctx, "context_menu"));
            if (begin_window(ctx, "context_menu", {}, 0x480030000020ull)) {
                push_size(ctx, Size_Id::Spacing_Y, Unit(0));
                layout_row(ctx, {Unit(Size_Id::Width)}, {Unit(Size_Id::Menu_Item_Height)}, true);
                if (button_with_detail(ctx, "Remove", {}, {}, 0x8200) & Pressed) list.erase(list.begin() + int64_t(i));
                pop_size(ctx);
                end_window(ctx);
            }
            pop_id(ctx);
        }
        if (lists->show_saved != 0) {
            if (button(ctx, "", "add_button", 0x8014) & Pressed) lists->saved.push_back(w);
            tooltip(ctx, "Add the current color to presets", {}, false, false);
        }
        pop_size(ctx);
        pop_size(ctx);
        pop_layout(ctx);
    }
    layout_row(ctx, {Unit(0)}, {Unit(10)}, true);
    layout_next(ctx);
    pop_layout(ctx);

    // Write-back and result.
    color[0] = w[0] * m;
    color[1] = w[1] * m;
    color[2] = w[2] * m;
    if (alpha) *alpha = w[3];
    Color_Picker_Result result = win->open ? 0 : Color_Picker_Bit::Closed | Color_Picker_Bit::Changed;
    if (lists && !win->open) record_recent_color(lists, w);
    if (w != start) result |= Color_Picker_Bit::Changed;
    end_window(ctx);
    ps->window_rect = win->rect;
    return result;
}

}  // namespace kui
