// The viewport's node icons over synthetic scenes: which places each kind
// offers, the walk to where a force is used, and the drawn icons against the
// near plane, the simulation count, the icon preference and clicks.
#include "cindrova2/viewport/viewport_icons.h"

#include <gtest/gtest.h>

#include <set>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/viewport/manip_util.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/project/project.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/registry/ui_nodes.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kui/icons.h"
#include "kui/layout.h"
#include "kui/style.h"
#include "kui/tests/kui_fixture.h"

namespace cm = cindrova2;

namespace {

using V3 = std::array<double, 3>;
using app_test::registry;

struct Icons : app_test::App_Test {
    cm::Project* p = nullptr;
    nodes::Node_Camera* cam = nullptr;
    void SetUp() override {
        App_Test::SetUp();
        *cm::app().config.store = cm::Preference_Store{};
        cm::app().config.store->viewport_flags[2] = true;  // show_viewport_icons (off by default)
        *cm::app().graphs.ui_nodes = cm::init_ui_node_registry(&registry());
        p = cm::new_project_with_graph(graph::new_context(&registry()));
        cm::app().current = p;
        // The viewed camera 10 m in front of the origin, looking along +Y at it.
        cam = add<nodes::Node_Camera>("Node_Camera");
        cam->exposed.position = {0, -10, 0};
        cam->exposed.field_of_view = 60;
        cam->exposed.yaw = cam->exposed.pitch = cam->exposed.roll = 0;
        cam->display_resolution = {400, 300};
        nodes::node_camera_update(&cam->node);
        p->current_camera_id = cam->node.id;
    }
    template <class T> T* add(std::string_view kind) {
        graph::Node* n = graph::new_node(&registry(), app_test::kind(kind));
        EXPECT_NE(n, nullptr) << kind;
        graph::add_node_without_selecting(p->graph, n);
        return graph::node_data<T>(n);
    }
    std::vector<std::string> icon_names(graph::Node* n, bool active, V3 domain = {}) {
        std::vector<std::string> out;
        for (const cm::Viewport_Icon& c : cm::viewport_icon_candidates(n, active, domain)) out.push_back(c.icon);
        return out;
    }
};

TEST_F(Icons, EachKindOffersItsPlacesAndIconNames) {
    auto* point = add<nodes::Node_Light_Point>("Node_Light_Point");
    point->light_position = {1, 2, 3};
    EXPECT_EQ(icon_names(&point->node, false), std::vector<std::string>{"light_point_viewport"});
    EXPECT_EQ(icon_names(&point->node, true), std::vector<std::string>{"light_point_viewport_active"});
    EXPECT_EQ(cm::viewport_icon_candidates(&point->node, false, {})[0].position, (V3{1, 2, 3}));

    auto* dir = add<nodes::Node_Light_Directional>("Node_Light_Directional");
    dir->light_dir_definition = nodes::Dir_Light_Definition_Type::Angles;
    EXPECT_EQ(icon_names(&dir->node, true), std::vector<std::string>{"light_dir_viewport_active"});
    dir->light_dir_definition = nodes::Dir_Light_Definition_Type::Positions;
    EXPECT_EQ(icon_names(&dir->node, false), std::vector<std::string>{"light_dir_viewport"});
    dir->active_part = 1;
    EXPECT_EQ(icon_names(&dir->node, true),
              (std::vector<std::string>{"light_dir_viewport", "light_dir_target_viewport_active"}));
    dir->active_part = 0;
    EXPECT_EQ(icon_names(&dir->node, true),
              (std::vector<std::string>{"light_dir_viewport_active", "light_dir_target_viewport"}));

    // The noise force's slice handles lie on the domain's faces, only while
    // it is active and shows a 2D grid.
    auto* noise = add<nodes::Node_Force_Noise>("Node_Force_Noise");
    noise->transform.position = {5, 5, 5};
    noise->visual_enable = true;
    noise->visual_mode = cindrova_simulator::Vector_Grid_Vis_Mode::_2D_Grid;
    noise->active_part = 2;
    const auto handles = cm::viewport_icon_candidates(&noise->node, true, {4, 6, 8});
    ASSERT_EQ(handles.size(), 4u);
    EXPECT_EQ(handles[0].position, (V3{5, 5, 5}));
    EXPECT_EQ(handles[1].position, (V3{-2, 0, 4}));
    EXPECT_EQ(handles[2].position, (V3{0, -3, 4}));
    EXPECT_EQ(handles[3].position, (V3{0, 0, 8}));
    EXPECT_EQ(handles[2].icon, "light_dir_target_viewport_active");
    EXPECT_EQ(handles[3].icon, "light_dir_target_viewport");
    EXPECT_TRUE(cm::node_shows_slice_handles(&noise->node, true));
    EXPECT_EQ(cm::viewport_icon_candidates(&noise->node, false, {4, 6, 8}).size(), 1u);
    noise->visual_mode = cindrova_simulator::Vector_Grid_Vis_Mode::_3D_Grid;
    EXPECT_EQ(cm::viewport_icon_candidates(&noise->node, true, {4, 6, 8}).size(), 1u);

    // The simulation's own icon sits at the origin, its handles follow its position.
    auto* sim = add<nodes::Node_Simulation>("Node_Simulation");
    sim->transform.position = {1, 1, 0};
    sim->visual_enable = true;
    sim->visual_mode = cindrova_simulator::Vector_Grid_Vis_Mode::_2D_Grid;
    const auto sim_icons = cm::viewport_icon_candidates(&sim->node, true, {2, 2, 2});
    ASSERT_EQ(sim_icons.size(), 4u);
    EXPECT_EQ(sim_icons[0].position, (V3{0, 0, 0}));
    EXPECT_EQ(sim_icons[1].position, (V3{0, 1, 1}));
    EXPECT_EQ(sim_icons[0].icon, "simulation_node");
    // Kinds without a body of their own only.
    auto* shading = graph::new_node(&registry(), app_test::kind("Node_Shading"));
    graph::add_node_without_selecting(p->graph, shading);
    EXPECT_TRUE(cm::viewport_icon_candidates(shading, true, {}).empty());
}

// A force has an icon wherever its output is used: one per emitter it feeds,
// none when it feeds nothing; a switched-off node on the way cuts the chain.
TEST_F(Icons, AForceFeedingTwoEmittersHasTwoIcons) {
    auto* force = add<nodes::Node_Force_Point>("Node_Force_Point");
    force->transform.position = {0, 0, 1};
    EXPECT_TRUE(cm::viewport_icon_candidates(&force->node, false, {}).empty());
    auto* a = add<nodes::Node_Emitter>("Node_Emitter");
    auto* b = add<nodes::Node_Emitter>("Node_Emitter");
    a->transform.position = {3, 0, 0};
    b->transform.position = {-3, 0, 0};
    b->transform.rotation = {90, 0, 0};   // +Z turns to -Y
    ASSERT_FALSE(force->node.outputs.empty());
    ASSERT_FALSE(a->node.inputs.empty());
    graph::link_pin(force->node.outputs[0], a->node.inputs[0]);
    graph::link_pin(force->node.outputs[0], b->node.inputs[0]);
    const auto icons = cm::viewport_icon_candidates(&force->node, false, {});
    ASSERT_EQ(icons.size(), 2u);
    EXPECT_EQ(icons[0].position, (V3{3, 0, 1}));
    EXPECT_NEAR(icons[1].position[0], -3, 1e-12);
    EXPECT_NEAR(icons[1].position[1], -1, 1e-12);
    EXPECT_NEAR(icons[1].position[2], 0, 1e-12);
    EXPECT_EQ(icons[0].icon, "point_node");
    std::vector<cm::Optional_Vec3> positions, rotations;
    cm::collect_manipulators(&force->node, &positions, &rotations);
    ASSERT_EQ(rotations.size(), 2u);
    EXPECT_NEAR((*rotations[1])[0], 90, 1e-9);
    b->node.on = false;
    EXPECT_EQ(cm::viewport_icon_candidates(&force->node, false, {}).size(), 1u);
}

// A chain shape -> shape transform -> emitter gives one instance: the
// emitter's placement inside the shape transform's.
TEST_F(Icons, TheWalkComposesTheTransformsAlongAChain) {
    graph::Node* shape = graph::new_node(&registry(), app_test::kind("Node_Shape_Primitive"));
    graph::Node* turn = graph::new_node(&registry(), app_test::kind("Node_Shape_Transform"));
    auto* emitter = add<nodes::Node_Emitter>("Node_Emitter");
    graph::add_node_without_selecting(p->graph, shape);
    graph::add_node_without_selecting(p->graph, turn);
    ASSERT_FALSE(shape->outputs.empty());
    ASSERT_FALSE(turn->inputs.empty());
    ASSERT_FALSE(turn->outputs.empty());
    graph::link_pin(shape->outputs[0], turn->inputs[0]);
    graph::link_pin(turn->outputs[0], emitter->node.inputs[0]);
    auto* t = nodes::node_field<nodes::Node_Transform>(turn, "transform");
    ASSERT_NE(t, nullptr);
    t->position = {1, 0, 0};
    t->rotation = {0, 0, 90};
    emitter->transform.position = {1, 0, 0};
    emitter->transform.rotation = {0, 0, 0};
    std::vector<cm::Optional_Vec3> positions, rotations;
    cm::collect_manipulators(shape, &positions, &rotations);
    ASSERT_EQ(positions.size(), 1u);
    ASSERT_TRUE(positions[0] && rotations[0]);
    EXPECT_NEAR((*positions[0])[0], 1, 1e-12);
    EXPECT_NEAR((*positions[0])[1], 1, 1e-12);
    EXPECT_NEAR((*positions[0])[2], 0, 1e-12);
    EXPECT_NEAR((*rotations[0])[2], 90, 1e-9);
    // The only-node filter keeps the ends that are that node.
    positions.clear();
    rotations.clear();
    cm::collect_manipulators(shape, &positions, &rotations, turn);
    EXPECT_TRUE(positions.empty());
}

struct Drawn : Icons {
    kui_test::Harness h;
    kui_renderer::Image atlas;
    const kui::Rect view{0, 0, 400, 300};
    // The icons drawn in the last frame, by name.
    std::vector<std::string> drawn;
    void SetUp() override {
        Icons::SetUp();
        kui::init_icons(h.ctx.get());
        atlas = kui::bake_icons(h.ctx.get());
        h.ctx->lookup.active = true;
    }
    void TearDown() override {
        kui_renderer::destroy_image(&atlas);
        Icons::TearDown();
    }
    void frame() {
        h.frame([&] {
            h.ctx->lookup.items.clear();
            // The view's layout, as the viewport gives it.
            kui::push_layout(h.ctx.get(), view, {0, 0});
            cm::ui_viewport_primitive_icons(h.ctx.get(), cam, view);
            kui::pop_layout(h.ctx.get());
            drawn.clear();
            for (const kui::Lookup_Item& it : h.ctx->lookup.items)
                if (it.type == kui::Lookup_Item_Type::Icon) drawn.push_back(it.str);
        });
    }
    std::array<int, 2> screen(const V3& point) {
        const auto s = cm::camera_world_to_screen(graph::find_single_simulation_node(p->graph), point, &cam->node,
                                                  {view.x, view.y, view.w, view.h});
        return {int(s[0]), int(s[1])};
    }
    kui::Id selector_id(graph::Node* n) {
        kui::push_id_ptr(h.ctx.get(), n);
        const kui::Id id = kui::get_id(h.ctx.get(), "##selector");
        kui::pop_id(h.ctx.get());
        return id;
    }
    // Whether the icon of the node at the point takes the hover.
    bool hovers(graph::Node* n, const V3& point) {
        const auto s = screen(point);
        h.move(s[0], s[1]);
        frame();
        frame();
        return h.ctx->hover_id == selector_id(n);
    }
};

using Names = std::vector<std::string>;

TEST_F(Drawn, NothingWithoutExactlyOneSimulation) {
    auto* light = add<nodes::Node_Light_Point>("Node_Light_Point");
    light->light_position = {0, 0, 1};
    frame();
    EXPECT_EQ(drawn, Names{}) << "no simulation";
    add<nodes::Node_Simulation>("Node_Simulation");
    frame();
    EXPECT_EQ(drawn, (Names{"light_point_viewport", "simulation_node"})) << "one simulation";
    add<nodes::Node_Simulation>("Node_Simulation");
    frame();
    EXPECT_EQ(drawn, Names{}) << "two simulations";
    // And nothing without a camera.
    h.frame([&] {
        const size_t before = h.prims().size();
        cm::ui_viewport_primitive_icons(h.ctx.get(), nullptr, view);
        EXPECT_EQ(h.prims().size(), before);
    });
}

// The camera stands at y = -10 looking along +Y: the near test's plane is y = -9.9.
TEST_F(Drawn, OnlyPointsStrictlyBeyondTheNearPlaneHaveIcons) {
    add<nodes::Node_Simulation>("Node_Simulation");
    auto* light = add<nodes::Node_Light_Point>("Node_Light_Point");
    light->node.on = false;   // switched off and disabled: it keeps its icon
    light->node.disabled = true;
    struct Case {
        double y;
        bool drawn;
    } cases[] = {{-10.0 + 0.1, false}, {-10.5, false}, {-20, false}, {-10.0 + 0.1 + 1e-6, true}, {0, true}};
    for (const Case& c : cases) {
        light->light_position = {0, c.y, 0};
        frame();
        const Names expected = c.drawn ? Names{"simulation_node", "light_point_viewport"} : Names{"simulation_node"};
        EXPECT_EQ(drawn, expected) << c.y;
    }
}

TEST_F(Drawn, AClickSelectsTheNodeAndBringsItToTheFront) {
    add<nodes::Node_Simulation>("Node_Simulation");
    auto* other = add<nodes::Node_Camera>("Node_Camera");
    other->exposed.position = {2, 0, 1};
    nodes::node_camera_update(&other->node);
    p->graph->top_z_index = 7;
    const auto s = screen(other->position);
    h.move(s[0], s[1]);
    frame();
    h.press(s[0], s[1]);
    frame();
    h.release(s[0], s[1]);
    frame();
    EXPECT_EQ(p->graph->active_node_id, other->node.id);
    EXPECT_EQ(other->node.z_index, 8);
    EXPECT_EQ(p->graph->top_z_index, 8);
    // The camera being viewed has no icon of its own; the other one has.
    EXPECT_EQ(drawn, (Names{"simulation_node", "camera_node"}));
}

TEST_F(Drawn, TheActiveNodesIconIsDisplayOnly) {
    add<nodes::Node_Simulation>("Node_Simulation");
    auto* light = add<nodes::Node_Light_Point>("Node_Light_Point");
    light->light_position = {1, 0, 0};
    EXPECT_TRUE(hovers(&light->node, light->light_position));
    p->graph->active_node_id = light->node.id;
    EXPECT_FALSE(hovers(&light->node, light->light_position)) << "the manipulator under it gets the mouse";
    EXPECT_EQ(drawn, (Names{"simulation_node", "light_point_viewport_active"})) << "but it is still drawn";
}

// A directional light defined by positions shows its source and target while
// active; the icon of the part being edited is the display-only one.
TEST_F(Drawn, TheEditedPartOfAnActiveLightIgnoresTheMouse) {
    add<nodes::Node_Simulation>("Node_Simulation");
    auto* dir = add<nodes::Node_Light_Directional>("Node_Light_Directional");
    dir->light_dir_definition = nodes::Dir_Light_Definition_Type::Positions;
    dir->light_source_position = {-2, 0, 1};
    dir->light_target_position = {2, 0, -1};
    dir->active_part = 1;
    p->graph->active_node_id = dir->node.id;
    EXPECT_TRUE(hovers(&dir->node, dir->light_source_position));
    frame();
    EXPECT_EQ(drawn, (Names{"simulation_node", "light_dir_viewport", "light_dir_target_viewport_active"}));
    const auto t = screen(dir->light_target_position);
    h.move(t[0], t[1]);
    frame();
    frame();
    EXPECT_EQ(h.ctx->hover_id, 0u) << "the target being edited takes no hover";
}

TEST_F(Drawn, WithIconsOffOnlyTheSliceHandlesStay) {
    add<nodes::Node_Simulation>("Node_Simulation");
    auto* light = add<nodes::Node_Light_Point>("Node_Light_Point");
    light->light_position = {1, 0, 0};
    cm::app().config.store->viewport_flags[2] = false;
    frame();
    EXPECT_EQ(drawn, Names{}) << "the simulation and the light have no icons now";
    auto* noise = add<nodes::Node_Force_Noise>("Node_Force_Noise");
    noise->transform.position = {-1, 0, 0};
    noise->visual_enable = true;
    noise->visual_mode = cindrova_simulator::Vector_Grid_Vis_Mode::_2D_Grid;
    frame();
    EXPECT_EQ(drawn, Names{}) << "an inactive noise force shows no handles";
    p->graph->active_node_id = noise->node.id;
    frame();
    EXPECT_EQ(drawn, Names(3, "light_dir_target_viewport")) << "the active one shows its handles, not its icon";
}

// Every icon the viewport can show is one of the built-in set.
TEST_F(Drawn, EveryIconNameIsInTheBuiltInSet) {
    std::vector<graph::Node*> all;
    for (const char* kind : {"Node_Camera", "Node_Light_Point", "Node_Light_Ambient", "Node_Light_Directional",
                             "Node_Light_Spot", "Node_Emitter", "Node_Collider", "Node_Force_Vorticles",
                             "Node_Force_Point", "Node_Force_Line", "Node_Force_Toroidal", "Node_Force_Noise",
                             "Node_Simulation", "Node_Force_Vector_Field"}) {
        graph::Node* n = graph::new_node(&registry(), app_test::kind(kind));
        graph::add_node_without_selecting(p->graph, n);
        all.push_back(n);
    }
    // The forces of several places feed an emitter.
    graph::Node* emitter = all[5];
    for (graph::Node* n : all)
        if (n != emitter && !n->outputs.empty() && !emitter->inputs.empty()) graph::link_pin(n->outputs[0], emitter->inputs[0]);
    std::set<std::string> names;
    for (graph::Node* n : all) {
        if (auto* d = nodes::node_field<bool>(n, "visual_enable")) *d = true;
        for (const bool active : {false, true})
            for (int64_t part : {0, 1, 2})
                for (const uint8_t v : {uint8_t(0), uint8_t(1)}) {
                    using namespace nodes;
                    if (auto* e = node_field<Dir_Light_Definition_Type>(n, "light_dir_definition"))
                        *e = Dir_Light_Definition_Type(v);
                    if (auto* e = node_field<Spot_Light_Definition_Type>(n, "light_dir_definition"))
                        *e = Spot_Light_Definition_Type(v);
                    if (auto* e = node_field<cindrova_simulator::Vector_Grid_Vis_Mode>(n, "visual_mode"))
                        *e = cindrova_simulator::Vector_Grid_Vis_Mode(v);
                    if (auto* ap = node_field<int64_t>(n, "active_part")) *ap = part;
                    for (const cm::Viewport_Icon& c : cm::viewport_icon_candidates(n, active, {1, 1, 1}))
                        names.insert(c.icon);
                }
    }
    EXPECT_GE(names.size(), 20u);
    for (const std::string& name : names) EXPECT_EQ(kui::get_icon(h.ctx.get(), name).id, name) << name << " is missing";
}

}  // namespace
