// The particle shape simulation: spawning, bursts, bounds collisions,
// removal and the hand-over to the GPU records, on real Shape: Particles nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/gl/gl.h"
#include "testing/headless_gl.h"

#include "cindrova2/nodes/node_shape_particles.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup_particle_shapes.h"
#include "cindrova2/simulator_setup/tests/simulator_setup_test_support.h"

namespace {

namespace cs = cindrova_simulator;
using nodes::Node_Shape_Particles;
using Collision = cs::Particles_Collision_Type;

struct Particle_Shapes : setup_test::Graph_Fixture {
    nodes::Node_Simulation* sim = nullptr;
    Node_Shape_Particles* p = nullptr;

    void SetUp() override {
        Graph_Fixture::SetUp();
        sim = make<nodes::Node_Simulation>();
        sim->timestep = 10;
        sim->voxel_size = 1;
        p = make<Node_Shape_Particles>();
        p->shape_active = true;
        p->emission = true;
        p->spawn_type = cs::Particles_Spawn_Type::Single_Burst;
        p->burst_size = 5;
        p->life_range = {{100, 100}};
        p->size_range = {{0.5, 0.5}};
        p->dragging_pc_range = {{0, 0}};
        p->chaos_range = {{0, 0}};
        p->gravity = 0;
        p->advection = 0;
        p->tightness = 0;
        p->speed_scale = 1;
        p->initial_pos_type = cs::Particles_Initial_Position_Type::Center_Position;
        p->initial_speed_type = cs::Particles_Initial_Speed_Type::Velocity_Range;
        p->min_speed = {0, 0, 0};
        p->max_speed = {0, 0, 0};
        p->transform = {{16, 16, 16}, {0, 0, 0}};
        for (Collision* c : {&p->collisions_shapes, &p->collisions_x_minus, &p->collisions_x_plus, &p->collisions_y_minus,
                             &p->collisions_y_plus, &p->collisions_z_minus, &p->collisions_z_plus})
            *c = Collision::Ignore;
        p->size_scale_by_life = p->advection_scale_by_life = p->tightness_scale_by_life = false;
        p->drag_scale_by_life = p->chaos_scale_by_life = false;
        cs::Simulation_Context& s = ctx->sim_ctx;
        s.should_step = true;
        s.voxel_size = 1;
        for (int a = 0; a < 3; ++a) s.num_voxels[a] = 32;
        s.uniforms_distance_ops_colliders_max_depth = 0;
    }
    // One simulation step; `step` is the context's step counter.
    void step(int64_t steps, bool hard_reset = false) {
        ctx->sim_ctx.steps = steps;
        ctx->sim_ctx.simulation_time = double(steps) / sim->timestep;
        cindrova2::do_update_particles(graph, ctx.get(), hard_reset);
    }
    size_t count() const { return p->simulation_particles.size(); }
};

TEST_F(Particle_Shapes, RandomSequence) {
    int64_t s = 0;
    EXPECT_EQ(cindrova2::particle_random(&s), float(1.0 / 4294967296.0));
    EXPECT_EQ(s, 0);
    s = 1;
    EXPECT_EQ(cindrova2::particle_random(&s), float(134775814.0 / 4294967296.0));
    EXPECT_EQ(s, 2);
    s = -123456789;
    for (int i = 0; i < 1000; ++i) {
        const float v = cindrova2::particle_random(&s);
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
    }
}

TEST_F(Particle_Shapes, SingleBurstFiresOnceUntilEmissionIsSwitchedBackOn) {
    step(1, true);
    EXPECT_EQ(count(), 5u);
    step(2);
    step(3);
    EXPECT_EQ(count(), 5u);
    p->emission = false;
    step(4);
    EXPECT_EQ(count(), 5u);   // existing particles stay
    p->emission = true;
    step(5);
    EXPECT_EQ(count(), 10u);
}

TEST_F(Particle_Shapes, SpawnCountsByType) {
    struct Case {
        cs::Particles_Spawn_Type type;
        double timestep;
        std::vector<size_t> totals;   // after steps 1, 2, 3, ...
    };
    p->spawn_rate = 25;
    p->time_between_bursts = 0.5;
    p->burst_size = 2;
    for (const Case& c : {Case{cs::Particles_Spawn_Type::Continuous, 10, {2, 5, 7, 10, 12}},
                          Case{cs::Particles_Spawn_Type::Multi_Burst, 4, {2, 2, 4, 4, 6}}}) {
        p->spawn_type = c.type;
        sim->timestep = c.timestep;
        for (size_t i = 0; i < c.totals.size(); ++i) {
            step(int64_t(i + 1), i == 0);
            EXPECT_EQ(count(), c.totals[i]) << int(c.type) << " step " << i + 1;
        }
    }
}

TEST_F(Particle_Shapes, ANodeHoldsAtMost1024Particles) {
    step(1, true);
    p->simulation_particles.resize(1000, p->simulation_particles[0]);
    p->burst_size = 50;
    p->emission = false;
    step(2);
    p->emission = true;
    step(3);
    EXPECT_EQ(count(), 1024u);
    EXPECT_LE(ctx->sim_ctx.uniforms_particles.size(), 1024u);
}

TEST_F(Particle_Shapes, FallingOntoTheFloorBouncesWithHalfTheSpeed) {
    p->burst_size = 1;
    p->collisions_z_minus = Collision::Collide;
    p->collisions_bounce = 50;
    p->min_speed = p->max_speed = {0, 0, -40};
    p->transform.position = {16, 16, 2};
    step(1, true);
    ASSERT_EQ(count(), 1u);
    const nodes::Particle_CPU& q = p->simulation_particles[0];
    EXPECT_NEAR(q.velocity[2], 20.0f, 1e-5);
    EXPECT_NEAR(q.position[2], 0.5f, 1e-6);   // low face 0 plus the size
    EXPECT_EQ(q.impact_intensity, 0.0f);
}

TEST_F(Particle_Shapes, AKilledParticleWithAnImpactStaysUntilTheImpactFades) {
    p->burst_size = 1;
    p->collisions_z_minus = Collision::Kill_and_Generate_Impacts;
    p->impact_decay = 0.25;   // gone after three steps of 0.1 s
    p->min_speed = p->max_speed = {0, 0, -40};
    p->transform.position = {16, 16, 2};
    step(1, true);
    ASSERT_EQ(count(), 1u);
    EXPECT_EQ(p->simulation_particles[0].impact_intensity, 1.0f);
    EXPECT_EQ(ctx->sim_ctx.uniforms_particles[0].size, -10000.0f);
    step(2);
    step(3);
    EXPECT_EQ(count(), 1u);
    step(4);
    EXPECT_EQ(count(), 0u);
}

TEST_F(Particle_Shapes, VelocityFromPositionAtTheCentreIsZero) {
    p->initial_speed_type = cs::Particles_Initial_Speed_Type::Velocity_From_Position;
    p->emit_min = 5;
    p->emit_max = 10;
    step(1, true);
    for (const nodes::Particle_CPU& q : p->simulation_particles)
        for (float v : q.velocity) EXPECT_EQ(v, 0.0f);
    p->simulation_particles.clear();
    p->initial_pos_type = cs::Particles_Initial_Position_Type::Sphere;
    p->pos_radius = 2;
    p->pos_surface = true;
    step(1);
    ASSERT_EQ(count(), 5u);
    for (const nodes::Particle_CPU& q : p->simulation_particles) {
        const float d = std::hypot(q.position[0] - 16, q.position[1] - 16, q.position[2] - 16);
        const float speed = std::hypot(q.velocity[0], q.velocity[1], q.velocity[2]);
        // On the sphere, moving outwards at 5 to 10 for one step of 0.1 s.
        EXPECT_NEAR(d, 2 + speed * 0.1f, 1e-4);
        EXPECT_GE(speed, 5.0f);
        EXPECT_LE(speed, 10.0f);
    }
}

TEST_F(Particle_Shapes, HandOverInGridUnitsAndHardReset) {
    ctx->sim_ctx.zero_position_in_units[0] = 4;
    sim->voxel_size = 0.5;
    ctx->sim_ctx.voxel_size = 0.5;
    auto* second = make<Node_Shape_Particles>();
    second->shape_active = false;
    step(1, true);
    ASSERT_EQ(ctx->sim_ctx.uniforms_particles.size(), 5u);
    const cs::Particle_GPU& g = ctx->sim_ctx.uniforms_particles[0];
    EXPECT_FLOAT_EQ(g.position[0], (16 + 4) / 0.5f);
    EXPECT_FLOAT_EQ(g.size, 1.0f);
    EXPECT_FLOAT_EQ(g.rotational_speed[3], 1.0f);
    EXPECT_EQ(p->particle_offset, 0);
    EXPECT_EQ(second->particle_offset, 5);
    EXPECT_EQ(second->simulation_particles.size(), 0u);

    // Frames that do not step leave everything as it is; a hard reset empties it.
    ctx->sim_ctx.should_step = false;
    step(2);
    EXPECT_EQ(count(), 5u);
    step(3, true);
    EXPECT_EQ(count(), 0u);
    EXPECT_TRUE(ctx->sim_ctx.uniforms_particles.empty());
    EXPECT_TRUE(p->has_bursted);
}

TEST_F(Particle_Shapes, RotationalSpeedIsPerStepAndHandedOverAsAQuaternion) {
    p->min_init_rotation_speed = {0, 0, 600};   // degrees per second
    p->max_init_rotation_speed = {0, 0, 600};
    step(1, true);
    ASSERT_EQ(count(), 5u);
    EXPECT_NEAR(p->simulation_particles[0].rotational_speed[2], M_PI / 3, 1e-5);
    const cs::Particle_GPU& g = ctx->sim_ctx.uniforms_particles[0];
    EXPECT_NEAR(g.rotational_speed[2], 0.5f, 1e-5);
    EXPECT_NEAR(g.rotational_speed[3], std::sqrt(3.0f) / 2, 1e-5);
}

TEST_F(Particle_Shapes, WithoutASingleSimulationNodeNothingHappens) {
    make<nodes::Node_Simulation>();
    step(1, true);
    EXPECT_EQ(count(), 0u);
}

// The collision pass with a stand-in program that reports every particle
// as colliding one voxel above its position, with a normal along +z and a
// fluid velocity of two voxels along x: the read-back lands in the
// particles' feedback in world units and drives the next step.
const char* stand_in_collisions = R"(#version 450
layout(local_size_x = 64) in;
struct Particle { vec4 a; vec4 b; vec4 c; vec4 d; };
layout(std430, binding = 1) buffer Particles { Particle particles[]; };
struct Feedback { vec3 position; float collision; vec3 normal; float dummy1; vec3 velocity; float dummy2; };
layout(std430, binding = 2) buffer Feedbacks { Feedback feedback[]; };
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= 1024u) return;
    feedback[i].position = particles[i].a.xyz + vec3(0, 0, 1);
    feedback[i].collision = 1.0;
    feedback[i].normal = vec3(0, 0, 1);
    feedback[i].velocity = vec3(2, 0, 0);
}
)";

