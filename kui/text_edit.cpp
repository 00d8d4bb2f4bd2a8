// The text edit: start and end, undo grouping, insertion and deletion, caret
// moves by characters and words, number stepping and the key bindings.
#include "kui/text_edit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "kui/clipboard.h"
#include "kui/kui.h"
#include "kui/strings.h"
#include "kui/textbox.h"

namespace kui {

namespace {

using Action = Text_Edit_Action;

constexpr Modifiers C = bit(Modifier_Key::Ctrl), S = bit(Modifier_Key::Shift);

struct Binding {
    Key_Stroke stroke;
    Action action;
};

// In table order: several entries may apply in one frame, each in turn.
constexpr Binding bindings[] = {
    {{C, Key::Z}, Action::Undo},
    {{C, Key::Y}, Action::Redo},
    {{C, Key::X}, Action::Cut},
    {{S, Key::Delete}, Action::Cut},
    {{C, Key::C}, Action::Copy},
    {{C, Key::Insert}, Action::Copy},
    {{C, Key::V}, Action::Paste},
    {{S, Key::Insert}, Action::Paste},
    {{C, Key::A}, Action::Select_All},
    {{0, Key::Backspace}, Action::Delete_Back},
    {{S, Key::Backspace}, Action::Delete_Back},
    {{0, Key::Delete}, Action::Delete_Forward},
    {{C, Key::Backspace}, Action::Delete_Word_Back},
    {{C | S, Key::Backspace}, Action::Delete_Word_Back},
    {{C, Key::Delete}, Action::Delete_Word_Forward},
    {{C | S, Key::Delete}, Action::Delete_Word_Forward},
    {{0, Key::Return}, Action::New_Line},
    {{0, Key::Kp_Enter}, Action::New_Line},
    {{0, Key::Left}, Action::Left},
    {{0, Key::Right}, Action::Right},
    {{0, Key::Up}, Action::Up},
    {{0, Key::Down}, Action::Down},
    {{C, Key::Left}, Action::Word_Left},
    {{C, Key::Right}, Action::Word_Right},
    {{C, Key::Home}, Action::Text_Start},
    {{C, Key::End}, Action::Text_End},
    {{0, Key::Home}, Action::Line_Start},
    {{0, Key::End}, Action::Line_End},
    {{S, Key::Left}, Action::Select_Left},
    {{S, Key::Right}, Action::Select_Right},
    {{S, Key::Up}, Action::Select_Up},
    {{S, Key::Down}, Action::Select_Down},
    {{C | S, Key::Left}, Action::Select_Word_Left},
    {{C | S, Key::Right}, Action::Select_Word_Right},
    {{C | S, Key::Home}, Action::Select_Text_Start},
    {{C | S, Key::End}, Action::Select_Text_End},
    {{S, Key::Home}, Action::Select_Line_Start},
    {{S, Key::End}, Action::Select_Line_End},
};
static_assert(std::size(bindings) == 38);

bool continuation(char c) { return (uint8_t(c) & 0xc0) == 0x80; }

enum class Char_Class : uint8_t { Space, Punct, Word };

Char_Class char_class(char ch) {
    const uint8_t c = uint8_t(ch);
    if (c == 9 || c == 10 || c == 32) return Char_Class::Space;
    if ((c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 94) || c == 96 || (c >= 123 && c <= 126))
        return Char_Class::Punct;
    return Char_Class::Word;
}

int64_t length(const Text_Edit_State* s) { return int64_t(s->text.size()); }
int64_t clamp_index(const Text_Edit_State* s, int64_t i) { return std::clamp<int64_t>(i, 0, length(s)); }
int64_t sel_min(const Text_Edit_State* s) { return std::min(s->selection[0], s->selection[1]); }
int64_t sel_max(const Text_Edit_State* s) { return std::max(s->selection[0], s->selection[1]); }

void delete_range(Text_Edit_State* s, int64_t a, int64_t b) {
    a = clamp_index(s, a);
    b = clamp_index(s, b);
    if (b > a) s->text.erase(size_t(a), size_t(b - a));
}

void collapse(Text_Edit_State* s, int64_t i) { s->selection = {i, i}; }

bool number_byte(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

void perform(Context* ctx, Text_Edit_State* s, Action action) {
    const int64_t L = length(s);
    int64_t& caret = s->selection[0];
    switch (action) {
    case Action::Undo: text_edit_undo(s, &s->undo, &s->redo); break;
    case Action::Redo: text_edit_undo(s, &s->redo, &s->undo); break;
    case Action::Cut:
    case Action::Copy: {
        const int64_t lo = clamp_index(s, sel_min(s)), hi = clamp_index(s, sel_max(s));
        if (ctx->io.set_clipboard) {
            const std::string_view bytes = std::string_view(s->text).substr(size_t(lo), size_t(hi - lo));
            ctx->io.set_clipboard(ctx->io.udata, bytes);
        }
        if (action == Action::Cut) {
            text_edit_check_undo(s);
            delete_range(s, lo, hi);
            collapse(s, lo);
        }
        break;
    }
    case Action::Paste: {
        if (!ctx->io.get_clipboard) break;
        const Clipboard_Content content = get_clipboard(ctx);
        if (content.type != clipboard_plain_text || content.bytes.empty()) break;
        text_edit_replace_selection(
            s, std::string_view(reinterpret_cast<const char*>(content.bytes.data()), content.bytes.size()));
        break;
    }
    case Action::Select_All: s->selection = {L, 0}; break;
    case Action::Delete_Back: text_edit_delete(s, Text_Edit_Move::Left); break;
    case Action::Delete_Forward: text_edit_delete(s, Text_Edit_Move::Right); break;
    case Action::Delete_Word_Back: text_edit_delete(s, Text_Edit_Move::Word_Left); break;
    case Action::Delete_Word_Forward: text_edit_delete(s, Text_Edit_Move::Word_Right); break;
    case Action::New_Line: text_edit_replace_selection(s, "\n"); break;
    case Action::Left:
        collapse(s, s->selection[0] == s->selection[1] ? text_edit_move_index(s, caret, Text_Edit_Move::Left)
                                                        : sel_min(s));
        break;
    case Action::Right:
        collapse(s, s->selection[0] == s->selection[1] ? text_edit_move_index(s, caret, Text_Edit_Move::Right)
                                                        : sel_max(s));
        break;
    case Action::Up: collapse(s, clamp_index(s, s->up_index)); break;
    case Action::Down: collapse(s, clamp_index(s, s->down_index)); break;
    case Action::Word_Left: collapse(s, text_edit_move_index(s, caret, Text_Edit_Move::Word_Left)); break;
    case Action::Word_Right: collapse(s, text_edit_move_index(s, caret, Text_Edit_Move::Word_Right)); break;
    case Action::Text_Start: collapse(s, 0); break;
    case Action::Text_End: collapse(s, L); break;
    case Action::Line_Start: collapse(s, clamp_index(s, s->line_start)); break;
    case Action::Line_End: collapse(s, clamp_index(s, s->line_end)); break;
    case Action::Select_Left: caret = text_edit_move_index(s, caret, Text_Edit_Move::Left); break;
    case Action::Select_Right: caret = text_edit_move_index(s, caret, Text_Edit_Move::Right); break;
    case Action::Select_Up: caret = clamp_index(s, s->up_index); break;
    case Action::Select_Down: caret = clamp_index(s, s->down_index); break;
    case Action::Select_Word_Left: caret = text_edit_move_index(s, caret, Text_Edit_Move::Word_Left); break;
    case Action::Select_Word_Right: caret = text_edit_move_index(s, caret, Text_Edit_Move::Word_Right); break;
    case Action::Select_Text_Start: caret = 0; break;
    case Action::Select_Text_End: caret = L; break;
    case Action::Select_Line_Start: caret = clamp_index(s, s->line_start); break;
    case Action::Select_Line_End: caret = clamp_index(s, s->line_end); break;
    }
}

}  // namespace

void text_edit_begin(Context* ctx, Text_Edit_State* state, uint64_t id, std::string* target) {
    if (state->id != 0) {
        if (state->drawn_frame == ctx->current_frame || state->text_ptr == &state->number_edit_text) {
            state->id = 0;
            replace_string(state);
        } else {
            state->parked_id = state->id;
            state->parked_text = state->text;
            state->id = 0;
        }
    }
    state->id = id;
    state->selection = {int64_t(target ? target->size() : 0), 0};
    // Begun by a click just now: the presses that follow in the same double
    // or triple click still select the whole text.
    state->begun_by_click =
        ctx->io.last_mouse_press_time > 0 && ctx->current_time - ctx->io.last_mouse_press_time <= 0.4;
    state->last_input_time = ctx->current_time;
    state->text_ptr = target;
    state->error = false;
    state->last_error_time = 0;
    state->scroll = {0, 0};
    state->drawn_frame = ctx->current_frame;
    text_edit_set_text(state, target ? std::string_view(*target) : std::string_view());
    text_edit_clear_undo(&state->undo);
    text_edit_clear_undo(&state->redo);
}

void text_edit_end(Text_Edit_State* state, std::string* target) {
    state->id = 0;
    if (target) state->text_ptr = target;
    replace_string(state);
    state->text_ptr = nullptr;
}

void replace_string(Text_Edit_State* state) {
    if (state->text_ptr) replace_string(state->text_ptr, state->text);
}

void text_edit_set_text(Text_Edit_State* state, std::string_view text) {
    if (text.data() == state->text.data() && text.size() == state->text.size()) return;
    state->text.assign(text);
}

void text_edit_check_undo(Text_Edit_State* state) {
    text_edit_clear_undo(&state->redo);
    const double now = state->ctx ? state->ctx->current_time : 0;
    if (now - state->last_edit_time > 0.3) state->undo.push_back(text_edit_make_undo_state(state));
    state->last_edit_time = now;
}

void text_edit_undo(Text_Edit_State* state, std::vector<Text_Edit_Undo_State>* from,
                    std::vector<Text_Edit_Undo_State>* to) {
    if (from->empty()) return;
    to->push_back(text_edit_make_undo_state(state));
    Text_Edit_Undo_State top = std::move(from->back());
    from->pop_back();
    state->selection = top.selection;
    text_edit_set_text(state, top.text);
}

void text_edit_insert(Text_Edit_State* state, int64_t index, std::string_view text) {
    text_edit_check_undo(state);
    if (text.empty()) return;
    index = std::max<int64_t>(index, 0);
    if (index > length(state)) state->text.resize(size_t(index), '\0');
    state->text.insert(size_t(index), text);
}

int64_t text_edit_move_index(const Text_Edit_State* state, int64_t index, Text_Edit_Move move) {
    const std::string& t = state->text;
    const int64_t L = length(state);
    const int64_t i = std::clamp<int64_t>(index, 0, L);
    switch (move) {
    case Text_Edit_Move::Start: return 0;
    case Text_Edit_Move::End: return L;
    case Text_Edit_Move::Left: {
        int64_t j = i - 1;
        while (j > 0 && continuation(t[size_t(j)])) j--;
        return std::max<int64_t>(j, 0);
    }
    case Text_Edit_Move::Right: {
        int64_t j = i + 1;
        while (j < L && continuation(t[size_t(j)])) j++;
        return std::min(j, L);
    }
    case Text_Edit_Move::Up: return std::clamp<int64_t>(state->up_index, 0, L);
    case Text_Edit_Move::Down: return std::clamp<int64_t>(state->down_index, 0, L);
    case Text_Edit_Move::Line_Start: return std::clamp<int64_t>(state->line_start, 0, L);
    case Text_Edit_Move::Line_End: return std::clamp<int64_t>(state->line_end, 0, L);
    case Text_Edit_Move::Word_Left: {
        int64_t j = i - 1;
        while (j >= 0 && char_class(t[size_t(j)]) == Char_Class::Space) j--;
        if (j < 0) return 0;
        const Char_Class c = char_class(t[size_t(j)]);
        while (j >= 0 && char_class(t[size_t(j)]) == c) j--;
        return j + 1;
    }
    case Text_Edit_Move::Word_Right: {
        int64_t j = i;
        while (j < L && char_class(t[size_t(j)]) == Char_Class::Space) j++;
        if (j >= L) return L;
        const Char_Class c = char_class(t[size_t(j)]);
        while (j < L && char_class(t[size_t(j)]) == c) j++;
        return j;
    }
    }
    return i;
}

void text_edit_delete(Text_Edit_State* state, Text_Edit_Move move) {
    int64_t a, b;
    if (state->selection[0] == state->selection[1]) {
        const int64_t caret = clamp_index(state, state->selection[0]);
        const int64_t e = text_edit_move_index(state, caret, move);
        text_edit_check_undo(state);
        a = std::min(caret, e);
        b = std::max(caret, e);
    } else {
        text_edit_check_undo(state);
        a = clamp_index(state, sel_min(state));
        b = clamp_index(state, sel_max(state));
    }
    delete_range(state, a, b);
    collapse(state, a);
}

void text_edit_replace_selection(Text_Edit_State* state, std::string_view text) {
    if (state->selection[0] != state->selection[1]) {
        text_edit_check_undo(state);
        const int64_t lo = clamp_index(state, sel_min(state));
        delete_range(state, lo, sel_max(state));
        collapse(state, lo);
    }
    const int64_t caret = std::max<int64_t>(state->selection[0], 0);
    text_edit_insert(state, caret, text);
    collapse(state, caret + int64_t(text.size()));
}

void text_edit_step_number(Text_Edit_State* state, double step) {
    if (state->selection[0] == state->selection[1]) {
        if (state->selection[0] >= length(state)) text_edit_insert(state, length(state), "0");
        state->selection[0] = clamp_index(state, state->selection[0] + 1);
    }
    const std::string& t = state->text;
    const int64_t lo = clamp_index(state, sel_min(state)), hi = clamp_index(state, sel_max(state));
    int64_t k = lo;
    while (k > 0 && number_byte(t[size_t(k - 1)])) {
        if (k < length(state) && t[size_t(k)] == '.' && hi - k >= 2)
            for (int64_t n = 0; n < hi - k - 1; n++) step /= 10;
        k--;
    }
    int64_t end = hi;
    if (end > 0 && t[size_t(end - 1)] == '.') end--;
    if (end <= k) return;
    const std::string_view number = std::string_view(t).substr(size_t(k), size_t(end - k));
    const size_t point = number.find('.');
    const int decimals = point == std::string_view::npos ? 0 : int(number.size() - point - 1);
    double value = 0;
    const auto parsed = std::from_chars(number.data(), number.data() + number.size(), value);
    if (parsed.ec != std::errc() || parsed.ptr != number.data() + number.size()) return;
    char out[512];
    const int n = std::snprintf(out, sizeof out, "%.*f", decimals, value + step);
    if (n <= 0 || size_t(n) >= sizeof out) return;
    text_edit_check_undo(state);
    state->text.replace(size_t(k), size_t(end - k), out, size_t(n));
    const int64_t grow = int64_t(n) - (end - k);
    int64_t& larger = state->selection[0] >= state->selection[1] ? state->selection[0] : state->selection[1];
    larger += grow;
}

void text_edit_clear_undo(std::vector<Text_Edit_Undo_State>* stack) { stack->clear(); }

Text_Edit_Undo_State text_edit_make_undo_state(const Text_Edit_State* state) {
    return {state->selection, state->text};
}

void text_edit_apply_key_bindings(Context* ctx, Text_Edit_State* state, bool multiline, bool enter_submits) {
    const Io& io = ctx->io;
    for (const Binding& b : bindings) {
        if (io.modifiers != b.stroke.modifiers || !io.key_pressed.has(b.stroke.key)) continue;
        if (!textbox_performs(b.action, multiline)) continue;
        if (b.action == Action::New_Line && enter_submits) continue;
        perform(ctx, state, b.action);
    }
}

void text_edit_end_frame(Context* ctx) {
    Text_Edit_State& s = ctx->text_edit_state;
    s.parked_id = 0;
    s.parked_text.clear();
    if (s.id == 0 || s.drawn_frame == ctx->current_frame) return;
    // Number fields edit the context's own string, which is always there.
    if (s.text_ptr == &s.number_edit_text) replace_string(&s);
    s.id = 0;
    s.text_ptr = nullptr;
}

}  // namespace kui
