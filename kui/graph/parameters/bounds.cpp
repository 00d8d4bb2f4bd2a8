// The "Set Parameter Bounds" window of a parameter row: the minimum and
// maximum with their defaults and reset buttons, the warning when resetting
// would move the value or timeline keys, and "Reset Bounds".
#include <algorithm>
#include <cmath>

#include "graph/parameter.h"
#include "graph/subgraph.h"
#include "kui/graph/parameters/parameters_internal.h"
#include "kui/labels.h"
#include "kui/number_field.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_parameters {

namespace conv = kui_string_conversion;

namespace {

bool integer_type(base::Type_Id t) {
    return t == base::type_of<graph::Integer>() || t == base::type_of<std::array<graph::Integer, 2>>() ||
           t == base::type_of<std::array<graph::Integer, 3>>() || t == base::type_of<std::array<graph::Integer, 4>>() ||
           t == base::type_of<graph::Image_Dimensions>();
}

bool inside(double v, double lo, double hi) { return std::isnan(v) || (v >= lo && v <= hi); }

}  // namespace

std::string_view bounds_out_of_range_message(graph::Node* node, int64_t id) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    if (!p.found || !p.node) return {};
    const graph::Parameter_Info* info = graph::get_parameter_info(p.node, p.id);
    if (!info) return {};
    const double lo = info->min, hi = info->max;
    const base::Type_Id storage = graph::get_parameter_storage_type(graph::get_parameter_value_type(p.node, p.id));
    const int n = storage == base::type_of<std::array<double, 4>>()   ? 4
                  : storage == base::type_of<std::array<double, 3>>() ? 3
                  : storage == base::type_of<std::array<double, 2>>() ? 2
                                                                      : 1;
    bool value_inside = true;
    if (const auto* v = static_cast<const double*>(graph::get_parameter_pointer(p.node, p.id)))
        for (int i = 0; i < n; i++) value_inside = value_inside && inside(v[i], lo, hi);
    bool keys_inside = true;
    if (const auto it = p.node->parameter_automation.find(p.id); it != p.node->parameter_automation.end())
        for (const graph::Lane& lane : it->second.lanes)
            for (const curve::Key* k : lane.keys)
                if (keys_inside && !inside(graph::denormalize_parameter_value(p.node, p.id, k->value), lo, hi))
                    keys_inside = false;
    if (value_inside && keys_inside) return {};
    if (value_inside) return "Timeline keys are out of bounds; resetting the bounds will change these values.";
    if (keys_inside)
        return "The Current parameter value is out of bounds; resetting the bounds will change this value.";
    return "The Current parameter value and timeline keys are out of bounds; resetting the bounds will change these "
           "values.";
}

void write_parameter_bounds(graph::Node* node, int64_t id, std::array<double, 2> bounds) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    if (!p.found || !p.node) return;
    const graph::Parameter_Info* info = graph::get_parameter_info(p.node, p.id);
    if (!info) return;
    const std::array<double, 2> range{info->min, info->max};
    if (bounds != range) {
        graph::set_parameter_bounds(p.node, p.id, bounds, true);
    } else if (has_bounds_override(node, id)) {
        graph::remap_parameter_to_bounds(p.node, p.id, range);
        if (graph::set_parameter_bounds(p.node, p.id, range, false) == range)
            p.node->parameter_bounds_overrides.erase(p.id);
    }
}

void parameter_bounds_row(kui::Context* ctx, std::string_view label, graph::Node* node, int64_t id) {
    if (!kui::begin_window(ctx, label, {}, 0x480010004000ull)) return;
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    const graph::Parameter_Info* info = p.found && p.node ? graph::get_parameter_info(p.node, p.id) : nullptr;
    if (!info) {
        kui::end_window(ctx);
        return;
    }
    std::array<double, 2> b = graph::get_parameter_bounds(p.node, p.id);
    const conv::Converter c = integer_type(graph::get_parameter_value_type(p.node, p.id))
                                  ? conv::make_whole_number_converter()
                                  : conv::runtime_format_converter("%f", info->unit);
    const int64_t clamp = int64_t(info->bounds_clamp);
    const kui_renderer::Color dim = ctx->style.color(Color_Id::Text_Dim);
    // The defaults' column is as wide as the longer of the two texts needs
    // ("Default: -50.000000" outgrows 120 units in this font); the window
    // sizes itself to its rows.
    const std::string lower_default = "Default: " + std::string(c.format(&c, info->min));
    const std::string upper_default = "Default: " + std::string(c.format(&c, info->max));
    kui_renderer::Font* font = ctx->style.font(kui::Font_Id::Font);
    const int32_t text_pad = 2 * ctx->style.size(kui::Size_Id::Padding_X) + 1;
    const int32_t default_w =
        std::max({kui::unit_to_pixels(ctx, Unit(120)), kui::text_width(lower_default, font) + text_pad,
                  kui::text_width(upper_default, font) + text_pad});
    const auto bound_row = [&](const char* caption, const char* field, const char* reset, double* value, double def,
                               const std::string& default_text, bool held) {
        kui::layout_row(ctx, {Unit(44), Unit(110), Unit(22), Unit(-default_w)}, {}, true);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), caption, dim, kui::Font_Id::Font, 0);
        kui::number_field(ctx, field, value, 0, 0, c, 0);
        if (held) *value = std::clamp(*value, info->min, info->max);
        const kui::Widget_Flags f = 0x8015 | (*value == def ? WF::Display_Only : 0);
        if (kui::button(ctx, std::string("###") + reset, "reset", f) & IB::Pressed) *value = def;
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), default_text, dim, kui::Font_Id::Font, WF::No_Truncate);
    };
    bound_row("Min:", "#lower", "reset_lower", &b[0], info->min, lower_default, clamp == 1 || clamp == 3);
    bound_row("Max:", "#upper", "reset_upper", &b[1], info->max, upper_default, clamp == 1 || clamp == 2);
    kui::layout_row(ctx, {Unit(0)}, {Unit(1)}, true);
    kui::layout_next(ctx);
    kui::layout_row(ctx, {Unit(0), Unit(110)}, {Unit(32)}, true);
    const std::string_view message = bounds_out_of_range_message(node, id);
    if (message.empty()) {
        kui::layout_next(ctx);
    } else {
        kui::begin_layout_in_next_rect(ctx, Unit(), Unit());
        kui::layout_row(ctx, {Unit(20), Unit(0)}, {}, true);
        kui::draw_icon(ctx, 0, kui::layout_next(ctx), "attention_small", 0);
        kui::text_wrapped(ctx, message, kui::Font_Id::Font_Small);
        kui::pop_layout(ctx);
    }
    const std::array<double, 2> range{info->min, info->max};
    kui::push_font(ctx, kui::Font_Id::Font, ctx->style.font(kui::Font_Id::Font_Bold));
    if (kui::button(ctx, "Reset Bounds", "", 0x8001 | (b == range ? WF::Display_Only : 0)) & IB::Pressed) b = range;
    kui::pop_font(ctx);
    write_parameter_bounds(node, id, b);
    kui::end_window(ctx);
}

}  // namespace kui_graph_parameters
