// The software cursor and the input-feedback overlay: the held mouse buttons
// and modifiers and the last six key strokes with the commands they
// triggered, in the top-right corner of the window.
#include <algorithm>
#include <string>
#include <vector>

#include "cindrova2/commands/global_commands.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/shortcuts.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using namespace ui_names;

constexpr size_t HISTORY_LENGTH = 6;
constexpr kui_renderer::Color unlit{0, 0, 0, 200};

struct Input_Feedback_Entry {
    kui::Key_Stroke key_stroke;
    double time = 0;
    std::string command;   // empty when the stroke is bound to nothing
};

struct Input_Feedback_State {
    std::vector<Input_Feedback_Entry> entries;   // newest first
};

void lit_button(kui::Context* ctx, std::string_view name, bool held) {
    kui::push_color(ctx, Color_Id::Widget, held ? ctx->style.color(Color_Id::Accent) : unlit);
    kui::button(ctx, name, "", WF::Display_Only | WF::Square_Corners);
    kui::pop_color(ctx);
}

}  // namespace

void ui_software_cursor(kui::Context* ctx) {
    const Command_Flags& f = *app().run.command_flags;
    if (!(f.show_software_cursor || f.show_input_feedback) || ctx->io.mouse_cursor == kui::Mouse_Cursor::None) return;
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "##software_cursor_dummy"), 0);
    w->z_index = 0x0FFFFFFF;
    if (!kui::begin_window(ctx, "##software_cursor_dummy", {}, WF::No_Background | WF::No_Title | WF::No_Shadow)) return;
    kui::push_clip_rect(ctx, {0, 0, ctx->io.window_size[0], ctx->io.window_size[1]}, false, WF::Square_Corners);
    const int32_t size = kui::unit_to_pixels(ctx, Unit(16));
    kui::draw_icon_named(ctx, {ctx->io.mouse_pos[0], ctx->io.mouse_pos[1], size, size}, "software_cursor",
                         kui_renderer::Color{255, 255, 255, 255});
    kui::pop_clip_rect(ctx);
    kui::end_window(ctx);
}

void ui_input_feedback(kui::Context* ctx) {
    if (!app().run.command_flags->show_input_feedback) return;
    const kui::Style& st = ctx->style;
    const kui::Io& io = ctx->io;
    auto [state, created] = kui::get_state_object_by_id<Input_Feedback_State>(ctx, kui::get_id(ctx, "##input_feedback_state"));
    (void)created;

    kui::layout_push_rect(ctx, ctx->window_bounds);
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Padding_X), Unit(34));
    kui::layout_row(ctx, {Unit(0), Unit(200)}, {}, true);
    kui::layout_next(ctx);
    const kui::Rect column = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, column);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));

    kui::push_font(ctx, kui::Font_Id::Font, st.font(kui::Font_Id::Font_Bold));
    kui::push_color(ctx, Color_Id::Text_Dim, st.color(Color_Id::Text));
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(-st.size(Size_Id::Divider)));

    kui::layout_row(ctx, {Unit(0)}, {}, true);
    kui::layout_split_columns(ctx, 3);
    lit_button(ctx, "Left", io.mouse_down & kui::bit(kui::Mouse_Button::Left));
    lit_button(ctx, "Middle", io.mouse_down & kui::bit(kui::Mouse_Button::Middle));
    lit_button(ctx, "Right", io.mouse_down & kui::bit(kui::Mouse_Button::Right));
    kui::pop_clip_rect(ctx);
    kui::layout_row(ctx, {Unit(0)}, {}, true);
    kui::layout_split_columns(ctx, 4);
    lit_button(ctx, "Ctrl", io.modifiers & kui::bit(kui::Modifier_Key::Ctrl));
    lit_button(ctx, "Shift", io.modifiers & kui::bit(kui::Modifier_Key::Shift));
    lit_button(ctx, "Alt", io.modifiers & kui::bit(kui::Modifier_Key::Alt));
    lit_button(ctx, "Super", io.modifiers & kui::bit(kui::Modifier_Key::Super));
    kui::pop_clip_rect(ctx);
    const kui::Rect last = ctx->last_rect;

    if (!(io.pressed_key_stroke == kui::Key_Stroke{})) {
        if (state->entries.size() >= HISTORY_LENGTH) state->entries.pop_back();
        std::string_view command;
        for (const kui::Shortcut_Item& s : io.shortcuts.registered)
            if (s.key_stroke == io.pressed_key_stroke) {
                command = s.command;
                break;
            }
        state->entries.insert(state->entries.begin(), Input_Feedback_Entry{io.pressed_key_stroke, ctx->current_time, std::string(command)});
    }
    const int32_t sy = ctx->style.size(Size_Id::Spacing_Y);
    const int32_t row_h = ctx->style.size(Size_Id::Height);
    kui::draw_rect_rounded(ctx, {column.x, last.y + last.h + sy, column.w, (sy + row_h) * int32_t(state->entries.size())},
                           unlit, st.size(Size_Id::Corner_Radius), kui_renderer::All_Corners);
    kui::layout_row(ctx, {Unit(100), Unit(0)}, {}, true);
    for (const Input_Feedback_Entry& e : state->entries) {
        const double fade = std::max(1.0 - 0.5 * (ctx->current_time - e.time), 0.2);
        kui_renderer::Color c = st.color(Color_Id::Text);
        c.a = uint8_t(double(c.a) * fade);
        kui::push_color(ctx, Color_Id::Text, c);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), kui::shortcut_label(e.key_stroke), c, kui::Font_Id::Font, 0);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), e.command, c, kui::Font_Id::Font, 0);
        kui::pop_color(ctx);
    }
    kui::pop_size(ctx);
    kui::pop_color(ctx);
    kui::pop_font(ctx);
    kui::pop_layout(ctx);
    kui::pop_layout(ctx);
}

}  // namespace cindrova2
