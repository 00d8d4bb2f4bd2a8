#include "cindrova2/simulator_setup/simulator_setup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/allocator.h"
#include "base/hash.h"
#include "base/log.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_ground.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_skybox.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator_setup/simulator_setup_camera.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"
#include "cindrova2/simulator_setup/simulator_setup_recipe.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/simulator/simulator_run_lighting.h"
#include "cindrova2/simulator_setup/simulator_setup_shading.h"
#include "graph/queries.h"

namespace graph {

namespace {

template <class T> T* find_linked_of(Node* node, i64 direction) {
    if (!node) return nullptr;
    Node* found = find_linked_node_of_type(node, Direction(direction), base::type_of<T>());
    return found ? node_data<T>(found) : nullptr;
}

}  // namespace

nodes::Node_Shading* find_linked_shading_node(Node* node, i64 direction) {
    return find_linked_of<nodes::Node_Shading>(node, direction);
}
nodes::Node_Force_Vorticles* find_linked_force_vorticles_node(Node* node) {
    return find_linked_of<nodes::Node_Force_Vorticles>(node, 1);
}
nodes::Node_Light_Directional* find_linked_directional_light_node(Node* node) {
    return find_linked_of<nodes::Node_Light_Directional>(node, 1);
}
nodes::Node_Skybox* find_linked_skybox_node(Node* node) { return find_linked_of<nodes::Node_Skybox>(node, 1); }
nodes::Node_Ground* find_linked_ground_node(Node* node) { return find_linked_of<nodes::Node_Ground>(node, 1); }
nodes::Node_Light_Point* find_linked_point_light_node(Node* node) {
    return find_linked_of<nodes::Node_Light_Point>(node, 1);
}

}  // namespace graph

namespace cindrova2 {

using cindrova_simulator::Draw_Mode;
using cindrova_simulator::Simulation_Context;
using cindrova_simulator::Texture_Name;

namespace {

// A texture extent from a node's count: negative and NaN give 0.
uint32_t texture_extent(double value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0) return UINT32_MAX;
    return uint32_t(value);
}

// The Emitter: Particles nodes linked to the Simulation node's input "Emitters".
std::vector<nodes::Node_Particles_Emitter*> linked_particle_emitters(nodes::Node_Simulation* sim) {
    std::vector<nodes::Node_Particles_Emitter*> out;
    if (!sim) return out;
    graph::Input_Pin* pin = nullptr;
    for (graph::Input_Pin* input : sim->node.inputs)
        if (input->base.info && input->base.info->label == "Emitters") {
            pin = input;
            break;
        }
    if (!pin) return out;
    std::vector<graph::Pin*> pins;
    for (graph::Pin* link : pin->base.raw_links) graph::flatten_passthrough_pins(&pins, link);
    for (graph::Pin* p : pins)
        if (graph::node_is<nodes::Node_Particles_Emitter>(p->parent))
            out.push_back(graph::node_data<nodes::Node_Particles_Emitter>(p->parent));
    return out;
}

bool pin_links_reach(graph::Pin* pin, graph::Node* b) {
    std::vector<graph::Pin*> pins;
    for (graph::Pin* link : pin->raw_links) graph::flatten_passthrough_pins(&pins, link);
    for (graph::Pin* p : pins)
        if (p->parent == b) return true;
    return false;
}

}  // namespace

bool nodes_are_linked(graph::Node* a, graph::Node* b) {
    if (!a || !b) return false;
    for (graph::Output_Pin* pin : a->outputs)
        if (pin_links_reach(&pin->base, b)) return true;
    for (graph::Input_Pin* pin : a->inputs)
        if (pin_links_reach(&pin->base, b)) return true;
    return false;
}

bool has_linked_particle_emitter(nodes::Node_Simulation* sim) { return !linked_particle_emitters(sim).empty(); }

