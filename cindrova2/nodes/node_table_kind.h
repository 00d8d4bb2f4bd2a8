#pragma once
// Registration of a node kind whose information comes from the generated
// tables: the information is built once into storage the caller keeps for
// the whole run, then registered with each registry that asks.
#include <span>

#include "cindrova2/nodes/node_tables.h"

namespace nodes {

struct Table_Kind {
    const tables::Kind_Text* text = nullptr;
    std::span<graph::Parameter_Info> parameters;
    std::span<const tables::Pin_Text> inputs;
    std::span<const tables::Pin_Text> outputs;
};

// The table kind of record R from its generated tables (R_text,
// R_input_pins, R_input_pin_count, ...) and its descriptor array.
#define NODES_TABLE_KIND(R, parameters)                                                                    \
    ::nodes::Table_Kind {                                                                                  \
        &R##_text, parameters, {R##_input_pins, R##_input_pin_count}, {R##_output_pins, R##_output_pin_count} \
    }

// Builds *info from the kind and its own operations (the other slots stay
// empty) the first time, registers it under type and resolves the
// compatible kinds of the pins made so far. False when the registry refuses
// the kind.
bool register_table_kind(graph::Registry* registry, graph::Type_Id type, graph::Node_Info* info, const Table_Kind& kind,
                         const graph::Node_Vtable& operations);

template <class T>
bool register_table_kind(graph::Registry* registry, graph::Node_Info* info, const Table_Kind& kind,
                         const graph::Node_Vtable& operations) {
    return register_table_kind(registry, base::type_of<T>(), info, kind, operations);
}

// Keeps a whole-number parameter that sizes or counts something within
// lo..hi (a value that is not a number becomes lo); a change is logged with
// the kind's label and the parameter's name. Answers true when it was fine.
bool keep_count_in_range(graph::Integer* value, graph::f64 lo, graph::f64 hi, std::string_view kind, std::string_view what);

}  // namespace nodes
