#include "cindrova2/simulator_setup/simulator_setup_models.h"

#include <algorithm>
#include <cmath>

#include "cindrova2/nodes/node_export_templates.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/model_upload.h"
#include "base/log.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kam/context.h"
#include "kam/model.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;

namespace {

nodes::Node_Import* import_of(graph::Node* node) {
    if (!node || !graph::node_is_kind(node, "Node_Import")) return nullptr;
    return graph::node_data<nodes::Node_Import>(node);
}

// A line about an Import node, named as the graph shows it: its own label, or
// its kind's ("Import") while it has none.
std::string import_node_line(const graph::Node* node, const std::string& text) {
    return base::format("Import node \"%s\": %s", std::string(nodes::node_display_label(node)).c_str(), text.c_str());
}

void import_node_refused(nodes::Node_Import* d, const std::string& reason) {
    d->error = base::format("cannot read \"%s\": %s", d->filename.c_str(), reason.c_str());
    log_error("%s", import_node_line(&d->node, d->error).c_str());
}

cs::Matrix4 import_matrix(const nodes::Node_Import_Transform& x) {
    const nodes::Import_TRS trs = nodes::import_transform_to_trs(x);
    return nodes::trs_matrix(trs.translation, trs.rotation, trs.scale);
}

void copy_settings(Project* project, nodes::Node_Import* d, cs::Model* m) {
    for (int c = 0; c < 3; c++) m->albedo[c] = float(d->albedo[c]);
    m->volumetric_shading = d->volumetric_shading;
    m->lighting_bias = float(d->lighting_bias);
    const double collision = d->thickness_collision;
    m->thickness_collision =
        float(std::isnan(collision) ? d->thickness_emission : std::max(d->thickness_emission, collision));
    for (size_t k = 0; k < 4; k++) {
        cs::Model_Mask& mask = m->masks[k];
        mask.mode = d->mask_modes[k];
        mask.meshes = d->mask_meshes[k];
        mask.bones = d->mask_bones[k];
        for (size_t c = 0; c < 4; c++) {
            mask.colors[c] = d->mask_colors[k][c];
            mask.refs[c] = float(d->mask_refs[k][c]);
        }
    }
    m->loop_animation = d->loop_animation;
    m->override_fps = d->override_fps;
    m->frame_rate = float(d->fps);
    m->frame_offset = float(d->frame_offset);
    m->duration_offset = float(d->duration_offset);
    m->curr_mat = import_matrix(d->curr_xform);
    m->prev_mat = import_matrix(d->prev_xform);
    m->default_rendered_mask = false;
    std::fill(std::begin(m->rendered_masks), std::end(m->rendered_masks), false);
    if (!d->node.disabled && d->node.on && project->settings.show_shapes) {
        m->default_rendered_mask = d->render_all;
        std::copy(d->rendered_masks.begin(), d->rendered_masks.end(), m->rendered_masks);
    }
}

void sync_camera_pins(nodes::Node_Import* d, const cs::Asset* asset) {
    const size_t cameras = asset->cameras.size();
    for (size_t i = 0; i < std::min(cameras, d->camera_pins.size()); i++) {
        graph::Pin* pin = &d->camera_pins[i]->base;
        if (pin->info && pin->info->label != asset->cameras[i].name) graph::set_pin_label(pin, asset->cameras[i].name);
    }
    for (size_t i = d->camera_pins.size(); i < cameras; i++) nodes::node_import_add_camera_pin(d, asset->cameras[i].name);
    while (d->camera_pins.size() > cameras) {
        graph::Output_Pin* pin = d->camera_pins.back();
        d->camera_pins.pop_back();
        graph::remove_pin(&d->node, &pin->base);
    }
}

// Bone or mesh pins against the names of the model's bones or meshes: each
// pin keeps the index of the first one with its label; pins whose name is gone
// (every pin without a model) are removed, the others keep their order.
template <typename Item, typename Remove>
void sync_indexed_pins(nodes::Node_Import* d, std::vector<graph::Output_Pin*>* pins, std::vector<nodes::i64>* indices,
                       const std::vector<Item>* items, Remove remove) {
    std::vector<graph::Output_Pin*> gone;
    indices->resize(pins->size(), -1);
    for (size_t k = 0; k < pins->size(); k++) {
        const graph::Pin_Info_Base* info = (*pins)[k]->base.info;
        nodes::i64 found = -1;
        if (items && info)
            for (size_t i = 0; i < items->size(); i++)
                if ((*items)[i].name == info->label) {
                    found = nodes::i64(i);
                    break;
                }
        if (found < 0) gone.push_back((*pins)[k]);
        else (*indices)[k] = found;
    }
    for (graph::Output_Pin* pin : gone) remove(d, pin);
}

// The voxelisation fills the voxels whose centres a model's triangles cover
// seen along an axis: a model whose bounds hold a voxel centre along at most
// one axis (one smaller than a voxel that falls between the centres, a file
// in centimetres read as metres) fills no voxel, whatever its emission
// thickness (which only widens the region around the voxels it fills). It
// emits and blocks nothing, which the user would otherwise only see as an
// empty simulation. One that holds centres along two axes fills voxels and
// is not warned about, however small.
void warn_if_smaller_than_a_voxel(const Project* project, const graph::Node* node, const nodes::Node_Import* d,
                                  const cs::Model* model) {
    graph::Node* sim_node = graph::find_single_simulation_node(project->graph);
    if (!sim_node || !model) return;
    const auto* sim = graph::node_data<nodes::Node_Simulation>(sim_node);
    const double voxel = sim->voxel_size;
    if (!(voxel > 0)) return;
    // The model's bounds in the world: its box through the Import node's transform.
    const cs::Matrix4 m = import_matrix(d->curr_xform);
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (int corner = 0; corner < 8; corner++) {
        const double p[3] = {(corner & 1) ? model->bounds.max_extent[0] : model->bounds.min_extent[0],
                             (corner & 2) ? model->bounds.max_extent[1] : model->bounds.min_extent[1],
                             (corner & 4) ? model->bounds.max_extent[2] : model->bounds.min_extent[2]};
        for (size_t r = 0; r < 3; r++) {
            const double w =
                double(m[r]) * p[0] + double(m[4 + r]) * p[1] + double(m[8 + r]) * p[2] + double(m[12 + r]);
            lo[r] = std::min(lo[r], w);
            hi[r] = std::max(hi[r], w);
        }
    }
    // Voxel i of an axis has its centre at (i + 0.5) voxels less the zero position.
    int axes_with_centres = 0;
    double extent = 0;
    for (size_t a = 0; a < 3; a++) {
        if (!std::isfinite(lo[a]) || !std::isfinite(hi[a])) return;
        const double first = std::ceil((lo[a] + sim->zero_position_in_units[a]) / voxel - 0.5);
        const double last = std::floor((hi[a] + sim->zero_position_in_units[a]) / voxel - 0.5);
        if (first <= last) axes_with_centres++;
        extent = std::max(extent, hi[a] - lo[a]);
    }
    if (axes_with_centres >= 2) return;
    log_warn(
        "Import node \"%s\": the model is %.3g m across and lies between the centres of the simulation's voxels "
        "(%.3g m), so it fills no voxel and emits nothing, whatever its emission thickness; move it onto a voxel "
        "centre, raise its scale, check the units of its file, or make the simulation's voxels smaller",
        std::string(nodes::node_display_label(node)).c_str(), extent, voxel);
}

}  // namespace

