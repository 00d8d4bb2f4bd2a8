#pragma once
// The records through which the graph model reaches the node kinds'
// information (the registry's callbacks), and the shared lists of node kinds
// that pins and link checks name.
//
// The kinds are known here by their registered names only: the lists are
// resolved against a registry once every kind is in it.
#include <span>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "graph/parameter.h"

namespace nodes {

// The registry's get_parameter_info: descriptor number `index` of a kind.
// Callers pass an index below the kind's parameter_count; anything else
// answers null.
graph::Parameter_Info* get_parameter_info(graph::Node_Info_Base* info, graph::i64 index);
// The bases of a kind's input or output pin descriptions, in order.
std::vector<graph::Pin_Info_Base*> get_input_pin_info_bases(graph::Node_Info_Base* info);
std::vector<graph::Pin_Info_Base*> get_output_pin_info_bases(graph::Node_Info_Base* info);
// The application hands the graph model no configuration values: false for
// every id, and the value is left untouched.
bool get_config_value(std::string_view id, void* result);

// The ten shared lists of node kinds, in their order.
enum class Compatible_List : int {
    Modulators = 1,           // the eight modulator kinds
    Modulators_Color,         // with "Color: Constant" and "Color Selector" before MIDI
    Modulators_Color_Gradient,// with "Color: Constant" and "Color: Gradient" before MIDI
    Lights,
    Forces,
    Shape_Sources,            // what may feed a shape input (8 kinds)
    Shape_Consumers,          // what a shape output may feed (12 kinds)
    Geometry_Consumers,       // the shape consumers but Shape: Transform (11 kinds)
    Movable,                  // the 14 kinds with an "Import control" input
    Camera,
};
constexpr int COMPATIBLE_LIST_COUNT = 10;

// The registered names a list is made of, in order.
std::span<const std::string_view> compatible_list_names(Compatible_List list);
// The type ids of the list's kinds that are registered in the registry given
// to the last resolve_shared_compatible_types, in order; empty before.
std::span<const graph::Type_Id> shared_compatible_types(Compatible_List list);
// Resolves every list against the registry's registered names.
void resolve_shared_compatible_types(graph::Registry* registry);

// The kinds that take an "Import control" input (the movable kinds).
inline std::span<const graph::Type_Id> import_control_types() {
    return shared_compatible_types(Compatible_List::Movable);
}
// Whether a registered name is one of the movable kinds.
bool is_import_control_kind(std::string_view registered_name);

// The registered name of a node's kind ("Node_Simulation"); empty for none.
std::string_view kind_name(const graph::Node* node);

}  // namespace nodes
