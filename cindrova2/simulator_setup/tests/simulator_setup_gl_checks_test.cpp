// The step and the viewport's render under the GL checks: no read of a
// texture or buffer a shader wrote before a barrier that covers it, no image
// loaded through a unit bound write-only, no program beyond the units GL 4.5
// guarantees or unlinked, and the same fields and picture when the work
// groups of every dispatch run in reversed or shuffled order with their
// invocations permuted. Over the default project (it emits particles too),
// the same with every wall closed, and a particle scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/gpu_particles.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator/simulator_run_render.h"
#include "cindrova2/simulator_setup/simulator_setup_models.h"
#include "cindrova2/simulator_setup/simulator_setup_render.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/simulator_setup/tests/asset_readers.h"
#include "cindrova2/ui/ui_debug_panel.h"
#include "cindrova2/viewport/viewport_render.h"
#include "fbxbridge/fbxbridge.h"
#include "kui/tests/kui_fixture.h"
#include "simulator_gl_checks.h"
#include "simulator_setup_fixture.h"
#include "testing/gl_checks/gl_checks.h"
#include "testing/headless_gl.h"

using namespace cindrova_simulator;

namespace {

constexpr int W = 64;
constexpr int H = 36;

struct Scene {
    const char* name;
    int64_t n;  // voxels per axis
    std::function<void(cindrova2::Project*, nodes::Node_Simulation*)> tweak;
    bool particles = true;  // the default project's particle emitter emits
    bool every_unit = false;  // the driver's image units answered, not only the 8 GL 4.5 guarantees
    std::function<void(cindrova2::Viewport_Render_Preferences&)> preferences{};  // the viewport's, for the run
    // Imports files (written by `tweak` through the readers): each frame
    // runs the import update first, and waits for the reads.
    bool imports = false;
    // Asserts after the run that the families the scene is for ran.
    std::function<void(const Context&)> covered{};
    int width = W;                          // the viewport's
    Draw_Mode mode = Draw_Mode::Raytracer;  // of the rendered frames
};

// The readers of the scene being run, for its tweak to write files with.
setup_test::Asset_Readers* scene_readers = nullptr;

void close_every_wall(cindrova2::Project*, nodes::Node_Simulation* s) {
    s->blocking_floor = s->blocking_ceiling = true;
    s->blocking_minus_x = s->blocking_plus_x = true;
    s->blocking_minus_y = s->blocking_plus_y = true;
}

struct Result {
    std::vector<std::vector<float>> fields;  // velocity, volume, display volume, final picture
    // Every slot of every texture the run left, by name ("Mip0 slot 1"), as
    // stored: what any pass wrote.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> outputs;
    std::string faults;
    uint64_t dispatches = 0, split = 0;
};

std::vector<float> read_chain(const Texture_Swap_Chain& c, int64_t offset) {
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    std::vector<float> out(size_t(c.w) * std::max(c.h, 1u) * std::max(c.d, 1u) * 4);
    gl::glGetTextureImage(GLuint(get_texture_chain_handle(c, offset)), 0, GL_RGBA, GL_FLOAT, GLsizei(out.size() * 4),
                          out.data());
    return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> read_every_texture(Context& ctx) {
    gl::glMemoryBarrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    for (Texture_Swap_Chain& c : ctx.textures) {
        if (c.handle_storage_variant.tag == 0 || c.w == 0) continue;
        const GLenum format = gl_format(internal_format_to_format(c.internal));
        const GLenum type = gl_type(internal_format_to_type(c.internal));
        if (format == 0 || type == 0) continue;
        const std::span<Handle> handles = get_texture_chain_storage(c);
        for (size_t k = 0; k < handles.size(); k++) {
            if (handles[k] == 0) continue;
            // Up to 4 channels of 4 bytes a texel.
            std::vector<uint8_t> bytes(size_t(c.w) * std::max(c.h, 1u) * std::max(c.d, 1u) * 16);
            gl::glGetTextureImage(GLuint(handles[k]), 0, format, type, GLsizei(bytes.size()), bytes.data());
            out.emplace_back(std::string(texture_name_string(c.name)) + " slot " + std::to_string(k), std::move(bytes));
        }
    }
    return out;
}

// Every storage buffer of the simulator, by name ("buffer ssbo_model"), as
// stored. The lists that passes append to through atomics (tiles, cells,
// shaded groups) hold their entries in the order the work groups ran: they
// are answered as their 32-bit words sorted, the same words in any order.
std::vector<std::pair<std::string, std::vector<uint8_t>>> read_every_buffer(Context& ctx) {
    gl::glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    const Simulation_Context& sim = ctx.sim_ctx;
    const GPU_Particles_Context& gp = ctx.gpu_particles_ctx;
    const std::pair<const char*, uint32_t> lists[] = {
        {"ssbo_advection_listed_cells", ctx.ssbo_advection_listed_cells},
        {"ssbo_advection_tiles", ctx.ssbo_advection_tiles},
        {"ssbo_diffusion_tiles", ctx.ssbo_diffusion_tiles},
        {"ssbo_mask_tiles", ctx.ssbo_mask_tiles},
        {"ssbo_shape_tiles", ctx.ssbo_shape_tiles},
        {"ssbo_accumulation_tiles", gp.ssbo_accumulation_tiles},
        {"ssbo_particle_tiles", gp.ssbo_particle_tiles},
    };
    const std::pair<const char*, uint32_t> buffers[] = {
#define CINDROVA_BUFFER(owner, field) {#field, owner.field}
        CINDROVA_BUFFER(ctx, ssbo_advection_tile_pieces),
        CINDROVA_BUFFER(sim, ssbo_stats),
        CINDROVA_BUFFER(sim, ssbo_bounds_reduction),
        CINDROVA_BUFFER(sim, ssbo_debug),
        CINDROVA_BUFFER(sim, ssbo_particles),
        CINDROVA_BUFFER(sim, ssbo_particles_feedback),
        CINDROVA_BUFFER(sim, ssbo_distance_fields),
        CINDROVA_BUFFER(sim, ssbo_distance_fields_collider),
        CINDROVA_BUFFER(sim, ssbo_distance_fields_particles),
        CINDROVA_BUFFER(sim, ssbo_distance_fields_masks),
        CINDROVA_BUFFER(sim, ssbo_forces),
        CINDROVA_BUFFER(sim, ssbo_voxelization_vertices),
        CINDROVA_BUFFER(sim, ssbo_vorticles),
        CINDROVA_BUFFER(sim, ssbo_model),
        CINDROVA_BUFFER(sim, ssbo_transformed_vertices),
        CINDROVA_BUFFER(sim, ssbo_soit_volume),
        CINDROVA_BUFFER(sim, ssbo_vector_grid),
        CINDROVA_BUFFER(gp, ssbo),
        CINDROVA_BUFFER(gp, ssbo_tmp),
        CINDROVA_BUFFER(gp, ssbo_limited),
        CINDROVA_BUFFER(gp, ssbo_indices),
        CINDROVA_BUFFER(gp, ssbo_indices2),
        CINDROVA_BUFFER(gp, ssbo_indirect),
        CINDROVA_BUFFER(gp, ssbo_emitter),
        CINDROVA_BUFFER(gp, ssbo_accumulation),
        CINDROVA_BUFFER(gp, ssbo_accumulation_velocity),
        CINDROVA_BUFFER(gp, ssbo_atomic_particle_counter),
        CINDROVA_BUFFER(gp, ssbo_compact),
        CINDROVA_BUFFER(gp, ssbo_compact_chunks),
        CINDROVA_BUFFER(gp, ssbo_drawn_box),
#undef CINDROVA_BUFFER
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
    const auto read = [&](const char* name, uint32_t buffer, bool as_words) {
        if (buffer == 0) return;
        GLint64 size = 0;
        gl::glGetNamedBufferParameteri64v(buffer, GL_BUFFER_SIZE, &size);
        std::vector<uint32_t> words(size_t(std::max<GLint64>(size, 0)) / 4);
        if (!words.empty()) gl::glGetNamedBufferSubData(buffer, 0, GLsizeiptr(words.size() * 4), words.data());
        if (as_words) {
            // The cell list (three dispatch words, the count, the cells) keeps
            // the cells of earlier, longer lists past its count: the live
            // part alone.
            if (buffer == ctx.ssbo_advection_listed_cells && words.size() >= 4)
                words.resize(4 + std::min<size_t>(words[3], words.size() - 4));
            std::sort(words.begin() + (buffer == ctx.ssbo_advection_listed_cells ? 4 : 0), words.end());
        }
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        out.emplace_back(std::string("buffer ") + name + (as_words ? " (its words in any order)" : ""),
                         std::move(bytes));
    };
    for (const auto& [name, buffer] : lists) read(name, buffer, true);
    for (const auto& [name, buffer] : buffers) read(name, buffer, false);
    return out;
}

// The scene stepped for `frames` frames through the real set-up and driver,
// the last `rendered` of them rendered in the viewport, under the checks;
// then `after`, under them too.
Result run(const Scene& scene, int frames, int rendered, const gl_checks::Options& options,
           const std::function<void(Context&)>& after = {}, bool every_output = false, bool every_buffer = false) {
    Result out;
    cindrova2::Project* project = setup_test::open_default_project(2, scene.width, H);
    EXPECT_NE(project, nullptr);
    if (!project) return out;
    nodes::Node_Simulation* simulation = nullptr;
    for (graph::Node* node : project->graph->nodes)
        if (graph::node_is_kind(node, "Node_Simulation")) simulation = graph::node_data<nodes::Node_Simulation>(node);
    for (size_t i = 0; i < 3; i++) simulation->requested_num_voxels[i] = scene.n;
    setup_test::Asset_Readers readers;
    if (scene.imports) {
        EXPECT_TRUE(readers.start("cindrova_gl_checks"));
        EXPECT_TRUE(fbxbridge::register_reader(&readers.assets));
        scene_readers = &readers;
    }
    const cindrova2::Render_Quality_Settings saved_quality = cindrova2::app().render_quality;
    if (scene.tweak) scene.tweak(project, simulation);
    if (!scene.particles)
        for (graph::Node* node : project->graph->nodes)
            if (auto* e = graph::node_as<nodes::Node_Particles_Emitter>(node)) e->part_emitter_active = false;
    nodes::apply_requested_resolution(simulation);
    nodes::update_zero_position_in_units(simulation);
    cindrova2::Viewport_Render_Preferences& preferences = *cindrova2::app().setup.viewport_render_preferences;
    const cindrova2::Viewport_Render_Preferences saved_preferences = preferences;
    if (scene.preferences) scene.preferences(preferences);

    const Context* named = nullptr;
    gl_checks::Checks checks(options);
    setup_test::name_simulator_objects(checks, &named);
    EXPECT_TRUE(checks.install());
    auto ctx = std::make_unique<Context>();
    named = ctx.get();
    const Render_Procedures saved = render_procedures();
    if (scene.imports) {
        init_simulator(*ctx, nullptr, &scene_readers->files, &scene_readers->assets);
    } else {
        init_simulator(*ctx, nullptr);
    }
    const auto reading = [&] {
        for (auto& [id, a] : project->assets)
            if (static_cast<Asset*>(a)->resource) return true;
        return false;
    };
    const auto still_reading = [&] {
        for (auto& [id, a] : project->assets) {
            kam::Resource* read = static_cast<Asset*>(a)->resource;
            if (read && kam::poll(read) == kam::Status::PENDING) return true;
        }
        return false;
    };
    if (scene.imports) {
        // The reads run on workers and finish in any order. Every one is
        // started and waited for before any is taken up, so that the models
        // are uploaded in the order of their nodes: the models' buffer, which
        // places each model where the arena has room when it comes, then
        // holds them at the same offsets in every run.
        for (graph::Node* node : project->graph->nodes) cindrova2::import_node_reimport(project, ctx.get(), node);
        for (int waits = 0; waits < 2000 && still_reading(); waits++)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The first frame steps the models, with their settings (which an
        // update after the upload gives them).
        for (int waits = 0; waits < 2000; waits++) {
            cindrova2::import_nodes_update(project, ctx.get(), 0.0);
            if (!reading()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    for (int frame = 0; frame < frames; frame++) {
        const double time = frame / 60.0;
        const Draw_Mode mode = frame < frames - rendered ? Draw_Mode::No_Render : scene.mode;
        if (scene.imports) cindrova2::import_nodes_update(project, ctx.get(), time);
        cindrova2::do_simulation_setup(project, ctx.get(), mode, time);
        do_simulation(ctx.get(), mode, time);
    }
    if (scene.covered) scene.covered(*ctx);
    if (after) after(*ctx);
    out.fields.push_back(read_chain(ctx->textures[size_t(Texture_Name::Velocity)], 0));
    out.fields.push_back(read_chain(ctx->textures[size_t(Texture_Name::Advection)], 0));
    out.fields.push_back(read_chain(ctx->textures[size_t(Texture_Name::Advection)], 1));
    if (rendered > 0) out.fields.push_back(read_chain(ctx->textures[size_t(Texture_Name::Render_Final)], 0));
    if (every_output) out.outputs = read_every_texture(*ctx);
    if (every_buffer)
        for (auto& b : read_every_buffer(*ctx)) out.outputs.push_back(std::move(b));
    out.faults = checks.report();
    out.dispatches = checks.dispatches();
    out.split = checks.split_dispatches();
    checks.uninstall();
    render_procedures() = saved;
    if (scene.imports) cindrova2::unimport_project_assets(project);
    release_simulator(*ctx);
    preferences = saved_preferences;
    cindrova2::app().render_quality = saved_quality;
    named = nullptr;
    cindrova2::delete_project(project);
    if (scene.imports) readers.stop();
    scene_readers = nullptr;
    cindrova2::app().current = nullptr;
    return out;
}

graph::Node* added(cindrova2::Project* project, graph::Node* node) {
    graph::add_node_without_selecting(project->graph, node);
    return node;
}

// Every family of passes the viewport's render adds to the default project's:
// the upscaler, the lights' scattering and its blur, the bloom (its chain of
// the small levels where the driver has the image units), a secondary style,
// a collider of a box shown (the voxelised colliders, the shapes' march) and
// vorticles shown.
void every_pass_family(cindrova2::Project* project, nodes::Node_Simulation* s) {
    s->requested_upscaling = Upscaler_Setting::X2;
    graph::Node* simulation = &s->node;
    auto* collider = graph::new_node<nodes::Node_Collider>(&setup_test::registry());
    auto* box = graph::new_node<nodes::Node_Shape_Primitive>(&setup_test::registry());
    auto* vorticles = graph::new_node<nodes::Node_Force_Vorticles>(&setup_test::registry());
    ASSERT_TRUE(collider && box && vorticles);
    added(project, &collider->node);
    added(project, &box->node);
    added(project, &vorticles->node);
    collider->collider_active = collider->show_collider = collider->shadow_caster = true;
    box->shape_active = true;
    box->type = Primitive_Emit_Type::Box;
    graph::link_pin(box->node.outputs[0], graph::as_input(setup_test::find_pin(&collider->node, "Shapes", false)));
    graph::link_pin(collider->node.outputs[0], graph::as_input(setup_test::find_pin(simulation, "Colliders", false)));
    vorticles->vorticles_active = vorticles->vorticles_view = true;
    graph::link_pin(vorticles->node.outputs[0], graph::as_input(setup_test::find_pin(simulation, "Forces", false)));
    for (graph::Node* node : project->graph->nodes) {
        if (auto* scene = graph::node_as<nodes::Node_Scene>(node)) {
            scene->bloom_intensity = 0.5;
            scene->rendering_style = Rendering_Style::Edge_detect_filter;
        }
        // Softer shadows: the light's blur.
        if (auto* shading = graph::node_as<nodes::Node_Shading>(node)) shading->master_shadowing_sharpness = 50;
    }
}

// An OBJ box from lo to hi (scene axes, OBJ files are Y-up), faces wound
// outwards, as object `name`.
std::string obj_box(const char* name, const double lo[3], const double hi[3], int first_vertex) {
    std::string s = std::string("o ") + name + "\n";
    char line[160];
    for (int k = 0; k < 8; k++) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", (k & 1) ? hi[0] : lo[0], (k & 4) ? hi[2] : lo[2],
                      -((k & 2) ? hi[1] : lo[1]));
        s += line;
    }
    static const int faces[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    for (const auto& f : faces) {
        std::snprintf(line, sizeof line, "f %d %d %d %d\n", f[0] + first_vertex, f[1] + first_vertex,
                      f[2] + first_vertex, f[3] + first_vertex);
        s += line;
    }
    return s;
}

// One of the FBX SDK's test files, written through the scene's readers, as
// the only shape of `emitter`: imported at `position`, scaled by `scale`
// percent.
void emit_from_model(cindrova2::Project* project, graph::Node* emitter, const char* name,
                     const std::array<double, 3>& position, double scale) {
    std::string root = CINDROVA_TEST_DATA;
    root.erase(root.rfind("/cindrova2/"));
    std::ifstream file(root + "/fbxsdk/tests/data/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << name;
    auto* model = graph::new_node<nodes::Node_Import>(&setup_test::registry());
    ASSERT_TRUE(model);
    added(project, &model->node);
    model->filename = scene_readers->write(name, bytes);
    model->curr_xform.position = position;
    model->curr_xform.scale = scale;
    graph::unlink_pin(graph::as_input(setup_test::find_pin(emitter, "Shapes", false)));
    graph::link_pin(graph::as_output(setup_test::find_pin(&model->node, "Geometry", true)),
                    graph::as_input(setup_test::find_pin(emitter, "Shapes", false)));
}

// Imported models: the volume emitter's shape is Blender's UV sphere read
// from FBX (radius 1.5 m, scaled to 3 voxels) in place of its primitive, and
// a collider shown is a file of three boxes, three meshes of one placement
// that one dispatch transforms; the voxeliser fills both. The particles are
// drawn in the volume (hybrid), their translucency recorded at low
// resolution.
void models_and_hybrid_particles(cindrova2::Project* project, nodes::Node_Simulation* s) {
    graph::Node* simulation = &s->node;
    graph::Node* emitter = nullptr;
    nodes::Node_Shape_Primitive* primitive = nullptr;
    for (graph::Node* n : project->graph->nodes) {
        if (n->info && n->info->label == "Emitter: Volume") emitter = n;
        if (auto* p = graph::node_as<nodes::Node_Shape_Primitive>(n)) primitive = p;
        if (auto* e = graph::node_as<nodes::Node_Particles_Emitter>(n)) e->part_render = true;
    }
    ASSERT_TRUE(emitter && primitive && scene_readers);
    const std::array<double, 3> c = primitive->position;
    const double v = s->voxel_size;
    emit_from_model(project, emitter, "blender_uv_sphere.fbx", c, 100 * 3 * v / 1.5);  // 3 voxels across
    std::string boxes;
    const char* names[] = {"Left", "Middle", "Right"};
    for (int k = 0; k < 3; k++) {
        const double lo[3] = {c[0] + (3 * k - 5) * v, c[1] - 2 * v, c[2] + 5 * v};
        const double hi[3] = {lo[0] + 2 * v, c[1] + 2 * v, c[2] + 7 * v};
        boxes += obj_box(names[k], lo, hi, 8 * k);
    }
    auto* plates = graph::new_node<nodes::Node_Import>(&setup_test::registry());
    auto* collider = graph::new_node<nodes::Node_Collider>(&setup_test::registry());
    ASSERT_TRUE(plates && collider);
    added(project, &plates->node);
    added(project, &collider->node);
    plates->filename = scene_readers->write("plates.obj", boxes);
    collider->collider_active = collider->show_collider = collider->shadow_caster = true;
    graph::link_pin(graph::as_output(setup_test::find_pin(&plates->node, "Geometry", true)),
                    graph::as_input(setup_test::find_pin(&collider->node, "Shapes", false)));
    graph::link_pin(collider->node.outputs[0], graph::as_input(setup_test::find_pin(simulation, "Colliders", false)));
}

void models_and_hybrid_particles_ran(const Context& ctx) {
    const Model* ball = ctx.sim_ctx.models[0];
    const Model* plates = ctx.sim_ctx.models[1];
    ASSERT_TRUE(ball && ball->uploaded && plates && plates->uploaded);
    EXPECT_GE(plates->meshes.size(), 3u);
    EXPECT_TRUE(viewport_hybrid(ctx));
}

// The solver's families the default project leaves out: coloured smoke,
// cubic advection of the fourth order with the volume limited, diffusion of
// the velocity, the smoke and the colours (by tiles), the hourglass filter, the large
// swirls (the coarse velocity), two projections (the correction between
// them), weighted Jacobi smoothing and the vertex sweeps after the cycles.
void other_solver_families(cindrova2::Project*, nodes::Node_Simulation* s) {
    s->simulation_mode = Simulation_Mode::Colored_Smoke;
    s->voxel_advection_mode = s->velocity_advection_mode = Advection_Mode::Cubic;
    s->advection_accuracy = Advection_Accuracy::Fourth_Order;
    s->voxel_limiting = s->velocity_limiting = true;
    for (nodes::Node_Simulation_adv_parameters* p : {&s->adv_parameters, &s->remap_parameters}) {
        // The velocity's wide kernel over the grid, the volume's narrow one
        // over the tiles near smoke.
        p->force_diffusion_speed = 20;
        p->smoke_diffusion_speed = 3;
        p->color_diffusion_speed = 3;
    }
    s->hourglass_filter_strength = 50;
    s->large_vorticity = 50;
    s->projection_controls.projection_iterations = 2;
    s->projection_controls.correction_iterations = 2;
    s->projection_controls.smooth_omega = 80;
}

// A projection recipe of the project's settings in place of the cycles: the
// over-relaxed vertex sweeps (eight colours, and the last voxels' colours of
// the odd extents), weighted Jacobi corner sweeps on the coarse level, the
// transfers between, over two projections.
void projection_recipe(cindrova2::Project* project, nodes::Node_Simulation* s) {
    project->settings.projection_recipe =
        "Projection:\n0 Vertex 2 1.2\n1 Corner 3 0.8\n0 Vertex 2 1.2\n"
        "Projection:\n0 Vertex 1 1.5\n";
    s->projection_controls.projection_iterations = 2;
}

// A point and a spot light beside the shading's own; the loop (of steps 0
// and 1: captured at the first step, reset and blended in place from the
// third on); the volume emitter's shape Blender's cylinder skinned to two bones and
// animated (the bone matrices, the skinned transform). Seen in a checkerboard
// viewport of an odd width (the viewport's quality, kept for the run alone).
void lights_loop_and_skinned_model(cindrova2::Project* project, nodes::Node_Simulation* s) {
    s->looping_mode = Simulation_Looping_Mode::Loop_Simulation;
    project->settings.loop_region = {0.0, 1.0 / s->timestep};
    s->blending_mode = Blending_Mode::Dynamic_Blend;
    cindrova2::app().render_quality.checkerboard_rendering = true;
    cindrova2::app().render_quality.disable_checkerboard_part = false;
    graph::Node* shading = nullptr;
    graph::Node* emitter = nullptr;
    nodes::Node_Shape_Primitive* primitive = nullptr;
    for (graph::Node* n : project->graph->nodes) {
        if (graph::node_as<nodes::Node_Shading>(n)) shading = n;
        if (n->info && n->info->label == "Emitter: Volume") emitter = n;
        if (auto* p = graph::node_as<nodes::Node_Shape_Primitive>(n)) primitive = p;
    }
    ASSERT_TRUE(shading && emitter && primitive && scene_readers);
    auto* point = graph::new_node<nodes::Node_Light_Point>(&setup_test::registry());
    auto* spot = graph::new_node<nodes::Node_Light_Spot>(&setup_test::registry());
    ASSERT_TRUE(point && spot);
    added(project, &point->node);
    added(project, &spot->node);
    point->active = spot->active = true;
    const std::array<double, 3> c = primitive->position;
    point->light_position = {c[0] + 1.0, c[1] - 1.0, c[2] + 1.0};
    spot->light_position = {c[0] - 1.0, c[1] - 2.0, c[2] + 2.0};
    for (graph::Node* light : {&point->node, &spot->node})
        graph::link_pin(light->outputs[0], graph::as_input(setup_test::find_pin(shading, "Lights", false)));
    emit_from_model(project, emitter, "blender_skinned.fbx", c, 100 * 2 * s->voxel_size);  // 2 voxels a radius
}
void lights_loop_and_skinned_model_ran(const Context& ctx) {
    const Simulation_Context& sim = ctx.sim_ctx;
    const Model* cylinder = sim.models[0];
    ASSERT_TRUE(cylinder && cylinder->uploaded);
    EXPECT_FALSE(cylinder->bones.empty());
    EXPECT_GE(sim.looped_cycles_count, 1);
    EXPECT_EQ(sim.render_size[0], 65);
    EXPECT_TRUE(sim.uniforms_raymarch.checkerboard_rendering);
    size_t points = 0, spots = 0;
    for (const Light_Data& light : ctx.shading_ctx.lights_data) {  // tags: 1 point, 4 spot
        points += light.tag == 1;
        spots += light.tag == 4;
    }
    EXPECT_EQ(points, 1u);
    EXPECT_EQ(spots, 1u);
}

// The default project emits smoke, fire and particles.
// The particles' translucency recorded at low resolution.
void low_resolution_particles(cindrova2::Viewport_Render_Preferences& p) {
    p.quality.SOIT_quality = cindrova2::SOIT_Quality::Low;
}
// The viewport unlit: the light volume filled instead of lit.
void unlit(cindrova2::Viewport_Render_Preferences& p) { p.unlit = true; }

const Scene scenes[] = {
    {"the default project", 64, nullptr},
    {"with every wall closed", 32, close_every_wall},
    {"every pass family at 33^3", 33, every_pass_family, true, true, low_resolution_particles},
    {"unlit at 17^3", 17, nullptr, true, false, unlit},
    {"models and hybrid particles at 25^3", 25, models_and_hybrid_particles, true, false, low_resolution_particles,
     true, models_and_hybrid_particles_ran},
    {"the other solver families at 24^3", 24, other_solver_families, false, false, nullptr, false, nullptr},
    {"a projection recipe at 19^3", 19, projection_recipe, false, false, nullptr, false, nullptr},
    {"lights, the loop and a skinned model at 20^3, 65 pixels wide", 20, lights_loop_and_skinned_model, false, false,
     nullptr, true, lights_loop_and_skinned_model_ran, 65},
    {"the preview at 24^3", 24, nullptr, true, false, nullptr, false, nullptr, W, Draw_Mode::Preview},
    {"the debug lighting view at 16^3", 16, nullptr, true, false, nullptr, false, nullptr, W, Draw_Mode::Debug},
};

// The checks as the driver is: the bloom's chain runs only with the image
// units GL 4.5 does not guarantee.
gl_checks::Options options_for(const Scene& scene) {
    gl_checks::Options o;
    o.guaranteed_limits = !scene.every_unit;
    return o;
}

}  // namespace

TEST(Gl_Checks_Step, EveryReadIsCoveredByABarrierAndEveryBindingFits) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    for (const Scene& scene : scenes) {
        const Result r = run(scene, 6, 2, options_for(scene));
        EXPECT_GT(r.dispatches, 100u) << scene.name;
        EXPECT_EQ(r.faults, "") << scene.name;
    }
}

TEST(Gl_Checks_Step, FieldsAndPictureDoNotDependOnTheOrderOfWorkGroups) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    const Scene order_scenes[] = {
        scenes[0],
        {"without particles", 64, nullptr, false},
        {"with every wall closed, without particles", 32, close_every_wall, false},
        {"every pass family at 33^3, without particles", 33, every_pass_family, false, true, low_resolution_particles},
        {"models at 25^3, without particles", 25, models_and_hybrid_particles, false, false, nullptr, true},
        scenes[5],
        scenes[6],
        scenes[7],
        scenes[8],
    };
    for (const Scene& scene : order_scenes) {
        gl_checks::Options plain = options_for(scene);
        plain.barriers = plain.binds = false;
        const Result normal = run(scene, 3, 2, plain, {}, true, true);
        for (gl_checks::Group_Order order : {gl_checks::Group_Order::Reversed, gl_checks::Group_Order::Shuffled}) {
            gl_checks::Options o = plain;
            o.order = order;
            o.permute_invocations = order == gl_checks::Group_Order::Shuffled;
            o.seed = 11;
            const Result r = run(scene, 3, 2, o, {}, true, true);
            const char* what = order == gl_checks::Group_Order::Reversed ? "reversed" : "shuffled";
            EXPECT_GT(r.split, 50u) << scene.name << " " << what;
            // Every texture any pass wrote, the final picture among them, and
            // every storage buffer.
            ASSERT_EQ(r.outputs.size(), normal.outputs.size());
            EXPECT_GT(r.outputs.size(), 40u);
            for (size_t k = 0; k < r.outputs.size(); k++)
                EXPECT_TRUE(r.outputs[k].second == normal.outputs[k].second)
                    << scene.name << ", " << what << ": " << r.outputs[k].first << " differs";
        }
    }
}

// The general programs (as a driver whose variants fail to compile runs
// them, and the benchmarks compare), whose code reaches every feature's
// accesses: the same checks.
TEST(Gl_Checks_Step, TheGeneralProgramsFollowTheirBarriersToo) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    set_program_specialization(false);
    const Result r = run({"the default project", 32, nullptr}, 4, 2, gl_checks::Options{});
    set_program_specialization(true);
    EXPECT_GT(r.dispatches, 100u);
    EXPECT_EQ(r.faults, "");
}

// A driver that takes few work groups along an axis: the step and the render
// split every dispatch whose size grows with the scene (tile and cell lists,
// particles) over more rows, as the application does at large grids, and
// give the same fields and picture. At 64 the default project lists more
// tiles than a row takes; at 32 the advection's pieces of its tile lists (64
// tiles at least) pass a row as well, as they do at about 650^3.
TEST(Gl_Checks_Step, DispatchesKeepToTheDriversWorkGroupCountsWithTheSameFields) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    // Every pass family and the models at 32 groups a row too: their
    // passes' dispatches past 32 groups along an axis go in rows as well.
    struct Limited {
        const Scene& scene;
        std::vector<uint32_t> limits;
    };
    const Limited limited_scenes[] = {
        {scenes[0], {64u, 32u}}, {scenes[2], {32u}}, {scenes[4], {32u}}, {scenes[5], {32u}}};
    for (const Limited& l : limited_scenes) {
        const gl_checks::Options base = options_for(l.scene);
        gl_checks::Options plain = base;
        plain.barriers = plain.binds = false;
        const Result normal = run(l.scene, 3, 1, plain);
        for (uint32_t limit : l.limits) {
            gl_checks::Options limited = plain;
            limited.binds = true;
            limited.work_group_count_limit = limit;
            const Result r = run(l.scene, 3, 1, limited);
            EXPECT_EQ(r.faults, "") << l.scene.name << " " << limit;
            ASSERT_EQ(r.fields.size(), normal.fields.size());
            const char* names[] = {"velocity", "volume", "display volume", "picture"};
            for (size_t k = 0; k < r.fields.size(); k++)
                EXPECT_EQ(setup_test::first_difference(r.fields[k], normal.fields[k]), -1)
                    << l.scene.name << " " << limit << ": the " << names[k] << " differs";
        }
    }
}

// The debug panel's statistics over the fields a step left, two frames of
// them (the second clears the buffer the first one's atomics summed into),
// and the texture viewer's read of a voxel of the velocity: each read back
// after the barrier its reads need.
TEST(Gl_Checks_Step, TheDebugReadbacksFollowTheirBarriers) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    std::vector<std::string> lines;
    std::array<float, 4> readback{};
    const std::array<int32_t, 3> voxel{5, 6, 7};
    const auto readbacks = [&](Context& sim) {
        cindrova2::app().run.loop->simulator = &sim;
        kui_test::Harness h(kui::default_style(), true);
        for (int frame = 0; frame < 2; frame++) {
            h.ctx->lookup.active = true;
            h.run([&] {
                cindrova2::debug_stats(h.ctx.get());
                return kui::Interaction(0);
            });
        }
        for (const kui::Lookup_Item& it : h.ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text) lines.push_back(it.str);
        ASSERT_TRUE(cindrova2::viewport_render_init(32, 32));
        cindrova2::Volume_Viewer& v = cindrova2::app().viewport.render_state->viewer;
        v = cindrova2::make_volume_viewer();
        v.voxel = voxel;
        cindrova2::render_volume_viewer_textures(&sim);
        readback = v.readback;
        cindrova2::viewport_render_fini();
        cindrova2::app().run.loop->simulator = nullptr;
    };
    // Stepped without a render: the frame's draws would put their barriers
    // after the step's stores.
    const Result r = run({"the default project", 32, nullptr}, 3, 0, gl_checks::Options{}, readbacks);
    EXPECT_EQ(r.faults, "");
    const auto line_with = [&](std::string_view part) {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return l;
        return std::string();
    };
    EXPECT_GT(std::stod(line_with("  Temperature")), 0.0) << "the flame is hot";
    EXPECT_FALSE(line_with("Bounds: [").empty());
    // The voxel the viewer read is the velocity's own.
    const size_t at = ((size_t(voxel[2]) * 32 + size_t(voxel[1])) * 32 + size_t(voxel[0])) * 4;
    for (size_t k = 0; k < 4; k++) EXPECT_EQ(readback[k], r.fields[0][at + k]) << k;
}

// New storage filled with a pattern, as a GPU's holds what its memory held
// before, instead of the software driver's zeros: every texture the run
// leaves is the same, so no pass reads a texel no pass wrote.
TEST(Gl_Checks_Step, NoPassReadsWhatNoPassWrote) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    const Scene fill_scenes[] = {
        {"without particles", 33, nullptr, false},
        {"every pass family at 33^3, without particles", 33, every_pass_family, false, true, low_resolution_particles},
        {"models at 25^3, without particles", 25, models_and_hybrid_particles, false, false, nullptr, true},
        scenes[5],
    };
    for (const Scene& scene : fill_scenes) {
        gl_checks::Options plain = options_for(scene);
        plain.barriers = plain.binds = false;
        const Result normal = run(scene, 3, 2, plain, {}, true);
        gl_checks::Options filled = plain;
        filled.fill_new_storage = true;
        const Result r = run(scene, 3, 2, filled, {}, true);
        ASSERT_EQ(r.outputs.size(), normal.outputs.size());
        for (size_t k = 0; k < r.outputs.size(); k++)
            EXPECT_TRUE(r.outputs[k].second == normal.outputs[k].second)
                << scene.name << ": " << r.outputs[k].first << " differs";
    }
}