cs::Asset* find_node_asset(const Project* project, const graph::Node* node) {
    if (!project || !node || project->assets.empty()) return nullptr;
    auto at = project->assets.find(node->id);
    return at == project->assets.end() ? nullptr : static_cast<cs::Asset*>(at->second);
}

void import_node_reimport(Project* project, cs::Context* sim, graph::Node* node) {
    nodes::Node_Import* d = import_of(node);
    if (!d || d->filename.empty()) return;
    auto& list = sim->sim_ctx.assets;
    size_t slot = list.size();
    if (cs::Asset* old = find_node_asset(project, node)) {
        auto at = std::find(list.begin(), list.end(), old);
        project->assets.erase(node->id);
        cs::asset_unimport(old);   // empties its slot in the list
        if (at != list.end()) slot = size_t(at - list.begin());
    }
    if (slot == list.size()) {
        auto empty = std::find(list.begin(), list.end(), nullptr);
        slot = size_t(empty - list.begin());
        if (empty == list.end()) list.push_back(nullptr);
    }
    cs::Asset* asset = cs::asset_reimport();
    list[slot] = asset;
    asset->ctx = sim;

    uint64_t options = IMPORT_OPTIONS_NO_MODEL;
    for (int64_t i = 0; i < 4; i++)
        if (!sim->sim_ctx.models[i]) {
            cs::Model* model = new cs::Model();
            model->asset = asset;
            sim->sim_ctx.models[i] = model;
            asset->model_index = i;
            options = IMPORT_OPTIONS_MODEL;
            break;
        }
    // Only model readers see the file: an image or a volume named here is
    // refused, never handed over as a scene.
    if (sim->kam_ctx)
        asset->resource =
            kam::read_file_of_kind(sim->kam_ctx, d->filename, options, kam::KIND_MODEL, kio::Cache_Policy{4096, 256});
    asset->curr_anim_index = asset->prev_anim_index = -1;
    project->assets[node->id] = asset;
    d->failed = false;
    d->error.clear();
    d->asset = asset;
    if (!asset->resource) import_node_refused(d, sim->kam_ctx ? "the read could not be started" : "no asset reader");
}


