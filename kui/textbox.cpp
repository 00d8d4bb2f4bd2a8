// The text box: the edit of the active box, the mouse mapped to text
// positions, the caret kept in view, and the box drawn active or inactive;
// with the path box, the box with templates and the title-bar search box.
#include "kui/textbox.h"

#include <algorithm>
#include <cmath>

#include "kio/dialog.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/strings.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui {

namespace {

Action_Set& set() {
    static Action_Set s;
    return s;
}

}  // namespace

const Action_Set& multiline_only_actions() { return set(); }

void init_multiline_only_actions() {
    Action_Set& s = set();
    if (!s.empty()) return;
    for (Text_Edit_Action a : {Text_Edit_Action::New_Line, Text_Edit_Action::Up, Text_Edit_Action::Down,
                               Text_Edit_Action::Select_Up, Text_Edit_Action::Select_Down})
        s.emplace(a, true);
}

// Filled on first use as well, so a program that never ran the start-up
// filling still keeps Enter and Up/Down out of its one-line boxes.
bool textbox_performs(Text_Edit_Action action, bool multiline) {
    init_multiline_only_actions();
    return multiline || !set().count(action);
}

}  // namespace kui

namespace kui {

namespace {

namespace F = Widget_Flag;
namespace IB = Interaction_Bit;
using kui_renderer::Color;

struct Metrics {
    kui_renderer::Font* font;
    int32_t line_h, baseline, caret_w;
};

Metrics metrics(const Context* ctx) {
    const Style& st = ctx->style;
    kui_renderer::Font* font = st.font(Font_Id::Font);
    const double H = font ? font->character_height : 0;
    return {font, int32_t(std::trunc(st.line_height * H)), int32_t(std::trunc(st.line_height * H * 0.8)),
            std::max<int32_t>(1, int32_t(std::round(2 * st.scale)))};
}

// The masked text keeps zero bytes in the place of continuation bytes; they
// are left out of every measurement and drawing.
std::string_view visible(std::string_view s, std::string* scratch) {
    if (s.find('\0') == std::string_view::npos) return s;
    scratch->clear();
    for (char c : s)
        if (c != '\0') scratch->push_back(c);
    return *scratch;
}

float width_of(kui_renderer::Font* font, std::string_view s) {
    if (!font || s.empty()) return 0;
    std::string scratch;
    s = visible(s, &scratch);
    if (s.find('\n') == std::string_view::npos) return kui_renderer::measure_text(font, s);
    float widest = 0;
    for (size_t at = 0; at <= s.size();) {
        size_t end = s.find('\n', at);
        if (end == std::string_view::npos) end = s.size();
        widest = std::max(widest, kui_renderer::measure_text(font, s.substr(at, end - at)));
        at = end + 1;
    }
    return widest + kui_renderer::measure_text(font, "\n");
}

int32_t width(kui_renderer::Font* font, std::string_view s) { return int32_t(std::trunc(width_of(font, s))); }

// The byte index in the line of the character boundary nearest to x.
int64_t nearest_boundary(kui_renderer::Font* font, std::string_view line, float x) {
    if (!font || line.empty()) return 0;
    std::string scratch;
    const std::string_view shown = visible(line, &scratch);
    const int64_t k = kui_renderer::byte_offset_at_x(font, shown, x);
    if (shown.data() == line.data()) return k;
    int64_t seen = 0;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '\0') continue;
        if (seen == k) return int64_t(i);
        seen++;
    }
    return int64_t(line.size());
}

