// Every uniform the simulation step is sent is read: the built-in default
// project at a tiny grid is set up and stepped through the application's own
// path in a few scenes (the default fire, particles that inject, vorticles,
// coloured smoke, an upscaled grid with cubic, higher-order advection) while
// the uniform setters note what they are given. The programs watched are the
// step's and the utility passes' (every program whose source is not a
// rendering one). A name sent on its own that its program has no active
// uniform of is a setting the program ignores; a field of a record sent whole
// must be read by at least one program it goes to.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/program_table_data.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/uniforms.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "simulator_setup_fixture.h"
#include "simulator_setup_unread_rows.h"
#include "testing/headless_gl.h"

namespace {

namespace cs = cindrova_simulator;

using setup_test::Unread_Row;
using setup_test::without_indices;

// The particles' lighting: a lit particle takes the shadow and twice the
// scattered light at its place, untinted by the volume's own colouring.
constexpr const char* lit_by_light_alone =
    "a particle's light is the shadow and twice the scattered light at its place";

// Names that their program does not read by design.
const Unread_Row unread_by_design[] = {
    // Fields of the render records the particle passes are sent whole, which
    // no program reads.
    {"*", "precomputed_light_dir", "a light direction given from outside: the set-up keeps it off"},
    {"*", "use_precomputed_light_dir", "always off (see precomputed_light_dir)"},
    {"*", "bloom_radius", "the bloom's blur passes take their radius from their own level sizes"},
    // The injection programs.
    {"Inject_*", "u_colored_smoke_mode", "the mode chooses the program (combustion or coloured smoke)"},
    {"Inject_*", "sim_advection_offset", "read on the host: the advection takes it as u_advection_offset_scaled"},
    {"Inject_*", "sim_flags", "its bits are retired; the set-up leaves it 0"},
    {"Inject_Colored_Smoke_*", "sim_buoyancy", "coloured smoke carries no heat to lift it"},
    {"Inject_Colored_Smoke_*", "sim_combustion_*", "coloured smoke does not burn"},
    {"Inject_Colored_Smoke_*", "sim_extinction_*", "coloured smoke does not burn"},
    {"Inject_Colored_Smoke_*", "sim_flames_*", "coloured smoke has no flames"},
    {"Inject_Colored_Smoke_*", "sim_fuel_*", "coloured smoke has no fuel"},
    {"Inject_Colored_Smoke_*", "sim_shredding_*", "the shredding follows the flames, which coloured smoke has not"},
    {"Inject_Colored_Smoke_*", "sim_temperature_cooling", "coloured smoke has no temperature"},
    // The advection.
    {"Advect_Cubic_Cubic_Second_NoUpscale", "u_num_voxel_voxels",
     "its scalar grid is the velocity grid: it samples both at the velocity's size"},
    {"Advect_Cubic_Cubic_Second_Upscale", "u_num_velocity_voxels",
     "the upscaled pass reads the velocity through normalised coordinates"},
    {"Advect_*", "u_uvw_scale", "the programs find a cell's coordinates from the grid sizes they are sent"},
    {"Advect_*", "u_advection_offset", "the programs take the offset in texture space, u_advection_offset_scaled"},
    {"Advect_*", "u_dt", "the programs take the step per axis in texture space, u_dt_scaled"},
    {"Advect_*", "u_upscale_scale", "the upscale factor follows from the two grid sizes the programs are sent"},
    {"Advect_*", "u_inverse_upscale_scale", "the upscale factor follows from the two grid sizes the programs are sent"},
    // The particle passes.
    {"Particles_Injection_Color_Update", "simulation_mode", "a particle's light is the same in either mode"},
    {"Particles_Injection_Color_Update", "time_in_seconds", "a particle's light does not change with the clock"},
    {"Particles_Shadow_Injection_Update", "simulation_mode", "a particle's occlusion is the same in either mode"},
    {"Particles_Shadow_Injection_Update", "time_in_seconds", "a particle's occlusion does not change with the clock"},
    {"Particles_Spawn_*", "first_spawned", "the spawn places its particles from new_particles_emission_start"},
    {"Particles_Spawn_*", "last_spawned", "the spawn places its particles from new_particles_emission_start"},
    {"Particles_Spawn_*", "wrap_spawned", "the spawn places its particles from new_particles_emission_start"},
    {"Particles_Spawn_*", "new_particles_emission_end", "the start and emission_count give the range"},
    {"Particles_Spawn_*", "spawn_penultimate_position", "particles are spread along the last step's path only"},
    {"Particles_Spawn_*", "spawn_penultimate_rotation", "particles are spread along the last step's path only"},
    {"Particles_Spawn_*", "blend_type", "the drawing reads the blend type from the emitter record"},
    {"Particles_Spawn_*", "part_type", "the lighting reads lit or emissive from the emitter record's flags"},
    {"Particles_Spawn_*", "flags", "the lighting and drawing read the emitter record's flags"},
    {"Particles_Spawn_*", "particles_color_boost", "the lighting applies the boost from the emitter record"},
    {"Particles_Spawn_*", "simulation_mode",
     "particles carry every quantity; the injection drops what the mode has not"},
    {"Particles_Spawn_*", "part_trail_folding",
     "the spawn fills whole groups; the folding is the lighting's and drawing's"},
    {"Particles_Physics_*", "gradient_flags", "the colour over life is the lighting's"},
    {"Particles_Physics_*", "particles_modulation_color", "the colour over life is the lighting's"},
    {"Particles_Physics_*", "camera_forward", "the physics does not depend on the camera"},
    {"Particles_Physics_*", "frame_count", "the physics' random streams follow the particle ids and the time"},
    {"Particles_Physics_*", "frame_oddness", "the physics' random streams follow the particle ids and the time"},
    {"Particles_Soit_Merge", "alpha_blend", "the merge always blends by the records' alpha"},
    {"Particles_Lighting_*", "camera_forward", "the depth key is the distance from the camera, not the depth"},
    {"Particles_Lighting_*", "particles_modulation_color", "each emitter's own modulation colour is in its record"},
    {"Particles_Lighting_*", "color_dense_smoke", lit_by_light_alone},
    {"Particles_Lighting_*", "color_fuel", lit_by_light_alone},
    {"Particles_Lighting_*", "color_thin_smoke", lit_by_light_alone},
    {"Particles_Lighting_*", "element_flames_level", lit_by_light_alone},
    {"Particles_Lighting_*", "element_fuel_level", lit_by_light_alone},
    {"Particles_Lighting_*", "element_smoke_level", lit_by_light_alone},
    {"Particles_Lighting_*", "flames_alpha", lit_by_light_alone},
    {"Particles_Lighting_*", "powder_intensity", lit_by_light_alone},
    {"Particles_Lighting_*", "scattering_intensity", lit_by_light_alone},
    {"Particles_Lighting_*", "smoke_B_ramp", lit_by_light_alone},
    {"Particles_Lighting_*", "smoke_G_ramp", lit_by_light_alone},
    {"Particles_Lighting_*", "smoke_R_ramp", lit_by_light_alone},
    {"Particles_Lighting_*", "smoke_coloring_source", lit_by_light_alone},
    {"Particles_Lighting_*", "smoke_remap_offset", lit_by_light_alone},
    {"Particles_Lighting_*", "smoke_remap_ramp", lit_by_light_alone},
    {"Particles_Lighting_*", "smoke_remap_scale", lit_by_light_alone},
    {"Particles_Lighting_*", "translucency_min", lit_by_light_alone},
    {"Particles_Lighting_*", "translucency_scale", lit_by_light_alone},
    {"Particles_Lighting_*", "frame_count", "the light is read at the particle's place, the same every frame"},
    {"Particles_Lighting_*", "frame_oddness", "the light is read at the particle's place, the same every frame"},
    {"Particles_Lighting_*", "delta_time", "a trail's colours move one element a frame, whatever the step's length"},
    {"Particles_Lighting_*", "part_trail_inverted_ramp", "a trail's colours move from the leader down, either ramp"},
    // The vorticle update.
    {"Vorticles_Update", "vorticles_ramp", "the force falloff is the injection's: it takes it as u_vorticles_ramp"},
    {"Vorticles_Update", "vorticles_param4", "no spawn shape has more than four parameters; the set-up leaves it 0"},
    {"Vorticles_Update", "vorticles_param5", "no spawn shape has more than four parameters; the set-up leaves it 0"},
    {"Vorticles_Update", "vorticles_param6", "no spawn shape has more than four parameters; the set-up leaves it 0"},
    {"Vorticles_Update", "vorticles_param7", "no spawn shape has more than four parameters; the set-up leaves it 0"},
    // The collider injection into the scattering mip.
    {"Mip_Inject_Colliders_*", "simulation_mode",
     "the shapes' light and shadow and the particles' light join the scattering alike in either mode"},
};

// Names still without a reader: settings that do not work yet. A row here is
// a fault to mend, not a design.
const std::vector<Unread_Row> unread_not_built = {};

const Unread_Row* find_row(std::string_view program, std::string_view name) {
    return setup_test::find_unread_row({unread_by_design, unread_not_built}, program, name);
}

// The programs of the step and of the utility passes.
bool simulation_program(cs::Program_Type p) {
    const cs::Program_Row& row = cs::program_rows[size_t(p)];
    return row.file0 && !setup_test::has_rendering_source(row);
}

template <typename T>
T* first_node(cindrova2::Project* project, const char* kind, graph::Node** node = nullptr) {
    for (graph::Node* n : project->graph->nodes)
        if (graph::node_is_kind(n, kind)) {
            if (node) *node = n;
            return graph::node_data<T>(n);
        }
    return nullptr;
}

class Step_Uniforms : public ::testing::Test {
protected:
    void SetUp() override {
        if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
        project_ = setup_test::open_default_project(8, 32, 18);
        ASSERT_NE(project_, nullptr);
        ctx_ = std::make_unique<cs::Context>();
        cs::init_simulator(*ctx_, nullptr);
    }
    void TearDown() override {
        if (!ctx_) return;
        cs::watch_uniform_sends(nullptr);
        cs::release_simulator(*ctx_);
        cindrova2::delete_project(project_);
        cindrova2::app().current = nullptr;
    }

