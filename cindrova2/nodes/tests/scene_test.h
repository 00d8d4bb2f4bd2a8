#pragma once
// What the tests of the scene-side kinds share: a registry holding those
// kinds and the Simulation kind, and small graph helpers.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/tests/kind_fixture.h"
#include "cindrova2/simulator/records.h"
#include "graph/graph.h"

namespace nodes_test {

struct Scene_Kinds : Kind_Fixture {
    graph::Context* graph = nullptr;
    void SetUp() override;
    void TearDown() override;

    // A node of the kind, added to the graph (which frees it).
    template <class T>
    T* add() {
        return static_cast<T*>(static_cast<void*>(add(base::type_of<T>())));
    }
    graph::Node* add(graph::Type_Id type);
    // A Simulation node with the time step and mode.
    nodes::Node_Simulation* add_simulation(double timestep, cindrova_simulator::Simulation_Mode mode);
};

// The pin of the node with the label (inputs or outputs); fails the test when missing.
graph::Input_Pin* input(graph::Node* node, std::string_view label);
graph::Output_Pin* output(graph::Node* node, std::string_view label);
void link(graph::Node* from, std::string_view output_label, graph::Node* to, std::string_view input_label);
graph::i64 parameter_id(graph::Node* node, std::string_view key);

}  // namespace nodes_test
