#include "cindrova2/ui/ui_debug_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kio/kio.h"
#include "kui/draw.h"
#include "kui/kui.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/style.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_debug_panel {

using kui::Color_Id;
using kui::Size_Id;
using kui::Unit;

namespace {

// max(1, round(2 × scale)) pixels.
int32_t margin(const kui::Context* ctx) { return std::max(1, int32_t(std::lround(2 * ctx->style.scale))); }

void save_flags(kui::Context*, void* object) {
    auto* panel = static_cast<Debug_Panel*>(object);
    if (panel->files && !panel->path.empty())
        kio::write_entire_file(panel->files, panel->path, panel->open.data(), panel->open.size());
}

}  // namespace

Debug_Panel::~Debug_Panel() = default;

Debug_Panel* begin(kui::Context* ctx) {
    auto [panel, made] = kui::get_state_object_by_id<Debug_Panel>(ctx, kui::get_id(ctx, "#debug_obj"), &save_flags);
    if (made) {
        panel->path = "exe://.debug_ui";
        panel->files = ctx->kio_ctx;
        if (panel->files) {
            const kio::Bytes_Result r = kio::read_entire_file(panel->files, panel->path);
            if (r.ok && !r.data.empty())
                for (size_t i = 0; i < std::min(r.data.size(), SECTION_CAPACITY); i++) panel->open[i] = r.data[i] != 0;
        }
    }
    panel->section_count = 0;
    return panel;
}

bool section(kui::Context* ctx, Debug_Panel* panel, std::string_view label) {
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(0)}, {Unit(30)}, true);
    kui::Rect r = kui::layout_next(ctx);
    const kui::Rect band{r.x - 10000, r.y, r.w + 20000, r.h};
    const kui::Id id = kui::get_id(ctx, label);
    const size_t index = size_t(panel->section_count++);
    const bool counted = index < SECTION_CAPACITY;
    if ((kui::widget_interaction(ctx, id, band, kui::Widget_Flag::Clickable) & kui::Interaction_Bit::Clicked) &&
        counted)
        panel->open[index] = !panel->open[index];
    const bool open = counted && panel->open[index];
    kui::draw_rect(ctx, band, st.color(Color_Id::Background3));
    const bool lit = id == ctx->hover_id || id == ctx->active_id;
    const int32_t m = margin(ctx);
    kui::draw_text_aligned(ctx, id, {r.x, r.y + m, r.w, r.h - 2 * m}, label, open ? "minimize_cell" : "expand_cell",
                           st.color(lit ? Color_Id::Text : Color_Id::Text_Dim), kui::Font_Id::Font_Bold, 0);
    kui::layout_row(ctx, {Unit(0)}, {Unit(14)}, true);
    return open;
}

void row(kui::Context* ctx, std::string_view label, std::string_view value) {
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(180), Unit(0)}, {}, true);
    kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Dim));
    kui::label_with_divider(ctx, label, {});
    kui::pop_color(ctx);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), value, st.color(Color_Id::Text), kui::Font_Id::Font, 0);
}

void divider(kui::Context* ctx) {
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(0)}, {}, true);
    const kui::Rect r = kui::layout_next(ctx);
    const int32_t d = st.size(Size_Id::Divider);
    kui::draw_rect(ctx, {r.x, r.y + (r.h - d) / 2, r.w, d}, st.color(Color_Id::Dimmer));
    kui::layout_row(ctx, {Unit(0)}, {Unit(14)}, true);
}

void checkbox(kui::Context* ctx, std::string_view label, bool* value) {
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(120), Unit(0)}, {}, true);
    kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Dim));
    kui::label_with_divider(ctx, label, {});
    kui::pop_color(ctx);
    const kui::Rect r = kui::layout_next(ctx);
    const kui::Id id = kui::get_id(ctx, label);
    if (kui::widget_interaction(ctx, id, r, kui::Widget_Flag::Clickable) & kui::Interaction_Bit::Clicked)
        *value = !*value;
    kui::draw_icon(ctx, id, {r.x + margin(ctx), r.y, st.size(Size_Id::Checkbox_Size), r.h},
                   *value ? "checkbox_true" : "checkbox_false", 0);
}

void dropdown(kui::Context* ctx, std::string_view label, std::span<const std::string_view> items, int64_t* selected) {
    const kui::Style& st = ctx->style;
    const kui::Rect r = kui::layout_next(ctx, false);
    kui::draw_rect(ctx, r, st.color(Color_Id::Widget));
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::layout_row(ctx, {Unit(0), Unit(150)}, {}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), label, st.color(Color_Id::Text_Dim), kui::Font_Id::Font, 0);
    kui::push_id_label(ctx, label);
    const bool known = *selected >= 0 && size_t(*selected) < items.size();
    const kui::Widget_Flags flags = kui::Widget_Flag::Clickable | kui::Widget_Flag::Square_Corners;
    if (kui::dropdown_button(ctx, known ? items[size_t(*selected)] : std::string_view{}, {}, true, flags) &
        kui::Interaction_Bit::Pressed)
        kui::toggle_popup(ctx, label);
    if (kui::begin_popup(ctx, label, Unit(0))) {
        for (size_t i = 0; i < items.size(); i++) {
            const Color_Id shade = int64_t(i) == *selected ? Color_Id::Selected : Color_Id::Widget;
            kui::push_color(ctx, Color_Id::Widget, st.color(shade));
            if (kui::button_with_detail(ctx, items[i], {}, "blank", flags) & kui::Interaction_Bit::Pressed)
                *selected = int64_t(i);
            kui::pop_color(ctx);
        }
        kui::end_popup(ctx);
    }
    kui::pop_id(ctx);
    kui::pop_layout(ctx);
}

std::string format_bytes(uint64_t n) {
    static constexpr const char* UNITS[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double x = double(n);
    int unit = 0;
    while (x >= 1024 && unit < 4) {
        x /= 1024;
        unit++;
    }
    // Full precision, then cut after the second decimal.
    char digits[512];
    std::snprintf(digits, sizeof digits, "%.40f", x);
    std::string text(digits);
    const size_t dot = text.find('.');
    if (dot != std::string::npos && text.size() > dot + 3) text.resize(dot + 3);
    return text + " " + UNITS[unit];
}

}  // namespace kui_debug_panel