// The secondary styles' filters (the stroke, Kuwahara and chromatic
// passes, the sector masks' blur): each style over a small scene follows
// its barriers and bindings, and gives the same fields and picture with the
// work groups shuffled and their invocations permuted.
TEST(Gl_Checks_Step, EverySecondaryStyleFollowsItsBarriersAndDoesNotDependOnTheGroupOrder) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    for (int style = int(Rendering_Style::Chromatic_abberation); style <= int(Rendering_Style::Colored_thick_strokes);
         style++) {
        const std::string name = "the style " + std::to_string(style) + " at 17^3";
        auto styled = [style](cindrova2::Project* project, nodes::Node_Simulation*) {
            for (graph::Node* node : project->graph->nodes)
                if (auto* s = graph::node_as<nodes::Node_Scene>(node)) s->rendering_style = Rendering_Style(style);
        };
        const Scene scene{name.c_str(), 17, styled, false, false, nullptr, false, nullptr};
        const Result checked = run(scene, 2, 1, gl_checks::Options{});
        EXPECT_EQ(checked.faults, "") << name;
        gl_checks::Options plain;
        plain.barriers = plain.binds = false;
        const Result normal = run(scene, 2, 1, plain, {}, true);
        gl_checks::Options o = plain;
        o.order = gl_checks::Group_Order::Shuffled;
        o.permute_invocations = true;
        o.seed = 5;
        const Result r = run(scene, 2, 1, o, {}, true);
        ASSERT_EQ(r.outputs.size(), normal.outputs.size());
        for (size_t k = 0; k < r.outputs.size(); k++)
            EXPECT_TRUE(r.outputs[k].second == normal.outputs[k].second)
                << name << ": " << r.outputs[k].first << " differs";
    }
}
