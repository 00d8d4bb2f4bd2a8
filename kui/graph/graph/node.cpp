// Nodes in the graph area: their rectangles and their pins' (the rect
// cache), the body with the kind icon, the title or the rename box, the
// current-node or enable toggle, the pins, the outline, the header tooltip
// and the kind colours.
#include <algorithm>
#include <cmath>

#include "graph/parameter.h"
#include "graph/queries.h"
#include "kui/draw.h"
#include "kui/graph/graph/graph_internal.h"
#include "kui/labels.h"
#include "kui/search.h"
#include "kui/shortcuts.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_graph {

namespace {

const kui::Mouse_Buttons LEFT = kui::bit(kui::Mouse_Button::Left);
const kui::Mouse_Buttons RIGHT = kui::bit(kui::Mouse_Button::Right);

std::string_view input_label(graph::Node* node, graph::Input_Pin* pin) {
    const graph::Pin_Info_Base* info = pin->base.info;
    if (!info) return {};
    if (info->param_idx != 0) {
        const std::string_view l = graph::get_parameter_label(node, info->param_idx - 1);
        if (!l.empty()) return l;
    }
    return info->label;
}

std::string_view output_label(graph::Output_Pin* pin) {
    return pin->base.info ? pin->base.info->label : std::string_view();
}

int32_t label_width(kui::Context* ctx, std::string_view text) {
    return text.empty() ? 0 : kui::text_width(text, ctx->style.font(Font_Id::Font_Small));
}

// Title width: the node width less the header toggle.
int32_t title_width(const Graph_State* s, const graph::Node* node, int32_t w, int32_t h) {
    return node_has_header_toggle(s, node) ? w - h : w;
}

void pin_logic(kui::Context* ctx, Graph_State* s, graph::Node* node, graph::Pin* pin, bool output, int32_t node_w,
               int32_t title_w) {
    const kui::Style& st = ctx->style;
    const auto it = s->rect_cache.find(pin);
    if (it == s->rect_cache.end()) return;
    const Rect r = it->second;
    const int32_t h = r.h;
    const kui::Id id = kui::push_id_ptr(ctx, pin);
    kui::pop_id(ctx);
    const kui::Interaction in = kui::widget_interaction(ctx, id, r, 0);
    kui_renderer::Color color =
        st.color(ctx->hover_id == id || ctx->active_id == id ? Color_Id::Text : Color_Id::Text_Dim);
    const bool pressed = pressed_this_frame(ctx, id);
    if (pressed && ctx->io.mouse_pressed == LEFT) kui_selection::click_item(ctx, &s->selection, item_of(node));
    const bool dragging_other = output ? s->link_drag_input != nullptr : s->link_drag_output != nullptr;
    if (dragging_other && mouse_in_graph(ctx, r)) {
        if (output)
            s->link_target_output = graph::as_output(pin);
        else
            s->link_target_input = graph::as_input(pin);
        color = st.color(Color_Id::Text);
    }
    if (pin->info && !pin->info->description.empty() && ctx->hover_id == id)
        s->pending_tooltip = {id, r, std::string(pin->info->description), "node_graph", nullptr, false};
    if (pressed && (ctx->io.mouse_pressed & (LEFT | RIGHT))) {
        s->menu_pin = pin;
        (output ? s->output_pin_clicked : s->input_pin_clicked) = true;
    }
    if (pressed) {
        if (output)
            s->link_drag_output = graph::as_output(pin);
        else
            s->link_drag_input = graph::as_input(pin);
        s->pin_pressed = true;
    }
    if (pressed && ctx->io.mouse_pressed == LEFT && ctx->io.click_count == 2) {
        if (output)
            graph::unlink_pin(graph::Any_Pin_Ptr(graph::as_output(pin)));
        else
            graph::unlink_pin(graph::Any_Pin_Ptr(graph::as_input(pin)));
    }
    if (s->link_drag_input || s->link_drag_output) {
        const graph::Any_Pin_Ptr any =
            output ? graph::Any_Pin_Ptr(graph::as_output(pin)) : graph::Any_Pin_Ptr(graph::as_input(pin));
        const Color_Id target = is_invalid_link_target(s, any) ? Color_Id::Dimmer : Color_Id::Text;
        color = mix(st.color(target), color, s->press_fade);
    }
    const Rect icon = output ? Rect{r.x + r.w - h, r.y, h, h} : Rect{r.x, r.y, h, h};
    kui::draw_icon_named(ctx, icon, "pin", color);
    std::string_view label = output ? output_label(graph::as_output(pin)) : input_label(node, graph::as_input(pin));
    if (label.empty()) return;
    kui::push_size(ctx, Size_Id::Padding_X, kui::Unit(0));
    const auto nit = s->rect_cache.find(node);
    const Rect nr = nit == s->rect_cache.end() ? r : nit->second;
    if (output)
        kui::draw_text_in_rect(ctx, {nr.x, r.y, node_w - h, h}, label, color, Font_Id::Font_Small_Bold,
                               WF::Align_Right);
    else
        kui::draw_text_in_rect(ctx, {r.x + h, r.y, title_w - h, h}, label, color, Font_Id::Font_Small_Bold, 0);
    kui::pop_size(ctx);
    (void)in;
}

constexpr std::string_view Enable_Toggle_Tooltip =
    "Enables or disables the node; while disabled the node will act as if it does not exist. If this node is "
    "shift-clicked all other nodes of this type will be disabled.";
constexpr std::string_view Enable_Toggle_Rules =
    "Shift+Click: this node stays on and every other node of its type is switched off, or all of them on when one "
    "of them is off. Ctrl+Click: every selected node takes this node's new state.";

// The enable toggle's hint: its tooltip, then the pending record's icon
// beside its text, the modifier rules.
void draw_enable_toggle_hint(kui::Context* ctx, Graph_State* s) {
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {kui::Unit(200)}, {}, true);
    kui::begin_layout_in_next_rect(ctx, kui::Unit(0), kui::Unit(0));
    kui::layout_row(ctx, {kui::Unit(200)}, {kui::Unit(1)}, true);
    kui::text_wrapped(ctx, Enable_Toggle_Tooltip, Font_Id::Font);
    kui::pop_layout(ctx);
    kui::layout_row(ctx, {kui::Unit(16), kui::Unit(184)}, {}, true);
    kui::draw_icon_named(ctx, kui::layout_next(ctx), s->pending_tooltip.icon, st.color(Color_Id::Text_Dim));
    kui::begin_layout_in_next_rect(ctx, kui::Unit(0), kui::Unit(0));
    kui::layout_row(ctx, {kui::Unit(184)}, {kui::Unit(1)}, true);
    kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Dim));
    kui::text_wrapped(ctx, s->pending_tooltip.text, Font_Id::Font);
    kui::pop_color(ctx);
    kui::pop_layout(ctx);
}