nodes::Node_Scene* find_linked_scene_node(graph::Node* node, graph::i64 direction) {
    if (!node) return nullptr;
    graph::Node* found = graph::find_linked_node_of_type(node, graph::Direction(direction), base::type_of<nodes::Node_Scene>());
    return found ? graph::node_data<nodes::Node_Scene>(found) : nullptr;
}

double floor_with_tolerance(double t) {
    const double up = std::ceil(t);
    return up - t < 1e-7 ? up : std::floor(t);
}

void setup_simulation_grid(nodes::Node_Simulation* sim) {
    if (sim->should_apply_new_resolution) nodes::apply_requested_resolution(sim);
    nodes::update_zero_position_in_units(sim);
}

void setup_vector_field(graph::Context* graph, cindrova_simulator::Context* ctx) {
    graph::Node* node = graph::find_single_vector_field_node(graph);
    if (!node) return;
    auto* vf = graph::node_data<nodes::Node_Force_Vector_Field>(node);
    const uint64_t h = base::fnv1_64(vf->filename.data(), vf->filename.size());
    Simulation_Context& sc = ctx->sim_ctx;
    if (h == sc.vf_data.filename_hash && uint64_t(vf->vectors_hash) == sc.vf_data.vectors_hash) return;
    log_debug("VF Content changed, swapping content.");
    sc.vf_data.vectors_hash = uint64_t(vf->vectors_hash);
    sc.vf_data.filename_hash = h;
    const uint32_t w = texture_extent(vf->num[0]), hh = texture_extent(vf->num[1]), d = texture_extent(vf->num[2]);
    cindrova_simulator::texture_change_size(*ctx, Texture_Name::Vector_Field, w, hh, d, CINDROVA_HERE);
    if (vf->vectors.empty()) return;
    // Vectors that do not fill the grid would be read past their end.
    if (uint64_t(vf->vectors.size()) != uint64_t(w) * hh * d) {
        log_error("The vector field holds %zu vectors for a %ux%ux%u grid; nothing uploaded", vf->vectors.size(), w, hh, d);
        return;
    }
    cindrova_simulator::upload_texture_chain(*ctx, ctx->textures[size_t(Texture_Name::Vector_Field)], 0, int(w),
                                             int(hh), int(d), vf->vectors.data());
    ctx->hashes[0] = base::fnv1_64(vf->vectors.data(), vf->vectors.size() * sizeof(nodes::Field_Vector), ctx->hashes[0]);
}

