#include "cindrova2/viewport/viewport_icons.h"

#include <cmath>
#include <optional>

#include "base/math.h"
#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/frame.h"
#include "cindrova2/viewport/manip_util.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/registry/ui_nodes.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/style.h"
#include "kui/widgets.h"

namespace cindrova2 {

namespace {

using cindrova_simulator::Vector_Grid_Vis_Mode;
constexpr double DEG = 0.017453292519943295;

template <class T> T* data(graph::Node* n) { return graph::node_data<T>(n); }

base::DVec3 add(const base::DVec3& a, const base::DVec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }


// The kind icon: the instance icon's small variant, else the kind's own icon.
std::string kind_icon(graph::Node* n) {
    const UI_Node_Registry& r = *app().graphs.ui_nodes;
    if (r.get_node_icon) {
        const std::string_view own = r.get_node_icon(&r, n);
        if (!own.empty()) return std::string(own) + "_small";
    }
    auto found = r.infos.find(n->info->type);
    return found == r.infos.end() ? std::string() : std::string(found->second.icon);
}

std::string variant(std::string_view base, bool highlighted) {
    return std::string(base) + (highlighted ? "_active" : "");
}

// The places where the node's transform is used: per control instance, the
// instance position plus the node's position turned by the instance rotation.
struct Placement {
    base::DVec3 position;
    base::DQuat rotation;
};
std::vector<Placement> instance_placements(graph::Node* n, const base::DVec3& own_position) {
    std::vector<Optional_Vec3> positions, rotations;
    collect_manipulators(n, &positions, &rotations);
    std::vector<Placement> out;
    for (size_t i = 0; i < positions.size(); ++i) {
        if (!positions[i]) continue;
        const base::DQuat r = i < rotations.size() && rotations[i] ? base::quat_from_euler_degrees(*rotations[i])
                                                                   : base::DQuat{0, 0, 0, 1};
        out.push_back({add(*positions[i], base::quat_rotate(r, own_position)), r});
    }
    return out;
}

// The three slice handles of a vector-grid display: one per axis.
void add_slice_handles(std::vector<Viewport_Icon>* out, const std::array<base::DVec3, 3>& at, int64_t active_part) {
    for (int k = 0; k < 3; ++k)
        out->push_back({at[size_t(k)], true, variant("light_dir_target_viewport", k + 1 == active_part)});
}

std::array<base::DVec3, 3> domain_handles(const base::DVec3& origin, const base::DVec3& d) {
    return {add(origin, {-d[0] / 2, 0, d[2] / 2}), add(origin, {0, -d[1] / 2, d[2] / 2}), add(origin, {0, 0, d[2]})};
}

template <class T> bool grid_handles_shown(const T* d, bool active) {
    return active && d->visual_enable && d->visual_mode == Vector_Grid_Vis_Mode::_2D_Grid;
}

struct Icon_Frame {
    kui::Context* ctx;
    nodes::Node_Camera* camera;
    graph::Node* simulation;
    Viewport_Rect rect;
    int32_t size;
};

// Draws one candidate; returns true when its button was clicked.
bool draw_candidate(const Icon_Frame& f, const Viewport_Icon& c, size_t part, bool display_only) {
    nodes::node_camera_update(&f.camera->node);
    const base::DVec3& pos = f.camera->position;
    const base::DVec3& fw = f.camera->forward;
    double ahead = 0;
    for (size_t i = 0; i < 3; ++i) ahead += (c.position[i] - (pos[i] + 0.1 * fw[i])) * fw[i];
    if (!(ahead > 0)) return false;
    const std::array<double, 2> p = camera_world_to_screen(f.simulation, c.position, &f.camera->node, f.rect);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
    const kui::Rect r{int32_t(std::trunc(p[0] - f.size / 2.0)), int32_t(std::trunc(p[1] - f.size / 2.0)), f.size, f.size};
    kui::layout_push_rect(f.ctx, r);
    // The handles of one node each keep an id of their own.
    if (part > 0) kui::push_id_raw(f.ctx, kui::get_id_int(f.ctx, int64_t(part)));
    const kui::Widget_Flags flags =
        kui::Widget_Flag::No_Background | kui::Widget_Flag::No_Highlight | (display_only ? kui::Widget_Flag::Display_Only : 0);
    const kui::Interaction in = kui::button(f.ctx, "##selector", "", flags);
    kui::draw_icon(f.ctx, f.ctx->last_id, r, c.icon, 0);
    if (part > 0) kui::pop_id(f.ctx);
    return (in & kui::Interaction_Bit::Pressed) && !display_only;
}

}  // namespace

int64_t node_active_part(graph::Node* n) {
    if (graph::node_is<nodes::Node_Light_Directional>(n)) return data<nodes::Node_Light_Directional>(n)->active_part;
    if (graph::node_is<nodes::Node_Light_Spot>(n)) return data<nodes::Node_Light_Spot>(n)->active_part;
    if (graph::node_is<nodes::Node_Force_Noise>(n)) return data<nodes::Node_Force_Noise>(n)->active_part;
    if (graph::node_is<nodes::Node_Force_Vector_Field>(n)) return data<nodes::Node_Force_Vector_Field>(n)->active_part;
    if (graph::node_is<nodes::Node_Simulation>(n)) return data<nodes::Node_Simulation>(n)->active_part;
    return 0;
}

bool node_shows_slice_handles(graph::Node* n, bool active) {
    if (graph::node_is<nodes::Node_Force_Noise>(n)) return grid_handles_shown(data<nodes::Node_Force_Noise>(n), active);
    if (graph::node_is<nodes::Node_Force_Vector_Field>(n))
        return grid_handles_shown(data<nodes::Node_Force_Vector_Field>(n), active);
    if (graph::node_is<nodes::Node_Simulation>(n)) return grid_handles_shown(data<nodes::Node_Simulation>(n), active);
    return false;
}

std::vector<Viewport_Icon> viewport_icon_candidates(graph::Node* n, bool active, const base::DVec3& domain) {
    using namespace nodes;
    std::vector<Viewport_Icon> out;
    if (!n || !n->info) return out;
    const int64_t part = node_active_part(n);
    if (graph::node_is<Node_Camera>(n)) {
        node_camera_update(n);
        out.push_back({data<Node_Camera>(n)->position, true, kind_icon(n)});
    } else if (graph::node_is<Node_Light_Point>(n)) {
        out.push_back({data<Node_Light_Point>(n)->light_position, true, variant("light_point_viewport", active)});
    } else if (graph::node_is<Node_Light_Ambient>(n)) {
        out.push_back({data<Node_Light_Ambient>(n)->ambient_position, true, variant("light_ambient_viewport", active)});
    } else if (graph::node_is<Node_Light_Directional>(n)) {
        const Node_Light_Directional* d = data<Node_Light_Directional>(n);
        out.push_back({d->light_source_position, true, variant("light_dir_viewport", active && part == 0)});
        if (active && d->light_dir_definition == Dir_Light_Definition_Type::Positions)
            out.push_back({d->light_target_position, true, variant("light_dir_target_viewport", part == 1)});
    } else if (graph::node_is<Node_Light_Spot>(n)) {
        const Node_Light_Spot* d = data<Node_Light_Spot>(n);
        out.push_back({d->light_position, true, variant("light_spot_viewport", active && part == 0)});
        if (active && d->light_dir_definition == Spot_Light_Definition_Type::Positions)
            out.push_back({d->light_target_position, true, variant("light_dir_target_viewport", part == 1)});
    } else if (graph::node_is<Node_Emitter>(n)) {
        out.push_back({data<Node_Emitter>(n)->transform.position, true, kind_icon(n)});
    } else if (graph::node_is<Node_Collider>(n)) {
        out.push_back({data<Node_Collider>(n)->transform.position, true, kind_icon(n)});
    } else if (graph::node_is<Node_Force_Vorticles>(n)) {
        out.push_back({data<Node_Force_Vorticles>(n)->transform.position, true, kind_icon(n)});
    } else if (graph::node_is<Node_Force_Point>(n) || graph::node_is<Node_Force_Line>(n) ||
               graph::node_is<Node_Force_Toroidal>(n)) {
        const std::optional<base::DVec3> own = manip_position(n, 0);
        for (const Placement& at : instance_placements(n, own.value_or(base::DVec3{})))
            out.push_back({at.position, true, kind_icon(n)});
    } else if (graph::node_is<Node_Force_Noise>(n)) {
        const Node_Force_Noise* d = data<Node_Force_Noise>(n);
        out.push_back({d->transform.position, true, kind_icon(n)});
        if (grid_handles_shown(d, active)) add_slice_handles(&out, domain_handles({0, 0, 0}, domain), part);
    } else if (graph::node_is<Node_Simulation>(n)) {
        const Node_Simulation* d = data<Node_Simulation>(n);
        out.push_back({{0, 0, 0}, true, kind_icon(n)});
        if (grid_handles_shown(d, active)) add_slice_handles(&out, domain_handles(d->transform.position, domain), part);
    } else if (graph::node_is<Node_Force_Vector_Field>(n)) {
        const Node_Force_Vector_Field* d = data<Node_Force_Vector_Field>(n);
        const bool handles = grid_handles_shown(d, active);
        const base::DVec3 h = {d->size[0] / 2, d->size[1] / 2, d->size[2] / 2};
        const base::DQuat own_rotation = base::quat_from_euler_degrees(d->transform.rotation);
        for (const Placement& at : instance_placements(n, d->transform.position)) {
            out.push_back({at.position, true, kind_icon(n)});
            if (!handles) continue;
            // One handle on a face of the field's box per axis, in the field's orientation.
            const base::DQuat turn = base::quat_mul(at.rotation, own_rotation);
            std::array<base::DVec3, 3> faces;
            const std::array<base::DVec3, 3> offsets = {base::DVec3{-h[0], 0, 0}, base::DVec3{0, -h[1], 0},
                                                        base::DVec3{0, 0, h[2]}};
            for (size_t k = 0; k < 3; ++k) faces[k] = add(at.position, base::quat_rotate(turn, offsets[k]));
            add_slice_handles(&out, faces, part);
        }
    }
    return out;
}

void ui_viewport_primitive_icons(kui::Context* ctx, nodes::Node_Camera* camera, const kui::Rect& view) {
    Project* p = app().current;
    if (!camera || !p || !p->graph) return;
    kui::push_clip_rect(ctx, view, true, 0);
    graph::Context* g = p->graph;
    if (graph::Node* simulation = graph::find_single_simulation_node(g)) {
        graph::Node* active = graph::find_node_by_id_recursive(g, g->active_node_id);
        base::DVec3 domain{};
        if (const cindrova_simulator::Context* sim = app().run.loop->simulator)
            for (size_t i = 0; i < 3; ++i) domain[i] = double(sim->sim_ctx.voxel_size) * double(sim->sim_ctx.num_voxels[i]);
        const bool show_icons = app().config.store->viewport_flags[2];
        const Icon_Frame f{ctx, camera, simulation, {view.x, view.y, view.w, view.h}, ctx->style.size(kui::Size_Id::Height)};
        // A selection made below changes the graph; the walk goes over a copy.
        const std::vector<graph::Node*> nodes = g->nodes;
        for (graph::Node* n : nodes) {
            if (n == &camera->node) continue;
            const bool keeps_handles = graph::node_is<nodes::Node_Force_Noise>(n) ||
                                       graph::node_is<nodes::Node_Force_Vector_Field>(n) ||
                                       graph::node_is<nodes::Node_Simulation>(n);
            if (!show_icons && !keeps_handles) continue;
            kui::push_id_ptr(ctx, n);
            const bool is_active = n == active;
            const std::vector<Viewport_Icon> candidates = viewport_icon_candidates(n, is_active, domain);
            const bool handles = node_shows_slice_handles(n, is_active);
            const int64_t part = node_active_part(n);
            bool clicked = false;
            for (size_t k = show_icons ? 0 : 1; k < candidates.size(); ++k) {
                if (!candidates[k].valid) continue;
                const bool display_only = (is_active && candidates.size() == 1) ||
                                          (is_active && candidates.size() > 1 && int64_t(k) == part) ||
                                          (handles && k > 0);
                clicked |= draw_candidate(f, candidates[k], k, display_only);
            }
            if (clicked) {
                g->active_node_id = n->id;
                if (n->z_index != g->top_z_index) n->z_index = ++g->top_z_index;
            }
            kui::pop_id(ctx);
        }
    }
    kui::pop_clip_rect(ctx);
}

}  // namespace cindrova2
