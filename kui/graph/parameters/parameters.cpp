// The bounds-override test, parameter randomisation and the reset button.
#include "kui/graph/parameters/parameters.h"

#include <utility>

#include "base/context_random.h"
#include "graph/parameter.h"
#include "graph/subgraph.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_parameters {

namespace {

// A uniform draw in [0, 1): the top 53 bits of the context generator.
double uniform01() { return double(base::context_random_u64() >> 11) * 0x1.0p-53; }

bool is_string_parameter(graph::Node* node, int64_t id) {
    return graph::get_parameter_value_type(node, id) == base::type_of<std::string>();
}

}  // namespace

bool has_bounds_override(graph::Node* node, int64_t parameter_id) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, parameter_id);
    if (!p.found || !p.node) return false;
    return p.node->parameter_bounds_overrides.count(p.id) != 0;
}

void randomize_parameter(graph::Node* node, int64_t parameter_id) {
    if (!node || is_string_parameter(node, parameter_id) || !graph::parameter_has_components(node, parameter_id))
        return;
    double r[4];
    for (double& v : r) v = uniform01();
    // A range's minimum never lands above its maximum.
    const base::Type_Id type = graph::get_parameter_value_type(node, parameter_id);
    if ((type == base::type_of<graph::Min_Max_Float>() || type == base::type_of<graph::Min_Max_Int>()) && r[0] > r[1])
        std::swap(r[0], r[1]);
    graph::set_parameter_components(node, parameter_id, r);
}

}  // namespace kui_graph_parameters

namespace kui {

namespace {

bool inside(const Rect& r, std::array<int32_t, 2> p) {
    return p[0] >= r.x && p[1] >= r.y && p[0] < r.x + r.w && p[1] < r.y + r.h;
}

}  // namespace

Interaction reset_parameter_button(Context* ctx, graph::Node* node, uint64_t parameter_id) {
    const int64_t id = int64_t(parameter_id);
    const Rect r = layout_next(ctx);
    layout_push_rect(ctx, r);
    const Modifiers ctrl_shift = bit(Modifier_Key::Ctrl) | bit(Modifier_Key::Shift);
    const Rect* clip = current_clip(ctx);
    const Widget_Flags base_flags = Widget_Flag::Clickable | Widget_Flag::No_Background | Widget_Flag::Align_Center;
    if (ctx->io.modifiers == ctrl_shift && ctx->hover_window && current_window(ctx) == ctx->hover_window &&
        inside(r, ctx->io.mouse_pos) && (!clip || inside(*clip, ctx->io.mouse_pos))) {
        const Interaction result = button(ctx, "##reset", "random", base_flags);
        if (result & Interaction_Bit::Pressed) {
            const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
            if (p.found && p.node) kui_graph_parameters::randomize_parameter(p.node, p.id);
        }
        return result;
    }
    const bool shift_only = ctx->io.modifiers == bit(Modifier_Key::Shift);
    const bool at_default = graph::is_parameter_default(node, id);
    const bool overridden = graph::get_parameter_override(node, id) != graph::Parameter_Override::None;
    Widget_Flags flags = base_flags;
    if ((at_default && (!kui_graph_parameters::has_bounds_override(node, id) || !shift_only)) || overridden)
        flags |= Widget_Flag::Display_Only;
    const Interaction result = button(ctx, "##reset", "reset", flags);
    if (result & Interaction_Bit::Pressed) {
        graph::set_parameter_to_default(node, id);
        if (shift_only) graph::set_parameter_bounds(node, id, std::nullopt, false);
    }
    tooltip(ctx,
            "Reverts the parameter to its default value. Shift+Click to also reset parameter's bounds override if it "
            "is active",
            "", false, false);
    return result;
}

}  // namespace kui
