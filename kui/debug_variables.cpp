// The debug variables window: variables registered during a frame are listed
// with an editor each, numbers dragged with the mouse (or typed) and strings
// typed, and written back as they change. The list is emptied after each
// frame.
#include <cmath>
#include <cstdio>
#include <string>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/number_field.h"
#include "kui/strings.h"
#include "kui/textbox.h"

namespace kui {

namespace {

using kui::Rect;
using kui::Unit;
using kui_renderer::Color;
namespace F = kui::Widget_Flag;

constexpr std::string_view window_label = "Debug Variables";

int32_t baseline_in(const kui::Context* ui, const Rect& r, kui::Font_Id font_id) {
    const kui_renderer::Font* font = ui->style.font(font_id);
    const double h = font ? font->character_height : 0;
    return r.y + (r.h - int32_t(std::trunc(ui->style.line_height * h))) / 2 +
           int32_t(std::trunc(0.8 * h * ui->style.line_height));
}

}  // namespace

void debug_variables_window(kui::Context* ui) {
    if (ui->debug_variables.empty()) return;
    const kui::Style& st = ui->style;
    kui::push_color(ui, kui::Color_Id::Background2, Color{0, 0, 0, 0});
    kui::push_color(ui, kui::Color_Id::Divider, Color{0, 0, 0, 0});
    kui::push_color(ui, kui::Color_Id::Background, Color{0, 0, 0, 210});
    kui::push_size(ui, kui::Size_Id::Content_Padding_X, Unit(12));
    kui::push_size(ui, kui::Size_Id::Content_Padding_Y, Unit(12));

    // The window record: placed once, then moved by dragging its title.
    const kui::Id wid = kui::push_id_label(ui, window_label);
    auto [window, created] = kui::get_state_object_by_id<kui::Window>(ui, wid);
    if (created) {
        window->id = wid;
        window->rect = {200, 200, int32_t(std::round(300 * st.scale)), int32_t(std::round(260 * st.scale))};
        window->flags = F::Resizable | F::No_Close_Button | F::Large_Radius;
        window->z_index = ++ui->top_z_index;
        window->open = true;
    }
    window->last_frame = ui->current_frame;
    const Rect wr = window->rect;
    kui::note_hover_window(ui, window, false, 0, {});
    ui->window_stack.push_back(window);
    kui::push_clip_rect(ui, wr, false, F::Large_Radius);
    kui::draw_rect_rounded(ui, wr, st.color(kui::Color_Id::Background), st.size(kui::Size_Id::Corner_Radius2),
                           kui_renderer::All_Corners);

    const Rect title{wr.x, wr.y, wr.w, st.size(kui::Size_Id::Title_Height)};
    const kui::Id tid = kui::get_id(ui, "#title");
    if (kui::widget_interaction(ui, tid, title, 0) & kui::Interaction_Bit::Held) {
        window->rect.x += ui->io.mouse_delta[0];
        window->rect.y += ui->io.mouse_delta[1];
    }
    kui::draw_text_raw(ui, {title.x + st.size(kui::Size_Id::Title_Padding_X), baseline_in(ui, title, kui::Font_Id::Font_Bold)},
                       window_label, st.color(kui::Color_Id::Text_Header), kui::Font_Id::Font_Bold);

    const int32_t px = st.size(kui::Size_Id::Content_Padding_X), py = st.size(kui::Size_Id::Content_Padding_Y);
    kui::push_layout(ui, {wr.x + px, title.y + title.h, wr.w - 2 * px, wr.h - title.h - py}, {0, 0});
    for (size_t i = 0; i < ui->debug_variables.size(); i++) {
        kui::Debug_Variable_Item& item = ui->debug_variables[i];
        kui::push_id_raw(ui, kui::get_id_int(ui, int64_t(i)));
        kui::begin_layout_in_next_rect(ui, Unit(0), Unit(0));
        kui::layout_row(ui, {Unit(120), Unit(0)}, {}, false);
        auto* text = std::get_if<std::string*>(&item.var);
        if (!text) kui::push_size(ui, kui::Size_Id::Padding_X, Unit(0));
        kui::label_with_divider(ui, kui::label_display_text(item.label), {});
        if (!text) kui::pop_size(ui);
        if (text) {
            kui::textbox(ui, *text, "", F::Commit_On_Change);
        } else {
            double v = std::visit(
                [](auto* p) -> double {
                    using T = std::remove_pointer_t<decltype(p)>;
                    if constexpr (std::is_same_v<T, std::string>) return 0;
                    else return double(*p);
                },
                item.var);
            const double before = v;
            kui::drag_number_with_unit(ui, item.label, &v, 0, 0, 1.0, {});
            if (v != before) {
                std::visit(
                    [v](auto* p) {
                        using T = std::remove_pointer_t<decltype(p)>;
                        if constexpr (std::is_floating_point_v<T>) *p = T(v);
                        else if constexpr (std::is_integral_v<T>) *p = T(std::trunc(v));
                    },
                    item.var);
            }
        }
        kui::pop_layout(ui);
        kui::pop_id(ui);
    }
    kui::pop_layout(ui);
    kui::pop_clip_rect(ui);
    ui->window_stack.pop_back();
    kui::pop_id(ui);

    kui::pop_size(ui);
    kui::pop_size(ui);
    kui::pop_color(ui);
    kui::pop_color(ui);
    kui::pop_color(ui);
    ui->debug_variables.clear();
}

}  // namespace kui
