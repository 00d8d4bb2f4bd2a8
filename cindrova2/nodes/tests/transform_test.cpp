// The movable transform template on a small kind of its own.
#include <gtest/gtest.h>

#include "base/reflect_define.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_transform.h"

namespace nodes_test {

struct Node_Movable_Test {
    graph::Node node;
    std::array<double, 3> position{};
    std::array<double, 3> rotation{};
    bool parent_control = false;
    std::array<double, 3> position_offset{};
    std::array<double, 3> rotation_offset{};
    std::array<bool, 3> position_inherit{true, true, true};
    std::array<bool, 3> rotation_inherit{true, true, true};
    std::array<bool, 3> scale_inherit{true, true, true};
    nodes::Node_Transform transform;
    graph::Input_Pin* control_pin = nullptr;
};
BASE_REFLECT_DECLARE(Node_Movable_Test);
BASE_REFLECT_RECORD(Node_Movable_Test, (node, position, rotation, parent_control, position_offset, rotation_offset,
                                        position_inherit, rotation_inherit, scale_inherit, transform))

namespace {

graph::Parameter_Info parameters[] = {
    nodes::tables::param("position", "Position", "m", -50, 50, 0, graph::Parameter_Bounds_Clamp::Soft, false, 0,
                         graph::default_of(std::array<double, 3>{1, 2, 3}), ""),
    nodes::tables::param("rotation", "Rotation", "\u00b0", -360, 360, 0, graph::Parameter_Bounds_Clamp::Soft, false, 0,
                         graph::default_of(std::array<double, 3>{10, 20, 30}), ""),
    nodes::tables::param("parent_control", "Import control", "", 0, 0, 0, graph::Parameter_Bounds_Clamp::Soft, false,
                         0, graph::default_of(false), ""),
};

void update(graph::Node* node) {
    auto* d = graph::node_data<Node_Movable_Test>(node);
    nodes::update_movable_transform(nodes::movable_fields(d));
}

struct Transform_Template : ::testing::Test {
    graph::Registry registry;
    graph::Node_Info info;
    void SetUp() override {
        graph::registry_init(&registry);
        info.base.label = "Movable";
        info.base.vtable.update = update;
        info.parameters = parameters;
        ASSERT_TRUE(graph::registry_add_node<Node_Movable_Test>(&registry, &info));
    }
    void TearDown() override { graph::registry_fini(&registry); }
};

TEST_F(Transform_Template, ControlPinFollowsParentControlAndTabRowsFollow) {
    auto* d = graph::new_node<Node_Movable_Test>(&registry);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->transform.position, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(d->transform.rotation, (std::array<double, 3>{10, 20, 30}));
    std::vector<std::string> rows;
    nodes::append_transform_params(nodes::movable_fields(d), &rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"parent_control", "position", "rotation"}));

    d->parent_control = true;
    update(&d->node);
    ASSERT_NE(d->control_pin, nullptr);
    ASSERT_EQ(d->node.inputs.size(), 1u);
    EXPECT_EQ(d->node.inputs.back(), d->control_pin);
    EXPECT_EQ(d->control_pin->base.info->label, "Import control");
    EXPECT_TRUE(d->control_pin->base.info->singleton);
    update(&d->node);
    EXPECT_EQ(d->node.inputs.size(), 1u);  // kept, not made again
    // Nothing drives it: the node keeps its own placement.
    EXPECT_EQ(d->transform.position, (std::array<double, 3>{1, 2, 3}));
    rows.clear();
    nodes::append_transform_params(nodes::movable_fields(d), &rows);
    EXPECT_EQ(rows, (std::vector<std::string>{"parent_control", "#text Position: x: 1.000 m, y: 2.000 m, z: 3.000 m",
                                              "#text Rotation: x: 10.000 \u00b0, y: 20.000 \u00b0, z: 30.000 \u00b0",
                                              "position_inherit", "rotation_inherit", "scale_inherit",
                                              "position_offset", "rotation_offset"}));

    d->parent_control = false;
    update(&d->node);
    EXPECT_EQ(d->control_pin, nullptr);
    EXPECT_TRUE(d->node.inputs.empty());
    graph::delete_node(&d->node);
}

}  // namespace
}  // namespace nodes_test
