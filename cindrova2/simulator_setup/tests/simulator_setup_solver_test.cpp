// The solver settings, the advection block (simulation part, emitters and
// their forces), the collider block and the render mask, written into the
// simulation context from real node graphs.
#include <gtest/gtest.h>

#include <cmath>

#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_shape_blend.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/simulator_setup/simulator_setup_forces.h"
#include "cindrova2/simulator_setup/tests/simulator_setup_solver_fixture.h"

namespace setup_test {
namespace {

using cindrova_simulator::Component_Emission_Type;
using nodes::Volume_Particle_Mode;

struct Solver : Solver_Fixture {
    std::vector<graph::Node*> connected;
    cindrova2::Setup_Nodes found() { return nodes_of(&connected); }
    cindrova_simulator::Simulation_Context& c() { return ctx->sim_ctx; }

    nodes::Node_Emitter* emitter() {
        auto* e = make<nodes::Node_Emitter>();
        e->active = true;
        e->transform = {};
        e->previous_transform = {};
        connected.push_back(&e->node);
        link(e, sim, "Emitters");
        return e;
    }
    nodes::Node_Shape_Primitive* shape_into(graph::Node* consumer, std::string_view pin) {
        auto* p = make<nodes::Node_Shape_Primitive>();
        p->shape_active = true;
        p->type = cindrova_simulator::Primitive_Emit_Type::Box;
        p->transform = {};
        p->previous_transform = {};
        graph::link_pin(p->node.outputs[0], input(consumer, pin));
        return p;
    }
    nodes::Node_Collider* collider() {
        auto* col = make<nodes::Node_Collider>();
        col->collider_active = true;
        col->ignore_collisions = false;
        col->show_collider = false;
        col->shadow_caster = false;
        col->collider_emit_light = false;
        col->transform = {};
        col->previous_transform = {};
        connected.push_back(&col->node);
        return col;
    }
};

TEST_F(Solver, ComponentEmission) {
    struct Case {
        Component_Emission_Type type;
        float strength, rate, max, tightness;
    };
    const Case cases[] = {
        {Component_Emission_Type::No_Emission, 0, 0, 100000, 0},
        {Component_Emission_Type::Add, 0, 0.2f, 100000, 0},
        {Component_Emission_Type::Add_Clamped, 0, 0.2f, 0.8f, 0},
        {Component_Emission_Type::Replace, 0.5f, 0, 0.8f, 1},
    };
    auto* e = emitter();
    e->simple_fuel = 50;
    e->simple_fuel_rate = 20;
    e->fuel_max = 80;
    e->simple_temperature = 500;
    e->simple_temperature_rate = 100;
    e->temperature_max = 2000;
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.type));
        e->fuel_emission_type = k.type;
        e->temperature_emission_type = k.type;
        cindrova2::setup_advection(found(), ctx.get());
        const auto& slot = c().advection_uniforms.emitter[0];
        EXPECT_FLOAT_EQ(slot.fuel_strength, k.strength);
        EXPECT_FLOAT_EQ(slot.fuel_rate, k.rate);
        EXPECT_FLOAT_EQ(slot.fuel_max, k.max);
        EXPECT_EQ(slot.fuel_tightness, k.tightness);
        // Temperature is not scaled.
        EXPECT_FLOAT_EQ(slot.temperature_strength, k.strength * 1000);
        EXPECT_FLOAT_EQ(slot.temperature_max, k.max == 100000 ? 100000 : 2000);
    }
}

