// Splitters, section headers and collapsible headers.
#include "kui/section.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui {

namespace {

using namespace Interaction_Bit;

int32_t scaled_round(const Context* ctx, double v) {
    return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale)));
}

double read_double(Context* ctx, Id id, double fallback) {
    const Basic b = get_state(ctx, id, Basic(fallback));
    if (const double* v = std::get_if<double>(&b)) return *v;
    return fallback;
}

bool read_bool(Context* ctx, Id id, bool fallback) {
    const Basic b = get_state(ctx, id, Basic(fallback));
    if (const bool* v = std::get_if<bool>(&b)) return *v;
    return fallback;
}

}  // namespace

void splitter(Context* ctx, std::string_view label, double x, bool from_end, double* value, bool stacked) {
    const Style& st = ctx->style;
    Io& io = ctx->io;
    layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    const Rect r = layout_next(ctx);
    const int32_t L = stacked ? r.h : r.w;
    const int32_t d = st.size(Size_Id::Divider);
    const Id id = get_id(ctx, label);
    ctx->last_id = id;
    double f = value ? *value : read_double(ctx, id, x);
    int32_t t = 0;
    if (std::abs(x) > 1) {
        const int64_t n = int64_t(std::trunc(x));
        const int32_t s = n < 0 ? int32_t(-n) : n == 0 ? 0 : scaled_round(ctx, double(n));
        t = from_end ? L - s : s;
    } else {
        f = std::min(std::max(f, 0.05), 0.95);
        t = int32_t(std::trunc(f * L)) - d;
    }
    draw_rect(ctx, stacked ? Rect{r.x, r.y + t, r.w, d} : Rect{r.x + t, r.y, d, r.h}, st.color(Color_Id::Divider));
    if (x <= 1) {
        const int32_t k = scaled_round(ctx, 8);
        const Rect handle = stacked ? Rect{r.x, r.y + t - k / 2, r.w, k} : Rect{r.x + t - k / 2, r.y, k, r.h};
        const Interaction in = widget_interaction(ctx, id, handle, Widget_Flag::Hover_Priority);
        if (in & Activated) io.active_in_value = {f, f};
        if (ctx->active_id == id && io.mouse_down == bit(Mouse_Button::Left) && L != 0) {
            const int axis = stacked ? 1 : 0;
            const double delta = double(io.mouse_pos[axis] - io.mouse_pressed_pos[axis]) / double(L);
            f = std::clamp(io.active_in_value[0] + delta, 0.05, 0.95);
            io.pressed_panel = nullptr;
        }
        if ((in & Clicked) && io.click_count == 2) f = x;
        set_state(ctx, id, Basic(f));
        if (ctx->active_id == id || ctx->hover_id == id)
            io.mouse_cursor = stacked ? Mouse_Cursor::Vertical_Resize : Mouse_Cursor::Horizontal_Resize;
    }
    if (stacked) {
        layout_push_rect(ctx, {r.x, r.y + t + d, r.w, r.h - t - d});
        layout_push_rect(ctx, {r.x, r.y, r.w, t});
    } else {
        layout_push_rect(ctx, {r.x + t + d, r.y, r.w - t - d, r.h});
        layout_push_rect(ctx, {r.x, r.y, t, r.h});
    }
    if (value) *value = f;
}