void enable_toggle_clicked(kui::Context* ctx, Graph_State* s, graph::Node* node) {
    const kui::Modifiers m = ctx->io.modifiers;
    if (m == kui::bit(kui::Modifier_Key::Shift)) {
        bool other_off = false;
        for (graph::Node* n : s->graph->nodes)
            if (n != node && n->info == node->info && !n->on) other_off = true;
        for (graph::Node* n : s->graph->nodes)
            if (n->info == node->info) n->on = other_off || n == node;
        node->on = true;
    } else if (m == kui::bit(kui::Modifier_Key::Ctrl)) {
        for (graph::Node* n : selected_nodes(s))
            if (n->info && n->info->toggleable) n->on = node->on;
    }
}

}  // namespace

std::string_view node_title(const graph::Node* node) {
    if (!node->label.empty() || !node->info) return node->label;
    return node->info->label;
}

bool node_has_header_toggle(const Graph_State* s, const graph::Node* node) {
    if (!node->info) return false;
    if (node->info->toggleable) return true;
    return s->settings && s->settings->current_nodes.count(node->info->type) != 0;
}

std::string node_icon(const Graph_State* s, graph::Node* node) {
    if (node->disabled) return "attention_small";
    return kind_icon(s->settings ? s->settings->ui_nodes : nullptr, node);
}

