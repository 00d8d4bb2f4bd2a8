// Force records from real force nodes: the per-kind packing, the mode sets,
// masks, subgraph boundaries and the placement of an emitter's forces.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "base/half.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_shape_modifier.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_shape_transform.h"
#include "cindrova2/simulator_setup/simulator_setup_forces.h"
#include "cindrova2/simulator_setup/tests/simulator_setup_solver_fixture.h"

namespace setup_test {
namespace {

using cindrova_simulator::Falloff_Type;
using cindrova_simulator::Force;
using nodes::Volume_Particle_Mode;

struct Forces : Solver_Fixture {
    template <class F> F* force(Volume_Particle_Mode mode = Volume_Particle_Mode::Volume_And_Particles) {
        F* f = make<F>();
        f->force_active = true;
        f->tether_shape = false;
        f->mode = mode;
        f->transform = {};
        f->show_mask = false;
        return f;
    }
    std::vector<Force> scan(graph::Node* node, uint32_t modes = cindrova2::FORCE_MODES_VOLUME) {
        std::vector<Force> forces;
        cindrova2::scan_force_node_tree(sim, node, &forces, nullptr, nullptr, modes, ctx->sim_ctx);
        return forces;
    }
};

TEST_F(Forces, FalloffPacking) {
    struct Case {
        Falloff_Type type;
        bool inverse;
        double exponent;
        std::array<float, 5> params;   // params[3] .. params[7]
    };
    const Case cases[] = {
        {Falloff_Type::None, false, 5, {1, 1, 1, 1, 0}},
        {Falloff_Type::Linear, false, 5, {1, 0.75f, 1, 4, 2}},
        {Falloff_Type::Linear, true, 5, {0.75f, 1, 1, 4, 2}},
        {Falloff_Type::Quadratic, false, 5, {1, 0.75f, 0.5f, 4, 2}},
        {Falloff_Type::Cubic, false, 5, {1, 0.75f, 1 / 3.0f, 4, 2}},
        {Falloff_Type::Custom, false, 4, {1, 0.75f, 0.25f, 4, 2}},
    };
    sim->voxel_size = 0.5;
    auto* f = force<nodes::Node_Force_Point>();
    f->falloff_percent = 25;
    f->falloff_distance = 2;
    f->falloff_start = 1;
    f->repel_strength = 3;
    f->divergence_rate = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        f->falloff_type = c.type;
        f->falloff_inverse = c.inverse;
        f->falloff_exponent = c.exponent;
        auto forces = scan(&f->node);
        ASSERT_EQ(forces.size(), 1u);
        EXPECT_EQ(forces[0].type, cindrova2::FORCE_TYPE_POINT);
        EXPECT_EQ(forces[0].params[0], 3.0f);
        EXPECT_FLOAT_EQ(forces[0].scale, 0.4f);
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(forces[0].params[3 + i], c.params[size_t(i)]) << 3 + i;
    }
}

TEST_F(Forces, KindParameters) {
    sim->voxel_size = 0.5;
    auto* line = force<nodes::Node_Force_Line>();
    line->push_strength = 1;
    line->twist_strength = 2;
    line->repel_strength = 3;
    line->use_segment = false;
    line->transform = {{1, 2, 3}, {0, 0, 90}};
    EXPECT_EQ(scan(&line->node)[0].params[8], -1.0f);
    line->use_segment = true;
    line->segment_length = 4;
    Force r = scan(&line->node)[0];
    EXPECT_EQ(r.type, cindrova2::FORCE_TYPE_LINE);
    EXPECT_EQ(r.params[8], 8.0f);
    EXPECT_EQ((std::array<float, 3>{r.params[0], r.params[1], r.params[2]}), (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(r.pos[2], 3.0f);
    EXPECT_NEAR(r.rot[2], std::sqrt(0.5), 1e-6);
    line->segment_length = -4;
    EXPECT_EQ(scan(&line->node)[0].params[8], 0.0f);

    auto* torus = force<nodes::Node_Force_Toroidal>();
    torus->twist_strength = 1;
    torus->push_strength = 2;
    torus->radius = 3;
    r = scan(&torus->node)[0];
    EXPECT_EQ(r.type, cindrova2::FORCE_TYPE_TOROIDAL);
    EXPECT_EQ(r.params[0], 1.0f);
    EXPECT_EQ(r.params[1], 2.0f);
    EXPECT_EQ(r.params[8], 6.0f);

    auto* noise = force<nodes::Node_Force_Noise>();
    noise->seed = 1;
    noise->octaves = 4;
    noise->scale = 3;
    noise->bias = {0.1, 0.2, 0.3};
    noise->curl_noise = true;
    noise->node.id = 0x1234567887654321ull;
    r = scan(&noise->node)[0];
    EXPECT_EQ(r.type, cindrova2::FORCE_TYPE_NOISE);
    EXPECT_EQ(std::bit_cast<uint32_t>(r.params[0]), 0x040060B7u);
    EXPECT_EQ(r.scale, 3.0f);   // not divided by the voxel size
    EXPECT_FLOAT_EQ(r.params[6], 0.3f);
    EXPECT_EQ(std::bit_cast<uint32_t>(r.params[8]), 0x87654321u);
    EXPECT_EQ(r.curl_noise, 1u);
    for (float c : r.chaos_params) EXPECT_EQ(c, 0.0f);

    auto* field = force<nodes::Node_Force_Vector_Field>();
    field->scale = 2;
    field->strength = 50;
    field->size = {4, 5, 6};
    r = scan(&field->node)[0];
    EXPECT_EQ(r.type, cindrova2::FORCE_TYPE_VECTOR_FIELD);
    EXPECT_EQ(r.scale, 4.0f);
    EXPECT_EQ(r.params[0], 0.5f);
    EXPECT_EQ(r.params[3], 6.0f);
}

TEST_F(Forces, ChaosAndWeighting) {
    sim->voxel_size = 0.5;
    auto* f = force<nodes::Node_Force_Point>();
    f->chaos_scale = 0;
    f->chaos_speed = 2;
    f->chaos_intensity = 50;
    f->chaos_seed = 7;
    f->weighting_smoke = 50;
    f->weighting_temperature = 25;
    f->weighting_velocity = 100;
    f->weighting_constant = 0;
    f->smoke_range[0] = 10;
    f->smoke_range[1] = 50;
    f->temperature_range[0] = 1000;
    f->temperature_range[1] = 4000;
    f->show_mask = true;
    Force r = scan(&f->node)[0];
    EXPECT_FLOAT_EQ(r.chaos_params[0], 0.5f / 0.0001f);   // a chaos scale of 0 counts as 0.0001
    EXPECT_EQ(r.chaos_params[1], 2.0f);
    EXPECT_EQ(r.chaos_params[2], 0.5f);
    EXPECT_EQ(r.chaos_params[3], 7.0f);
    auto low = [](uint32_t w) { return base::half_to_float(uint16_t(w & 0xFFFF)); };
    auto high = [](uint32_t w) { return base::half_to_float(uint16_t(w >> 16)); };
    EXPECT_EQ(low(r.weighting_params[0]), 0.5f);
    EXPECT_EQ(high(r.weighting_params[0]), 0.25f);
    EXPECT_EQ(low(r.weighting_params[1]), 1.0f);
    EXPECT_EQ(high(r.weighting_params[1]), 0.0f);
    EXPECT_NEAR(low(r.weighting_params[2]), 0.4f, 1e-3);
    EXPECT_NEAR(high(r.weighting_params[2]), 2.0f, 1e-3);
    EXPECT_NEAR(low(r.weighting_params[3]), 0.25f, 1e-3);
    EXPECT_NEAR(high(r.weighting_params[3]), 1.0f, 1e-3);
    EXPECT_EQ(r.should_display, 1u);
    EXPECT_EQ(r.num_shapes, 0);
}

TEST_F(Forces, ModesInactiveAndDisabledForces) {
    struct Case {
        Volume_Particle_Mode mode;
        bool active, disabled;
        size_t volume, particles;
    };
    const Case cases[] = {
        {Volume_Particle_Mode::Volume_And_Particles, true, false, 1, 1},
        {Volume_Particle_Mode::Volume, true, false, 1, 0},
        {Volume_Particle_Mode::Particles, true, false, 0, 1},
        {Volume_Particle_Mode::Volume_And_Particles, false, false, 0, 0},
        {Volume_Particle_Mode::Volume_And_Particles, true, true, 0, 0},
    };
    auto* f = force<nodes::Node_Force_Toroidal>();
    link(f, sim, "Forces");
    for (const Case& c : cases) {
        f->mode = c.mode;
        f->force_active = c.active;
        f->node.disabled = c.disabled;
        EXPECT_EQ(scan(&sim->node, cindrova2::FORCE_MODES_VOLUME).size(), c.volume);
        EXPECT_EQ(scan(&sim->node, cindrova2::FORCE_MODES_PARTICLES).size(), c.particles);
    }
}

TEST_F(Forces, ForcesBehindSubgraphBoundaries) {
    // The boundary's output stands for the links of its input; a Shape:
    // Transform's input serves as the inside of the boundary here.
    auto* boundary = make<nodes::Node_Shape_Transform>();
    graph::Output_Pin* out = boundary->node.outputs[0];
    out->base.passthrough = &boundary->node.inputs[0]->base;
    graph::link_pin(out, input(&sim->node, "Forces"));
    auto* inside = force<nodes::Node_Force_Line>();
    auto* hidden = force<nodes::Node_Force_Point>();
    hidden->node.disabled = true;
    link(hidden, boundary, "Shapes");
    link(inside, boundary, "Shapes");
    auto forces = scan(&sim->node);
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_EQ(forces[0].type, cindrova2::FORCE_TYPE_LINE);
    out->base.passthrough = nullptr;
}

TEST_F(Forces, MasksGoToTheShapeList) {
    auto* f = force<nodes::Node_Force_Point>();
    f->transform = {{5, 0, 0}, {0, 0, 0}};
    auto* shape = make<nodes::Node_Shape_Primitive>();
    shape->shape_active = true;
    shape->transform = {{1, 0, 0}, {0, 0, 0}};
    shape->previous_transform = shape->transform;
    link(shape, f, "Mask Shapes");
    std::vector<Force> forces;
    std::vector<cindrova_simulator::Distance_Op> ops(2);
    int64_t depth = 0;
    cindrova2::scan_force_node_tree(sim, &f->node, &forces, &ops, &depth, cindrova2::FORCE_MODES_VOLUME, ctx->sim_ctx);
    ASSERT_EQ(forces.size(), 1u);
    EXPECT_EQ(forces[0].start_shapes, 2);
    EXPECT_EQ(forces[0].num_shapes, 1);
    EXPECT_EQ(depth, 1);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[2].pos[0], 1.0f);   // untethered: the mask stays where it is
    f->tether_shape = true;
    ops.clear();
    cindrova2::scan_force_node_tree(sim, &f->node, &forces, &ops, &depth, cindrova2::FORCE_MODES_VOLUME, ctx->sim_ctx);
    EXPECT_EQ(ops[0].pos[0], 6.0f);   // tethered: it follows the force
}

}  // namespace
}  // namespace setup_test
