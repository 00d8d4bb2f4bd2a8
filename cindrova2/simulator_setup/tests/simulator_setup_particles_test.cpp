// The particle emitter set-up: Particles_Data, the emitter records, their
// shapes, gradients and masks, built from real Emitter: Particles nodes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/math.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/simulator/gpu_particles.h"
#include "cindrova2/simulator/program_type.h"
#include "cindrova2/simulator/particle_passes.h"
#include "cindrova2/simulator_setup/simulator_setup_particles.h"
#include "cindrova2/simulator_setup/tests/simulator_setup_test_support.h"
#include "curve/curve.h"
#include "graph/node_colors.h"

namespace {

namespace cs = cindrova_simulator;
using cindrova2::Setup_Nodes;
using nodes::Node_Particles_Emitter;
using nodes::Node_Shape_Primitive;

struct Particle_Setup : setup_test::Graph_Fixture {
    nodes::Node_Simulation* sim = nullptr;

    void SetUp() override {
        Graph_Fixture::SetUp();
        sim = make<nodes::Node_Simulation>();
    }
    Node_Particles_Emitter* emitter(double rate = 100) {
        auto* e = make<Node_Particles_Emitter>();
        e->part_emission_rate = rate;
        e->part_emission_burst_size = rate / 10;
        link(&e->node, "Particle Emitter", &sim->node, "Emitters");
        return e;
    }
    Node_Shape_Primitive* shape(Node_Particles_Emitter* e, cs::Primitive_Emit_Type type) {
        auto* p = make<Node_Shape_Primitive>();
        p->type = type;
        p->shape_active = true;
        link(&p->node, "Shape", &e->node, "Shape");
        return p;
    }
    Setup_Nodes found(bool part = true, bool sim_c = true, bool vol_c = false) {
        Setup_Nodes f;
        f.sim = sim;
        f.part_connect = part;
        f.sim_connect = sim_c;
        f.vol_connect = vol_c;
        return f;
    }
    void run(const Setup_Nodes& f) { cindrova2::setup_particle_emitters(f, ctx.get(), std::pmr::get_default_resource()); }
    void run() { run(found()); }
    const std::vector<cs::Particles_Emitter_Data>& records() { return ctx->sim_ctx.particles_emitters_data; }
};

TEST_F(Particle_Setup, RenderingModeFollowsTheConnections) {
    using M = cs::Main_Rendering_Mode;
    struct Case {
        bool part, sim_c, vol_c, render, inject;
        M mode;
        bool has_particles;
    };
    for (const Case& c : {Case{false, true, true, true, true, M::Volumetric, false},
                          Case{true, true, false, true, false, M::Particles_Experimental, true},
                          Case{true, true, true, true, true, M::Hybrid_Experimental, true},
                          Case{true, true, false, false, true, M::Volumetric_Inject, true},
                          Case{true, false, true, true, true, M::Volumetric, true},
                          Case{true, false, false, false, false, M::Volumetric, false},
                          Case{true, true, false, false, false, M::Volumetric, true}}) {
        Setup_Nodes f = found(c.part, c.sim_c, c.vol_c);
        f.particles_render = c.render;
        f.particles_inject = c.inject;
        run(f);
        const cs::Particles_Data& d = ctx->sim_ctx.particles_data;
        EXPECT_EQ(d.main_rendering_mode, c.mode) << c.part << c.sim_c << c.vol_c << c.render << c.inject;
        EXPECT_EQ(d.has_particles, c.has_particles);
    }
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(ctx->sim_ctx.particles_emitters_sim_data.empty());
    EXPECT_TRUE(ctx->sim_ctx.uniforms_distance_ops_particles.empty());
}

TEST_F(Particle_Setup, TrailSettings) {
    sim->part_trail_folding = cs::Particles_Trail_Folding::_8;
    sim->part_trail_color_attenuation = 30;
    sim->part_trail_sphere_radius = 250;
    sim->part_trail_inverted_ramp = true;
    struct Case {
        cs::Particles_Trail_Size size;
        int64_t group;
    };
    for (const Case& c : {Case{cs::Particles_Trail_Size::_1, 1}, Case{cs::Particles_Trail_Size::_4, 4},
                          Case{cs::Particles_Trail_Size::_64, 64}, Case{cs::Particles_Trail_Size::_1024, 1024}}) {
        sim->part_trail_size = c.size;
        ctx->sim_ctx.particles_data.part_display_scale = 0.5f;
        run();
        const cs::Particles_Data& d = ctx->sim_ctx.particles_data;
        EXPECT_EQ(d.part_trail_group, c.group);
        EXPECT_EQ(d.part_trail_folding, 8);
        EXPECT_FLOAT_EQ(d.part_trail_color_attenuation, 0.7f);
        EXPECT_FLOAT_EQ(d.part_trail_sphere_radius, 2.5f);
        EXPECT_EQ(d.part_trail_inverted_ramp, 1.0f);
        EXPECT_EQ(d.part_simulation_connected, 1.0f);
        EXPECT_EQ(d.part_display_scale, 1.0f);   // a value left from before is not kept
    }
    run(found(false));
    const cs::Particles_Data& d = ctx->sim_ctx.particles_data;
    EXPECT_EQ(d.part_trail_group, 1);
    EXPECT_EQ(d.part_trail_folding, 1);
    EXPECT_EQ(d.part_display_scale, 1.0f);
    EXPECT_EQ(d.part_trail_sphere_radius, 10.0f);
    EXPECT_EQ(d.part_trail_color_attenuation, 1.0f);
    EXPECT_EQ(d.part_simulation_connected, 0.0f);
}

TEST_F(Particle_Setup, ShapesShareTheRateAndDisabledOnesAddNoRecord) {
    Node_Particles_Emitter* e = emitter(100);
    Node_Shape_Primitive* a = shape(e, cs::Primitive_Emit_Type::Box);
    Node_Shape_Primitive* b = shape(e, cs::Primitive_Emit_Type::Cylinder);
    a->box_size = {2, 4, 6};
    b->cylinder_height = 3;
    b->cylinder_radius = 0.25;
    run();
    ASSERT_EQ(records().size(), 2u);
    EXPECT_FLOAT_EQ(records()[0].part_emission_rate, 50.0f);
    EXPECT_FLOAT_EQ(records()[0].part_emission_burst_size, 5.0f);
    EXPECT_EQ(records()[0].part_emission_type, cs::Particle_Emission_Type::Box);
    EXPECT_EQ(records()[0].part_emission_box_size[0], 1.0f);
    EXPECT_EQ(records()[0].part_emission_box_size[1], 2.0f);
    EXPECT_EQ(records()[0].part_emission_box_size[2], 3.0f);
    EXPECT_EQ(records()[1].part_emission_type, cs::Particle_Emission_Type::Cylinder);
    EXPECT_EQ(records()[1].part_emission_cylinder_height, 6.0f);
    EXPECT_EQ(records()[1].part_emission_cylinder_radius, 0.25f);
    EXPECT_EQ(ctx->sim_ctx.particles_emitters_sim_data.size(), 2u);

    b->node.disabled = true;
    run();
    ASSERT_EQ(records().size(), 1u);
    EXPECT_FLOAT_EQ(records()[0].part_emission_rate, 50.0f);
    // An inactive primitive emits nothing; an emitter switched off neither.
    b->node.disabled = false;
    b->shape_active = false;
    run();
    ASSERT_EQ(records().size(), 2u);
    EXPECT_EQ(records()[1].part_emission_rate, 0.0f);
    EXPECT_EQ(records()[1].part_emission_burst_size, 0.0f);
    e->node.on = false;
    run();
    EXPECT_EQ(records()[0].part_emission_rate, 0.0f);
}

// A disabled emitter is as if unlinked: no record, no mask, and with no
// other emitter the particle passes stop (has_particles clear). Switched
// off it keeps its record (its particles live on) and emits nothing.
TEST_F(Particle_Setup, ADisabledEmitterStopsTheParticles) {
    Node_Particles_Emitter* a = emitter(100);
    shape(a, cs::Primitive_Emit_Type::Sphere);
    a->part_render = true;
    Setup_Nodes f = found();
    f.particles_render = true;
    run(f);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_TRUE(ctx->sim_ctx.particles_data.has_particles);
    EXPECT_EQ(ctx->sim_ctx.particles_data.main_rendering_mode, cs::Main_Rendering_Mode::Particles_Experimental);

    a->node.disabled = true;
    run(f);
    EXPECT_TRUE(records().empty());
    EXPECT_TRUE(ctx->sim_ctx.particles_emitters_sim_data.empty());
    EXPECT_FALSE(ctx->sim_ctx.particles_data.has_particles);
    EXPECT_EQ(ctx->sim_ctx.particles_data.main_rendering_mode, cs::Main_Rendering_Mode::Volumetric);

    // A second, enabled emitter keeps the passes; only it has a record.
    Node_Particles_Emitter* b = emitter(30);
    b->part_render = false;
    run(f);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_FLOAT_EQ(records()[0].part_emission_rate, 30.0f);
    EXPECT_TRUE(ctx->sim_ctx.particles_data.has_particles);
    // Rendering follows the enabled emitters only.
    EXPECT_EQ(ctx->sim_ctx.particles_data.main_rendering_mode, cs::Main_Rendering_Mode::Volumetric);

    b->node.disabled = true;
    a->node.disabled = false;
    a->node.on = false;
    run(f);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].part_emission_rate, 0.0f);
    EXPECT_TRUE(ctx->sim_ctx.particles_data.has_particles);
}

