#pragma once
// Helpers shared by the sources of the modulator and colour kinds.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "graph/parameter.h"

namespace graph::kinds_detail {

// The tabs every modulator kind shows.
extern const std::string_view modulator_tabs[2];
// "Signal to send to exposed parameter(s)"
extern const std::string_view signal_description;

Parameter_Info param(std::string_view key, std::string_view label, std::string_view unit, f64 min, f64 max, f64 exponent,
                     Parameter_Bounds_Clamp clamp, Parameter_Default_Value def, std::string_view description);
Pin_Info pin(std::string_view label, std::string_view description, bool singleton = false,
             std::span<const Type_Id> types = {});

// The common get_parameters of modulators: "#modulator_output" for "Output",
// the kind's list (by main_list) for "Main", nothing otherwise.
void modulator_parameters(std::string_view tab, std::vector<std::string>* result,
                          std::initializer_list<std::string_view> main_list);

// A modulator kind's base information: label, description, both tabs,
// toggleable, and the operations given.
Node_Info modulator_info(std::string_view label, std::string_view description, std::span<Parameter_Info> parameters,
                         std::span<Pin_Info> inputs, std::span<Pin_Info> outputs);

// The registry's default operations of a node's kind.
const Node_Vtable& defaults(Node* node);

}  // namespace graph::kinds_detail