TEST_F(Solver, EmitterSlot) {
    auto* e = emitter();
    e->burst_duration = 1;
    e->burst_interval = 3;
    e->divergence_rate = 50;
    e->velocity_transfer = 20;
    e->divergence_rnd_seed = 12.9;
    e->emitter_emissive[0] = 0.5;
    e->emitter_emissive_intensity = 4;
    struct Case {
        bool show, shadow, light;
        uint32_t flags;
        float emissive;
    };
    const Case cases[] = {{false, true, false, 2, 0}, {true, false, true, 3, 2}, {false, false, false, 0, 0}};
    for (const Case& k : cases) {
        e->show_emitter = k.show;
        e->shadow_caster = k.shadow;
        e->emitter_emit_light = k.light;
        cindrova2::setup_advection(found(), ctx.get());
        const auto& slot = c().advection_uniforms.emitter[0];
        EXPECT_EQ(slot.flags, k.flags);
        EXPECT_EQ(slot.emitter_emissive[0], k.emissive);
        EXPECT_EQ(slot.emit_pulse_cycle, 4.0f);
        EXPECT_NEAR(slot.emit_pulse_active, 0.2499, 1e-4);
        EXPECT_EQ(slot.emit_active, 1.0f);
        EXPECT_EQ(slot.divergence_rate, 0.5f);
        EXPECT_EQ(slot.velocity_transfer, 1.0f);
        EXPECT_EQ(slot.divergence_rnd_seed, 12);
        EXPECT_EQ(c().advection_uniforms_limited.emitter[0].flags, k.flags);
        EXPECT_EQ(c().advection_uniforms_limited.emitter[0].emitter_emissive[0], k.emissive);
    }
}

TEST_F(Solver, OnlyEightEmittersTakeSlots) {
    for (int i = 0; i < 10; ++i) {
        auto* e = emitter();
        e->burst_interval = i;
        e->burst_duration = 0;
        shape_into(&e->node, "Shapes");
    }
    nodes::Node_Emitter* off = graph::node_as<nodes::Node_Emitter>(connected[3]);
    off->node.on = false;   // a switched-off emitter is skipped, the next moves up
    cindrova2::setup_advection(found(), ctx.get());
    const auto& block = c().advection_uniforms;
    EXPECT_EQ(block.emitterCount, 8);
    EXPECT_EQ(c().advection_uniforms_limited.emitterCount, 8);
    const float cycles[8] = {0, 1, 2, 4, 5, 6, 7, 8};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(block.emitter[i].emit_pulse_cycle, cycles[i]) << i;
        EXPECT_EQ(block.emitter[i].start_shapes, i);
        EXPECT_EQ(block.emitter[i].num_shapes, 1);
        EXPECT_EQ(c().advection_uniforms_limited.emitter[i].start_shapes, i);
        EXPECT_EQ(c().advection_uniforms_limited.emitter[i].divergence_rate, 0.0f);
    }
    EXPECT_EQ(c().uniforms_distance_ops.size(), 8u);
    EXPECT_EQ(c().uniforms_distance_ops_max_depth, 1);
}