TEST_F(Particle_Setup, PrimitiveShapeFieldsByType) {
    using P = cs::Primitive_Emit_Type;
    using E = cs::Particle_Emission_Type;
    Node_Particles_Emitter* e = emitter();
    Node_Shape_Primitive* p = shape(e, P::Sphere);
    p->sphere_radius = 1.5;
    p->rounded_box_size = {2, 2, 4};
    p->rounded_box_bevel = 0.5;
    p->capsule_radius = 3;
    p->capsule_length = 0.5;
    p->tube_height = 2;
    p->tube_thickness = 0.1;
    p->spiral_pinching = 40;
    p->ellipsoid_radius = {1, 2, 3};
    p->hemisphere_radius = 4;
    const cs::Particles_Emitter_Data* r = nullptr;
    auto at = [&] { return &records()[0]; };
    for (auto [type, emission] :
         {std::pair{P::Sphere, E::Sphere}, {P::Box, E::Box}, {P::Rounded_Box, E::Rounded_Box}, {P::Capsule, E::Capsule},
          {P::Torus, E::Torus}, {P::Cylinder, E::Cylinder}, {P::Rounded_Cylinder, E::Rounded_Cylinder}, {P::Tube, E::Tube},
          {P::Cone, E::Cone}, {P::Rounded_Cone, E::Rounded_Cone}, {P::Ellipsoid, E::Ellipsoid},
          {P::Hemisphere, E::Hemisphere}, {P::Spiral, E::Spiral}}) {
        p->type = type;
        run();
        r = at();
        EXPECT_EQ(r->part_emission_type, emission) << int(type);
        switch (type) {
        case P::Sphere: EXPECT_EQ(r->part_emission_sphere_radius, 1.5f); break;
        case P::Rounded_Box:
            EXPECT_EQ(r->part_emission_box_size[2], 2.0f);
            EXPECT_EQ(r->part_emission_box_bevel, 0.25f);
            break;
        case P::Capsule:
            EXPECT_EQ(r->part_emission_box_size[0], 3.0f);
            EXPECT_EQ(r->part_emission_box_size[1], 0.5f);
            EXPECT_EQ(r->part_emission_box_size[2], 0.0f);
            break;
        case P::Tube:
            EXPECT_EQ(r->part_emission_cylinder_height, 4.0f);
            EXPECT_FLOAT_EQ(r->part_emission_tube_thickness, 0.1f);
            break;
        case P::Spiral: EXPECT_FLOAT_EQ(r->part_emission_spiral_pinching, 0.4f); break;
        case P::Ellipsoid: EXPECT_EQ(r->part_emission_ellipsoid_size[1], 2.0f); break;
        case P::Hemisphere: EXPECT_EQ(r->part_emission_sphere_radius, 4.0f); break;
        default: break;
        }
    }
}

