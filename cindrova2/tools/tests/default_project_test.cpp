// The built-in default project over the application's kinds: the file in the
// tree is what the scene builder writes now, and loading it gives the scene
// a new project starts with.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/tools/default_scene.h"
#include "cindrova2/undo/undo.h"
#include "graph/modulation.h"

namespace {

namespace cm = cindrova2;
using app_test::App_Test;
using app_test::kind_name;

using Default_Project = App_Test;

TEST_F(Default_Project, FileInTheTreeIsWhatTheBuilderWrites) {
    std::string message;
    const serialize::Bytes made = cm::default_project_file_bytes(&app_test::registry(), &message);
    ASSERT_FALSE(made.empty()) << message;
    const serialize::Bytes again = cm::default_project_file_bytes(&app_test::registry(), &message);
    EXPECT_TRUE(std::equal(made.begin(), made.end(), again.begin(), again.end())) << "the builder is not byte-stable";
    const auto committed = cm::default_project_bytes();
    EXPECT_TRUE(std::equal(made.begin(), made.end(), committed.begin(), committed.end()))
        << "cindrova2/project/data/default_project.cindr is out of date: run make_default_project (" << made.size()
        << " bytes now, " << committed.size() << " in the tree)";
}

TEST_F(Default_Project, LoadsAsTheSpecifiedSceneWithEveryKindKnown) {
    serialize::Reader reader;
    ASSERT_EQ(serialize::reader_init_from_bytes(reader, cm::default_project_bytes()), serialize::Reader_Error::None);
    std::string issues = "unset";
    cm::Project* p = nullptr;
    ASSERT_EQ(cm::load_project_internal(reader, &issues, &p), serialize::Reader_Error::None);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(issues, "");
    EXPECT_EQ(p->version, "1.0.3");
    EXPECT_TRUE(p->tags.empty());
    // The older header of 120 bytes, read whole, and a one-frame preview.
    EXPECT_EQ(reader.header.header_size, 120u);
    EXPECT_EQ(cm::default_project_bytes().size(), 99264u);
    EXPECT_TRUE(serialize::read_losses().empty());
    ASSERT_NE(p->thumbnail, nullptr);
    EXPECT_EQ(p->thumbnail->frame_count, 1);
    ASSERT_GE(p->thumbnail->image.size(), 2u);
    EXPECT_EQ(p->thumbnail->image[0], 0xFF);  // a JPEG image
    EXPECT_EQ(p->thumbnail->image[1], 0xD8);

    std::multiset<std::string> kinds;
    for (graph::Node* n : p->graph->nodes) kinds.insert(kind_name(n));
    const std::multiset<std::string> expected_kinds = {
        "Node_Simulation",       "Node_Emitter",      "Node_Shape_Primitive", "Node_Volume",
        "Node_Scene",            "Node_Render",       "Node_Camera",          "Node_Ground",
        "Node_Skybox",           "Node_Light_Directional", "Node_Shading",    "Node_Export_Particles",
        "Node_Export_VDB",       "Node_Force_Noise",  "Node_Force_Noise",     "Node_Color_Gradient",
        "Node_Light_Ambient",    "Node_Particles_Emitter",
    };
    EXPECT_EQ(kinds, expected_kinds);

    const std::multiset<std::string> expected_links = {
        "Node_Simulation:Volume -> Node_Volume:Volume",
        "Node_Simulation:Particles -> Node_Scene:Particles",
        "Node_Simulation:Particles -> Node_Export_Particles:Particles",
        "Node_Emitter:Emitter -> Node_Simulation:Emitters",
        "Node_Shape_Primitive:Shape -> Node_Emitter:Shapes",
        "Node_Shape_Primitive:Shape -> Node_Particles_Emitter:Shape",
        "Node_Volume:Volume -> Node_Scene:Volume",
        "Node_Volume:VDB -> Node_Export_VDB:VDB",
        "Node_Scene:Scene -> Node_Render:Scene",
        "Node_Camera:Camera -> Node_Render:Camera",
        "Node_Ground:Ground -> Node_Scene:Ground",
        "Node_Skybox:Skybox -> Node_Scene:Skybox",
        "Node_Light_Directional:Light -> Node_Skybox:Sun",
        "Node_Light_Directional:Light -> Node_Shading:Lights",
        "Node_Shading:Shading -> Node_Scene:Shading",
        "Node_Force_Noise:Force -> Node_Emitter:Forces",
        "Node_Color_Gradient:Color -> Node_Shading:Fire color",
        "Node_Force_Noise:Force -> Node_Simulation:Forces",
        "Node_Light_Ambient:Light -> Node_Shading:Lights",
        "Node_Particles_Emitter:Particle Emitter -> Node_Simulation:Emitters",
    };
    EXPECT_EQ(app_test::links_of(p->graph), expected_links);
    // The per-frame update keeps every link: the Shading node colours its
    // flames by the gradient, so its "Fire color" pin stays.
    graph::update_all_nodes(p->graph, 0.0, false);
    EXPECT_EQ(app_test::links_of(p->graph), expected_links);
    // The two Noise forces feed different nodes: one the Emitter, one the Simulation.
    std::set<std::string> noise_targets;
    for (graph::Node* n : p->graph->nodes)
        if (kind_name(n) == "Node_Force_Noise")
            for (graph::Output_Pin* o : n->outputs)
                for (graph::Pin* in : o->base.raw_links) noise_targets.insert(kind_name(in->parent));
    EXPECT_EQ(noise_targets, (std::set<std::string>{"Node_Emitter", "Node_Simulation"}));

    std::vector<std::string> comments;
    for (graph::Group* g : p->graph->groups) comments.push_back(g->comment);
    EXPECT_EQ(comments, (std::vector<std::string>{"Exports Alembic Particles", "Exports VDB volumes",
                                                  "Export Flipbooks and Image Sequences", "Minor Turbulence",
                                                  "Choose your emitter type", "Fire Gradient"}));

    graph::Node* c = p->default_camera;
    ASSERT_NE(c, nullptr);
    const struct {
        const char* key;
        double value;
    } placement[] = {
        {"exposed.position.0", -0.00407}, {"exposed.position.1", -55.8025}, {"exposed.position.2", 9.92332},
        {"exposed.yaw", 0.1},             {"exposed.pitch", 2.9},           {"exposed.roll", 0},
        {"exposed.field_of_view", 60},    {"exposed.orthographic_width", 100}, {"distance", 59.1193},
    };
    for (const auto& f : placement) {
        double v = NAN;
        EXPECT_TRUE(cm::get_node_f64(c, f.key, &v)) << f.key;
        EXPECT_EQ(v, f.value) << f.key;
    }
    EXPECT_EQ(p->current_camera_id, c->id);
    EXPECT_EQ(p->current_render_node_id, 0u);

    // Recorded as 1.0.3, the project is converted on load.
    graph::Node* sim = nullptr;
    for (graph::Node* n : p->graph->nodes)
        if (kind_name(n) == "Node_Simulation") sim = n;
    ASSERT_NE(sim, nullptr);
    double sor = 0, omega = 0;
    ASSERT_TRUE(cm::get_node_f64(sim, "projection_controls.sor_iterations", &sor));
    ASSERT_TRUE(cm::get_node_f64(sim, "projection_controls.sor_omega", &omega));
    EXPECT_EQ(sor, 1);
    EXPECT_EQ(omega, 100);

    // Unchanged after loading: the base undo entry is the saved state.
    EXPECT_FALSE(cm::project_has_changes(p));
    EXPECT_EQ(p->undo.entries.size(), 1u);
    cm::delete_project(p);
}

TEST_F(Default_Project, NewProjectStartsFromItAndEmptyStartsBare) {
    cm::new_project(true);
    ASSERT_NE(cm::app().current, nullptr);
    EXPECT_EQ(cm::app().current->graph->nodes.size(), 18u);
    EXPECT_EQ(cm::app().current->graph->groups.size(), 6u);
    EXPECT_FALSE(cm::project_has_changes(cm::app().current));
    // The registry's root graph is the current project's.
    EXPECT_EQ(app_test::registry().get_root_graph_context(), cm::app().current->graph);

    cm::new_project(false);
    EXPECT_TRUE(cm::app().current->graph->nodes.empty());
    EXPECT_NE(cm::app().current->default_camera, nullptr);
}

// The small test projects the build writes: the default scene and settings
// on a quarter of the grid per axis over the same domain; the 2 x 2 one
// exports four cells of 64 x 64, every fourth frame.
cm::Project* load_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    serialize::Reader reader;
    if (serialize::reader_init_from_bytes(reader, bytes) != serialize::Reader_Error::None) return nullptr;
    std::string issues;
    cm::Project* p = nullptr;
    if (cm::load_project_internal(reader, &issues, &p) != serialize::Reader_Error::None) return nullptr;
    return p;
}