void setup_camera_and_sizes(Project* project, cindrova_simulator::Context* ctx, Draw_Mode draw_mode,
                            double project_time) {
    Simulation_Context& sc = ctx->sim_ctx;
    graph::Node* cam_node = draw_mode != Draw_Mode::Raytracer ? get_render_camera(project) : nullptr;
    if (!cam_node) cam_node = get_viewport_camera(project);
    if (!cam_node || !graph::node_is<nodes::Node_Camera>(cam_node)) return;
    auto* cam = graph::node_data<nodes::Node_Camera>(cam_node);
    if (cam_node->vtable && cam_node->vtable->update) cam_node->vtable->update(cam_node);

    const int32_t w = app().viewport_rect.width < 5 ? 4 : app().viewport_rect.width;
    const int32_t h = app().viewport_rect.height < 5 ? 4 : app().viewport_rect.height;
    sc.viewport_aspect = float(w) / float(h);
    if (cam_node == project->default_camera) {
        sc.cam_aspect = float(w) / float(h);
    } else {
        const double dw = cam->display_resolution[0].value, dh = cam->display_resolution[1].value;
        sc.cam_aspect = dh == 0 ? 1.0f : float(dw / dh);
    }
    sc.render_size[0] = std::min<int64_t>(w, 1920);
    sc.render_size[1] = std::min<int64_t>(h, 1080);
    const Render_Target_Size target = app().viewport_render_target;
    if (draw_mode == Draw_Mode::Preview) {
        sc.render_size[0] = std::min(sc.render_size[0], truncate_to_i64(cam->display_resolution[0].value));
        sc.render_size[1] = std::min(sc.render_size[1], truncate_to_i64(cam->display_resolution[1].value));
        sc.output_size[0] = std::min<int64_t>(sc.render_size[0], target.width);
        sc.output_size[1] = std::min<int64_t>(sc.render_size[1], target.height);
    } else {
        sc.output_size[0] = std::min<int64_t>(w, target.width);
        sc.output_size[1] = std::min<int64_t>(h, target.height);
    }
    set_render_camera(ctx, cam, float(sc.render_size[0]), float(sc.render_size[1]), 0.5f, 0.5f);

    cindrova_simulator::Backplate& bp = sc.backplate;
    bp.active = cam->use_back_plate && project->settings.show_backplates;
    bp.animated = cam->animated_backplate;
    bp.blend_mode = cam->backplate_blend_mode;
    bp.filename = cam->backplate_filename;
    bp.frame_rate = round_to_i64(cam->backplate_frame_rate.value);
    bp.first_frame = round_to_i64(cam->backplate_first_frame.value);
    bp.current_frame = truncate_to_i64(floor_with_tolerance(project_time * double(bp.frame_rate))) - bp.first_frame;
    if (!bp.active) {
        bp.last_filepath.clear();
        bp.last_filepath.shrink_to_fit();
        cindrova_simulator::texture_change_size(*ctx, Texture_Name::Backplate_Texture, 4, 4, 0, CINDROVA_HERE);
    }
}

