// The "Shape: Burst" and "Shape: Transform" node kinds.
#include <cmath>

#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_shape_burst.h"
#include "cindrova2/nodes/node_shape_transform.h"
#include "cindrova2/nodes/tests/kind_fixture.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Burst_Emission_Type;
using cindrova_simulator::Burst_Shape_Type;
using nodes::Node_Shape_Burst;
using nodes::Node_Shape_Transform;
using S = std::vector<std::string>;

struct Shapes : Kind_Fixture {
    Node_Shape_Burst* b = nullptr;
    void SetUp() override {
        Kind_Fixture::SetUp();
        add(nodes::register_node_shape_burst);
        add(nodes::register_node_shape_transform);
        b = make<Node_Shape_Burst>();
    }
};

TEST_F(Shapes, BurstKindAndNewNode) {
    const graph::Node_Info_Base* info = b->node.info;
    EXPECT_EQ(info->label, "Shape: Burst");
    EXPECT_EQ(info->description, "This node represents a shape burst.");
    EXPECT_EQ(info->parameter_count, 34);
    EXPECT_EQ(info->max_instances, 0);
    EXPECT_TRUE(info->toggleable);
    EXPECT_EQ(tabs(&b->node), (S{"Main", "Transform", "Positions", "Shapes"}));
    EXPECT_TRUE(b->node.inputs.empty());
    ASSERT_EQ(b->node.outputs.size(), 1u);
    EXPECT_EQ(b->node.outputs[0]->base.info->label, "Shape");
    EXPECT_EQ(b->node.outputs[0]->base.info->compatible_types.size(), 1u);  // of the kinds registered here
    for (const char* key : {"complete_burst_duration", "complete_burst_interval", "sphere_expansion_duration"})
        EXPECT_EQ(graph::get_kind_parameter_info(b->node.info, b->node.info->parameter_name_map.at(key))->exponent, 2)
            << key;

    EXPECT_EQ(b->transform.position, (std::array<double, 3>{0, 0, 1.508}));
    EXPECT_TRUE(b->trigger);
    EXPECT_EQ(b->element_count, 8);
    EXPECT_EQ(b->sphere_initial_radius[1], 3);
    EXPECT_EQ(b->distribution_shape, cindrova_simulator::Burst_Distribution_Shape::Ellipsoid_Random);
    ASSERT_EQ(b->node.curve_datas.size(), 1u);
    const graph::Curve_Data& c = b->node.curve_datas[0];
    EXPECT_EQ(c.name, "sphere_scale");
    EXPECT_EQ(c.label, "Sphere scale");
    EXPECT_EQ(c.default_preset, curve::Curve_Preset::Ramp_up);
    curve::Key_Array ramp;
    curve::apply_preset(ramp, curve::Curve_Preset::Ramp_up);
    ASSERT_EQ(c.keys.size(), ramp.size());
    ASSERT_FALSE(ramp.empty());
    for (size_t i = 0; i < ramp.size(); i++) {
        EXPECT_EQ(c.keys[i]->position, ramp[i]->position);
        EXPECT_EQ(c.keys[i]->value, ramp[i]->value);
    }
    EXPECT_LT(c.keys.front()->value, c.keys.back()->value);
    curve::clear_keys_array(ramp);
}

