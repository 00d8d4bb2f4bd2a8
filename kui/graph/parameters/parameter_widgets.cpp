// The value widgets of a parameter row, chosen by the parameter's value
// type: sliders, range sliders, colour swatches, text, checkboxes, X/Y/Z
// toggles, enumerations and the width/height editor with its presets. They
// write into the node's data in place, clamp by the descriptor's clamp mode
// and key automated parameters while auto-key is on.
#include <array>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graph/automation.h"
#include "graph/parameter.h"
#include "graph/subgraph.h"
#include "kui/colorpicker.h"
#include "kui/graph/parameters/parameters_internal.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_parameters {

namespace conv = kui_string_conversion;

namespace {

// The custom-preset editor shared by every image-size row.
struct Custom_Preset_State {
    bool adding = false;
    bool focus = false;
    std::string name;
};
Custom_Preset_State custom_preset;

template <class T> bool is(base::Type_Id t) { return t == base::type_of<T>(); }

int64_t round_half_away(double v) { return int64_t(std::round(v)); }

// The widget area's first cell, taken and put back.
Rect peek(kui::Context* ctx) {
    const Rect r = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, r);
    return r;
}

// Two label cells and two widget cells become one rectangle from the first
// widget cell to the end of the second.
void span(kui::Context* ctx) {
    const Rect label0 = kui::layout_next(ctx);
    const Rect w0 = kui::layout_next(ctx);
    kui::layout_next(ctx);
    const Rect w1 = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, {w0.x, w0.y, w1.x + w1.w - w0.x, label0.h});
}


// Display only while a driving modulator is enabled.
bool pin_driven(graph::Node* node, int64_t id) {
    if (graph::get_parameter_override(node, id) != graph::Parameter_Override::Pin) return false;
    const auto it = node->parameter_pins.find(id);
    if (it == node->parameter_pins.end() || !it->second) return false;
    for (graph::Pin* out : graph::flatten_pin_links(it->second->base.raw_links))
        if (out && graph::node_is_enabled(out->parent)) return true;
    return false;
}

std::vector<std::string_view> views(const std::vector<std::string>& strings) {
    return std::vector<std::string_view>(strings.begin(), strings.end());
}

kui::Interaction enum_dropdown(kui::Context* ctx, graph::Node* node, int64_t id, kui::Widget_Flags flags) {
    int index = int(graph::get_parameter_as_i64(node, id));
    const std::vector<std::string> names = graph::get_parameter_enum_strings(node, id);
    const std::vector<std::string_view> items = views(names);
    const kui::Interaction r = kui::dropdown(ctx, "#value", &index, items, Unit(0), flags | WF::Clickable);
    graph::set_parameter_integer(node, id, index);
    return r;
}

kui::Interaction enum_segmented_buttons(kui::Context* ctx, graph::Node* node, int64_t id) {
    const int64_t current = graph::get_parameter_as_i64(node, id);
    int64_t chosen = current;
    const std::vector<std::string> names = graph::get_parameter_enum_strings(node, id);
    kui::layout_split_columns(ctx, int64_t(names.size()));
    kui::Interaction r = 0;
    for (size_t i = 0; i < names.size(); i++) {
        const bool on = int64_t(i) == current;
        if (on) kui::push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Widget_Selected));
        kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
        const kui::Interaction b = kui::button(ctx, names[i], "", WF::Clickable | WF::Square_Corners | WF::Align_Center);
        kui::pop_id(ctx);
        if (on) kui::pop_color(ctx);
        if (b & IB::Pressed) chosen = int64_t(i);
        r |= b;
    }
    kui::pop_clip_rect(ctx);  // the split columns'
    graph::set_parameter_integer(node, id, chosen);
    return r;
}