struct Collision_Pass : Particle_Shapes {
    GLuint program = 0;
    // The textures the pass samples.
    static constexpr cs::Texture_Name sampled[10] = {
        cs::Texture_Name::Velocity,           cs::Texture_Name::Pressure,
        cs::Texture_Name::Animation_SDF_Velocity0, cs::Texture_Name::Animation_SDF_Velocity1,
        cs::Texture_Name::Animation_SDF_Velocity2, cs::Texture_Name::Animation_SDF_Velocity3,
        cs::Texture_Name::Animation_Mask0,    cs::Texture_Name::Animation_Mask1,
        cs::Texture_Name::Animation_Mask2,    cs::Texture_Name::Animation_Mask3,
    };
    void SetUp() override {
        std::string why;
        if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
        Particle_Shapes::SetUp();
        const GLuint shader = gl::glCreateShader(GL_COMPUTE_SHADER);
        gl::glShaderSource(shader, 1, &stand_in_collisions, nullptr);
        gl::glCompileShader(shader);
        GLint ok = 0;
        gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        ASSERT_TRUE(ok);
        program = gl::glCreateProgram();
        gl::glAttachShader(program, shader);
        gl::glLinkProgram(program);
        gl::glDeleteShader(shader);
        gl::glGetProgramiv(program, GL_LINK_STATUS, &ok);
        ASSERT_TRUE(ok);
        cs::Program_Compute compute;
        compute.handle = program;
        compute.local_size[0] = 64;
        compute.local_size[1] = compute.local_size[2] = 1;
        ctx->programs[size_t(cs::Program_Type::Shapes_Particles_Collisions_2)] = compute;
        for (cs::Texture_Name name : sampled)
            ctx->textures[size_t(name)] = cs::make_texture_chain(name, cs::Internal_Texture_Format::RGBA16F, 4, 4, 4, true,
                                                                 cs::Texture_Addressing_Mode::Clamp, false, 1);
        ctx->sim_ctx.ssbo_particles = cs::create_storage_buffer(1024 * sizeof(cs::Particle_GPU));
        ctx->sim_ctx.ssbo_particles_feedback = cs::create_storage_buffer(1024 * sizeof(cindrova2::Particle_GPU_Feedback));
    }
    void TearDown() override {
        if (!ctx) return;
        gl::glUseProgram(0);
        gl::glDeleteProgram(program);
        const GLuint buffers[2] = {ctx->sim_ctx.ssbo_particles, ctx->sim_ctx.ssbo_particles_feedback};
        gl::glDeleteBuffers(2, buffers);
        for (cs::Texture_Name name : sampled) cs::delete_texture_chain(ctx->textures[size_t(name)]);
        EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
        Particle_Shapes::TearDown();
    }
};