TEST_F(Shapes, BurstShapesTab) {
    const S head = {"trigger_order", "sphere_initial_radius", "radius_distribution", "sphere_expansion_range",
                    "#curvedata0", "burst_shape_type"};
    auto with = [&](S tail) {
        S all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    EXPECT_EQ(listing(&b->node, "Shapes"), with({"velocity_injection"}));
    b->burst_shape_type = Burst_Shape_Type::Ring;
    EXPECT_EQ(listing(&b->node, "Shapes"),
              with({"shape_relative_thickness_on", "shape_relative_thickness", "shape_relative_width_on",
                    "shape_relative_width", "velocity_injection", "shape_rotation", "rotation_randomness"}));
    b->shape_relative_thickness_on = false;
    b->shape_relative_width_on = false;
    EXPECT_EQ(listing(&b->node, "Shapes"),
              with({"shape_relative_thickness_on", "shape_thickness", "shape_relative_width_on", "shape_width",
                    "velocity_injection", "shape_rotation", "rotation_randomness"}));
    b->burst_shape_type = Burst_Shape_Type::Hollow_Sphere;
    EXPECT_EQ(listing(&b->node, "Shapes"), with({"shape_relative_width_on", "shape_width", "velocity_injection"}));
    for (Burst_Shape_Type t : {Burst_Shape_Type::Cylinder, Burst_Shape_Type::Spike}) {
        b->burst_shape_type = t;
        EXPECT_EQ(listing(&b->node, "Shapes"), with({"shape_relative_thickness_on", "shape_thickness",
                                                     "velocity_injection", "shape_rotation", "rotation_randomness"}));
    }
}

TEST_F(Shapes, BurstMainPositionsAndTransformTabs) {
    EXPECT_EQ(listing(&b->node, "Main"), (S{"shape_active", "type", "element_count", "seed", "burst_emission_type",
                                            "trigger", "complete_burst_duration", "sphere_expansion_duration"}));
    b->burst_emission_type = Burst_Emission_Type::Repeated_Bursts;
    EXPECT_EQ(listing(&b->node, "Main"),
              (S{"shape_active", "type", "element_count", "seed", "burst_emission_type", "complete_burst_duration",
                 "complete_burst_interval", "sphere_expansion_duration"}));
    EXPECT_EQ(listing(&b->node, "Positions"), (S{"distribution_shape", "extend_x_axis", "extend_y_axis", "extend_z_axis"}));
    EXPECT_EQ(listing(&b->node, "Transform"), (S{"parent_control", "position", "rotation"}));
    EXPECT_TRUE(listing(&b->node, "main").empty());
    for (const std::string& tab : tabs(&b->node)) expect_keys_known(&b->node, listing(&b->node, tab), {"type"});
}

TEST_F(Shapes, BurstTriggerState) {
    // Defaults fire at the first evaluation; a held trigger does not fire again.
    EXPECT_TRUE(nodes::shape_burst_step_trigger(b, 0.5));
    EXPECT_EQ(b->last_trigger_time, 10000.5);
    EXPECT_FALSE(nodes::shape_burst_step_trigger(b, 1));
    EXPECT_EQ(b->last_trigger_time, 10000.5);
    // Clearing and setting it again fires again.
    b->trigger = false;
    EXPECT_FALSE(nodes::shape_burst_step_trigger(b, 2));
    b->trigger = true;
    EXPECT_TRUE(nodes::shape_burst_step_trigger(b, 3));
    EXPECT_EQ(b->last_trigger_time, 10003);
    // Time going back (a reset) clears the state: the held trigger counts as a new edge.
    EXPECT_TRUE(nodes::shape_burst_step_trigger(b, 0));
    EXPECT_EQ(b->last_trigger_time, 10000);
    // The trigger state is not part of the stored record.
    for (const char* f : {"previous_trigger", "previous_time", "last_trigger_time"})
        EXPECT_EQ(base::find_field(base::type_of<Node_Shape_Burst>(), f), nullptr) << f;
}

TEST_F(Shapes, BurstShapeCountIsKeptUsable) {
    const struct {
        double count, kept;
    } cases[] = {{8, 8}, {1, 1}, {20, 20}, {0, 1}, {-3, 1}, {21, 20}, {1e9, 20}, {NAN, 1}};
    for (const auto& c : cases) {
        b->element_count = c.count;
        EXPECT_EQ(nodes::validate_node_shape_burst(&b->node), c.count == c.kept) << c.count;
        EXPECT_EQ(b->element_count, c.kept);
    }
    b->element_count = 0;
    b->node.vtable->update(&b->node);
    EXPECT_EQ(b->element_count, 1);
}

TEST_F(Shapes, TransformKind) {
    auto* t = graph::new_node<Node_Shape_Transform>(&registry);
    const graph::Node_Info_Base* info = t->node.info;
    EXPECT_EQ(info->label, "Shape: Transform");
    EXPECT_EQ(info->parameter_count, 9);
    EXPECT_TRUE(info->toggleable);
    EXPECT_TRUE(tabs(&t->node).empty());
    ASSERT_EQ(t->node.inputs.size(), 1u);
    EXPECT_EQ(t->node.inputs[0]->base.info->label, "Shapes");
    ASSERT_EQ(t->node.outputs.size(), 1u);
    EXPECT_EQ(t->node.outputs[0]->base.info->description, "Shape after transformation.");
    // Both kinds are registered here: each accepts the other's shape.
    EXPECT_EQ(t->node.inputs[0]->base.info->compatible_types.size(), 2u);
    EXPECT_TRUE(t->shape_active);
    for (std::string_view tab : {"", "Main", "anything"})
        EXPECT_EQ(listing(&t->node, tab), (S{"shape_active", "parent_control", "position", "rotation"})) << tab;
    t->position = {1, 0, 0};
    t->rotation = {0, 0, 45};
    t->parent_control = true;
    t->node.vtable->update(&t->node);
    EXPECT_EQ(t->transform.position, (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(t->transform.rotation, (std::array<double, 3>{0, 0, 45}));
    ASSERT_NE(t->control_pin, nullptr);
    EXPECT_EQ(listing(&t->node, "").size(), 9u);  // shape_active, the control switch, two texts, five rows
    graph::delete_node(&t->node);
}

}  // namespace
}  // namespace nodes_test
