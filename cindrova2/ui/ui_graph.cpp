// The graph section: the "Node Graph" header with its six tools and search
// box, the editor on the project's root graph with the application's state,
// and the request the editor leaves.
#include "cindrova2/ui/ui_graph.h"

#include <algorithm>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/export/export.h"
#include "cindrova2/frame.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/serialize/serialize.h"
#include "cindrova2/simulator_setup/simulator_setup_models.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/viewport/camera_backplate.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/registry/ui_nodes.h"
#include "graph/automation.h"
#include "graph/queries.h"
#include "kui/graph/graph/graph.h"
#include "kui/panel_tree/panel_tree.h"
#include "kui/section.h"
#include "kui/shortcuts.h"
#include "kui/tabs.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;
namespace kgg = kui_graph_graph;
namespace pt = kui_panel_tree;

namespace {

constexpr uint64_t GRAPH_PANEL = 1;

graph::Type_Id kind_type(std::string_view name) {
    graph::Registry* r = app().registry;
    if (!r) return nullptr;
    const auto it = r->node_string_type_map.find(name);
    return it == r->node_string_type_map.end() ? nullptr : it->second;
}

std::string_view instance_icon(const void* data, graph::Node* node) {
    return get_ui_node_icon(static_cast<const UI_Node_Registry*>(data), node);
}

void randomize_graph(graph::Context* g) {
    for (graph::Node* n : g->nodes) {
        std::vector<int64_t> ids;
        for (const auto& [id, ranges] : n->parameter_randomization) ids.push_back(id);
        for (int64_t id : ids) graph::apply_parameter_randomization(n, id, -1);
    }
}

void carry_out(kui::Context* ctx, Project* p, kgg::Graph_Request& request) {
    switch (request.kind) {
    case kgg::Request_Kind::Export_Nodes: export_init(ctx->current_time, request.nodes, true); break;
    case kgg::Request_Kind::Import_File:
        if (graph::Node* n = graph::find_node_by_id_recursive(p->graph, request.node_id))
            if (!ctx->io.dropped_files.empty()) ui_graph_import_file_to_node(n, ctx->io.dropped_files.back());
        break;
    case kgg::Request_Kind::Set_Current_Node:
        if (request.node_type && request.node_type == kind_type("Node_Render")) {
            p->current_render_node_id = request.node ? request.node->id : 0;
        } else if (request.node_type && request.node_type == kind_type("Node_Camera")) {
            p->camera_transition.active = false;
            if (request.node) p->current_camera_id = request.node->id;
            else p->current_camera_id = p->default_camera ? p->default_camera->id : 0;
        }
        break;
    default: break;
    }
}

}  // namespace

const kgg::Items_Codec& graph_items_codec() {
    static const kgg::Items_Codec codec{
        [](graph::Registry* registry, std::span<graph::Node* const> nodes, std::span<graph::Group* const> groups,
           std::span<graph::Note* const> notes, std::array<double, 2> origin) {
            const serialize::Bytes bytes =
                serialize::items_to_bytes(registry, nodes, groups, notes, origin, base::heap_allocator());
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        },
        [](graph::Context* destination, std::span<const uint8_t> bytes, std::array<double, 2> position,
           kgg::Pasted_Items* pasted) {
            serialize::Appended appended;
            if (!serialize::paste_from_bytes(destination, bytes, position, &appended)) return false;
            *pasted = {std::move(appended.nodes), std::move(appended.groups), std::move(appended.notes)};
            return true;
        }};
    return codec;
}

kgg::Node_Kind_Registry make_node_kinds(const UI_Node_Registry* registry) {
    kgg::Node_Kind_Registry kinds;
    if (!registry) return kinds;
    for (const auto& [type, info] : registry->infos) {
        kinds.kind_icons[type] = info.icon;
        kinds.kind_colors[type] = kui::color_string_to_id(info.color);
    }
    for (const Node_Category& c : registry->categories)
        kinds.categories.push_back({c.name, c.icon, std::vector<graph::Type_Id>(c.types.begin(), c.types.end())});
    if (registry->get_node_icon) {
        kinds.node_icon = &instance_icon;
        kinds.data = registry;
    }
    return kinds;
}

const kgg::Node_Kind_Registry& ui_node_kinds() {
    App::Graphs& g = app().graphs;
    const UI_Node_Registry& r = *g.ui_nodes;
    // Made again when the registry was filled after the first use.
    if (g.ui_node_kinds_made_from != r.infos.size()) {
        *g.ui_node_kinds = make_node_kinds(&r);
        g.ui_node_kinds_made_from = r.infos.size();
    }
    return *g.ui_node_kinds;
}

std::unordered_map<graph::Type_Id, graph::Node*> current_nodes(Project* p) {
    std::unordered_map<graph::Type_Id, graph::Node*> map;
    map.reserve(4);
    if (!p || !p->graph) return map;
    if (const graph::Type_Id camera = kind_type("Node_Camera")) {
        graph::Node* n = p->current_camera_id ? graph::find_node_by_id_recursive(p->graph, p->current_camera_id) : nullptr;
        if (!n || !graph::node_is_kind(n, "Node_Camera")) n = p->default_camera;
        map[camera] = n;
    }
    if (const graph::Type_Id render = kind_type("Node_Render")) {
        graph::Node* n =
            p->current_render_node_id ? graph::find_node_by_id_recursive(p->graph, p->current_render_node_id) : nullptr;
        if (n && !graph::node_is_kind(n, "Node_Render")) n = nullptr;
        if (!n) {
            std::vector<graph::Node*> all;
            graph::collect_all_nodes(p->graph, &all);
            for (graph::Node* r : all)
                if (graph::node_is_kind(r, "Node_Render") && r->on && !r->disabled) n = r;
        }
        map[render] = n;
    }
    return map;
}

