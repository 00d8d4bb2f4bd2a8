// Shape programs built from real node graphs: record parameters, the order
// of unions and blends, placement, outputs that must lead to the consumer,
// subgraph boundaries, and the conversion into grid units.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_shape_blend.h"
#include "cindrova2/nodes/node_shape_burst.h"
#include "cindrova2/nodes/node_shape_modifier.h"
#include "cindrova2/nodes/node_shape_noise.h"
#include "cindrova2/nodes/node_shape_particles.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_shape_transform.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/simulator_setup/tests/simulator_setup_solver_fixture.h"

namespace setup_test {
namespace {

using cindrova_simulator::Distance_Op;
using cindrova_simulator::Primitive_Emit_Type;

int32_t bits(float f) { return std::bit_cast<int32_t>(f); }

struct Shapes : Solver_Fixture {
    nodes::Node_Emitter* emitter() {
        auto* e = make<nodes::Node_Emitter>();
        e->active = true;
        e->transform = {};
        e->previous_transform = {};
        return e;
    }
    nodes::Node_Shape_Primitive* primitive(Primitive_Emit_Type type = Primitive_Emit_Type::Box) {
        auto* p = make<nodes::Node_Shape_Primitive>();
        p->shape_active = true;
        p->type = type;
        p->sphere_trace = false;
        p->transform = {};
        p->previous_transform = {};
        return p;
    }
    nodes::Node_Shape_Blend* blend(graph::Node* a, graph::Node* b) {
        auto* d = make<nodes::Node_Shape_Blend>();
        d->shape_active = true;
        if (a) graph::link_pin(a->outputs[0], input(&d->node, "Shape A"));
        if (b) graph::link_pin(b->outputs[0], input(&d->node, "Shape B"));
        return d;
    }
};

TEST_F(Shapes, PrimitiveParametersByType) {
    struct Case {
        Primitive_Emit_Type type;
        std::array<float, 7> params;
    };
    auto* p = primitive();
    p->box_size = {1, 2, 3};
    p->rounded_box_size = {4, 5, 6};
    p->rounded_box_bevel = 7;
    p->capsule_radius = 8;   // the capsule's length
    p->capsule_length = 9;   // its radius
    p->torus_inner_radius = 1;
    p->torus_outer_radius = 5;
    p->rounded_cylinder_radius = 2;
    p->rounded_cylinder_height = 3;
    p->rounded_cylinder_bevel = 0.5;
    p->tube_radius = 4;
    p->tube_height = 6;
    p->tube_cap_one = true;
    p->tube_cap_two = true;
    p->tube_thickness = 0.25;
    p->spiral_radius = 3;
    p->spiral_revolutions = 2;
    p->spiral_height = 5;
    p->spiral_pinching = 50;
    p->ellipsoid_radius = {1, 2, 3};
    const Case cases[] = {
        {Primitive_Emit_Type::Box, {1, 2, 3, 0, 0, 0, 0}},
        {Primitive_Emit_Type::Rounded_Box, {4, 5, 6, 7, 0, 0, 0}},
        {Primitive_Emit_Type::Capsule, {8, 9, 0, 0, 0, 0, 0}},
        {Primitive_Emit_Type::Torus, {5, 1, 0, 0, 0, 0, 0}},
        {Primitive_Emit_Type::Rounded_Cylinder, {2, 3, 0, 0.5, 0, 0, 0}},
        {Primitive_Emit_Type::Tube, {4, 6, 3, 0.25, 0, 0, 0}},
        {Primitive_Emit_Type::Ellipsoid, {1, 2, 3, 0, 0, 0, 0}},
        {Primitive_Emit_Type::Spiral, {3, 2, 5, 0.5, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        p->type = c.type;
        auto ops = walk(&p->node);
        ASSERT_EQ(ops.size(), 1u);
        EXPECT_EQ(ops[0].type, int32_t(c.type));
        for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(ops[0].params[i], c.params[size_t(i)]) << i;
        EXPECT_EQ(ops[0].scale, 1.0f);
        EXPECT_EQ(ops[0].is_moving, 0u);
    }
    p->shape_active = false;
    EXPECT_TRUE(walk(&p->node).empty());
}

TEST_F(Shapes, ConversionDividesLengthsByCode) {
    // Voxel size 0.5, origin at (10, 10, 0) in grid units.
    sim->voxel_size = 0.5;
    sim->zero_position_in_units = {10, 10, 0};
    struct Case {
        int32_t type;
        std::array<float, 7> expected;
    };
    const Case cases[] = {
        {0, {2, 2, 6, 4, 5, 6, 7}},          // params[1] is the trace mode
        {7, {2, 4, 3, 8, 5, 6, 7}},          // the caps in params[2] are not a length
        {12, {2, 2, 6, 4, 5, 6, 7}},
        {15, {1, 2, 3, 4, 5, 6, 7}},         // noise parameters are not lengths
        {16, {2, 4, 6, 4, 5, 6, 7}},
        {1, {2, 4, 6, 8, 5, 6, 7}},
        {21, {2, 4, 6, 8, 5, 6, 7}},         // burst element
        {112, {2, 4, 6, 8, 5, 6, 7}},        // burst combiner
        {103, {1, 2, 3, 4, 5, 6, 7}},        // modifier: left as it is
        {201, {1, 2, 3, 4, 5, 6, 7}},        // blend: left as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Distance_Op op = cindrova2::identity_distance_op(c.type);
        for (int i = 0; i < 7; ++i) op.params[i] = float(i + 1);
        op.pos[0] = 1, op.pos[1] = 2, op.pos[2] = 3;
        op.previous_pos[0] = -1;
        std::vector<Distance_Op> ops = {op};
        cindrova2::convert_distance_ops_to_domain(ops, sim);
        for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(ops[0].params[i], c.expected[size_t(i)]) << i;
        const bool moved = c.type < 100 || (c.type >= 110 && c.type <= 114);
        EXPECT_FLOAT_EQ(ops[0].pos[0], moved ? 22 : 1);
        EXPECT_FLOAT_EQ(ops[0].pos[1], moved ? 24 : 2);
        EXPECT_FLOAT_EQ(ops[0].pos[2], moved ? 6 : 3);
        EXPECT_FLOAT_EQ(ops[0].previous_pos[0], moved ? 18 : -1);
        EXPECT_EQ(ops[0].scale, 1.0f);
    }
}

TEST_F(Shapes, ContainerJoinsChildrenDeepestFirst) {
    auto* e = emitter();
    auto* single = primitive(Primitive_Emit_Type::Sphere);
    link(single, e, "Shapes");
    EXPECT_EQ(codes(walk(&e->node)), (std::vector<int32_t>{0}));

    // Children of depths 1, 2 (a blend of a box and a cylinder) and 1, linked in that order.
    auto* deep = blend(&primitive(Primitive_Emit_Type::Box)->node, &primitive(Primitive_Emit_Type::Cylinder)->node);
    deep->type = cindrova_simulator::Blend_Type::Smooth_Union;
    auto* last = primitive(Primitive_Emit_Type::Torus);
    link(deep, e, "Shapes");
    link(last, e, "Shapes");
    EXPECT_EQ(codes(walk(&e->node)), (std::vector<int32_t>{1, 5, 201, 0, 200, 4, 200}));
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&e->node), 2);

    e->active = false;
    EXPECT_TRUE(walk(&e->node).empty());
}

TEST_F(Shapes, ChildrenOfDepthZeroAreNotWalked) {
    auto* e = emitter();
    auto* off = primitive();
    off->node.on = false;
    auto* disabled = primitive();
    disabled->node.disabled = true;
    auto* half_blend = blend(&primitive()->node, nullptr);
    auto* burst = make<nodes::Node_Shape_Burst>();
    burst->shape_active = true;
    burst->element_count = 0.4;   // rounds to no element
    auto* kept = primitive(Primitive_Emit_Type::Cone);
    // A kind that carries no shapes, linked by a project file written outside the editor.
    auto* camera = make<nodes::Node_Camera>();
    for (graph::Node* n : {&off->node, &disabled->node, &half_blend->node, &burst->node, &camera->node, &kept->node})
        graph::link_pin(n->outputs[0], input(&e->node, "Shapes"));
    EXPECT_EQ(codes(walk(&e->node)), (std::vector<int32_t>{8}));
    EXPECT_EQ(nodes::get_shape_node_stack_depth(&e->node), 1);
    EXPECT_EQ(burst->previous_time, 0.0);
}

TEST_F(Shapes, BlendNeedsBothOperands) {
    auto* a = primitive(Primitive_Emit_Type::Sphere);
    auto* b = primitive(Primitive_Emit_Type::Box);
    auto* d = blend(&a->node, &b->node);
    d->type = cindrova_simulator::Blend_Type::Morph;
    d->smoothness = 2;
    d->range = 3;
    d->amplitude = 4;
    d->bias = 5;
    d->weight = 6;
    auto ops = walk(&d->node);
    ASSERT_EQ(codes(ops), (std::vector<int32_t>{0, 1, 207}));
    EXPECT_EQ(ops[2].params[0], 2.0f);
    EXPECT_EQ(ops[2].params[2], 4.0f);
    EXPECT_EQ(ops[2].params[3], 6.0f);
    d->type = cindrova_simulator::Blend_Type::Add;
    ops = walk(&d->node);
    EXPECT_EQ(ops[2].params[0], 3.0f);
    EXPECT_EQ(ops[2].params[3], 5.0f);

    // An operand that yields nothing: the other operand's records are dropped too.
    b->shape_active = false;
    std::vector<Distance_Op> kept(2);
    EXPECT_FALSE(cindrova2::distance_op_scan_node_tree(&d->node, &kept, nullptr, {}, ctx->sim_ctx));
    EXPECT_EQ(kept.size(), 2u);
}

TEST_F(Shapes, ModifierRecords) {
    struct Case {
        cindrova_simulator::Modifier_Type type;
        cindrova_simulator::Shell_Alignment_Mode alignment;
        float p3, p4;
    };
    using M = cindrova_simulator::Modifier_Type;
    using A = cindrova_simulator::Shell_Alignment_Mode;
    const Case cases[] = {
        {M::Shell, A::Outward, 2, 2},  {M::Shell, A::Inward, 2, -2}, {M::Shell, A::Centered, 2, 0},
        {M::Invert, A::Outward, 7, 0}, {M::Rounding, A::Outward, 0, 0},
    };
    auto* m = make<nodes::Node_Shape_Modifier>();
    m->shape_active = true;
    m->thickness = 1.5;
    m->frequency = 3;
    m->amplitude = 0.25;
    m->offset = 7;
    m->shell_thickness = 4;
    EXPECT_TRUE(walk(&m->node).empty());  // nothing to modify
    link(primitive(), m, "Shape");
    for (const Case& c : cases) {
        m->type = c.type;
        m->shell_alignment = c.alignment;
        auto ops = walk(&m->node);
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[1].type, 100 + int32_t(c.type));
        EXPECT_EQ(ops[1].params[0], 1.5f);
        EXPECT_EQ(ops[1].params[1], 3.0f);
        EXPECT_EQ(ops[1].params[2], 0.25f);
        EXPECT_EQ(ops[1].params[3], c.p3);
        EXPECT_EQ(ops[1].params[4], c.p4);
        // A modifier's thickness is not a grid length.
        cindrova2::convert_distance_ops_to_domain(ops, sim);
        EXPECT_EQ(ops[1].params[0], 1.5f);
    }
}

TEST_F(Shapes, NoiseRecord) {
    auto* n = make<nodes::Node_Shape_Noise>();
    n->shape_active = true;
    n->seed = 1;
    n->octaves = 4;
    n->scale = 2.5;
    n->lacunarity = 2;
    n->animation_speed = 0.75;
    auto* t = make<nodes::Node_Shape_Transform>();
    t->shape_active = true;
    t->transform = {{1, 2, 3}, {0, 0, 0}};
    t->previous_transform = t->transform;
    link(n, t, "Shapes");
    auto ops = walk(&t->node);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].type, 15);
    EXPECT_EQ(uint32_t(bits(ops[0].params[0])), 0x040060B7u);
    EXPECT_EQ(ops[0].params[1], 2.0f);
    EXPECT_EQ(ops[0].params[5], 0.75f);
    EXPECT_EQ(ops[0].scale, 2.5f);
    EXPECT_EQ(ops[0].previous_scale, 2.5f);
    EXPECT_EQ(ops[0].pos[2], 3.0f);   // the parent's placement
    EXPECT_EQ(ops[0].is_moving, 0u);
}