TEST_F(Solver, SimulationPart) {
    sim->timestep = 30;
    sim->adv_mode = false;
    sim->remap_parameters.temperature_cooling = 10;
    sim->remap_parameters.smoke_dissipation = 3;
    sim->remap_parameters.extinction_smoke_temperature = 2;
    sim->remap_parameters.flames_oxygen_weight = 40;
    sim->remap_parameters.combustion_temperature_gain = 5;
    sim->adv_parameters.temperature_cooling = 50;
    sim->num_voxels = {graph::Integer(64), graph::Integer(96), graph::Integer(128)};
    sim->voxel_size = 0.5;
    sim->overall_gravity = 100;
    sim->advection_offset = {1, 0, 0};
    c().bounds_delta[0] = 0.1f;
    c().steps = (int64_t(1) << 32) + 5;
    struct Wind {
        std::array<double, 3> direction;
        double speed;
        std::array<float, 3> expected;
        float speed_expected;
    };
    const Wind winds[] = {
        {{0, 0, 0}, 5, {0, 0, 0}, 5},
        {{0, 3, 4}, 2, {0, 0.6f, 0.8f}, 2},
        {{0, 3, 4}, -2, {0, -0.6f, -0.8f}, 2},
    };
    for (const Wind& w : winds) {
        sim->wind_direction = w.direction;
        sim->wind_speed = w.speed;
        cindrova2::setup_advection(found(), ctx.get());
        const auto& u = c().advection_uniforms.sim;
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(u.wind_direction[i], w.expected[size_t(i)]);
        EXPECT_EQ(u.wind_speed, w.speed_expected);
    }
    const auto& u = c().advection_uniforms.sim;
    EXPECT_NEAR(u.temperature_cooling, 0.99649, 1e-5);
    EXPECT_FLOAT_EQ(u.dt, 1 / 30.0f);
    EXPECT_FLOAT_EQ(u.smoke_dissipation, 0.1f);
    EXPECT_FLOAT_EQ(u.extinction_smoke_temperature, 2.001f);
    EXPECT_FLOAT_EQ(u.flames_oxygen_weight, 0.6f);
    EXPECT_EQ(u.combustion_temperature_gain, 5.0f);
    EXPECT_EQ(u.num_voxels[2], 128);
    EXPECT_FLOAT_EQ(u.overall_gravity, 0.05f);
    EXPECT_FLOAT_EQ(u.advection_offset[0], 4.0f);
    EXPECT_EQ(u.sim_frame, 5u);
    EXPECT_EQ(u.num_forces, 0);
    EXPECT_EQ(c().advection_uniforms.emitterCount, 0);
    sim->adv_mode = true;
    cindrova2::setup_advection(found(), ctx.get());
    EXPECT_NEAR(c().advection_uniforms.sim.temperature_cooling, std::pow(0.5f, 1 / 30.0f), 1e-6);
}

TEST_F(Solver, ForcesOfTheSimulationAndOfEmitters) {
    sim->voxel_size = 0.5;
    sim->zero_position_in_units = {10, 0, 0};
    auto* both = make<nodes::Node_Force_Point>();
    both->force_active = true;
    both->mode = Volume_Particle_Mode::Volume_And_Particles;
    both->transform = {{1, 0, 0}, {0, 0, 0}};
    auto* particles = make<nodes::Node_Force_Point>();
    particles->force_active = true;
    particles->mode = Volume_Particle_Mode::Particles;
    particles->transform = {};
    link(both, sim, "Forces");
    link(particles, sim, "Forces");
    shape_into(&both->node, "Mask Shapes");

    auto* e = emitter();
    e->transform = {{10, 0, 0}, {0, 0, 90}};
    auto* own = make<nodes::Node_Force_Line>();
    own->force_active = true;
    own->mode = Volume_Particle_Mode::Volume;
    own->transform = {{1, 0, 0}, {0, 0, 0}};
    link(own, e, "Forces");
    shape_into(&e->node, "Shapes");

    cindrova2::setup_advection(found(), ctx.get());
    ASSERT_EQ(c().uniforms_forces.size(), 2u);
    ASSERT_EQ(c().uniforms_particles_forces.size(), 2u);
    EXPECT_EQ(c().advection_uniforms.sim.num_forces, 1);
    EXPECT_FLOAT_EQ(c().uniforms_forces[0].pos[0], (1 + 10) / 0.5f);
    // The emitter's force at (1, 0, 0) turned 90 degrees about Z lands at (10, 1, 0).
    const auto& f = c().uniforms_forces[1];
    EXPECT_NEAR(f.pos[0], (10 + 10) / 0.5, 1e-4);
    EXPECT_NEAR(f.pos[1], 1 / 0.5, 1e-4);
    EXPECT_NEAR(f.rot[2], std::sqrt(0.5), 1e-6);
    const auto& slot = c().advection_uniforms.emitter[0];
    EXPECT_EQ(slot.start_forces, 1);
    EXPECT_EQ(slot.num_forces, 1);
    // Masks: the point force's mask twice (volume and particle scans), then the emitter's shape.
    EXPECT_EQ(c().uniforms_forces[0].start_shapes, 0);
    EXPECT_EQ(c().uniforms_particles_forces[0].start_shapes, 1);
    EXPECT_EQ(slot.start_shapes, 2);
    EXPECT_EQ(c().uniforms_distance_ops.size(), 3u);
    EXPECT_FLOAT_EQ(c().uniforms_distance_ops[0].pos[0], 20.0f);   // converted once
    EXPECT_FLOAT_EQ(c().uniforms_distance_ops[1].pos[0], 20.0f);

    // A second frame rebuilds every list from scratch.
    cindrova2::setup_advection(found(), ctx.get());
    EXPECT_EQ(c().uniforms_forces.size(), 2u);
    EXPECT_EQ(c().uniforms_distance_ops.size(), 3u);

    // A force linked to the Simulation node and to an emitter counts twice, with two masks.
    link(both, e, "Forces");
    cindrova2::setup_advection(found(), ctx.get());
    EXPECT_EQ(c().uniforms_forces.size(), 3u);
    EXPECT_EQ(c().advection_uniforms.emitter[0].num_forces, 2);
    EXPECT_EQ(c().uniforms_distance_ops.size(), 4u);
    EXPECT_EQ(c().uniforms_forces[2].start_shapes, 3);
}

