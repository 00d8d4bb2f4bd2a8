// The Render node's rows: its render passes (each a capture type feeding an
// output image by channels) and the flipbook sheet editor.
#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/ui/params/render_rows.h"
#include "cindrova2/ui/params/tag_rows.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_parameters_param_tag.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/colorpicker.h"
#include "kui/menu.h"
#include "kui/reorderable/reorderable.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;
namespace IB = kui::Interaction_Bit;
namespace cs = cindrova_simulator;

namespace {

kui_renderer::Color with_alpha(kui_renderer::Color c, double f) {
    c.a = uint8_t(double(c.a) * f);
    return c;
}

// Gives the row a new capture type: its channels are fed again from the
// first channels of the new source, as a new row's are, and an output still
// named after the old type takes the new type's name.
void set_row_capture_type(nodes::Node_Render_Row* row, cs::Capture_Type type) {
    if (row->src.type == type) return;
    if (row->dst.name == nodes::capture_type_display_name(row->src.type))
        row->dst.name = std::string(nodes::capture_type_display_name(type));
    for (nodes::Node_Render_Channel& c : row->src.channels) nodes::node_render_unlink_channel(&c);
    row->src.type = type;
    const int64_t n = nodes::capture_type_source_channel_count(type);
    for (int64_t i = 0; i < row->dst.channel_count; i++)
        nodes::node_render_link_channels(&row->src.channels[size_t(std::min(i, n - 1))], &row->dst.channels[size_t(i)]);
}

}  // namespace

bool capture_type_has_hdr(cs::Capture_Type type) { return !((0x407ff00u >> uint32_t(type)) & 1u); }

bool capture_type_has_background(cs::Capture_Type type) { return !((0x607ff11u >> uint32_t(type)) & 1u); }

