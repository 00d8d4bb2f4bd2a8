// The one-line text field of the search boxes and the hexadecimal field.
#include "kui/line_input.h"

#include <algorithm>
#include <cmath>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/strings.h"

namespace kui {

namespace {

// The byte length of the last UTF-8 character of s.
size_t last_rune_length(std::string_view s) {
    size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[s.size() - n]) & 0xC0) == 0x80) n++;
    return std::min(n, s.size());
}

}  // namespace

Interaction line_input(Context* ctx, Id id, std::string* text, std::string_view hint, uint32_t options,
                       Widget_Flags flags) {
    using namespace Interaction_Bit;
    const Rect r = layout_next(ctx);
    ctx->last_id = id;
    Io& io = ctx->io;
    const Style& st = ctx->style;
    const int32_t h = r.h;
    const bool icon = options & Line_Input_Option::Search_Icon;
    const bool clear = (options & Line_Input_Option::Clear_Button) && !text->empty();
    const Rect clear_rect{r.x + r.w - h, r.y, h, h};

    Interaction out = 0;
    // The clear button takes its clicks before the field.
    if (clear) {
        push_id_raw(ctx, id);
        const Id cid = get_id(ctx, "#clear");
        pop_id(ctx);
        if (widget_interaction(ctx, cid, clear_rect, Widget_Flag::Clickable | Widget_Flag::Hover_Priority) & Clicked) {
            text->clear();
            out |= Line_Input_Bit::Changed;
            ctx->active_id = id;
            ctx->updated_active = true;
        }
    }
    const Interaction in =
        widget_interaction(ctx, id, r, flags | Widget_Flag::Focusable | Widget_Flag::Escape_Releases | Widget_Flag::No_Tab_Focus);
    if (in & Deactivated) out |= Line_Input_Bit::Deactivated;
    if (ctx->active_id == id) {
        ctx->updated_active = true;
        for (char32_t c : io.text) {
            if (c < 0x20 || c == 0x7f) continue;
            append_rune(*text, c);
            out |= Line_Input_Bit::Changed;
        }
        if ((io.key_pressed.has(Key::Backspace) || io.key_repeat.has(Key::Backspace)) && !text->empty()) {
            text->resize(text->size() - last_rune_length(*text));
            out |= Line_Input_Bit::Changed;
        }
        if (io.key_pressed.has(Key::Return) || io.key_pressed.has(Key::Kp_Enter)) {
            out |= Line_Input_Bit::Submitted | Line_Input_Bit::Deactivated;
            ctx->active_id = 0;
        } else if (io.key_pressed.has(Key::Escape)) {
            out |= Line_Input_Bit::Deactivated;
            ctx->active_id = 0;
        }
    }
    if (ctx->hover_id == id) io.mouse_cursor = Mouse_Cursor::I_Beam;

    draw_rect_rounded(ctx, r, st.color(Color_Id::Textbox_Background), corner_radius_from_flags(ctx, flags),
                      corners_from_flags(flags));
    Rect tr = r;
    if (icon) {
        draw_icon_named(ctx, {r.x, r.y, h, h}, "search", st.color(Color_Id::Text_Dim));
        tr.x += h;
        tr.w -= h;
    }
    if (clear) tr.w -= h;
    const bool editing = ctx->active_id == id;
    int32_t tw = 0;
    if (text->empty())
        draw_text_in_rect(ctx, tr, hint, st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
    else
        tw = draw_text_in_rect(ctx, tr, *text, st.color(Color_Id::Text), Font_Id::Font, 0);
    if (editing) {
        const int32_t t = std::max<int32_t>(1, int32_t(std::round(st.scale)));
        const int32_t x = tr.x + st.size(Size_Id::Padding_X) + tw;
        draw_rect(ctx, {x, r.y + h / 5, t, h - 2 * (h / 5)}, st.color(Color_Id::Text));
    }
    if (clear) draw_icon_named(ctx, clear_rect, "close", st.color(Color_Id::Text_Dim));
    draw_widget_outline(ctx, r, editing ? Color_Id::Accent : Color_Id::Widget_Highlight, flags);
    return out;
}

}  // namespace kui
