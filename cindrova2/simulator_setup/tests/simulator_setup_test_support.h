#pragma once
// A graph of real node kinds for the set-up tests: the application's
// registry, nodes made in one graph, links by pin label.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "graph/graph.h"

namespace setup_test {

struct Graph_Fixture : ::testing::Test {
    graph::Registry registry;
    graph::Context* graph = nullptr;
    std::unique_ptr<cindrova_simulator::Context> ctx;

    void SetUp() override {
        ASSERT_TRUE(cindrova2::init_graph_registry(&registry).ok);
        graph = graph::new_context(&registry);
        ctx = std::make_unique<cindrova_simulator::Context>();
    }
    void TearDown() override {
        graph::delete_context(graph, true);
        graph::registry_fini(&registry);
    }
    template <class T> T* make() {
        T* d = graph::new_node<T>(&registry);
        EXPECT_NE(d, nullptr);
        graph::add_node_without_selecting(graph, &d->node);
        return d;
    }
    static graph::Output_Pin* output(graph::Node* node, std::string_view label) {
        for (graph::Output_Pin* p : node->outputs)
            if (p->base.info && p->base.info->label == label) return p;
        ADD_FAILURE() << "no output " << label;
        return nullptr;
    }
    static graph::Input_Pin* input(graph::Node* node, std::string_view label) {
        for (graph::Input_Pin* p : node->inputs)
            if (p->base.info && p->base.info->label == label) return p;
        ADD_FAILURE() << "no input " << label;
        return nullptr;
    }
    static void link(graph::Node* from, std::string_view out, graph::Node* to, std::string_view in) {
        graph::Output_Pin* o = output(from, out);
        graph::Input_Pin* i = input(to, in);
        if (o && i) graph::link_pin(o, i);
    }
};

}  // namespace setup_test