TEST_F(Particle_Setup, APrimitiveIsPlacedByTheEmittersRotation) {
    Node_Particles_Emitter* e = emitter();
    Node_Shape_Primitive* p = shape(e, cs::Primitive_Emit_Type::Sphere);
    e->transform = {{0, 0, 5}, {0, 0, 90}};
    e->previous_transform = {{0, 0, 0}, {0, 0, 0}};
    p->transform = {{1, 0, 0}, {0, 0, 90}};
    p->previous_transform = {{1, 0, 0}, {0, 0, 0}};
    run();
    const cs::Particles_Emitter_Data& r = records()[0];
    EXPECT_NEAR(r.position[0], 0, 1e-6);
    EXPECT_NEAR(r.position[1], 1, 1e-6);
    EXPECT_NEAR(r.position[2], 5, 1e-6);
    EXPECT_NEAR(std::abs(r.rotation_q[2]), 1, 1e-6);
    EXPECT_NEAR(r.rotation_q[3], 0, 1e-6);
    EXPECT_EQ(r.rotation[2], 90.0f);
    EXPECT_NEAR(r.previous_position[0], 1, 1e-6);
    EXPECT_NEAR(r.previous_rotation_q[3], 1, 1e-6);
    // Rotation about X applies first.
    const base::DQuat q = base::quat_from_euler_degrees(base::DVec3{90, 90, 0});
    const base::DVec3 out = base::quat_rotate(q, base::DVec3{0, 1, 0});
    EXPECT_NEAR(out[0], 1, 1e-12);   // Rx takes y to z, then Ry takes z to x
    EXPECT_NEAR(out[1], 0, 1e-12);
    EXPECT_NEAR(out[2], 0, 1e-12);
}

