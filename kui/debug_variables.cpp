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
#include "kui/style.h"
#include "kui/textbox.h"
#include "kui/windows.h"

namespace kui {

namespace {

using kui::Unit;
using kui_renderer::Color;
namespace F = kui::Widget_Flag;

}  // namespace

void debug_variables_window(kui::Context* ui) {
    if (ui->debug_variables.empty()) return;
    const kui::Style& st = ui->style;
    kui::push_color(ui, kui::Color_Id::Background2, Color{0, 0, 0, 0});
    kui::push_color(ui, kui::Color_Id::Divider, Color{0, 0, 0, 0});
    kui::push_color(ui, kui::Color_Id::Background, Color{0, 0, 0, 210});
    kui::push_size(ui, kui::Size_Id::Content_Padding_X, Unit(12));
    kui::push_size(ui, kui::Size_Id::Content_Padding_Y, Unit(12));

    // A window of its own: moved by its title, resized by its edges, kept in
    // the application window and drawn with the windows' shadow. The bold
    // face serves the title only.
    kui::push_font(ui, kui::Font_Id::Font, st.font(kui::Font_Id::Font_Bold));
    const bool open = kui::begin_window(
        ui, "Debug Variables", {200, 200, int32_t(std::round(300 * st.scale)), int32_t(std::round(260 * st.scale))},
        F::Resizable | F::No_Close_Button | F::Large_Radius);
    kui::pop_font(ui);
    for (size_t i = 0; open && i < ui->debug_variables.size(); i++) {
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
    if (open) kui::end_window(ui);
    kui::pop_size(ui);
    kui::pop_size(ui);
    kui::pop_color(ui);
    kui::pop_color(ui);
    kui::pop_color(ui);
    ui->debug_variables.clear();
}

}  // namespace kui