TEST_F(Collision_Pass, FeedbackComesBackInWorldUnitsAndDrivesTheNextStep) {
    sim->voxel_size = 0.5;
    ctx->sim_ctx.voxel_size = 0.5;
    ctx->sim_ctx.zero_position_in_units[0] = 4;
    ctx->sim_ctx.zero_position_in_units[2] = 4;
    p->burst_size = 1;
    p->min_speed = p->max_speed = {0, 0, -1};
    p->collisions_shapes = Collision::Collide;
    p->collisions_bounce = 0;
    p->collisions_friction = 0;
    p->collisions_transfer = 100;
    step(1, true);
    ASSERT_EQ(count(), 1u);
    const nodes::Particle_CPU& q = p->simulation_particles[0];
    EXPECT_TRUE(q.feedback_collision);
    EXPECT_NEAR(q.position[2], 15.9f, 1e-5);
    EXPECT_NEAR(q.feedback_position[0], 16.0f, 1e-4);
    EXPECT_NEAR(q.feedback_position[2], 16.4f, 1e-4);
    EXPECT_NEAR(q.feedback_velocity[0], 1.0f, 1e-6);
    EXPECT_EQ(q.feedback_normal[2], 1.0f);

    // Moving against the reported surface: placed on it, the normal part of
    // the velocity removed and the fluid's velocity transferred.
    step(2);
    EXPECT_NEAR(q.velocity[0], 10.0f, 1e-4);
    EXPECT_NEAR(q.velocity[2], 0.0f, 1e-6);
    EXPECT_NEAR(q.position[0], 17.0f, 1e-4);
    EXPECT_NEAR(q.position[2], 16.4f, 1e-4);

    // Collider programs too deep for the pass leave the feedback as it was.
    ctx->sim_ctx.uniforms_distance_ops_colliders_max_depth = 22;
    p->simulation_particles[0].feedback_collision = false;
    step(3);
    EXPECT_FALSE(p->simulation_particles[0].feedback_collision);
}

}  // namespace
