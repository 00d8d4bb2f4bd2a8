// The "Randomized" tab: every randomized parameter of the graph's nodes with
// the range of each component, its current value and the buttons that
// re-roll or reset it, and "Randomize All".
#include <algorithm>
#include <cmath>

#include "graph/automation.h"
#include "graph/parameter.h"
#include "graph/subgraph.h"
#include "kui/graph/graph/editor.h"
#include "kui/graph/graph/graph.h"
#include "kui/graph/parameters/parameters_internal.h"
#include "kui/io.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_parameters {

namespace conv = kui_string_conversion;

namespace {

int storage_components(base::Type_Id storage) {
    if (storage == base::type_of<std::array<double, 4>>()) return 4;
    if (storage == base::type_of<std::array<double, 3>>()) return 3;
    if (storage == base::type_of<std::array<double, 2>>()) return 2;
    return 1;
}

bool f64_storage(base::Type_Id storage) {
    return storage == base::type_of<double>() || storage_components(storage) > 1;
}

graph::Exposed_Lookup resolve(graph::Node* node, int64_t id) {
    graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    if (p.found && p.node) {
        const graph::Exposed_Lookup q = graph::get_exposed_parameter_by_id(p.node, p.id);
        if (q.found && q.node) p = q;
    }
    return p;
}

void text_cell_dim(kui::Context* ctx, std::string_view text) {
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), text, ctx->style.color(Color_Id::Text), kui::Font_Id::Font, 0);
}

}  // namespace

double randomization_position_to_value(double t, std::array<double, 2> bounds, double exponent) {
    return graph::denormalize_value(t, bounds[0], bounds[1], exponent);
}

double randomization_value_to_position(double x, std::array<double, 2> bounds, double exponent) {
    return graph::normalize_value(x, bounds[0], bounds[1], exponent);
}

void randomization_range_row(kui::Context* ctx, graph::Node* node, int64_t id, int64_t component) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    const graph::Parameter_Info* info = p.found && p.node ? graph::get_parameter_info(p.node, p.id) : nullptr;
    const auto it = node->parameter_randomization.find(id);
    if (!info || it == node->parameter_randomization.end()) {
        kui::layout_next(ctx);
        return;
    }
    std::array<double, 2>& range = it->second[size_t(component)];
    std::array<double, 2> b = graph::get_parameter_bounds(node, id);
    const double e = info->exponent;
    std::array<double, 2> v{randomization_position_to_value(std::clamp(range[0], 0.0, 1.0), b, e),
                            randomization_position_to_value(std::clamp(range[1], 0.0, 1.0), b, e)};
    kui::range_slider(ctx, "#random", &v, b[0], b[1], e, conv::runtime_format_converter("%f", info->unit),
                      clamp_mode_flags(int64_t(info->bounds_clamp)));
    if (v[0] < b[0] || v[1] > b[1])
        graph::set_parameter_bounds(node, id, std::array{std::min(b[0], v[0]), std::max(b[1], v[1])}, false);
    b = graph::get_parameter_bounds(node, id);
    range = {randomization_value_to_position(v[0], b, e), randomization_value_to_position(v[1], b, e)};
}

void compact_value_widget(kui::Context* ctx, graph::Node* node, int64_t id, int64_t component) {
    const graph::Exposed_Lookup p = resolve(node, id);
    const graph::Parameter_Info* info = p.found && p.node ? graph::get_parameter_info(p.node, p.id) : nullptr;
    if (!info) return text_cell_dim(ctx, "???");
    const base::Type_Id type = graph::get_parameter_value_type(p.node, p.id);
    const base::Type_Id storage = graph::get_parameter_storage_type(type);
    if (f64_storage(storage)) {
        auto* values = static_cast<double*>(graph::get_parameter_pointer(p.node, p.id));
        const std::array<double, 2> b = graph::get_parameter_bounds(node, id);
        kui::slider(ctx, "#number", &values[component], b[0], b[1], info->exponent,
                    conv::runtime_format_converter("%f", info->unit), clamp_mode_flags(int64_t(info->bounds_clamp)));
    } else if (graph::parameter_is_enum(p.node, p.id)) {
        const std::vector<std::string> names = graph::get_parameter_enum_strings(p.node, p.id);
        std::vector<std::string_view> items(names.begin(), names.end());
        int index = int(graph::get_parameter_as_i64(p.node, p.id));
        kui::dropdown(ctx, "#value", &index, items, Unit(), WF::Clickable);
        graph::set_parameter_integer(p.node, p.id, index);
    } else if (type == base::type_of<bool>()) {
        kui::checkbox(ctx, "##value", static_cast<bool*>(graph::get_parameter_pointer(p.node, p.id)), "", {},
                      WF::Clickable);
    } else {
        text_cell_dim(ctx, "???");
    }
}

