#pragma once
// A registry of small test kinds for the tests of the node helpers and of the
// application: pins by label, kinds added with their pins, nodes made and
// freed with the fixture.
#include <gtest/gtest.h>

#include <span>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "graph/parameter.h"

namespace kind_fixture {

inline graph::Pin_Info pin(std::string_view label) {
    graph::Pin_Info p;
    p.base.label = label;
    return p;
}

struct Kind_Fixture : ::testing::Test {
    graph::Registry registry;
    std::vector<graph::Node*> made;

    void SetUp() override { graph::registry_init(&registry); }
    void TearDown() override {
        for (graph::Node* n : made) graph::delete_node(n);
        graph::registry_fini(&registry);
    }
    template <class T> void add(graph::Node_Info& info, std::string_view label, std::span<graph::Pin_Info> in,
                                std::span<graph::Pin_Info> out, std::span<graph::Parameter_Info> params = {}) {
        info.base.label = label;
        info.input_pins = in;
        info.output_pins = out;
        info.parameters = params;
        ASSERT_TRUE(graph::registry_add_node<T>(&registry, &info));
    }
    template <class T> T* make() {
        T* d = graph::new_node<T>(&registry);
        made.push_back(&d->node);
        return d;
    }
    static void link(graph::Node* from, size_t out, graph::Node* to, size_t in) {
        graph::link_pin(from->outputs[out], to->inputs[in]);
    }
};

}  // namespace kind_fixture