TEST_F(Solver, ColliderBlock) {
    struct Case {
        Volume_Particle_Mode mode;
        bool linked, active, ignore;
        float volume, particle, collider_active;
        uint32_t flags;
    };
    // Bits: 0 show, 1 shadow, 2 light, 3 collisions, 4 volume, 5 particle.
    const Case cases[] = {
        {Volume_Particle_Mode::Particles, true, true, false, 0, 0.5f, 1, 0b101000},
        {Volume_Particle_Mode::Particles, true, true, true, 0, 0.5f, 0, 0},
        {Volume_Particle_Mode::Volume_And_Particles, true, true, false, 0.5f, 0.5f, 1, 0b111000},
        {Volume_Particle_Mode::Volume, true, true, false, 0.5f, 0, 1, 0b011000},
        {Volume_Particle_Mode::Volume_And_Particles, false, true, false, 0, 0, 1, 0b001000},
    };
    auto* col = collider();
    col->velocity_transfer = 50;
    shape_into(&col->node, "Shapes");
    for (const Case& k : cases) {
        col->mode = k.mode;
        col->ignore_collisions = k.ignore;
        col->collider_active = k.active;
        graph::unlink_pin(col->node.outputs[0]);
        if (k.linked) link(col, sim, "Colliders");
        cindrova2::setup_colliders_and_masks(found(), ctx.get());
        const auto& slot = c().collision_uniforms.collider[0];
        EXPECT_EQ(slot.velocity_transfer_volume, k.volume);
        EXPECT_EQ(slot.velocity_transfer_particle, k.particle);
        EXPECT_EQ(slot.collider_active, k.collider_active);
        EXPECT_EQ(slot.flags, k.flags);
        EXPECT_EQ(slot.num_shapes, 1);
    }
    col->show_collider = true;
    col->collider_emit_light = true;
    col->collider_emissive[1] = 0.25;
    col->collider_emissive_intensity = 8;
    cindrova2::setup_colliders_and_masks(found(), ctx.get());
    EXPECT_EQ(c().collision_uniforms.collider[0].flags & 0b111u, 0b111u);
    EXPECT_EQ(c().collision_uniforms.collider[0].collider_emissive[1], 2.0f);
}