TEST_F(Particle_Setup, AnImportShapeEmitsFromItsModelOnceUploaded) {
    Node_Particles_Emitter* e = emitter(100);
    auto* import = make<nodes::Node_Import>();
    link(&import->node, "Geometry", &e->node, "Shape");
    run();
    EXPECT_EQ(records()[0].part_emission_type, cs::Particle_Emission_Type::Point);
    EXPECT_EQ(records()[0].part_polygons_model_index, 0);   // no asset: nothing written

    cs::Asset asset;
    asset.model_index = 1;
    cs::Model model;
    ctx->sim_ctx.models[1] = &model;
    import->asset = &asset;
    run();
    EXPECT_EQ(records()[0].part_polygons_model_index, -1);
    EXPECT_EQ(records()[0].part_emission_type, cs::Particle_Emission_Type::Point);
    EXPECT_FLOAT_EQ(records()[0].part_emission_rate, 100.0f);
    model.uploaded = true;
    run();
    EXPECT_EQ(records()[0].part_polygons_model_index, 1);
    EXPECT_EQ(records()[0].part_emission_type, cs::Particle_Emission_Type::From_Polygons);
    EXPECT_EQ(records()[0].part_polygons_emission_mask, 0);
    asset.model_index = 9;   // beyond the model slots
    run();
    EXPECT_EQ(records()[0].part_polygons_model_index, -1);
    import->asset = nullptr;
    ctx->sim_ctx.models[1] = nullptr;
}

