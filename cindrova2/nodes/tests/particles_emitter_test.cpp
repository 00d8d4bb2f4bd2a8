// The "Emitter: Particles" node: curves, tabs by the linked shape, the modes
// and the colour pins, and the movable transform.
#include <gtest/gtest.h>

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "graph/evaluate.h"
#include "graph/kinds.h"
#include "graph/node_colors.h"
#include "cindrova2/nodes/tests/kind_fixture.h"

namespace nodes_test::particles {

enum class Test_Primitive : uint8_t { Sphere, Box, Rounded_Box, Capsule, Torus, Cylinder, Rounded_Cylinder, Tube, Cone,
                                      Rounded_Cone, Ellipsoid, Hemisphere, Spiral };
BASE_REFLECT_DECLARE(Test_Primitive);
BASE_REFLECT_ENUM(Test_Primitive, Sphere, Box, Rounded_Box, Capsule, Torus, Cylinder, Rounded_Cylinder, Tube, Cone,
                  Rounded_Cone, Ellipsoid, Hemisphere, Spiral)

struct Node_Shape_Primitive {
    graph::Node node;
    Test_Primitive type = Test_Primitive::Sphere;
};
BASE_REFLECT_DECLARE(Node_Shape_Primitive);
BASE_REFLECT_RECORD(Node_Shape_Primitive, (node, type))

namespace {

using nodes::Node_Particles_Emitter;
using Strings = std::vector<std::string>;
using namespace cindrova_simulator;

graph::Pin_Info primitive_outputs[] = {{{"Shape", "", false, false, {}, 0, false, false}}};

struct Particles_Emitter : Kind_Fixture {
    graph::Modulator_Kind_Infos modulators;
    graph::Node_Info primitive_info;
    void SetUp() override {
        ASSERT_TRUE(graph::register_modulator_kinds(&registry, &modulators));
        ASSERT_TRUE(nodes::register_node_import(&registry));
        ASSERT_TRUE(nodes::register_node_particles_emitter(&registry));
        primitive_info.base.label = "Shape: Primitive";
        primitive_info.output_pins = primitive_outputs;
        ASSERT_TRUE(graph::registry_add_node<Node_Shape_Primitive>(&registry, &primitive_info));
    }
    Strings list(Node_Particles_Emitter* e, std::string_view tab) { return listing(&e->node, tab); }
    graph::Input_Pin* expose(Node_Particles_Emitter* e, std::string_view key) {
        const graph::i64 id = e->node.info->parameter_name_map.at(std::string(key));
        graph::add_parameter_pin(&e->node, id);
        return e->node.parameter_pins.at(id);
    }
};

TEST_F(Particles_Emitter, NewNodeCurvesAndTabs) {
    Node_Particles_Emitter* e = make<Node_Particles_Emitter>();
    EXPECT_EQ(e->node.info->parameter_count, 103);
    EXPECT_TRUE(e->node.info->toggleable);
    ASSERT_EQ(e->node.curve_datas.size(), 7u);
    const char* names[] = {"size_by_life_modulation", "temperature_ramp", "temperature_fade_over_life",
                           "smoke_fade_over_life", "fuel_fade_over_life", "flames_fade_over_life",
                           "velocity_fade_over_life"};
    for (size_t i = 0; i < 7; i++) EXPECT_EQ(e->node.curve_datas[i].name, names[i]);
    EXPECT_EQ(e->node.curve_datas[1].label, "Temperature ramp");
    EXPECT_EQ(e->node.curve_datas[0].default_preset, curve::Curve_Preset::All_on);
    EXPECT_EQ(e->node.curve_datas[1].default_preset, curve::Curve_Preset::Ramp_up);
    EXPECT_EQ(e->node.curve_datas[6].default_preset, curve::Curve_Preset::Ramp_down);
    const Strings tabs = nodes_test::tabs(&e->node);
    EXPECT_EQ(tabs, (Strings{"Emission", "Transform", "Freeze", "Life", "Initial forces", "Active forces",
                             "Collisions", "Shape", "Rendering", "Injection"}));
    EXPECT_EQ(e->control_pin, nullptr);
    // The emission shape starts as a point and is addressed by name like the other enumerations.
    using cindrova_simulator::Particle_Emission_Type;
    EXPECT_EQ(e->part_emission_type, Particle_Emission_Type::Point);
    const base::Type_Id emission_type = base::type_of<Particle_Emission_Type>();
    EXPECT_EQ(base::enum_value_name(emission_type, 8), "From_Polygons");
    EXPECT_EQ(base::enum_value_name(emission_type, 15), "Rounded_Cone");
    EXPECT_EQ(base::find_field(base::type_of<nodes::Node_Particles_Emitter>(), "part_emission_type")->type,
              emission_type);
    // Every key a tab lists names a descriptor.
    for (const std::string& tab : tabs)
        for (const std::string& k : list(e, tab)) {
            if (k[0] != '#') {
                EXPECT_TRUE(e->node.info->parameter_name_map.count(k)) << tab << ": " << k;
            }
        }
    EXPECT_TRUE(list(e, "Nothing").empty());
}

TEST_F(Particles_Emitter, EmissionTabFollowsTheShape) {
    Node_Particles_Emitter* e = make<Node_Particles_Emitter>();
    const Strings plain = {"part_emitter_active", "seed", "part_emission_rate", "part_emitter_burst",
                           "part_emission_burst_size", "part_emission_jitter", "part_emission_style",
                           "part_emission_cond"};
    EXPECT_EQ(list(e, "Emission"), plain);
    auto* sphere = make<Node_Shape_Primitive>();
    graph::link_pin(sphere->node.outputs[0], e->node.inputs[0]);
    Strings with_surface = plain;
    with_surface.insert(with_surface.begin() + 5, "part_emission_surface");
    EXPECT_EQ(list(e, "Emission"), with_surface);
    sphere->type = Test_Primitive::Hemisphere;
    EXPECT_EQ(list(e, "Emission"), with_surface);
    sphere->type = Test_Primitive::Spiral;
    EXPECT_EQ(list(e, "Emission"), plain);
    sphere->type = Test_Primitive::Box;
    sphere->node.disabled = true;
    EXPECT_EQ(list(e, "Emission"), plain);
    graph::unlink_pin(e->node.inputs[0]);
    auto* import = make<nodes::Node_Import>();
    graph::link_pin(import->node.outputs[0], e->node.inputs[0]);
    EXPECT_EQ(list(e, "Emission"), (Strings{"part_emitter_active", "seed", "part_emission_rate", "part_emitter_burst",
                                            "part_emission_burst_size", "part_emission_jitter", "part_emission_cond"}));
    graph::unlink_pin(e->node.inputs[0]);

    e->part_emission_style = Particle_Emission_Style::Clumped;
    e->part_emission_cond = Particle_Emission_Condition::Velocity_Lower_Than;
    const Strings got = list(e, "Emission");
    EXPECT_EQ(Strings(got.begin() + 6, got.end()), (Strings{"part_emission_style", "part_style_clumped_count",
                                                            "part_style_clumped_size", "part_emission_cond",
                                                            "part_emission_velocity_ref"}));
    e->part_emission_style = Particle_Emission_Style::Entangled;
    e->part_emission_cond = Particle_Emission_Condition::Inside_Masking_Shape;
    EXPECT_EQ(list(e, "Emission").back(), "part_emission_cond");
    EXPECT_EQ(list(e, "Emission")[7], "part_style_entangled_count");
}

TEST_F(Particles_Emitter, ForcesAndShapeTabs) {
    Node_Particles_Emitter* e = make<Node_Particles_Emitter>();
    const Strings tail = {"part_speed_scale", "particles_velocity_transfer", "particles_force_rnd_coherent"};
    auto with_tail = [&](Strings head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    EXPECT_EQ(list(e, "Initial forces"), with_tail({"part_initial_velocity_type"}));
    e->part_initial_velocity_type = Particles_Initial_Velocity_Type::Velocity_Cone;
    EXPECT_EQ(list(e, "Initial forces"),
              with_tail({"part_initial_velocity_type", "part_cone_inherited", "part_cone_direction", "part_cone_spread",
                         "part_cone_filled", "part_emit_limits", "part_cone_rounding"}));
    e->part_cone_inherited = true;
    EXPECT_EQ(list(e, "Initial forces")[2], "part_cone_spread");
    e->part_initial_velocity_type = Particles_Initial_Velocity_Type::Velocity_Range;
    EXPECT_EQ(list(e, "Initial forces"),
              with_tail({"part_initial_velocity_type", "part_min_speed", "part_max_speed", "part_extreme_speed"}));
    e->part_initial_velocity_type = Particles_Initial_Velocity_Type::Velocity_From_Position;
    EXPECT_EQ(list(e, "Initial forces"), with_tail({"part_initial_velocity_type", "part_emit_limits", "pos_force_offset"}));

    EXPECT_EQ(list(e, "Shape").size(), 6u);
    e->particles_render_type = Particle_Render_Type::Velocity_Aligned;
    EXPECT_EQ(list(e, "Shape"), (Strings{"part_display_scale", "particles_size_limits", "#curve_data0",
                                         "particles_sharpness", "particles_roundness", "particles_render_type",
                                         "particles_blur_type", "particles_velocity_scale",
                                         "particles_velocity_limit"}));
    EXPECT_EQ(list(e, "Life"), (Strings{"particles_lifetime_limits", "particles_time_rnd"}));
}

TEST_F(Particles_Emitter, RenderingTabByTypeAndColourPins) {
    Node_Particles_Emitter* e = make<Node_Particles_Emitter>();
    EXPECT_EQ(list(e, "Rendering"),
              (Strings{"part_render", "part_type", "part_blend_type", "part_inject_occlusion", "particles_occlusion",
                       "particles_initial_color_type", "particles_initial_color", "particles_color_filter_type",
                       "particles_modulation_color", "particles_alpha", "particles_alpha_att", "particles_color_att"}));
    e->part_type = Particle_Type::Emissive;
    e->part_blend_type = Particle_Blend_Type::Additive;
    EXPECT_EQ(list(e, "Rendering"),
              (Strings{"part_render", "part_type", "part_blend_type", "part_inject_light",
                       "particles_initial_color_type", "particles_initial_color", "particles_color_boost",
                       "particles_color_filter_type", "particles_modulation_color", "particles_color_att"}));

    e->particles_initial_color_type = Particle_Initial_Color_Type::Position_Based;
    Strings got = list(e, "Rendering");
    EXPECT_EQ(Strings(got.begin() + 7, got.begin() + 10),
              (Strings{"#label Expose the initial color to use non uniform color", "particles_noise_frequency",
                       "particles_noise_speed"}));
    graph::Input_Pin* initial = expose(e, "particles_initial_color");
    EXPECT_EQ(list(e, "Rendering")[7], "#label Connect initial color to a gradient to use non uniform color");
    auto* gradient = make<graph::Node_Color_Gradient>();
    graph::link_pin(gradient->node.outputs[0], initial);
    EXPECT_EQ(list(e, "Rendering")[7], "particles_noise_frequency");
    e->particles_initial_color_type = Particle_Initial_Color_Type::Uniform_Color;
    EXPECT_EQ(list(e, "Rendering")[7], "#label Connect initial color to a single color node type (not a gradient)");

    // Modulation: a uniform type with a gradient linked, then with a plain colour.
    graph::Input_Pin* modulation = expose(e, "particles_modulation_color");
    auto* other = make<graph::Node_Color_Gradient>();
    graph::link_pin(other->node.outputs[0], modulation);
    got = list(e, "Rendering");
    EXPECT_EQ(got[got.size() - 2], "#label Connect modulation color to a single color node type (not a gradient)");
    auto* constant = make<graph::Node_Color>();
    graph::link_pin(constant->node.outputs[0], modulation);
    got = list(e, "Rendering");
    EXPECT_EQ(got[got.size() - 2], "particles_modulation_color");
    e->particles_color_filter_type = Particle_Color_Filter_Type::Modulation_Over_Speed;
    got = list(e, "Rendering");
    EXPECT_EQ(Strings(got.end() - 4, got.end()),
              (Strings{"#label Connect modulation color to a gradient to use non uniform color",
                       "particles_filter_speed_limits", "particles_color_filter_flip", "particles_color_att"}));
}

TEST_F(Particles_Emitter, InjectionTabShowsCurvesOfActiveInjections) {
    Node_Particles_Emitter* e = make<Node_Particles_Emitter>();
    EXPECT_EQ(list(e, "Injection"), (Strings{"part_injection", "part_inject_smoke", "particles_initial_temperature_type",
                                             "part_uniform_temperature", "#curve_data2", "part_inject_fuel",
                                             "part_inject_flames", "part_inject_velocity"}));
    e->part_inject_smoke = 10;
    e->part_inject_fuel = e->part_inject_flames = e->part_inject_velocity = 1;
    e->particles_initial_temperature_type = Particle_Initial_Temperature_Type::Cycle_With_Time;
    EXPECT_EQ(list(e, "Injection"),
              (Strings{"part_injection", "part_inject_smoke", "#curve_data3", "particles_initial_temperature_type",
                       "part_inject_temperature", "particles_cycle_duration", "#curve_data1", "#curve_data2",
                       "part_inject_fuel", "#curve_data4", "part_inject_flames", "#curve_data5",
                       "part_inject_velocity", "#curve_data6"}));
}

TEST_F(Particles_Emitter, ImportControlDrivesTheTransform) {
    Node_Particles_Emitter* e = make<Node_Particles_Emitter>();
    e->position = {1, 2, 3};
    e->node.vtable->update(&e->node);
    EXPECT_EQ(e->transform.position, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(list(e, "Transform"), (Strings{"parent_control", "position", "rotation"}));
    e->parent_control = true;
    e->node.vtable->update(&e->node);
    ASSERT_NE(e->control_pin, nullptr);
    EXPECT_EQ(e->node.inputs.back(), e->control_pin);
    EXPECT_EQ(list(e, "Transform").size(), 8u);
    auto* import = make<nodes::Node_Import>();
    import->curr_xform.position = {0, 0, 5};
    graph::link_pin(import->node.outputs[5], e->control_pin);
    e->position_offset = {1, 0, 0};
    e->node.vtable->update(&e->node);
    EXPECT_NEAR(e->transform.position[0], 1, 1e-6);
    EXPECT_NEAR(e->transform.position[2], 5, 1e-6);
    e->parent_control = false;
    e->node.vtable->update(&e->node);
    EXPECT_EQ(e->control_pin, nullptr);
    EXPECT_TRUE(import->node.outputs[5]->base.raw_links.empty());
}

}  // namespace
}  // namespace nodes_test::particles