void do_simulation_setup(Project* project, cindrova_simulator::Context* ctx, Draw_Mode draw_mode, double project_time) {
    if (!project || !project->graph || !ctx) return;
    graph::Context* graph = project->graph;
    Simulation_Context& sc = ctx->sim_ctx;

    // 1. Node discovery.
    graph::Node* scene_node = graph::find_single_scene_node(graph);
    if (!scene_node) return;
    Setup_Nodes found;
    found.scene = graph::node_data<nodes::Node_Scene>(scene_node);
    graph::Node* sim_node = graph::find_linked_simulation_node(scene_node, 1);
    found.sim = sim_node ? graph::node_data<nodes::Node_Simulation>(sim_node) : nullptr;
    graph::Node* vol_node = graph::find_linked_volume_node(scene_node, 1);
    found.vol = vol_node ? graph::node_data<nodes::Node_Volume>(vol_node) : nullptr;
    found.shading = graph::find_linked_shading_node(scene_node, 1);
    found.vorticles = graph::find_linked_force_vorticles_node(scene_node);
    if (!found.sim || !found.shading) return;
    nodes::Node_Simulation* sim = found.sim;

    // 2. Connection flags.
    found.vol_connect = vol_node && nodes_are_linked(vol_node, scene_node) && nodes_are_linked(sim_node, vol_node);
    const std::vector<nodes::Node_Particles_Emitter*> emitters = linked_particle_emitters(sim);
    found.part_connect = !emitters.empty();
    found.sim_connect = nodes_are_linked(sim_node, scene_node);
    for (nodes::Node_Particles_Emitter* e : emitters) {
        if (e->part_render) found.particles_render = true;
        if (e->part_injection || e->part_inject_light || e->part_inject_occlusion) found.particles_inject = true;
    }
    sc.vol_connect = found.vol_connect;
    sc.part_connect = found.part_connect;
    sc.sim_connect = found.sim_connect;

    // 3. Connected nodes.
    std::vector<graph::Node*> connected;
    connected.reserve(graph->nodes.size());
    graph::get_all_connected_graph_nodes_no_duplicate(scene_node, graph::Direction::Upstream, &connected, false);
    found.connected = connected;

    // 4. Grid.
    setup_simulation_grid(sim);

    // 5. Shading and environment; 6. particles.
    setup_shading_and_environment(found.scene, found.shading, found.vol_connect, graph, ctx);
    setup_particle_emitters(found, ctx, &base::temp_arena());

    // 7. Debug and scene data.
    {
        graph::Node* active = graph::find_node_by_id_recursive(graph, graph->active_node_id);
        bool show = false;
        if (graph::node_is<nodes::Node_Force_Vorticles>(active) && sc.vorticles_active) {
            auto* v = graph::node_data<nodes::Node_Force_Vorticles>(active);
            show = v->vorticles_active && v->vorticles_view;
        }
        sc.debug_data.show_vorticles = show;
        sc.debug_data.show_masking = project->settings.show_masking;
        sc.debug_data.in_debugger = project->viewport_tab == 3;
        sc.scene_data.rendering_style = found.scene->rendering_style;
    }

    // 8. Simulation settings.
    sc.blending_mode = sim->blending_mode;
    sc.blending_curve = sim->blending_curve;
    sc.upscaling = sim->upscaling;
    sc.velocity_advection_mode = sim->velocity_advection_mode;
    sc.voxel_advection_mode = sim->voxel_advection_mode;
    sc.voxel_limiting = sim->voxel_limiting;
    sc.velocity_limiting = sim->velocity_limiting;
    sc.advection_accuracy = sim->advection_accuracy;
    sc.voxel_size = float(sim->voxel_size);
    for (int i = 0; i < 3; i++) {
        sc.num_voxels[i] = truncate_to_i64(sim->num_voxels[i].value);
        sc.zero_position_in_units[i] = float(sim->zero_position_in_units[i]);
    }

    // 9. Projection recipe, rebuilt every call.
    free_projection_recipe(sc.projection_recipe, base::heap_allocator());
    sc.projection_recipe = parse_projection_iterations(project->settings.projection_recipe, base::heap_allocator());

    // 10. Viewport quality.
    const Viewport_Quality vq = viewport_render_quality();
    sc.vp_checkerboard_rendering =
        vq.checkerboard_rendering && (!vq.disable_checkerboard_part || !sc.particles_data.has_particles);
    sc.vp_disable_checkerboard_part = vq.disable_checkerboard_part;
    sc.raymarch_accelerator = project->settings.accelerator;
    sc.raymarch_accelerator_mip = project->settings.mip_accelerator;
    sc.viewport_lighting_quality = vq.lighting_quality;
    sc.export_lighting_quality = project->settings.export_quality.lighting_quality;
    {
        const uint64_t q = uint64_t(draw_mode == Draw_Mode::Raytracer ? sc.viewport_lighting_quality
                                                                       : sc.export_lighting_quality);
        sc.lighting_quality_multiplier = cindrova_simulator::lighting_multiplier_kept_by_blur(
            int32_t(4 >> std::min<uint64_t>(q, 2)), ctx->shading_ctx.shadowing_scattering, sc.voxel_size,
            sc.num_voxels);
    }

    // 11. Solver settings; 12. timing and looping inputs; 13. post-process.
    setup_solver_settings(found, ctx);
    const cindrova_simulator::Simulation_Mode previous_mode = setup_timing_inputs(sim, project, sc);
    if (found.vol) sc.volume_post_process = found.vol->volume_post_process;

    // 14. Run request, resets and looping.
    setup_run_request(project, sim, sc, previous_mode);

    // 15. Vector field; 16. camera, sizes and backplate.
    setup_vector_field(graph, ctx);
    setup_camera_and_sizes(project, ctx, draw_mode, project_time);

    // 17. Particle state; 18. advection; 19. colliders and masks; 20. render.
    setup_particle_state(found, graph, ctx, sc.should_hard_reset);
    setup_advection(found, ctx);
    setup_colliders_and_masks(found, ctx);
    render_setup(project, ctx, draw_mode, found, &base::temp_arena());
}

}  // namespace cindrova2