TEST_F(Solver, ColliderListsAndDepths) {
    for (int i = 0; i < 9; ++i) shape_into(&collider()->node, "Shapes");
    // The second collider holds a blend: depth 2.
    auto* blend = make<nodes::Node_Shape_Blend>();
    blend->shape_active = true;
    shape_into(&blend->node, "Shape A");
    shape_into(&blend->node, "Shape B");
    graph::link_pin(blend->node.outputs[0], input(connected[1], "Shapes"));
    cindrova2::setup_colliders_and_masks(found(), ctx.get());
    EXPECT_EQ(c().collision_uniforms.colliderCount, 8);
    EXPECT_EQ(c().uniforms_distance_ops_colliders_max_depth, 2);
    EXPECT_EQ(c().collision_uniforms.collider[1].start_shapes, 1);
    EXPECT_EQ(c().collision_uniforms.collider[1].num_shapes, 5);   // box, (box, box, blend), union
    EXPECT_EQ(c().collision_uniforms.collider[2].start_shapes, 6);
    EXPECT_EQ(c().uniforms_distance_ops_colliders.size(), 12u);
    // No Volume Processing node: an empty mask.
    EXPECT_EQ(c().masking_uniforms.num_shapes, 0);
    EXPECT_EQ(c().uniforms_distance_ops_masks_max_depth, 0);
}

TEST_F(Solver, RenderMask) {
    auto* vol = make<nodes::Node_Volume>();
    sim->voxel_size = 2;
    auto* p = shape_into(&vol->node, "Mask Shapes");
    p->transform.position = {4, 0, 0};
    p->previous_transform = p->transform;
    shape_into(&vol->node, "Mask Shapes");
    cindrova2::Setup_Nodes nodes = found();
    nodes.vol = vol;
    c().uniforms_distance_ops_masks.resize(5);
    cindrova2::setup_colliders_and_masks(nodes, ctx.get());
    EXPECT_EQ(c().uniforms_distance_ops_masks.size(), 3u);
    EXPECT_EQ(c().masking_uniforms.start_shapes, 0);
    EXPECT_EQ(c().masking_uniforms.num_shapes, 3);
    EXPECT_EQ(c().uniforms_distance_ops_masks_max_depth, 2);
    EXPECT_EQ(c().uniforms_distance_ops_masks[0].pos[0], 2.0f);
    nodes.vol = nullptr;
    cindrova2::setup_colliders_and_masks(nodes, ctx.get());
    EXPECT_TRUE(c().uniforms_distance_ops_masks.empty());
    EXPECT_EQ(c().masking_uniforms.num_shapes, 0);
}

TEST_F(Solver, SolverSettings) {
    nodes::apply_projection_quality_preset(sim, nodes::Projection_Quality::Balanced);
    sim->collision_fudge = 20;
    sim->hourglass_filter_strength = 50;
    sim->large_vorticity = 2;
    sim->vorticity_ramp = 0;
    sim->vorticity = 30;
    sim->vorticity_velocity = 40;
    sim->vorticity_temperature = 50;
    sim->vorticity_smoke = 60;
    sim->vorticity_constant = 70;
    sim->vorticity_smoke_range = {{15, 85}};
    sim->blocking_floor = true;
    sim->blocking_plus_y = true;
    sim->transform.position = {1, 2, 3};
    sim->previous_transform.position = {1, 1.5, 3};
    cindrova2::setup_solver_settings(found(), ctx.get());
    EXPECT_FLOAT_EQ(c().sor_omega, 1.8f);
    EXPECT_FLOAT_EQ(c().smooth_omega, 1.2f);
    EXPECT_EQ(c().multigrid_iterations, 2);
    EXPECT_EQ(c().solve_iterations, 28);
    EXPECT_EQ(c().sor_iterations, 8);
    EXPECT_EQ(c().correction_iterations, 3);
    EXPECT_FLOAT_EQ(c().collision_fudge, 0.8f);
    EXPECT_FLOAT_EQ(c().hourglass_filter_strength, 0.5f);
    EXPECT_EQ(c().large_vorticity, 0.5f);  // a quarter of the percentage
    // The confinement strengths stay percentages (the pass makes them fractions).
    EXPECT_EQ(c().vorticity, 30.0f);
    EXPECT_EQ(c().vorticity_velocity, 40.0f);
    EXPECT_EQ(c().vorticity_temperature, 50.0f);
    EXPECT_EQ(c().vorticity_smoke, 60.0f);
    EXPECT_EQ(c().vorticity_constant, 70.0f);
    EXPECT_EQ(c().vorticity_smoke_range[0], 15.0f);
    EXPECT_EQ(c().vorticity_smoke_range[1], 85.0f);
    EXPECT_FLOAT_EQ(c().vorticity_ramp, 0.000999f);
    EXPECT_TRUE(c().blocking_floor);
    EXPECT_TRUE(c().blocking_plus_y);
    EXPECT_FALSE(c().blocking_minus_x);
    EXPECT_EQ(c().bounds_offset[1], 2.0f);
    EXPECT_EQ(c().bounds_delta[1], 0.5f);
    EXPECT_EQ(c().bounds_delta[0], 0.0f);
}