// One line per row: its capture type, its output name and channel layout,
// and the buttons that move and remove it; "Add Render Pass" under them.
void ui_parameters_export_image_capture_types(kui::Context* ctx, nodes::Node_Render* render) {
    static std::vector<std::string_view> type_names;
    if (type_names.empty())
        for (int64_t i = 0; i < nodes::CAPTURE_TYPE_COUNT; i++)
            type_names.push_back(nodes::capture_type_display_name(cs::Capture_Type(i)));
    static constexpr std::string_view channel_modes[] = {"R", "RG", "RGB", "RGBA"};
    enum class Op { None, Up, Down, Remove } op = Op::None;
    size_t op_row = 0;
    const bool straight = render->render.common.blend_mode == cs::Blend_Mode::Straight_Alpha;
    kui::push_id_label(ctx, "#capture_rows");
    const kui::Layout& list = ctx->layout_stack.back();
    kui::begin_reorderable(ctx, {list.body.x, list.body.y + list.next_row, list.body.w,
                                 int32_t(render->rows.size()) * ctx->style.size(Size_Id::Height)});
    for (size_t i = 0; i < render->rows.size(); i++) {
        nodes::Node_Render_Row* row = render->rows[i].get();
        kui::push_id_ptr(ctx, row);
        const bool background = straight && capture_type_has_background(row->src.type);
        const bool hdr = capture_type_has_hdr(row->src.type);
        // A width of 0 is the rest of the line: absent cells are left out.
        std::vector<Unit> widths{Unit(14), Unit(184 - (background ? 24 : 0) - (hdr ? 34 : 0))};
        if (background) widths.push_back(Unit(24));
        if (hdr) widths.push_back(Unit(34));
        for (const Unit u :
             {Unit(4), Unit(200), Unit(64), Unit(Size_Id::Height), Unit(Size_Id::Height), Unit(Size_Id::Height)})
            widths.push_back(u);
        kui::layout_row(ctx, std::span<const Unit>(widths), {}, true);
        // The handle a drag moves the row by.
        const kui::Rect handle = kui::layout_next(ctx);
        kui::layout_push_rect(ctx, handle);
        kui::button(ctx, "###drag_section", "section_drag", WF::No_Background | WF::No_Highlight);
        int type = int(row->src.type);
        if (kui::dropdown(ctx, "#capture_type", &type, type_names, Unit(), WF::Clickable) & kui::Dropdown_Bit::Changed)
            set_row_capture_type(row, cs::Capture_Type(type));
        if (background) {
            kui::color_button(ctx, "##color_picker_button", row->src.background_color.data(),
                              app().window.color_presets.get(), 0);
            kui::tooltip(ctx, "Background Color", {}, false, false);
        }
        if (hdr) {
            kui::push_color(ctx, Color_Id::Widget,
                            ctx->style.color(row->src.hdr ? Color_Id::Accent : Color_Id::Background3));
            kui::push_font(ctx, kui::Font_Id::Font, ctx->style.font(kui::Font_Id::Font_Small));
            if (kui::button(ctx, "HDR", "", WF::Clickable | WF::Align_Center | WF::No_Truncate) & IB::Pressed)
                row->src.hdr = !row->src.hdr;
            kui::pop_font(ctx);
            kui::pop_color(ctx);
            kui::tooltip(ctx, "HDR Toggle", {}, false, false);
        }
        kui::layout_next(ctx);
        kui::textbox(ctx, &row->dst.name, "Name", 0);
        int mode = int(std::clamp<int64_t>(row->dst.channel_count, 1, 4) - 1);
        if (kui::dropdown(ctx, "#channel_mode", &mode, channel_modes, Unit(), WF::Clickable) &
            kui::Dropdown_Bit::Changed) {
            const int64_t n = mode + 1;
            for (int64_t c = n; c < 4; c++) nodes::node_render_unlink_channel(&row->dst.channels[size_t(c)]);
            const int64_t sources = nodes::capture_type_source_channel_count(row->src.type);
            for (int64_t c = row->dst.channel_count; c < n; c++)
                nodes::node_render_link_channels(&row->src.channels[size_t(std::min(c, sources - 1))],
                                                 &row->dst.channels[size_t(c)]);
            row->dst.channel_count = n;
        }
        const kui::Widget_Flags f = WF::No_Background | WF::Clickable | WF::Align_Center;
        if (kui::button(ctx, "##up", "scroll_up", f | (i == 0 ? WF::Display_Only : 0)) & IB::Pressed)
            op = Op::Up, op_row = i;
        if (kui::button(ctx, "##down", "scroll_down", f | (i + 1 == render->rows.size() ? WF::Display_Only : 0)) &
            IB::Pressed)
            op = Op::Down, op_row = i;
        if (kui::button(ctx, "##remove", "close", f) & IB::Pressed) op = Op::Remove, op_row = i;
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Remove render pass", {}, false, false);
        kui::pop_id(ctx);
        kui::reorderable_item(ctx, {handle.x, handle.y, list.body.w, handle.h});
    }
    kui_reorderable::move_element(ctx, render->rows);  // pops the list's id
    switch (op) {
    case Op::Up: std::swap(render->rows[op_row], render->rows[op_row - 1]); break;
    case Op::Down: std::swap(render->rows[op_row], render->rows[op_row + 1]); break;
    case Op::Remove: nodes::node_render_remove_row(render, render->rows[op_row].get()); break;
    case Op::None: break;
    }
    tag_value_row(ctx);
    kui::layout_row(ctx, {Unit(160)}, {}, false);
    if (kui::button(ctx, "Add Render Pass", "add_button", WF::Clickable | WF::Align_Center) & IB::Pressed)
        nodes::node_render_add_row(render, cs::Capture_Type::Render_All, false);
}

std::array<int32_t, 2> flipbook_picture_size(double width, double height) {
    const double aspect = std::clamp(width > 0 ? height / width : 1.0, 0.1, 10.0);
    if (aspect <= 1) return {300, int32_t(300 * aspect)};
    return {int32_t(300 / aspect), 300};
}

