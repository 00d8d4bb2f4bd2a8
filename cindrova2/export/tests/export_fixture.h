#pragma once
// A project of the application's kinds with a Render node, a folder on disk,
// the worker pool, the file system and the asset context, for the export
// tests; and reading the written images back with independent tools.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "cindrova2/export/export_internal.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/tests/simulator_setup_fixture.h"
#include "graph/graph.h"
#include "kam/context.h"
#include "kam/tests/kam_fixture.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "testing/headless_gl.h"

namespace export_test {

// One simulator context of the test program, with every GPU program built.
inline cindrova_simulator::Context* simulator() {
    static cindrova_simulator::Context* made = [] {
        cindrova_simulator::set_shader_sources(cindrova_simulator::builtin_shader_sources());
        auto* ctx = new cindrova_simulator::Context;
        cindrova_simulator::init_simulator(*ctx, nullptr);
        return ctx;
    }();
    return made;
}

// The application's frame loop around a running export: the set-up, the
// simulation step and the export update, one frame of 1/60 s at a time,
// until the export ends or `limit` frames have run (finished image writes
// are waited for between frames). Answers the frames run.
inline int run_simulated_export(cindrova2::Export_State& state, cindrova2::Project* project,
                                cindrova_simulator::Context* sim, double* clock, int limit) {
    int frames = 0;
    while (state.active && frames < limit) {
        state.in_step = true;
        cindrova2::do_simulation_setup(project, sim, cindrova_simulator::Draw_Mode::No_Render, project->time);
        cindrova_simulator::do_simulation(sim, cindrova_simulator::Draw_Mode::No_Render, project->time);
        cindrova2::export_update(state, sim, clock);
        state.in_step = false;
        project->time += 1.0 / 60.0;
        *clock += 1.0 / 60.0;
        frames++;
        for (kam::Resource* h : state.readback_queue.requests) kam::wait(h);
    }
    return frames;
}

using setup_test::find_pin;
using setup_test::registry;

// Runs a command line of the test's own (fixed text, no user input) and
// answers its standard output.
inline std::string run_tool(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// "W H MODE" and then every pixel's channel values, one line per row, read
// by Python's imaging library (Debian's interpreter, which has it).
inline std::vector<std::string> pil_read(const std::string& path) {
    const std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\nprint(im.size[0], im.size[1], im.mode)\n"
        "px = im.load()\nfor y in range(im.size[1]):\n"
        "    row = []\n"
        "    for x in range(im.size[0]):\n"
        "        v = px[x, y]\n"
        "        row.append(','.join(str(c) for c in (v if isinstance(v, tuple) else (v,))))\n"
        "    print(' '.join(row))\n";
    // One script a process: ctest runs tests side by side, and a file they
    // all rewrote could be read empty by one while another truncates it.
    const std::string file =
        std::filesystem::temp_directory_path() / ("cindrova_pil_read_" + std::to_string(::getpid()) + ".py");
    std::ofstream(file) << script;
    std::vector<std::string> lines;
    std::string out = run_tool("/usr/bin/python3 " + file + " '" + path + "' 2>&1");
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The pixel (x, y) of a pil_read result as its channel values.
inline std::vector<int> pil_pixel(const std::vector<std::string>& lines, int x, int y) {
    std::vector<int> v;
    if (size_t(y) + 1 >= lines.size()) return v;
    const std::string& row = lines[size_t(y) + 1];
    size_t at = 0;
    for (int i = 0; i < x; i++) {
        at = row.find(' ', at);
        if (at == std::string::npos) return v;
        at++;
    }
    const size_t end = row.find(' ', at);
    const std::string cell = row.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t p = 0;
    while (p < cell.size()) {
        size_t comma = cell.find(',', p);
        if (comma == std::string::npos) comma = cell.size();
        v.push_back(std::stoi(cell.substr(p, comma - p)));
        p = comma + 1;
    }
    return v;
}

inline std::vector<std::string> list_folder(const std::string& folder) {
    std::vector<std::string> names;
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Export_Fixture : ::testing::Test, kam_testing::Memory_Assets {
    cindrova2::Project* project = nullptr;
    std::string root;
    cindrova2::Export_State state;

    bool have_gl = false;

    void SetUp() override {
        have_gl = cindrova_testing::shared_gl() != nullptr;
        ASSERT_TRUE(start_assets());
        cindrova2::app().kio = &files;
        cindrova2::app().registry = &registry();
        cindrova2::app().dialog.open_requested = false;
        cindrova2::app().dialog = {};
        cindrova2::app().performed_commands.clear();
        cindrova2::app().preferences.export_warn_on_overwrite = false;
        cindrova2::app().preferences.user_variables.clear();
        cindrova2::app().exports.services->kam = &assets;
        project = cindrova2::new_project_with_graph(graph::new_context(&registry()));
        project->playing = false;
        cindrova2::app().current = project;
        char tmpl[] = "/tmp/cindrova_export_XXXXXX";
        root = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        cindrova2::export_cancel(state);
        *cindrova2::app().exports.services = {};
        cindrova2::app().current = nullptr;
        cindrova2::delete_project(project);
        stop_assets();
        cindrova2::app().kio = nullptr;
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }

    template <class T> T* add() {
        T* d = graph::new_node<T>(&registry());
        EXPECT_NE(d, nullptr);
        graph::add_node_without_selecting(project->graph, &d->node);
        return d;
    }
    void link(graph::Node* from, std::string_view out, graph::Node* to, std::string_view in) {
        graph::Pin* o = find_pin(from, out, true);
        graph::Pin* i = find_pin(to, in, false);
        ASSERT_NE(o, nullptr) << out;
        ASSERT_NE(i, nullptr) << in;
        graph::link_pin(graph::as_output(o), graph::as_input(i));
    }

    // A Render node without rows writing PNG files of w x h into the folder.
    nodes::Node_Render* render_node(const std::string& filename, int64_t w, int64_t h) {
        nodes::Node_Render* r = add<nodes::Node_Render>();
        while (!r->rows.empty()) nodes::node_render_remove_row(r, r->rows.front().get());
        r->export_mode = nodes::Export_Image_Mode::Sequence;
        r->sizes.sprite_size[0] = double(w);
        r->sizes.sprite_size[1] = double(h);
        r->directory = root;
        r->filename = filename;
        r->file_type = nodes::Exported_Image_File_Type::Png;
        r->first_frame = 0;
        r->stride_frames = 1;
        r->numbering_offset = 0;
        r->unbounded_num_frames = 2;
        r->absolute_frames = false;
        return r;
    }
    // A row whose source channels feed destination channels: pairs (source, destination).
    nodes::Node_Render_Row* add_row(nodes::Node_Render* r, cindrova_simulator::Capture_Type type, const std::string& name,
                                    int64_t channels, std::vector<std::array<int, 2>> links,
                                    nodes::Node_Render_Row* destination_row = nullptr) {
        nodes::Node_Render_Row* row = nodes::node_render_add_row(r, type, false);
        for (auto& c : row->src.channels) nodes::node_render_unlink_channel(&c);
        for (auto& c : row->dst.channels) nodes::node_render_unlink_channel(&c);
        row->dst.name = name;
        row->dst.channel_count = channels;
        nodes::Node_Render_Row* to = destination_row ? destination_row : row;
        for (auto [s, d] : links) nodes::node_render_link_channels(&row->src.channels[size_t(s)], &to->dst.channels[size_t(d)]);
        return row;
    }
    nodes::Node_Simulation* simulation = nullptr;
    graph::Node* scene = nullptr;
    graph::Node* camera = nullptr;
    // A Scene node (with the one Simulation node upstream) and a Camera node
    // upstream of the Render node.
    void connect_scene(nodes::Node_Render* r) {
        if (!scene) {
            scene = &add<nodes::Node_Scene>()->node;
            simulation = add<nodes::Node_Simulation>();
            link(&simulation->node, "Particles", scene, "Particles");
            camera = &add<nodes::Node_Camera>()->node;
        }
        link(scene, "Scene", &r->node, "Scene");
        link(camera, "Camera", &r->node, "Camera");
    }

    // Smoke from an emitter shape: an Emitter node with a Shape: Primitive
    // feeding the Simulation node. Answers the shape.
    nodes::Node_Shape_Primitive* add_emitter_shape() {
        auto* emitter = add<nodes::Node_Emitter>();
        auto* shape = add<nodes::Node_Shape_Primitive>();
        link(&shape->node, "Shape", &emitter->node, "Shapes");
        link(&emitter->node, "Emitter", &simulation->node, "Emitters");
        return shape;
    }

    bool has_dialog(std::string_view message) const {
        return cindrova2::dialog_shown() && cindrova2::app().dialog.message == message;
    }
};

#define REQUIRE_EXPORT_GL()                                      \
    do {                                                         \
        if (!have_gl) GTEST_SKIP() << "no OpenGL context";       \
    } while (0)

}  // namespace export_test
