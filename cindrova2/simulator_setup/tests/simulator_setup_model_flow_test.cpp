// Imported models in the fluid, end to end: an OBJ file written here is read
// by the Import node through the asset readers, uploaded by the per-frame
// import update, voxelised by the driver and used by the real set-up and
// step, as the volume emitter's shape (smoke comes from the model's place)
// and as a collider (it holds back the smoke rising from the emitter).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/gl/gl.h"
#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_models.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/simulator_setup/simulator_setup_shapes.h"
#include "cindrova2/simulator_setup/tests/asset_readers.h"
#include "cindrova2/tools/default_scene.h"
#include "fbxbridge/fbxbridge.h"
#include "graph/graph.h"
#include "testing/headless_gl.h"

namespace {

namespace cs = cindrova_simulator;

// An OBJ sphere (UV, counter-clockwise from outside) of radius r about c.
std::string obj_sphere(const double c[3], double r) {
    const int slices = 24, stacks = 12;
    const double pi = 3.14159265358979;
    std::string s = "# a sphere\no Ball\n";
    char line[128];
    for (int j = 0; j <= stacks; j++)
        for (int i = 0; i < slices; i++) {
            const double t = pi * j / stacks, p = 2 * pi * i / slices;
            // OBJ files are Y-up: the point (x, y, z) of the scene is written (x, z, -y).
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", c[0] + r * std::sin(t) * std::cos(p),
                          c[2] + r * std::cos(t), -(c[1] + r * std::sin(t) * std::sin(p)));
            s += line;
        }
    const auto at = [&](int i, int j) { return j * slices + (i % slices) + 1; };
    for (int j = 0; j < stacks; j++)
        for (int i = 0; i < slices; i++) {
            std::snprintf(line, sizeof line, "f %d %d %d %d\n", at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
            s += line;
        }
    return s;
}

// An OBJ box from lo to hi (scene axes), faces wound outwards.
std::string obj_box(const double lo[3], const double hi[3]) {
    std::string s = "o Plate\n";
    char line[128];
    for (int k = 0; k < 8; k++) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", (k & 1) ? hi[0] : lo[0], (k & 4) ? hi[2] : lo[2],
                      -((k & 2) ? hi[1] : lo[1]));
        s += line;
    }
    s += "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
    return s;
}

struct Model_Flow : ::testing::Test {
    setup_test::Asset_Readers readers;
    cindrova2::Project* project = nullptr;
    std::unique_ptr<cs::Context> ctx;
    graph::Node* simulation = nullptr;
    graph::Node* emitter = nullptr;
    graph::Node* primitive = nullptr;
    bool ready = false;

