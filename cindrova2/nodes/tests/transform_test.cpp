// The movable transform template on a small kind of its own.
#include <gtest/gtest.h>

#include <cmath>

#include "base/reflect_define.h"
#include "cindrova2/nodes/node_import.h"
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

// A kind with a position only.
struct Node_Position_Test {
    graph::Node node;
    std::array<double, 3> position{};
    bool parent_control = false;
    std::array<double, 3> position_offset{};
    std::array<bool, 3> position_inherit{true, true, true};
    std::array<bool, 3> rotation_inherit{true, true, true};
    std::array<bool, 3> scale_inherit{true, true, true};
    nodes::Node_Transform transform;
    graph::Input_Pin* control_pin = nullptr;
};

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
    // Only the Import kind drives it, whether or not this registry has that kind.
    EXPECT_EQ(std::vector<graph::Type_Id>(d->control_pin->base.info->compatible_types.begin(),
                                          d->control_pin->base.info->compatible_types.end()),
              std::vector<graph::Type_Id>{base::type_of<nodes::Node_Import>()});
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

// Matrices in double precision, [row][column], angles in degrees.
using M3 = std::array<std::array<double, 3>, 3>;

M3 mul(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) r[i][j] += a[i][k] * b[k][j];
    return r;
}

M3 rx(double deg) {
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}
M3 ry(double deg) {
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}
M3 rz(double deg) {
    const double a = deg * M_PI / 180, c = std::cos(a), s = std::sin(a);
    return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
}
// The rotation that angles (x, y, z) stand for: Rz(z) Ry(y) Rx(x).
M3 euler(const std::array<double, 3>& a) { return mul(rz(a[2]), mul(ry(a[1]), rx(a[0]))); }

// A control transform from a matrix (its columns) and a translation.
nodes::Control_Transform control(const M3& m, std::array<float, 3> t = {0, 0, 0}) {
    nodes::Control_Transform c;
    c.found = true;
    for (int col = 0; col < 3; col++)
        for (int row = 0; row < 3; row++) c.m[col][row] = float(m[row][col]);
    c.t = t;
    return c;
}

void expect_same_rotation(const M3& a, const M3& b, const char* what) {
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_NEAR(a[i][j], b[i][j], 2e-5) << what << " [" << i << "][" << j << "]";
}

TEST(Control_Transform, OffsetsFollowTheDriverAndAnglesComeBackOutOfTheProduct) {
    struct Case {
        const char* what;
        M3 driver;
        std::array<float, 3> t;
        std::array<double, 3> position_offset, rotation_offset;
        std::array<double, 3> position;   // expected
        std::array<double, 3> angles;     // expected where the angle set is unique; else NAN
    };
    const M3 identity = rx(0);
    const Case cases[] = {
        {"identity: the offsets themselves", identity, {0, 0, 0}, {1, 2, 3}, {10, 20, 30}, {1, 2, 3}, {10, 20, 30}},
        {"a translation adds", identity, {5, -1, 2}, {1, 2, 3}, {0, 0, 0}, {6, 1, 5}, {0, 0, 0}},
        {"the offset turns with the driver", rz(90), {1, 0, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 0, 90}},
        // Pitch of +-90 degrees: x and z share one axis, so only the matrix is fixed.
        {"Rz(30) Ry(90)", mul(rz(30), ry(90)), {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {NAN, 90, NAN}},
        {"Rz(30) Ry(-90)", mul(rz(30), ry(-90)), {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {NAN, -90, NAN}},
        {"a general rotation and a rotation offset", euler({30, 40, 50}), {0, 0, 0}, {0, 0, 0}, {10, -20, 5},
         {0, 0, 0}, {NAN, NAN, NAN}},
    };
    for (const Case& c : cases) {
        Node_Movable_Test d{};
        d.position_offset = c.position_offset;
        d.rotation_offset = c.rotation_offset;
        nodes::apply_control_transform(nodes::movable_fields(&d), control(c.driver, c.t));
        for (int i = 0; i < 3; i++) EXPECT_NEAR(d.transform.position[i], c.position[i], 1e-5) << c.what;
        for (int i = 0; i < 3; i++) {
            if (!std::isnan(c.angles[i])) {
                EXPECT_NEAR(d.transform.rotation[i], c.angles[i], 1e-3) << c.what << " " << i;
            }
        }
        // Whatever the angle set, it stands for the driver's rotation times the offset's.
        expect_same_rotation(euler(d.transform.rotation), mul(c.driver, euler(c.rotation_offset)), c.what);
    }
}

TEST(Control_Transform, PositionOnlyKindsKeepTheirRotation) {
    Node_Position_Test d{};
    d.position_offset = {0, 0, 2};
    d.transform.rotation = {0, 0, 0};
    nodes::apply_control_transform(nodes::movable_fields(&d), control(rx(90), {1, 1, 1}));
    EXPECT_NEAR(d.transform.position[0], 1, 1e-6);
    EXPECT_NEAR(d.transform.position[1], -1, 1e-6);   // Rx(90) takes +z to -y
    EXPECT_NEAR(d.transform.position[2], 1, 1e-6);
    EXPECT_EQ(d.transform.rotation, (std::array<double, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace nodes_test
