#pragma once
// Automation (key-framed lanes, one per component, in normalised values),
// randomisation ranges, the override step and node curves.
//
// Only parameters with normalised components (float, bool and enumeration
// kinds) can be automated or randomised: asking for another kind (a string)
// is refused with an error in the log.
#include <string_view>
#include <vector>

#include "graph/evaluate.h"
#include "graph/parameter.h"

namespace graph {

// Half a frame at 60 frames per second: keying within it replaces a key.
constexpr f64 AUTOMATION_KEY_TOLERANCE = 1.0 / 120.0;

void cycle_parameter_override(Node* node, i64 id, bool double_step);
// Inserts an automation with four empty lanes (replacing any); false when refused.
bool add_parameter_automation(Node* node, i64 id);
void remove_parameter_automation(Node* node, i64 id);
void remove_all_automation(Node* node);
void delete_automation(Automation* automation);

// Keys the current value (component -1: every component). The parameter must
// have an automation.
void add_automation_key(Node* node, i64 id, f64 time, i64 component);
void add_automation_keys_at_time(Node* node, i64 id, f64 time);
void get_all(Node* node, i64 id, std::vector<curve::Key*>* list);
bool is_automation_lane_visible(Node* node, i64 id, i64 component);
bool are_all_automation_lanes_visible(Node* node, i64 id);
void apply_parameter_automation(Node* node, i64 id, const Automation& automation, f64 time);
// Replaces every key value of the parameter's automation by procedure(node, id, old value, user data).
void map_automation_key_values(Node* node, i64 id, f64 (*procedure)(Node*, i64, f64, void*), void* user_data);

// Randomisation. add answers false when refused; removing one that is not
// there stops the program (callers check the override first).
bool add_parameter_randomization(Node* node, i64 id);
void remove_parameter_randomization(Node* node, i64 id);
void apply_parameter_randomization(Node* node, i64 id, i64 component);
// The mapping of 64 random bits to a draw in [lo, hi) (lo when lo = hi).
f64 randomization_draw(u64 random_bits, f64 lo, f64 hi);

// Node curves, added by a kind's init.
void add_curve(Node* node, std::string_view name, std::string_view label, curve::Curve_Preset default_preset);

}  // namespace graph
