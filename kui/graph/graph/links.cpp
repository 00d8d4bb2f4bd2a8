// Links between pins: the link rules, the curves of every link with the
// hover test, the link being dragged out of a pin with its target and its
// refusal, and the dangling link of a dropped-link menu.
#include <algorithm>

#include "graph/queries.h"
#include <cmath>

#include "kui/draw.h"
#include "kui/graph/graph/graph_internal.h"

namespace kui_graph_graph {

using kui::Point;

namespace {

bool contains(const std::vector<graph::Pin*>& links, const graph::Pin* p) {
    return std::find(links.begin(), links.end(), p) != links.end();
}

bool allows(std::span<const graph::Type_Id> types, graph::Type_Id type) {
    return types.empty() || std::find(types.begin(), types.end(), type) != types.end();
}

bool pin_has_resolved_link(graph::Pin* input) {
    for (graph::Pin* l : input->raw_links)
        if (graph::resolve_pin_passthrough(l, false)) return true;
    return false;
}

Point output_anchor(const Rect& r) { return {r.x + r.w, r.y + r.h / 2}; }
Point input_anchor(const Rect& r) { return {r.x, r.y + r.h / 2}; }

const Rect* cached(const Graph_State* s, const void* item) {
    const auto it = s->rect_cache.find(item);
    return it == s->rect_cache.end() ? nullptr : &it->second;
}

// The distance from the mouse to the link's curve, in whole pixels.
int64_t curve_distance(kui::Context* ctx, Point p0, Point p1) {
    const auto c = kui::link_curve_control_points(ctx, p0, p1);
    const float mx = float(ctx->io.mouse_pos[0]), my = float(ctx->io.mouse_pos[1]);
    float best = -1;
    float px = float(p0[0]), py = float(p0[1]);
    for (int k = 1; k <= 32; k++) {
        const float u = float(k) / 32.0f, v = 1 - u;
        const float a = v * v * v, b = 3 * v * v * u, cc = 3 * v * u * u, d = u * u * u;
        const float x = a * p0[0] + b * c[0][0] + cc * c[1][0] + d * p1[0];
        const float y = a * p0[1] + b * c[0][1] + cc * c[1][1] + d * p1[1];
        const float sx = x - px, sy = y - py;
        const float len2 = sx * sx + sy * sy;
        float t = len2 > 0 ? ((mx - px) * sx + (my - py) * sy) / len2 : 0;
        t = std::clamp(t, 0.0f, 1.0f);
        const float nx = px + t * sx - mx, ny = py + t * sy - my;
        const float dist = std::sqrt(nx * nx + ny * ny);
        if (best < 0 || dist < best) best = dist;
        px = x, py = y;
    }
    return int64_t(std::trunc(best));
}

bool background_hovered(kui::Context* ctx) {
    const Rect* clip = kui::current_clip(ctx);
    return kui::current_window(ctx) == ctx->hover_window && (!clip || kui::point_in_rect(ctx->io.mouse_pos, *clip)) &&
           ctx->hover_id == 0 && (ctx->io.mouse_down == 0 || ctx->io.mouse_pressed != 0);
}

void show_refusal(Graph_State* s, kui::Context* ctx, const Rect& at, std::string_view text) {
    s->pending_tooltip = {ctx->hover_id, at, std::string(text), "attention_small", nullptr, true};
}

}  // namespace

bool pin_reaches(graph::Pin* output, graph::Pin* input) {
    for (graph::Pin* l : output->raw_links) {
        if (l == input) return true;
        if (!l->parent) continue;
        for (graph::Output_Pin* o : l->parent->outputs)
            if (pin_reaches(&o->base, input)) return true;
    }
    return false;
}

bool node_reaches(graph::Node* a, graph::Node* b) {
    if (a == b) return true;
    for (graph::Output_Pin* o : a->outputs)
        for (graph::Pin* l : o->base.raw_links)
            if (l->parent && node_reaches(l->parent, b)) return true;
    return false;
}

bool validate_link(std::string* message, graph::Registry* registry, graph::Pin* output, graph::Pin* input,
                   bool allow_replace) {
    const auto refuse = [&](std::string_view text) {
        if (message) *message = std::string(text);
        return false;
    };
    if (message) message->clear();
    if (!output || !input) return refuse("Connection already exists");
    if (contains(output->raw_links, input)) return refuse("Connection already exists");
    if (!allow_replace && pin_reaches(graph::resolve_pin_passthrough(output, true), input))
        return refuse("Effective connection already exists");
    graph::Pin* ro = graph::resolve_pin_passthrough(output, false);
    graph::Pin* ri = graph::resolve_pin_passthrough(input, false);
    if (!ro || !ri) return true;
    if (ro->parent == ri->parent) return refuse("Pins share the same parent");
    if (!allow_replace) {
        if (ri->info && ri->info->singleton && ri->raw_links.size() == 1)
            return refuse("Input can only have one connection");
        if (ro->info && ro->info->singleton && ro->raw_links.size() == 1)
            return refuse("Output can only have one connection");
    }
    const graph::Type_Id out_type = ro->parent && ro->parent->info ? ro->parent->info->type : nullptr;
    const graph::Type_Id in_type = ri->parent && ri->parent->info ? ri->parent->info->type : nullptr;
    if (ri->info && !allows(ri->info->compatible_types, out_type)) return refuse("Node is not compatible with input pin");
    if (ro->info && !allows(ro->info->compatible_types, in_type)) return refuse("Output pin is not compatible with node");
    if (graph::is_singleton_pin(input)) {
        const std::vector<graph::Pin*> behind = graph::flatten_pin_links(ri->raw_links);
        if (!behind.empty() && (!allow_replace || !pin_has_resolved_link(input)))
            return refuse("Destination input can only have one connection");
        if (output->passthrough && graph::flatten_pin_links(output->passthrough->raw_links).size() > 1)
            return refuse("Destination input can only have one effective connection");
    }
    if (input->passthrough) {
        std::vector<graph::Pin*> concrete;
        graph::flatten_passthrough_pins(&concrete, input);
        for (graph::Pin* c : concrete)
            if (c != input && !validate_link(message, registry, output, c, allow_replace)) return false;
    }
    if (ri->parent && ro->parent && node_reaches(ri->parent, ro->parent))
        return refuse("Connection would result in a cycle");
    if (registry && registry->check_pin_compatibility) {
        const graph::Pin_Compatibility c = registry->check_pin_compatibility(graph::as_output(ro), graph::as_input(ri));
        if (!c.can_link) return refuse(c.reason);
    }
    return true;
}

bool is_invalid_link_target(const Graph_State* s, graph::Any_Pin_Ptr pin) {
    if (!pin.pin) return false;
    graph::Registry* registry = s->graph ? s->graph->registry : nullptr;
    if (s->link_drag_output) {
        if (pin.tag == 2) return true;
        return !validate_link(nullptr, registry, &s->link_drag_output->base, pin.pin, true);
    }
    if (s->link_drag_input) {
        if (pin.tag == 1) return true;
        return !validate_link(nullptr, registry, pin.pin, &s->link_drag_input->base, true);
    }
    return false;
}

void graph_links(kui::Context* ctx, Graph_State* s, std::span<graph::Node* const> sorted) {
    const kui::Style& st = ctx->style;
    const double thickness = s->view_scale;
    const bool hover_test = background_hovered(ctx);
    const int64_t threshold = scaled_px(s, 6);
    Link_Ref nearest;
    int64_t nearest_d = -1;
    for (graph::Node* node : sorted) {
        for (graph::Output_Pin* out : node->outputs) {
            const Rect* orect = cached(s, out);
            if (!orect) continue;
            for (graph::Pin* in : out->base.raw_links) {
                const Rect* irect = cached(s, in);
                if (!irect) continue;
                Color_Id color = Color_Id::Text_Dim;
                if ((s->replaced_output && out == s->replaced_output && out->base.info && out->base.info->singleton) ||
                    (s->replaced_input && in == &s->replaced_input->base && in->info && in->info->singleton))
                    color = Color_Id::Error;
                const Link_Ref link{&out->base, in};
                if (link == s->hovered_link) color = Color_Id::Text;
                const Point p0 = output_anchor(*orect), p1 = input_anchor(*irect);
                kui_renderer::add_bezier_curve(ctx, p0, p1, st.color(color), thickness);
                if (!hover_test) continue;
                const int64_t d = curve_distance(ctx, p0, p1);
                if (d < threshold && (nearest_d < 0 || d < nearest_d)) nearest = link, nearest_d = d;
            }
        }
    }
    s->hovered_link = nearest;
    s->replaced_output = nullptr;
    s->replaced_input = nullptr;
    graph::Registry* registry = s->graph->registry;
    const kui::Mouse_Buttons left = kui::bit(kui::Mouse_Button::Left);
    std::string message;

    if (graph::Input_Pin* dragged = s->link_drag_input) {
        const Rect* drect = cached(s, dragged);
        s->replaced_input = dragged;
        Color_Id color = Color_Id::Accent;
        Point end{ctx->io.mouse_pos[0] + 1, ctx->io.mouse_pos[1]};
        bool refused = false;
        if (graph::Output_Pin* target = s->link_target_output) {
            const Rect* trect = cached(s, target);
            if (validate_link(&message, registry, &target->base, &dragged->base, true)) {
                s->replaced_output = target;
                color = Color_Id::Success;
                if (trect) end = output_anchor(*trect);
                if (ctx->io.mouse_released == left) graph::link_pin(target, dragged);
            } else {
                color = Color_Id::Error;
                refused = true;
                if (trect) show_refusal(s, ctx, *trect, message);
            }
        }
        if (!refused && dragged->base.info && dragged->base.info->singleton && !dragged->base.raw_links.empty() && drect)
            show_refusal(s, ctx, *drect, "The existing connection will be replaced");
        if (drect) kui_renderer::add_bezier_curve(ctx, end, input_anchor(*drect), st.color(color), thickness);
    }
    if (graph::Output_Pin* dragged = s->link_drag_output) {
        const Rect* drect = cached(s, dragged);
        Color_Id color = Color_Id::Accent;
        Point end = ctx->io.mouse_pos;
        if (graph::Input_Pin* target = s->link_target_input) {
            const Rect* trect = cached(s, target);
            if (validate_link(&message, registry, &dragged->base, &target->base, true)) {
                s->replaced_output = dragged;
                s->replaced_input = target;
                color = Color_Id::Success;
                if (trect) end = input_anchor(*trect);
                if (target->base.info && target->base.info->singleton && !target->base.raw_links.empty() && trect)
                    show_refusal(s, ctx, *trect, "The existing connection will be replaced");
                if (ctx->io.mouse_released == left) graph::link_pin(dragged, target);
            } else {
                color = Color_Id::Error;
                if (trect) show_refusal(s, ctx, *trect, message);
            }
        }
        if (drect) kui_renderer::add_bezier_curve(ctx, output_anchor(*drect), end, st.color(color), thickness);
    }
    if (s->dropped_input_pin)
        if (const Rect* r = cached(s, s->dropped_input_pin))
            kui_renderer::add_bezier_curve(ctx, {s->drop_point[0] + 1, s->drop_point[1]}, input_anchor(*r),
                                           st.color(Color_Id::Text_Dim), thickness);
    if (s->dropped_output_pin)
        if (const Rect* r = cached(s, s->dropped_output_pin))
            kui_renderer::add_bezier_curve(ctx, output_anchor(*r), s->drop_point, st.color(Color_Id::Text_Dim),
                                           thickness);
}

void select_linked_nodes(Graph_State* s, int direction, graph::Node* node) {
    if (!node) {
        for (graph::Node* n : selected_nodes(s)) select_linked_nodes(s, direction, n);
        return;
    }
    // The node and all it reaches, once each, through sub-graph passthrough
    // pins, disabled nodes included.
    std::vector<graph::Node*> reached;
    graph::get_all_connected_graph_nodes_no_duplicate(
        node, direction == 1 ? graph::Direction::Upstream : graph::Direction::Downstream, &reached, true);
    for (graph::Node* n : reached) kui_selection::select(&s->selection, item_of(n));
}

}  // namespace kui_graph_graph