graph::Node* first_of(cm::Project* p, std::string_view kind) {
    for (graph::Node* n : p->graph->nodes)
        if (kind_name(n) == kind) return n;
    return nullptr;
}

TEST_F(Default_Project, SmallProjectsKeepTheSceneOnAQuarterGrid) {
    serialize::Reader reader;
    ASSERT_EQ(serialize::reader_init_from_bytes(reader, cm::default_project_bytes()), serialize::Reader_Error::None);
    std::string issues;
    cm::Project* base = nullptr;
    ASSERT_EQ(cm::load_project_internal(reader, &issues, &base), serialize::Reader_Error::None);
    graph::Node* base_sim = first_of(base, "Node_Simulation");
    ASSERT_NE(base_sim, nullptr);

    struct Case {
        const char* path;
        double columns, rows, sheet, frames, stride;
    };
    for (const Case c :
         {Case{CINDROVA2_SMALL_PROJECT, 8, 8, 2048, 64, 1}, Case{CINDROVA2_SMALL_PROJECT_2X2, 2, 2, 128, 4, 4}}) {
        SCOPED_TRACE(c.path);
        cm::Project* p = load_file(c.path);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->graph->nodes.size(), base->graph->nodes.size());
        graph::Node* sim = first_of(p, "Node_Simulation");
        ASSERT_NE(sim, nullptr);
        for (const char* prefix : {"", "requested_"}) {
            const double expected[3] = {32, 32, 64};
            for (int axis = 0; axis < 3; ++axis) {
                double v = 0;
                ASSERT_TRUE(cm::get_node_f64(sim, std::string(prefix) + "num_voxels." + std::to_string(axis), &v));
                EXPECT_EQ(v, expected[axis]) << prefix << axis;
            }
            double size = 0, base_size = 0;
            ASSERT_TRUE(cm::get_node_f64(sim, std::string(prefix) + "voxel_size", &size));
            ASSERT_TRUE(cm::get_node_f64(base_sim, std::string(prefix) + "voxel_size", &base_size));
            EXPECT_DOUBLE_EQ(size, base_size * 4) << prefix;
        }
        // Everything else of the simulation is the default's (the loaded, converted one).
        for (const char* key : {"timestep", "buoyancy", "vorticity", "projection_controls.sor_omega"}) {
            double v = 0, b = 0;
            ASSERT_TRUE(cm::get_node_f64(sim, key, &v));
            ASSERT_TRUE(cm::get_node_f64(base_sim, key, &b));
            EXPECT_EQ(v, b) << key;
        }
        graph::Node* render = first_of(p, "Node_Render");
        ASSERT_NE(render, nullptr);
        double v[6] = {};
        ASSERT_TRUE(cm::get_node_f64(render, "sizes.flipbook_col_row.0", &v[0]));
        ASSERT_TRUE(cm::get_node_f64(render, "sizes.flipbook_col_row.1", &v[1]));
        ASSERT_TRUE(cm::get_node_f64(render, "sizes.flipbook_size.0", &v[2]));
        ASSERT_TRUE(cm::get_node_f64(render, "sizes.flipbook_size.1", &v[3]));
        ASSERT_TRUE(cm::get_node_f64(render, "unbounded_num_frames", &v[4]));
        ASSERT_TRUE(cm::get_node_f64(render, "stride_frames", &v[5]));
        EXPECT_EQ(v[0], c.columns);
        EXPECT_EQ(v[1], c.rows);
        EXPECT_EQ(v[2], c.sheet);
        EXPECT_EQ(v[3], c.sheet);
        EXPECT_EQ(v[4], c.frames);
        EXPECT_EQ(v[5], c.stride);
        // The volume and particle exports take the flipbook's frames.
        for (const char* kind : {"Node_Export_VDB", "Node_Export_Particles"}) {
            graph::Node* node = first_of(p, kind);
            ASSERT_NE(node, nullptr) << kind;
            double frames = 0, stride = 0;
            ASSERT_TRUE(cm::get_node_f64(node, "num_frames", &frames)) << kind;
            ASSERT_TRUE(cm::get_node_f64(node, "stride_frames", &stride)) << kind;
            EXPECT_EQ(frames, c.frames) << kind;
            EXPECT_EQ(stride, c.stride) << kind;
        }
        // The viewport's own camera keeps the default's place and heading and
        // tilts to the emitter: it stands a few degrees below the view's
        // centre (inside the view, not on its edge), and the camera orbits it.
        graph::Node* primitive = first_of(p, "Node_Shape_Primitive");
        ASSERT_NE(primitive, nullptr);
        std::array<double, 3> eye{}, base_eye{}, target{};
        for (int a = 0; a < 3; a++) {
            const std::string k = "exposed.position." + std::to_string(a);
            ASSERT_TRUE(cm::get_node_f64(p->default_camera, k, &eye[size_t(a)]));
            ASSERT_TRUE(cm::get_node_f64(base->default_camera, k, &base_eye[size_t(a)]));
            ASSERT_TRUE(cm::get_node_f64(primitive, "position." + std::to_string(a), &target[size_t(a)]));
        }
        EXPECT_EQ(eye, base_eye);
        double pitch = 0, yaw = 0, base_yaw = 0, distance = 0;
        ASSERT_TRUE(cm::get_node_f64(p->default_camera, "exposed.pitch", &pitch));
        ASSERT_TRUE(cm::get_node_f64(p->default_camera, "exposed.yaw", &yaw));
        ASSERT_TRUE(cm::get_node_f64(base->default_camera, "exposed.yaw", &base_yaw));
        ASSERT_TRUE(cm::get_node_f64(p->default_camera, "distance", &distance));
        EXPECT_EQ(yaw, base_yaw);
        const double dx = target[0] - eye[0], dy = target[1] - eye[1], dz = target[2] - eye[2];
        const double below = pitch - std::atan2(dz, std::hypot(dx, dy)) * 180 / 3.14159265358979323846;
        EXPECT_GT(below, 2) << "the emitter below the view's centre";
        EXPECT_LT(below, 8) << "and well inside the view";
        EXPECT_NEAR(distance, std::sqrt(dx * dx + dy * dy + dz * dz), 1e-9);
        cm::delete_project(p);
    }
    cm::delete_project(base);
}

}  // namespace