kui::Interaction integer_stepper(kui::Context* ctx, double* value, std::array<double, 2> bounds, double exponent,
                                 const conv::Converter& c, kui::Widget_Flags flags) {
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(1));
    kui::layout_row(ctx, {Unit(0), Unit(23), Unit(23)}, {}, true);
    kui::Interaction r = kui::slider(ctx, "#value", value, bounds[0], bounds[1], exponent, c, flags | WF::Round_Left_Only);
    const double n = double(round_half_away(*value));
    if (kui::button(ctx, "##minus", "step_minus", 0x8201) & IB::Pressed) {
        *value = flags >= WF::No_Lower_Bound ? n - 1 : std::max(n - 1, bounds[0]);
        r |= IB::Changed;
    }
    if (kui::button(ctx, "##plus", "step_plus", 0x9001) & IB::Pressed) {
        *value = (flags & WF::No_Upper_Bound) ? n + 1 : std::min(n + 1, bounds[1]);
        r |= IB::Changed;
    }
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
    return r;
}

// Width and height with the preset dropdown and the custom-preset editor.
kui::Interaction image_dimensions(kui::Context* ctx, Parameters_Context* params, double* wh,
                                  std::array<double, 2> bounds, double exponent, const conv::Converter& c,
                                  kui::Widget_Flags flags) {
    kui::Interaction r = 0;
    component_label(ctx, "W");
    r |= kui::slider(ctx, "#w", &wh[0], bounds[0], bounds[1], exponent, c, flags);
    component_label(ctx, "H");
    r |= kui::slider(ctx, "#h", &wh[1], bounds[0], bounds[1], exponent, c, flags);
    kui::layout_row(ctx, {Unit(100)}, {}, false);
    std::vector<Dimension_Preset>* presets = params ? params->dimension_presets : nullptr;
    bool matched = false;
    const std::string name(dimension_preset_name(presets, wh[0], wh[1], &matched));
    if (!custom_preset.adding) {
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
        if (matched)
            kui::layout_row(ctx, {Unit(0)}, {}, true);
        else
            kui::layout_row(ctx, {Unit(82), Unit(0)}, {}, true);
        if (presets && !presets->empty()) {
            if (kui::dropdown_button(ctx, name, "", true, WF::Clickable) & IB::Pressed)
                kui::toggle_popup(ctx, "#resolution_preset_dropdown");
        } else {
            kui::button(ctx, "Custom", "", WF::Display_Only);
        }
        if (kui::begin_popup(ctx, "#resolution_preset_dropdown", Unit(0))) {
            kui::layout_row(ctx, {Unit(130)}, {}, true);
            kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
            kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
            int64_t removed = -1;
            for (size_t j = 0; presets && j < presets->size(); j++) {
                kui::layout_row(ctx, {Unit(0), Unit(26)}, {}, true);
                kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(j)));
                const Dimension_Preset& p = (*presets)[j];
                if (kui::button_with_detail(ctx, p.name, "", "", 0x8200) & IB::Pressed) {
                    wh[0] = double(p.width);
                    wh[1] = double(p.height);
                    r |= IB::Pressed;
                }
                if (kui::button(ctx, "##delete_preset", "delete", 0x8200) & IB::Pressed) {
                    removed = int64_t(j);
                    if (kui::Window* popup = kui::current_window(ctx)) popup->open = false;
                }
                kui::pop_id(ctx);
            }
            if (removed >= 0) presets->erase(presets->begin() + removed);
            kui::pop_size(ctx);
            kui::pop_layout(ctx);
            kui::end_popup(ctx);
        }
        if (!matched && kui::button(ctx, "##add_custom_resolution", "add_button", 0x8010) & IB::Pressed) {
            custom_preset.adding = true;
            custom_preset.focus = true;
        }
        kui::pop_size(ctx);
        kui::pop_layout(ctx);
    } else {
        if (custom_preset.focus) custom_preset.name = "Custom";
        const kui::Id box = kui::get_id_ptr(ctx, &custom_preset.name);
        const kui::Interaction t = kui::textbox_raw(ctx, box, kui::layout_next(ctx), &custom_preset.name, "", 0);
        if (custom_preset.focus) {
            ctx->active_id = box;
            ctx->updated_active = true;
        } else if (ctx->active_id != box) {
            custom_preset.adding = false;
        }
        if ((t & IB::Submitted) && presets)
            presets->push_back({custom_preset.name, round_half_away(wh[0]), round_half_away(wh[1])});
        custom_preset.focus = false;
    }
    return r;
}

}  // namespace