void import_nodes_update(Project* project, cs::Context* sim, double time) {
    if (!project || !project->graph || !sim) return;
    std::unordered_map<uint64_t, void*> next;
    for (graph::Node* node : project->graph->nodes) {
        nodes::Node_Import* d = import_of(node);
        if (!d) continue;
        cs::Asset* asset = find_node_asset(project, node);
        if (!asset) {
            if (d->failed) continue;
            import_node_reimport(project, sim, node);
            asset = find_node_asset(project, node);
            if (!asset) continue;
        }
        asset->timeline_time = time;
        asset->curr_anim_index = d->animated ? d->animation_index : -1;
        cs::Model* model = asset->model_index >= 0 ? sim->sim_ctx.models[asset->model_index] : nullptr;
        if (model && model->uploaded) copy_settings(project, d, model);

        bool uploaded_now = false;
        if (asset->resource && kam::poll(asset->resource) != kam::Status::PENDING) {
            kam::Future* future = kam::future_of(asset->resource);
            kam::Status status;
            {
                kts::Lock_Guard lock(future->mutex);
                status = future->status.load();
            }
            if (status == kam::Status::COMPLETED) {
                const auto* scene = static_cast<const kam::FBX_Scene*>(kam::result(asset->resource));
                if (scene) {
                    cs::animations_upload(asset, scene);
                    cs::model_upload(asset, scene);
                    cs::camera_upload(asset, scene);
                    asset->uploaded = true;
                    uploaded_now = true;
                }
            } else {
                import_node_refused(d, kam::reason(asset->resource));
            }
            kam::dispose(asset->resource);
            asset->resource = nullptr;
        }
        if (asset->uploaded && asset->curr_anim_index != asset->prev_anim_index) {
            asset->prev_anim_index = asset->curr_anim_index;
            cs::asset_select_animation(asset);
        }
        if (uploaded_now) {
            sync_camera_pins(d, asset);
            cs::Model* m = asset->model_index >= 0 ? sim->sim_ctx.models[asset->model_index] : nullptr;
            if (m && m->uploaded) warn_if_smaller_than_a_voxel(project, node, d, m);
            sync_indexed_pins(d, &d->bone_pins, &d->bone_indices, m ? &m->bones : nullptr,
                              &nodes::node_import_remove_bone_pin);
            sync_indexed_pins(d, &d->mesh_pins, &d->mesh_indices, m ? &m->meshes : nullptr,
                              &nodes::node_import_remove_mesh_pin);
        }
        project->assets.erase(node->id);
        if (asset->resource || asset->uploaded) {
            next[node->id] = asset;
        } else {
            d->failed = true;
            d->asset = nullptr;
            cs::asset_unimport(asset);
        }
    }
    for (auto& [id, a] : project->assets) cs::asset_unimport(static_cast<cs::Asset*>(a));
    // Assets of a project that is gone (deleting a project drops its map) hold
    // model slots no node can reach: release them too.
    for (cs::Asset* a : std::vector<cs::Asset*>(sim->sim_ctx.assets)) {
        const bool kept = std::any_of(next.begin(), next.end(), [a](const auto& e) { return e.second == a; });
        if (a && !kept) cs::asset_unimport(a);
    }
    project->assets = std::move(next);
    for (graph::Node* node : project->graph->nodes)
        if (nodes::Node_Import* d = import_of(node)) d->asset = find_node_asset(project, node);
    cs::update_model_geometry(*sim);
}

std::vector<std::string> import_read_errors(const Project* project) {
    std::vector<std::string> errors;
    if (!project || !project->graph) return errors;
    for (graph::Node* node : project->graph->nodes)
        if (nodes::Node_Import* d = import_of(node); d && !d->error.empty())
            errors.push_back(import_node_line(node, d->error));
    return errors;
}

int import_reads_pending(const Project* project) {
    int pending = 0;
    if (!project || !project->graph) return pending;
    for (graph::Node* node : project->graph->nodes) {
        const nodes::Node_Import* d = import_of(node);
        if (!d || d->filename.empty() || d->failed) continue;
        const cs::Asset* asset = find_node_asset(project, node);
        if (!asset || asset->resource) pending++;
    }
    return pending;
}

void unimport_project_assets(Project* project) {
    if (!project) return;
    for (auto& [id, a] : project->assets) cs::asset_unimport(static_cast<cs::Asset*>(a));
    project->assets.clear();
    if (project->graph)
        for (graph::Node* node : project->graph->nodes)
            if (nodes::Node_Import* d = import_of(node)) d->asset = nullptr;
}

}  // namespace cindrova2