    void SetUp() override {
        if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
        ASSERT_TRUE(readers.start("cindrova_model_flow"));
        ASSERT_TRUE(fbxbridge::register_reader(&readers.assets));
        cindrova2::init_graph_registry();
        std::string message;
        project = cindrova2::build_default_project(cindrova2::app().graphs.registry.get(), &message);
        ASSERT_NE(project, nullptr) << message;
        for (graph::Node* n : project->graph->nodes) {
            if (graph::node_as<nodes::Node_Simulation>(n)) simulation = n;
            if (n->info && n->info->label == "Emitter: Volume") emitter = n;
            if (graph::node_as<nodes::Node_Shape_Primitive>(n)) primitive = n;
        }
        ASSERT_TRUE(simulation && emitter && primitive);
        // Voxels four times as large as the default's, 32^3 of them: the
        // lower half of the default domain.
        auto* sim = graph::node_as<nodes::Node_Simulation>(simulation);
        for (int i = 0; i < 3; i++) sim->requested_num_voxels[size_t(i)].value = 32;
        sim->requested_voxel_size = sim->voxel_size * 4;
        sim->requested_upscaling = sim->upscaling;
        // Applied now, not at the first set-up: a model read that ends before
        // it (a busy machine) would be placed against the default's voxels.
        nodes::apply_requested_resolution(sim);
        nodes::update_zero_position_in_units(sim);
        ctx = std::make_unique<cs::Context>();
        cs::init_simulator(*ctx, nullptr, &readers.files, &readers.assets);
        project->playing = true;
        cindrova2::app().setup.run_request = 0;
        cindrova2::app().setup.setup_ready = false;
        cindrova2::app().viewport_rect = {0, 0, 800, 600};
        cindrova2::app().viewport_render_target = {1920, 1080};
        ready = true;
    }
    void TearDown() override {
        if (!ready) {
            readers.stop();
            return;
        }
        cindrova2::unimport_project_assets(project);
        cs::release_simulator(*ctx);
        cindrova2::delete_project(project);
        readers.stop();
    }
    graph::Node* add_node(std::string_view kind) {
        auto type = cindrova2::app().graphs.registry->node_string_type_map.find(kind);
        EXPECT_NE(type, cindrova2::app().graphs.registry->node_string_type_map.end()) << kind;
        graph::Node* n = graph::new_node(cindrova2::app().graphs.registry.get(), type->second);
        graph::add_node_without_selecting(project->graph, n);
        return n;
    }
    static void link(graph::Node* from, std::string_view output, graph::Node* to, std::string_view input) {
        graph::Output_Pin* out = nodes::find_output_pin_for_link(from, output, -1);
        graph::Input_Pin* in = graph::find_input_pin(to, input);
        ASSERT_TRUE(out && in) << output << " -> " << input;
        graph::link_pin(out, in);
    }
    nodes::Node_Import* import_file(const std::string& name, const std::string& text) {
        const std::string path = readers.write(name, text);
        graph::Node* n = add_node("Node_Import");
        auto* d = graph::node_data<nodes::Node_Import>(n);
        d->filename = path;
        return d;
    }
    // The primitive's centre in world units.
    std::array<double, 3> primitive_centre() const {
        return graph::node_data<nodes::Node_Shape_Primitive>(primitive)->position;
    }
    // Frames of the application's order: import update, set-up, driver.
    void run(int frames) {
        for (int frame = 0; frame < frames; frame++) {
            const double time = frame / 60.0;
            cindrova2::import_nodes_update(project, ctx.get(), time);
            cindrova2::do_simulation_setup(project, ctx.get(), cs::Draw_Mode::No_Render, time);
            cs::do_simulation(ctx.get(), cs::Draw_Mode::No_Render, time);
            if (frame < 100 && ctx->sim_ctx.models[0] && !ctx->sim_ctx.models[0]->uploaded) {
                // The read runs on a worker: wait for it before the frame counts.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                frame--;
            }
        }
    }
    std::vector<float> advection() {
        const cs::Texture_Swap_Chain& c = ctx->textures[size_t(cs::Texture_Name::Advection)];
        gl::glFinish();
        std::vector<float> out(size_t(c.w) * c.h * c.d * 4);
        gl::glGetTextureImage(GLuint(c.current_handle), 0, GL_RGBA, GL_FLOAT, GLsizei(out.size() * sizeof(float)),
                              out.data());
        return out;
    }
    // The voxel of a world position.
    std::array<int, 3> voxel_of(const std::array<double, 3>& w) const {
        const cs::Simulation_Context& s = ctx->sim_ctx;
        std::array<int, 3> v;
        for (int a = 0; a < 3; a++) v[size_t(a)] = int(std::floor((w[size_t(a)] + s.zero_position_in_units[a]) / s.voxel_size));
        return v;
    }
    // The sum of channel `k` over the voxels within `r` voxels of voxel c.
    double sum_near(const std::vector<float>& a, const std::array<int, 3>& c, int r, int k) const {
        const cs::Texture_Swap_Chain& t = ctx->textures[size_t(cs::Texture_Name::Advection)];
        double sum = 0;
        for (int z = std::max(0, c[2] - r); z <= std::min(int(t.d) - 1, c[2] + r); z++)
            for (int y = std::max(0, c[1] - r); y <= std::min(int(t.h) - 1, c[1] + r); y++)
                for (int x = std::max(0, c[0] - r); x <= std::min(int(t.w) - 1, c[0] + r); x++)
                    sum += a[(size_t(z) * t.h * t.w + size_t(y) * t.w + size_t(x)) * 4 + size_t(k)];
        return sum;
    }
};

}  // namespace

