#pragma once
// What the tests of the node kinds (and of the application's registry) share:
// a fresh registry for each test, with the kinds the test registers or adds,
// the nodes it makes (deleted at tear-down, before the registry goes), and the
// listings of a node's tabs and descriptors.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "graph/parameter.h"

namespace nodes_test {

inline graph::Pin_Info pin(std::string_view label) {
    graph::Pin_Info p;
    p.base.label = label;
    return p;
}

using Register = bool (*)(graph::Registry*);

struct Kind_Fixture : ::testing::Test {
    graph::Registry registry;
    std::vector<graph::Node*> made;

    // Ready before a derived SetUp runs, whether or not that calls this one's.
    Kind_Fixture() { graph::registry_init(&registry); }
    void SetUp() override {}
    void TearDown() override {
        for (graph::Node* n : made) graph::delete_node(n);
        made.clear();
        graph::registry_fini(&registry);
    }
    // A kind of the package, by its register procedure.
    void add(Register r) { ASSERT_TRUE(r(&registry)); }
    // A small test kind with its pins and descriptors.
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
        if (d) made.push_back(&d->node);
        return d;
    }
};

// What the node's kind writes of it as metadata, and a node read back from entries.
inline std::vector<graph::Metadata_Entry> write_metadata(graph::Node* node) {
    std::vector<graph::Metadata_Entry> entries;
    graph::Metadata_Handler handler;
    handler.entries = &entries;
    node->vtable->write_metadata(node, &handler);
    return entries;
}
inline void read_metadata(graph::Node* node, std::vector<graph::Metadata_Entry> entries) {
    graph::Metadata_Handler handler;
    handler.entries = &entries;
    node->vtable->read_metadata(node, &handler);
}

// Links output `out` of one node to input `in` of another, by position.
inline void link(graph::Node* from, size_t out, graph::Node* to, size_t in) {
    graph::link_pin(from->outputs[out], to->inputs[in]);
}

// The entries a node lists for one tab.
inline std::vector<std::string> listing(graph::Node* node, std::string_view tab) {
    std::vector<std::string> out;
    node->vtable->get_parameters(node, tab, &out);
    return out;
}

inline std::vector<std::string> tabs(graph::Node* node) {
    std::vector<std::string> out;
    node->vtable->get_tabs(node, &out);
    return out;
}

// The keys of a kind's descriptors in order.
inline std::vector<std::string> descriptor_keys(graph::Node* node) {
    std::vector<std::string> out;
    for (graph::i64 i = 0; i < node->info->parameter_count; i++)
        out.emplace_back(graph::get_kind_parameter_info(node->info, i)->key);
    return out;
}

// Every key a listing names (without the panel's own "#" rows) is a
// descriptor of the kind, apart from the names the caller allows.
inline void expect_keys_known(graph::Node* node, const std::vector<std::string>& rows,
                              const std::vector<std::string>& allowed = {}) {
    for (const std::string& row : rows) {
        if (row.empty() || row[0] == '#') continue;
        bool ok = node->info->parameter_name_map.count(row) > 0;
        for (const std::string& a : allowed) ok |= row == a;
        EXPECT_TRUE(ok) << row;
    }
}

}  // namespace nodes_test

// The name the application's tests know the fixture by.
namespace kind_fixture = nodes_test;