    void run(int frames, cs::Draw_Mode mode = cs::Draw_Mode::Raytracer) {
        for (int i = 0; i < frames; i++, frame_++) {
            const double time = frame_ / 60.0;
            cindrova2::do_simulation_setup(project_, ctx_.get(), mode, time);
            cs::do_simulation(ctx_.get(), mode, time);
        }
        gl::glFinish();
    }

    cindrova2::Project* project_ = nullptr;
    std::unique_ptr<cs::Context> ctx_;
    int frame_ = 0;
};

TEST_F(Step_Uniforms, EverySentNameIsReadInEveryScene) {
    cs::Uniform_Sends sends;
    cs::watch_uniform_sends(&sends);

    run(3);   // the default fire

    graph::Node* particles_node = nullptr;
    auto* particles = first_node<nodes::Node_Particles_Emitter>(project_, "Node_Particles_Emitter", &particles_node);
    ASSERT_NE(particles, nullptr);
    particles_node->disabled = false;
    particles->part_injection = true;
    particles->part_inject_velocity = 100;
    run(4);
    EXPECT_TRUE(ctx_->sim_ctx.particles_data.has_particles) << "the particles scene has no particles";

    graph::Node* sim_node = nullptr;
    auto* simulation = first_node<nodes::Node_Simulation>(project_, "Node_Simulation", &sim_node);
    ASSERT_NE(simulation, nullptr);
    graph::Pin* forces_pin = setup_test::find_pin(sim_node, "Forces", false);
    ASSERT_NE(forces_pin, nullptr);
    auto* vorticles = graph::new_node<nodes::Node_Force_Vorticles>(&setup_test::registry());
    ASSERT_NE(vorticles, nullptr);
    graph::add_node_without_selecting(project_->graph, &vorticles->node);
    vorticles->vorticles_active = true;
    ASSERT_FALSE(vorticles->node.outputs.empty());
    graph::link_pin(vorticles->node.outputs[0], graph::as_input(forces_pin));
    run(2);
    EXPECT_TRUE(ctx_->sim_ctx.vorticles_active) << "the vorticles scene has none";

    simulation->simulation_mode = cs::Simulation_Mode::Colored_Smoke;
    run(2);
    simulation->simulation_mode = cs::Simulation_Mode::Combustion;

    simulation->requested_upscaling = cs::Upscaler_Setting::X2;
    nodes::apply_requested_resolution(simulation);
    simulation->velocity_advection_mode = cs::Advection_Mode::Cubic;
    simulation->voxel_advection_mode = cs::Advection_Mode::Cubic;
    simulation->advection_accuracy = cs::Advection_Accuracy::Second_Order;
    run(3);
    EXPECT_NE(ctx_->sim_ctx.upscaling, cs::Upscaler_Setting::None) << "the upscaled scene is not upscaled";

    run(2, cs::Draw_Mode::Preview);
    cs::watch_uniform_sends(nullptr);

    std::string unread_named, unread_fields, stale_rows;
    std::map<std::string, bool> field_read;   // record field -> read by some program it went to
    std::set<std::string> read_anywhere;
    std::set<const Unread_Row*> used_rows;
    size_t watched = 0;
    // A record goes to rendering programs too: a field is read when any
    // program reads it.
    for (const auto& [key, send] : sends)
        if (send.active) read_anywhere.insert(without_indices(key.second));
    for (const auto& [key, send] : sends) {
        const auto& [program, name] = key;
        if (!simulation_program(program)) continue;
        watched++;
        const std::string field = without_indices(name);
        const std::string program_name(cs::program_type_name(program));
        if (send.record) {
            field_read[field] |= send.active;
            continue;
        }
        if (send.active) continue;
        if (const Unread_Row* row = find_row(program_name, name)) used_rows.insert(row);
        else unread_named += "\n  " + program_name + ": " + name;
    }
    for (const auto& [field, read] : field_read) {
        if (read || read_anywhere.contains(field)) continue;
        if (const Unread_Row* row = find_row("*", field)) used_rows.insert(row);
        else unread_fields += "\n  " + field;
    }
    // A row that matched no unread name has been mended (or never held).
    for (std::span<const Unread_Row> rows : {std::span<const Unread_Row>(unread_by_design),
                                             std::span<const Unread_Row>(unread_not_built)})
        for (const Unread_Row& r : rows)
            if (!used_rows.contains(&r)) stale_rows += "\n  " + std::string(r.program) + ": " + r.name;
    for (const Unread_Row& r : unread_not_built) std::printf("not read yet: %s %s (%s)\n", r.program, r.name, r.reason);
    EXPECT_GT(watched, 200u) << "the watch saw too little to judge";
    EXPECT_TRUE(unread_named.empty()) << "names sent that their program does not read:" << unread_named;
    EXPECT_TRUE(unread_fields.empty()) << "record fields no program they go to reads:" << unread_fields;
    EXPECT_TRUE(stale_rows.empty()) << "rows that no unread name matches any more:" << stale_rows;
}

}  // namespace
