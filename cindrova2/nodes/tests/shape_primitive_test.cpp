// Shape: Primitive: its tabs, and the previous placement estimated from its
// own animation.
#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/node_shape_blend.h"
#include "cindrova2/nodes/node_shape_modifier.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/tests/scene_test.h"
#include "graph/automation.h"
#include "graph/evaluate.h"
#include "graph/modulation.h"
#include "graph/node_modulators.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Primitive_Emit_Type;
using nodes::Node_Shape_Primitive;
using Rows = std::vector<std::string>;

TEST_F(Scene_Kinds, PrimitiveGeneralTabListsTheKeysOfItsType) {
    auto* p = add<Node_Shape_Primitive>();
    // A new primitive is an active sphere of radius 2.5 at the origin.
    EXPECT_TRUE(p->shape_active);
    EXPECT_EQ(p->type, Primitive_Emit_Type::Sphere);
    EXPECT_EQ(p->sphere_radius, 2.5);
    EXPECT_EQ(p->capsule_radius, 3);
    EXPECT_EQ(p->capsule_length, 3.5);
    EXPECT_EQ(p->ellipsoid_radius, (std::array<double, 3>{1, 2, 3}));
    const std::pair<Primitive_Emit_Type, Rows> cases[] = {
        {Primitive_Emit_Type::Sphere, {"sphere_radius", "sphere_trace"}},
        {Primitive_Emit_Type::Box, {"box_size"}},
        {Primitive_Emit_Type::Rounded_Box, {"rounded_box_size", "rounded_box_bevel"}},
        {Primitive_Emit_Type::Capsule, {"capsule_radius", "capsule_length"}},
        {Primitive_Emit_Type::Torus, {"torus_inner_radius", "torus_outer_radius"}},
        {Primitive_Emit_Type::Cylinder, {"cylinder_radius", "cylinder_height"}},
        {Primitive_Emit_Type::Rounded_Cylinder,
         {"rounded_cylinder_radius", "rounded_cylinder_height", "rounded_cylinder_bevel"}},
        {Primitive_Emit_Type::Tube, {"tube_radius", "tube_height", "tube_cap_one", "tube_cap_two", "tube_thickness"}},
        {Primitive_Emit_Type::Cone, {"cone_radius_one", "cone_radius_two", "cone_height"}},
        {Primitive_Emit_Type::Rounded_Cone,
         {"rounded_cone_radius_one", "rounded_cone_radius_two", "rounded_cone_height"}},
        {Primitive_Emit_Type::Ellipsoid, {"ellipsoid_radius"}},
        {Primitive_Emit_Type::Hemisphere, {"hemisphere_radius"}},
        {Primitive_Emit_Type::Spiral, {"spiral_radius", "spiral_revolutions", "spiral_height", "spiral_pinching"}},
    };
    for (const auto& [type, keys] : cases) {
        p->type = type;
        Rows expected = {"shape_active", "type"};
        expected.insert(expected.end(), keys.begin(), keys.end());
        EXPECT_EQ(listing(&p->node, "General"), expected) << int(type);
    }
    EXPECT_TRUE(listing(&p->node, "Visuals").empty());
}

TEST_F(Scene_Kinds, PrimitiveTransformTabAndControlPin) {
    auto* p = add<Node_Shape_Primitive>();
    EXPECT_EQ(listing(&p->node, "Transform"), (Rows{"parent_control", "position", "rotation"}));
    p->position = {1, 2, 3};
    p->rotation = {0, 0, 45};
    p->parent_control = true;
    p->node.vtable->update(&p->node);
    ASSERT_NE(p->control_pin, nullptr);
    EXPECT_EQ(p->node.inputs.back(), p->control_pin);
    EXPECT_EQ(p->transform.position, p->position);
    EXPECT_EQ(p->transform.rotation, p->rotation);
    EXPECT_EQ(listing(&p->node, "Transform"),
              (Rows{"parent_control", "#text Position: x: 1.000 m, y: 2.000 m, z: 3.000 m",
                    "#text Rotation: x: 0.000 \u00b0, y: 0.000 \u00b0, z: 45.000 \u00b0", "position_inherit",
                    "rotation_inherit", "scale_inherit", "position_offset", "rotation_offset"}));
    p->parent_control = false;
    nodes::update_control_pin_shape_primitive(p);
    EXPECT_EQ(p->control_pin, nullptr);
    EXPECT_TRUE(p->node.inputs.empty());
}

// Keys the parameter's first component moving `rate` units per second
// through time 0, linearly.
void key_linear(graph::Node* node, graph::i64 id, std::array<double, 3>* field, int component, double rate) {
    ASSERT_TRUE(graph::add_parameter_automation(node, id));
    *field = {};
    graph::add_automation_key(node, id, 0, -1);
    (*field)[component] = 10 * rate;
    graph::add_automation_key(node, id, 10, -1);
    for (graph::Lane& lane : node->parameter_automation.at(id).lanes)
        for (curve::Key* k : lane.keys) k->tangents[0].mode = k->tangents[1].mode = curve::Tangent_Mode::Linear;
}