// Channels of the advected volume: smoke, temperature, fuel, flames.
constexpr int SMOKE = 0;

TEST_F(Model_Flow, AnImportedObjEmitsSmokeFromItsPlace) {
    // The sphere stands 3 m beside the primitive that the emitter used, and
    // takes its place as the emitter's shape.
    const std::array<double, 3> p = primitive_centre();
    const std::array<double, 3> c = {p[0] + 3, p[1], p[2]};
    nodes::Node_Import* im = import_file("ball.obj", obj_sphere(c.data(), 1.2));
    graph::unlink_pin(graph::find_input_pin(emitter, "Shapes"));
    link(&im->node, "Geometry", emitter, "Shapes");
    run(6);
    ASSERT_TRUE(ctx->sim_ctx.models[0] && ctx->sim_ctx.models[0]->uploaded);
    EXPECT_EQ(ctx->sim_ctx.models[0]->vertices_transformed, 24 * 12 * 6);   // quads as two triangles
    const std::vector<float> a = advection();
    const double at_model = sum_near(a, voxel_of(c), 4, SMOKE);
    EXPECT_GT(at_model, 0.1);
    EXPECT_LT(sum_near(a, voxel_of(p), 2, SMOKE), at_model * 1e-3);
    // Nothing has reached the side away from the rise yet.
    EXPECT_LT(sum_near(a, voxel_of({c[0], c[1] + 5, c[2]}), 1, SMOKE), at_model * 1e-3);
}

