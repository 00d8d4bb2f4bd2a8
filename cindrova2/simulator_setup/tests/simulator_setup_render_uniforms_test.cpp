// Every uniform the render set-up sends is read: the built-in default project
// at a tiny grid is set up and rendered through the application's own path in
// a few scenes (lit and unlit, shapes shown, particles, vorticles, each draw
// mode) while the uniform setters note what they are given. A name sent on
// its own that its program has no active uniform of is a setting no program
// reads (the driver drops a declared uniform that no code path uses); a field
// of a record sent whole must be read by at least one program it goes to.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/program_table_data.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/uniforms.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_render.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "simulator_setup_fixture.h"
#include "simulator_setup_unread_rows.h"
#include "testing/headless_gl.h"

namespace {

namespace cs = cindrova_simulator;

using setup_test::Unread_Row;

// Names that no program reads by design, each with its reason.
const Unread_Row allowed_unread[] = {
    {"*", "precomputed_light_dir",
     "a light direction given from outside: the set-up keeps use_precomputed_light_dir off and nothing writes "
     "the direction"},
    {"*", "use_precomputed_light_dir", "always off (see precomputed_light_dir)"},
    {"*", "simulation_mode", "the mode chooses the program (combustion or coloured smoke), as unlit mode does"},
    {"*", "bloom_radius", "the bloom's blur passes take their radius from their own level sizes"},
    // The first render mip holds the shapes' occlusion scaled by their
    // shadowing intensity already (none while shapes cast none), with the
    // lit particles' beside it.
    {"Raytrace_Raymarch_Ground", "shapes_shadowing_intensity", "the first mip holds the shapes' shadows scaled"},
    {"Lighting_Simple", "shapes_shadowing_intensity", "the first mip holds the shapes' shadows scaled"},
    {"Raytrace_Raymarch_Skybox", "render_volume", "the sky shows no volume"},
    {"Raytrace_Raymarch_Skybox", "time_in_seconds", "the sky does not change with the time"},
    {"Raytrace_Pre_Raymarch", "time_in_seconds", "the occupancy it reads is this frame's already"},
    {"Raytrace_Pre_Raymarch", "upscale", "its volume size is the upscaled volume's already"},
    {"Raytrace_Raymarch_*", "time_in_seconds",
     "the march reads this frame's volume; its noise follows the frame count (the shape programs take the time)"},
    {"Raytrace_Raymarch_*", "enable_fxaa_export", "the anti-aliasing pass after the march reads it"},
    {"Raytrace_Raymarch_LW_Combustion_SOIT", "volume_and_particles", "sent equal to read_soit, which it reads"},
    {"Raytrace_Raymarch_LW_Colored_Smoke_SOIT", "volume_and_particles", "sent equal to read_soit, which it reads"},
    {"Raytrace_Raymarch_Unlit_*", "image_size_full", "the unlit march keeps no translucency records"},
    {"Raytrace_Raymarch_Unlit_*", "image_size_soit", "the unlit march keeps no translucency records"},
    {"Raytrace_Raymarch_Unlit_*", "lowres_soit", "the unlit march keeps no translucency records"},
    {"Raytrace_Raymarch_Unlit_*", "read_soit", "the unlit march keeps no translucency records"},
    {"Raytrace_Raymarch_Unlit_*", "volume_and_particles", "the unlit march keeps no translucency records"},
    {"Raytrace_Raymarch_Unlit_*", "lighting_quality_multiplier", "the unlit march reads no light volume"},
    {"Raytrace_Raymarch_SDF_L1*", "render_scattering", "unlit shapes: albedo and emission, no light"},
    {"Raytrace_Raymarch_SDF_L1*", "shape_light_count", "unlit shapes: albedo and emission, no light"},
    {"Raytrace_Raymarch_SDF_L2*", "render_scattering", "black shapes"},
    {"Raytrace_Raymarch_SDF_L2*", "render_emissive", "black shapes"},
    {"Raytrace_Raymarch_SDF_L2*", "shape_light_count", "black shapes"},
    {"Raytrace_Raymarch_SDF_L3*", "render_scattering", "holdout shapes: no colour"},
    {"Raytrace_Raymarch_SDF_L3*", "render_emissive", "holdout shapes: no colour"},
    {"Raytrace_Raymarch_SDF_L3*", "shape_light_count", "holdout shapes: no colour"},
    {"Raytrace_Postprocess", "volume_and_particles",
     "the merged image of volume and particles is post-processed alike"},
    // The secondary pass gets every post-process setting; the filter programs
    // of the extra post-process read these.
    {"Raytrace_Postprocess_Sec", "chromatic_abb_distort", "read by the chromatic aberration filter"},
    {"Raytrace_Postprocess_Sec", "chromatic_abb_iterations", "read by the chromatic aberration filter"},
    {"Raytrace_Postprocess_Sec", "edge_detect_base", "read by the edge filter"},
    {"Raytrace_Postprocess_Sec", "edge_detect_color", "read by the edge filter"},
    {"Raytrace_Postprocess_Sec", "edge_detect_ramp", "read by the edge filter"},
    {"Raytrace_Postprocess_Sec", "edge_detect_style", "read by the edge filter"},
    {"Raytrace_Postprocess_Sec", "kuwahara_intensity", "read by the Kuwahara filter"},
    // The viewport's particle programs draw the plain image; the export
    // program draws the layers.
    {"Particles_Render_HQ", "advanced_mode", "the export layers: the export program's"},
    {"Particles_Render_LQ", "advanced_mode", "the export layers: the export program's"},
    {"Particles_Render_HQ", "render_layer", "the export layers: the export program's"},
    {"Particles_Render_LQ", "render_layer", "the export layers: the export program's"},
    {"Particles_Render_HQ", "depth_min", "the depth layer: the export program's"},
    {"Particles_Render_LQ", "depth_min", "the depth layer: the export program's"},
    {"Particles_Render_HQ", "depth_max", "the depth layer: the export program's"},
    {"Particles_Render_LQ", "depth_max", "the depth layer: the export program's"},
    {"Particles_Render_HQ", "temperature_range_min", "the temperature layer: the export program's"},
    {"Particles_Render_LQ", "temperature_range_min", "the temperature layer: the export program's"},
    {"Particles_Render_HQ", "temperature_range_max", "the temperature layer: the export program's"},
    {"Particles_Render_LQ", "temperature_range_max", "the temperature layer: the export program's"},
    {"Vorticles_Render", "M",
     "the vorticles live in grid space, which to_voxel_scale and center_pos take to the world PVM takes to the screen"},
    {"Vorticles_Render", "cam_f", "a vorticle's disc lies across its own axis, whatever the camera's"},
    {"Vorticles_Render", "cam_r", "a vorticle's disc lies across its own axis, whatever the camera's"},
    {"Vorticles_Render", "cam_u", "a vorticle's disc lies across its own axis, whatever the camera's"},
    {"Vorticles_Render", "voxel_size", "its inverse, to_voxel_scale, is the one the distances need"},
    {"Particles_Render_*", "particles_count", "the draw takes its count from the sort's indirect command"},
    {"Particles_Render_*", "particles_offset", "the draw takes its order from the sort's index list"},
    {"Particles_Render_*", "cam_pos_p", "a particle's distance is taken from the ray march's camera, the same point"},
    {"Particles_Render_*", "display_scale", "a particle's size is its display size times its emitter's scale alone"},
};

// Names still without a reader: each is a setting that does not work yet.
// A row here is a fault to mend, not a design.
// (None at present.)
const std::vector<Unread_Row> not_read_yet = {};

bool allowed(std::string_view program, std::string_view name) {
    return setup_test::find_unread_row({allowed_unread, not_read_yet}, program, name) != nullptr;
}

graph::Node* first_of_kind(cindrova2::Project* project, const char* kind) {
    for (graph::Node* n : project->graph->nodes)
        if (graph::node_is_kind(n, kind)) return n;
    return nullptr;
}

class Render_Uniforms : public ::testing::Test {
protected:
    static constexpr int W = 32;
    static constexpr int H = 18;