Color mix(Color a, Color b, double t) {
    auto ch = [t](uint8_t x, uint8_t y) { return uint8_t(std::clamp(double(x) * t + double(y) * (1 - t), 0.0, 255.0)); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

struct Line {
    int64_t b, n;
};

// The lines of the displayed text as offsets; a single-line box has one.
std::vector<Line> line_offsets(std::string_view shown, kui_renderer::Font* font, int32_t wrap_w, bool multiline) {
    std::vector<Line> out;
    if (!multiline) {
        out.push_back({0, int64_t(shown.size())});
        return out;
    }
    std::string scratch;
    for (std::string_view l : format_to_lines(shown, font, wrap_w))
        out.push_back({int64_t(l.data() - shown.data()), int64_t(l.size())});
    return out;
}

void draw_icons(Context* ctx, const Rect& rect, Widget_Flags flags, const Rect& clear_sq, bool clear_hot) {
    const Style& st = ctx->style;
    if (flags & F::Search_Icon) draw_icon_named(ctx, {rect.x, rect.y, rect.h, rect.h}, "search", st.color(Color_Id::Text_Dim));
    if (flags & F::Clear_Button)
        draw_icon_named(ctx, clear_sq, "close_comment_small", st.color(clear_hot ? Color_Id::Text : Color_Id::Text_Dim));
}

void draw_background(Context* ctx, const Rect& rect, Color_Id color, Widget_Flags flags) {
    if (flags & F::No_Background) return;
    draw_rect_rounded(ctx, rect, ctx->style.color(color), corner_radius_from_flags(ctx, flags),
                      kui_renderer::Rounded_Corners(corners_from_flags(flags)));
}

// The text hashed like an id (so a change before a "###" is no change),
// leaving the context's last id to the widget.
Id text_hash(Context* ctx, std::string_view text) {
    const Id last = ctx->last_id;
    const Id h = get_id(ctx, text);
    ctx->last_id = last;
    return h;
}

std::string encode_typed(const std::vector<char32_t>& runes) {
    std::string out;
    for (char32_t c : runes) {
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        append_rune(out, c);
    }
    return out;
}

}  // namespace

std::string password_mask(std::string_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); i++)
        if ((uint8_t(text[i]) & 0xc0) != 0x80) out[i] = '*';
    return out;
}