// Blender's UV sphere (radius 1.5 at its origin), exported as FBX, moved
// 4 m beside the primitive by the Import node: the smoke comes from there,
// not from the primitive's place nor from the mirror place on its other side.
TEST_F(Model_Flow, AnImportedBlenderFbxEmitsSmokeFromItsPlace) {
    std::string root = CINDROVA_TEST_DATA;
    root.erase(root.rfind("/cindrova2/"));
    std::ifstream file(root + "/fbxsdk/tests/data/blender_uv_sphere.fbx", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    const std::array<double, 3> p = primitive_centre();
    const std::array<double, 3> c = {p[0] + 4, p[1], p[2]};
    nodes::Node_Import* im = import_file("sphere.fbx", bytes);
    im->curr_xform.position = c;
    graph::unlink_pin(graph::find_input_pin(emitter, "Shapes"));
    link(&im->node, "Geometry", emitter, "Shapes");
    run(6);
    EXPECT_EQ(im->error, "");
    ASSERT_TRUE(ctx->sim_ctx.models[0] && ctx->sim_ctx.models[0]->uploaded);
    EXPECT_EQ(ctx->sim_ctx.models[0]->vertices_transformed, 3 * (16 * 2 + 16 * 6 * 2));
    const std::vector<float> a = advection();
    const double at_model = sum_near(a, voxel_of(c), 4, SMOKE);
    EXPECT_GT(at_model, 0.1);
    EXPECT_LT(sum_near(a, voxel_of(p), 2, SMOKE), at_model * 1e-3);
    EXPECT_LT(sum_near(a, voxel_of({p[0] - 4, p[1], p[2]}), 4, SMOKE), at_model * 1e-3);
}

// Two 0.3 m boxes, smaller than the 0.4 m voxels, with an emission thickness
// of 0.2 m, as the emitter's shapes: the one whose bounds hold voxel centres
// fills voxels and emits, without a size warning; the one between the
// centres fills none and emits nothing, thickness or not, and the warning
// names it.
TEST_F(Model_Flow, AModelSmallerThanAVoxelEmitsWhereItHoldsVoxelCentres) {
    struct Lines {
        static void keep(void* data, base::Log_Level level, std::string_view message, const base::Source_Location&) {
            if (level == base::Log_Level::Warning) static_cast<std::vector<std::string>*>(data)->emplace_back(message);
        }
    };
    const std::array<double, 3> p = primitive_centre();
    struct Box {
        const char* label;
        std::array<double, 3> centre;
        bool emits;
    };
    const Box boxes[] = {{"On", {p[0] + 3.1, p[1] + 0.1, p[2] + 0.1}, true},
                         {"Between", {p[0] - 3, p[1], p[2]}, false}};
    graph::unlink_pin(graph::find_input_pin(emitter, "Shapes"));
    for (const Box& b : boxes) {
        const double lo[3] = {b.centre[0] - 0.15, b.centre[1] - 0.15, b.centre[2] - 0.15};
        const double hi[3] = {b.centre[0] + 0.15, b.centre[1] + 0.15, b.centre[2] + 0.15};
        nodes::Node_Import* im = import_file(std::string(b.label) + ".obj", obj_box(lo, hi));
        im->node.label = b.label;
        im->thickness_emission = 0.2;
        link(&im->node, "Geometry", emitter, "Shapes");
    }
    std::vector<std::string> warnings;
    const base::Logger kept = base::set_context_logger({&Lines::keep, &warnings, base::Log_Level::Info, 0});
    run(6);
    base::set_context_logger(kept);
    ASSERT_TRUE(ctx->sim_ctx.models[0] && ctx->sim_ctx.models[0]->uploaded);
    ASSERT_TRUE(ctx->sim_ctx.models[1] && ctx->sim_ctx.models[1]->uploaded);
    std::vector<std::string> size_warnings;
    for (const std::string& w : warnings)
        if (w.find("so it fills no voxel") != std::string::npos) size_warnings.push_back(w);
    ASSERT_EQ(size_warnings.size(), 1u);
    EXPECT_EQ(size_warnings[0].rfind("Import node \"Between\": the model is 0.3 m across", 0), 0u) << size_warnings[0];
    const std::vector<float> a = advection();
    const double on = sum_near(a, voxel_of(boxes[0].centre), 2, SMOKE);
    EXPECT_GT(on, 0.01);
    EXPECT_EQ(sum_near(a, voxel_of(boxes[1].centre), 2, SMOKE), 0.0);
    EXPECT_LT(sum_near(a, voxel_of(p), 2, SMOKE), on * 1e-3);
}

TEST_F(Model_Flow, AnImportedObjColliderHoldsBackTheRisingSmoke) {
    // A plate above the emitter's sphere, over the half of it at larger y
    // only: the smoke rises freely on one side and is held back on the other.
    const std::array<double, 3> p = primitive_centre();
    const double lo[3] = {p[0] - 3, p[1], p[2] + 1.6}, hi[3] = {p[0] + 3, p[1] + 3, p[2] + 2.4};
    nodes::Node_Import* im = import_file("plate.obj", obj_box(lo, hi));
    graph::Node* collider = add_node("Node_Collider");
    link(&im->node, "Geometry", collider, "Shapes");
    link(collider, "Collider", simulation, "Colliders");
    run(20);
    ASSERT_TRUE(ctx->sim_ctx.models[0] && ctx->sim_ctx.models[0]->uploaded);
    const std::vector<float> a = advection();
    const double covered = sum_near(a, voxel_of({p[0], p[1] + 1.8, p[2] + 3.2}), 1, SMOKE);
    const double open = sum_near(a, voxel_of({p[0], p[1] - 1.8, p[2] + 3.2}), 1, SMOKE);
    EXPECT_GT(open, 0.05);
    EXPECT_LT(covered, open * 0.2);
}
