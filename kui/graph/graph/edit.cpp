// Editing the graph: the drag of nodes, groups and notes, the contents of a
// group, deleting and selecting, autolink and unlink, switching nodes on and
// off, comments around nodes, aligning, linking a pin to the selection,
// auto-arrange and the import extensions of the node kinds.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <unordered_set>

#include "graph/queries.h"
#include "ini/ini.h"
#include "kui/graph/graph/graph_internal.h"

namespace kui_graph_graph {

namespace {

template <class T> std::vector<T*> selected_of_tag(const Graph_State* s, uint8_t tag) {
    std::vector<T*> out;
    for (const auto& [item, on] : s->selection.selected)
        if (on && item.tag == tag) out.push_back(reinterpret_cast<T*>(uintptr_t(item.value)));
    return out;
}

Rect cached_rect(const Graph_State* s, const void* item) {
    const auto it = s->rect_cache.find(item);
    return it == s->rect_cache.end() ? Rect{} : it->second;
}

bool inside(const Rect& item, const Rect& group) {
    return item.x >= group.x && item.y >= group.y && item.x + item.w <= group.x + group.w &&
           item.y + item.h <= group.y + group.h;
}

template <class T>
std::vector<T*> items_in_group(const Graph_State* s, const std::vector<T*>& list, const graph::Group* group) {
    const Rect g = cached_rect(s, group);
    std::vector<T*> out;
    for (T* item : list)
        if (static_cast<const void*>(item) != static_cast<const void*>(group) && inside(cached_rect(s, item), g))
            out.push_back(item);
    return out;
}

// The corners of the nodes' bounds in graph units: the least position and
// the greatest far corner.
std::pair<std::array<double, 2>, std::array<double, 2>> node_bounds(const Graph_State* s,
                                                                    std::span<graph::Node* const> nodes) {
    std::array<double, 2> lo{1e300, 1e300}, hi{-1e300, -1e300};
    for (graph::Node* n : nodes) {
        const std::array<double, 2> size = get_node_size(s, n);
        for (size_t a = 0; a < 2; a++) {
            lo[a] = std::min(lo[a], n->pos[a]);
            hi[a] = std::max(hi[a], n->pos[a] + size[a]);
        }
    }
    return {lo, hi};
}

graph::Node* node_of(const kui_selection::Item_Ref& item) {
    return reinterpret_cast<graph::Node*>(uintptr_t(item.value));
}

}  // namespace

std::vector<graph::Group*> selected_groups(const Graph_State* s) { return selected_of_tag<graph::Group>(s, 2); }
std::vector<graph::Note*> selected_notes(const Graph_State* s) { return selected_of_tag<graph::Note>(s, 3); }

std::vector<graph::Node*> get_nodes_in_group(const Graph_State* s, const graph::Group* group) {
    return items_in_group(s, s->graph->nodes, group);
}
std::vector<graph::Group*> get_groups_in_group(const Graph_State* s, const graph::Group* group) {
    return items_in_group(s, s->graph->groups, group);
}
std::vector<graph::Note*> get_notes_in_group(const Graph_State* s, const graph::Group* group) {
    return items_in_group(s, s->graph->notes, group);
}

std::array<double, 2> get_node_size(const Graph_State* s, const graph::Node* node) {
    const auto it = s->rect_cache.find(node);
    if (it == s->rect_cache.end() || s->view_scale == 0) return {0, 0};
    return {it->second.w / s->view_scale, it->second.h / s->view_scale};
}

void drag_items_step(kui::Context* ctx, Graph_State* s, bool was_dragging) {
    kui::Io& io = ctx->io;
    if (s->drag_clicked && !io.mouse_drag_protection) s->dragging = true;
    if (io.mouse_down != kui::bit(kui::Mouse_Button::Left)) {
        s->drag_clicked = false;
        s->dragging = false;
    }
    if (s->dragging && !was_dragging) {
        s->drag_items.clear();
        for (graph::Node* n : selected_nodes(s)) s->drag_items[item_of(n)] = true;
        std::vector<graph::Group*> groups;
        const auto add_group = [&](graph::Group* g) {
            if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
        };
        for (graph::Group* g : selected_groups(s)) {
            add_group(g);
            for (graph::Group* inner : get_groups_in_group(s, g)) add_group(inner);
        }
        for (graph::Group* g : groups) {
            s->drag_items[item_of(g)] = true;
            for (graph::Node* n : get_nodes_in_group(s, g)) s->drag_items[item_of(n)] = true;
            for (graph::Note* n : get_notes_in_group(s, g)) s->drag_items[item_of(n)] = true;
        }
        for (graph::Note* n : selected_notes(s)) s->drag_items[item_of(n)] = true;
    }
    if (!s->dragging || (io.mouse_delta[0] == 0 && io.mouse_delta[1] == 0)) return;
    const double dx = double(io.mouse_delta[0]) / s->view_scale, dy = double(io.mouse_delta[1]) / s->view_scale;
    // Only items still in the graph move: one deleted during the drag (or
    // replaced by an undo) is skipped.
    graph::Context* g = s->graph;
    const std::unordered_set<const void*> nodes(g->nodes.begin(), g->nodes.end());
    const std::unordered_set<const void*> groups(g->groups.begin(), g->groups.end());
    const std::unordered_set<const void*> notes(g->notes.begin(), g->notes.end());
    for (const auto& [item, on] : s->drag_items) {
        const void* p = reinterpret_cast<const void*>(uintptr_t(item.value));
        std::array<double, 2>* pos = nullptr;
        if (item.tag == 1 && nodes.contains(p))
            pos = &node_of(item)->pos;
        else if (item.tag == 2 && groups.contains(p))
            pos = &reinterpret_cast<graph::Group*>(uintptr_t(item.value))->pos;
        else if (item.tag == 3 && notes.contains(p))
            pos = &reinterpret_cast<graph::Note*>(uintptr_t(item.value))->pos;
        if (!pos) continue;
        (*pos)[0] += dx;
        (*pos)[1] += dy;
    }
}

void delete_selected_items(Graph_State* s) {
    graph::Context* g = s->graph;
    std::vector<kui_selection::Item_Ref> items;
    for (const auto& [item, on] : s->selection.selected)
        if (on) items.push_back(item);
    const auto forget_pins_of = [&](graph::Node* n) {
        const auto owned = [&](const graph::Pin* p) { return p && p->parent == n; };
        if (owned(reinterpret_cast<graph::Pin*>(s->link_drag_output))) s->link_drag_output = nullptr;
        if (owned(reinterpret_cast<graph::Pin*>(s->link_drag_input))) s->link_drag_input = nullptr;
        if (owned(reinterpret_cast<graph::Pin*>(s->dropped_output_pin))) s->dropped_output_pin = nullptr;
        if (owned(reinterpret_cast<graph::Pin*>(s->dropped_input_pin))) s->dropped_input_pin = nullptr;
        if (owned(s->menu_pin)) s->menu_pin = nullptr;
        if (owned(s->hovered_link.output) || owned(s->hovered_link.input)) s->hovered_link = {};
        if (owned(s->grabbed_link.output) || owned(s->grabbed_link.input)) s->grabbed_link = {};
        if (s->rename_node == n) s->rename_node = nullptr;
        if (s->tooltip_node == n) s->tooltip_node = nullptr;
        if (s->hovered_node == n) s->hovered_node = nullptr;
    };
    for (const kui_selection::Item_Ref& item : items) {
        s->drag_items.erase(item);
        if (item.tag == 3) {
            graph::Note* note = reinterpret_cast<graph::Note*>(uintptr_t(item.value));
            if (s->edit_note == note) s->edit_note = nullptr;
            graph::delete_note(g, note);
        } else if (item.tag == 2) {
            graph::Group* group = reinterpret_cast<graph::Group*>(uintptr_t(item.value));
            if (s->hovered_commented_group == group) s->hovered_commented_group = nullptr;
            if (s->clicked_group == group) s->clicked_group = nullptr;
            if (s->new_comment_group == group) s->new_comment_group = nullptr;
            graph::delete_group(g, group);
        } else if (item.tag == 1) {
            graph::Node* n = node_of(item);
            const auto it = std::find(g->nodes.begin(), g->nodes.end(), n);
            if (it == g->nodes.end()) continue;
            graph_signal::emit(&g->signal_ctx, graph::EVENT_NODE_REMOVING, n);
            forget_pins_of(n);
            g->nodes.erase(std::find(g->nodes.begin(), g->nodes.end(), n));
            if (g->active_node_id == n->id) g->active_node_id = 0;
            graph::delete_node(n);
        }
        s->rect_cache.erase(reinterpret_cast<const void*>(uintptr_t(item.value)));
    }
    s->menu_group = nullptr;
    s->selection.selected.clear();
}

void select_all(Graph_State* s) {
    graph::Context* g = s->graph;
    s->selection.selected.clear();
    for (graph::Node* n : g->nodes) kui_selection::select(&s->selection, item_of(n));
    for (graph::Group* n : g->groups) kui_selection::select(&s->selection, item_of(n));
    for (graph::Note* n : g->notes) kui_selection::select(&s->selection, item_of(n));
}

bool pin_feeds_node(graph::Pin* output, graph::Node* node) {
    std::set<graph::Node*> seen;
    const std::function<bool(graph::Node*)> feeds = [&](graph::Node* b) {
        if (!seen.insert(b).second) return false;
        for (graph::Input_Pin* in : b->inputs) {
            for (graph::Pin* other : graph::flatten_pin_links(in->base.raw_links)) {
                if (other == output || graph::resolve_pin_passthrough(other, true) == output) return true;
                if (other->parent && feeds(other->parent)) return true;
            }
        }
        return false;
    };
    return feeds(node);
}

void autolink_nodes(Graph_State* s, std::span<graph::Node* const> nodes) {
    std::vector<graph::Node*> sorted(nodes.begin(), nodes.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const graph::Node* a, const graph::Node* b) {
        return a->pos[0] + a->pos[1] / 1e11 < b->pos[0] + b->pos[1] / 1e11;
    });
    std::set<graph::Node*> visited;
    graph::Registry* registry = s->graph->registry;
    const std::function<void(graph::Node*)> traverse = [&](graph::Node* a) {
        if (!visited.insert(a).second) return;
        const Rect r = cached_rect(s, a);
        const int64_t threshold = int64_t(r.x) + int64_t(std::trunc(0.7 * r.w));
        for (graph::Node* b : sorted) {
            if (cached_rect(s, b).x <= threshold) continue;
            for (graph::Output_Pin* out : a->outputs)
                for (graph::Input_Pin* in : b->inputs)
                    if (!pin_feeds_node(&out->base, b) &&
                        validate_link(nullptr, registry, &out->base, &in->base, false))
                        graph::link_pin(out, in);
            traverse(b);
        }
    };
    for (graph::Node* n : sorted) traverse(n);
}