void component_label(kui::Context* ctx, std::string_view text) {
    const Rect c = kui::layout_next(ctx);
    const int32_t sx = ctx->style.size(Size_Id::Spacing_X);
    kui::draw_text_in_rect(ctx, {c.x - 2 * sx, c.y, c.w + 4 * sx, c.h}, text, ctx->style.color(Color_Id::Text_Dim),
                           kui::Font_Id::Font, WF::Align_Center | WF::No_Truncate);
}

kui::Widget_Flags clamp_mode_flags(int64_t mode) {
    switch (mode) {
    case 0: return WF::No_Upper_Bound | WF::No_Lower_Bound;
    case 2: return WF::No_Lower_Bound;
    case 3: return WF::No_Upper_Bound;
    default: return 0;
    }
}

base::Type_Id parameter_value_type(graph::Node* node, int64_t id) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    return p.found && p.node ? graph::get_parameter_value_type(p.node, p.id) : nullptr;
}

std::string_view dimension_preset_name(const std::vector<Dimension_Preset>* presets, double width, double height,
                                       bool* matched) {
    *matched = false;
    std::string_view name = "Custom";
    if (!presets) return name;
    const int64_t w = round_half_away(width), h = round_half_away(height);
    for (const Dimension_Preset& p : *presets)
        if (p.width == w && p.height == h) {
            name = p.name;
            *matched = true;
        }
    return name;
}

int32_t value_slots(graph::Node* node, int64_t id) {
    const base::Type_Id type = parameter_value_type(node, id);
    return is<std::array<double, 4>>(type) || is<std::array<graph::Integer, 4>>(type)   ? 4
           : is<std::array<double, 3>>(type) || is<std::array<graph::Integer, 3>>(type) ? 3
                                                                                        : 2;
}

int32_t value_extra_width(kui::Context* ctx, graph::Node* node, int64_t id) {
    if (!is<graph::Image_Dimensions>(parameter_value_type(node, id))) return 0;
    return kui::unit_to_pixels(ctx, Unit(100)) + ctx->style.size(Size_Id::Spacing_X);
}

int32_t value_min_width(kui::Context* ctx, graph::Node* node, int64_t id) {
    const int32_t sx = ctx->style.size(Size_Id::Spacing_X);
    const int32_t floor = std::min(kui::unit_to_pixels(ctx, Unit(126)), 2 * ctx->style.size(Size_Id::Height));
    return value_slots(node, id) * (kui::unit_to_pixels(ctx, Unit(4)) + floor + 2 * sx) +
           value_extra_width(ctx, node, id);
}

int32_t value_room(kui::Context* ctx) {
    if (ctx->layout_stack.empty()) return 0;
    const kui::Layout& l = ctx->layout_stack.back();
    return l.body.w - l.position[0] - kui::unit_to_pixels(ctx, Unit(row_buttons_units)) -
           ctx->style.size(Size_Id::Spacing_X);
}

int32_t component_slot_width(kui::Context* ctx, int32_t slots) {
    const int32_t full = kui::unit_to_pixels(ctx, Unit(126));
    if (ctx->layout_stack.empty()) return full;
    const kui::Layout& l = ctx->layout_stack.back();
    const int32_t sx = ctx->style.size(Size_Id::Spacing_X);
    const int32_t room = l.body.w - l.position[0] - kui::unit_to_pixels(ctx, Unit(66)) - sx;
    const int32_t slot = room / std::max(slots, 1) - kui::unit_to_pixels(ctx, Unit(4)) - 2 * sx;
    return std::clamp(slot, std::min(full, 2 * ctx->style.size(Size_Id::Height)), full);
}