std::string kind_icon(const Node_Kind_Registry* r, graph::Node* node, bool small_kind_icon) {
    if (!r || !node) return {};
    if (r->node_icon) {
        const std::string_view name = r->node_icon(r->data, node);
        if (!name.empty()) return std::string(name) + "_small";
    }
    if (node->info) {
        const auto it = r->kind_icons.find(node->info->type);
        if (it != r->kind_icons.end()) return std::string(it->second) + (small_kind_icon ? "_small" : "");
    }
    return {};
}

kui_renderer::Color node_color(const kui::Context* ctx, const Node_Kind_Registry* registry, const graph::Node* node) {
    if (registry && node && node->info) {
        const auto it = registry->kind_colors.find(node->info->type);
        if (it != registry->kind_colors.end()) return ctx->style.color(it->second);
    }
    return ctx->style.color(Color_Id::Text);
}

void update_rects_cache(kui::Context* ctx, Graph_State* s, graph::Context* g) {
    s->rect_cache.clear();
    const kui::Style& st = ctx->style;
    const int32_t H = st.size(Size_Id::Height), PX = st.size(Size_Id::Padding_X), PY = st.size(Size_Id::Padding_Y);
    const int32_t w_min = st.size(Size_Id::Node_Width);
    for (graph::Node* node : g->nodes) {
        const size_t rows = std::max(node->inputs.size(), node->outputs.size());
        std::vector<int32_t> in_w(rows, 0), out_w(rows, 0);
        for (size_t i = 0; i < node->inputs.size(); i++) in_w[i] = label_width(ctx, input_label(node, node->inputs[i]));
        for (size_t i = 0; i < node->outputs.size(); i++) out_w[i] = label_width(ctx, output_label(node->outputs[i]));
        int32_t w = w_min;
        int32_t title = label_width(ctx, node_title(node)) + H + 2 * PX;
        if (node_has_header_toggle(s, node)) title += PX + H;
        w = std::max(w, title);
        for (size_t i = 0; i < rows; i++) w = std::max(w, 3 * H + in_w[i] + out_w[i]);
        const int32_t x = s->origin[0] + int32_t(std::trunc(node->pos[0] * s->view_scale));
        const int32_t y = s->origin[1] + int32_t(std::trunc(node->pos[1] * s->view_scale));
        const int32_t h = H * int32_t(rows + 1) + PY + PY / 2;
        s->rect_cache[node] = {x, y, w, h};
        for (size_t i = 0; i < node->inputs.size(); i++)
            s->rect_cache[node->inputs[i]] = {x, y + H + PY + int32_t(i) * H, H + in_w[i], H};
        for (size_t i = 0; i < node->outputs.size(); i++)
            s->rect_cache[node->outputs[i]] = {x + w - (H + out_w[i]), y + H + PY + int32_t(i) * H, H + out_w[i], H};
    }
    for (graph::Group* group : g->groups) store_from_position_and_size(s, group, group->pos, group->size);
    for (graph::Note* note : g->notes) store_from_position_and_size(s, note, note->pos, note->size);
}