TEST_F(Solver, VorticlesOnlyWhenLinkedToTheSimulation) {
    auto* v = make<nodes::Node_Force_Vorticles>();
    v->vorticles_active = true;
    v->vorticles_count = 2000;
    v->vorticles_seed = 7.8;
    v->vorticles_advection = 50;
    v->vorticles_randomize_position = {2, 4, 6};
    v->vorticles_spawn_position_type = cindrova_simulator::Vorticles_Position_Type::Spiral;
    v->vorticles_spiral_radius = 4;
    v->vorticles_spiral_revolutions = 3;
    v->vorticles_spiral_height = 6;
    v->vorticles_spiral_pinching = 25;
    v->vorticles_sphere_radius = 9;
    v->transform = {{1, 2, 3}, {0, 0, 90}};
    sim->voxel_size = 2;
    sim->zero_position_in_units = {1, 0, 0};
    cindrova2::Setup_Nodes nodes = found();
    nodes.vorticles = v;
    c().vorticles_active = true;
    c().vorticles_count = 3;
    cindrova2::setup_solver_settings(nodes, ctx.get());
    EXPECT_FALSE(c().vorticles_active);   // upstream of the scene but not linked to the simulation
    EXPECT_EQ(c().vorticles_count, 3);

    link(v, sim, "Forces");
    cindrova2::setup_solver_settings(nodes, ctx.get());
    EXPECT_TRUE(c().vorticles_active);
    EXPECT_EQ(c().vorticles_count, 512);
    EXPECT_EQ(c().vorticles_seed, 7);
    EXPECT_EQ(c().vorticles_advection, 0.5f);
    EXPECT_EQ(c().vorticles_randomize_position[2], 3.0f);
    EXPECT_EQ(c().vorticles_spawn_position_type, 4);
    EXPECT_EQ(c().vorticles_param0, 2.0f);
    EXPECT_EQ(c().vorticles_param1, 3.0f);
    EXPECT_EQ(c().vorticles_param2, 3.0f);
    EXPECT_EQ(c().vorticles_param3, 0.25f);
    EXPECT_EQ(c().vorticles_position[0], 1.0f);
    EXPECT_EQ(c().vorticles_position[1], 1.0f);
    EXPECT_NEAR(c().vorticles_rotation[2], std::sqrt(0.5), 1e-6);
    v->vorticles_spawn_position_type = cindrova_simulator::Vorticles_Position_Type::Sphere;
    cindrova2::setup_solver_settings(nodes, ctx.get());
    EXPECT_EQ(c().vorticles_param0, 4.5f);
    EXPECT_EQ(c().vorticles_param1, 0.0f);   // every slot starts at 0
    // The Simulation node's own forces do not include the vorticles.
    cindrova2::setup_advection(nodes, ctx.get());
    EXPECT_TRUE(c().uniforms_forces.empty());
}

}  // namespace
}  // namespace setup_test
