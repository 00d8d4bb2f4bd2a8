#pragma once
// A fresh registry for one test of the scene kinds, and the nodes the test
// makes in it (deleted at tear-down, before the test's own kinds go).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace nodes_test {

struct Kind_Registry_Fixture : ::testing::Test {
    graph::Registry registry;
    std::vector<graph::Node*> made;

    Kind_Registry_Fixture() { graph::registry_init(&registry); }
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
    // The entries a node lists for one tab.
    static std::vector<std::string> tab_entries(graph::Node* node, std::string_view tab) {
        std::vector<std::string> out;
        node->vtable->get_parameters(node, tab, &out);
        return out;
    }
};

}  // namespace nodes_test
