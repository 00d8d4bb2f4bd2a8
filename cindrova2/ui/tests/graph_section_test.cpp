// The graph section's tables and rules: the icon and colour of every node
// kind as the editor and the parameter panels get them, the built-in icons
// of all three forms, and the current Camera and Render nodes.
#include <gtest/gtest.h>

#include "cindrova2/project/project.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/ui_graph.h"
#include "graph/queries.h"
#include "kui/graph/graph/graph.h"
#include "kui/icons.h"
#include "kui/tests/kui_fixture.h"

namespace {

namespace cm = cindrova2;
namespace kgg = kui_graph_graph;
using kui::Color_Id;

struct Row {
    std::string_view kind, icon;
    Color_Id color;
};
// The table of node colours and icons, in its order.
constexpr Row ROWS[] = {
    {"Node_Camera", "camera_node", Color_Id::Node_Camera},
    {"Node_Color", "color_node", Color_Id::Node_Gradient},
    {"Node_Color_Gradient", "color_gradient_node", Color_Id::Node_Gradient},
    {"Node_Color_Selector", "color_selector_node", Color_Id::Node_Gradient},
    {"Node_Light_Point", "light_point_node", Color_Id::Node_Light1},
    {"Node_Light_Directional", "light_directional_node", Color_Id::Node_Light1},
    {"Node_Light_Ambient", "light_ambient_node", Color_Id::Node_Light1},
    {"Node_Light_Spot", "light_spot_node", Color_Id::Node_Light1},
    {"Node_Shading", "shading_node", Color_Id::Node_Light1},
    {"Node_Skybox", "sky_node", Color_Id::Node_Sky},
    {"Node_Ground", "ground_node", Color_Id::Node_Ground},
    {"Node_Shape_Primitive", "primitive_node", Color_Id::Node_Primitive1},
    {"Node_Shape_Burst", "burst_node", Color_Id::Node_Primitive1},
    {"Node_Shape_Noise", "noise_node", Color_Id::Node_Primitive1},
    {"Node_Shape_Bitmap", "shape_node", Color_Id::Node_Primitive2},
    {"Node_Shape_Blend", "blend_node", Color_Id::Node_Primitive2},
    {"Node_Shape_Particles", "particle_node", Color_Id::Node_Primitive2},
    {"Node_Shape_Modifier", "modifier_node", Color_Id::Node_Primitive1},
    {"Node_Shape_Transform", "transform_node", Color_Id::Node_Primitive1},
    {"Node_Simulation", "simulation_node", Color_Id::Node_Simulation},
    {"Node_Volume", "volume_node", Color_Id::Node_Primitive2},
    {"Node_Scene", "scene_node", Color_Id::Node_Render},
    {"Node_Emitter", "emitter_node", Color_Id::Node_Emitter},
    {"Node_Particles_Emitter", "particles_emitter_node", Color_Id::Node_Particles_Emitter},
    {"Node_Collider", "collider_node", Color_Id::Node_Collider_Red},
    {"Node_Force_Point", "point_node", Color_Id::Node_Forces},
    {"Node_Force_Vorticles", "vorticles_node", Color_Id::Node_Forces},
    {"Node_Force_Line", "line_node", Color_Id::Node_Forces},
    {"Node_Force_Toroidal", "toroidal_node", Color_Id::Node_Forces},
    {"Node_Force_Vector_Field", "vector_field_node", Color_Id::Node_Forces},
    {"Node_Force_Noise", "force_noise_node", Color_Id::Node_Forces},
    {"Node_Oscillator", "oscillator_node", Color_Id::Node_Primitive2},
    {"Node_Midi", "midi_keyboard_node", Color_Id::Node_Primitive3},
    {"Node_Adsr", "adsr_node", Color_Id::Node_Primitive3},
    {"Node_Cycle", "cycle_node", Color_Id::Node_Primitive2},
    {"Node_Constant", "constant_node", Color_Id::Node_Primitive2},
    {"Node_Combine", "combine_node", Color_Id::Node_Primitive2},
    {"Node_Math", "math_node", Color_Id::Node_Primitive2},
    {"Node_Time_Shift", "time_shift_node", Color_Id::Node_Primitive2},
    {"Node_Import", "import_node", Color_Id::Node_Import},
    {"Node_Render", "render_node", Color_Id::Node_Export},
    {"Node_Export_VDB", "export_vdb_node", Color_Id::Node_Export},
    {"Node_Export_Particles", "export_particles_node", Color_Id::Node_Export},
    {"Node_Camera_Utility_Look_At", "camera_node", Color_Id::Node_Camera},
};

struct Graph_Section : app_test::App_Test {};

TEST_F(Graph_Section, EveryKindHasTheIconAndColourOfTheTableAndItsIconsAreBuiltIn) {
    static_assert(std::size(ROWS) == 44);
    graph::Registry& r = app_test::registry();
    const cm::UI_Node_Registry ui = cm::init_ui_node_registry(&r);
    const kgg::Node_Kind_Registry kinds = cm::make_node_kinds(&ui);
    kui_test::Harness h;
    kui::init_icons(h.ctx.get());
    const kui::Icons* icons = kui::icons_of(h.ctx.get());
    size_t registered = 0;
    for (const Row& row : ROWS) {
        const auto it = r.node_string_type_map.find(row.kind);
        if (it == r.node_string_type_map.end()) {
            EXPECT_EQ(row.kind, "Node_Shape_Bitmap");  // has a row but no registration
            continue;
        }
        registered++;
        EXPECT_EQ(kinds.kind_icons.at(it->second), row.icon) << row.kind;
        EXPECT_EQ(kinds.kind_colors.at(it->second), row.color) << row.kind;
        for (const std::string& form : {std::string(row.icon), std::string(row.icon) + "_small",
                                        std::string(row.icon) + "_large"})
            for (size_t scale = 0; scale < 2; scale++)
                EXPECT_TRUE(icons->png_data[scale].count(form)) << form << " at scale " << scale;
    }
    EXPECT_EQ(registered, r.kinds_in_order.size());
    // The instance icons of the kinds whose icon follows their data.
    for (std::string_view name : {"sphere_node", "cube_node", "capsule_node", "torus_node", "cylinder_node",
                                  "tube_node", "cone_node", "ellipsoid_node", "hemisphere_node", "spiral_node",
                                  "union_node", "subtract_node", "intersect_node", "blend_add_node",
                                  "blend_morph_node", "midi_knob_node"})
        EXPECT_TRUE(icons->png_data[0].count(std::string(name) + "_small")) << name;
    // The colour follows the style: all six forces change with Node_Forces.
    h.ctx->style.colors[size_t(Color_Id::Node_Forces)] = {12, 34, 56, 255};
    graph::Node* noise = graph::new_node(&r, r.node_string_type_map.at("Node_Force_Noise"));
    graph::Node* look_at = graph::new_node(&r, r.node_string_type_map.at("Node_Camera_Utility_Look_At"));
    EXPECT_EQ(kgg::node_color(h.ctx.get(), &kinds, noise).g, 34);
    EXPECT_EQ(kgg::node_color(h.ctx.get(), &kinds, look_at).r, h.ctx->style.color(Color_Id::Node_Camera).r);
    graph::delete_node(noise);
    graph::delete_node(look_at);
}

TEST_F(Graph_Section, TheCurrentRenderNodeFallsBackToTheLastEnabledOneAndTheCameraToTheProjectsOwn) {
    cm::new_project(true);
    cm::Project* p = cm::app().current;
    graph::Registry& r = app_test::registry();
    const graph::Type_Id render = r.node_string_type_map.at("Node_Render");
    const graph::Type_Id camera = r.node_string_type_map.at("Node_Camera");
    graph::Node* first = graph::new_node(&r, render);
    graph::Node* second = graph::new_node(&r, render);
    std::vector<graph::Node*> existing;
    graph::collect_render_nodes(p->graph, &existing);
    for (graph::Node* n : existing) n->on = false;
    graph::add_node_without_selecting(p->graph, first);
    graph::add_node_without_selecting(p->graph, second);
    p->current_render_node_id = 0;
    EXPECT_EQ(cm::current_nodes(p).at(render), second);
    second->on = false;
    EXPECT_EQ(cm::current_nodes(p).at(render), first);
    p->current_render_node_id = second->id;
    EXPECT_EQ(cm::current_nodes(p).at(render), second);
    // A camera id that names no node (or a node of another kind) gives the project's own camera.
    p->current_camera_id = 12345;
    EXPECT_EQ(cm::current_nodes(p).at(camera), p->default_camera);
    p->current_camera_id = first->id;
    EXPECT_EQ(cm::current_nodes(p).at(camera), p->default_camera);
    std::vector<graph::Node*> cameras;
    graph::collect_camera_nodes(p->graph, &cameras);
    if (!cameras.empty()) {
        p->current_camera_id = cameras[0]->id;
        EXPECT_EQ(cm::current_nodes(p).at(camera), cameras[0]);
    }
}

}  // namespace

