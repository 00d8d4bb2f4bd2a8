#include "kui/status_bar/status_bar.h"

#include <algorithm>
#include <cstring>

#include "base/allocator.h"
#include "kui/labels.h"
#include "kui/windows.h"

namespace kui_status_bar {

namespace {

using kui::Color_Id;
using kui::Font_Id;
using kui::Size_Id;
using kui::Unit;

std::string_view temp_copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(base::temp_arena().allocate(s.size(), 1));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
}

}  // namespace

void add_item(std::vector<Item>* items, std::string_view label, std::string_view text) {
    const Item item{temp_copy(label), temp_copy(text)};
    if (items) items->push_back(item);
}

void status_bar(kui::Context* ctx, std::vector<Item>* items, std::string_view version) {
    const kui::Style& st = ctx->style;
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Padding_X), Unit(0));
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small));
    kui::push_size(ctx, Size_Id::Padding_X, Unit(0));
    kui_renderer::Font* font = ctx->style.font(Font_Id::Font);
    const int32_t row_h = ctx->layout_stack.back().body.h;
    // The items take the bar up to the version; the first item that would
    // not fit there whole with its gap, and those after it, are left out
    // rather than drawn under the version.
    const int32_t gap = kui::unit_to_pixels(ctx, Unit(12));
    const int32_t spacing = st.size(Size_Id::Spacing_X);
    const int32_t version_w = std::max(0, kui::text_width(version, font));
    for (const Item& item : *items) {
        const int32_t lw = std::max(0, kui::text_width(item.label, font));
        const int32_t tw = item.text.empty() ? 0 : std::max(0, kui::text_width(item.text, font));
        const kui::Layout& bar = ctx->layout_stack.back();
        const int32_t item_w = lw + (item.text.empty() ? 0 : spacing + tw) + spacing + gap + spacing;
        if (bar.position[0] + item_w + version_w + 1 > bar.body.w) break;
        if (item.text.empty())
            kui::layout_row(ctx, {Unit(-lw), Unit(12)}, {Unit(-row_h)}, false);
        else
            kui::layout_row(ctx, {Unit(-lw), Unit(-tw), Unit(12)}, {Unit(-row_h)}, false);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), item.label, st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
        if (!item.text.empty())
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), item.text, st.color(Color_Id::Dimmer), Font_Id::Font, 0);
        kui::layout_next(ctx);
    }
    // The rest of the bar holds the version, right-aligned.
    const kui::Layout& l = ctx->layout_stack.back();
    const kui::Rect rest{l.body.x + l.position[0], l.body.y, std::max(0, l.body.w - l.position[0]), l.body.h};
    kui::draw_text_in_rect(ctx, rest, version, st.color(Color_Id::Dimmer), Font_Id::Font, kui::Widget_Flag::Align_Right);
    const int32_t vw = std::max(0, kui::text_width(version, font));
    const kui::Rect hit{rest.x + rest.w - vw, rest.y, vw, rest.h};
    const kui::Id copied_id = kui::get_id(ctx, "#status_bar_copied_time");
    const kui::Interaction in = kui::widget_interaction(ctx, kui::get_id(ctx, "#status_bar_version"), hit, 0);
    if ((in & kui::Interaction_Bit::Activated) && ctx->io.click_count == 2) {
        if (ctx->io.set_clipboard) ctx->io.set_clipboard(ctx->io.udata, version);
        kui::set_state(ctx, copied_id, kui::Basic(ctx->current_time));
    }
    const kui::Basic copied = kui::get_state(ctx, copied_id, kui::Basic(0.0));
    const double* at = std::get_if<double>(&copied);
    if (at && *at != 0 && ctx->current_time - *at < 2.0) {
        ctx->last_rect = {ctx->io.mouse_pos[0], ctx->io.mouse_pos[1], 0, 0};
        kui::push_size(ctx, Size_Id::Padding_X, Unit(8));
        kui::push_color(ctx, Color_Id::Tooltip_Background, st.color(Color_Id::Success));
        kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::White));
        kui::push_font(ctx, Font_Id::Font_Small_Bold, st.font(Font_Id::Font_Bold));
        kui::tooltip(ctx, "Copied!", "", true, false);
        kui::pop_font(ctx);
        kui::pop_color(ctx);
        kui::pop_color(ctx);
        kui::pop_size(ctx);
    }
    items->clear();
    kui::pop_size(ctx);
    kui::pop_font(ctx);
    kui::pop_layout(ctx);
}

}  // namespace kui_status_bar
