#pragma once
// A fresh application registry for one test of the shape, force and solver
// set-up, a simulator context, a Simulation node of voxel size 1 at the
// origin, and helpers to make and link real nodes (freed at tear-down).
#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"
#include "cindrova2/simulator_setup/simulator_setup_shapes.h"
#include "graph/graph.h"

namespace setup_test {

struct Solver_Fixture : ::testing::Test {
    graph::Registry registry;
    std::vector<graph::Node*> made;
    std::unique_ptr<cindrova_simulator::Context> ctx = std::make_unique<cindrova_simulator::Context>();
    nodes::Node_Simulation* sim = nullptr;

    void SetUp() override {
        ASSERT_TRUE(cindrova2::init_graph_registry(&registry).ok);
        sim = make<nodes::Node_Simulation>();
        sim->voxel_size = 1;
        sim->timestep = 30;
        sim->zero_position_in_units = {0, 0, 0};
        sim->transform = {};
        sim->previous_transform = {};
        ctx->sim_ctx.timestep = 30;
        ctx->sim_ctx.voxel_size = 1;
    }
    void TearDown() override {
        for (graph::Node* n : made) graph::delete_node(n);
        made.clear();
        graph::registry_fini(&registry);
    }
    template <class T> T* make() {
        T* d = graph::new_node<T>(&registry);
        made.push_back(&d->node);
        return d;
    }
    static graph::Output_Pin* output(graph::Node* n, std::string_view label) {
        for (graph::Output_Pin* p : n->outputs)
            if (p->base.info->label == label) return p;
        ADD_FAILURE() << "no output " << label;
        return nullptr;
    }
    static graph::Input_Pin* input(graph::Node* n, std::string_view label) {
        for (graph::Input_Pin* p : n->inputs)
            if (p->base.info->label == label) return p;
        ADD_FAILURE() << "no input " << label;
        return nullptr;
    }
    // Links the first output of `from` (or the one labelled) to the labelled input of `to`.
    template <class A, class B> static void link(A* from, B* to, std::string_view in, std::string_view out = {}) {
        graph::Node* f = &from->node;
        graph::link_pin(out.empty() ? f->outputs[0] : output(f, out), input(&to->node, in));
    }
    std::vector<cindrova_simulator::Distance_Op> walk(graph::Node* root) {
        std::vector<cindrova_simulator::Distance_Op> ops;
        cindrova2::distance_op_scan_node_tree(root, &ops, nullptr, cindrova2::Shape_Placement{}, ctx->sim_ctx);
        return ops;
    }
    static std::vector<int32_t> codes(const std::vector<cindrova_simulator::Distance_Op>& ops) {
        std::vector<int32_t> out;
        for (const auto& op : ops) out.push_back(op.type);
        return out;
    }
    // The set-up's view of the graph: the Simulation node and the nodes listed.
    cindrova2::Setup_Nodes nodes_of(std::vector<graph::Node*>* connected) {
        cindrova2::Setup_Nodes found;
        found.sim = sim;
        found.connected = *connected;
        return found;
    }
};

}  // namespace setup_test