namespace {

// A file imported with File > Import...: the node of the first kind that
// takes the extension, placed below the node of the leftmost column and
// handed the file; a file no kind takes changes nothing. The OBJ cube was
// made by Blender, the Alembic one by our own writer (tests/data/README.md).
TEST_F(Graph_Section, AnImportedFileBecomesANodeOfTheKindThatTakesItsExtension) {
    cm::new_project(false);
    graph::Context* g = cm::app().current->graph;
    ASSERT_TRUE(g->nodes.empty());
    const std::string obj = std::string(CINDROVA_UI_TEST_DATA) + "/cube.obj";
    struct Case {
        std::string path;
        std::string_view kind;   // empty: no node
        std::string_view field;  // the node's field that holds the path
    };
    const Case cases[] = {
        {obj, "Node_Import", "filename"},
        {"/takes/smoke test.ABC", "Node_Import", "filename"},
        {"/models/ship.fbx", "Node_Import", "filename"},
        {"/plates/sky.png", "Node_Camera", "backplate_filename"},
        {"/plates/sky.EXR", "Node_Camera", "backplate_filename"},
        {std::string(CINDROVA_UI_TEST_DATA) + "/cube.abc", "Node_Import", "filename"},
        {"/notes/readme.txt", "", ""},
        {"/no/extension", "", ""},
        // No kind reads these: the command and a drop refuse them with a message.
        {"/models/ship.gltf", "", ""},
        {"/models/ship.glb", "", ""},
        {"/volumes/fog.vdb", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t before = g->nodes.size();
        double lowest = -1e300;
        for (graph::Node* n : g->nodes) lowest = std::max(lowest, n->pos[1]);
        graph::Node* made = cm::add_node_for_file(nullptr, g, c.path);
        if (c.kind.empty()) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(g->nodes.size(), before);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(graph::node_is_kind(made, c.kind));
        EXPECT_EQ(g->nodes.back(), made);
        EXPECT_EQ(g->active_node_id, made->id);
        const graph::Field_Location at = graph::find_parameter_field(made->info->type, c.field, 0);
        ASSERT_EQ(at.type, base::type_of<std::string>());
        EXPECT_EQ(*reinterpret_cast<std::string*>(reinterpret_cast<char*>(made) + at.offset), c.path);
        // Below the earlier nodes, which lie in one column.
        if (before > 0) {
            EXPECT_GT(made->pos[1], lowest);
        }
        if (before == 0) {
            EXPECT_GT(made->pos[1], 0);
        }
    }
    EXPECT_EQ(g->nodes.size(), 6u);
}

}  // namespace
