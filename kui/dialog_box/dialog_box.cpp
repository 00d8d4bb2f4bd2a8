#include "kui/dialog_box/dialog_box.h"

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_dialog_box {

namespace {

using kui::Color_Id;
using kui::Font_Id;
using kui::Size_Id;
using kui::Unit;
namespace WF = kui::Widget_Flag;

constexpr size_t inline_message_limit = 321;

kui::Id window_id(kui::Context* ctx, const Dialog_Box* dialog) {
    kui::push_id_ptr(ctx, dialog);
    const kui::Id id = kui::get_id(ctx, "dialog");
    kui::pop_id(ctx);
    return id;
}

kui::Window* find_window(kui::Context* ctx, const Dialog_Box* dialog) {
    if (!ctx) return nullptr;
    return kui::get_window_by_id(ctx, window_id(ctx, dialog), WF::No_Create);
}

// The text of the window label up to the first "##", with one '#' before it.
std::string_view visible_title(std::string_view label) {
    size_t at = label.find("##");
    if (at == std::string_view::npos) return label;
    if (at > 0 && label[at - 1] == '#') at--;
    return label.substr(0, at);
}

bool pressed(kui::Interaction bits) { return bits & kui::Interaction_Bit::Pressed; }

}  // namespace

void ignore_result(void*, int64_t, kui::Context*) {}

void show_dialog(Dialog_Box* dialog, std::string_view title, std::string_view heading, std::string_view message,
                 std::string_view icon, std::span<const std::string_view> buttons, Result_Callback callback,
                 void* user_data) {
    fini(dialog);
    dialog->title = std::string(title);
    dialog->heading = std::string(heading);
    dialog->message = std::string(message);
    dialog->icon = std::string(icon);
    dialog->buttons.assign(buttons.begin(), buttons.end());
    dialog->open_requested = true;
    dialog->callback = callback ? callback : &ignore_result;
    dialog->user_data = user_data;
}

void show_input_dialog(Dialog_Box* dialog, std::string_view title, std::string_view heading, std::string_view message,
                       std::string_view icon, std::span<const std::string_view> buttons, std::string_view text,
                       std::string_view hint, Result_Callback callback, void* user_data) {
    show_dialog(dialog, title, heading, message, icon, buttons, callback, user_data);
    dialog->has_input = true;
    dialog->input = std::string(text);
    dialog->input_hint = std::string(hint);
    dialog->focus_input = true;
}

void fini(Dialog_Box* dialog) {
    dialog->has_input = false;
    dialog->focus_input = false;
    std::string().swap(dialog->input);
    std::string().swap(dialog->input_hint);
    std::string().swap(dialog->heading);
    std::string().swap(dialog->message);
    std::string().swap(dialog->icon);
    std::vector<std::string>().swap(dialog->buttons);
}

std::string clipboard_text(std::string_view title, std::string_view heading, std::string_view message) {
    std::string out(visible_title(title));
    out += "\n\n";
    out += heading;
    out += "\n\n";
    out += message;
    return out;
}

bool dialog_shown(kui::Context* ctx, const Dialog_Box* dialog) {
    if (dialog->open_requested) return true;
    const kui::Window* w = find_window(ctx, dialog);
    return w && w->open;
}

void answer(kui::Context* ctx, Dialog_Box* dialog, int64_t button) {
    if (!dialog_shown(ctx, dialog)) return;
    dialog->open_requested = false;
    if (kui::Window* w = find_window(ctx, dialog)) w->open = false;
    if (dialog->callback) dialog->callback(dialog->user_data, button, ctx);
}

kui::Window* dialog_box(kui::Context* ctx, Dialog_Box* d) {
    kui::push_id_ptr(ctx, d);
    if (d->open_requested) {
        kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "dialog"), 0);
        w->panel.content_size = {0, 0};
        w->rect = {0, 0, 0, 0};
        w->z_index = ++ctx->top_z_index;
        w->open = true;
        w->pending_position = true;
        w->pending_anchor = kui::Anchor::Center;
        w->pending_offset = {0, 0};
        d->open_requested = false;
    }
    const std::string label = d->title + "###dialog";
    constexpr kui::Widget_Flags options = WF::Large_Radius | WF::Auto_Size | WF::No_Create | WF::No_Close_Button | WF::Modal;
    bool closed = false;
    int64_t result = 0;
    if (kui::begin_window(ctx, label, {}, options)) {
        const kui::Style& st = ctx->style;
        kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font2));
        kui::push_font(ctx, Font_Id::Font_Bold, st.font(Font_Id::Font2_Bold));
        kui::push_size(ctx, Size_Id::Width, Unit(132));
        kui::push_size(ctx, Size_Id::Height, Unit(32));
        kui::push_size(ctx, Size_Id::Spacing_X, Unit(16));
        kui::push_size(ctx, Size_Id::Spacing_Y, Unit(16));

        // The icon and the text.
        kui::layout_row(ctx, {Unit(70), Unit(0)}, {Unit(70)}, true);
        const kui::Rect first = kui::layout_next(ctx);
        kui::Rect text_cell = kui::layout_next(ctx);
        if (!d->icon.empty()) {
            kui::draw_icon(ctx, 0, first, d->icon, 0);
        } else {
            text_cell = {first.x, first.y, text_cell.x + text_cell.w - first.x, first.h};
        }
        kui::layout_push_rect(ctx, text_cell);
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::layout_row(ctx, {Unit(0)}, {}, true);
        kui::text_wrapped(ctx, d->heading, Font_Id::Font2_Bold);
        kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Dim));
        if (d->message.size() < inline_message_limit) {
            kui::text_wrapped(ctx, d->message, Font_Id::Font2);
        } else {
            kui::layout_row(ctx, {Unit(0)}, {Unit(250)}, true);
            const kui::Rect box = kui::layout_next(ctx);
            kui::layout_push_rect(ctx, box);
            kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background2));
            kui::begin_panel(ctx, "text", WF::Square_Corners);
            kui::pop_color(ctx);
            kui::layout_row(ctx, {Unit(0)}, {}, true);
            kui::text_wrapped(ctx, d->message, Font_Id::Font2);
            kui::end_panel(ctx, 0);
            kui::draw_rect_rounded_outline(ctx, box, st.color(Color_Id::Divider), st.size(Size_Id::Corner_Radius),
                                           kui_renderer::Rounded_Corners(0xf));
        }
        kui::pop_color(ctx);
        kui::pop_layout(ctx);

        if (d->has_input) {
            kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
            const kui::Id box = kui::get_id_ptr(ctx, &d->input);
            if (d->focus_input) {
                ctx->active_id = box;
                ctx->updated_active = true;
                d->focus_input = false;
            }
            kui::textbox_raw(ctx, box, kui::layout_next(ctx), &d->input, d->input_hint,
                             WF::Commit_On_Change);
        }

        kui::layout_row(ctx, {Unit(0)}, {Unit(1)}, true);
        kui::layout_next(ctx);

        // The buttons, the primary one rightmost.
        kui::layout_row(ctx, {Unit(Size_Id::Width), Unit(20), Unit(Size_Id::Width), Unit(Size_Id::Width)},
                        {Unit(Size_Id::Height)}, true);
        const size_t n = d->buttons.size();
        bool second = false, third = false;
        const kui::Rect cell1 = kui::layout_next(ctx);
        if (n >= 3) {
            kui::layout_push_rect(ctx, cell1);
            kui::push_color(ctx, Color_Id::Widget, kui_renderer::Color{0, 0, 0, 0});
            third = pressed(kui::button(ctx, d->buttons[2], "", 0));
            kui::pop_color(ctx);
            kui::draw_rect_rounded_outline(ctx, cell1, st.color(Color_Id::Dimmer), st.size(Size_Id::Corner_Radius),
                                           kui_renderer::Rounded_Corners(0xf));
        }
        kui::layout_next(ctx);
        const kui::Rect cell3 = kui::layout_next(ctx);
        if (n >= 2) {
            kui::layout_push_rect(ctx, cell3);
            second = pressed(kui::button(ctx, d->buttons[1], "", 0));
        }
        bool primary = false;
        if (n >= 1) primary = pressed(kui::accent_button(ctx, d->buttons[0], "", 0));
        else kui::layout_next(ctx);
        result = primary ? 0 : second ? 1 : third ? 2 : 0;
        closed = primary || second || third;

        const kui::Io& io = ctx->io;
        // While a text is asked for, Ctrl+C copies from the text box.
        if (!d->has_input && io.modifiers == kui::bit(kui::Modifier_Key::Ctrl) && io.key_pressed.has(kui::Key::C)) {
            if (io.set_clipboard) io.set_clipboard(io.udata, clipboard_text(label, d->heading, d->message));
        } else if (io.modifiers == 0 && io.key_pressed.has(kui::Key::Return)) {
            result = 0;
            closed = true;
        }
        if (closed) kui::current_window(ctx)->open = false;

        for (int i = 0; i < 4; i++) kui::pop_size(ctx);
        kui::pop_font(ctx);
        kui::pop_font(ctx);
        kui::end_window(ctx);
        if (closed && d->callback) d->callback(d->user_data, result, ctx);
    }
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "dialog"), WF::No_Create);
    kui::pop_id(ctx);
    return w;
}

}  // namespace kui_dialog_box