void flipbook_grid_editor(kui::Context* ctx, nodes::Node_Render* node) {
    tag_value_row(ctx);
    kui::begin_layout_in_next_rect(ctx, Unit(), Unit());
    const auto& fs = node->sizes.flipbook_size;
    const std::array<int32_t, 2> size = flipbook_picture_size(fs[0], fs[1]);
    kui::layout_row(ctx, {Unit(size[0])}, {Unit(size[1])}, true);
    const kui::Rect b = kui::layout_next(ctx);
    auto& cr = node->sizes.flipbook_col_row;
    const int64_t cols = int64_t(std::round(double(cr[0]))), rows = int64_t(std::round(double(cr[1])));
    const int64_t frames = int64_t(std::round(double(node->unbounded_num_frames)));
    const kui::Id cells_id = kui::get_id(ctx, "col_row_cells");
    kui::widget_interaction(ctx, cells_id, b, 0);
    kui::push_clip_rect(ctx, b, true, 0);
    const int32_t divider = ctx->style.size(Size_Id::Divider);
    const kui::Rect* clip = kui::current_clip(ctx);
    for (int64_t r = 0; cols > 0 && r < rows; r++) {
        for (int64_t c = 0; c < cols; c++) {
            const int64_t i = r * cols + c;
            const int32_t x0 = int32_t(double(b.w) / double(cols) * double(c));
            const int32_t x1 = int32_t(double(b.w) / double(cols) * double(c + 1));
            const int32_t y0 = int32_t(double(b.h) / double(rows) * double(r));
            const int32_t y1 = int32_t(double(b.h) / double(rows) * double(r + 1));
            const bool last_col = c + 1 == cols, last_row = r + 1 == rows;
            const kui::Rect cell{b.x + x0, b.y + y0, x1 - x0 - (last_col ? 0 : divider),
                                 y1 - y0 - (last_row ? 0 : divider)};
            const bool hovered = kui::point_in_rect(ctx->io.mouse_pos, cell) &&
                                 (!clip || kui::point_in_rect(ctx->io.mouse_pos, *clip)) &&
                                 ctx->hover_window == kui::current_window(ctx);
            if (ctx->active_id == cells_id && ctx->io.mouse_pressed == 1 && hovered)
                node->unbounded_num_frames = double(i + 1);
            kui_renderer::Color fill = i < frames ? with_alpha(ctx->style.color(Color_Id::Success), 0.2)
                                                  : with_alpha(ctx->style.color(Color_Id::Dimmer), 0.3);
            if (last_col && last_row && i + 1 < frames) fill = with_alpha(ctx->style.color(Color_Id::Attention), 0.2);
            kui::draw_rect(ctx, cell, fill);
            if (hovered) {
                ctx->last_rect = cell;
                kui::tooltip(ctx, base::format("Frame: %lld", (long long)i), {}, true, false);
                kui::draw_rect(ctx, cell, ctx->style.color(Color_Id::Widget_Highlight));
            }
        }
    }
    kui::pop_clip_rect(ctx);
    const int32_t height = ctx->style.size(Size_Id::Height);
    kui::layout_push_rect(ctx, {b.x + b.w + ctx->style.size(Size_Id::Spacing_X), b.y, height, b.h});
    const kui::Widget_Flags f = WF::Clickable | WF::Align_Center;
    if (cols > 1) {
        kui::layout_split_rows(ctx, 2);
        if (kui::button(ctx, "##add_column", "add_button", f) & IB::Pressed) cr[0] = double(cols + 1);
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Add Column", {}, false, false);
        if (kui::button(ctx, "##remove_column", "step_minus", f) & IB::Pressed) cr[0] = double(cols - 1);
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Remove Column", {}, false, false);
        kui::pop_clip_rect(ctx);
    } else {
        if (kui::button(ctx, "##add_column", "add_button", f) & IB::Pressed) cr[0] = double(cols + 1);
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Add Column", {}, false, false);
    }
    kui::layout_row(ctx, {Unit(-b.w)}, {Unit(Size_Id::Height)}, true);
    if (rows > 1) {
        kui::layout_split_columns(ctx, 2);
        if (kui::button(ctx, "##remove_row", "step_minus", f) & IB::Pressed) cr[1] = double(rows - 1);
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Remove Row", {}, false, false);
        if (kui::button(ctx, "##add_row", "add_button", f) & IB::Pressed) cr[1] = double(rows + 1);
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Add Row", {}, false, false);
        kui::pop_clip_rect(ctx);
    } else {
        if (kui::button(ctx, "##add_row", "add_button", f) & IB::Pressed) cr[1] = double(rows + 1);
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Add Row", {}, false, false);
    }
    kui::pop_layout(ctx);
}

namespace tag_rows {

void render_capture_types(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    ui_parameters_export_image_capture_types(ctx, graph::node_data<nodes::Node_Render>(node));
}

void flipbook_grid_editor(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    cindrova2::flipbook_grid_editor(ctx, graph::node_data<nodes::Node_Render>(node));
}

}  // namespace tag_rows

}  // namespace cindrova2