void unlink_nodes(std::span<graph::Node* const> nodes) {
    const std::set<graph::Node*> set(nodes.begin(), nodes.end());
    const auto remove_entry = [](std::vector<graph::Pin*>& links, graph::Pin* pin) {
        const auto it = std::find(links.begin(), links.end(), pin);
        if (it == links.end()) return;
        *it = links.back();
        links.pop_back();
    };
    for (graph::Node* n : nodes) {
        for (graph::Output_Pin* out : n->outputs) {
            std::vector<graph::Pin*>& links = out->base.raw_links;
            for (size_t i = links.size(); i-- > 0;) {
                graph::Pin* other = links[i];
                if (!other->parent || !set.contains(other->parent)) continue;
                remove_entry(other->raw_links, &out->base);
                links[i] = links.back();
                links.pop_back();
            }
        }
    }
}

void toggle_selected_nodes(Graph_State* s) {
    const std::vector<graph::Node*> nodes = selected_nodes(s);
    bool all_on = true;
    for (graph::Node* n : nodes)
        if (n->info && n->info->toggleable) all_on = all_on && n->on;
    for (graph::Node* n : nodes)
        if (n->info && n->info->toggleable) n->on = !all_on;
}

graph::Group* create_comment_around(Graph_State* s, std::span<graph::Node* const> nodes, int32_t header_height) {
    graph::Context* g = s->graph;
    const size_t number = g->groups.size() + 1;
    graph::Group* group = graph::add_group(g);
    group->size = {400, 200};
    group->comment = "Comment " + std::to_string(number);
    if (nodes.empty()) return group;
    const auto [lo, hi] = node_bounds(s, nodes);
    const double top = lo[1] - header_height;
    group->pos = {lo[0] - 16, top - 16};
    group->size = {hi[0] - lo[0] + 32, hi[1] - top + 32};
    return group;
}