void ui_graph_import_file_to_node(graph::Node* node, std::string_view path) {
    if (!node) return;
    if (graph::node_is_kind(node, "Node_Camera")) {
        load_camera_node_backplate(graph::node_data<nodes::Node_Camera>(node), path);
    } else if (graph::node_is_kind(node, "Node_Import")) {
        graph::Field_Location at = graph::find_parameter_field(node->info->type, "filename", 0);
        if (at.type != base::type_of<std::string>()) return;
        *reinterpret_cast<std::string*>(reinterpret_cast<char*>(node) + at.offset) = std::string(path);
        // Without a simulator yet, the import-node update reads the file once
        // there is one.
        if (app().run.loop->simulator) import_node_reimport(app().current, app().run.loop->simulator, node);
    }
}

void ui_graph_section(kui::Context* ctx, pt::Panel_Tree* tree) {
    const pt::Handle handle = pt::queue_panel_rect(ctx, tree, "graph");
    kui::toggle_fullscreen_under_mouse(ctx, GRAPH_PANEL);
    const kui::Rect r = kui::layout_next(ctx);
    if (r.w <= 0 || r.h <= 0) return;
    Project* p = app().current;
    Preference_Store& prefs = *app().config.store;
    if (kui::command_triggered(ctx, "search-node-graph")) kui::perform_shortcut(ctx, "search-section");

    kui::push_clip_rect(ctx, r, true, WF::Square_Corners);
    kui::layout_push_rect(ctx, r);
    const kui::Section_Button buttons[] = {
        {prefs.show_graph_tree ? "graph_tree_active" : "graph_tree", "Toggle graph tree"},
        {"randomize", "Randomize all parameters with randomize override"},
        {"center_view", "Move view to center of nodes"},
        {"center_view_selection", "Move view to center of selected nodes"},
        {"default_zoom", "Reset zoom to default"},
        {kui::fullscreen_panel == GRAPH_PANEL ? "exit_fullscreen" : "enter_fullscreen", "Toggle panel fullscreen"},
    };
    std::string& search = app().window.graph_search_text;
    uint16_t hit = 0;
    const int64_t pressed_button = kui::begin_section(ctx, "#graph", &search, buttons, &hit);
    const bool search_active = ctx->active_id == kui::get_id_ptr(ctx, &search);
    const kui::Rect header = ctx->last_rect;
    kui::push_clip_rect(ctx, header, true, WF::Square_Corners);
    static constexpr std::string_view tabs[] = {"Node Graph"};
    uint16_t tab_pressed = 0;
    kui::section_tab_group(ctx, "#graph_tabs", tabs, -1, &tab_pressed);
    kui::pop_clip_rect(ctx);
    const kui::Rect body = kui::layout_next(ctx);
    if (hit || tab_pressed) {
        if (!hit) {
            if (tree) tree->dragged = handle;
        } else {
            switch (pressed_button) {
            case -1:
                if (tree) tree->dragged = handle;
                break;
            case 0: kui::perform_shortcut(ctx, "toggle-node-graph-tree"); break;
            case 1:
                if (p && p->graph) randomize_graph(p->graph);
                break;
            case 2: kui::perform_shortcut(ctx, "center-graph"); break;
            case 3: kui::perform_shortcut(ctx, "center-graph-on-selection"); break;
            case 4: kui::perform_shortcut(ctx, "reset-graph-zoom"); break;
            case 5: kui::fullscreen_panel = kui::fullscreen_panel == GRAPH_PANEL ? 0 : GRAPH_PANEL; break;
            default: break;
            }
        }
    }

    if (p && p->graph) {
        kgg::Graph_Settings settings;
        settings.current_nodes = current_nodes(p);
        settings.selected_node_ids = &app().selected_node_ids;
        settings.show_tree = &prefs.show_graph_tree;
        settings.tree_split = &prefs.graph_tree_split;
        const kgg::Grid_Type grid = kgg::Grid_Type(int64_t(prefs.graph_grid_type));
        settings.grid_type = &grid;
        settings.window_to_open = &app().window_to_open;
        settings.ui_nodes = &ui_node_kinds();
        settings.status_bar = &app().window.main_window->status_bar_items;
        const kgg::Minimap_Settings minimap{prefs.show_minimap, prefs.minimap_scale,
                                            kui::Anchor(int64_t(prefs.minimap_location))};
        settings.minimap = &minimap;
        settings.items_codec = &graph_items_codec();
        kui::push_clip_rect(ctx, body, true, WF::Square_Corners);
        kui::layout_push_rect(ctx, body);
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kgg::graph(ctx, p->graph, &settings, search, search_active);
        kui::pop_layout(ctx);
        kui::pop_clip_rect(ctx);
        carry_out(ctx, p, settings.request);
    }
    kui::pop_id(ctx);  // the section's
    kui::pop_clip_rect(ctx);
}

}  // namespace cindrova2