TEST_F(Shapes, TransformsComposeOntoTheParent) {
    auto* t = make<nodes::Node_Shape_Transform>();
    t->shape_active = true;
    t->transform = {{10, 0, 0}, {0, 0, 90}};
    t->previous_transform = {{9, 0, 0}, {0, 0, 90}};
    auto* p = primitive();
    p->transform = {{1, 0, 0}, {90, 0, 0}};
    p->previous_transform = {{1, 0, 0}, {90, 0, 0}};
    link(p, t, "Shapes");
    auto ops = walk(&t->node);
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_NEAR(ops[0].pos[0], 10, 1e-5);
    EXPECT_NEAR(ops[0].pos[1], 1, 1e-5);
    EXPECT_NEAR(ops[0].previous_pos[0], 9, 1e-5);
    // 90 degrees about Z after 90 about X: q = qz * qx.
    const float h = std::sqrt(0.5f);
    const cindrova2::Quat expected = cindrova2::quat_mul(cindrova2::Quat{0, 0, h, h}, cindrova2::Quat{h, 0, 0, h});
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(ops[0].rot[i], expected[size_t(i)], 1e-6) << i;
    EXPECT_EQ(ops[0].is_moving, 1u);
    t->previous_transform = t->transform;
    EXPECT_EQ(walk(&t->node)[0].is_moving, 0u);
    // A comparison with NaN counts as equal.
    p->previous_transform.position[1] = std::nan("");
    EXPECT_EQ(walk(&t->node)[0].is_moving, 0u);
}

