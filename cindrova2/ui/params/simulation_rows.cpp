// The Simulation node's rows: the grid in use, the requested grid with the
// button that applies it, the loop region in steps and the projection
// quality presets.
#include <cmath>

#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/params/tag_rows.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_parameters_param_tag.h"
#include "cindrova2/viewport/viewport_menu.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/io.h"
#include "kui/windows.h"

namespace cindrova2::tag_rows {

using namespace ui_names;

namespace {

std::array<double, 3> dims_of(const std::array<graph::Integer, 3>& v) { return {v[0], v[1], v[2]}; }

int64_t parameter_id(graph::Node* node, std::string_view key) {
    const auto it = node->info->parameter_name_map.find(key);
    return it == node->info->parameter_name_map.end() ? 0 : it->second;
}

constexpr std::string_view RESOLUTION_KEYS[] = {"requested_num_voxels", "requested_voxel_size", "requested_upscaling"};

// Whether the grid in use is the requested one, as applying it would make it.
bool request_in_effect(const nodes::Node_Simulation& s) {
    for (int i = 0; i < 3; i++)
        if (double(nodes::round_voxel_count(s.requested_num_voxels[i])) != double(s.num_voxels[i])) return false;
    return s.requested_voxel_size == s.voxel_size && s.requested_upscaling == s.upscaling;
}


}  // namespace

void simulation_current_size(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* s = graph::node_data<nodes::Node_Simulation>(node);
    voxel_count_label(ctx, "Current Size", dims_of(s->num_voxels), s->upscaling);
}

void simulation_apply_new_resolution(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* s = graph::node_data<nodes::Node_Simulation>(node);
    const uint64_t h = requested_resolution_hash(node, RESOLUTION_KEYS);
    // No hash kept (a project just read, an undo step, which keep only the
    // parameters): the request counts as done only when the grid in use is
    // it; otherwise the button stays, so no request is dropped unseen.
    if (s->requested_resolution_hash == 0 && request_in_effect(*s)) s->requested_resolution_hash = h;
    if (s->requested_resolution_hash == h) return;
    voxel_count_label(ctx, "Requested Size", dims_of(s->requested_num_voxels), s->requested_upscaling);
    kui::layout_row(ctx, {Unit(14), Unit(184), Unit(4), Unit(140), Unit(64)}, {}, true);
    kui::layout_next(ctx);
    kui::layout_next(ctx);
    kui::layout_next(ctx);
    const kui::Interaction r = attention_button(ctx, "Apply New Resolution", "");
    if (ctx->hover_id == ctx->last_id)
        kui::tooltip(ctx, "Apply the specified resolution to the simulation", {}, false, false);
    if (r & kui::Interaction_Bit::Pressed) {
        kui::perform_shortcut(ctx, "hard-reset");
        s->should_apply_new_resolution = true;
        s->requested_resolution_hash = h;
    }
}

void simulation_loop_bounds(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node) {
    auto* s = graph::node_data<nodes::Node_Simulation>(node);
    Project* p = app().current;
    if (p) {
        s->loop_bounds[0] = seconds_to_steps(s, p->settings.loop_region[0]);
        s->loop_bounds[1] = seconds_to_steps(s, p->settings.loop_region[1]);
    }
    kgp::param_row(ctx, params, node, parameter_id(node, "loop_bounds"), {}, 0);
    const double rate = std::max(s->timestep, 1.0);
    if (p) p->settings.loop_region = {s->loop_bounds[0] / rate, s->loop_bounds[1] / rate};
    kui::layout_row(ctx, {Unit(120)}, {}, false);
    const kui::Rect last = ctx->last_rect;
    const kui::Rect* clip = kui::current_clip(ctx);
    const int32_t right = clip ? clip->x + clip->w : last.x + last.w + 120;
    const kui::Rect r{last.x + last.w, last.y, std::max(0, right - (last.x + last.w)), last.h};
    kui::draw_text_in_rect(ctx, r, loop_frame_count_text(s->loop_bounds[0], s->loop_bounds[1]),
                           ctx->style.color(Color_Id::Text_Dim), Font_Id::Font, 0);
}

void simulation_projection_quality(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* s = graph::node_data<nodes::Node_Simulation>(node);
    kui::layout_row(ctx, {Unit(272)}, {}, false);
    uint16_t flags = 0;
    const int picked =
        projection_quality_preset_dropdown(ctx, s->projection_controls, nodes::projection_quality_presets, &flags);
    if ((flags & kui::Dropdown_Bit::Changed) && picked >= 0 && picked < 4)
        nodes::apply_projection_quality_preset(s, nodes::Projection_Quality(picked));
}

}  // namespace cindrova2::tag_rows
