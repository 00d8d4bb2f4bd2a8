// The "Emitter: Volume" node kind.
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/tests/kind_fixture.h"
#include "graph/queries.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Component_Emission_Type;
using cindrova_simulator::Simulation_Mode;
using nodes::Node_Emitter;
using nodes::Node_Simulation;
using S = std::vector<std::string>;

struct Emitter : Kind_Fixture {
    Node_Emitter* e = nullptr;
    Node_Simulation* sim = nullptr;
    void SetUp() override {
        Kind_Fixture::SetUp();
        add(nodes::register_node_emitter);
        add(nodes::register_node_simulation);
        e = make<Node_Emitter>();
        sim = make<Node_Simulation>();
    }
    void link_to_simulation() { graph::link_pin(e->node.outputs[0], sim->node.inputs[1]); }
};

TEST_F(Emitter, KindInformationAndDefaults) {
    const graph::Node_Info_Base* info = e->node.info;
    EXPECT_EQ(info->label, "Emitter: Volume");
    EXPECT_EQ(info->parameter_count, 40);
    EXPECT_EQ(info->max_instances, 8);
    EXPECT_TRUE(info->toggleable);
    EXPECT_EQ(tabs(&e->node), (S{"Activity", "Transform", "Emission", "Pressure", "Forces", "Visuals"}));
    ASSERT_EQ(e->node.inputs.size(), 2u);
    EXPECT_EQ(e->node.inputs[0]->base.info->label, "Shapes");
    EXPECT_EQ(e->node.inputs[1]->base.info->label, "Forces");
    ASSERT_EQ(e->node.outputs.size(), 1u);
    EXPECT_EQ(e->node.outputs[0]->base.info->label, "Emitter");
    // The output reaches the Simulation node only.
    ASSERT_EQ(e->node.outputs[0]->base.info->compatible_types.size(), 1u);
    EXPECT_EQ(e->node.outputs[0]->base.info->compatible_types[0], base::type_of<Node_Simulation>());
    EXPECT_EQ(descriptor_keys(&e->node).front(), "simple_temperature");
    EXPECT_EQ(descriptor_keys(&e->node).back(), "emitter_emissive_intensity");

    EXPECT_EQ(e->simple_temperature, 4100);
    EXPECT_EQ(e->temperature_emission_type, Component_Emission_Type::Replace);
    EXPECT_EQ(e->fuel_emission_type, Component_Emission_Type::Add);
    EXPECT_EQ(e->smoke_max, 500);
    EXPECT_EQ(e->smoke_primary_color[1], 0.5);
    EXPECT_EQ(e->emitter_emissive[2], 1);
    EXPECT_TRUE(e->active);
    EXPECT_TRUE(e->emitter_emit_light);
    for (const std::string& tab : tabs(&e->node)) expect_keys_known(&e->node, listing(&e->node, tab));
}

TEST_F(Emitter, EmissionTabFollowsTheLinkedSimulation) {
    EXPECT_EQ(listing(&e->node, "Emission"),
              (S{"fuel_emission_type", "simple_fuel_rate", "smoke_emission_type", "simple_smoke_rate",
                 "smoke_primary_color", "temperature_emission_type", "simple_temperature", "emission_smoothness"}));
    link_to_simulation();
    S combustion = listing(&e->node, "Emission");
    EXPECT_EQ(std::find(combustion.begin(), combustion.end(), "smoke_primary_color"), combustion.end());
    EXPECT_EQ(combustion.size(), 7u);

    sim->simulation_mode = Simulation_Mode::Colored_Smoke;
    e->smoke_emission_type = Component_Emission_Type::Add_Clamped;
    EXPECT_EQ(listing(&e->node, "Emission"), (S{"smoke_emission_type", "simple_smoke_rate", "smoke_max",
                                                "smoke_primary_color", "emission_smoothness"}));
    // A disabled Simulation node is as none.
    sim->node.disabled = true;
    EXPECT_EQ(listing(&e->node, "Emission").size(), 9u);
}

TEST_F(Emitter, ValueRowsByEmissionType) {
    const struct {
        Component_Emission_Type type;
        S fuel;
    } cases[] = {
        {Component_Emission_Type::No_Emission, {"fuel_emission_type"}},
        {Component_Emission_Type::Add, {"fuel_emission_type", "simple_fuel_rate"}},
        {Component_Emission_Type::Add_Clamped, {"fuel_emission_type", "simple_fuel_rate", "fuel_max"}},
        {Component_Emission_Type::Replace, {"fuel_emission_type", "simple_fuel"}},
    };
    for (const auto& c : cases) {
        e->fuel_emission_type = c.type;
        e->temperature_emission_type = c.type;
        S rows = listing(&e->node, "Emission");
        EXPECT_EQ(S(rows.begin(), rows.begin() + long(c.fuel.size())), c.fuel);
        EXPECT_EQ(rows[c.fuel.size()], "smoke_emission_type");
        auto t = std::find(rows.begin(), rows.end(), "temperature_emission_type");
        ASSERT_NE(t, rows.end());
        EXPECT_EQ(size_t(rows.end() - t), c.fuel.size() + 1);  // its value rows, then emission_smoothness
    }
}

TEST_F(Emitter, OtherTabs) {
    EXPECT_EQ(listing(&e->node, "Activity"), (S{"active", "burst_duration", "burst_interval"}));
    EXPECT_EQ(listing(&e->node, "Pressure"), (S{"divergence_rate", "divergence_rnd_intensity", "divergence_rnd_scale",
                                                "divergence_rnd_seed", "divergence_rnd_speed"}));
    EXPECT_EQ(listing(&e->node, "Forces"), S{"velocity_transfer"});
    EXPECT_EQ(listing(&e->node, "Visuals"), (S{"show_emitter", "shadow_caster", "emitter_albedo", "emitter_emit_light",
                                               "emitter_emissive", "emitter_emissive_intensity"}));
    e->show_emitter = true;
    EXPECT_EQ(listing(&e->node, "Visuals").size(), 5u);
    EXPECT_EQ(listing(&e->node, "Transform"), (S{"parent_control", "position", "rotation"}));
    EXPECT_TRUE(listing(&e->node, "emission").empty());
    for (const std::string& tab : tabs(&e->node))
        for (const char* hidden : {"temperature_tightness", "smoke_tightness", "fuel_tightness"}) {
            S rows = listing(&e->node, tab);
            EXPECT_EQ(std::find(rows.begin(), rows.end(), hidden), rows.end());
        }
}

TEST_F(Emitter, TransformUpdateAndLimit) {
    e->position = {1, 2, 3};
    e->rotation = {10, 20, 30};
    e->node.vtable->update(&e->node);
    EXPECT_EQ(e->transform.position, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(e->transform.rotation, (std::array<double, 3>{10, 20, 30}));
    EXPECT_EQ(e->previous_transform.position, (std::array<double, 3>{0, 0, 0}));  // kept by the application

    graph::Context* g = graph::new_context(&registry);
    for (int i = 0; i < 8; i++) {
        EXPECT_TRUE(graph::check_node_instance_limit(g, base::type_of<Node_Emitter>()).ok) << i;
        graph::add_node_without_selecting(g, &graph::new_node<Node_Emitter>(&registry)->node);
    }
    EXPECT_FALSE(graph::check_node_instance_limit(g, base::type_of<Node_Emitter>()).ok);
    graph::delete_context(g, true);
}

}  // namespace
}  // namespace nodes_test
