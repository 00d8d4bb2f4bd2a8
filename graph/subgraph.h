#pragma once
// Subgraph nodes: nodes holding a graph of their own whose kind declares the
// key "subgraph_sentinel". The kind's parameter 0 is a 64-bit field, and the
// data record continues right after it with a Subgraph_Part.
#include <string>
#include <vector>

#include "graph/parameter.h"

namespace graph {

constexpr i64 EXPOSED_PARAMETER_BASE = 100000;
constexpr std::string_view SUBGRAPH_PARAM_TAG_REF = "#:SUBGRAPH_PARAM_TAG_REF:";
// Event of a subgraph's signal context: an exposed item is being removed
// (event data: Exposed_Removal).
constexpr i64 EVENT_EXPOSED_REMOVING = 1;

struct Exposed_Parameter {
    u16 index = 0;            // not 0, unique in the subgraph; exposed id 100000 + index
    Node* node = nullptr;     // the inner node
    i64 id = 0;               // parameter id on the inner node
    std::string tag;          // empty for a parameter; the tag text of an exposed tag
};

// Names one item of a parameter list.
using Parameter_Reference = Exposed_Parameter;

struct Subgraph_Part {
    Context* graph = nullptr;
    std::vector<Exposed_Parameter> exposed;
    graph_signal::Context signal_ctx;
};

struct Exposed_Removal {
    Node* subgraph = nullptr;
    i64 exposed_id = 0;
};

bool is_subgraph_node(Node* node);
// The subgraph part of a subgraph node, or null.
Subgraph_Part* get_subgraph_part(Node* node);

struct Exposed_Lookup {
    Node* node = nullptr;
    i64 id = 0;
    bool found = false;       // false: the id names nothing (logged)
};
// Follows an exposed id (above 99999) to the parameter it stands for. An id
// the subgraph does not expose stops the program: callers pass only ids
// they found exposed.
Exposed_Lookup get_exposed_parameter_by_id(Node* node, i64 id);

struct Reference_Lookup {
    Node* node = nullptr;
    std::string_view tag;
    bool found = false;
};
Reference_Lookup resolve_exposed_parameter_ref(const Parameter_Reference& reference);

// Exposes a parameter of an inner node; answers the exposed id (0 when refused).
i64 add_raw_exposed_parameter(Node* subgraph, Node* inner, i64 inner_id);
void unexpose_parameter_from_subgraph(Node* subgraph, Node* inner, i64 inner_id);
// Exposes a marker line (a tag) of an inner node; answers the exposed id.
i64 add_raw_exposed_tag(Node* subgraph, Node* inner, std::string_view tag);
void unexpose_parameter_tag_from_subgraph(Node* subgraph, Node* inner, std::string_view tag);
void subgraph_signal_handler(graph_signal::Context* context, i64 event_id, void* event_data, void* udata);
bool find_subgraph_path(Context* graph, Node* node, std::vector<Node*>* path);
void fit_exposed_parameter_bounds(Node* node);

}  // namespace graph
