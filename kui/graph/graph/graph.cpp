// The editor's frame: its state per graph context, the graph tree split, the
// graph area as a scrolled panel (panning is the panel scroll), the zoomed
// style, the grid, the selection with the marquee, the view commands and
// the end of the frame (active node, selected ids, the pending tooltip).
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "graph/queries.h"
#include "kui/kprofiler/profiler.h"
#include "kui/draw.h"
#include "kui/graph/graph/graph_internal.h"
#include "kui/renderer/font.h"
#include "kui/search.h"
#include "kui/section.h"
#include "kui/shortcuts.h"
#include "kui/windows.h"

namespace kui_graph_graph {

namespace {

constexpr std::string_view STATE_LABEL = "#graph_editor_state";

// The editor states of the graphs shown, by toolkit context and graph id, for
// find_graph_state; an entry goes with its state's finalizer.
std::map<std::pair<const kui::Context*, uint64_t>, Graph_State*>& shown_states() {
    static std::map<std::pair<const kui::Context*, uint64_t>, Graph_State*> states;
    return states;
}

void forget_state(kui::Context*, void* state) {
    auto& states = shown_states();
    for (auto it = states.begin(); it != states.end();)
        it = it->second == state ? states.erase(it) : std::next(it);
}

int64_t half(int32_t v) { return v / 2; }

// The style of the graph area: sizes, font sizes and fonts scaled by zoom.
void apply_zoomed_style(kui::Context* ctx, double zoom) {
    kui::Style& st = ctx->style;
    st.scale *= zoom;
    for (int32_t& size : st.sizes) size = std::max(int32_t(std::round(size * zoom)), 1);
    for (size_t i = 0; i < st.font_sizes.size(); i++) {
        st.font_sizes[i] = int64_t(std::round(double(st.font_sizes[i]) * zoom));
        kui_renderer::Font* font = st.fonts[i];
        if (!font || int64_t(font->character_height) == st.font_sizes[i] || st.font_sizes[i] < 1) continue;
        const kui_renderer::Font_Loaded loaded =
            kui_renderer::internal_load_font(&ctx->renderer, font->path, font->name, int32_t(st.font_sizes[i]),
                                             font->file_memory);
        if (loaded.ok) st.fonts[i] = loaded.font;
    }
}

// The style from before the zoom, with the fonts made again at its sizes.
void restore_style(kui::Context* ctx, const kui::Style& saved) {
    ctx->style = saved;
    kui::Style& st = ctx->style;
    for (size_t i = 0; i < st.font_sizes.size(); i++) {
        kui_renderer::Font* font = st.fonts[i];
        if (!font || int64_t(font->character_height) == st.font_sizes[i] || st.font_sizes[i] < 1) continue;
        const kui_renderer::Font_Loaded loaded = kui_renderer::internal_load_font(
            &ctx->renderer, font->path, font->name, int32_t(st.font_sizes[i]), font->file_memory);
        if (loaded.ok) st.fonts[i] = loaded.font;
    }
}

void draw_grid(kui::Context* ctx, Graph_State* s) {
    const Grid_Type type = s->settings->grid_type ? *s->settings->grid_type : Grid_Type::Dot;
    if (type == Grid_Type::None) return;
    const Rect* clip_ptr = kui::current_clip(ctx);
    if (!clip_ptr) return;
    const Rect clip = *clip_ptr;
    const kui::Style& st = ctx->style;
    int32_t spacing = scaled_px(s, 14);
    const auto rem = [&](int32_t step) {
        return std::array<int32_t, 2>{(-s->origin[0]) % step, (-s->origin[1]) % step};
    };
    if (type == Grid_Type::Grid) {
        if (spacing < 6) return;
        const int32_t t = scaled_px(s, 1);
        const auto [rx, ry] = rem(spacing);
        for (int32_t x = clip.x - rx; x < clip.x + clip.w; x += spacing)
            kui::draw_rect(ctx, {x, clip.y, t, clip.h}, st.color(Color_Id::Grid_Line));
        for (int32_t y = clip.y - ry; y < clip.y + clip.h; y += spacing)
            kui::draw_rect(ctx, {clip.x, y, clip.w, t}, st.color(Color_Id::Grid_Line));
        return;
    }
    const int32_t d = scaled_px(s, 2);
    const auto too_many = [&](int32_t step) {
        const auto [rx, ry] = rem(step);
        return int64_t((ry + clip.h + step) / step) * int64_t((rx + clip.w + step) / step) >= 32000;
    };
    if (too_many(spacing)) {
        if (!too_many(2 * spacing)) spacing *= 2;
        else if (!too_many(4 * spacing)) spacing *= 4;
        else return;
    }
    if (spacing < 6) return;
    const auto [rx, ry] = rem(spacing);
    const kui_renderer::Color c = st.color(Color_Id::Grid_Dot);
    for (int32_t y = clip.y - ry; y < clip.y + clip.h; y += spacing)
        for (int32_t x = clip.x - rx; x < clip.x + clip.w; x += spacing) kui::draw_rect(ctx, {x, y, d, d}, c);
}

graph::Node* find_active(graph::Context* g) {
    return g->active_node_id ? graph::find_node_by_id_recursive(g, g->active_node_id) : nullptr;
}

void sync_active_node(Graph_State* s) {
    graph::Context* g = s->graph;
    auto& sel = s->selection;
    if (g->active_node_id != s->last_active_node_id) {
        sel.selected.clear();
        if (graph::Node* n = find_active(g)) kui_selection::select(&sel, item_of(n));
        s->last_active_node_id = g->active_node_id;
    }
    const std::vector<graph::Node*> nodes = selected_nodes(s);
    if (nodes.size() == 1 && nodes[0]->id != g->active_node_id) {
        sel.selected.clear();
        if (graph::Node* n = find_active(g)) kui_selection::select(&sel, item_of(n));
    }
}

void search_selection(Graph_State* s, std::string_view search_text, kui::Panel* panel) {
    s->selection.selected.clear();
    if (search_text.empty()) return;
    graph::Node* only = nullptr;
    int count = 0;
    for (graph::Node* n : s->graph->nodes) {
        if (!kui::search_match(node_title(n), search_text, base::heap_allocator()).matched) continue;
        kui_selection::select(&s->selection, item_of(n));
        only = n;
        count++;
    }
    if (count != 1 || !panel) return;
    const auto it = s->rect_cache.find(only);
    if (it == s->rect_cache.end()) return;
    const Rect& r = it->second;
    panel->scroll[0] += (r.x + r.w / 2) - (s->area.x + s->area.w / 2);
    panel->scroll[1] += (r.y + r.h / 2) - (s->area.y + s->area.h / 2);
    panel->scroll_target = panel->scroll;
}

void view_commands(kui::Context* ctx, Graph_State* s, kui::Panel* panel) {
    // A press in the graph area makes it the panel whose commands the keys
    // perform: renaming the single selected node and the search box.
    kui::Io& io = ctx->io;
    if (io.mouse_pressed != 0 && mouse_in_graph(ctx, s->area)) io.shortcuts.active_panel = panel;
    if (io.shortcuts.active_panel == panel && !s->placement_active) {
        const std::vector<graph::Node*> nodes = selected_nodes(s);
        if (kui::command_triggered(ctx, "rename") && nodes.size() == 1) {
            if (graph::Node* n = find_active(s->graph)) {
                s->rename_node = n;
                s->focus_rename = true;
            }
        }
        editing_commands(ctx, s, nodes);
    }
    if (kui::command_triggered(ctx, "reset-graph-zoom")) {
        const double z = s->zoom;
        s->zoom = 1;
        const std::array<int32_t, 2> hw{s->area.w / 2, s->area.h / 2};
        for (size_t a = 0; a < 2; a++) panel->scroll[a] = int32_t(std::trunc((panel->scroll[a] + hw[a]) / z - hw[a]));
        panel->scroll_target = panel->scroll;
    }
    // "frame-graph" (a project just opened) centres as "center-graph" does
    // and zooms out first when the nodes do not fit the area at zoom 1.
    if (kui::command_triggered(ctx, "frame-graph")) s->framing_passes = 2;
    const bool center = kui::command_triggered(ctx, "center-graph") || s->framing_passes == 2;
    if ((center || s->framing_passes == 1) && !s->graph->nodes.empty()) {
        std::vector<const void*> items(s->graph->nodes.begin(), s->graph->nodes.end());
        const View_Frame f = s->framing_passes > 0
                                 ? frame_view_on_items(s, panel->scroll, items, s->framing_passes == 1)
                                 : View_Frame{s->zoom, panel->scroll};
        if (s->framing_passes == 2 && f.zoom >= s->zoom) s->framing_passes = 0;  // it fits as it is
        if (s->framing_passes > 0) {
            s->zoom = f.zoom;
            panel->scroll = f.scroll;
            panel->scroll_target = panel->scroll;
        } else {
            panel->scroll = center_view_on_items(s, panel->scroll, items);
        }
    }
    if (s->framing_passes > 0) s->framing_passes--;
    if (kui::command_triggered(ctx, "center-graph-on-selection")) {
        const std::vector<graph::Node*> nodes = selected_nodes(s);
        if (!nodes.empty()) {
            std::vector<const void*> items(nodes.begin(), nodes.end());
            panel->scroll = center_view_on_items(s, panel->scroll, items);
        }
    }
    const auto export_nodes = [&](std::vector<graph::Node*> nodes) {
        if (nodes.empty()) return;
        for (graph::Node* n : nodes)
            if (!n->info || !n->info->exporter) return;
        s->settings->request = {};
        s->settings->request.kind = Request_Kind::Export_Nodes;
        s->settings->request.nodes = std::move(nodes);
    };
    if (kui::command_triggered(ctx, "export-selected")) export_nodes(selected_nodes(s));
    if (kui::command_triggered(ctx, "export-all")) {
        std::vector<graph::Node*> nodes;
        for (graph::Node* n : s->graph->nodes)
            if (n->info && n->info->exporter) nodes.push_back(n);
        export_nodes(std::move(nodes));
    }
    if (kui::command_triggered(ctx, "toggle-selected-nodes")) toggle_selected_nodes(s);
}

void wheel_zoom_step(kui::Context* ctx, Graph_State* s, kui::Panel* panel) {
    const int32_t delta = ctx->io.scroll_delta[1];
    if (delta == 0 || !kui::mouse_over_rect(ctx, s->area)) return;
    const double z1 = wheel_zoom(s->zoom, delta);
    std::array<int32_t, 2> anchor = ctx->io.mouse_pos;
    const kui::Mouse_Buttons lm = kui::bit(kui::Mouse_Button::Left) | kui::bit(kui::Mouse_Button::Middle);
    if (ctx->io.use_scroll_wheel_emulation && ctx->io.mouse_down == lm) anchor = ctx->io.mouse_pressed_pos;
    const std::array<int32_t, 2> d{anchor[0] - s->area.x, anchor[1] - s->area.y};
    panel->scroll = scroll_for_zoom(panel->scroll, d, s->zoom, z1);
    panel->scroll_target = panel->scroll;
    s->zoom = z1;
    ctx->io.scroll_delta[1] = 0;
}

void show_pending_tooltip(kui::Context* ctx, Graph_State* s) {
    Pending_Tooltip& t = s->pending_tooltip;
    if (t.id != 0 || !t.text.empty()) {
        ctx->last_id = t.id;
        ctx->last_rect = t.rect;
        if (t.draw) {
            const bool open = kui::begin_tooltip(ctx, {}, t.immediate, false);
            if (open) t.draw(ctx, s);
            kui::end_tooltip(ctx, open);
        } else {
            kui::tooltip(ctx, t.text, t.icon, t.immediate, false);
        }
    }
    t = {};
}

void end_of_frame(Graph_State* s) {
    graph::Context* g = s->graph;
    if (s->new_comment_group) {
        s->edit_group_comment = true;
        s->menu_group = s->new_comment_group;
        s->new_comment_group = nullptr;
        s->selection.selected.clear();
    }
    const std::vector<graph::Node*> nodes = selected_nodes(s);
    if (nodes.size() == 1) {
        graph::Node* n = nodes[0];
        g->active_node_id = n->id;
        if (n->z_index != g->top_z_index) n->z_index = ++g->top_z_index;
    } else {
        g->active_node_id = 0;
    }
    s->last_active_node_id = g->active_node_id;
    if (s->settings->selected_node_ids) {
        s->settings->selected_node_ids->clear();
        for (graph::Node* n : nodes) s->settings->selected_node_ids->push_back(n->id);
    }
}

// The graph tree casts a soft shadow on the graph area's left edge.
void tree_shadow(kui::Context* ctx, const Graph_State* s) {
    if (!s->settings->show_tree || !*s->settings->show_tree) return;
    const int32_t w = std::max<int32_t>(1, int32_t(std::round(28 * ctx->style.scale)));
    kui::draw_texture(ctx, {s->area.x, s->area.y, w, s->area.h}, kui_renderer::Texture_Id(kui::Texture_Id::Shadow),
                      {1, 1}, {0, 1}, {255, 255, 255, 45});
}

}  // namespace

kui_selection::Item_Ref item_of(const graph::Node* node) { return {1, uint64_t(reinterpret_cast<uintptr_t>(node))}; }
kui_selection::Item_Ref item_of(const graph::Group* group) { return {2, uint64_t(reinterpret_cast<uintptr_t>(group))}; }
kui_selection::Item_Ref item_of(const graph::Note* note) { return {3, uint64_t(reinterpret_cast<uintptr_t>(note))}; }

bool is_selected(const Graph_State* state, const graph::Node* node) {
    return kui_selection::is_selected(&state->selection, item_of(node));
}

std::vector<graph::Node*> selected_nodes(const Graph_State* state) {
    std::vector<graph::Node*> out;
    for (const auto& [item, on] : state->selection.selected)
        if (on && item.tag == 1) out.push_back(reinterpret_cast<graph::Node*>(uintptr_t(item.value)));
    return out;
}

double wheel_zoom(double zoom, int32_t delta) {
    return std::min(std::max(zoom * (1 + delta / 300.0), MIN_ZOOM), MAX_ZOOM);
}

std::array<int32_t, 2> scroll_for_zoom(std::array<int32_t, 2> scroll, std::array<int32_t, 2> d, double z0, double z1) {
    std::array<int32_t, 2> out{};
    for (size_t a = 0; a < 2; a++) out[a] = int32_t(std::trunc((scroll[a] + d[a]) * z1 / z0 - d[a]));
    return out;
}

std::array<int32_t, 2> center_view_on_items(const Graph_State* s, std::array<int32_t, 2> scroll,
                                            std::span<const void* const> items) {
    if (items.empty()) return scroll;
    int64_t cx = 0, cy = 0;
    for (const void* item : items) {
        const auto it = s->rect_cache.find(item);
        if (it == s->rect_cache.end()) continue;
        cx += it->second.x + it->second.w / 2;
        cy += it->second.y + it->second.h / 2;
    }
    cx /= int64_t(items.size());
    cy /= int64_t(items.size());
    return {int32_t(cx + scroll[0] - s->area.x - half(s->area.w)), int32_t(cy + scroll[1] - s->area.y - half(s->area.h))};
}

View_Frame frame_view_on_items(const Graph_State* s, std::array<int32_t, 2> scroll, std::span<const void* const> items,
                               bool keep_zoom) {
    View_Frame f{s->zoom, scroll};
    if (s->view_scale <= 0) return f;
    // The bounding box in graph units, from this frame's rectangles.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const void* item : items) {
        const auto it = s->rect_cache.find(item);
        if (it == s->rect_cache.end()) continue;
        const kui::Rect& r = it->second;
        x0 = std::min(x0, (r.x - s->origin[0]) / s->view_scale);
        y0 = std::min(y0, (r.y - s->origin[1]) / s->view_scale);
        x1 = std::max(x1, (r.x + r.w - s->origin[0]) / s->view_scale);
        y1 = std::max(y1, (r.y + r.h - s->origin[1]) / s->view_scale);
    }
    if (!(x1 >= x0) || !(y1 >= y0)) return f;
    const double style_scale = s->view_scale / s->zoom;
    const double margin = 24 * style_scale;
    const double fit_w = (s->area.w - 2 * margin) / std::max((x1 - x0) * style_scale, 1.0);
    const double fit_h = (s->area.h - 2 * margin) / std::max((y1 - y0) * style_scale, 1.0);
    if (!keep_zoom) f.zoom = std::clamp(std::min({1.0, fit_w, fit_h}), MIN_ZOOM, MAX_ZOOM);
    // The box's centre at the area's centre: the screen point of a graph
    // point is the area's corner plus the point at the view scale, less the
    // scroll.
    const double vs = style_scale * f.zoom;
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    const int32_t ox = s->origin[0] + scroll[0] - s->area.x, oy = s->origin[1] + scroll[1] - s->area.y;
    f.scroll = {int32_t(std::lround(ox + cx * vs - half(s->area.w))),
                int32_t(std::lround(oy + cy * vs - half(s->area.h)))};
    return f;
}

