#include "graph/automation.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/log.h"
#include "base/platform.h"
#include "graph/internal.h"
#include "graph/queries.h"
#include "graph/subgraph.h"

namespace graph {

namespace {

// Automation and randomisation write normalised components; refuse kinds
// that have none (strings, [4]Integer, bit sets) instead of failing later.
bool check_overridable(Node* node, i64 id, const char* what) {
    Resolved_Parameter r;
    if (!resolve_parameter(node, id, &r)) return false;
    if (parameter_has_components(node, id)) return true;
    log_error("cannot add %s to parameter \"%.*s\" of node kind \"%.*s\": its kind has no normalised components", what,
              int(r.info->key.size()), r.info->key.data(), int(r.node->info->label.size()), r.node->info->label.data());
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Override step

void cycle_parameter_override(Node* node, i64 id, bool double_step) {
    if (double_step) cycle_parameter_override(node, id, false);
    switch (get_parameter_override(node, id)) {
    case Parameter_Override::None: add_parameter_automation(node, id); break;
    case Parameter_Override::Automation:
        remove_parameter_automation(node, id);
        add_parameter_pin(node, id);
        break;
    case Parameter_Override::Pin: remove_parameter_pin(node, id); break;
    case Parameter_Override::Randomization: remove_parameter_randomization(node, id); break;
    }
}

bool add_parameter_automation(Node* node, i64 id) {
    if (!check_overridable(node, id, "automation")) return false;
    auto found = node->parameter_automation.find(id);
    if (found != node->parameter_automation.end()) {
        delete_automation(&found->second);
        found->second = Automation{};
    } else {
        node->parameter_automation.emplace(id, Automation{});
    }
    return true;
}

void remove_parameter_automation(Node* node, i64 id) {
    auto found = node->parameter_automation.find(id);
    if (found == node->parameter_automation.end()) return;
    delete_automation(&found->second);
    node->parameter_automation.erase(found);
}

void remove_all_automation(Node* node) {
    std::vector<i64> ids;
    for (auto& [id, automation] : node->parameter_automation) ids.push_back(id);
    for (i64 id : ids) remove_parameter_automation(node, id);
}

void delete_automation(Automation* automation) {
    for (Lane& lane : automation->lanes) {
        curve::clear_keys_array(lane.keys);
        curve::delete_keys_array(lane.keys);
    }
}

// ---------------------------------------------------------------------------
// Keys

void add_automation_key(Node* node, i64 id, f64 time, i64 component) {
    auto found = node->parameter_automation.find(id);
    if (found == node->parameter_automation.end()) return;
    fit_exposed_parameter_bounds(node);
    if (component == -1) {
        i64 count = get_parameter_component_count(node, id);
        for (i64 c = 0; c < count; c++) add_automation_key(node, id, time, c);
        return;
    }
    if (component < 0 || component >= 4) return;
    f64 v = get_component_as_normalized_f64(node, id, component);
    Lane& lane = found->second.lanes[size_t(component)];
    curve::Key* near = nullptr;
    for (curve::Key* k : lane.keys)
        if (std::abs(k->position - time) <= AUTOMATION_KEY_TOLERANCE) near = k;
    if (near) {
        near->value = v;
        return;
    }
    curve::add_key_to_array(lane.keys, time, v, parameter_is_discrete(node, id));
    if (lane.keys.size() == 1) lane.visible = true;
}

void add_automation_keys_at_time(Node* node, i64 id, f64 time) {
    auto found = node->parameter_automation.find(id);
    if (found == node->parameter_automation.end() || found->second.disabled) return;
    add_automation_key(node, id, time, -1);
    found = node->parameter_automation.find(id);
    if (found != node->parameter_automation.end()) found->second.ignored = true;
}

void get_all(Node* node, i64 id, std::vector<curve::Key*>* list) {
    auto found = node->parameter_automation.find(id);
    if (found == node->parameter_automation.end()) return;
    for (Lane& lane : found->second.lanes) list->insert(list->end(), lane.keys.begin(), lane.keys.end());
}

bool is_automation_lane_visible(Node* node, i64 id, i64 component) {
    auto found = node->parameter_automation.find(id);
    if (found == node->parameter_automation.end() || component < 0 || component >= 4) return false;
    return found->second.lanes[size_t(component)].visible;
}

bool are_all_automation_lanes_visible(Node* node, i64 id) {
    i64 count = get_parameter_component_count(node, id);
    for (i64 c = 0; c < count; c++)
        if (!is_automation_lane_visible(node, id, c)) return false;
    return true;
}

void apply_parameter_automation(Node* node, i64 id, const Automation& automation, f64 time) {
    if (!parameter_has_components(node, id)) return;
    i64 count = get_parameter_component_count(node, id);
    for (i64 c = 0; c < count; c++) {
        const Lane& lane = automation.lanes[size_t(c)];
        if (lane.keys.empty()) continue;
        f64 s = curve::sample_keys(lane.keys, time, lane.loop_mode, 0);
        s = std::isnan(s) ? 0 : std::min(1.0, std::max(0.0, s));
        set_component_from_normalized_f64(node, id, c, s);
    }
}

void map_automation_key_values(Node* node, i64 id, f64 (*procedure)(Node*, i64, f64, void*), void* user_data) {
    auto found = node->parameter_automation.find(id);
    if (found == node->parameter_automation.end()) return;
    for (Lane& lane : found->second.lanes)
        for (curve::Key* k : lane.keys) k->value = procedure(node, id, k->value, user_data);
}

// ---------------------------------------------------------------------------
// Randomisation

bool add_parameter_randomization(Node* node, i64 id) {
    if (!check_overridable(node, id, "randomization")) return false;
    Component_Ranges ranges;
    for (auto& r : ranges) r = {0.0, 1.0};
    node->parameter_randomization[id] = ranges;
    return true;
}

void remove_parameter_randomization(Node* node, i64 id) {
    // Callers first see the parameter's override is a randomisation.
    if (!node->parameter_randomization.erase(id))
        detail::fatal("Tried to remove randomization mapping that doesn't exist");
}

f64 randomization_draw(u64 r, f64 lo, f64 hi) {
    f64 u = f64(r & ((u64(1) << 53) - 1)) * 0x1p-53;
    f64 v = (hi - lo) * u + lo;
    if (v >= hi) v = std::max(lo, hi * (1 - 0x1p-52));
    return v;
}

void apply_parameter_randomization(Node* node, i64 id, i64 component) {
    auto found = node->parameter_randomization.find(id);
    if (found == node->parameter_randomization.end()) return;
    if (component == -1) {
        i64 count = get_parameter_component_count(node, id);
        for (i64 c = 0; c < count; c++) apply_parameter_randomization(node, id, c);
        return;
    }
    if (component < 0 || component >= 4) return;
    auto [lo, hi] = found->second[size_t(component)];
    set_component_from_normalized_f64(node, id, component, randomization_draw(base::random_u64(), lo, hi));
}

// ---------------------------------------------------------------------------
// Node curves

void add_curve(Node* node, std::string_view name, std::string_view label, curve::Curve_Preset default_preset) {
    Curve_Data& c = node->curve_datas.emplace_back();
    c.name = std::string(name);
    c.label = std::string(label);
    c.default_preset = default_preset;
}

}  // namespace graph