bool randomization_component_is_default(graph::Node* node, int64_t id, int64_t component) {
    const graph::Exposed_Lookup p = resolve(node, id);
    const graph::Parameter_Info* info = p.found && p.node ? graph::get_parameter_info(p.node, p.id) : nullptr;
    if (!info) return true;
    const base::Type_Id type = graph::get_parameter_value_type(p.node, p.id);
    const base::Type_Id storage = graph::get_parameter_storage_type(type);
    const void* value = graph::get_parameter_pointer(p.node, p.id);
    const void* def = info->default_value.bytes;
    if (value && def && storage_components(storage) > 1)
        return static_cast<const double*>(value)[component] == static_cast<const double*>(def)[component];
    if (value && def &&
        (storage == base::type_of<std::array<bool, 2>>() || storage == base::type_of<std::array<bool, 3>>() ||
         storage == base::type_of<std::array<bool, 4>>()))
        return static_cast<const bool*>(value)[component] == static_cast<const bool*>(def)[component];
    return graph::is_parameter_default(p.node, p.id);
}

void reset_random_buttons(kui::Context* ctx, graph::Node* node, int64_t id, int64_t component) {
    kui::layout_split_columns(ctx, 2);
    constexpr kui::Widget_Flags f = WF::Align_Center | WF::No_Background | WF::No_Highlight | WF::Clickable;
    if (kui::button(ctx, "##random", "param_update", f) & IB::Pressed)
        graph::apply_parameter_randomization(node, id, component);
    const bool at_default = randomization_component_is_default(node, id, component);
    if (kui::button(ctx, "##reset", "reset", f | (at_default ? WF::Display_Only : 0)) & IB::Pressed) {
        const graph::Exposed_Lookup p = resolve(node, id);
        const graph::Parameter_Info* info = p.found && p.node ? graph::get_parameter_info(p.node, p.id) : nullptr;
        const base::Type_Id storage =
            info ? graph::get_parameter_storage_type(graph::get_parameter_value_type(p.node, p.id)) : nullptr;
        void* value = info ? graph::get_parameter_pointer(p.node, p.id) : nullptr;
        const void* def = info ? info->default_value.bytes : nullptr;
        if (value && def && storage_components(storage) > 1)
            static_cast<double*>(value)[component] = static_cast<const double*>(def)[component];
        else if (value && def &&
                 (storage == base::type_of<std::array<bool, 2>>() || storage == base::type_of<std::array<bool, 3>>() ||
                  storage == base::type_of<std::array<bool, 4>>()))
            static_cast<bool*>(value)[component] = static_cast<const bool*>(def)[component];
        else if (p.found && p.node)
            graph::set_parameter_to_default(p.node, p.id);
    }
    kui::pop_clip_rect(ctx);
}