TEST_F(Particle_Setup, RecordFieldConversions) {
    Node_Particles_Emitter* e = emitter();
    e->part_style_entangled_count = 2.5;
    e->part_style_clumped_count = -2.5;
    e->seed = -7.9;
    e->particles_initial_temperature_type = cs::Particle_Initial_Temperature_Type::Uniform_Temperature;
    e->part_uniform_temperature = 1500;
    e->part_inject_temperature = {{100, 200}};
    e->particles_color_filter_type = cs::Particle_Color_Filter_Type::Modulation_Over_Speed;
    e->particles_color_filter_flip = true;
    e->particles_filter_speed_limits = {{1, 9}};
    e->particles_physics_limits = {{20, 70}};
    e->part_cone_spread = 180;
    e->part_inject_smoke = 25;
    e->part_type = cs::Particle_Type::Emissive;
    e->part_inject_light = true;
    e->part_inject_occlusion = true;
    e->part_injection = true;
    e->part_pause_until_unfreeze = true;
    e->part_render = true;
    run();
    const cs::Particles_Emitter_Data& r = records()[0];
    EXPECT_EQ(r.part_style_entangled_count, 3);
    EXPECT_EQ(r.part_style_clumped_count, -3);
    EXPECT_EQ(r.seed, -7);
    EXPECT_EQ(r.part_inject_temperature_min, 1500.0f);
    EXPECT_EQ(r.part_inject_temperature_max, 1500.0f);
    EXPECT_EQ(r.particles_filter_min, 9.0f);
    EXPECT_EQ(r.particles_filter_max, 1.0f);
    EXPECT_FLOAT_EQ(r.particles_min_physics, 0.3f);
    EXPECT_FLOAT_EQ(r.particles_max_physics, 0.8f);
    EXPECT_FLOAT_EQ(r.part_cone_spread, float(M_PI));
    EXPECT_FLOAT_EQ(r.part_inject_smoke, 0.25f);
    EXPECT_EQ(r.part_emission_type, cs::Particle_Emission_Type::Point);
    EXPECT_EQ(r.particles_size_curve, int32_t(e->node.curve_datas[0].unique_id));
    // Emissive: light injection counts, occlusion does not; the Simulation
    // node's particles reach no Scene, so nothing renders.
    EXPECT_TRUE(r.part_inject_light);
    EXPECT_FALSE(r.part_inject_occlusion);
    EXPECT_FALSE(r.part_render);
    EXPECT_TRUE(r.part_injection);
    EXPECT_FALSE(r.part_pause_until_unfreeze);
    EXPECT_EQ(r.flags, 2 | 8 | 64 | 256);

    auto* scene = make<nodes::Node_Scene>();
    link(&sim->node, "Particles", &scene->node, "Particles");
    e->particles_color_filter_flip = false;
    e->particles_initial_temperature_type = cs::Particle_Initial_Temperature_Type::Random_Per_Particle;
    run();
    EXPECT_TRUE(records()[0].part_render);
    EXPECT_EQ(records()[0].flags & 1, 1);
    EXPECT_EQ(records()[0].particles_filter_min, 1.0f);
    EXPECT_EQ(records()[0].part_inject_temperature_min, 100.0f);
    EXPECT_EQ(records()[0].part_inject_temperature_max, 200.0f);
}

// The emitter's percentages become fractions once, in the set-up: the
// record the GPU reads holds the same fractions (the occlusion was once
// scaled again there, a hundredth of what the node asks).
TEST_F(Particle_Setup, PercentagesReachTheGpuEmitterAsFractionsOnce) {
    Node_Particles_Emitter* e = emitter();
    e->particles_occlusion = 25;
    e->particles_fading_rate = 50;
    e->particles_color_boost = 150;
    e->particles_roundness = 30;
    e->part_velocity_damping = 40;
    run();
    const cs::GPU_Particle_Emitter g = cs::gpu_particle_emitter(records()[0]);
    EXPECT_FLOAT_EQ(g.particles_occlusion, 0.25f);
    EXPECT_FLOAT_EQ(g.fading_rate, 0.5f);
    EXPECT_FLOAT_EQ(g.particles_color_boost, 1.5f);
    EXPECT_FLOAT_EQ(g.roundness, 1.3f);
    EXPECT_FLOAT_EQ(g.part_velocity_damping, 0.4f);
    // The set-up's record keeps the percentages the GPU record makes fractions.
    EXPECT_EQ(records()[0].particles_fading_rate, 50.0f);
    EXPECT_EQ(records()[0].particles_color_boost, 150.0f);
    EXPECT_EQ(records()[0].particles_roundness, 30.0f);
    EXPECT_EQ(records()[0].part_velocity_damping, 40.0f);
    EXPECT_EQ(records()[0].particles_occlusion, 0.25f);  // a fraction in the set-up's record already
}

// Each emitter's "Display scale multiplier" (percent) is its particles'
// display scale, a factor in its record; the drawing's global scale over
// them all is 1 whatever an earlier frame left in it.
TEST_F(Particle_Setup, DisplayScaleIsEachEmittersMultiplier) {
    Node_Particles_Emitter* a = emitter();
    Node_Particles_Emitter* b = emitter();
    struct Case {
        double a_percent, b_percent;
        float stale;   // the global scale before the frame
    };
    for (const Case& c : {Case{100, 100, 1}, Case{250, 50, 0.5f}, Case{1, 500, 3}}) {
        a->part_display_scale = c.a_percent;
        b->part_display_scale = c.b_percent;
        ctx->sim_ctx.particles_data.part_display_scale = c.stale;
        run();
        ASSERT_EQ(records().size(), 2u);
        EXPECT_FLOAT_EQ(records()[0].part_display_scale, float(c.a_percent * 0.01));
        EXPECT_FLOAT_EQ(records()[1].part_display_scale, float(c.b_percent * 0.01));
        EXPECT_FLOAT_EQ(cs::gpu_particle_emitter(records()[1]).part_display_scale, float(c.b_percent * 0.01));
        EXPECT_EQ(ctx->sim_ctx.particles_data.part_display_scale, 1.0f) << c.stale;
    }
}

