// The Simulation node kind: its table, tabs, per-frame remapping and the
// values the set-up relies on.
#include <cmath>

#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/tests/kind_fixture.h"
#include "graph/parameter.h"
#include "graph/queries.h"

namespace nodes_test {
namespace {

using cindrova_simulator::Simulation_Mode;
using cindrova_simulator::Upscaler_Setting;
using nodes::Node_Simulation;
using S = std::vector<std::string>;

struct Simulation : Kind_Fixture {
    Node_Simulation* sim = nullptr;
    void SetUp() override {
        Kind_Fixture::SetUp();
        add(nodes::register_node_simulation);
        sim = make<Node_Simulation>();
        ASSERT_NE(sim, nullptr);
    }
    void update() { sim->node.vtable->update(&sim->node); }
};

TEST_F(Simulation, KindInformationAndDefaults) {
    const graph::Node_Info_Base* info = sim->node.info;
    EXPECT_EQ(info->label, "Simulation");
    EXPECT_EQ(info->description, "This node represents the global simulation controls.");
    EXPECT_EQ(info->parameter_count, 131);
    EXPECT_EQ(info->max_instances, 1);
    EXPECT_FALSE(info->toggleable);
    ASSERT_EQ(info->tab_descriptions.size(), 3u);
    EXPECT_EQ(info->tab_descriptions.at("Projection").size(), 634u);
    EXPECT_EQ(info->tab_descriptions.at("Dissipation").size(), 720u);
    EXPECT_EQ(info->tab_descriptions.at("Diffusion").size(), 719u);
    EXPECT_EQ(info->tab_descriptions.count("projection"), 0u);
    EXPECT_EQ(info->tab_descriptions.count("Domain"), 0u);
    S keys = descriptor_keys(&sim->node);
    EXPECT_EQ(keys.front(), "upscaling");
    EXPECT_EQ(keys[36], "adv_parameters.advect_fuel");
    EXPECT_EQ(keys.back(), "prevent_velocity_leakage");
    int adv = 0, projection = 0;
    for (const std::string& k : keys) {
        adv += k.rfind("adv_parameters.", 0) == 0;
        projection += k.rfind("projection_controls.", 0) == 0;
    }
    EXPECT_EQ(adv, 27);
    EXPECT_EQ(projection, 8);

    ASSERT_EQ(sim->node.inputs.size(), 3u);
    EXPECT_EQ(sim->node.inputs[0]->base.info->label, "Forces");
    EXPECT_EQ(sim->node.inputs[1]->base.info->label, "Emitters");
    EXPECT_EQ(sim->node.inputs[2]->base.info->label, "Colliders");
    ASSERT_EQ(sim->node.outputs.size(), 2u);
    EXPECT_EQ(sim->node.outputs[0]->base.info->label, "Volume");
    EXPECT_EQ(sim->node.outputs[1]->base.info->label, "Particles");

    EXPECT_EQ(sim->num_voxels[0], 128);
    EXPECT_EQ(sim->num_voxels[2], 256);
    EXPECT_EQ(sim->requested_num_voxels[2], 256);
    EXPECT_EQ(sim->voxel_size, 0.1);
    EXPECT_EQ(sim->zero_position_x, cindrova_simulator::Zero_Positioning::Center);
    EXPECT_EQ(sim->zero_position_z, cindrova_simulator::Zero_Positioning::Min);
    EXPECT_EQ(sim->velocity_advection_mode, cindrova_simulator::Advection_Mode::Cubic);
    EXPECT_EQ(sim->advection_accuracy, cindrova_simulator::Advection_Accuracy::Second_Order);
    EXPECT_EQ(sim->loop_bounds[0], 64);
    EXPECT_EQ(sim->loop_bounds[1], 127);
    EXPECT_EQ(sim->repeat_frames, 128);
    EXPECT_EQ(sim->timestep, 60);
    EXPECT_EQ(sim->master_smoke_dissipation, 30);
    EXPECT_EQ(sim->adv_parameters.temperature_diffusion_speed, 0.77);
    EXPECT_EQ(sim->adv_parameters.combustion_fuel_loss, 39.583);
    EXPECT_EQ(nodes::find_projection_quality_preset(sim->projection_controls), 0);  // "Fast"
}

TEST_F(Simulation, OneInstancePerGraph) {
    graph::Context* g = graph::new_context(&registry);
    graph::Node* first = &graph::new_node<Node_Simulation>(&registry)->node;
    graph::add_node_without_selecting(g, first);
    EXPECT_FALSE(graph::check_node_instance_limit(g, first->info->type).ok);
    graph::delete_context(g, true);
}

TEST_F(Simulation, TabsFollowTheSimulationMode) {
    EXPECT_EQ(tabs(&sim->node), (S{"Domain", "Simulation", "Time Control", "Projection", "Combustion", "Dissipation",
                                   "Diffusion", "Vorticity", "Force", "Wind", "Shredding", "Mask", "Visual",
                                   "Particles"}));
    EXPECT_EQ(listing(&sim->node, "Dissipation").size(), 8u);
    EXPECT_EQ(listing(&sim->node, "Diffusion"),
              (S{"adv_parameters.smoke_diffusion_speed", "adv_parameters.temperature_diffusion_speed",
                 "adv_parameters.fuel_diffusion_speed", "adv_parameters.flames_diffusion_speed",
                 "adv_parameters.force_diffusion_speed"}));
    EXPECT_EQ(listing(&sim->node, "Force").size(), 11u);

    sim->simulation_mode = Simulation_Mode::Colored_Smoke;
    S t = tabs(&sim->node);
    EXPECT_EQ(std::find(t.begin(), t.end(), "Combustion"), t.end());
    EXPECT_EQ(t.size(), 13u);
    EXPECT_EQ(listing(&sim->node, "Dissipation"),
              (S{"adv_parameters.force_dissipation_rate", "adv_parameters.smoke_dissipation_rate",
                 "adv_parameters.smoke_dissipation"}));
    EXPECT_EQ(listing(&sim->node, "Diffusion"),
              (S{"adv_parameters.smoke_diffusion_speed", "adv_parameters.color_diffusion_speed",
                 "adv_parameters.force_diffusion_speed"}));
    S force = listing(&sim->node, "Force");
    EXPECT_EQ(std::find(force.begin(), force.end(), "fuel_weight"), force.end());
    EXPECT_TRUE(listing(&sim->node, "domain").empty());
    EXPECT_TRUE(listing(&sim->node, "").empty());
}

TEST_F(Simulation, ProjectionTab) {
    const S simple = {"hourglass_filter_strength", "reuse_pressure_solution", "prevent_velocity_leakage",
                      "collision_fudge", "projection_control_mode", "#projection_controls_quality"};
    EXPECT_EQ(listing(&sim->node, "Projection"), simple);
    sim->projection_control_mode = nodes::Projection_Control_Mode::Advanced;
    S advanced = listing(&sim->node, "Projection");
    ASSERT_EQ(advanced.size(), 14u);
    EXPECT_EQ(advanced[6], "projection_controls.projection_iterations");
    EXPECT_EQ(advanced[7], "projection_controls.multigrid_iterations");
    sim->prevent_velocity_leakage = true;
    advanced = listing(&sim->node, "Projection");
    ASSERT_EQ(advanced.size(), 14u);
    EXPECT_EQ(S(advanced.begin() + 6, advanced.end()),
              (S{"projection_controls.projection_iterations", "#locked projection_controls.multigrid_iterations",
                 "#locked projection_controls.solve_iterations", "projection_controls.sor_iterations",
                 "projection_controls.correction_iterations", "#locked projection_controls.smooth_omega",
                 "#locked projection_controls.solve_omega", "projection_controls.sor_omega"}));
}

TEST_F(Simulation, ProjectionPresets) {
    EXPECT_EQ(nodes::find_projection_quality_preset(sim->projection_controls), 0);
    sim->projection_controls.sor_iterations = 5;
    EXPECT_EQ(nodes::find_projection_quality_preset(sim->projection_controls), -1);  // "Custom"
    nodes::apply_projection_quality_preset(sim, nodes::Projection_Quality::Balanced);
    const nodes::Projection_Controls& c = sim->projection_controls;
    EXPECT_EQ((std::array<double, 8>{c.projection_iterations, c.multigrid_iterations, c.solve_iterations,
                                     c.sor_iterations, c.correction_iterations, c.smooth_omega, c.solve_omega,
                                     c.sor_omega}),
              (std::array<double, 8>{1, 2, 28, 8, 3, 120, 170, 180}));
    EXPECT_EQ(nodes::find_projection_quality_preset(c), 1);
    sim->projection_controls.smooth_omega = 100;  // as converted from an old project
    EXPECT_EQ(nodes::find_projection_quality_preset(c), -1);
}

TEST_F(Simulation, TimeControlByLoopingMode) {
    using cindrova_simulator::Simulation_Looping_Mode;
    EXPECT_EQ(listing(&sim->node, "Time Control"), (S{"looping_mode", "freeze_simulation", "timestep"}));
    sim->looping_mode = Simulation_Looping_Mode::Repeat_Simulation;
    EXPECT_EQ(listing(&sim->node, "Time Control"),
              (S{"looping_mode", "repeat_frames", "freeze_simulation", "timestep"}));
    sim->looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    S loop = listing(&sim->node, "Time Control");
    ASSERT_EQ(loop.size(), 6u);
    EXPECT_EQ(loop[0],
              "#attention looping_mode Note: The following functionality does not work with the Loop Simulation mode: "
              "upscaling, GPU-particles, shape particles.\nThis mode is slower to compute and uses more memory; using "
              "sharp gradients can cause flickering. Consume at your own risk");
    EXPECT_EQ(S(loop.begin() + 1, loop.end()),
              (S{"#loop_bounds", "blending_mode", "blending_curve", "freeze_simulation", "timestep"}));
}

TEST_F(Simulation, SimulationDomainVisualAndParticlesTabs) {
    using cindrova_simulator::Advection_Mode;
    EXPECT_EQ(listing(&sim->node, "Simulation"),
              (S{"simulation_mode", "advection_mode", "velocity_advection_mode", "velocity_limiting",
                 "voxel_advection_mode", "voxel_limiting", "advection_accuracy", "advection_offset"}));
    sim->velocity_advection_mode = Advection_Mode::Linear;
    sim->voxel_advection_mode = Advection_Mode::Linear;
    EXPECT_EQ(listing(&sim->node, "Simulation").size(), 6u);

    EXPECT_EQ(listing(&sim->node, "Domain"),
              (S{"#current_size", "requested_num_voxels", "requested_voxel_size", "requested_upscaling",
                 "#apply_new_resolution", "fast_upscaler", "zero_position_x", "zero_position_y", "zero_position_z",
                 "parent_control", "position"}));
    sim->parent_control = true;
    sim->position = {1, 2, 3};
    update();
    S domain = listing(&sim->node, "Domain");
    EXPECT_EQ(S(domain.begin() + 9, domain.end()),
              (S{"parent_control", "#text Position: x: 1.000 m, y: 2.000 m, z: 3.000 m", "position_inherit",
                 "rotation_inherit", "scale_inherit", "position_offset"}));

    EXPECT_EQ(listing(&sim->node, "Visual"), S{"visual_enable"});
    sim->visual_enable = true;
    EXPECT_EQ(listing(&sim->node, "Visual"),
              (S{"visual_enable", "persistent_gizmo", "visual_mode", "visual_arrow_type", "visual_density",
                 "visual_min_size", "visual_size", "visual_arrow_color", "visual_arrow_thiccness", "visual_limit"}));
    sim->visual_mode = cindrova_simulator::Vector_Grid_Vis_Mode::_2D_Grid;
    EXPECT_EQ(listing(&sim->node, "Visual"),
              (S{"visual_enable", "persistent_gizmo", "visual_mode", "visual_density", "visual_axis",
                 "visual_offset_x", "visual_offset_y", "visual_offset_z", "visual_size", "visual_min_size",
                 "visual_heatmap", "visual_limit"}));

    EXPECT_EQ(listing(&sim->node, "Particles"), (S{"part_HQ_rendering", "part_render_type", "part_trail_size"}));
    sim->part_trail_size = cindrova_simulator::Particles_Trail_Size::_16;
    EXPECT_EQ(listing(&sim->node, "Particles"),
              (S{"part_HQ_rendering", "part_render_type", "part_trail_size", "part_trail_type", "part_trail_folding",
                 "part_trail_color_attenuation", "part_trail_inertia", "part_trail_inverted_ramp"}));
    sim->part_trail_type = cindrova_simulator::Particles_Trail_Type::Sphere;
    EXPECT_EQ(listing(&sim->node, "Particles").size(), 6u);

    // Every key listed anywhere is a descriptor, but for the two the panel interprets itself.
    for (const std::string& tab : tabs(&sim->node)) expect_keys_known(&sim->node, listing(&sim->node, tab), {"advection_mode", "part_render_type"});
    // The rows no tab lists.
    sim->adv_mode = false;
    for (const char* hidden : {"upscaling", "num_voxels", "voxel_size", "master_smoke_dissipation", "previous_mode",
                               "visual_voxels_per_arrow"})
        for (const std::string& tab : tabs(&sim->node)) {
            S rows = listing(&sim->node, tab);
            EXPECT_EQ(std::find(rows.begin(), rows.end(), hidden), rows.end()) << hidden << " in " << tab;
        }
}

TEST_F(Simulation, SimpleModeDerivesTheCombustionSettings) {
    update();
    const nodes::Node_Simulation_adv_parameters& r = sim->remap_parameters;
    EXPECT_TRUE(r.advect_fuel);
    EXPECT_DOUBLE_EQ(r.fuel_OIF, 40);
    EXPECT_DOUBLE_EQ(r.combustion_temperature_gain, 4800);
    EXPECT_DOUBLE_EQ(r.combustion_fuel_loss, 44);
    EXPECT_DOUBLE_EQ(r.combustion_gas_release, 60);
    EXPECT_DOUBLE_EQ(r.extinction_smoke_gain, 15);
    EXPECT_EQ(r.combustion_ignition_temperature, 2600);
    EXPECT_EQ(r.flames_oxygen_weight, 100);
    // Dissipation and diffusion come from the advanced set.
    sim->adv_parameters.smoke_dissipation_rate = 12;
    update();
    EXPECT_EQ(sim->remap_parameters.smoke_dissipation_rate, 12);
    EXPECT_EQ(sim->remap_parameters.temperature_diffusion_speed, 0.77);
    EXPECT_FALSE(sim->previous_mode);
    EXPECT_EQ(listing(&sim->node, "Combustion"), (S{"adv_mode", "master_smoke", "master_flame", "master_expansion"}));
}

TEST_F(Simulation, SwitchingToAdvancedSeedsFromTheSliders) {
    sim->master_flame = 50;
    update();
    sim->adv_mode = true;
    update();
    EXPECT_DOUBLE_EQ(sim->adv_parameters.combustion_temperature_gain, 6000);
    EXPECT_DOUBLE_EQ(sim->adv_parameters.fuel_OIF, 50);
    EXPECT_DOUBLE_EQ(sim->adv_parameters.combustion_fuel_loss, 40);
    EXPECT_TRUE(sim->previous_mode);
    S rows = listing(&sim->node, "Combustion");
    ASSERT_EQ(rows.size(), 14u);
    EXPECT_EQ(rows[0], "#attention adv_mode Unchecking \"Advanced parameters\" will reset your changes");
    EXPECT_EQ(rows[3], "adv_parameters.flames_oxygen_weight");
    // Advanced edits survive while the mode stays on ...
    sim->adv_parameters.fuel_OIF = 77;
    update();
    EXPECT_EQ(sim->adv_parameters.fuel_OIF, 77);
    // ... and are lost when it is switched off and on again.
    sim->adv_mode = false;
    update();
    sim->adv_mode = true;
    update();
    EXPECT_DOUBLE_EQ(sim->adv_parameters.fuel_OIF, 50);
}

TEST_F(Simulation, ImportControlWithNothingLinkedKeepsTheBounds) {
    sim->position = {4, 5, 6};
    sim->parent_control = true;
    update();
    ASSERT_NE(sim->control_pin, nullptr);
    EXPECT_EQ(sim->node.inputs.size(), 4u);
    EXPECT_EQ(sim->control_pin->base.info->label, "Import control");
    EXPECT_EQ(sim->transform.position, (std::array<double, 3>{4, 5, 6}));
    EXPECT_EQ(sim->transform.rotation, (std::array<double, 3>{0, 0, 0}));
    // Clearing the switch removes the pin with its link; setting it again makes a new, unlinked pin.
    graph::Output_Pin* source = sim->node.outputs[0];
    graph::link_pin(source, sim->control_pin);
    ASSERT_EQ(source->base.raw_links.size(), 1u);
    sim->parent_control = false;
    update();
    EXPECT_EQ(sim->control_pin, nullptr);
    EXPECT_EQ(sim->node.inputs.size(), 3u);
    EXPECT_TRUE(source->base.raw_links.empty());
    sim->parent_control = true;
    update();
    ASSERT_NE(sim->control_pin, nullptr);
    EXPECT_TRUE(sim->control_pin->base.raw_links.empty());
    EXPECT_EQ(sim->transform.position, (std::array<double, 3>{4, 5, 6}));
}

TEST(Simulation_Resolution, RequestedCountsRoundUpToMultiplesOf32) {
    const struct {
        double requested;
        int64_t applied;
    } cases[] = {{100, 128}, {20, 32}, {10, 32}, {512, 512}, {33.9, 64}, {32, 32}, {0, 32}, {-5, 32},
                 {2048, 2048}, {2049, 2048}, {1e12, 2048}, {NAN, 32}, {INFINITY, 32}};
    for (const auto& c : cases) EXPECT_EQ(nodes::round_voxel_count(c.requested), c.applied) << c.requested;
}

TEST_F(Simulation, TheDeviceLimitCanBeGiven) {
    EXPECT_EQ(nodes::round_voxel_count(1500, 1000), 992);  // the limit rounded down to a multiple of 32
    EXPECT_EQ(nodes::round_voxel_count(900, 1000), 928);
    EXPECT_EQ(nodes::round_voxel_count(100, 0), 32);
    sim->num_voxels = {1024, 512, 64};
    sim->upscaling = Upscaler_Setting::X2;
    EXPECT_FALSE(nodes::validate_node_simulation(&sim->node, 1000));
    EXPECT_EQ(sim->num_voxels[0], 992);
    EXPECT_EQ(sim->upscaling, Upscaler_Setting::None);
    sim->requested_num_voxels = {600, 100, 100};
    sim->requested_upscaling = Upscaler_Setting::X2;
    nodes::apply_requested_resolution(sim, 4096);
    EXPECT_EQ(sim->num_voxels[0], 608);
    EXPECT_EQ(sim->upscaling, Upscaler_Setting::X2);  // 1216 fits a 4096 device
}

TEST_F(Simulation, ApplyingTheRequestedResolution) {
    sim->requested_num_voxels = {100, 20, 512};
    sim->requested_voxel_size = 0.25;
    sim->requested_upscaling = Upscaler_Setting::X2;
    sim->should_apply_new_resolution = true;
    nodes::apply_requested_resolution(sim);
    EXPECT_EQ(sim->num_voxels[0], 128);
    EXPECT_EQ(sim->num_voxels[1], 32);
    EXPECT_EQ(sim->num_voxels[2], 512);
    EXPECT_EQ(sim->voxel_size, 0.25);
    EXPECT_EQ(sim->upscaling, Upscaler_Setting::X2);
    EXPECT_FALSE(sim->should_apply_new_resolution);
    // An upscaled grid beyond the device limit gets a lower factor.
    sim->requested_num_voxels = {1024, 64, 64};
    sim->requested_upscaling = Upscaler_Setting::X4;
    nodes::apply_requested_resolution(sim);
    EXPECT_EQ(sim->num_voxels[0], 1024);
    EXPECT_EQ(sim->upscaling, Upscaler_Setting::X2);
}

TEST_F(Simulation, ZeroPositionFollowsTheBoundsAndTheirPlacement) {
    using cindrova_simulator::Zero_Positioning;
    sim->num_voxels = {128, 64, 32};
    sim->voxel_size = 0.5;
    sim->position = {1, 2, 3};
    update();
    const struct {
        Zero_Positioning x, y, z;
        std::array<double, 3> expected;
    } cases[] = {
        {Zero_Positioning::Center, Zero_Positioning::Center, Zero_Positioning::Min, {31, 14, -3}},
        {Zero_Positioning::Min, Zero_Positioning::Max, Zero_Positioning::Max, {-1, 30, 13}},
    };
    for (const auto& c : cases) {
        sim->zero_position_x = c.x;
        sim->zero_position_y = c.y;
        sim->zero_position_z = c.z;
        nodes::update_zero_position_in_units(sim);
        EXPECT_EQ(sim->zero_position_in_units, c.expected);
    }
}

TEST_F(Simulation, RequestedResolutionHash) {
    const uint64_t h = nodes::hash_requested_resolution(*sim);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(nodes::hash_requested_resolution(*sim), h);
    sim->requested_num_voxels[2] = 128;
    const uint64_t h2 = nodes::hash_requested_resolution(*sim);
    EXPECT_NE(h2, h);
    sim->requested_voxel_size = 0.2;
    EXPECT_NE(nodes::hash_requested_resolution(*sim), h2);
    const uint64_t h3 = nodes::hash_requested_resolution(*sim);
    sim->requested_upscaling = Upscaler_Setting::X3;
    EXPECT_NE(nodes::hash_requested_resolution(*sim), h3);
    // The values in effect are not part of it.
    const uint64_t h4 = nodes::hash_requested_resolution(*sim);
    sim->num_voxels[0] = 32;
    EXPECT_EQ(nodes::hash_requested_resolution(*sim), h4);
}

TEST_F(Simulation, ValidationRepairsValuesThatDriveAllocationOrDivision) {
    EXPECT_TRUE(nodes::validate_node_simulation(&sim->node));  // the defaults are usable
    const struct {
        const char* what;
        void (*spoil)(Node_Simulation*);
        bool (*check)(const Node_Simulation*);
    } cases[] = {
        {"voxel count beyond the texture limit", [](Node_Simulation* s) { s->num_voxels[1] = 4096; },
         [](const Node_Simulation* s) { return s->num_voxels[1] == 2048; }},
        {"voxel count of 0", [](Node_Simulation* s) { s->num_voxels[0] = 0; },
         [](const Node_Simulation* s) { return s->num_voxels[0] == 32; }},
        {"voxel count off the 32 grid", [](Node_Simulation* s) { s->num_voxels[2] = 100; },
         [](const Node_Simulation* s) { return s->num_voxels[2] == 128; }},
        {"upscaled grid too large",
         [](Node_Simulation* s) {
             s->num_voxels = {2048, 32, 32};
             s->upscaling = Upscaler_Setting::X3;
         },
         [](const Node_Simulation* s) { return s->upscaling == Upscaler_Setting::None; }},
        {"voxel size 0", [](Node_Simulation* s) { s->voxel_size = 0; },
         [](const Node_Simulation* s) { return s->voxel_size == 0.001; }},
        {"requested voxel size negative", [](Node_Simulation* s) { s->requested_voxel_size = -1; },
         [](const Node_Simulation* s) { return s->requested_voxel_size == 0.001; }},
        {"time step 0", [](Node_Simulation* s) { s->timestep = 0; },
         [](const Node_Simulation* s) { return s->timestep == 1; }},
        {"time step not a number", [](Node_Simulation* s) { s->timestep = NAN; },
         [](const Node_Simulation* s) { return s->timestep == 1; }},
        {"repeat frame 0", [](Node_Simulation* s) { s->repeat_frames = 0; },
         [](const Node_Simulation* s) { return s->repeat_frames == 1; }},
        {"empty loop", [](Node_Simulation* s) { s->loop_bounds = {{10, 10}}; },
         [](const Node_Simulation* s) { return s->loop_bounds[0] == 10 && s->loop_bounds[1] == 11; }},
    };
    for (const auto& c : cases) {
        Node_Simulation* s = graph::new_node<Node_Simulation>(&registry);
        c.spoil(s);
        EXPECT_FALSE(nodes::validate_node_simulation(&s->node)) << c.what;
        EXPECT_TRUE(c.check(s)) << c.what;
        EXPECT_TRUE(nodes::validate_node_simulation(&s->node)) << c.what;
        // The per-frame update repairs as well.
        c.spoil(s);
        s->node.vtable->update(&s->node);
        EXPECT_TRUE(c.check(s)) << c.what << " (update)";
        graph::delete_node(&s->node);
    }
}

}  // namespace
}  // namespace nodes_test
