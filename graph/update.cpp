// Per-frame evaluation: automation, modulation through parameter pins, node
// updates and the clean-up of pins whose parameters are no longer shown.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "base/allocator.h"
#include "base/log.h"
#include "graph/automation.h"
#include "graph/modulation.h"
#include "graph/queries.h"
#include "graph/subgraph.h"

namespace graph {

namespace {

// The modulators under evaluation on this thread, innermost last. A node met
// again while it is here closes a cycle and contributes nothing.
thread_local std::vector<Node*> evaluating;

bool is_evaluating(Node* node) { return std::find(evaluating.begin(), evaluating.end(), node) != evaluating.end(); }

struct Evaluating_Scope {
    explicit Evaluating_Scope(Node* node) { evaluating.push_back(node); }
    ~Evaluating_Scope() { evaluating.pop_back(); }
    Evaluating_Scope(const Evaluating_Scope&) = delete;
    Evaluating_Scope& operator=(const Evaluating_Scope&) = delete;
};

bool contributes(Node* node) { return node && node->vtable->modulator_output && !node->disabled && node->on; }

std::vector<Pin*> flattened_links(Pin* pin) { return flatten_pin_links(pin->raw_links); }

void add_unique(std::vector<Node_Parameter>* set, Node_Parameter p) {
    if (std::find(set->begin(), set->end(), p) == set->end()) set->push_back(p);
}

void traverse_from(Node* node, std::vector<Node_Parameter>* set, std::vector<Node*>* walking) {
    if (std::find(walking->begin(), walking->end(), node) != walking->end()) return;
    walking->push_back(node);
    std::vector<Pin*> first_links;
    if (!node->outputs.empty()) first_links = flattened_links(&node->outputs[0]->base);
    for (Output_Pin* out : node->outputs) {
        for (Pin* input : flattened_links(&out->base)) {
            Node* d = input->parent;
            if (!d) continue;
            for (auto& [id, pin] : d->parameter_pins)
                if (std::find(first_links.begin(), first_links.end(), &pin->base) != first_links.end())
                    add_unique(set, {d, id});
            if (d->vtable->modulator_output) traverse_from(d, set, walking);
        }
    }
    walking->pop_back();
}

}  // namespace

Signal modulator_signal(Node* modulator, f64 time) {
    if (!modulator || !modulator->vtable->modulator_output || is_evaluating(modulator)) return {0, 0, 0};
    Evaluating_Scope scope(modulator);
    return modulator->vtable->modulator_output(modulator, time);
}

Signal input_signal(Pin* pin, f64 time, bool* linked) {
    Signal sum{0, 0, 0};
    std::vector<Pin*> links;
    if (pin) links = flattened_links(pin);
    if (linked) *linked = !links.empty();
    for (Pin* p : links) {
        Node* m = p->parent;
        if (!node_is_enabled(m)) continue;
        Signal s = modulator_signal(m, time);
        for (int k = 0; k < 3; k++) sum[k] += s[k];
    }
    return sum;
}

Modulation_Cache init_node_modulation_cache() { return Modulation_Cache(&base::temp_arena()); }

std::array<f64, 2> get_component_modulation_bounds(Node* node, i64 id, i64 component) {
    auto found = node->parameter_modulation_bounds.find(id);
    if (found == node->parameter_modulation_bounds.end() || component < 0 || component >= 4) return {0.0, 1.0};
    return found->second[size_t(component)];
}

void set_component_modulation_bounds(Node* node, i64 id, i64 component, std::array<f64, 2> bounds) {
    if (component < 0 || component >= 4) return;
    auto found = node->parameter_modulation_bounds.find(id);
    if (found == node->parameter_modulation_bounds.end()) {
        Component_Ranges ranges;
        for (auto& r : ranges) r = {0.0, 1.0};
        found = node->parameter_modulation_bounds.emplace(id, ranges).first;
    }
    found->second[size_t(component)] = bounds;
}

void get_modulator_output(Node* node, i64 id, f64 time, Modulation_Cache* cache) {
    auto pin_entry = node->parameter_pins.find(id);
    if (pin_entry == node->parameter_pins.end()) {
        log_error("parameter %lld of node \"%s\" has no parameter pin", (long long)id, node->label.c_str());
        return;
    }
    std::optional<Modulation_Cache> own;
    if (!cache) cache = &own.emplace(init_node_modulation_cache());

    Signal sum{0, 0, 0};
    bool any = false;
    for (Pin* out : flattened_links(&pin_entry->second->base)) {
        Node* m = out->parent;
        if (!contributes(m) || is_evaluating(m)) continue;
        Signal signal;
        auto cached = cache->signals.find(m);
        if (cached != cache->signals.end()) {
            signal = cached->second;
        } else {
            Evaluating_Scope scope(m);
            // A modulator's own parameters may be modulated: drive them first.
            std::vector<i64> ids;
            for (auto& [mid, p] : m->parameter_pins) ids.push_back(mid);
            for (i64 mid : ids) get_modulator_output(m, mid, time, cache);
            signal = m->vtable->modulator_output(m, time);
            cache->signals[m] = signal;
        }
        for (int k = 0; k < 3; k++) sum[k] += signal[k];
        any = true;
    }
    if (!any) return;  // nothing contributes: the parameter keeps its value
    // A project file may carry a pin on a parameter without normalised
    // components (a string); there is nothing to drive.
    if (!parameter_has_components(node, id)) return;

    i64 count = std::min<i64>(get_parameter_component_count(node, id), 3);
    for (i64 k = 0; k < count; k++) {
        f64 n = (sum[size_t(k)] + 1) * 0.5;
        auto [lo, hi] = get_component_modulation_bounds(node, id, k);
        f64 v = lo + (hi - lo) * n;
        if (std::isnan(v)) v = 0;
        v = std::clamp(v, 0.0, 1.0);
        set_component_from_normalized_f64(node, id, k, v);
    }
    Type_Id value_type = get_parameter_value_type(node, id);
    if (value_type && get_parameter_storage_type(value_type) == base::array_type(base::type_of<f64>(), 4)) {
        bool opaque = value_type == base::type_of<Color_Rgba>() || value_type == base::type_of<Color_Rgba_Gradient>();
        set_component_from_normalized_f64(node, id, 3, opaque ? 1.0 : 0.0);
    }
}

void evaluate_parameter_at_time(Node* node, i64 id, f64 time) {
    auto automation = node->parameter_automation.find(id);
    if (automation != node->parameter_automation.end()) {
        Automation copy = automation->second;
        copy.disabled = copy.ignored = false;
        apply_parameter_automation(node, id, copy, time);
    }
    if (node->parameter_pins.count(id)) get_modulator_output(node, id, time, nullptr);
}

void remove_non_visible_parameter_pins(Node* node) {
    std::pmr::set<i64> visible(&base::temp_arena());
    for (const std::string& tab : get_node_tabs(node, true)) {
        std::vector<std::string> keys;
        node->vtable->get_parameters(node, tab, &keys);
        for (const std::string& key : keys) {
            auto found = node->info->parameter_name_map.find(strip_tab_name_prefix(key));
            if (found != node->info->parameter_name_map.end()) visible.insert(found->second);
        }
    }
    if (Subgraph_Part* part = get_subgraph_part(node))
        for (const Exposed_Parameter& e : part->exposed) visible.insert(EXPOSED_PARAMETER_BASE + e.index);
    std::vector<i64> stale;
    for (auto& [id, pin] : node->parameter_pins)
        if (!visible.count(id)) stale.push_back(id);
    for (i64 id : stale) remove_parameter_pin(node, id);
}

void traverse(Node* node, std::vector<Node_Parameter>* set) {
    std::vector<Node*> walking;
    traverse_from(node, set, &walking);
}

std::vector<Node_Parameter> get_modulated_parameters(Node* node) {
    std::vector<Node_Parameter> set;
    traverse(node, &set);
    return set;
}

void update_all_nodes(Context* graph, f64 time, bool keep_ignored) {
    if (!keep_ignored)
        for (Node* n : graph->nodes)
            for (auto& [id, a] : n->parameter_automation) a.ignored = false;
    for (Node* n : graph->nodes)
        for (auto& [id, a] : n->parameter_automation)
            if (!a.disabled && !a.ignored) apply_parameter_automation(n, id, a, time);

    Modulation_Cache cache = init_node_modulation_cache();
    for (Node* n : graph->nodes) {
        std::vector<i64> ids;
        for (auto& [id, pin] : n->parameter_pins) ids.push_back(id);
        for (i64 id : ids) get_modulator_output(n, id, time, &cache);
    }

    for (Node* n : graph->nodes) {
        n->vtable->update(n);
        n->vtable->update_from_time(n, time);
    }
    for (Node* n : graph->nodes)
        if (!n->parameter_pins.empty()) remove_non_visible_parameter_pins(n);
}

}  // namespace graph