Interaction textbox_raw(Context* ctx, Id id, Rect rect, std::string* s, std::string_view placeholder,
                        Widget_Flags flags) {
    Text_Edit_State& state = ctx->text_edit_state;
    Io& io = ctx->io;
    const Style& st = ctx->style;
    const Metrics m = metrics(ctx);
    const bool multiline = flags & F::Multiline;
    Interaction result = 0;

    // An edit of this box that another box's start ended earlier in the
    // frame is committed now, into the string the owner passes.
    if (state.parked_id == id) {
        replace_string(s, state.parked_text);
        state.parked_id = 0;
        state.parked_text.clear();
    }

    // Set-up.
    flags |= F::Focusable | F::Escape_Releases;
    if ((state.id == id ? state.text : *s).empty()) flags &= ~F::Clear_Button;
    if (ctx->hover_id == id && !(flags & F::Display_Only)) io.mouse_cursor = Mouse_Cursor::I_Beam;
    if (ctx->hover_id == id && !io.dropped_files.empty()) {
        std::string dropped = io.dropped_files.front();
        if (multiline)
            for (size_t i = 1; i < io.dropped_files.size(); i++) dropped += "\n" + io.dropped_files[i];
        if (ctx->active_id == id && state.id == id) {
            text_edit_replace_selection(&state, dropped);
        } else {
            replace_string(s, dropped);
            result |= IB::Submitted | IB::Changed;
        }
    }
    const int32_t pad_x = st.size(Size_Id::Padding_X), pad_y = st.size(Size_Id::Padding_Y);
    const int32_t wrap_w = rect.w - 2 * pad_x;
    if (flags & F::Auto_Size) {
        const std::string_view text = ctx->active_id == id && state.id == id ? state.text : *s;
        const int32_t count = int32_t(format_to_lines(text, m.font, wrap_w).size());
        const int32_t needed = std::max(count, 1) * m.line_h + 2 * pad_y;
        if (needed > rect.h) {
            layout_push_rect(ctx, {rect.x, rect.y, rect.w, needed});
            rect = layout_next(ctx);
        }
    }
    Interaction r = widget_interaction(ctx, id, rect, flags);
    result |= r;
    if (ctx->active_id == id && state.id != id)
        text_edit_begin(ctx, &state, id, s);
    else if (ctx->active_id != id && state.id == id)
        text_edit_end(&state, s);
    if (state.id == id) state.drawn_frame = ctx->current_frame;

    Rect inner = rect;
    if (flags & F::Search_Icon) {
        inner.x += rect.h;
        inner.w -= rect.h;
        push_size(ctx, Size_Id::Padding_X, Unit(0));
    } else {
        push_size(ctx, Size_Id::Padding_X, Unit(-pad_x));
    }
    const int32_t pad = st.size(Size_Id::Padding_X);
    Rect clear_sq{};
    bool clear_hot = false;
    if (flags & F::Clear_Button) {
        inner.w -= rect.h;
        clear_sq = {rect.x + rect.w - rect.h, rect.y, rect.h, rect.h};
        clear_hot = ctx->hover_id == id && io.mouse_pos[0] >= clear_sq.x;
        if (clear_hot) io.mouse_cursor = Mouse_Cursor::Hand;
    }

    const bool active = ctx->active_id == id && state.id == id;
    if (active) {
        const auto sel0 = state.selection;
        const Id h0 = text_hash(ctx, state.text);
        if ((r & IB::Clicked) && clear_hot && point_in_rect(io.mouse_pressed_pos, clear_sq)) {
            text_edit_check_undo(&state);
            state.text.clear();
            state.selection = {0, 0};
            if (r & IB::Activated) {
                ctx->active_id = 0;
                ctx->updated_active = true;
                pop_size(ctx);
                return textbox_raw(ctx, id, rect, s, placeholder, (flags & ~F::Auto_Size) | F::Display_Only);
            }
        }
        const std::string typed = encode_typed(io.text);
        if (!typed.empty()) text_edit_replace_selection(&state, typed);
        text_edit_apply_key_bindings(ctx, &state, multiline, multiline && (flags & F::Enter_Submits));
        if (flags & F::Number_Stepping) {
            if (io.key_pressed.has(Key::Up)) text_edit_step_number(&state, 1);
            if (io.key_pressed.has(Key::Down)) text_edit_step_number(&state, -1);
        }
        if (text_hash(ctx, state.text) != h0) {
            result |= IB::Changed;
            if (flags & F::Commit_On_Change) replace_string(s, state.text);
            state.error = false;
        }
        if ((io.key_pressed.has(Key::Return) || io.key_pressed.has(Key::Kp_Enter)) &&
            !(multiline && !(flags & F::Enter_Submits))) {
            text_edit_end(&state, s);
            result |= IB::Submitted;
            if (io.modifiers != bit(Modifier_Key::Ctrl)) {
                ctx->active_id = 0;
                ctx->updated_active = true;
            }
        }

        const std::string masked = (flags & F::Password) ? password_mask(state.text) : std::string();
        const std::string_view shown = (flags & F::Password) ? std::string_view(masked) : std::string_view(state.text);
        const int64_t L = int64_t(shown.size());
        std::vector<Line> lines = line_offsets(shown, m.font, wrap_w, multiline);
        const int64_t caret = std::clamp<int64_t>(state.selection[0], 0, L);
        if (!multiline) {
            const int32_t cx = width(m.font, shown.substr(0, size_t(caret)));
            state.scroll[0] = std::max(0, std::max(std::min(state.scroll[0], cx), cx - inner.w + 2 * pad + m.caret_w));
        }
        const int32_t x0 = inner.x + pad - state.scroll[0];
        const int32_t hit_top = inner.y + pad_y;

        // Line pass: the mouse index and the caret's line.
        int64_t mouse_index = io.mouse_pos[1] >= hit_top ? L : 0;
        state.line_start = state.line_end = 0;
        for (size_t i = 0; i < lines.size(); i++) {
            const Line ln = lines[i];
            const bool last = i + 1 == lines.size();
            const std::string_view text = shown.substr(size_t(ln.b), size_t(ln.n));
            const int32_t top = hit_top + int32_t(i) * m.line_h;
            if (!multiline || (io.mouse_pos[1] >= top && io.mouse_pos[1] < top + m.line_h)) {
                const int64_t k = nearest_boundary(m.font, text, float(io.mouse_pos[0] - x0));
                mouse_index = std::clamp<int64_t>(ln.b + std::min(k, last ? ln.n : ln.n - 1), 0, L);
            }
            if ((caret >= ln.b && caret < ln.b + ln.n) || (caret == L && last)) {
                const float cx = width_of(m.font, shown.substr(size_t(ln.b), size_t(caret - ln.b)));
                // Like the mouse index, a move onto another line stops before
                // that line's break character.
                auto at = [&](size_t j) {
                    const std::string_view t = shown.substr(size_t(lines[j].b), size_t(lines[j].n));
                    const int64_t n = j + 1 == lines.size() ? lines[j].n : lines[j].n - 1;
                    return lines[j].b + std::min(nearest_boundary(m.font, t, cx), n);
                };
                state.up_index = i == 0 ? caret : at(i - 1);
                state.down_index = last ? caret : at(i + 1);
                state.line_start = ln.b;
                state.line_end = ln.b + ln.n - ((last && L > 0) ? 0 : 1);
            }
        }
        if (io.mouse_pressed & bit(Mouse_Button::Left)) {
            // The presses of the double click that started the edit keep the
            // whole text selected: typing replaces it.
            if (io.click_count == 1) state.begun_by_click = false;
            if (!multiline && ((r & IB::Activated) || (io.click_count >= 2 && state.begun_by_click))) {
                state.selection = {L, 0};
            } else if (io.click_count == 1) {
                state.selection = {mouse_index, mouse_index};
            } else if (io.click_count == 2) {
                state.selection = {text_edit_move_index(&state, mouse_index, Text_Edit_Move::Word_Left),
                                   text_edit_move_index(&state, mouse_index, Text_Edit_Move::Word_Right)};
            } else if (io.click_count == 3) {
                state.selection = {state.line_start, state.line_end};
            }
        }
        if ((io.mouse_down & bit(Mouse_Button::Left)) && (io.mouse_delta[0] != 0 || io.mouse_delta[1] != 0))
            state.selection[0] = mouse_index;
        if (state.selection != sel0) state.last_input_time = ctx->current_time;

        // Drawing while active.
        draw_background(ctx, rect, Color_Id::Textbox_Background, flags);
        draw_icons(ctx, rect, flags, clear_sq, clear_hot);
        push_clip_rect(ctx, inner, true, F::Square_Corners);
        int32_t top = multiline ? inner.y + pad_y : inner.y + (inner.h - m.line_h) / 2;
        if (shown.empty()) {
            const Rect ph = multiline ? Rect{inner.x, inner.y, inner.w, m.line_h + 2 * pad_y} : inner;
            draw_text_in_rect(ctx, ph, placeholder, st.color(Color_Id::Text_Dim), Font_Id::Font, flags);
        }
        if (lines.empty()) lines.push_back({0, 0});
        const int64_t lo = std::clamp<int64_t>(std::min(state.selection[0], state.selection[1]), 0, L);
        const int64_t hi = std::clamp<int64_t>(std::max(state.selection[0], state.selection[1]), 0, L);
        Color selection_color = st.color(Color_Id::Accent);
        selection_color.a = 70;
        Color caret_color = st.color(Color_Id::Accent);
        caret_color.a = uint8_t(std::trunc((std::sin(8 * (ctx->current_time - state.last_input_time)) + 1) * 0.5 * 255));
        for (size_t i = 0; i < lines.size(); i++, top += m.line_h) {
            const Line ln = lines[i];
            const bool last = i + 1 == lines.size();
            if (lo < ln.b + ln.n && hi >= ln.b) {
                const int64_t a = std::max(lo, ln.b), b = std::min(hi, ln.b + ln.n);
                const int32_t sx = x0 + width(m.font, shown.substr(size_t(ln.b), size_t(a - ln.b)));
                const int32_t sw = width(m.font, shown.substr(size_t(a), size_t(std::max<int64_t>(b - a, 0))));
                draw_rect(ctx, {sx, top, sw, m.line_h}, selection_color);
            }
            std::string scratch;
            const std::string_view text =
                visible(trim_trailing_white_space(shown.substr(size_t(ln.b), size_t(ln.n))), &scratch);
            draw_text_raw(ctx, {x0, top + m.baseline}, text, st.color(Color_Id::Text), Font_Id::Font);
            if ((caret >= ln.b && caret < ln.b + ln.n) || (caret == L && last)) {
                const int32_t cx = x0 + width(m.font, shown.substr(size_t(ln.b), size_t(caret - ln.b)));
                draw_rect(ctx, {cx, top, m.caret_w, m.line_h}, caret_color);
            }
        }
        pop_clip_rect(ctx);
        if (state.error) state.last_error_time = ctx->current_time;
        if (!(flags & F::No_Background)) {
            const double t = std::clamp((ctx->current_time - state.last_error_time) / 0.2, 0.0, 1.0);
            const Color outline = mix(st.color(Color_Id::Accent), st.color(Color_Id::Error), t);
            if (flags & F::Square_Corners)
                draw_rect_outline(ctx, rect, outline);
            else
                draw_rect_rounded_outline(ctx, rect, outline, corner_radius_from_flags(ctx, flags),
                                          kui_renderer::Rounded_Corners(corners_from_flags(flags)));
        }
    } else {
        draw_background(ctx, rect, Color_Id::Widget, flags);
        draw_icons(ctx, rect, flags, clear_sq, clear_hot);
        const std::string masked = (flags & F::Password) ? password_mask(*s) : std::string();
        const std::string_view shown = (flags & F::Password) ? std::string_view(masked) : std::string_view(*s);
        if (shown.empty()) {
            const Rect ph = multiline ? Rect{inner.x, inner.y, inner.w, m.line_h + 2 * pad_y} : inner;
            draw_text_in_rect(ctx, ph, placeholder, st.color(Color_Id::Text_Dim), Font_Id::Font, flags);
        } else if (multiline) {
            push_clip_rect(ctx, inner, true, F::Square_Corners);
            int32_t i = 0;
            const Color color = st.color(Color_Id::Text);
            for (std::string_view l : format_to_lines(shown, m.font, wrap_w)) {
                std::string scratch;
                draw_text_raw(ctx, {inner.x + pad, rect.y + pad_y + m.baseline + i * m.line_h},
                              visible(trim_trailing_white_space(l), &scratch), color, Font_Id::Font);
                i++;
            }
            pop_clip_rect(ctx);
        } else {
            std::string scratch;
            const std::string_view text = visible(shown, &scratch);
            Widget_Flags pass = flags & ~F::Multiline;
            if ((pass & F::Align_Right) && !(inner.w < width(m.font, text) + 2 * pad)) pass &= ~F::Align_Right;
            draw_text_in_rect(ctx, inner, text, st.color(Color_Id::Text), Font_Id::Font, pass);
        }
        if (ctx->hover_id == id) draw_widget_highlight(ctx, id, rect, flags);
    }
    pop_size(ctx);
    return result;
}