    void SetUp() override {
        if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
        // An eighth of its resolution per axis.
        project_ = setup_test::open_default_project(8, W, H);
        ASSERT_NE(project_, nullptr);
        saved_procedures_ = cs::render_procedures();
        saved_preferences_ = *cindrova2::app().setup.viewport_render_preferences;
        ctx_ = std::make_unique<cs::Context>();
        cs::init_simulator(*ctx_, nullptr);
    }
    void TearDown() override {
        if (!ctx_) return;
        cs::watch_uniform_sends(nullptr);
        cs::render_procedures() = saved_procedures_;
        *cindrova2::app().setup.viewport_render_preferences = saved_preferences_;
        cs::release_simulator(*ctx_);
        cindrova2::delete_project(project_);
        cindrova2::app().current = nullptr;
    }

    void run(cs::Draw_Mode mode, int frames) {
        for (int i = 0; i < frames; i++, frame_++) {
            const double time = frame_ / 60.0;
            cindrova2::do_simulation_setup(project_, ctx_.get(), mode, time);
            cs::do_simulation(ctx_.get(), mode, time);
        }
        gl::glFinish();
    }

    // The render passes' own programs (the simulation's are checked with
    // the simulation).
    bool checked(cs::Program_Type p) const { return setup_test::has_rendering_source(cs::program_rows[size_t(p)]); }

