#pragma once
// Helpers for the tests of the table-built node kinds: a fresh registry with
// the kinds under test, and the listings of their tabs.
#include <gtest/gtest.h>

#include "graph/parameter.h"

#include <string>
#include <vector>

#include "graph/graph.h"

namespace nodes_test {

using Register = bool (*)(graph::Registry*);

struct Kinds_Fixture : ::testing::Test {
    graph::Registry registry;
    void SetUp() override { graph::registry_init(&registry); }
    void TearDown() override { graph::registry_fini(&registry); }
    void add(Register r) { ASSERT_TRUE(r(&registry)); }
};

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