Interaction textbox(Context* ctx, std::string* s, std::string_view placeholder, Widget_Flags flags) {
    const Id id = get_id_ptr(ctx, s);
    const Rect rect = layout_next(ctx, true);
    return textbox_raw(ctx, id, rect, s, placeholder, flags);
}

std::pair<std::string_view, std::string_view> split_dialog_path(std::string_view path, std::string_view start_dir) {
    if (path.empty()) return {start_dir, {}};
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {{}, path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

Interaction path_textbox(Context* ctx, std::string* path, std::string_view title,
                         const std::vector<kio::File_Filter>& filters, std::string_view start_dir) {
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    layout_row(ctx, {Unit(0), Unit(22)}, {}, false);
    Interaction r = textbox(ctx, path, "", F::No_Truncate | F::Align_Right);
    if (button(ctx, "##browse", "open_finder", F::No_Background | F::Clickable) & IB::Clicked) {
        const auto [dir, file] = split_dialog_path(*path, start_dir);
        const kio::Dialog_Result chosen =
            ctx->kio_ctx ? kio::open_file_dialog(ctx->kio_ctx, title, dir, file, filters) : kio::Dialog_Result{};
        if (chosen.ok && !chosen.path.empty()) {
            replace_string(path, chosen.path);
            r |= IB::Submitted;
        }
        ctx->hover_id = 0;
        ctx->hover_priority = -1;
        ctx->updated_hover = true;
    }
    pop_layout(ctx);
    return r;
}

void textbox_with_templates(Context* ctx, std::string* s, std::string_view placeholder,
                            const std::vector<Textbox_Template>& templates) {
    push_id_ptr(ctx, s);
    const Text_Edit_State saved = ctx->text_edit_state;
    const Id box = get_id_ptr(ctx, s);
    textbox(ctx, s, placeholder, F::Commit_On_Change);
    if (ctx->active_id == box || ctx->last_active_id == box) {
        const Id popup_id = get_id(ctx, "#templates");
        Window* w = get_window_by_id(ctx, popup_id, 0);
        w->z_index = 0xFFFFFE;
        w->open = true;
        if (begin_popup(ctx, "#templates", Unit(0))) {
            push_size(ctx, Size_Id::Spacing_Y, Unit(0));
            for (const Textbox_Template& t : templates) {
                if (button_with_detail(ctx, t.label, t.detail, "", F::Square_Corners | F::Clickable) & IB::Activated) {
                    ctx->active_id = box;
                    ctx->updated_active = true;
                    ctx->text_edit_state = saved;
                    ctx->text_edit_state.drawn_frame = ctx->current_frame;
                    text_edit_replace_selection(&ctx->text_edit_state, t.text.empty() ? t.label : t.text);
                    replace_string(s, ctx->text_edit_state.text);
                }
            }
            pop_size(ctx);
            end_popup(ctx);
        }
    }
    pop_id(ctx);
}

void window_title_search_box(Context* ctx, std::string* s) {
    const Rect* clip = current_clip(ctx);
    const Rect saved = clip ? *clip : Rect{0, 0, ctx->io.window_size[0], ctx->io.window_size[1]};
    if (clip) pop_clip_rect(ctx);
    const double scale = ctx->style.scale;
    const int32_t w = std::max<int32_t>(1, int32_t(std::round(170 * scale)));
    const int32_t h = std::max<int32_t>(1, int32_t(std::round(20 * scale)));
    const int32_t title_h = ctx->style.size(Size_Id::Title_Height);
    const Window* win = current_window(ctx);
    const Rect wr = win ? win->rect : Rect{};
    layout_push_rect(ctx, {wr.x + wr.w - w - title_h, wr.y + (title_h - h) / 2, w, h});
    textbox_raw(ctx, get_id_ptr(ctx, s), layout_next(ctx, true), s, "Search",
                F::Clear_Button | F::Search_Icon | F::Commit_On_Change | F::Hover_Priority);
    push_clip_rect(ctx, saved, true, F::Square_Corners);
}

}  // namespace kui
