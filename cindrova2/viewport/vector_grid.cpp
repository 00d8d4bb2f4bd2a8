#include "cindrova2/viewport/vector_grid.h"

#include <cmath>

#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/textures.h"
#include "graph/queries.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;

namespace {

bool shown(const graph::Node* node) { return node->on && !node->disabled; }

// A force node whose gizmo and force are both on, on a shown node.
bool visualised_force(graph::Node* node) {
    if (!node || !shown(node)) return false;
    if (auto* f = graph::node_as<nodes::Node_Force_Vorticles>(node)) return f->visual_enable && f->vorticles_active;
    auto check = [](const auto* f) { return f && f->visual_enable && f->force_active; };
    return check(graph::node_as<nodes::Node_Force_Line>(node)) ||
           check(graph::node_as<nodes::Node_Force_Vector_Field>(node)) ||
           check(graph::node_as<nodes::Node_Force_Toroidal>(node)) ||
           check(graph::node_as<nodes::Node_Force_Point>(node)) || check(graph::node_as<nodes::Node_Force_Noise>(node));
}

// The gizmo settings the seven kinds share.
template <class T> void take_settings(cs::Simulation_Context& s, const graph::Node* node, const T& d) {
    s.vector_grid_do = shown(node);
    s.vector_grid_density = float(d.visual_density);
    s.vector_grid_mode = int(d.visual_mode) != 0 ? 1 : 0;
    const int axis = int(d.visual_axis);
    const double offsets[3] = {d.visual_offset_x, d.visual_offset_y, d.visual_offset_z};
    if (axis >= 0 && axis <= 2) {
        s.vector_grid_axis = axis;
        s.vector_grid_offset = float(offsets[axis]);
    }
    if (!d.visual_limit) return;
    // At most 250,000 arrows: the density falls until the grid holds that many.
    const float spacing = 1.0f / s.vector_grid_density;
    int64_t n[3];
    for (int i = 0; i < 3; i++) n[i] = int64_t(std::ceil(double(s.voxel_size) * double(s.num_voxels[i]) / spacing));
    double count = 0, exponent = 0;
    if (s.vector_grid_mode == 1) {
        exponent = 0.5;
        switch (s.vector_grid_axis) {
        case 0: count = double(n[1]) * double(n[2]); break;
        case 1: count = double(n[2]) * double(n[0]); break;
        case 2: count = double(n[0]) * double(n[1]); break;
        default: count = double(n[0]) * double(n[1]) * double(n[2]); break;
        }
    } else {
        exponent = 1.0 / 3.0;
        count = double(n[0]) * double(n[1]) * double(n[2]);
    }
    if (count > 250000) s.vector_grid_density *= std::pow(float(250000 / count), float(exponent));
}

}  // namespace

graph::Node* get_force_manip_info(graph::Context* graph) {
    if (!graph) return nullptr;
    graph::Node* active = graph->active_node_id ? graph::find_node_by_id_recursive(graph, graph->active_node_id) : nullptr;
    graph::Node* sim_node = graph::find_single_simulation_node(graph);
    auto* sim = graph::node_as<nodes::Node_Simulation>(sim_node);
    if (sim && sim->visual_enable && sim->persistent_gizmo) return visualised_force(active) ? active : sim_node;
    return active;
}

void prepare_vector_grid(cs::Context* ctx, graph::Context* graph) {
    cs::Simulation_Context& s = ctx->sim_ctx;
    s.vector_grid_do = false;
    s.vector_grid_density = 2.0f / 3.0f;
    s.vector_grid_id = -1;
    // The gizmo tests its arrows against the depth the last render left in
    // the slot after the current one.
    cs::Texture_Swap_Chain& render = ctx->textures[size_t(cs::Texture_Name::Render)];
    if (render.handle_storage_variant.tag != 0) {
        cs::rotate_texture_chain(render);
        s.vector_grid_render_handle = uint32_t(render.current_handle);
        cs::rotate_texture_chain(render);
    }

    graph::Node* node = get_force_manip_info(graph);
    if (!node) return;
    const int64_t id = int64_t(node->id);
    if (auto* d = graph::node_as<nodes::Node_Force_Vector_Field>(node)) {
        s.vector_grid_type = 0;
        take_settings(s, node, *d);
        // The field's longest vector, recomputed when its vectors change.
        if (uint64_t(d->vectors_hash) != s.vector_grid_hash) {
            s.vector_grid_hash = uint64_t(d->vectors_hash);
            d->max_magnitude = 0;
            for (const nodes::Field_Vector& v : d->vectors) {
                const double m = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
                if (std::isnan(d->max_magnitude) || m > d->max_magnitude) d->max_magnitude = m;
            }
        }
    } else if (auto* noise = graph::node_as<nodes::Node_Force_Noise>(node)) {
        s.vector_grid_type = 1, s.vector_grid_id = id;
        take_settings(s, node, *noise);
    } else if (auto* sim = graph::node_as<nodes::Node_Simulation>(node)) {
        s.vector_grid_type = 2;
        take_settings(s, node, *sim);
    } else if (auto* point = graph::node_as<nodes::Node_Force_Point>(node)) {
        s.vector_grid_type = 3, s.vector_grid_id = id;
        take_settings(s, node, *point);
    } else if (auto* line = graph::node_as<nodes::Node_Force_Line>(node)) {
        s.vector_grid_type = 4, s.vector_grid_id = id;
        take_settings(s, node, *line);
    } else if (auto* toroidal = graph::node_as<nodes::Node_Force_Toroidal>(node)) {
        s.vector_grid_type = 5, s.vector_grid_id = id;
        take_settings(s, node, *toroidal);
    } else if (auto* vorticles = graph::node_as<nodes::Node_Force_Vorticles>(node)) {
        s.vector_grid_type = 6, s.vector_grid_id = id;
        take_settings(s, node, *vorticles);
    }
}

}  // namespace cindrova2