void graph_node(kui::Context* ctx, Graph_State* s, graph::Node* node) {
    const auto it = s->rect_cache.find(node);
    if (it == s->rect_cache.end()) return;
    const Rect r = it->second;
    kui::Style& st = ctx->style;
    const int32_t H = st.size(Size_Id::Height);
    const kui::Id id = kui::push_id_ptr(ctx, node);
    kui::widget_interaction(ctx, id, r, 0);
    if (ctx->hover_id == id) s->hovered_node = node;
    const kui::Id hover_before = ctx->hover_id;
    const Rect* clip = kui::current_clip(ctx);
    const bool visible =
        !clip || (r.x < clip->x + clip->w && clip->x < r.x + r.w && r.y < clip->y + clip->h && clip->y < r.y + r.h);
    const bool has_toggle = node_has_header_toggle(s, node);
    const int32_t A = title_width(s, node, r.w, H);
    if (visible) {
        const bool dim = node->disabled || !node->on;
        if (dim) {
            kui::push_color(ctx, Color_Id::Node_Background, st.color(Color_Id::Disabled_Node_Background));
            kui::push_color(ctx, Color_Id::Text_Dim, st.color(Color_Id::Dimmer));
            kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Dimmer));
            kui::push_color(ctx, Color_Id::Icon1, st.color(Color_Id::Dimmer));
        }
        kui::draw_rect_rounded(ctx, r, st.color(Color_Id::Node_Background), st.size(Size_Id::Corner_Radius2),
                               kui_renderer::All_Corners);
        const std::string icon = node_icon(s, node);
        const Rect icon_rect{r.x, r.y, H, H};
        const kui_renderer::Color kind_color = node_color(ctx, s->settings->ui_nodes, node);
        const bool renaming = s->rename_node == node;
        if (node->disabled)
            kui::draw_icon(ctx, 0, icon_rect, icon, 0);
        else if (!icon.empty())
            kui::draw_icon_named(ctx, icon_rect, icon, kind_color);
        if (renaming) {
            const int32_t p = scaled_px(s, 4);
            kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small_Bold));
            const kui::Id box = kui::get_id_ptr(ctx, &node->label);
            kui::textbox_raw(ctx, box, {r.x + H, r.y + p, r.w - H - p, H - 2 * p}, &node->label,
                             node->info ? node->info->label : std::string_view(), 0);
            kui::pop_font(ctx);
            if (s->focus_rename) {
                ctx->active_id = box;
                ctx->updated_active = true;
                s->focus_rename = false;
            } else if (ctx->active_id != box) {
                s->rename_node = nullptr;
            }
        } else {
            if (!node->on) {
                kui_renderer::Color cover = st.color(Color_Id::Node_Background);
                cover.a = uint8_t(cover.a * 0.8);
                kui::push_clip_rect(ctx, r, true, WF::Square_Corners);
                kui::draw_rect(ctx, icon_rect, cover);
                kui::pop_clip_rect(ctx);
            }
            kui_renderer::Color title_color = st.color(node->on ? Color_Id::Text : Color_Id::Text_Dim);
            if (s->link_drag_input || s->link_drag_output)
                title_color = mix(st.color(Color_Id::Text_Dim), title_color, s->press_fade);
            kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small_Bold));
            kui::push_font(ctx, Font_Id::Font_Bold, st.font(Font_Id::Font_Small_Bold));
            kui::push_color(ctx, Color_Id::Text, title_color);
            kui::push_size(ctx, Size_Id::Padding_X, kui::Unit(0));
            const std::string_view title = node_title(node);
            const kui::Search_Match_Result m = kui::search_match(title, s->search_text, base::heap_allocator());
            kui::draw_text_highlighted(ctx, {r.x + H, r.y, A - H, H}, title, m.ranges, 0);
            kui::pop_size(ctx);
            kui::pop_color(ctx);
            kui::pop_font(ctx);
            kui::pop_font(ctx);
            const Rect header{r.x, r.y, A, H};
            if (node->info && !node->info->description.empty() && mouse_in_graph(ctx, header)) {
                s->tooltip_node = node;
                if (ctx->hover_id == id) s->pending_tooltip = {id, header, {}, {}, &draw_node_description, false};
            }
            if (has_toggle) {
                const Rect tr{r.x + r.w - H, r.y, H, H};
                kui::layout_push_rect(ctx, tr);
                const auto current = s->settings->current_nodes.find(node->info->type);
                if (current != s->settings->current_nodes.end()) {
                    bool on = current->second == node;
                    const bool was = on;
                    const kui::Interaction in =
                        kui::toggle_button(ctx, "##toggle_current", &on, "camera_view_off", "camera_view_on", 0);
                    kui::tooltip(ctx,
                                 "Toggles whether this is the current node of this type to be displayed in the "
                                 "preview or export",
                                 "", false, false);
                    if (in & IB::Pressed) {
                        s->settings->request = {};
                        s->settings->request.kind = Request_Kind::Set_Current_Node;
                        s->settings->request.node_type = node->info->type;
                        s->settings->request.node = was ? nullptr : node;
                    }
                } else {
                    const kui::Interaction in =
                        kui::toggle_button(ctx, "##toggle_enable", &node->on, "node_off", "node_on", 0);
                    // The hint, shown once the editor has drawn the nodes (above them):
                    // the toggle's tooltip and, beside the info icon, its modifier rules.
                    if (ctx->hover_id == ctx->last_id)
                        s->pending_tooltip = {
                            ctx->last_id, tr, std::string(Enable_Toggle_Rules), "info_small", &draw_enable_toggle_hint,
                            false};
                    if (in & IB::Pressed) enable_toggle_clicked(ctx, s, node);
                }
            }
            if (ctx->active_id == id && ctx->io.mouse_pressed == LEFT && ctx->io.click_count == 2 &&
                mouse_in_graph(ctx, header))
                kui::perform_shortcut(ctx, "rename");
        }
        const int32_t node_w = r.w;
        kui::push_size(ctx, Size_Id::Padding_X, kui::Unit(0));
        for (graph::Output_Pin* p : node->outputs) pin_logic(ctx, s, node, &p->base, true, node_w, A);
        for (graph::Input_Pin* p : node->inputs) pin_logic(ctx, s, node, &p->base, false, node_w, A);
        kui::pop_size(ctx);
        if (dim) {
            for (int i = 0; i < 4; i++) kui::pop_color(ctx);
        }
        if (node->disabled) ctx->hover_id = hover_before;
    }
    // The node as a selection item (also when it is off-screen).
    ctx->last_id = id;
    ctx->last_rect = r;
    kui_selection::update_item_in_graph(ctx, &s->selection, item_of(node), r);
    if (ctx->active_id == id && ctx->io.mouse_pressed == LEFT && !s->pin_pressed) s->drag_clicked = true;
    if (visible) {
        kui_renderer::Color outline;
        if (is_selected(s, node))
            outline = st.color(Color_Id::Accent);
        else if (node->disabled)
            outline = st.color(Color_Id::Error);
        else if (ctx->hover_id == id)
            outline = mix(st.color(Color_Id::Background), st.color(Color_Id::Accent), 0.7);
        else
            outline = st.color(Color_Id::Background);
        kui::draw_rect_rounded_outline(ctx, r, outline, st.size(Size_Id::Corner_Radius2), kui_renderer::All_Corners);
    }
    const kui::Mouse_Buttons pressed = ctx->io.mouse_pressed;
    if (ctx->active_id == id && (pressed == LEFT || pressed == RIGHT) && !s->pin_pressed)
        node->z_index = ++s->graph->top_z_index;
    kui::pop_id(ctx);
}

