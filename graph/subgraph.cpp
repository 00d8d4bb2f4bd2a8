#include "graph/subgraph.h"

#include <algorithm>
#include <charconv>

#include "base/log.h"
#include "base/platform.h"
#include "base/strconv.h"
#include "graph/automation.h"
#include "graph/internal.h"

namespace graph {

namespace {

// Nested subgraphs are followed this deep at most, so that exposures that
// lead back to themselves end.
constexpr int MAX_SUBGRAPH_DEPTH = 64;

Exposed_Parameter* find_exposed_by_index(Subgraph_Part* part, u16 index) {
    for (Exposed_Parameter& e : part->exposed)
        if (e.index == index) return &e;
    return nullptr;
}

}  // namespace

bool is_subgraph_node(Node* node) {
    return node && node->info && node->info->parameter_name_map.count("subgraph_sentinel") > 0;
}

Subgraph_Part* get_subgraph_part(Node* node) {
    if (!is_subgraph_node(node)) return nullptr;
    Parameter_Info* first = get_kind_parameter_info(node->info, 0);
    if (!first) return nullptr;
    i64 offset = first->offset + 8;
    offset = (offset + i64(alignof(Subgraph_Part)) - 1) / i64(alignof(Subgraph_Part)) * i64(alignof(Subgraph_Part));
    if (!node->info->type || offset + i64(sizeof(Subgraph_Part)) > node->info->type->size) {
        log_error("subgraph kind \"%.*s\" has no room for its subgraph after parameter 0", int(node->info->label.size()),
                  node->info->label.data());
        return nullptr;
    }
    return reinterpret_cast<Subgraph_Part*>(reinterpret_cast<unsigned char*>(node) + offset);
}

Exposed_Lookup get_exposed_parameter_by_id(Node* node, i64 id) {
    for (int depth = 0; id >= EXPOSED_PARAMETER_BASE; depth++) {
        Subgraph_Part* part = get_subgraph_part(node);
        if (!part) {
            std::string_view label = node && node->info ? node->info->label : std::string_view();
            log_error("parameter id %lld names an exposed parameter, but node kind \"%.*s\" is no subgraph",
                      (long long)id, int(label.size()), label.data());
            return {};
        }
        u16 index = u16((id - EXPOSED_PARAMETER_BASE) & 0xFFFF);
        Exposed_Parameter* e = find_exposed_by_index(part, index);
        // Every caller asks only for items the subgraph exposes.
        if (!e) detail::fatal("failed to find exposed parameter of id %u", unsigned(index));
        // A damaged project can make a chain of items that loops.
        if (depth >= MAX_SUBGRAPH_DEPTH) {
            log_error("the exposed parameter of id %u leads round in a loop", unsigned(index));
            return {};
        }
        node = e->node;
        id = e->id;
    }
    return {node, id, true};
}

Reference_Lookup resolve_exposed_parameter_ref(const Parameter_Reference& reference) {
    Node* node = reference.node;
    i64 id = reference.id;
    std::string_view tag = reference.tag;
    for (int depth = 0; id >= EXPOSED_PARAMETER_BASE; depth++) {
        Subgraph_Part* part = get_subgraph_part(node);
        Exposed_Parameter* e = part ? find_exposed_by_index(part, u16((id - EXPOSED_PARAMETER_BASE) & 0xFFFF)) : nullptr;
        if (!e || depth >= MAX_SUBGRAPH_DEPTH) return {node, {}, false};
        node = e->node;
        id = e->id;
        tag = e->tag;
    }
    return {node, tag, !tag.empty()};
}

static u16 fresh_index(Subgraph_Part* part) {
    for (;;) {
        u16 index = 0;
        base::random_bytes(&index, sizeof index);
        if (index != 0 && !find_exposed_by_index(part, index)) return index;
    }
}

i64 add_raw_exposed_parameter(Node* subgraph, Node* inner, i64 inner_id) {
    Subgraph_Part* part = get_subgraph_part(subgraph);
    if (!part) {
        log_error("parameters can be exposed on subgraph nodes only");
        return 0;
    }
    u16 index = fresh_index(part);
    part->exposed.push_back({index, inner, inner_id, {}});
    if (inner_id >= EXPOSED_PARAMETER_BASE) {
        Subgraph_Part* inner_part = get_subgraph_part(inner);
        if (inner_part) graph_signal::subscribe(&inner_part->signal_ctx, &subgraph_signal_handler, subgraph);
    }
    return EXPOSED_PARAMETER_BASE + index;
}

void unexpose_parameter_from_subgraph(Node* subgraph, Node* inner, i64 inner_id) {
    Subgraph_Part* part = get_subgraph_part(subgraph);
    if (!part) return;
    auto item = [&] {
        return std::find_if(part->exposed.begin(), part->exposed.end(),
                            [&](const Exposed_Parameter& e) { return e.node == inner && e.id == inner_id && e.tag.empty(); });
    };
    auto at = item();
    if (at == part->exposed.end()) {
        log_error("unexposing a parameter that is not exposed");
        return;
    }
    i64 x = EXPOSED_PARAMETER_BASE + at->index;
    Exposed_Removal removal{subgraph, x};
    graph_signal::emit(&part->signal_ctx, EVENT_EXPOSED_REMOVING, &removal);
    if (inner_id >= EXPOSED_PARAMETER_BASE) {
        Subgraph_Part* inner_part = get_subgraph_part(inner);
        if (inner_part) graph_signal::unsubscribe(&inner_part->signal_ctx, &subgraph_signal_handler, subgraph);
    }
    at = item();
    if (at != part->exposed.end()) part->exposed.erase(at);
    subgraph->parameter_favorites.erase(x);
    remove_parameter_automation(subgraph, x);
    subgraph->parameter_label_overrides.erase(x);
}

i64 add_raw_exposed_tag(Node* subgraph, Node* inner, std::string_view tag) {
    Subgraph_Part* part = get_subgraph_part(subgraph);
    if (!part || tag.empty()) return 0;
    u16 index = fresh_index(part);
    part->exposed.push_back({index, inner, 0, std::string(tag)});
    return EXPOSED_PARAMETER_BASE + index;
}

void unexpose_parameter_tag_from_subgraph(Node* subgraph, Node* inner, std::string_view tag) {
    Subgraph_Part* part = get_subgraph_part(subgraph);
    if (!part) return;
    i64 by_id = -1;
    if (tag.starts_with(SUBGRAPH_PARAM_TAG_REF)) {
        if (i64 value = 0; base::parse_int_exact(tag.substr(SUBGRAPH_PARAM_TAG_REF.size()), &value)) by_id = value;
    }
    auto at = std::find_if(part->exposed.begin(), part->exposed.end(), [&](const Exposed_Parameter& e) {
        if (e.node != inner) return false;
        if (by_id >= EXPOSED_PARAMETER_BASE) return e.index == u16((by_id - EXPOSED_PARAMETER_BASE) & 0xFFFF);
        return !e.tag.empty() && e.tag == tag;
    });
    if (at == part->exposed.end()) {
        log_error("unexposing a tag that is not exposed");
        return;
    }
    u16 index = at->index;
    Exposed_Removal removal{subgraph, EXPOSED_PARAMETER_BASE + index};
    graph_signal::emit(&part->signal_ctx, EVENT_EXPOSED_REMOVING, &removal);
    at = std::find_if(part->exposed.begin(), part->exposed.end(), [&](const Exposed_Parameter& e) { return e.index == index; });
    if (at != part->exposed.end()) part->exposed.erase(at);
}

void subgraph_signal_handler(graph_signal::Context* context, i64 event_id, void* event_data, void* udata) {
    Node* outer = static_cast<Node*>(udata);
    if (event_id == 1) {
        auto* removal = static_cast<Exposed_Removal*>(event_data);
        Subgraph_Part* part = get_subgraph_part(outer);
        if (!part) return;
        for (size_t i = part->exposed.size(); i-- > 0;) {
            const Exposed_Parameter& e = part->exposed[i];
            if (e.node == removal->subgraph && e.id == removal->exposed_id) {
                unexpose_parameter_from_subgraph(outer, e.node, e.id);
                return;
            }
        }
    } else if (event_id == 0) {
        graph_signal::unsubscribe(context, &subgraph_signal_handler, udata);
    }
}

namespace {
bool find_path(Context* graph, Node* node, std::vector<Node*>* path, std::vector<Context*>* seen) {
    if (!graph || std::find(seen->begin(), seen->end(), graph) != seen->end()) return false;
    seen->push_back(graph);
    for (Node* n : graph->nodes) {
        if (n == node) {
            path->push_back(node);
            return true;
        }
        Subgraph_Part* part = get_subgraph_part(n);
        if (part && find_path(part->graph, node, path, seen)) {
            path->push_back(n);
            return true;
        }
    }
    return false;
}
}  // namespace

bool find_subgraph_path(Context* graph, Node* node, std::vector<Node*>* path) {
    std::vector<Context*> seen;
    return find_path(graph, node, path, &seen);
}

void fit_exposed_parameter_bounds(Node* node) {
    for (i64 id = 0; id < node->info->parameter_count; id++) {
        Exposed_Lookup found = get_exposed_parameter_by_id(node, id);
        if (!found.found) continue;
        Type_Id s = get_parameter_storage_type(get_parameter_value_type(found.node, found.id));
        if (!detail::is_float_storage(s)) continue;
        const f64* values = static_cast<const f64*>(get_parameter_pointer(found.node, found.id));
        i64 count = s->kind == base::Type_Kind::Array ? s->count : 1;
        f64 lo = values[0], hi = values[0];
        for (i64 c = 1; c < count; c++) {
            lo = std::min(lo, values[c]);
            hi = std::max(hi, values[c]);
        }
        auto [min, max] = get_parameter_bounds(found.node, found.id);
        if (lo < min || hi > max) set_parameter_bounds(found.node, found.id, std::array<f64, 2>{std::min(min, lo), std::max(max, hi)}, false);
    }
}

}  // namespace graph