TEST_F(Shapes, EulerAnglesApplyXThenYThenZ) {
    // (90, 90, 0): X first then Y maps +Y to +Z and then to -X... checked on vectors.
    const cindrova2::Quat q = cindrova2::quat_from_euler_degrees({90, 90, 0});
    const cindrova2::Vec3 y = cindrova2::quat_rotate(q, {0, 1, 0});
    EXPECT_NEAR(y[0], 1, 1e-6);  // Rx(90) takes +Y to +Z, Ry(90) takes +Z to +X
    EXPECT_NEAR(y[1], 0, 1e-6);
    EXPECT_NEAR(y[2], 0, 1e-6);
    const cindrova2::Vec3 x = cindrova2::quat_rotate(cindrova2::quat_from_euler_degrees({0, 0, 90}), {1, 0, 0});
    EXPECT_NEAR(x[1], 1, 1e-6);
}

TEST_F(Shapes, SphereTraceModeSurvivesConversion) {
    struct Case {
        double previous_x, previous_radius;
        int32_t mode;
    };
    const Case cases[] = {{-1, 2, 2}, {-1, 1.5, 1}, {0, 1.5, 0}};
    auto* p = primitive(Primitive_Emit_Type::Sphere);
    p->sphere_trace = true;
    p->sphere_radius = 2;
    sim->voxel_size = 0.5;
    for (const Case& c : cases) {
        p->previous_transform.position = {c.previous_x, 0, 0};
        p->previous_radius = c.previous_radius;
        auto ops = walk(&p->node);
        cindrova2::convert_distance_ops_to_domain(ops, sim);
        EXPECT_EQ(bits(ops[0].params[1]), c.mode);
        EXPECT_EQ(ops[0].params[0], 4.0f);
        EXPECT_EQ(ops[0].params[2], float(c.previous_radius * 2));
    }
    p->sphere_trace = false;
    p->previous_transform.position = {-1, 0, 0};
    EXPECT_EQ(bits(walk(&p->node)[0].params[1]), 0);
}

