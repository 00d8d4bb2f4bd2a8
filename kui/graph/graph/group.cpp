// Comment groups in the graph area: the coloured frame, the header button
// with the comment (the group's handle for clicks, selection and menus) and
// the resize handles.
#include "kui/draw.h"
#include "kui/graph/graph/graph_internal.h"
#include "kui/widgets.h"

namespace kui_graph_graph {

namespace {

constexpr kui_renderer::Color GROUP_PALETTE[9] = {
    {34, 44, 99, 255}, {53, 37, 93, 255}, {106, 31, 55, 255}, {74, 46, 37, 255}, {76, 57, 25, 255},
    {70, 65, 20, 255}, {31, 71, 32, 255}, {24, 67, 63, 255},  {16, 52, 56, 255},
};

}  // namespace

kui_renderer::Color group_color(const kui::Context* ctx, int64_t color_idx) {
    if (color_idx >= 1 && color_idx <= 9) return GROUP_PALETTE[color_idx - 1];
    return ctx->style.color(Color_Id::Group_Header);
}

void graph_groups(kui::Context* ctx, Graph_State* s) {
    s->hovered_commented_group = nullptr;
    s->clicked_group = nullptr;
    kui::Style& st = ctx->style;
    for (graph::Group* group : s->graph->groups) {
        const auto it = s->rect_cache.find(group);
        if (it == s->rect_cache.end()) continue;
        const Rect r = it->second;
        const kui_renderer::Color c = group_color(ctx, group->color_idx);
        kui::push_id_ptr(ctx, group);
        kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Bold));
        kui::push_color(ctx, Color_Id::Widget, c);
        kui::push_clip_rect(ctx, r, true, WF::Square_Corners);
        const Rect header{r.x, r.y, r.w, st.size(Size_Id::Height)};
        kui::layout_push_rect(ctx, header);
        const kui::Interaction in = kui::button(ctx, group->comment + "###group_header", "", WF::Square_Corners);
        const kui::Id header_id = ctx->last_id;
        ctx->last_rect = header;
        kui_selection::update_item_in_graph(ctx, &s->selection, item_of(group), header);
        if (ctx->active_id == header_id && ctx->io.mouse_pressed == kui::bit(kui::Mouse_Button::Left))
            s->drag_clicked = true;
        const bool active = ctx->active_id == header_id;
        if ((in & kui::Interaction_Bit::Right_Clicked) || (active && ctx->io.mouse_pressed != 0)) {
            s->menu_group = group;
            s->clicked_group = group;
        }
        if (active && ctx->io.mouse_pressed == kui::bit(kui::Mouse_Button::Left) && ctx->io.click_count == 2) {
            s->edit_group_comment = true;
            ctx->io.mouse_pressed = 0;
        }
        kui_renderer::Color fill = c;
        fill.a = uint8_t(c.a * 0.1);
        kui::draw_rect(ctx, r, fill);
        const bool selected = kui_selection::is_selected(&s->selection, item_of(group));
        kui::draw_rect_rounded_outline(ctx, r, selected ? st.color(Color_Id::Accent) : c,
                                       st.size(Size_Id::Corner_Radius2), kui_renderer::All_Corners);
        if (ctx->hover_id == header_id && !group->comment.empty() && ctx->active_id == 0)
            s->hovered_commented_group = group;
        kui::pop_clip_rect(ctx);
        kui::pop_color(ctx);
        kui::pop_font(ctx);
        resize_handles(ctx, s, r, &group->pos, &group->size);
        kui::pop_id(ctx);
    }
}

}  // namespace kui_graph_graph