void align_nodes(const Graph_State* s, std::span<graph::Node* const> nodes, int mode) {
    const bool minimum = mode == 0 || mode == 3;
    const size_t axis = mode == 0 || mode == 2 ? 1 : 0;
    const bool far_edge = mode == 1 || mode == 2;
    double m = minimum ? 1000000.0 : -1000000.0;
    for (graph::Node* n : nodes) {
        const double v = n->pos[axis] + (far_edge ? get_node_size(s, n)[axis] : 0);
        m = minimum ? std::min(m, v) : std::max(m, v);
    }
    for (graph::Node* n : nodes) n->pos[axis] = m - (far_edge ? get_node_size(s, n)[axis] : 0);
}

void link_selected(graph::Registry* registry, graph::Pin* pin, bool pin_is_output,
                   std::span<graph::Node* const> nodes) {
    for (graph::Node* n : nodes) {
        if (pin_is_output) {
            for (graph::Input_Pin* q : n->inputs)
                if (validate_link(nullptr, registry, pin, &q->base, false)) graph::link_pin(graph::as_output(pin), q);
        } else {
            for (graph::Output_Pin* q : n->outputs)
                if (validate_link(nullptr, registry, &q->base, pin, false)) graph::link_pin(q, graph::as_input(pin));
        }
    }
}