kui::Interaction param_widget(kui::Context* ctx, Parameters_Context* params, graph::Node* node, int64_t id,
                              kui::Widget_Flags row_flags) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    if (!p.found || !p.node) return 0;
    graph::Node* inner = p.node;
    const int64_t pid = p.id;
    const graph::Parameter_Info* info = graph::get_parameter_info(inner, pid);
    void* data = graph::get_parameter_pointer(inner, pid);
    if (!info || !data) return 0;

    kui::Widget_Flags flags = row_flags;
    if (pin_driven(inner, pid)) flags |= WF::Display_Only;
    if (params && params->viewport_widget_id != 0 && ctx->active_id == params->viewport_widget_id)
        flags |= WF::No_Upper_Bound | WF::No_Lower_Bound;
    flags |= clamp_mode_flags(int64_t(info->bounds_clamp));

    // A vector's components take a slot each; the other widgets span two.
    const base::Type_Id type = graph::get_parameter_value_type(inner, pid);
    const int32_t slots = value_slots(node, id);
    // Where even the narrowest slots and the label leave too little room, the
    // slots give way further, so that the row's buttons stay in the panel.
    const int32_t sx = ctx->style.size(Size_Id::Spacing_X);
    const int32_t room = value_room(ctx) - value_extra_width(ctx, node, id);
    const int32_t fit = room / slots - kui::unit_to_pixels(ctx, Unit(4)) - 2 * sx;
    const Unit slot(-std::max(1, std::min(component_slot_width(ctx, slots), fit)));
    kui::layout_row(ctx, {Unit(4), slot, Unit(4), slot, Unit(4), slot, Unit(4), slot}, {}, false);
    const Rect start = peek(ctx);

    const bool integer = is<graph::Integer>(type) || is<std::array<graph::Integer, 2>>(type) ||
                         is<std::array<graph::Integer, 3>>(type) || is<std::array<graph::Integer, 4>>(type) ||
                         is<graph::Image_Dimensions>(type);
    const conv::Converter c = conv::runtime_format_converter(integer ? "%.0f" : "%f", info->unit);
    const std::array<double, 2> b = graph::get_parameter_bounds(inner, pid);
    const double e = info->exponent;
    double* values = static_cast<double*>(data);
    const auto vector = [&](int n) {
        const std::span<const std::string_view> labels = graph::get_parameter_component_labels(inner, pid);
        static constexpr std::string_view ids[] = {"#x", "#y", "#z", "#w"};
        kui::Interaction r = 0;
        for (int i = 0; i < n; i++) {
            component_label(ctx, size_t(i) < labels.size() ? labels[size_t(i)] : std::string_view{});
            r |= kui::slider(ctx, ids[i], &values[i], b[0], b[1], e, c, flags);
        }
        return r;
    };

    kui::Interaction result = 0;
    if (is<double>(type) || (is<graph::Integer>(type) && !(info->flags & graph::PARAMETER_FLAG_2))) {
        span(ctx);
        result = kui::slider(ctx, "#value", values, b[0], b[1], e, c, flags);
    } else if (is<graph::Integer>(type)) {
        span(ctx);
        result = integer_stepper(ctx, values, b, e, c, flags);
    } else if (is<std::array<double, 2>>(type) || is<std::array<graph::Integer, 2>>(type)) {
        result = vector(2);
    } else if (is<std::array<double, 3>>(type) || is<std::array<graph::Integer, 3>>(type)) {
        result = vector(3);
    } else if (is<std::array<double, 4>>(type) || is<std::array<graph::Integer, 4>>(type)) {
        result = vector(4);
    } else if (is<graph::Min_Max_Int>(type) || is<graph::Min_Max_Float>(type)) {
        span(ctx);
        result = kui::range_slider(ctx, "#range", reinterpret_cast<std::array<double, 2>*>(values), b[0], b[1], e, c,
                                   flags);
    } else if (is<graph::Image_Dimensions>(type)) {
        result = image_dimensions(ctx, params, values, b, e, c, flags);
    } else if (is<graph::Color_Rgb>(type) || is<graph::Color_Rgb_Gradient>(type)) {
        kui::layout_next(ctx);
        kui::layout_row(ctx, {Unit(Size_Id::Height)}, {}, false);
        const kui::Color_Picker_Result r =
            kui::color_picker_popup(ctx, "#color", values, params ? params->color_picker : nullptr);
        if (r & kui::Color_Picker_Bit::Changed) result |= IB::Changed;
    } else if (is<graph::Color_Rgba>(type) || is<graph::Color_Rgba_Gradient>(type)) {
        kui::layout_next(ctx);
        kui::layout_row(ctx, {Unit(-2 * ctx->style.size(Size_Id::Height))}, {}, false);
        const kui::Color_Picker_Result r =
            kui::color_button(ctx, "#color", values, params ? params->color_picker : nullptr, WF::Clickable);
        if (r & kui::Color_Picker_Bit::Changed) result |= IB::Changed;
    } else if (is<std::string>(type)) {
        kui::layout_next(ctx);
        kui::layout_row(ctx, {Unit(-std::clamp(value_room(ctx), 1, kui::unit_to_pixels(ctx, Unit(448))))}, {}, false);
        std::string* s = static_cast<std::string*>(data);
        result = kui::textbox_raw(ctx, kui::get_id_ptr(ctx, s), kui::layout_next(ctx), s, "", 0);
    } else if (is<bool>(type)) {
        kui::layout_next(ctx);
        kui::layout_row(ctx, {Unit(16)}, {}, false);
        result = kui::checkbox(ctx, "##checkbox", static_cast<bool*>(data), "", {}, WF::Clickable);
    } else if (is<std::array<bool, 3>>(type)) {
        kui::layout_next(ctx);
        kui::layout_row(ctx, {Unit(90)}, {}, false);
        kui::layout_split_columns(ctx, 3);
        bool* on = static_cast<bool*>(data);
        static constexpr std::string_view axes[] = {"X", "Y", "Z"};
        for (int i = 0; i < 3; i++) {
            if (on[i]) kui::push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Widget_Selected));
            const kui::Interaction bi = kui::button(ctx, axes[i], "", 0x8241);
            if (on[i]) kui::pop_color(ctx);
            if (bi & IB::Pressed) on[i] = !on[i];
        }
        kui::pop_clip_rect(ctx);  // the split columns'
        result = 0;
    } else if (graph::parameter_is_enum(inner, pid)) {
        span(ctx);
        result = (info->flags & graph::PARAMETER_FLAG_1) ? enum_segmented_buttons(ctx, inner, pid)
                                                         : enum_dropdown(ctx, inner, pid, flags);
    } else {
        // A value type without a widget names itself in the row; nothing edits it.
        span(ctx);
        const std::string text = std::string(type ? type->name : std::string_view("?")) + " not yet implemented...";
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), text, ctx->style.color(Color_Id::Text), kui::Font_Id::Font,
                               0);
    }

    if (flags & WF::Display_Only) {
        const Rect last = ctx->last_rect;
        const Rect area{start.x, start.y, std::max(0, last.x + last.w - start.x), start.h};
        result = kui::widget_interaction(ctx, kui::get_id(ctx, "#dummy_for_ctx_menu"), area, 0);
    }
    if (result & IB::Right_Clicked) open_row_window(ctx, "#context_menu");
    if ((result & (IB::Pressed | IB::Changed)) && params && params->autokey)
        graph::add_automation_keys_at_time(node, id, params->current_time);
    return result;
}

}  // namespace kui_graph_parameters
