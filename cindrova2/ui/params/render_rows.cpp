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
#include "kui/search.h"
#include "kui/tabs.h"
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

using Style_Sizes = decltype(kui::Style::sizes);

// The row's source takes a new capture type; an output still named after
// the old type takes the new type's name. Channels and links stay (the
// node's update drops the links of channels the new type lacks).
void set_row_capture_type(nodes::Node_Render_Row* row, cs::Capture_Type type) {
    if (row->dst.name == nodes::capture_type_display_name(row->src.type))
        row->dst.name = std::string(nodes::capture_type_display_name(type));
    row->src.type = type;
}

// The background colour's cell: the colour in a button inset in the cell,
// which opens the colour picker at the mouse; the picker runs every frame
// with the panel's own sizes (the table has pushed spacings of its own).
void background_color_cell(kui::Context* ctx, nodes::Node_Render_Row* row, const Style_Sizes& sizes) {
    const kui::Style& st = ctx->style;
    const kui::Rect cell = kui::layout_next(ctx);
    kui::draw_rect(ctx, cell, st.color(Color_Id::Widget));
    const int32_t m = std::max<int32_t>(1, int32_t(std::lround(3 * st.scale)));
    const kui::Rect r{cell.x + m, cell.y + m, std::max(0, cell.w - 2 * m), std::max(0, cell.h - 2 * m)};
    const auto byte = [](double v) { return uint8_t(int64_t(std::trunc(v * 255)) & 0xff); };
    const std::array<double, 3>& c = row->src.background_color;
    kui::push_color(ctx, Color_Id::Widget, {byte(c[0]), byte(c[1]), byte(c[2]), 255});
    kui::layout_push_rect(ctx, r);
    if (kui::button(ctx, "##color_picker_button", "", WF::Clickable) & IB::Pressed)
        kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "Color Picker"));
    kui::pop_color(ctx);
    kui::tooltip(ctx, "Background Color", {}, false, false);
    kui::draw_rect_rounded_outline(ctx, r, {255, 255, 255, 90}, st.size(Size_Id::Corner_Radius),
                                   kui_renderer::All_Corners);
    const Style_Sizes table_sizes = ctx->style.sizes;
    ctx->style.sizes = sizes;
    kui::color_picker_window_alpha(ctx, "Color Picker", row->src.background_color.data(), nullptr,
                                   app().window.color_presets.get());
    ctx->style.sizes = table_sizes;
}

// The HDR cell: a rounded toggle inset in the cell, "HDR" in white while on.
void hdr_cell(kui::Context* ctx, nodes::Node_Render_Row* row) {
    const kui::Style& st = ctx->style;
    const kui::Rect cell = kui::layout_next(ctx);
    kui::draw_rect(ctx, cell, st.color(Color_Id::Widget));
    const int32_t m = std::max<int32_t>(1, int32_t(std::lround(2 * st.scale)));
    const kui::Rect r{cell.x + m, cell.y + m, std::max(0, cell.w - 2 * m), std::max(0, cell.h - 2 * m)};
    const kui::Id id = kui::get_id(ctx, "HDR");
    ctx->last_id = id;
    ctx->last_rect = r;
    if (kui::widget_interaction(ctx, id, r, WF::Clickable) & IB::Clicked) row->src.hdr = !row->src.hdr;
    kui::tooltip(ctx, "HDR Toggle", {}, false, false);
    const bool on = row->src.hdr;
    kui::draw_rect_rounded(ctx, r, st.color(on ? Color_Id::Accent : Color_Id::Background3),
                           st.size(Size_Id::Corner_Radius), kui_renderer::All_Corners);
    kui::draw_text_in_rect(ctx, r, "HDR", on ? kui_renderer::Color{255, 255, 255, 255} : st.color(Color_Id::Text_Dim),
                           Font_Id::Font_Small, WF::Align_Center | WF::No_Truncate);
    kui::draw_widget_highlight(ctx, id, r, 0);
}

}  // namespace

bool capture_type_has_hdr(cs::Capture_Type type) { return !((0x407ff00u >> uint32_t(type)) & 1u); }