Graph_State* find_graph_state(kui::Context* ctx, const graph::Context* g) {
    const auto it = shown_states().find({ctx, g->id});
    return it == shown_states().end() ? nullptr : it->second;
}

void graph(kui::Context* ctx, graph::Context* g, Graph_Settings* settings, std::string_view search_text,
           bool search_active) {
    const korvane_profiler::Zone zone("UI: Graph", CINDROVA_HERE);
    if (!g || !settings) return;
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(g->id)));
    auto [s, fresh] = kui::get_state_object_by_id<Graph_State>(ctx, kui::get_id(ctx, STATE_LABEL), &forget_state);
    shown_states()[{ctx, g->id}] = s;
    if (fresh) {
        s->zoom = 1.0;
        s->last_style_scale = 1.0;
        kui::perform_shortcut(ctx, "center-graph");
    }
    kui::Io& io = ctx->io;
    if (!io.key_pressed.empty()) s->dropped_output_pin = nullptr, s->dropped_input_pin = nullptr;
    s->graph = g;
    s->settings = settings;
    s->search_text = search_text;
    s->press_fade = std::min((ctx->current_time - io.last_mouse_press_time) / 0.15, 1.0);
    sync_active_node(s);

    // The cell: the tree beside the graph area when it is shown.
    kui::layout_push_rect(ctx, ctx->layout_stack.back().body);
    if (settings->show_tree && *settings->show_tree) {
        const double split = settings->tree_split ? *settings->tree_split : 0.2;
        kui::splitter(ctx, "#graph_tree_split", split, false, settings->tree_split, false);
        graph_tree(ctx, s, search_text);
    }
    s->area = kui::layout_next(ctx);
    const kui::Id panel_id = kui::get_id(ctx, "#node_graph");
    kui::Panel* panel = kui::get_panel_by_id(ctx, panel_id);
    constexpr kui::Widget_Flags panel_flags = WF::No_Horizontal_Scrollbar | WF::No_Vertical_Scrollbar |
                                              WF::Middle_Drag_Scroll | WF::Edge_Auto_Scroll | WF::No_Content_Padding |
                                              WF::Square_Corners;
    // Keep the centre when the area changes size, and the view when the UI
    // scale changes.
    const std::array<int32_t, 2> size{s->area.w, s->area.h};
    if (size != s->last_area_size && !fresh)
        for (size_t a = 0; a < 2; a++) panel->scroll[a] += s->last_area_size[a] / 2 - size[a] / 2;
    s->last_area_size = size;
    if (ctx->style.scale != s->last_style_scale) {
        for (size_t a = 0; a < 2; a++)
            panel->scroll[a] = int32_t(std::trunc(panel->scroll[a] * ctx->style.scale / s->last_style_scale));
        s->last_style_scale = ctx->style.scale;
    }
    panel->scroll_target = panel->scroll;
    kui::begin_panel_raw(ctx, panel, panel_id, s->area, panel_flags);
    const Rect body = ctx->layout_stack.back().body;
    s->origin = {body.x, body.y};

    s->view_scale = ctx->style.scale * s->zoom;
    const kui::Style saved_style = ctx->style;
    apply_zoomed_style(ctx, s->zoom);

    draw_grid(ctx, s);
    update_rects_cache(ctx, s, g);
    if (search_active) search_selection(s, search_text, panel);
    kui_selection::begin_items(&s->selection, ctx);

    graph_notes(ctx, s);
    graph_groups(ctx, s);
    std::vector<graph::Node*> sorted = g->nodes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const graph::Node* a, const graph::Node* b) { return a->z_index < b->z_index; });
    graph_links(ctx, s, sorted);
    s->link_target_input = nullptr;
    s->link_target_output = nullptr;
    s->output_pin_clicked = false;
    s->input_pin_clicked = false;
    s->pin_pressed = false;
    s->hovered_node = nullptr;
    const bool was_dragging = s->dragging;
    for (graph::Node* n : sorted) graph_node(ctx, s, n);
    choose_context_menu(ctx, s);

    const bool was_marquee = s->selection.marquee_active;
    kui::selection(ctx, &s->selection.marquee, &s->selection.marquee_active);
    // A press and its release in one frame (a slow frame) never holds the
    // button: it counts as a marquee of no size, which empties the selection
    // unless Ctrl alone is held.
    const kui::Mouse_Buttons left = kui::bit(kui::Mouse_Button::Left);
    const kui::Modifiers shift_alt = kui::bit(kui::Modifier_Key::Shift) | kui::bit(kui::Modifier_Key::Alt);
    if (!was_marquee && io.mouse_pressed == left && (io.mouse_released & left) && ctx->active_id == 0 &&
        kui::current_window(ctx) == ctx->hover_window && mouse_in_graph(ctx, s->area) && !(io.modifiers & shift_alt) &&
        !kui_selection::only_ctrl(ctx))
        s->selection.selected.clear();
    kui_selection::purge_untouched_items(&s->selection, ctx);

    dropped_files_step(ctx, s);
    export_progress_bars(ctx, s);
    drag_items_step(ctx, s, was_dragging);
    // A link drag lasts while the left button alone is held.
    link_drag_ended_over_space(ctx, s);
    link_press_and_detach(ctx, s);

    restore_style(ctx, saved_style);
    show_pending_tooltip(ctx, s);
    const std::vector<graph::Node*> nodes = selected_nodes(s);
    dropped_link_menus(ctx, s);
    context_menus(ctx, s, nodes, selected_groups(s), selected_notes(s));
    open_context_menu(ctx, s);
    if (kui::current_window(ctx) == ctx->hover_window && io.mouse_released != 0) {
        const Rect* clip = kui::current_clip(ctx);
        if (!clip || kui::point_in_rect(io.mouse_pos, *clip)) s->drop_point = io.mouse_pos;
    }
    wheel_zoom_step(ctx, s, panel);
    status_bar_hints(ctx, s, panel);
    view_commands(ctx, s, panel);
    placement_tool(ctx, s);
    tree_shadow(ctx, s);
    end_of_frame(s);
    minimap(ctx, s, panel);
    kui::end_panel(ctx, panel_flags);
    kui::pop_id(ctx);
}

}  // namespace kui_graph_graph
