#pragma once
// What a graph still lacks before it can simulate and render: the missing
// nodes and links, in a short descriptive or an imperative wording.
#include <memory_resource>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace cindrova2 {

// Empty when the graph is complete. The texts are constants; the list comes
// from the allocator.
std::pmr::vector<std::string_view> get_graph_setup_hints(graph::Context* graph, bool imperative,
                                                         std::pmr::memory_resource* allocator);

}  // namespace cindrova2