void auto_arrange(Graph_State* s, int32_t header_height) {
    constexpr double COLUMN_GAP = 28, ROW_GAP = 16, GROUP_MARGIN = 12;
    std::vector<std::pair<graph::Group*, std::vector<graph::Node*>>> contents;
    for (graph::Group* g : selected_groups(s)) contents.emplace_back(g, get_nodes_in_group(s, g));
    const std::vector<graph::Node*> selected = selected_nodes(s);
    const std::set<graph::Node*> S(selected.begin(), selected.end());
    const auto arrange = [&] {
        if (selected.empty()) return;
        std::array<double, 2> p0{};
        for (graph::Node* n : selected) p0 = {p0[0] + n->pos[0], p0[1] + n->pos[1]};
        p0 = {p0[0] / double(selected.size()), p0[1] / double(selected.size())};
        std::vector<graph::Node*> roots;
        for (graph::Node* n : selected) {
            bool feeds_selection = false;
            for (graph::Output_Pin* out : n->outputs)
                for (graph::Pin* other : out->base.raw_links)
                    if (other->parent && S.contains(other->parent)) feeds_selection = true;
            if (!feeds_selection) roots.push_back(n);
        }
        if (roots.empty()) return;
        std::map<graph::Node*, int64_t> depth;
        std::vector<graph::Node*> depth_order;
        const std::function<void(graph::Node*, int64_t)> set_depth = [&](graph::Node* n, int64_t d) {
            auto [it, fresh] = depth.try_emplace(n, 0);
            if (fresh) depth_order.push_back(n);
            if (!fresh && it->second >= d) return;  // a longer chain reached it already
            it->second = std::max(it->second, d);
            for (graph::Input_Pin* in : n->inputs)
                for (graph::Pin* other : in->base.raw_links)
                    if (other->parent && S.contains(other->parent)) set_depth(other->parent, d + 1);
        };
        for (graph::Node* r : roots) set_depth(r, 0);
        int64_t max_depth = 0;
        for (const auto& [n, d] : depth) max_depth = std::max(max_depth, d);
        std::vector<std::vector<graph::Node*>> columns(size_t(max_depth + 1));
        for (graph::Node* n : depth_order) columns[size_t(depth[n])].push_back(n);
        double x = roots[0]->pos[0];
        const double first_root_y = roots[0]->pos[1];
        for (std::vector<graph::Node*>& column : columns) {
            if (column.empty()) {
                x -= COLUMN_GAP;
                continue;
            }
            double sum = 0;
            int64_t count = 0;
            for (graph::Node* n : column)
                for (graph::Output_Pin* out : n->outputs)
                    for (graph::Pin* other : out->base.raw_links) {
                        if (!other->parent) continue;
                        sum += other->parent->pos[1] + 0.5 * get_node_size(s, other->parent)[1];
                        count++;
                    }
            const double target = count ? sum / double(count) : first_root_y;
            for (graph::Node* n : column) {
                double key = 0;
                int64_t links = 0;
                for (graph::Output_Pin* out : n->outputs)
                    for (graph::Pin* other : out->base.raw_links) {
                        graph::Node* m = other->parent;
                        if (!m) continue;
                        int64_t index = -1;
                        for (size_t i = 0; i < m->inputs.size(); i++)
                            if (&m->inputs[i]->base == other) index = int64_t(i);
                        key += m->pos[1] + 0.01 * double(index);
                        links++;
                    }
                if (links) n->pos[1] = key / double(links);
            }
            std::stable_sort(column.begin(), column.end(),
                             [](const graph::Node* a, const graph::Node* b) { return a->pos[1] < b->pos[1]; });
            double widest = 0, total = -ROW_GAP;
            for (graph::Node* n : column) {
                const std::array<double, 2> size = get_node_size(s, n);
                widest = std::max(widest, size[0]);
                total += size[1] + ROW_GAP;
            }
            x -= widest + COLUMN_GAP;
            double y = target - total * 0.5;
            for (graph::Node* n : column) {
                n->pos = {x, y};
                y += get_node_size(s, n)[1] + ROW_GAP;
            }
        }
        std::array<double, 2> p1{};
        for (graph::Node* n : selected) p1 = {p1[0] + n->pos[0], p1[1] + n->pos[1]};
        p1 = {p1[0] / double(selected.size()), p1[1] / double(selected.size())};
        for (graph::Node* n : selected) n->pos = {n->pos[0] + p0[0] - p1[0], n->pos[1] + p0[1] - p1[1]};
    };
    arrange();
    for (auto& [group, nodes] : contents) {
        if (nodes.empty()) continue;
        const auto [lo, hi] = node_bounds(s, nodes);
        const double top = lo[1] - header_height;
        group->pos = {lo[0] - GROUP_MARGIN, top - GROUP_MARGIN};
        group->size = {hi[0] - lo[0] + 2 * GROUP_MARGIN, hi[1] - top + 2 * GROUP_MARGIN};
    }
}

bool node_accepts_file(const graph::Node_Info_Base* info, std::string_view path) {
    if (!info) return false;
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string ext = ini::to_lower(path.substr(dot + 1));
    for (std::string_view e : info->import_file_ext)
        if (e == ext) return true;
    return false;
}

graph::Node_Info_Base* kind_for_file(graph::Registry* registry, std::string_view path) {
    if (!registry) return nullptr;
    for (const auto& [type, traits] : registry->node_traits)
        if (node_accepts_file(traits.info, path)) return traits.info;
    return nullptr;
}

void add_new_node(graph::Context* g, graph::Node* node) {
    graph::add_node_without_selecting(g, node);
    g->active_node_id = node->id;
}

}  // namespace kui_graph_graph