void draw_node_description(kui::Context* ctx, Graph_State* s) {
    graph::Node* node = s->tooltip_node;
    if (!node || !node->info) return;
    const kui::Style& st = ctx->style;
    kui::push_size(ctx, Size_Id::Spacing_Y, kui::Unit(0));
    kui::layout_row(ctx, {kui::Unit(24), kui::Unit(170)}, {}, true);
    kui::draw_icon_named(ctx, kui::layout_next(ctx), node_icon(s, node), node_color(ctx, s->settings->ui_nodes, node));
    kui::begin_layout_in_next_rect(ctx, kui::Unit(0), kui::Unit(0));
    kui::layout_row(ctx, {kui::Unit(170)}, {kui::Unit(1)}, true);
    kui::text_wrapped(ctx, node->disabled ? std::string_view("Disabled Node") : node->info->label, Font_Id::Font_Bold);
    kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Dim));
    if (node->disabled) {
        const std::string_view notice =
            "This node has been disabled as it exceeds the maximum number of instances allowed for this node type.";
        graph::Context* root = s->graph->registry && s->graph->registry->get_root_graph_context
                                   ? s->graph->registry->get_root_graph_context()
                                   : s->graph;
        const int64_t count = graph::count_nodes_of_type(root ? root : s->graph, node->info->type);
        if (count < node->info->max_instances || node->info->max_instances == 1)
            kui::text_wrapped(ctx,
                              std::string(notice) + " " +
                                  "The node can be enabled by right clicking it and selecting the \"Enable\" option",
                              Font_Id::Font);
        else
            kui::text_wrapped(ctx, notice, Font_Id::Font);
    } else {
        kui::text_wrapped(ctx, node->info->description, Font_Id::Font);
    }
    kui::pop_color(ctx);
    kui::pop_layout(ctx);
    kui::pop_size(ctx);
}

}  // namespace kui_graph_graph