// The record names the emitter's first three curves by their unique ids:
// the size over life (its first), the temperature ramp (its second) and the
// temperature fade (its third); the smoke, fuel, flames and velocity fade
// curves after them are the node's alone.
TEST_F(Particle_Setup, TheRecordNamesTheEmittersFirstThreeCurves) {
    Node_Particles_Emitter* e = emitter();
    ASSERT_EQ(e->node.curve_datas.size(), 7u);
    for (size_t i = 0; i < 7; i++) e->node.curve_datas[i].unique_id = graph::i64(40 + i);
    run();
    const cs::Particles_Emitter_Data& r = records()[0];
    EXPECT_EQ(r.particles_size_curve, 40);
    EXPECT_EQ(r.part_inject_temperature_ramp, 41);
    EXPECT_EQ(r.part_curve_fade, 42);
    const cs::GPU_Particle_Emitter g = cs::gpu_particle_emitter(r);
    EXPECT_EQ(g.size_curve, 40);
    EXPECT_EQ(g.curve_fade_id, 42);
    EXPECT_EQ(sizeof g, 176u);
}

TEST_F(Particle_Setup, GradientsOnlyForTheFirstFiveLinks) {
    auto* gradient = make<graph::Node_Color_Gradient>();
    gradient->color_gradient.keys.push_back({{0.5, 0.5, 0.5, 0.25}, 0});
    std::vector<Node_Particles_Emitter*> emitters;
    for (int i = 0; i < 6; ++i) {
        Node_Particles_Emitter* e = emitter();
        graph::expose_parameter_by_key(&e->node, "particles_initial_color");
        link(&gradient->node, "Color", &e->node, "Initial color");
        emitters.push_back(e);
    }
    run();
    ASSERT_EQ(records().size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_TRUE(records()[i].has_initial_color_gradient) << i;
        EXPECT_FALSE(records()[i].has_color_over_life_gradient);
        EXPECT_NEAR(records()[i].initial_color_gradient_data.colors[200][0], std::pow(0.5, 2.2), 1e-6);
        EXPECT_EQ(records()[i].initial_color_gradient_data.colors[200][3], 0.25f);
    }
    EXPECT_FALSE(records()[5].has_initial_color_gradient);
    EXPECT_EQ(records()[5].initial_color_gradient_data.colors[200][0], 0.0f);
    // The simulation's list carries no emitter without a shape.
    EXPECT_TRUE(ctx->sim_ctx.particles_emitters_sim_data.empty());
}

TEST_F(Particle_Setup, MaskDepthIsTheDeepestEmittersWhateverTheOrder) {
    Node_Particles_Emitter* a = emitter();
    Node_Particles_Emitter* b = emitter();
    auto* mask = make<Node_Shape_Primitive>();
    mask->shape_active = true;
    link(&mask->node, "Shape", &b->node, "Mask Shapes");
    const graph::i64 depth = nodes::get_shape_node_stack_depth(&b->node);
    ASSERT_GT(depth, nodes::get_shape_node_stack_depth(&a->node));
    ctx->sim_ctx.uniforms_distance_ops_particles_max_depth = 99;
    run();
    EXPECT_EQ(ctx->sim_ctx.uniforms_distance_ops_particles_max_depth, depth);
    EXPECT_EQ(records()[1].start_shape, 0);
    EXPECT_EQ(records()[1].num_shapes, 1);  // the primitive mask
}

TEST_F(Particle_Setup, AHardResetRearmsEveryBurst) {
    ctx->sim_ctx.should_step = false;
    ctx->gpu_particles_ctx.burst_status = {true, true, false, true};
    cindrova2::setup_particle_state(found(), graph, ctx.get(), false);
    EXPECT_EQ(ctx->gpu_particles_ctx.burst_status, (std::vector<bool>{true, true, false, true}));
    cindrova2::setup_particle_state(found(), graph, ctx.get(), true);
    EXPECT_EQ(ctx->gpu_particles_ctx.burst_status, (std::vector<bool>{false, false, false, false}));
}

}  // namespace