bool capture_type_has_background(cs::Capture_Type type) { return !((0x607ff11u >> uint32_t(type)) & 1u); }

namespace {

bool same_rect(const kui::Rect& a, const kui::Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

void add_link(kui::Context* ctx, std::vector<Capture_Link>* links, const kui::Rect& from, const kui::Rect& to,
              kui_renderer::Color color) {
    if (color.r == 0 && color.g == 0 && color.b == 0 && color.a == 0) color = ctx->style.color(Color_Id::Text_Dim);
    links->push_back({{from.x + from.w, from.y + from.h / 2}, {to.x, to.y + to.h / 2}, color});
}

bool capture_type_dropdown_menu(kui::Context* ctx, std::string_view popup, cs::Capture_Type* type) {
    // 180 units, or as wide as the longest name needs beside the scroll bar
    // ("Emissive + Scattering Shapes").
    const kui::Style& st = ctx->style;
    int32_t w = kui::unit_to_pixels(ctx, Unit(180));
    for (int64_t i = 0; i < nodes::CAPTURE_TYPE_COUNT; i++)
        w = std::max(w, kui::text_width(nodes::capture_type_display_name(cs::Capture_Type(i)), st.font(Font_Id::Font)) +
                            2 * st.size(Size_Id::Padding_X) + st.size(Size_Id::Scrollbar_Size) + 1);
    if (!kui::begin_popup(ctx, popup, Unit(-w))) return false;
    kui::layout_row(ctx, {Unit(-w)}, {Unit(400)}, true);
    std::vector<kui::Searchable_List_Item> items;
    for (int64_t i = 0; i < nodes::CAPTURE_TYPE_COUNT; i++)
        items.push_back({nodes::capture_type_display_name(cs::Capture_Type(i)), "",
                         reinterpret_cast<void*>(static_cast<intptr_t>(i))});
    kui::Searchable_List_Item chosen;
    const bool picked = kui::searchable_list_window_body(ctx, "#capture_types", items, true, nullptr, &chosen);
    if (picked) {
        *type = cs::Capture_Type(int(reinterpret_cast<intptr_t>(chosen.data)));
        kui::toggle_popup(ctx, popup);
    }
    kui::end_popup(ctx);
    return picked;
}

}  // namespace

namespace {

// The channel mode's column, right of an output's name: 62 units, or its
// widest item beside the arrow.
int32_t channel_mode_width(kui::Context* ctx) {
    const kui::Style& st = ctx->style;
    const int32_t needed = kui::text_width("RGBA", st.font(Font_Id::Font)) + 2 * st.size(Size_Id::Padding_X) + 1 +
                           st.size(Size_Id::Height);
    return std::max(kui::unit_to_pixels(ctx, Unit(62)), needed);
}

int32_t capture_table_side_width(kui::Context* ctx, const nodes::Node_Render* render) {
    const kui::Style& st = ctx->style;
    kui_renderer::Font* font = st.font(Font_Id::Font);
    const int32_t pad = 2 * st.size(Size_Id::Padding_X) + 1;
    const int32_t height = st.size(Size_Id::Height);
    const bool straight = render->render.common.blend_mode == cs::Blend_Mode::Straight_Alpha;
    const int32_t mode = channel_mode_width(ctx);
    int32_t w = kui::unit_to_pixels(ctx, Unit(180));
    for (const auto& row : render->rows) {
        // The source: the type's name beside its arrow, the background
        // colour and HDR cells (spacing of one unit between them).
        int32_t src = kui::text_width(nodes::capture_type_display_name(row->src.type), font) + pad + height;
        if (straight && capture_type_has_background(row->src.type)) src += height + kui::unit_to_pixels(ctx, Unit(1));
        if (capture_type_has_hdr(row->src.type)) src += kui::unit_to_pixels(ctx, Unit(35));
        const int32_t dst = kui::text_width(row->dst.name, font) + pad + (render->expanded ? mode : 0);
        w = std::max({w, src, dst});
    }
    return w;
}

}  // namespace

// The render passes as a two-sided table: each row's source (a capture type
// and its channels) on the left, its output image (a name and its channels)
// on the right, and curves between linked channels. Expanded, every channel
// has a line of its own; a channel dragged onto one of the other side links
// the two, a double click or "Remove Links" unlinks it.
void ui_parameters_export_image_capture_types(kui::Context* ctx, nodes::Node_Render* render) {
    static constexpr std::string_view channel_modes[] = {"R", "RG", "RGB", "RGBA"};
    const kui::Style& st = ctx->style;
    const int32_t height = st.size(Size_Id::Height);
    const auto scaled = [&](double v) { return std::max<int32_t>(1, int32_t(std::lround(v * st.scale))); };
    tag_label_row(ctx, "Mapping");
    kui::Rect value = kui::layout_next(ctx);
    value.x -= scaled(14);
    // The two sides are 180 units wide, or as wide as their widest line
    // needs in this font. Where the panel is too narrow for the table beside
    // its label (a quarter of a 1280-pixel window), the table takes the
    // whole width of the lines under the label instead of running past the
    // panel's edge.
    const int32_t side = capture_table_side_width(ctx, render);
    const int32_t mode_w = channel_mode_width(ctx);
    const std::initializer_list<Unit> columns{Unit(14), Unit(-side), Unit(40), Unit(-side), Unit(24)};
    int32_t table_w = 0;
    for (const Unit& u : columns) table_w += kui::unit_to_pixels(ctx, u);
    const kui::Rect panel_body = ctx->layout_stack.back().body;
    if (value.x + table_w > panel_body.x + panel_body.w) {
        kui::layout_row(ctx, {Unit(0)}, {}, true);
        value = kui::layout_next(ctx);
        value.w = std::max(value.w, table_w);
    }
    kui::layout_push_rect(ctx, value);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::push_id_ptr(ctx, render);
    auto [state, created] =
        kui::get_state_object_by_id<Export_Image_State>(ctx, kui::get_id(ctx, "#export_image_state_object"));
    const int32_t spacing_y = st.size(Size_Id::Spacing_Y);
    const Style_Sizes panel_sizes = st.sizes;
    const bool straight = render->render.common.blend_mode == cs::Blend_Mode::Straight_Alpha;
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    kui::layout_row(ctx, columns, {}, true);
    kui::layout_next(ctx);
    kui::push_color(ctx, Color_Id::Widget, {0, 0, 0, 0});
    for (const std::string_view title : {std::string_view("Source"), std::string_view("Destination")}) {
        kui::button(ctx, title, "", WF::Display_Only | WF::Align_Center);
        kui::draw_rect_rounded_outline(ctx, ctx->last_rect, st.color(Color_Id::Dimmer), st.size(Size_Id::Corner_Radius),
                                       0xf);
        if (title == "Source") kui::layout_next(ctx);
    }
    kui::pop_color(ctx);
    kui::toggle_button(ctx, "##expand_collapse", &render->expanded, "expand_cell", "minimize_cell", WF::Clickable);
    kui::tooltip(ctx, "Toggle Channels", {}, false, false);
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));

    // Last frame's curves, moved with the table since.
    const kui::Layout body = ctx->layout_stack.back();
    const kui::Point here{body.body.x, body.body.y};
    for (const Capture_Link& l : state->links) {
        const int32_t dx = here[0] - state->origin[0], dy = here[1] - state->origin[1];
        kui_renderer::add_bezier_curve(ctx, {l.from[0] + dx, l.from[1] + dy}, {l.to[0] + dx, l.to[1] + dy}, l.color,
                                       st.scale);
    }
    state->links.clear();
    state->origin = here;

    struct Channel_Rect {
        const nodes::Node_Render_Channel* channel;
        kui::Rect rect;
    };
    std::vector<Channel_Rect> channel_rects;
    const auto rect_of = [&](const nodes::Node_Render_Channel* c) -> const kui::Rect* {
        for (const Channel_Rect& r : channel_rects)
            if (r.channel == c) return &r.rect;
        return nullptr;
    };
    nodes::Node_Render_Channel* hover_target = nullptr;
    nodes::Node_Render_Row* row_to_remove = nullptr;
    const auto row_height = [&](const nodes::Node_Render_Row* row) {
        if (!render->expanded) return height;
        const int64_t n = nodes::capture_type_source_channel_count(row->src.type);
        return int32_t(std::max<int64_t>(n, row->dst.channel_count) + 1) * height;
    };
    int32_t table_h = 0;
    for (const auto& row : render->rows) table_h += row_height(row.get()) + spacing_y;
    kui::push_id_label(ctx, "#capture_rows");
    const kui::Layout& table = ctx->layout_stack.back();
    kui::begin_reorderable(ctx, {table.body.x, table.body.y + table.next_row, table.body.w, table_h});
    kui::Rect last_item = ctx->last_rect;

    // Press, drag, drop and the context menu of one channel's line.
    const auto channel_line = [&](nodes::Node_Render_Channel* channel, bool source, kui::Interaction in) {
        const kui::Rect r = ctx->last_rect;
        channel_rects.push_back({channel, r});
        if ((in & IB::Clicked) && ctx->io.click_count == 2) nodes::node_render_unlink_channel(channel);
        if (in & IB::Held) {
            state->drag_channel = channel;
            state->drag_from_source = source;
        }
        const std::string_view menu = source ? "#source_context_menu" : "#destination_context_menu";
        if (in & IB::Right_Clicked) kui::open_popup_at_mouse(ctx, kui::get_id(ctx, menu));
        if (kui::begin_window(ctx, menu, {}, 0x480030000020ull)) {
            kui::layout_row(ctx, {Unit(Size_Id::Width)}, {Unit(Size_Id::Menu_Item_Height)}, true);
            if (kui::button_with_detail(ctx, "Remove Links", "", "", WF::Clickable | WF::Square_Corners) & IB::Pressed)
                nodes::node_render_unlink_channel(channel);
            kui::end_window(ctx);
        }
        const kui::Rect* clip = kui::current_clip(ctx);
        if (state->drag_channel && state->drag_channel != channel && state->drag_from_source != source &&
            kui::point_in_rect(ctx->io.mouse_pos, r) && (!clip || kui::point_in_rect(ctx->io.mouse_pos, *clip)) &&
            ctx->hover_window == kui::current_window(ctx)) {
            if (ctx->io.mouse_released == 1) {
                if (source)
                    nodes::node_render_link_channels(channel, state->drag_channel);
                else
                    nodes::node_render_link_channels(state->drag_channel, channel);
            } else {
                hover_target = channel;
            }
        }
    };

    for (size_t i = 0; i < render->rows.size(); i++) {
        nodes::Node_Render_Row* row = render->rows[i].get();
        kui::push_id_ptr(ctx, &render->rows[i]);
        const int32_t h = row_height(row);
        kui::layout_row(ctx, {Unit(-table_w)}, {Unit(h)}, true);
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::layout_row(ctx, columns, {Unit(h)}, true);
        // The handle a drag moves the row by.
        const kui::Rect handle_cell = kui::layout_next(ctx);
        const kui::Rect handle{handle_cell.x, handle_cell.y, handle_cell.w, height};
        kui::layout_push_rect(ctx, handle);
        kui::button(ctx, "###drag_section", "section_drag", WF::No_Background | WF::No_Highlight);
        kui::push_id_ptr(ctx, row);

        // The source: its capture type, background colour and HDR toggle, and its channels.
        const int64_t n = nodes::capture_type_source_channel_count(row->src.type);
        const kui::Rect src_cell = kui::layout_next(ctx);
        kui::layout_push_rect(
            ctx, {src_cell.x, src_cell.y, src_cell.w, render->expanded ? int32_t(n + 1) * height : height});
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::push_size(ctx, Size_Id::Spacing_X, Unit(1));
        const bool background = straight && capture_type_has_background(row->src.type);
        const bool hdr = capture_type_has_hdr(row->src.type);
        std::vector<Unit> widths{Unit(0)};
        if (background) widths.push_back(Unit(Size_Id::Height));
        if (hdr) widths.push_back(Unit(34));
        kui::layout_row(ctx, std::span<const Unit>(widths), {}, true);
        const std::string type_label = std::string(nodes::capture_type_display_name(row->src.type)) + "###capture_type";
        if (kui::dropdown_button(ctx, type_label, "", true, WF::Clickable) & IB::Pressed)
            kui::toggle_popup(ctx, "#add_capture_menu");
        cs::Capture_Type chosen{};
        if (capture_type_dropdown_menu(ctx, "#add_capture_menu", &chosen)) set_row_capture_type(row, chosen);
        if (background) background_color_cell(ctx, row, panel_sizes);
        if (hdr) hdr_cell(ctx, row);
        kui::pop_size(ctx);
        if (render->expanded) {
            for (int64_t k = 0; k < std::max<int64_t>(n, 1); k++) {
                nodes::Node_Render_Channel* c = &row->src.channels[size_t(k)];
                kui::layout_row(ctx, {Unit(0)}, {}, true);
                kui::push_id_raw(ctx, kui::get_id_int(ctx, k));
                kui::push_id_ptr(ctx, c);
                channel_line(
                    c, true,
                    kui::channel_selector(ctx, k, nodes::capture_type_source_channel_name(row->src.type, k), false));
                kui::pop_id(ctx);
                kui::pop_id(ctx);
            }
        } else {
            for (const nodes::Node_Render_Channel& c : row->src.channels) channel_rects.push_back({&c, src_cell});
        }
        kui::pop_layout(ctx);
        kui::layout_next(ctx);

        // The destination: its name, channel mode and channels.
        kui::push_id_ptr(ctx, &row->dst);
        const kui::Rect dst_cell = kui::layout_next(ctx);
        kui::layout_push_rect(ctx, {dst_cell.x, dst_cell.y, dst_cell.w,
                                    render->expanded ? int32_t(row->dst.channel_count + 1) * height : height});
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::push_size(ctx, Size_Id::Spacing_X, Unit(1));
        if (render->expanded)
            kui::layout_row(ctx, {Unit(0), Unit(-mode_w)}, {}, true);
        else
            kui::layout_row(ctx, {Unit(0)}, {}, true);
        bool linked = false;
        for (const nodes::Node_Render_Channel& c : row->dst.channels) linked = linked || !c.links.empty();
        kui::push_color(ctx, Color_Id::Text, st.color(linked ? Color_Id::Text : Color_Id::Text_Dim));
        kui::textbox(ctx, &row->dst.name, "Name", 0);
        kui::pop_color(ctx);
        const kui::Rect name_rect = ctx->last_rect;
        if (render->expanded) {
            int mode = int(std::clamp<int64_t>(row->dst.channel_count, 1, 4) - 1);
            if (kui::dropdown(ctx, "#channel_mode", &mode, channel_modes, Unit(), WF::Clickable) &
                kui::Dropdown_Bit::Changed)
                row->dst.channel_count = mode + 1;
            kui::tooltip(ctx, "Channel mode for output", {}, false, false);
        }
        kui::pop_size(ctx);
        if (render->expanded) {
            for (int64_t k = 0; k < std::clamp<int64_t>(row->dst.channel_count, 1, 4); k++) {
                nodes::Node_Render_Channel* c = &row->dst.channels[size_t(k)];
                kui::layout_row(ctx, {Unit(0)}, {}, true);
                kui::push_id_raw(ctx, kui::get_id_int(ctx, k));
                kui::push_id_ptr(ctx, c);
                channel_line(c, false, kui::channel_selector(ctx, k, "", true));
                kui::pop_id(ctx);
                kui::pop_id(ctx);
            }
        } else {
            for (const nodes::Node_Render_Channel& c : row->dst.channels) channel_rects.push_back({&c, name_rect});
        }
        kui::pop_layout(ctx);
        kui::pop_id(ctx);

        kui::layout_next(ctx);
        kui::layout_push_rect(ctx, {ctx->last_rect.x, handle.y, ctx->last_rect.w, height});
        if (kui::button(ctx, "##delete", "delete", WF::No_Background | WF::Clickable | WF::Align_Center) & IB::Pressed)
            row_to_remove = row;
        kui::tooltip(ctx, "Remove Mapping", {}, false, false);
        kui::pop_id(ctx);
        kui::pop_layout(ctx);
        kui::pop_id(ctx);
        last_item = handle;
        kui::reorderable_item(ctx, handle);
        kui::layout_row(ctx, {Unit(0)}, {Unit(spacing_y)}, true);
        kui::layout_next(ctx);
    }
    ctx->last_rect = last_item;
    kui_reorderable::move_element(ctx, render->rows);  // pops the list's id
    if (row_to_remove) nodes::node_render_remove_row(render, row_to_remove);

    // This frame's curves, one for each pair of lines (or cells) however
    // many channels link them; a link the drag would replace in Error.
    std::vector<std::pair<kui::Rect, kui::Rect>> drawn_pairs;
    for (const auto& row : render->rows) {
        for (const nodes::Node_Render_Channel& c : row->src.channels) {
            const kui::Rect* from = rect_of(&c);
            if (!from) continue;
            for (const nodes::Node_Render_Channel* d : c.links) {
                const kui::Rect* to = rect_of(d);
                if (!to) continue;
                if (std::any_of(drawn_pairs.begin(), drawn_pairs.end(),
                                [&](const auto& p) { return same_rect(p.first, *from) && same_rect(p.second, *to); }))
                    continue;
                drawn_pairs.push_back({*from, *to});
                const bool replaced =
                    (state->drag_channel && !state->drag_from_source && d == state->drag_channel && hover_target) ||
                    (state->drag_channel && state->drag_from_source && d == hover_target);
                add_link(ctx, &state->links, *from, *to, replaced ? st.color(Color_Id::Error) : kui_renderer::Color{});
            }
        }
    }
    if (state->drag_channel && ctx->io.mouse_down == 1) {
        const kui::Rect* held = rect_of(state->drag_channel);
        const kui::Rect dragged = held ? *held : kui::Rect{};
        const kui::Rect* target = hover_target ? rect_of(hover_target) : nullptr;
        const kui::Rect free = target ? *target : kui::Rect{ctx->io.mouse_pos[0], ctx->io.mouse_pos[1], 1, 1};
        const kui_renderer::Color color = st.color(target ? Color_Id::Success : Color_Id::Accent);
        if (state->drag_from_source)
            add_link(ctx, &state->links, dragged, free, color);
        else
            add_link(ctx, &state->links, free, dragged, color);
    }

    kui::layout_row(ctx, {Unit(14), Unit(180)}, {Unit(Size_Id::Height)}, true);
    kui::layout_next(ctx);
    if (kui::dropdown_button(ctx, "Add Render Pass", "add_static", true, WF::Clickable) & IB::Pressed)
        kui::toggle_popup(ctx, "#add_capture_menu");
    cs::Capture_Type added{};
    if (capture_type_dropdown_menu(ctx, "#add_capture_menu", &added)) nodes::node_render_add_row(render, added, false);
    kui::layout_row(ctx, {Unit(0)}, {Unit(spacing_y)}, true);
    kui::layout_next(ctx);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    if (ctx->io.mouse_down != 1) state->drag_channel = nullptr;
    kui::pop_id(ctx);
    kui::pop_layout(ctx);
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
        if (kui::button(ctx, "##remove_column", "subtract", f) & IB::Pressed) cr[0] = double(cols - 1);
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Remove Column", {}, false, false);
        kui::pop_clip_rect(ctx);
    } else {
        if (kui::button(ctx, "##add_column", "add_button", f) & IB::Pressed) cr[0] = double(cols + 1);
        if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Add Column", {}, false, false);
    }
    kui::layout_row(ctx, {Unit(-b.w)}, {Unit(Size_Id::Height)}, true);
    if (rows > 1) {
        kui::layout_split_columns(ctx, 2);
        if (kui::button(ctx, "##remove_row", "subtract", f) & IB::Pressed) cr[1] = double(rows - 1);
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