int64_t begin_section(Context* ctx, std::string_view label, std::string* search_text,
                      std::span<const Section_Button> buttons, uint16_t* pressed) {
    const Style& st = ctx->style;
    push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small));
    const Id id = get_id(ctx, label);
    ctx->last_id = id;
    push_id_raw(ctx, id);
    push_size(ctx, Size_Id::Divider, Unit(0));
    splitter(ctx, "#split", 24, false, nullptr, true);
    pop_size(ctx);
    const Rect header = layout_next(ctx);
    layout_push_rect(ctx, header);
    push_clip_rect(ctx, header, true, Widget_Flag::Square_Corners);
    draw_rect(ctx, header, st.color(Color_Id::Section_Header_Background));
    const Id search_id = get_id(ctx, "#search");
    const bool stored = read_bool(ctx, search_id, false);
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    push_size(ctx, Size_Id::Spacing_X, Unit(0));
    std::vector<Unit> widths{Unit(18), Unit(0)};
    if (search_text) widths.push_back(Unit(stored ? 172 : 20));
    for (size_t i = 0; i < buttons.size(); i++) widths.push_back(Unit(20));
    widths.push_back(Unit(4));
    const Unit heights[] = {Unit(0)};
    layout_row(ctx, widths, heights, true);

    int64_t result = 0;
    uint16_t hit = 0;
    constexpr Widget_Flags icon_flags = Widget_Flag::Clickable | Widget_Flag::No_Background | Widget_Flag::Align_Center;
    if (button(ctx, "", "section_drag", 0x15) & Activated) {
        result = -1;
        hit = 1;
    }
    const Rect title = layout_next(ctx);
    if (search_text) {
        const bool trig = command_triggered(ctx, "search-section");
        const bool open = trig || stored;
        bool flag = stored;
        bool just_opened = trig && !stored;
        if (!open) {
            if (button(ctx, "##search", "search", icon_flags) & Pressed) just_opened = true;
            tooltip(ctx, "Open search box", {}, false, false);
        } else if (just_opened) {
            layout_next(ctx);  // the closed search cell; the box gets no room this frame
        }
        const Id box = get_id_ptr(ctx, search_text);
        constexpr Widget_Flags search_flags =
            Widget_Flag::Search_Icon | Widget_Flag::Clear_Button | Widget_Flag::Commit_On_Change;
        if (just_opened) {
            layout_push_rect(ctx, {0, 0, 0, 0});
            ctx->active_id = box;
            ctx->updated_active = true;
            textbox_raw(ctx, box, layout_next(ctx), search_text, "Search", search_flags);
            flag = true;
        } else if (stored) {
            if (trig) {  // the command again: the open box takes the focus
                ctx->active_id = box;
                ctx->updated_active = true;
            }
            textbox_raw(ctx, box, layout_next(ctx), search_text, "Search", search_flags);
            flag = ctx->active_id == box || !search_text->empty();
        }
        set_state(ctx, search_id, Basic(flag));
    }
    for (size_t i = 0; i < buttons.size(); i++) {
        push_id_raw(ctx, get_id_int(ctx, int64_t(i)));
        if (button(ctx, "##icon", buttons[i].icon, icon_flags) & Pressed) {
            result = int64_t(i);
            hit = 1;
        }
        if (!buttons[i].tooltip.empty()) tooltip(ctx, buttons[i].tooltip, {}, false, false);
        pop_id(ctx);
    }
    pop_size(ctx);
    pop_layout(ctx);
    layout_push_rect(ctx, title);
    ctx->last_rect = header;
    if (pressed) *pressed = hit;
    pop_clip_rect(ctx);
    pop_font(ctx);
    return result;
}

bool collapsible_header(Context* ctx, std::string_view label, std::string_view icon, bool default_open,
                        std::span<const Match_Range> ranges, const Rect* rect_override, std::string_view popup,
                        Widget_Flags flags) {
    const Style& st = ctx->style;
    layout_row(ctx, {Unit(0)}, {}, true);
    const Id id = get_id(ctx, label);
    ctx->last_id = id;
    const Rect r = layout_next(ctx);
    Rect ir = r;
    if (rect_override && rect_override->w != 0) {
        ir.x = rect_override->x;
        ir.w = rect_override->w;
    }
    const Interaction in = widget_interaction(ctx, id, ir, flags);
    if (!(flags & Widget_Flag::No_Background))
        draw_rect_rounded(ctx, ir, st.color(Color_Id::Treenode_Background), corner_radius_from_flags(ctx, flags),
                          corners_from_flags(flags));
    bool open = read_bool(ctx, id, default_open);
    const bool locked = flags >= 0x20000;
    if (locked) {
        if (open) set_state(ctx, id, Basic(false));
        open = false;
    } else if (in & Clicked) {
        open = !open;
        set_state(ctx, id, Basic(open));
    }
    int32_t x = r.x;
    if (!icon.empty()) {
        draw_icon(ctx, id, {x, r.y, r.h, r.h}, icon, 0);
        x += r.h;
    }
    draw_icon(ctx, id, {x, r.y, r.h, r.h}, locked ? "blank" : open ? "minimize_cell" : "expand_cell", 0);
    x += r.h;
    push_size(ctx, Size_Id::Padding_X, Unit(0));
    draw_text_highlighted(ctx, {x, r.y, r.x + r.w - x, r.h}, label_display_text(label), ranges, flags);
    pop_size(ctx);
    draw_widget_highlight(ctx, id, ir, flags);
    if ((in & Right_Clicked) && !popup.empty()) open_popup_at_mouse(ctx, get_id(ctx, popup));
    if (open) {
        layout_row(ctx, {Unit(Size_Id::Treenode_Indent), Unit(0)}, {}, true);
        layout_next(ctx);
        begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        push_id_raw(ctx, id);
    }
    ctx->last_rect = ir;
    return open;
}

}  // namespace kui
