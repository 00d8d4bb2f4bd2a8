// What the pointer does to the graph as a whole: files dropped on the graph
// or a node, the export progress bars, a link drag released over empty
// space, pressing, deleting and detaching links, opening the context menus,
// the status-bar hints and the minimap.
#include <algorithm>
#include <cmath>

#include "graph/queries.h"
#include "kui/draw.h"
#include "kui/graph/graph/graph_internal.h"
#include "kui/shortcuts.h"
#include "kui/windows.h"

namespace kui_graph_graph {

namespace {

const kui::Mouse_Buttons LEFT = kui::bit(kui::Mouse_Button::Left);
const kui::Mouse_Buttons RIGHT = kui::bit(kui::Mouse_Button::Right);

int32_t scaled_by(double s, double v) { return std::max(1, int32_t(std::round(v * s))); }

void open_popup(kui::Context* ctx, std::string_view name) { kui::open_popup_at_mouse(ctx, kui::get_id(ctx, name)); }

void remove_link(graph::Output_Pin* output, graph::Input_Pin* input) {
    const auto take = [](std::vector<graph::Pin*>& links, graph::Pin* p) {
        const auto it = std::find(links.begin(), links.end(), p);
        if (it == links.end()) return;
        *it = links.back();
        links.pop_back();
    };
    take(output->base.raw_links, &input->base);
    take(input->base.raw_links, &output->base);
}

bool link_alive(const graph::Context* g, const Link_Ref& link) {
    if (!link.output || !link.input) return false;
    const auto alive = [&](const graph::Pin* p) {
        return p->parent && std::find(g->nodes.begin(), g->nodes.end(), p->parent) != g->nodes.end();
    };
    if (!alive(link.output) || !alive(link.input)) return false;
    const auto& links = link.output->raw_links;
    return std::find(links.begin(), links.end(), link.input) != links.end();
}

graph::Context* root_graph(graph::Context* g) {
    graph::Context* root =
        g->registry && g->registry->get_root_graph_context ? g->registry->get_root_graph_context() : nullptr;
    return root ? root : g;
}

}  // namespace

void dropped_files_step(kui::Context* ctx, Graph_State* s) {
    kui::Io& io = ctx->io;
    if (io.dropped_files.empty() || !mouse_in_graph(ctx, s->area)) return;
    const std::string& path = io.dropped_files.back();
    graph::Context* g = s->graph;
    Graph_Request& request = s->settings->request;
    if (graph::Node* n = s->hovered_node) {
        if (!node_accepts_file(n->info, path)) return;
        request = {};
        request.kind = Request_Kind::Import_File;
        request.node_id = n->id;
        return;
    }
    graph::Node_Info_Base* kind = kind_for_file(g->registry, path);
    if (!kind) return;
    graph::Node* node = graph::new_node(g->registry, kind->type);
    if (!node) return;
    node->pos = {(io.mouse_pos[0] - s->origin[0]) / s->view_scale, (io.mouse_pos[1] - s->origin[1]) / s->view_scale};
    if (kind->max_instances != 0 && graph::count_nodes_of_type(root_graph(g), kind->type) + 1 > kind->max_instances)
        node->disabled = true;
    add_new_node(g, node);
    // The selection stays as it was: the frame's active-node sync must not
    // take the new node for a click.
    s->last_active_node_id = g->active_node_id;
    request = {};
    request.kind = Request_Kind::Import_File;
    request.node_id = node->id;
}

void export_progress_bars(kui::Context* ctx, Graph_State* s) {
    const kui::Style& st = ctx->style;
    const int32_t t = scaled_by(st.scale, 4);
    for (graph::Node* n : s->graph->nodes) {
        if (n->export_progress == 0 || n->export_progress == 1) continue;
        const auto it = s->rect_cache.find(n);
        if (it == s->rect_cache.end()) continue;
        const Rect R = it->second;
        kui_renderer::Color back = st.color(Color_Id::Text);
        back.a = uint8_t(back.a * 0.2);
        const int32_t radius = st.size(Size_Id::Corner_Radius);
        kui::draw_rect_rounded(ctx, {R.x, R.y - 2 * t, R.w, t}, back, radius, kui_renderer::All_Corners);
        const double p = std::clamp(n->export_progress, 0.0, 1.0);
        kui::draw_rect_rounded(ctx, {R.x, R.y - 2 * t, int32_t(std::trunc(p * R.w)), t}, st.color(Color_Id::Success),
                               radius, kui_renderer::All_Corners);
    }
}

void link_drag_ended_over_space(kui::Context* ctx, Graph_State* s) {
    kui::Io& io = ctx->io;
    if (io.mouse_released == LEFT && ctx->hover_id == 0) {
        if (s->link_drag_input) {
            s->dropped_input_pin = s->link_drag_input;
            s->drop_point = io.mouse_pos;
            open_popup(ctx, "#dropped_input_pin_menu");
        }
        if (s->link_drag_output) {
            s->dropped_output_pin = s->link_drag_output;
            s->drop_point = io.mouse_pos;
            open_popup(ctx, "#dropped_output_pin_menu");
        }
    }
    if (io.mouse_down != LEFT) {
        s->link_drag_output = nullptr;
        s->link_drag_input = nullptr;
    }
}

void link_press_and_detach(kui::Context* ctx, Graph_State* s) {
    kui::Io& io = ctx->io;
    graph::Context* g = s->graph;
    const Link_Ref hovered = s->hovered_link;
    if (ctx->active_id == 0 && link_alive(g, hovered) && io.mouse_pressed == LEFT && mouse_in_graph(ctx, s->area)) {
        if (io.click_count != 2) {
            s->grabbed_link = hovered;
            s->selection.marquee_active = false;
        } else {
            remove_link(graph::as_output(hovered.output), graph::as_input(hovered.input));
            s->hovered_link = {};
        }
    }
    if (io.mouse_down == LEFT && !(io.mouse_released & LEFT) && s->grabbed_link.output) {
        if (!link_alive(g, s->grabbed_link)) {
            s->grabbed_link = {};
            return;
        }
        const int32_t d = scaled_by(ctx->style.scale, 6);
        if (std::abs(io.mouse_pos[0] - io.mouse_pressed_pos[0]) > d ||
            std::abs(io.mouse_pos[1] - io.mouse_pressed_pos[1]) > d) {
            remove_link(graph::as_output(s->grabbed_link.output), graph::as_input(s->grabbed_link.input));
            s->link_drag_output = graph::as_output(s->grabbed_link.output);
            s->grabbed_link = {};
        }
    } else {
        s->grabbed_link = {};
    }
}

void choose_context_menu(kui::Context* ctx, Graph_State* s) {
    if (ctx->io.mouse_pressed != RIGHT || !mouse_in_graph(ctx, s->area)) return;
    if (s->clicked_group)
        s->menu_target = 1;
    else if (s->input_pin_clicked)
        s->menu_target = 2;
    else if (s->output_pin_clicked)
        s->menu_target = 3;
    else if (ctx->hover_id == 0)
        s->menu_target = 4;
    else
        s->menu_target = 5;
}

void open_context_menu(kui::Context* ctx, Graph_State* s) {
    const int target = s->menu_target;
    if (ctx->io.mouse_released != RIGHT) return;
    s->menu_target = 0;
    if (!mouse_in_graph(ctx, s->area) || s->placement_active || target == 0) return;
    switch (target) {
    case 1: open_popup(ctx, "#group_menu"); break;
    case 2: open_popup(ctx, "#input_pin_menu"); break;
    case 3: open_popup(ctx, "#output_pin_menu"); break;
    case 4:
        open_popup(ctx, "#empty_space_menu");
        reset_add_node_menu_state(s);
        s->drop_point = ctx->io.mouse_pos;
        break;
    default: open_popup(ctx, "#node_menu"); break;
    }
}

void status_bar_hints(kui::Context* ctx, Graph_State* s, kui::Panel* panel) {
    std::vector<kui_status_bar::Item>* bar = s->settings->status_bar;
    kui::Io& io = ctx->io;
    const bool over = mouse_in_graph(ctx, s->area);
    if (over && bar) {
        if (!s->placement_active) {
            kui_status_bar::add_item(bar, "Ctrl+Click", "Select Multiple");
            kui_status_bar::add_item(bar, "MouseWheel", "Zoom In/Out");
            kui_status_bar::add_item(bar, "MiddleClick", "Pan");
            kui_status_bar::add_item(bar, "RightClick", "Add Node");
        } else {
            kui_status_bar::add_item(bar, "MouseWheel", "Zoom In/Out");
            kui_status_bar::add_item(bar, "MiddleClick", "Pan");
            kui_status_bar::add_item(bar, "LeftClick(+Drag)",
                                     s->placement_kind == Placement_Kind::Note ? "Create Note" : "Create Group");
        }
    }
    if (kui::point_in_rect(io.mouse_pos, s->area) && io.mouse_pressed != 0 &&
        ctx->hover_window == kui::current_window(ctx))
        io.shortcuts.active_panel = panel;
    if (!bar || io.shortcuts.active_panel != panel || s->placement_active) return;
    const auto hint = [&](std::string_view command, std::string_view text) {
        for (const kui::Shortcut_Item& item : io.shortcuts.registered)
            if (item.command == command) {
                kui_status_bar::add_item(bar, kui::shortcut_label(item.key_stroke), text);
                return;
            }
    };
    hint("create-comment", "Create Comment");
    hint("create-note", "Create Note");
}

void minimap(kui::Context* ctx, Graph_State* s, kui::Panel* panel) {
    const Minimap_Settings* m = s->settings->minimap;
    if (!m || !m->show) return;
    kui::Style& st = ctx->style;
    const double S = st.scale;
    const auto scaled = [&](int64_t v) {
        return v <= 0 ? 0 : std::max<int32_t>(1, int32_t(std::round(double(v) * S)));
    };
    const double ms = m->scale > 0.1 ? m->scale : 0.1;
    const int32_t W = scaled(int64_t(std::trunc(192 * ms))), H = scaled(int64_t(std::trunc(112 * ms))), mg = scaled(16);
    const Rect A = s->area;
    int32_t x = 0, y = 0;
    using kui::Anchor;
    switch (m->location) {
    case Anchor::Left:
    case Anchor::Top_Left:
    case Anchor::Bottom_Left: x = A.x + mg; break;
    case Anchor::Right:
    case Anchor::Top_Right:
    case Anchor::Bottom_Right: x = A.x + A.w - mg - W; break;
    default: x = A.x + mg + (A.w - 2 * mg - W) / 2; break;
    }
    switch (m->location) {
    case Anchor::Top:
    case Anchor::Top_Left:
    case Anchor::Top_Right: y = A.y + mg; break;
    case Anchor::Bottom:
    case Anchor::Bottom_Left:
    case Anchor::Bottom_Right: y = A.y + A.h - mg - H; break;
    default: y = A.y + mg + (A.h - 2 * mg - H) / 2; break;
    }
    const Rect R{x, y, W, H};
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "#minimap-window"), 0);
    w->rect = R;
    w->open = true;
    // Just above the application's root window: every other window (a
    // menu, a dialog, a settings window over the graph) stays above it.
    w->z_index = -1;
    if (!kui::begin_window(ctx, "#minimap-window", R, WF::No_Title | WF::No_Background)) return;
    const kui::Id id = kui::get_id(ctx, "#minimap");
    kui::widget_interaction(ctx, id, R, 0);
    kui::push_size(ctx, Size_Id::Corner_Radius, kui::Unit(15));
    const int32_t radius = st.size(Size_Id::Corner_Radius);
    kui::push_clip_rect(ctx, R, true, 0);
    kui::draw_rect_rounded(ctx, R, st.color(Color_Id::Background3), radius, kui_renderer::All_Corners);
    const int32_t in = scaled(16);
    const Rect B{R.x + in, R.y + in, R.w - 2 * in, R.h - 2 * in};
    struct Item {
        graph::Node* node;
        double x, y, w, h;
    };
    std::vector<Item> items;
    for (graph::Node* n : s->graph->nodes) {
        if (n->info && n->info->label == "Reroute") continue;
        const auto it = s->rect_cache.find(n);
        const double k = S * s->zoom;
        const double w0 = it == s->rect_cache.end() ? 0 : it->second.w / k,
                     h0 = it == s->rect_cache.end() ? 0 : it->second.h / k;
        items.push_back({n, n->pos[0], n->pos[1], w0, h0});
    }
    const int32_t thick = std::max(1, int32_t(std::round(S)));
    std::array<double, 2> U{}, lo{}, hi{};
    double k = 0;
    if (!items.empty()) {
        lo = {1e300, 1e300};
        hi = {-1e300, -1e300};
        for (const Item& i : items) {
            lo = {std::min(lo[0], i.x), std::min(lo[1], i.y)};
            hi = {std::max(hi[0], i.x + i.w), std::max(hi[1], i.y + i.h)};
        }
        const double ex = std::max(hi[0] - lo[0], 1e-6), ey = std::max(hi[1] - lo[1], 1e-6);
        k = std::min(B.w / ex, B.h / ey);
        U = {B.x - lo[0] * k + (B.w - ex * k) * 0.5, B.y - lo[1] * k + (B.h - ey * k) * 0.5};
        const auto map = [&](double gx, double gy, double gw, double gh) {
            return Rect{int32_t(std::trunc(U[0] + gx * k)), int32_t(std::trunc(U[1] + gy * k)),
                        int32_t(std::trunc(gw * k)), int32_t(std::trunc(gh * k))};
        };
        const auto with_alpha = [](kui_renderer::Color c, uint8_t a) {
            c.a = a;
            return c;
        };
        for (graph::Group* g : s->graph->groups) {
            const Rect r = map(g->pos[0], g->pos[1], g->size[0], g->size[1]);
            const kui_renderer::Color c = group_color(ctx, g->color_idx);
            kui::draw_rect_rounded(ctx, r, with_alpha(c, 60), int32_t(0.2 * std::min(r.w, r.h)),
                                   kui_renderer::All_Corners);
            kui::draw_rect_rounded_outline(ctx, r, with_alpha(c, 100), int32_t(0.2 * std::min(r.w, r.h)),
                                           kui_renderer::All_Corners);
        }
        for (const Item& i : items) {
            const Rect r = map(i.x, i.y, i.w, i.h);
            const int32_t rr = int32_t(0.2 * std::min(r.w, r.h));
            kui::draw_rect_rounded(ctx, r, with_alpha(node_color(ctx, s->settings->ui_nodes, i.node), 120), rr,
                                   kui_renderer::All_Corners);
            if (is_selected(s, i.node))
                kui::draw_rect_rounded_outline(ctx, r, {255, 255, 255, 180}, rr, kui_renderer::All_Corners);
        }
        const double vs = s->view_scale;
        const Rect view = map((A.x - s->origin[0]) / vs, (A.y - s->origin[1]) / vs, A.w / vs, A.h / vs);
        const int32_t vr = int32_t(0.15 * std::min(view.w, view.h));
        kui::draw_rect_rounded(ctx, view, {255, 255, 255, 15}, vr, kui_renderer::All_Corners);
        kui::draw_rect_rounded_outline(ctx, view, {255, 255, 255, 120}, vr, kui_renderer::All_Corners);
        kui::Io& io = ctx->io;
        if (ctx->active_id == id && io.mouse_down == LEFT && k > 0) {
            if (io.mouse_pressed == LEFT) {
                const bool in_view = io.mouse_pos[0] >= view.x && io.mouse_pos[1] >= view.y &&
                                     io.mouse_pos[0] < view.x + view.w && io.mouse_pos[1] < view.y + view.h;
                if (!in_view || io.click_count == 2)
                    for (size_t a = 0; a < 2; a++)
                        panel->scroll[a] =
                            int32_t(std::trunc((io.mouse_pos[a] - U[a] - (a == 0 ? view.w : view.h) * 0.5) * vs / k));
                io.active_in_value = {double(panel->scroll[0]), double(panel->scroll[1])};
            }
            for (size_t a = 0; a < 2; a++)
                panel->scroll[a] =
                    int32_t(std::trunc(io.active_in_value[a] + (io.mouse_pos[a] - io.mouse_pressed_pos[a]) * vs / k));
        }
    }
    (void)thick;
    kui::pop_clip_rect(ctx);
    const uint8_t edge = ctx->hover_id == id || ctx->active_id == id ? 40 : 20;
    kui::draw_rect_rounded_outline(ctx, R, {255, 255, 255, edge}, radius, kui_renderer::All_Corners);
    kui::pop_size(ctx);
    kui::end_window(ctx);
}

}  // namespace kui_graph_graph
