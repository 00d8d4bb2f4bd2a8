#pragma once
// The built-in tables of the scene and simulation node kinds: the records the
// generated files (gen_parameter_tables.py over data/node_parameters.json)
// are written in, and the helpers that turn them into graph information.
//
// A kind's source includes its two generated files after the declarations of
// the enumerations its defaults name:
//
//     static graph::Parameter_Info node_camera_parameters[] = {
//     #include "cindrova2/nodes/tables/Node_Camera_parameters.inc"
//     };
//     #include "cindrova2/nodes/tables/Node_Camera_info.inc"   // Node_Camera_text, pins
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "graph/graph.h"
#include "graph/parameter.h"

namespace nodes {

using Node_Info = graph::Node_Info;
using Pin_Info = graph::Pin_Info;

namespace tables {

struct Tab_Description {
    std::string_view tab;
    std::string_view text;
};

// A static pin as the tables give it; the compatible kinds are named by label.
struct Pin_Text {
    std::string_view label;
    std::string_view description;
    bool singleton = false;
    std::array<std::string_view, 16> compatible{};
    size_t compatible_count = 0;
};

// A kind's information as the tables give it.
struct Kind_Text {
    std::string_view label;
    std::string_view description;
    std::string_view known_issues;
    std::span<const std::string_view> tabs;
    std::span<const Tab_Description> tab_descriptions;
    graph::i64 max_instances = 0;
    bool unique = false;
    bool toggleable = false;
    bool exporter = false;
    std::span<const std::string_view> import_file_ext;
    size_t parameter_count = 0;
};

graph::Parameter_Info param(std::string_view key, std::string_view label, std::string_view unit, double min, double max,
                            double exponent, graph::Parameter_Bounds_Clamp clamp, bool not_animatable,
                            graph::u8 flags, graph::Parameter_Default_Value def, std::string_view description);

// The static pins of a kind from their table texts. The compatible kinds are
// named by label; they are resolved to type ids by resolve_compatible_types
// once the kinds they name are registered (a kind registered alone resolves
// what is there; the application resolves again after registering them all).
// The returned records live for the whole run.
std::span<graph::Pin_Info> make_pins(std::span<const Pin_Text> texts);

// Resolves the compatible kinds of every pin made by make_pins whose kind is
// registered in the registry, by the labels of the registered kinds.
void resolve_compatible_types(graph::Registry* registry);

// The information base of a kind from its table text (type, operations and
// what registration fills are left to the caller and to registration).
graph::Node_Info_Base info_base(const Kind_Text& text);

}  // namespace tables

// What a kind gives to be registered from its generated tables.
struct Table_Kind {
    graph::Type_Id type = nullptr;
    const tables::Kind_Text* text = nullptr;
    std::span<const graph::Parameter_Info> parameters;  // the pristine descriptors
    std::span<const tables::Pin_Text> input_pins;
    std::span<const tables::Pin_Text> output_pins;
    graph::Node_Vtable vtable{};  // the kind's own operations; registration fills the rest
};

// The Table_Kind of record R from its generated tables (R_text and R's pin
// arrays, from R_info.inc) and its descriptor array.
#define NODES_TABLE_KIND(R, PARAMETERS)                                                     \
    ::nodes::Table_Kind {                                                                   \
        ::base::type_of<R>(), &R##_text, PARAMETERS, {R##_input_pins, R##_input_pin_count}, \
            {R##_output_pins, R##_output_pin_count}, {}                                     \
    }

// Registers the kind in the registry, then resolves the compatible kinds of
// the tables' pins. Every registry gets its own information record and its
// own copy of the descriptors, which registration completes for that registry
// (labels derived from keys point into it) and which live for the run; the
// static pins are made once. A kind already in the registry is left as it is.
// False when registration refuses the kind.
bool register_table_kind(graph::Registry* registry, const Table_Kind& kind);

}  // namespace nodes
