// Burst elements: element counts and codes, the trigger bookkeeping, start
// order and growth windows, per-cycle layouts, placement and the velocity push.
#include <gtest/gtest.h>

#include <cmath>

#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_shape_burst.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/simulator_setup/simulator_setup_burst.h"
#include "cindrova2/simulator_setup/tests/simulator_setup_solver_fixture.h"

namespace setup_test {
namespace {

using cindrova_simulator::Burst_Emission_Type;
using cindrova_simulator::Burst_Trigger_Order;
using cindrova_simulator::Distance_Op;

struct Burst : Solver_Fixture {
    nodes::Node_Shape_Burst* b = nullptr;

    void SetUp() override {
        Solver_Fixture::SetUp();
        b = make<nodes::Node_Shape_Burst>();
        b->shape_active = true;
        b->element_count = 4;
        b->seed = 3;
        b->burst_shape_type = cindrova_simulator::Burst_Shape_Type::Ring;
        b->shape_relative_thickness_on = false;
        b->shape_relative_width_on = false;
        b->shape_thickness = 0.5;
        b->shape_width = 0.25;
        b->shape_rotation = {};
        b->rotation_randomness = {};
        b->burst_emission_type = Burst_Emission_Type::Single_Burst;
        b->distribution_shape = cindrova_simulator::Burst_Distribution_Shape::Box_Random;
        b->extend_x_axis = b->extend_y_axis = b->extend_z_axis = 0;
        b->sphere_initial_radius[0] = b->sphere_initial_radius[1] = 2;
        b->radius_distribution = cindrova_simulator::Burst_Size_Distribution_Type::Evenly_distributed;
        b->trigger = false;
        b->trigger_order = Burst_Trigger_Order::Simultaneous;
        b->complete_burst_duration = 1;
        b->complete_burst_interval = 1;
        b->sphere_expansion_duration[0] = b->sphere_expansion_duration[1] = 0.5;
        b->sphere_expansion_range[0] = 0;
        b->sphere_expansion_range[1] = 100;
        b->velocity_injection = 1;
        b->transform = {};
        ASSERT_FALSE(b->node.curve_datas.empty());
        curve([](int) { return 1.0f; });
    }
    template <class F> void curve(F f) {
        for (int k = 0; k < 256; ++k) b->node.curve_datas[0].values[size_t(k)] = f(k);
    }
    std::vector<Distance_Op> at(double t, const cindrova2::Shape_Placement& parent = {}) {
        ctx->sim_ctx.simulation_time = t;
        std::vector<Distance_Op> ops;
        cindrova2::append_burst_elements(b, &ops, parent, ctx->sim_ctx);
        return ops;
    }
    // Starts a single burst at time t.
    void trigger_at(double t) {
        b->trigger = true;
        at(t);
        b->trigger = false;
    }
};

TEST_F(Burst, RandomSequence) {
    EXPECT_FLOAT_EQ(cindrova2::burst_random_values(0)[1], 0.859732509f);
    EXPECT_FLOAT_EQ(cindrova2::burst_random_values(0)[4], 0.438930124f);
    EXPECT_FLOAT_EQ(cindrova2::burst_random_values(12345)[0], 0.385350525f);
    EXPECT_FLOAT_EQ(cindrova2::burst_random_values(12345)[4], 0.158895895f);
    EXPECT_FLOAT_EQ(cindrova2::burst_random_values(-600000)[2], 0.658000231f);
    for (float r : cindrova2::burst_random_values(INT64_MAX)) EXPECT_TRUE(r >= 0 && r <= 1);
}

TEST_F(Burst, ElementCountAndCodes) {
    struct Case {
        double count;
        size_t records;
    };
    for (const Case& c : {Case{2.5, 3}, Case{0.4, 0}, Case{-3, 0}, Case{1, 1}}) {
        b->element_count = c.count;
        b->previous_time = 0;
        const auto ops = at(5);
        EXPECT_EQ(ops.size(), c.records) << c.count;
        // A burst without elements does not notice the time.
        EXPECT_EQ(b->previous_time, c.records ? 5.0 : 0.0);
    }
    b->element_count = 3;
    EXPECT_EQ(codes(at(5)), (std::vector<int32_t>{22, 112, 112}));
    b->burst_shape_type = cindrova_simulator::Burst_Shape_Type(7);
    EXPECT_EQ(codes(at(5)), (std::vector<int32_t>{0, 0, 0}));
    b->shape_active = false;
    EXPECT_TRUE(at(5).empty());
}

TEST_F(Burst, NeverTriggeredSingleBurstEnclosesNothing) {
    for (const Distance_Op& op : at(3)) {
        EXPECT_EQ(op.params[0], -200.0f);   // -100 x the initial radius
        EXPECT_EQ(op.params[1], -50.0f);    // the inactive factor scales absolute sizes too
        EXPECT_EQ(op.params[2], -25.0f);
        EXPECT_EQ(op.params[4], 0.0f);
    }
}

TEST_F(Burst, TriggerStartsOnceAndReArmsWhenTimeGoesBack) {
    b->trigger = true;
    at(1);
    EXPECT_EQ(b->last_trigger_time, 10001.0);
    at(2);   // held on: no new start
    EXPECT_EQ(b->last_trigger_time, 10001.0);
    at(0.5);   // a reset: the held trigger starts a new burst at the new time
    EXPECT_EQ(b->last_trigger_time, 10000.5);
    b->trigger = false;
    at(0.7);
    EXPECT_EQ(b->last_trigger_time, 10000.5);
    EXPECT_FALSE(b->previous_trigger);
}

TEST_F(Burst, StartOrder) {
    trigger_at(0);
    for (const Distance_Op& op : at(0.25)) EXPECT_EQ(op.params[0], 2.0f);   // Simultaneous: all active
    b->trigger_order = Burst_Trigger_Order::Evenly_distributed;   // element i starts at i / 4
    const auto ops = at(0.3);
    const float expected[4] = {2, 2, -200, -200};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ops[size_t(i)].params[0], expected[i]) << i;
    // A start beyond the burst is held just inside it.
    b->trigger_order = Burst_Trigger_Order(11);
    EXPECT_EQ(at(0.99995)[0].params[0], 2.0f);
    EXPECT_EQ(at(0.9998)[0].params[0], -200.0f);
}

TEST_F(Burst, GrowthCurveAndVelocityPush) {
    trigger_at(0);
    curve([](int k) { return float(k) / 255; });
    // At u = 0.25 the element is half through its growth of 0.5; one step of
    // 1/30 s later it is 1/15 further.
    auto ops = at(0.25);
    const float now = float(int(0.5 * 255)) / 255, next = float(int((0.5 + 1 / 15.0) * 255)) / 255;
    EXPECT_FLOAT_EQ(ops[0].params[0], 2 * now);
    EXPECT_FLOAT_EQ(ops[0].params[4], 2 * (next - now));
    // Growth that ends before the next step takes the curve's last sample.
    ops = at(0.49);
    EXPECT_FLOAT_EQ(ops[0].params[4], 2 * (1 - float(int(0.98 * 255)) / 255));
    // Going back in time re-arms the trigger: each check below starts a new burst at 0.
    b->velocity_injection = 0;
    trigger_at(0);
    EXPECT_EQ(at(0.25)[0].params[4], 0.0f);
    b->velocity_injection = 1;
    curve([](int) { return 0.5f; });
    trigger_at(0);
    ops = at(0.25);
    EXPECT_EQ(ops[0].params[0], 1.0f);
    EXPECT_EQ(ops[0].params[4], 0.0f);   // a flat stretch pushes nothing
    b->shape_relative_thickness_on = true;
    b->shape_relative_thickness = 50;
    trigger_at(0);
    EXPECT_EQ(at(0.25)[0].params[1], 0.5f);   // 50 % of the radius 1
    EXPECT_EQ(at(0.3)[0].params[2], 0.25f);   // the width stays absolute
}

TEST_F(Burst, ZeroExtentsAndDurationsGiveFiniteRecords) {
    b->radius_distribution = cindrova_simulator::Burst_Size_Distribution_Type::X_Axis_Upward;
    b->trigger_order = Burst_Trigger_Order::Center_To_Outside;
    trigger_at(0);
    for (const Distance_Op& op : at(0.1))
        for (float v : op.params) EXPECT_TRUE(std::isfinite(v));
    b->complete_burst_duration = 0;
    b->complete_burst_interval = 0;
    b->burst_emission_type = Burst_Emission_Type::Repeated_Bursts;
    EXPECT_EQ(at(0.2).size(), 4u);
}

TEST_F(Burst, RepeatedBurstsReSeedEveryCycle) {
    b->burst_emission_type = Burst_Emission_Type::Repeated_Bursts;
    b->extend_x_axis = b->extend_y_axis = b->extend_z_axis = 10;
    const auto first = at(0.25);
    const auto second = at(2.25);   // one period (duration 1 + interval 1) later
    const auto replay = at(0.25);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_NE(first[0].pos[0], second[0].pos[0]);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(first[1].pos[a], replay[1].pos[a]);
    EXPECT_EQ(first[0].params[0], 2.0f);   // active in both cycles
    EXPECT_EQ(second[0].params[0], 2.0f);
    EXPECT_EQ(at(1.8)[0].params[0], -200.0f);   // in the pause
}

TEST_F(Burst, Placement) {
    b->element_count = 1;
    b->transform = {{1, 0, 0}, {0, 0, 90}};
    b->shape_rotation = {90, 0, 0};
    cindrova2::Shape_Placement parent;
    parent.position = {0, 0, 5};
    parent.rotation = cindrova2::quat_from_euler_degrees({0, 0, 90});
    const auto ops = at(0, parent);
    ASSERT_EQ(ops.size(), 1u);
    // The node's position turned by the parent: (1, 0, 0) -> (0, 1, 0), plus (0, 0, 5).
    EXPECT_NEAR(ops[0].pos[0], 0, 1e-6);
    EXPECT_NEAR(ops[0].pos[1], 1, 1e-6);
    EXPECT_NEAR(ops[0].pos[2], 5, 1e-6);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(ops[0].previous_pos[a], ops[0].pos[a]);
    const cindrova2::Quat expected = cindrova2::quat_mul(
        cindrova2::quat_mul(parent.rotation, cindrova2::quat_from_euler_degrees({0, 0, 90})),
        cindrova2::quat_from_euler_degrees({90, 0, 0}));
    for (int a = 0; a < 4; ++a) EXPECT_NEAR(ops[0].rot[a], expected[size_t(a)], 1e-6);
    EXPECT_EQ(ops[0].scale, 1.0f);
    EXPECT_EQ(ops[0].is_moving, 0u);
}

TEST_F(Burst, InAShapeProgramABurstIsOneValue) {
    b->element_count = 3;
    auto* e = make<nodes::Node_Emitter>();
    e->active = true;
    e->transform = {};
    e->previous_transform = {};
    auto* p = make<nodes::Node_Shape_Primitive>();
    p->shape_active = true;
    p->type = cindrova_simulator::Primitive_Emit_Type::Box;
    link(b, e, "Shapes");
    link(p, e, "Shapes");
    auto ops = walk(&e->node);
    EXPECT_EQ(codes(ops), (std::vector<int32_t>{22, 112, 112, 1, 200}));
    // Burst elements are converted like shapes, their push is not.
    sim->voxel_size = 0.5;
    cindrova2::convert_distance_ops_to_domain(ops, sim);
    EXPECT_EQ(ops[1].params[0], -400.0f);
    EXPECT_EQ(ops[1].params[4], 0.0f);
}

}  // namespace
}  // namespace setup_test