void parameters_randomized(kui::Context* ctx, Parameters_Context* params) {
    kui::push_layout(ctx, kui::layout_next(ctx), {0, 0});
    const Rect cell = list_header(ctx, "Randomized", "node_header_random", Unit(107));
    bool any = false;
    for (graph::Node* n : params->graph->nodes) {
        if (n->parameter_randomization.empty()) continue;
        any = true;
        kui::push_color(ctx, Color_Id::Dynamic_Accent, kui_graph_graph::node_color(ctx, params->node_kinds, n));
        kui::push_id_ptr(ctx, n);
        kui_graph_graph::Editor_Context editor{params->graph, params->node_kinds};
        kui::command_tab_button(ctx, &editor, n);
        for (int64_t id = 0; id < n->info->parameter_count; id++) {
            if (!n->parameter_randomization.count(id)) continue;
            kui::push_id_raw(ctx, kui::get_id_int(ctx, id));
            const graph::Exposed_Lookup p = resolve(n, id);
            const base::Type_Id type = p.found && p.node ? graph::get_parameter_value_type(p.node, p.id) : nullptr;
            const base::Type_Id storage = type ? graph::get_parameter_storage_type(type) : nullptr;
            int count = 1;
            std::span<const std::string_view> labels;
            if (storage && storage_components(storage) > 1) {
                count = storage_components(storage);
                labels = graph::get_parameter_component_labels(p.node, p.id);
            }
            const int32_t a = !labels.empty() && labels[0].size() > 1 ? 20 : 4;
            const auto label = [&](int k) {
                return size_t(k) < labels.size() ? labels[size_t(k)] : std::string_view{};
            };
            param_row_cycler_and_label(ctx, params, n, id, {}, 4 - a, 0);
            parameter_bounds_row(ctx, "Set Parameter Bounds", n, id);
            if (type && graph::parameter_is_enum(p.node, p.id)) {
                kui::layout_row(ctx, {Unit(4), Unit(272), Unit(44)}, {}, false);
                kui::layout_next(ctx);
                compact_value_widget(ctx, n, id, 0);
                reset_random_buttons(ctx, n, id, 0);
            } else if (type == base::type_of<bool>()) {
                kui::layout_row(ctx, {Unit(4), Unit(16), Unit(44)}, {}, false);
                kui::layout_next(ctx);
                compact_value_widget(ctx, n, id, 0);
                reset_random_buttons(ctx, n, id, 0);
            } else if (storage && f64_storage(storage)) {
                kui::layout_row(ctx, {Unit(a), Unit(210), Unit(130), Unit(44)}, {}, false);
                component_label(ctx, label(0));
                randomization_range_row(ctx, n, id, 0);
                compact_value_widget(ctx, n, id, 0);
                reset_random_buttons(ctx, n, id, 0);
                for (int k = 1; k < count; k++) {
                    kui::push_id_raw(ctx, kui::get_id_int(ctx, k));
                    kui::layout_row(ctx, {Unit(14), Unit(188 - a), Unit(a), Unit(210), Unit(130), Unit(44)}, {}, true);
                    kui::layout_next(ctx);
                    kui::layout_next(ctx);
                    component_label(ctx, label(k));
                    randomization_range_row(ctx, n, id, k);
                    compact_value_widget(ctx, n, id, k);
                    reset_random_buttons(ctx, n, id, k);
                    kui::pop_id(ctx);
                }
            }
            reset_rows(ctx);
            kui::pop_id(ctx);
        }
        kui::pop_id(ctx);
        kui::pop_color(ctx);
    }
    if (!any) {
        empty_panel_message(ctx, "empty_random",
                            "This panel lists all the parameters you currently have set to be randomized; you "
                            "currently have no randomized parameters. Shift+Click the cycler on the left of a "
                            "parameter to set it to randomize mode.");
        kui::end_panel(ctx, 0);
        kui::pop_layout(ctx);
        return;
    }
    // The spacing below the last row, so that it can be scrolled clear of the panel's bottom edge.
    kui::Panel* panel = kui::current_panel(ctx);
    kui::end_panel(ctx, 0);
    if (panel) panel->content_size[1] += ctx->style.size(Size_Id::Spacing_Y);
    kui::layout_push_rect(ctx, cell);
    if (kui::button(ctx, "Randomize All", "param_update", WF::Clickable | WF::No_Truncate) & IB::Pressed)
        kui::perform_shortcut(ctx, "randomize-parameters");
    kui::pop_layout(ctx);
}

}  // namespace kui_graph_parameters
