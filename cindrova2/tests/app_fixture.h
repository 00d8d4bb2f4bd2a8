#pragma once
// The application's registry with every node kind, made once for the test
// program, and a project package state that points at it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "cindrova2/registry/globals.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "graph/graph.h"

namespace app_test {

inline graph::Registry& registry() {
    static graph::Registry* made = [] {
        cindrova2::init_tables();
        auto* r = new graph::Registry;
        const cindrova2::Registry_Result result = cindrova2::init_graph_registry(r);
        EXPECT_TRUE(result.ok) << result.message;
        return r;
    }();
    return *made;
}

struct App_Test : ::testing::Test {
    void SetUp() override {
        cindrova2::App& a = cindrova2::app();
        a = cindrova2::App{};
        a.registry = &registry();
        a.preferences.max_undo_history = 64;
    }
    void TearDown() override {
        cindrova2::App& a = cindrova2::app();
        if (a.current) cindrova2::delete_project(a.current);
        a.current = nullptr;
    }
};

inline graph::Type_Id kind(std::string_view name) {
    auto it = registry().node_string_type_map.find(name);
    return it == registry().node_string_type_map.end() ? nullptr : it->second;
}

inline std::string kind_name(const graph::Node* n) {
    auto it = registry().node_traits.find(n->info->type);
    return it == registry().node_traits.end() ? std::string() : std::string(it->second.name);
}

// Every link of a graph as "Kind:output -> Kind:input", in a sorted multiset.
inline std::multiset<std::string> links_of(graph::Context* g) {
    std::multiset<std::string> out;
    for (graph::Node* n : g->nodes)
        for (graph::Output_Pin* o : n->outputs)
            for (graph::Pin* in : o->base.raw_links)
                out.insert(kind_name(n) + ":" + std::string(o->base.info->label) + " -> " + kind_name(in->parent) + ":" +
                           std::string(in->info->label));
    return out;
}

}  // namespace app_test
