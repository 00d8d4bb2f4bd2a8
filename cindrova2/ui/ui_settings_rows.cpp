// The rows the two settings windows are made of: a label cell filtered by the
// window's search (matches highlighted) and one control, and the integer
// fields' formatter and parser.
#include <algorithm>
#include <string>
#include <string_view>

#include "base/allocator.h"
#include "cindrova2/app/app.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_settings.h"
#include "ini/ini.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/number_field.h"
#include "kui/search.h"
#include "kui/section.h"
#include "kui/tabs.h"
#include "kui/textbox.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;

namespace {

std::span<const kui::Byte_Range> ranges_of(const kui::Search_Match_Result& m) {
    return {m.ranges.data(), m.ranges.size()};
}

void checkbox_row(kui::Context* ctx, std::string_view label, bool* value, std::string_view search) {
    kui::push_id_label(ctx, label);
    const kui::Search_Match_Result m = kui::search_match(label, search, &base::temp_arena());
    if (m.matched) {
        kui::label_with_divider(ctx, label, ranges_of(m));
        kui::checkbox(ctx, "Enabled", value, "", {}, WF::Clickable);
    }
    kui::pop_id(ctx);
}

void slider_row(kui::Context* ctx, std::string_view label, double* value, double min, double max,
                std::string_view search) {
    const kui::Search_Match_Result m = kui::search_match(label, search, &base::temp_arena());
    if (!m.matched) return;
    kui::label_with_divider(ctx, label, ranges_of(m));
    kui::slider(ctx, label, value, min, max, 1.0, kui_string_conversion::runtime_format_converter("%f", ""), 0);
}

std::string_view int_field_format(const __int128* value, void* format) {
    return temp_copy(format_text_field_value(*value, *static_cast<const std::string*>(format)));
}

kui::Int_Parse_Result int_field_parse(std::string_view text, void*) { return parse_text_field_value(text); }

std::string decimal(__int128 v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    unsigned __int128 u = negative ? (unsigned __int128)(-(v + 1)) + 1 : (unsigned __int128)v;
    std::string digits;
    while (u > 0) {
        digits.insert(digits.begin(), char('0' + int(u % 10)));
        u /= 10;
    }
    return negative ? "-" + digits : digits;
}

}  // namespace

bool settings_row_label(kui::Context* ctx, std::string_view label, std::string_view search, std::string_view tooltip) {
    const kui::Search_Match_Result m = kui::search_match(label, search, &base::temp_arena());
    if (!m.matched) return false;
    const kui::Rect cell = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, cell);
    kui::label_with_divider(ctx, label, ranges_of(m));
    if (!tooltip.empty() && ctx->hover_window && ctx->hover_window == kui::current_window(ctx)) {
        const kui::Rect* clip = kui::current_clip(ctx);
        if (kui::point_in_rect(ctx->io.mouse_pos, cell) && (!clip || kui::point_in_rect(ctx->io.mouse_pos, *clip)))
            kui::tooltip(ctx, tooltip, "", false, false);
    }
    return true;
}

void preferences_checkbox_row(kui::Context* ctx, std::string_view label, bool* value) {
    checkbox_row(ctx, label, value, app().window.preferences_window->row_search);
}

void project_settings_checkbox_row(kui::Context* ctx, std::string_view label, bool* value) {
    checkbox_row(ctx, label, value, app().window.project_settings_window->row_search);
}

void preferences_slider_row(kui::Context* ctx, std::string_view label, double* value, double min, double max) {
    slider_row(ctx, label, value, min, max, app().window.preferences_window->row_search);
}

void project_settings_slider_row(kui::Context* ctx, std::string_view label, double* value, double min, double max) {
    slider_row(ctx, label, value, min, max, app().window.project_settings_window->row_search);
}

std::string format_text_field_value(__int128 value, std::string_view format) {
    std::string out;
    const std::string number = decimal(value);
    for (size_t i = 0; i < format.size(); i++) {
        if (format.substr(i, 2) == "%v") {
            out += number;
            i++;
        } else {
            out += format[i];
        }
    }
    return out;
}

kui::Int_Parse_Result parse_text_field_value(std::string_view text) {
    if (text.empty()) return {};
    const ini::Int_Parse p = ini::parse_int(text);
    if (!p.ok || p.consumed != text.size()) return {};
    return {__int128(p.value), true};
}

kui::Interaction settings_int_field(kui::Context* ctx, std::string_view label, int64_t* value, int64_t min, int64_t max,
                                    std::string_view unit) {
    // "%v %s" with "%v" and the unit: the number, a space and the unit.
    std::string format = "%v " + std::string(unit);
    __int128 v = *value;
    const kui::Interaction in =
        kui::number_textbox_raw_int(ctx, label, &v, min, max, int_field_format, int_field_parse, &format, 0);
    *value = int64_t(v);
    return in;
}

int64_t settings_window_sections(kui::Context* ctx, std::span<const kui::Segmented_Choice_Item> sections, double* split,
                                 std::string* search, int64_t last_searchable, int64_t last_section) {
    const kui::Window* window = kui::current_window(ctx);
    if (*split < 0)
        *split = std::clamp(160.0 * ctx->style.scale / std::max(1, window ? window->rect.w : 1), 0.05, 0.95);
    kui::splitter(ctx, "#split", *split, false, split, false);
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Padding_X), Unit(Size_Id::Padding_Y));
    const int64_t section = kui::segmented_choice(ctx, "#sections", std::span(&sections, 1), nullptr);
    kui::pop_layout(ctx);
    if (section <= last_searchable) kui::window_title_search_box(ctx, search);
    if (section != last_section) search->clear();
    return section;
}

}  // namespace cindrova2