    cindrova2::Project* project_ = nullptr;
    std::unique_ptr<cs::Context> ctx_;
    cs::Render_Procedures saved_procedures_;
    cindrova2::Viewport_Render_Preferences saved_preferences_;
    int frame_ = 0;
};

TEST_F(Render_Uniforms, EverySentNameIsReadInEveryScene) {
    cs::Uniform_Sends sends;
    cs::watch_uniform_sends(&sends);
    std::vector<std::string> scenes_run;
    auto scene = [&](const char* what, cs::Draw_Mode mode, int frames) {
        run(mode, frames);
        scenes_run.push_back(what);
    };

    scene("lit viewport", cs::Draw_Mode::Raytracer, 3);
    cindrova2::app().setup.viewport_render_preferences->unlit = true;
    scene("unlit viewport", cs::Draw_Mode::Raytracer, 2);
    cindrova2::app().setup.viewport_render_preferences->unlit = false;

    // The emitter's shape shown in the volume.
    graph::Node* emitter = first_of_kind(project_, "Node_Emitter");
    ASSERT_NE(emitter, nullptr);
    graph::node_data<nodes::Node_Emitter>(emitter)->show_emitter = true;
    project_->settings.show_shapes = true;
    scene("shapes shown", cs::Draw_Mode::Raytracer, 2);

    // The default project's particle emitter, switched on.
    graph::Node* particles = first_of_kind(project_, "Node_Particles_Emitter");
    ASSERT_NE(particles, nullptr);
    particles->disabled = false;
    scene("particles", cs::Draw_Mode::Raytracer, 4);
    EXPECT_TRUE(ctx_->sim_ctx.particles_data.has_particles) << "the particles scene has no particles";

    // Vorticles, shown: a force of the simulation, and the active node.
    graph::Node* sim_node = first_of_kind(project_, "Node_Simulation");
    graph::Pin* forces_pin = setup_test::find_pin(sim_node, "Forces", false);
    ASSERT_NE(forces_pin, nullptr);
    auto* vorticles = graph::new_node<nodes::Node_Force_Vorticles>(&setup_test::registry());
    ASSERT_NE(vorticles, nullptr);
    graph::add_node_without_selecting(project_->graph, &vorticles->node);
    vorticles->vorticles_active = true;
    vorticles->vorticles_view = true;
    ASSERT_FALSE(vorticles->node.outputs.empty());
    graph::link_pin(vorticles->node.outputs[0], graph::as_input(forces_pin));
    project_->graph->active_node_id = vorticles->node.id;
    scene("vorticles", cs::Draw_Mode::Raytracer, 2);
    EXPECT_TRUE(ctx_->sim_ctx.debug_data.show_vorticles) << "the vorticles scene shows none";

    scene("preview", cs::Draw_Mode::Preview, 2);
    scene("debug", cs::Draw_Mode::Debug, 2);
    cs::watch_uniform_sends(nullptr);

    std::string unread_named, unread_fields;
    // A record field -> read by some program it went to, or by one that got
    // it on its own.
    std::map<std::string, bool> field_read;
    std::set<std::string> read_anywhere;
    size_t watched = 0;
    for (const auto& [key, send] : sends) {
        const auto& [program, name] = key;
        if (!checked(program)) continue;
        watched++;
        if (send.active) read_anywhere.insert(setup_test::without_indices(name));
        const std::string_view program_name = cs::program_type_name(program);
        if (send.record) {
            field_read[setup_test::without_indices(name)] |= send.active;
            continue;
        }
        if (!send.active && !allowed(program_name, name))
            unread_named += "\n  " + std::string(program_name) + ": " + name;
    }
    for (const auto& [field, read] : field_read)
        if (!read && !read_anywhere.contains(field) && !allowed("*", field)) unread_fields += "\n  " + field;
    EXPECT_GT(watched, 200u) << "the watch saw too little to judge";
    EXPECT_TRUE(unread_named.empty()) << "names sent that their program does not read:" << unread_named;
    EXPECT_TRUE(unread_fields.empty()) << "record fields no program they go to reads:" << unread_fields;
}

}  // namespace