TEST_F(Shapes, ParticlesEmitOnlyThroughTheOutputLeadingToTheConsumer) {
    auto* p = make<nodes::Node_Shape_Particles>();
    p->shape_active = true;
    p->capsules = false;
    p->force_pc = 50;
    p->capsules_stretching = 20;
    p->particle_offset = 3;
    p->simulation_particles.resize(7);
    p->transform = {{1, 2, 3}, {0, 0, 0}};
    EXPECT_TRUE(walk(&p->node).empty());   // a root has no consumer

    auto* e = emitter();
    link(p, e, "Shapes", "Impact shape");
    auto ops = walk(&e->node);
    ASSERT_EQ(codes(ops), (std::vector<int32_t>{17}));
    EXPECT_EQ(ops[0].params[0], 30.0f);
    EXPECT_EQ(ops[0].params[5], 0.5f);
    EXPECT_FLOAT_EQ(ops[0].params[6], 0.2f);
    EXPECT_EQ(ops[0].particles_info, 3 * 65536 + 7);
    EXPECT_EQ(ops[0].pos[1], 2.0f);
    EXPECT_EQ(ops[0].previous_pos[1], 2.0f);

    // Both outputs lead to the emitter: the first output counts.
    link(p, e, "Shapes", "Shape");
    EXPECT_EQ(codes(walk(&e->node)), (std::vector<int32_t>{13}));
    p->capsules = true;
    EXPECT_EQ(walk(&e->node)[0].type, 14);
}

