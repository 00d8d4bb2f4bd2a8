#pragma once
// A project with a real graph of the application's kinds and a simulator
// context, for the tests of the simulation set-up.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "base/allocator.h"
#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"
#include "cindrova2/simulator_setup/simulator_setup_camera.h"
#include "cindrova2/simulator_setup/simulator_setup_recipe.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "graph/graph.h"
#include "testing/headless_gl.h"

namespace setup_test {

inline graph::Registry& registry() {
    static bool ready = [] {
        cindrova2::init_graph_registry();
        return true;
    }();
    (void)ready;
    return *cindrova2::app().graphs.registry;
}

inline graph::Pin* find_pin(graph::Node* node, std::string_view label, bool output) {
    if (output) {
        for (graph::Output_Pin* p : node->outputs)
            if (p->base.info && p->base.info->label == label) return &p->base;
    } else {
        for (graph::Input_Pin* p : node->inputs)
            if (p->base.info && p->base.info->label == label) return &p->base;
    }
    return nullptr;
}

inline std::string pin_labels(graph::Node* node, bool output) {
    std::string s;
    if (output)
        for (graph::Output_Pin* p : node->outputs) s += std::string(p->base.info->label) + "|";
    else
        for (graph::Input_Pin* p : node->inputs) s += std::string(p->base.info->label) + "|";
    return s;
}

// The built-in default project, playing, opened as the application opens
// it, with a grid `divisor` times coarser per axis (voxels that much larger,
// the same world) and a viewport of w x h pixels. nullptr without its
// Simulation node.
inline cindrova2::Project* open_default_project(int64_t divisor, int w, int h) {
    cindrova2::App& a = cindrova2::app();
    a = cindrova2::App{};
    a.registry = &registry();
    a.preferences.max_undo_history = 4;
    cindrova2::new_project(true);
    cindrova2::Project* project = a.current;
    if (!project) return nullptr;
    project->playing = true;
    nodes::Node_Simulation* simulation = nullptr;
    for (graph::Node* n : project->graph->nodes)
        if (graph::node_is_kind(n, "Node_Simulation")) simulation = graph::node_data<nodes::Node_Simulation>(n);
    if (!simulation) return nullptr;
    for (size_t i = 0; i < 3; i++)
        simulation->requested_num_voxels[i] = std::max<int64_t>(simulation->num_voxels[i] / divisor, 8);
    simulation->requested_voxel_size = simulation->voxel_size * double(divisor);
    simulation->requested_upscaling = simulation->upscaling;
    nodes::apply_requested_resolution(simulation);
    nodes::update_zero_position_in_units(simulation);
    a.viewport_rect = {0, 0, w, h};
    a.viewport_render_target = {w, h};
    cindrova2::app().setup.run_request = 0;
    cindrova2::app().setup.setup_ready = true;
    return project;
}

// A simulator context made by the real start-up, with `project` playing
// from a fresh run and the viewport the stepping tests use.
inline std::unique_ptr<cindrova_simulator::Context> start_playing(cindrova2::Project* project) {
    auto ctx = std::make_unique<cindrova_simulator::Context>();
    cindrova_simulator::init_simulator(*ctx, nullptr);
    project->playing = true;
    cindrova2::app().setup.run_request = 0;
    cindrova2::app().setup.setup_ready = false;
    cindrova2::app().viewport_rect = {0, 0, 800, 600};
    cindrova2::app().viewport_render_target = {1920, 1080};
    return ctx;
}

struct Setup_Fixture : ::testing::Test {
    cindrova2::Project* project = nullptr;
    std::unique_ptr<cindrova_simulator::Context> ctx;

    void SetUp() override {
        project = cindrova2::new_project_with_graph(graph::new_context(&registry()));
        project->playing = false;
        ctx = std::make_unique<cindrova_simulator::Context>();
        cindrova2::app().setup.run_request = 0;
        cindrova2::app().setup.setup_ready = true;
        cindrova2::app().viewport_rect = {0, 0, 800, 600};
        cindrova2::app().viewport_render_target = {1920, 1080};
    }
    void TearDown() override {
        cindrova2::free_projection_recipe(ctx->sim_ctx.projection_recipe, base::heap_allocator());
        ctx->sim_ctx.projection_recipe = {};
        for (auto& chain : ctx->textures)
            if (chain.handle_storage_variant.tag != 0) cindrova_simulator::delete_texture_chain(chain);
        cindrova2::delete_project(project);
    }

    template <class T> T* add() {
        T* d = graph::new_node<T>(&registry());
        EXPECT_NE(d, nullptr);
        graph::add_node_without_selecting(project->graph, &d->node);
        return d;
    }
    // Links the output labelled `out` of `from` to the input labelled `in` of `to`.
    void link(graph::Node* from, std::string_view out, graph::Node* to, std::string_view in) {
        graph::Pin* o = find_pin(from, out, true);
        graph::Pin* i = find_pin(to, in, false);
        ASSERT_NE(o, nullptr) << "outputs: " << pin_labels(from, true);
        ASSERT_NE(i, nullptr) << "inputs: " << pin_labels(to, false);
        graph::link_pin(graph::as_output(o), graph::as_input(i));
    }

    // The GL chains the driver resizes (it needs a GL context for them).
    bool make_gl_chains() {
        if (!cindrova_testing::shared_gl()) return false;
        using namespace cindrova_simulator;
        ctx->textures[size_t(Texture_Name::Vector_Field)] = make_texture_chain(
            Texture_Name::Vector_Field, Internal_Texture_Format::RGBA32F, 1, 1, 1, true, Texture_Addressing_Mode::Border,
            false, 1);
        ctx->textures[size_t(Texture_Name::Backplate_Texture)] = make_texture_chain(
            Texture_Name::Backplate_Texture, Internal_Texture_Format::RGBA8, 32, 32, 0, true,
            Texture_Addressing_Mode::Clamp, false, 1);
        return true;
    }
};

#define REQUIRE_SETUP_GL()                                                        \
    do {                                                                          \
        if (!make_gl_chains()) GTEST_SKIP() << "no OpenGL context";              \
    } while (0)

}  // namespace setup_test
