// Collider: its tabs, its animated previous placement and its instance limit.
#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/tests/scene_test.h"
#include "graph/automation.h"
#include "graph/modulation.h"
#include "graph/queries.h"

namespace nodes_test {
namespace {

using nodes::Node_Collider;
using Rows = std::vector<std::string>;

TEST_F(Scene_Kinds, ColliderTabs) {
    auto* c = add<Node_Collider>();
    EXPECT_EQ(c->mode, nodes::Volume_Particle_Mode::Volume_And_Particles);
    EXPECT_EQ(c->velocity_transfer, 100);
    EXPECT_EQ(listing(&c->node, "General"), (Rows{"collider_active", "ignore_collisions", "mode"}));
    EXPECT_EQ(listing(&c->node, "Physics"), (Rows{"velocity_transfer"}));
    EXPECT_EQ(listing(&c->node, "Transform"), (Rows{"parent_control", "position", "rotation"}));
    EXPECT_EQ(listing(&c->node, "Visuals"), (Rows{"show_collider", "collider_albedo", "collider_emit_light",
                                                  "collider_emissive", "collider_emissive_intensity"}));
    c->show_collider = false;
    EXPECT_EQ(listing(&c->node, "Visuals"),
              (Rows{"show_collider", "shadow_caster", "collider_albedo", "collider_emit_light", "collider_emissive",
                    "collider_emissive_intensity"}));
    EXPECT_TRUE(listing(&c->node, "Shapes").empty());
    // No tab lists the collisions switch.
    for (const char* tab : {"General", "Transform", "Physics", "Visuals"})
        for (const std::string& row : listing(&c->node, tab)) EXPECT_NE(row, "do_collisions");
}

TEST_F(Scene_Kinds, TurningColliderExtrapolatesItsPreviousRotation) {
    auto* c = add<Node_Collider>();
    auto* simulation = add_simulation(60, cindrova_simulator::Simulation_Mode::Combustion);
    link(&c->node, "Collider", &simulation->node, "Colliders");
    const graph::i64 id = parameter_id(&c->node, "rotation");
    ASSERT_TRUE(graph::add_parameter_automation(&c->node, id));
    c->rotation = {0, 0, 0};
    graph::add_automation_key(&c->node, id, 0, -1);
    c->rotation = {0, 0, 300};
    graph::add_automation_key(&c->node, id, 5, -1);
    for (graph::Lane& lane : c->node.parameter_automation.at(id).lanes)
        for (curve::Key* k : lane.keys) k->tangents[0].mode = k->tangents[1].mode = curve::Tangent_Mode::Linear;
    c->previous_transform.position = {1, 1, 1};
    graph::update_all_nodes(graph, 2, false);
    EXPECT_NEAR(c->transform.rotation[2], 120, 1e-6);
    EXPECT_NEAR(c->previous_transform.rotation[2], 119, 1e-6);
    EXPECT_EQ(c->previous_transform.position, (std::array<double, 3>{1, 1, 1}));
    EXPECT_NEAR(c->rotation[2], 120, 1e-6);
}

TEST_F(Scene_Kinds, ANinthColliderCannotBeAdded) {
    const graph::Type_Id type = base::type_of<Node_Collider>();
    for (int i = 0; i < 8; i++) {
        EXPECT_TRUE(graph::check_node_instance_limit(graph, type).ok);
        add<Node_Collider>();
    }
    const graph::Instance_Limit limit = graph::check_node_instance_limit(graph, type);
    EXPECT_FALSE(limit.ok);
    EXPECT_EQ(limit.message, "There can only be a maximum of 8 Collider nodes");
}

}  // namespace
}  // namespace nodes_test