TEST_F(Shapes, ImportMeshesJoinedLikeChildren) {
    auto* im = make<nodes::Node_Import>();
    cindrova_simulator::Asset asset;
    asset.model_index = 2;
    cindrova_simulator::Model model;
    model.uploaded = true;
    im->asset = &asset;
    im->thickness_collision = 0.5;
    im->thickness_emission = 1.5;
    auto* e = emitter();
    link(im, e, "Shapes", "Geometry");
    link(im, e, "Shapes", "Mask 1");
    link(im, e, "Shapes", "Transform");   // the sixth output never yields a shape
    EXPECT_TRUE(walk(&e->node).empty());   // no model in the slot
    ctx->sim_ctx.models[2] = &model;
    auto ops = walk(&e->node);
    ASSERT_EQ(codes(ops), (std::vector<int32_t>{16, 16, 200}));
    EXPECT_EQ(bits(ops[0].params[3]), -1);
    EXPECT_EQ(bits(ops[1].params[3]), 0);
    EXPECT_EQ(bits(ops[0].params[4]), 2);
    EXPECT_EQ(ops[0].params[0], 0.5f);
    EXPECT_EQ(ops[0].params[2], 1.5f);
    EXPECT_TRUE(walk(&im->node).empty());   // not linked to a consumer at the root
    model.uploaded = false;
    EXPECT_TRUE(walk(&e->node).empty());
    ctx->sim_ctx.models[2] = nullptr;
    im->asset = nullptr;
}

TEST_F(Shapes, SubgraphBoundaries) {
    // A boundary pin stands for the links of the pin behind it; a Shape:
    // Modifier's input serves as the inside of the boundary here.
    auto* boundary = make<nodes::Node_Shape_Modifier>();
    boundary->shape_active = false;
    graph::Output_Pin* out = boundary->node.outputs[0];
    out->base.passthrough = &boundary->node.inputs[0]->base;
    auto* e = emitter();
    graph::link_pin(out, input(&e->node, "Shapes"));
    EXPECT_TRUE(walk(&e->node).empty());   // nothing behind the boundary

    auto* inner = primitive(Primitive_Emit_Type::Hemisphere);
    link(inner, boundary, "Shape");
    EXPECT_EQ(codes(walk(&e->node)), (std::vector<int32_t>{11}));
    out->base.passthrough = nullptr;
}

TEST_F(Shapes, ProgramsRecordStartCountAndDepth) {
    std::vector<Distance_Op> ops(3);
    int64_t depth = 1;
    auto* e = emitter();
    link(blend(&primitive()->node, &primitive()->node), e, "Shapes");
    sim->voxel_size = 2;
    const cindrova2::Shape_Program program = cindrova2::append_shape_program(&e->node, &ops, &depth, sim, ctx->sim_ctx);
    EXPECT_EQ(program.start, 3);
    EXPECT_EQ(program.count, 3);
    EXPECT_EQ(depth, 2);
    EXPECT_EQ(ops[0].pos[0], 0.0f);   // records before the program are left alone
}

}  // namespace
}  // namespace setup_test
