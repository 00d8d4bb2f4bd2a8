// The Shading node: simple and advanced modes, derived lighting values, tabs by
// the linked simulation and by what feeds its colour pins.
#include <gtest/gtest.h>

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_shading.h"
#include "graph/automation.h"
#include "graph/kinds.h"
#include "graph/node_colors.h"
#include "graph/parameter.h"
#include "cindrova2/nodes/tests/kind_fixture.h"

namespace nodes_test::shading {

enum class Test_Simulation_Mode : uint8_t { Combustion, Colored_Smoke };
BASE_REFLECT_DECLARE(Test_Simulation_Mode);
BASE_REFLECT_ENUM(Test_Simulation_Mode, Combustion, Colored_Smoke)

struct Node_Simulation {
    graph::Node node;
    Test_Simulation_Mode simulation_mode = Test_Simulation_Mode::Combustion;
};
BASE_REFLECT_DECLARE(Node_Simulation);
BASE_REFLECT_RECORD(Node_Simulation, (node, simulation_mode))

struct Node_Scene {
    graph::Node node;
};
BASE_REFLECT_DECLARE(Node_Scene);
BASE_REFLECT_RECORD(Node_Scene, (node))

namespace {

using nodes::Node_Shading;
using Strings = std::vector<std::string>;

graph::Pin_Info simulation_outputs[] = {{{"Simulation", "", false, false, {}, 0, false, false}}};
graph::Pin_Info scene_inputs[] = {{{"Shading", "", false, false, {}, 0, false, false}},
                                  {{"Simulation", "", false, false, {}, 0, false, false}}};

struct Shading_Node : Kind_Fixture {
    graph::Modulator_Kind_Infos modulators;
    graph::Node_Info simulation_info, scene_info;
    void SetUp() override {
        ASSERT_TRUE(graph::register_modulator_kinds(&registry, &modulators));
        ASSERT_TRUE(nodes::register_node_shading(&registry));
        simulation_info.base.label = "Simulation";
        simulation_info.output_pins = simulation_outputs;
        ASSERT_TRUE(graph::registry_add_node<Node_Simulation>(&registry, &simulation_info));
        scene_info.base.label = "Scene";
        scene_info.input_pins = scene_inputs;
        ASSERT_TRUE(graph::registry_add_node<Node_Scene>(&registry, &scene_info));
    }
    Strings list(Node_Shading* s, std::string_view tab) { return listing(&s->node, tab); }
    Strings tabs(Node_Shading* s) { return nodes_test::tabs(&s->node); }
    // Shading -> Scene <- Simulation.
    Node_Simulation* link_simulation(Node_Shading* s, Test_Simulation_Mode mode) {
        auto* scene = make<Node_Scene>();
        auto* simulation = make<Node_Simulation>();
        simulation->simulation_mode = mode;
        graph::link_pin(s->node.outputs[0], scene->node.inputs[0]);
        graph::link_pin(simulation->node.outputs[0], scene->node.inputs[1]);
        return simulation;
    }
    graph::i64 id(Node_Shading* s, std::string_view key) { return s->node.info->parameter_name_map.at(std::string(key)); }
};

TEST_F(Shading_Node, NewNodeInSimpleMode) {
    Node_Shading* s = make<Node_Shading>();
    EXPECT_EQ(s->node.info->parameter_count, 88);
    EXPECT_EQ(s->node.info->max_instances, 1);
    EXPECT_FALSE(s->adv_mode);
    EXPECT_TRUE(s->element_flames_level && s->element_smoke_level);
    EXPECT_FALSE(s->element_fuel_level);
    EXPECT_EQ(graph::get_parameter_label(&s->node, id(s, "masking_active")), "Masking Active");
    EXPECT_EQ(tabs(s), (Strings{"Lighting", "Scattering", "Emissive masking", "Flames", "Smoke", "Fuel", "Rendering"}));
    EXPECT_EQ(list(s, "Lighting"),
              (Strings{"adv_mode", "master_shadowing_sharpness", "master_lighting_anisotropy", "master_ao",
                       "master_extinction_color", "master_shadowing_intensity", "master_smoke_thickness"}));
    const nodes::Node_Shading_adv_parameters& p = nodes::shading_parameters_in_effect(s);
    EXPECT_EQ(&p, &s->remap_parameters);
    EXPECT_DOUBLE_EQ(p.shadowing_scattering, 0.625);
    EXPECT_DOUBLE_EQ(p.shadow_softness, 50);
    EXPECT_DOUBLE_EQ(p.max_shadow_density, 0.26);
    EXPECT_DOUBLE_EQ(p.mopf_phase_excentricity, 50);
    EXPECT_DOUBLE_EQ(p.ao_intensity, 25);
    EXPECT_DOUBLE_EQ(p.ao_max_attenuation_dl, 38.75);
    EXPECT_DOUBLE_EQ(p.ao_max_attenuation_em, 38.75);
    EXPECT_TRUE(p.ao_active);
    EXPECT_EQ(double(p.mopf_octaves), 15);
    EXPECT_DOUBLE_EQ(p.extinction_color[0], s->master_extinction_color[0]);
    EXPECT_TRUE(list(s, "Nothing").empty());
}

TEST_F(Shading_Node, DerivedValuesAtTheEdges) {
    Node_Shading* s = make<Node_Shading>();
    struct Case {
        double sharpness, ao;
        double scattering, softness;
        bool ao_active;
    };
    const Case cases[] = {{100, 0, 0, 0, false}, {150, 0.5, 0, 0, true}, {0, 100, 2.5, 200, true}};
    for (const Case& c : cases) {
        s->master_shadowing_sharpness = c.sharpness;
        s->master_ao = c.ao;
        s->node.vtable->update(&s->node);
        EXPECT_DOUBLE_EQ(s->remap_parameters.shadowing_scattering, c.scattering);
        EXPECT_DOUBLE_EQ(s->remap_parameters.shadow_softness, c.softness);
        EXPECT_EQ(s->remap_parameters.ao_active, c.ao_active);
    }
}

TEST_F(Shading_Node, AdvancedModeStartsFromTheSimpleValues) {
    Node_Shading* s = make<Node_Shading>();
    EXPECT_DOUBLE_EQ(s->adv_parameters.shadow_softness, 50);  // the descriptor defaults
    EXPECT_DOUBLE_EQ(s->adv_parameters.shadowing_scattering, 0.4);
    s->adv_mode = true;
    s->node.vtable->update(&s->node);
    EXPECT_EQ(&nodes::shading_parameters_in_effect(s), &s->adv_parameters);
    EXPECT_DOUBLE_EQ(s->adv_parameters.shadowing_scattering, 0.625);
    EXPECT_DOUBLE_EQ(s->adv_parameters.max_shadow_density, 0.26);
    EXPECT_DOUBLE_EQ(s->adv_parameters.ao_intensity, 25);
    EXPECT_EQ(tabs(s)[2], "AO (adv)");
    EXPECT_EQ(list(s, "Lighting")[0], "#attention adv_mode Unchecking \"Advanced parameters\" will reset your changes");
    EXPECT_EQ(list(s, "AO (adv)").size(), 8u);

    // An advanced edit survives updates, and is lost by switching to simple and back.
    s->adv_parameters.shadow_softness = 200;
    s->node.vtable->update(&s->node);
    EXPECT_DOUBLE_EQ(s->adv_parameters.shadow_softness, 200);
    s->adv_mode = false;
    s->node.vtable->update(&s->node);
    EXPECT_DOUBLE_EQ(s->adv_parameters.shadow_softness, 200);
    s->adv_mode = true;
    s->node.vtable->update(&s->node);
    EXPECT_DOUBLE_EQ(s->adv_parameters.shadow_softness, 50);
    for (const std::string& tab : tabs(s))
        for (const std::string& k : list(s, tab)) {
            if (k[0] != '#') {
                EXPECT_TRUE(s->node.info->parameter_name_map.count(k)) << k;
            }
        }
}

TEST_F(Shading_Node, TabsWithoutALinkedSimulation) {
    Node_Shading* s = make<Node_Shading>();
    EXPECT_EQ(list(s, "Flames"), (Strings{"#hidden flames_Ramp_color"}));
    EXPECT_EQ(list(s, "Smoke"),
              (Strings{"element_smoke_level", "smoke_density_min", "smoke_density_clamp", "smoke_density_scale"}));
    s->element_fuel_level = true;
    EXPECT_EQ(list(s, "Fuel"), (Strings{"element_fuel_level"}));
    s->element_smoke_level = false;
    EXPECT_EQ(list(s, "Smoke"), (Strings{"element_smoke_level", "#hidden color_single_smoke"}));
    // Colored smoke offers no flames and no smoke colouring.
    link_simulation(s, Test_Simulation_Mode::Colored_Smoke);
    s->element_smoke_level = true;
    EXPECT_EQ(list(s, "Flames"), (Strings{"#hidden flames_Ramp_color"}));
    EXPECT_EQ(list(s, "Smoke").size(), 4u);
    EXPECT_EQ(list(s, "Fuel"), (Strings{"element_fuel_level"}));
}

TEST_F(Shading_Node, TabsInCombustion) {
    Node_Shading* s = make<Node_Shading>();
    Node_Simulation* simulation = link_simulation(s, Test_Simulation_Mode::Combustion);
    EXPECT_EQ(list(s, "Flames"),
              (Strings{"element_flames_level", "#temperature_histogram_for_flames", "flames_remap_range",
                       "flames_remap_ramp", "flames_remap_clamp", "flames_masking_by_flames",
                       "flames_masking_by_density", "flames_coloring_source", "blackbody_scale",
                       "flames_translucency_active", "flames_density_min", "flames_density_scale", "flames_alpha"}));
    s->element_flames_level = false;
    s->flames_scattering_contribution = false;
    EXPECT_EQ(list(s, "Flames"), (Strings{"element_flames_level", "flames_scattering_contribution",
                                          "flames_translucency_active", "flames_density_min", "flames_density_scale",
                                          "flames_alpha"}));
    s->element_fuel_level = true;
    EXPECT_EQ(list(s, "Fuel"),
              (Strings{"element_fuel_level", "#fuel_histogram", "color_fuel", "fuel_density_min", "fuel_density_scale"}));
    EXPECT_EQ(list(s, "Smoke"), (Strings{"element_smoke_level", "smoke_remap_by_temp", "#smoke_histogram",
                                         "smoke_remap_range", "smoke_remap_ramp", "smoke_coloring_source",
                                         "color_single_smoke", "smoke_density_min", "smoke_density_clamp",
                                         "smoke_density_scale"}));
    s->smoke_remap_by_temp = true;
    s->smoke_coloring_source = cindrova_simulator::Smoke_Coloring_Type::Color_Ramp;
    EXPECT_EQ(list(s, "Smoke"), (Strings{"element_smoke_level", "smoke_remap_by_temp",
                                         "#temperature_histogram_for_smoke", "smoke_remap_range_temp",
                                         "smoke_remap_ramp", "smoke_coloring_source", "color_thin_smoke",
                                         "color_dense_smoke", "smoke_R_ramp", "smoke_G_ramp", "smoke_B_ramp",
                                         "#color_ramp_output_smoke", "smoke_density_min", "smoke_density_clamp",
                                         "smoke_density_scale"}));
    // A disabled simulation blocks the search.
    simulation->node.disabled = true;
    EXPECT_EQ(list(s, "Flames"), (Strings{"#hidden flames_Ramp_color"}));
}

TEST_F(Shading_Node, ExposedGradientsBecomePinsAndWarnUntilLinked) {
    Node_Shading* s = make<Node_Shading>();
    link_simulation(s, Test_Simulation_Mode::Combustion);
    const graph::i64 fire = id(s, "flames_Ramp_color");
    ASSERT_TRUE(graph::add_parameter_automation(&s->node, fire));
    s->flames_coloring_source = cindrova_simulator::Flames_Coloring_Type::Exposed_Color_Gradient;
    EXPECT_EQ(list(s, "Flames")[8], "#attention flames_Ramp_color Expose the fire color to use a color gradient");
    s->node.vtable->update(&s->node);
    EXPECT_EQ(graph::get_parameter_override(&s->node, fire), graph::Parameter_Override::Pin);
    EXPECT_FALSE(s->node.parameter_automation.count(fire));
    graph::Input_Pin* pin = s->node.parameter_pins.at(fire);
    EXPECT_EQ(pin->base.info->label, "Fire color");
    EXPECT_EQ(list(s, "Flames")[8],
              "#attention flames_Ramp_color Connect the fire color pin to a gradient, color or modulator node");
    const size_t inputs = s->node.inputs.size();
    s->node.vtable->update(&s->node);
    EXPECT_EQ(s->node.inputs.size(), inputs);  // exposed once
    auto* gradient = make<graph::Node_Color_Gradient>();
    graph::link_pin(gradient->node.outputs[0], pin);
    EXPECT_EQ(list(s, "Flames")[8], "flames_Ramp_color");
    s->flames_coloring_source = cindrova_simulator::Flames_Coloring_Type::Color_Ramp;
    EXPECT_EQ(list(s, "Flames")[8],
              "#attention flames_Ramp_color Gradients are ignored when using color ramp coloring scheme");
    s->flames_coloring_source = cindrova_simulator::Flames_Coloring_Type::Blackbody;
    EXPECT_EQ(list(s, "Flames")[8], "#label Fire color is ignored when using blackbody coloring scheme");

    // A gradient linked to the smoke colour under a single colour.
    s->smoke_coloring_source = cindrova_simulator::Smoke_Coloring_Type::Exposed_Color_Gradient;
    s->node.vtable->update(&s->node);
    s->smoke_coloring_source = cindrova_simulator::Smoke_Coloring_Type::Single_Color;
    graph::Input_Pin* smoke = s->node.parameter_pins.at(id(s, "color_single_smoke"));
    EXPECT_EQ(smoke->base.info->label, "Smoke color");
    auto* other = make<graph::Node_Color_Gradient>();
    graph::link_pin(other->node.outputs[0], smoke);
    EXPECT_EQ(list(s, "Smoke")[6],
              "#attention color_single_smoke Gradients are ignored when using single color coloring scheme");
    // Smoke off, but a colour linked: the tab still lists its rows.
    s->element_smoke_level = false;
    EXPECT_EQ(list(s, "Smoke").size(), 10u);
}

}  // namespace
}  // namespace nodes_test::shading