TEST_F(Scene_Kinds, AnimatedPrimitiveExtrapolatesItsPreviousPlacementOneStepBack) {
    auto* p = add<Node_Shape_Primitive>();
    auto* collider = add<nodes::Node_Collider>();
    auto* simulation = add_simulation(60, cindrova_simulator::Simulation_Mode::Combustion);
    link(&p->node, "Shape", &collider->node, "Shapes");
    link(&collider->node, "Collider", &simulation->node, "Colliders");
    key_linear(&p->node, parameter_id(&p->node, "position"), &p->position, 0, 1);
    p->previous_transform.rotation = {7, 8, 9};  // not animated: left as the frame shift left it

    graph::update_all_nodes(graph, 5, false);
    EXPECT_NEAR(p->transform.position[0], 5, 1e-9);
    EXPECT_NEAR(p->previous_transform.position[0], 5 - 1.0 / 60, 1e-9);
    EXPECT_NEAR(p->previous_transform.position[1], 0, 1e-12);
    EXPECT_NEAR(p->position[0], 5, 1e-9);  // the parameter is back at the time
    EXPECT_EQ(p->previous_transform.rotation, (std::array<double, 3>{7, 8, 9}));
}

TEST_F(Scene_Kinds, PrimitiveDrivenThroughAPinCountsAsAnimated) {
    auto* p = add<Node_Shape_Primitive>();
    auto* simulation = add_simulation(60, cindrova_simulator::Simulation_Mode::Combustion);
    link(&p->node, "Shape", &simulation->node, "Emitters");
    auto* constant = add<graph::Node_Constant>();
    constant->value = {50, 0, 0};  // half-way up the modulation range
    graph::add_parameter_pin(&p->node, parameter_id(&p->node, "position"));
    link(&constant->node, "Signal", &p->node, "Position");
    p->previous_transform.position = {9, 9, 9};
    graph::update_all_nodes(graph, 1, false);
    // A steady signal: one step back is where the primitive is now.
    EXPECT_NEAR(p->transform.position[0], 25, 1e-9);
    EXPECT_EQ(p->previous_transform.position, p->transform.position);
}

TEST_F(Scene_Kinds, PrimitiveWithoutSimulationKeepsItsPreviousPlacement) {
    auto* p = add<Node_Shape_Primitive>();
    key_linear(&p->node, parameter_id(&p->node, "position"), &p->position, 0, 1);
    p->previous_transform.position = {4, 4, 4};
    graph::update_all_nodes(graph, 5, false);
    EXPECT_NEAR(p->transform.position[0], 5, 1e-9);
    EXPECT_EQ(p->previous_transform.position, (std::array<double, 3>{4, 4, 4}));
    // A simulation that takes no steps gives no step to look back over.
    auto* simulation = add_simulation(0, cindrova_simulator::Simulation_Mode::Combustion);
    link(&p->node, "Shape", &simulation->node, "Emitters");
    graph::update_all_nodes(graph, 5, false);
    EXPECT_EQ(p->previous_transform.position, (std::array<double, 3>{4, 4, 4}));
}

TEST_F(Scene_Kinds, DownstreamSearchEndsOnACyclicShapeGraph) {
    // A project file may hold a cycle the editor would have refused:
    // blend -> modifier -> blend.
    auto* p = add<Node_Shape_Primitive>();
    auto* blend = add<nodes::Node_Shape_Blend>();
    auto* modifier = add<nodes::Node_Shape_Modifier>();
    link(&p->node, "Shape", &blend->node, "Shape B");
    link(&blend->node, "Shape", &modifier->node, "Shape");
    link(&modifier->node, "Shape", &blend->node, "Shape A");
    key_linear(&p->node, parameter_id(&p->node, "position"), &p->position, 0, 1);
    p->previous_transform.position = {4, 4, 4};
    graph::update_all_nodes(graph, 5, false);
    EXPECT_EQ(p->previous_transform.position, (std::array<double, 3>{4, 4, 4}));
    // A Simulation node behind the cycle is still found.
    auto* collider = add<nodes::Node_Collider>();
    auto* simulation = add_simulation(60, cindrova_simulator::Simulation_Mode::Combustion);
    link(&modifier->node, "Shape", &collider->node, "Shapes");
    link(&collider->node, "Collider", &simulation->node, "Colliders");
    graph::update_all_nodes(graph, 5, false);
    EXPECT_NEAR(p->previous_transform.position[0], 5 - 1.0 / 60, 1e-9);
}

}  // namespace
}  // namespace nodes_test
