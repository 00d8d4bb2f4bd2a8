// The tag procedure of the parameter lists: the generic tags in their fixed
// order of tests, then the node kind's own tags through the tag table, and
// the row helpers the tag widgets share.
#include "cindrova2/ui/ui_parameters_param_tag.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "base/strconv.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/ui/params/tag_rows.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_parameters.h"
#include "graph/parameter.h"
#include "graph/subgraph.h"
#include "kui/curve_editor/curve_editor.h"
#include "kui/draw.h"
#include "kui/graph/graph/graph.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/value_curve/main.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;
namespace IB = kui::Interaction_Bit;
namespace rows = tag_rows;

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The parameter row of a status entry with its icon and tooltip after it.
bool param_row_with_icon(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node, std::string_view prefix,
                         std::string_view icon, std::string_view tag, kui::Widget_Flags flags) {
    if (!starts_with(tag, prefix)) return false;
    std::string_view key = tag.substr(prefix.size()), text;
    if (const size_t blank = key.find(' '); blank != std::string_view::npos) {
        text = key.substr(blank + 1);
        key = key.substr(0, blank);
    }
    const auto& map = node->info->parameter_name_map;
    const auto it = map.find(key);
    kgp::param_row(ctx, params, node, it == map.end() ? 0 : it->second, {}, flags);
    if (text.empty() && flags == WF::Display_Only) return true;
    const kui::Rect last = ctx->last_rect;
    kui::layout_push_rect(ctx, {last.x + last.w, last.y, last.w, last.h});
    const kui::Rect ir = kui::layout_next(ctx);
    kui::draw_icon(ctx, 0, ir, icon, 0);
    const kui::Rect* clip = kui::current_clip(ctx);
    if (!text.empty() && kui::current_window(ctx) == ctx->hover_window && kui::point_in_rect(ctx->io.mouse_pos, ir) &&
        (!clip || kui::point_in_rect(ctx->io.mouse_pos, *clip)))
        kui::tooltip(ctx, text, "", true, false);
    return true;
}

}  // namespace

// A curve edited inline under its label, with the button that pops it out
// into a window of its own and the presets toolbar under it.
void curve_row(kui::Context* ctx, std::string_view label, std::string_view editor_id, int32_t height,
               kui_renderer::Color color, curve::Key_Array* keys) {
    tag_label_row(ctx, label);
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    kui::layout_row(ctx, {}, {Unit(height)}, false);
    kui_curve_editor::curve_editor(ctx, editor_id, keys, color, false, nullptr, true);
    kui_value_curve::draw_curve(ctx, ctx->last_rect, {}, {0, 100, "%.0f %%"}, {0, 100, "%.0f %%"});
    kui::layout_row(ctx, {Unit(24)}, {Unit(Size_Id::Height)}, false);
    const std::string window = std::string(label) + "##curve_editor_window";
    const kui::Id wid = kui::get_id(ctx, window);
    const auto found = ctx->window_state.find(wid);
    const bool open = found != ctx->window_state.end() && found->second->open;
    if (kui::button(ctx, "###open_popout", open ? "exit_fullscreen" : "enter_fullscreen", 0x8055) &
        kui::Interaction_Bit::Pressed) {
        kui::Window* w = kui::get_window_by_id(ctx, wid, 0);
        if (open) {
            w->open = false;
        } else {
            w->rect = {};
            w->z_index = ++ctx->top_z_index;
            w->open = true;
            w->pending_position = true;
            w->pending_anchor = kui::Anchor::Center;
            w->pending_offset = {0, 0};
        }
    }
    if (ctx->hover_id == ctx->last_id) kui::tooltip(ctx, "Pop-out curve editor", {}, false, false);
    kui_curve_editor::curve_editor_window(ctx, window, keys, color);
    kui::pop_size(ctx);
    kui::layout_row(ctx, {Unit(0)}, {Unit(6)}, true);
    kui::layout_next(ctx);
    kui::layout_row(ctx, {Unit(218), Unit(0)}, {}, true);
    kui::layout_next(ctx);
    kui_curve_editor::curve_presets_toolbar(ctx, editor_id, keys);
}

namespace {

// A curve of the node ("#curve_data" and its index) in the node's colour.
void curve_data_row(kui::Context* ctx, graph::Node* node, std::string_view tag, kui_renderer::Color color) {
    for (size_t i = 0; i < node->curve_datas.size(); ++i) {
        graph::Curve_Data& data = node->curve_datas[i];
        if (tag != "#curve_data" + std::to_string(i)) continue;
        kui::push_id_ptr(ctx, &data);
        curve_row(ctx, data.label, tag, 130, color, &data.keys);
        kui::layout_row(ctx, {Unit(0)}, {}, true);
        kui::pop_id(ctx);
    }
}

// Shape: Burst lists its one curve as "#curvedata0".
void burst_curve_row(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node) {
    if (!node->curve_datas.empty())
        curve_data_row(ctx, node, "#curve_data0", kui_graph_graph::node_color(ctx, params->node_kinds, node));
}

constexpr Tag_Row TAG_ROWS[] = {
    {"Node_Shape_Particles", "#size_scale_life", rows::particles_life_curve, "Size scale by life"},
    {"Node_Shape_Particles", "#advection_scale_life", rows::particles_life_curve, "Advection scale by life"},
    {"Node_Shape_Particles", "#tightness_scale_life", rows::particles_life_curve, "Tightness scale by life"},
    {"Node_Shape_Particles", "#drag_scale_life", rows::particles_life_curve, "Drag scale by life"},
    {"Node_Shape_Particles", "#chaos_scale_life", rows::particles_life_curve, "Chaos scale by life"},
    {"Node_Shape_Burst", "#curvedata0", burst_curve_row, ""},
    {"Node_Camera", "#camera_activate_and_copy", rows::camera_activate_and_copy, "Activate / Copy"},
    {"Node_Camera", "#camera_use", rows::camera_use, ""},
    {"Node_Camera", "#set_resolution_from_backplate", rows::camera_resolution_from_backplate, ""},
    {"Node_Camera", "#import_file", rows::camera_backplate_file, "Import Backplate"},
    {"Node_Volume", "#noise_preview_0", rows::volume_noise_preview, ""},
    {"Node_Volume", "#noise_preview_1", rows::volume_noise_preview, ""},
    {"Node_Volume", "#noise_preview_2", rows::volume_noise_preview, ""},
    {"Node_Volume", "#noise_preview_3", rows::volume_noise_preview, ""},
    {"Node_Color_Gradient", "#color_gradient", rows::color_gradient, "Color gradient"},
    {"Node_Import", "#import_file", rows::import_file, "Filepath"},
    {"Node_Import", "#animations", rows::import_animations, ""},
    {"Node_Import", "#playback_info", rows::import_playback_info, ""},
    {"Node_Import", "#control", rows::import_control, ""},
    {"Node_Import", "#mask0", rows::import_mask, ""},
    {"Node_Import", "#mask1", rows::import_mask, ""},
    {"Node_Import", "#mask2", rows::import_mask, ""},
    {"Node_Import", "#mask3", rows::import_mask, ""},
    {"Node_Import", "#scale_and_center_to_fit_and_auto_pivot", rows::import_scale_and_pivot, ""},
    {"Node_Midi", "#midi_learn_buttons", rows::midi_learn_buttons, "MIDI learn"},
    {"Node_Midi", "#no_midi_warning", rows::no_midi_warning, ""},
    {"Node_Midi", "#last_message", rows::midi_last_message, ""},
    {"Node_Oscillator", "#custom_waveform", rows::oscillator_custom_waveform, ""},
    {"Node_Force_Noise", "#noise_force_preview", rows::noise_force_preview, "Noise force preview"},
    {"Node_Color_Selector", "#color_preview", rows::color_preview, "Output color"},
    {"Node_Color_Selector", "#gradient_preview", rows::gradient_preview, "Input gradient"},
    {"Node_Adsr", "#envelope_preview", rows::envelope_preview, "Envelope preview"},
    {"Node_Render", "#capture_types", rows::render_capture_types, ""},
    {"Node_Render", "#flipbook_col_row", rows::flipbook_grid_editor, ""},
    {"Node_Render", "#filepath", rows::export_filepath, ""},
    {"Node_Render", "#export_now", rows::export_now, "Export to file"},
    {"Node_Simulation", "#current_size", rows::simulation_current_size, ""},
    {"Node_Simulation", "#apply_new_resolution", rows::simulation_apply_new_resolution, ""},
    {"Node_Simulation", "#loop_bounds", rows::simulation_loop_bounds, ""},
    {"Node_Simulation", "#projection_controls_quality", rows::simulation_projection_quality, "Projection Quality"},
    {"Node_Force_Vector_Field", "#vf_stats", rows::vector_field_stats, ""},
    {"Node_Force_Vector_Field", "#open_file", rows::vector_field_file, "Filename"},
    {"Node_Shading", "#fuel_histogram", rows::histogram_row, "Fuel Histogram"},
    {"Node_Shading", "#smoke_histogram", rows::histogram_row, "Smoke Histogram"},
    {"Node_Shading", "#temperature_histogram_for_smoke", rows::histogram_row, "Temperature Histogram"},
    {"Node_Shading", "#temperature_histogram_for_flames", rows::histogram_row, "Temperature Histogram"},
    {"Node_Shading", "#color_ramp_output_smoke", rows::shading_color_ramp, "Smoke ramp preview"},
    {"Node_Shading", "#color_ramp_output_flames", rows::shading_color_ramp, "Flames ramp preview"},
    {"Node_Export_VDB", "#filepath", rows::export_filepath, ""},
    {"Node_Export_VDB", "#export_now", rows::export_now, "Export to file"},
    {"Node_Export_VDB", "#density_histogram", rows::histogram_row, "Density Histogram"},
    {"Node_Export_VDB", "#temperature_histogram", rows::histogram_row, "Temperature Histogram"},
    {"Node_Export_VDB", "#fuel_histogram", rows::histogram_row, "Fuel Histogram"},
    {"Node_Export_VDB", "#flames_histogram", rows::histogram_row, "Flames Histogram"},
    {"Node_Export_Particles", "#filepath", rows::export_filepath, ""},
    {"Node_Export_Particles", "#export_now", rows::export_now, "Export to file"},
    {"Node_Shape_Noise", "#noise_preview", rows::noise_shape_preview, "Noise preview"},
};

// Kinds whose rows lay out in a nested layout of the caller's next rectangle.
bool nests_rows(const graph::Node* node) {
    return graph::node_is_kind(node, "Node_Camera") || graph::node_is_kind(node, "Node_Midi") ||
           graph::node_is_kind(node, "Node_Export_VDB") || graph::node_is_kind(node, "Node_Export_Particles");
}

}  // namespace

std::span<const Tag_Row> node_kind_tag_rows() { return TAG_ROWS; }

const Tag_Row* find_tag_row(const graph::Node* node, std::string_view tag) {
    for (const Tag_Row& r : TAG_ROWS)
        if (r.tag == tag && graph::node_is_kind(node, r.kind)) return &r;
    return nullptr;
}

bool is_generic_tag(std::string_view tag) {
    for (std::string_view prefix : {"#warning ", "#label ", "#locked ", "#text ", "#attention ", "#info ", "#hidden"})
        if (starts_with(tag, prefix)) return true;
    if (starts_with(tag, "#curve_data") && tag.size() > 11) return true;
    return tag == "#subgraph_parameters" || tag == "#modulator_output" || tag == "#space";
}

namespace {

// The tag rows' columns: the value column 418 units wide, or as wide as the
// panel leaves beside the label.
void tag_row_columns(kui::Context* ctx) {
    int32_t value = kui::unit_to_pixels(ctx, Unit(418));
    if (!ctx->layout_stack.empty()) {
        const int32_t room = ctx->layout_stack.back().body.w - kui::unit_to_pixels(ctx, Unit(14 + 184 + 4)) -
                             3 * ctx->style.size(Size_Id::Spacing_X);
        value = std::clamp(room, std::min(value, 4 * ctx->style.size(Size_Id::Height)), value);
    }
    kui::layout_row(ctx, {Unit(14), Unit(184), Unit(4), Unit(-value)}, {}, true);
}

}  // namespace

void tag_label_row(kui::Context* ctx, std::string_view label) {
    tag_row_columns(ctx);
    kui::layout_next(ctx);
    kui::label_with_divider(ctx, label, {});
    const kui::Rect r = ctx->last_rect;
    ctx->last_id = kui::get_id(ctx, "#label");
    kui::widget_interaction(ctx, ctx->last_id, r, 0);
    kui::layout_next(ctx);
}

kui::Unit tag_cell_width(kui::Context* ctx, int32_t units) {
    const int32_t full = kui::unit_to_pixels(ctx, Unit(units));
    if (ctx->layout_stack.empty()) return Unit(-full);
    const kui::Layout& l = ctx->layout_stack.back();
    const int32_t room = l.body.w - l.position[0];
    return Unit(-std::clamp(room, std::min(full, 4 * ctx->style.size(Size_Id::Height)), full));
}

void tag_value_row(kui::Context* ctx) {
    tag_row_columns(ctx);
    kui::layout_next(ctx);
    kui::layout_next(ctx);
    kui::layout_next(ctx);
}

bool tag_prefixed_text(kui::Context* ctx, std::string_view prefix, std::string_view tag, Color_Id color) {
    if (!starts_with(tag, prefix)) return false;
    tag_label_row(ctx, "");
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), tag.substr(prefix.size()), ctx->style.color(color),
                           Font_Id::Font, 0);
    return true;
}

void tag_dimmed_text(kui::Context* ctx, std::string_view text) {
    kui::Rect r = kui::layout_next(ctx);
    const int32_t sx = ctx->style.size(Size_Id::Spacing_X);
    r.x -= 2 * sx;
    r.w += 4 * sx;
    kui::layout_push_rect(ctx, r);
    r = kui::layout_next(ctx);
    kui::draw_text_in_rect(ctx, r, text, ctx->style.color(Color_Id::Text_Dim), Font_Id::Font,
                           kui::Widget_Flag::Align_Center);
}

double attention_pulse(double time) { return 0.1 + 0.25 * (std::sin(10 * time) + 1); }

kui::Interaction attention_button(kui::Context* ctx, std::string_view label, std::string_view icon) {
    const kui::Interaction result = kui::button(ctx, label, icon, WF::Align_Center | WF::Clickable);
    const double f = attention_pulse(ctx->current_time);
    const kui::Rect r = ctx->last_rect;
    kui_renderer::Color fill = ctx->style.color(Color_Id::Attention), line = fill;
    fill.a = uint8_t(double(fill.a) * 0.2 * f);
    line.a = uint8_t(double(line.a) * f);
    const int32_t radius = ctx->style.size(Size_Id::Corner_Radius);
    kui::draw_rect_rounded(ctx, r, fill, radius, kui_renderer::All_Corners);
    kui::draw_rect_rounded_outline(ctx, r, line, radius, kui_renderer::All_Corners);
    return result;
}

double seconds_to_steps(const nodes::Node_Simulation* simulation, double seconds) {
    const double rate = simulation ? simulation->timestep : 60.0;
    return std::round(seconds * rate);
}

Subgraph_Tag_Ref parse_subgraph_param_tag_ref(std::string_view tag) {
    if (tag.size() < graph::SUBGRAPH_PARAM_TAG_REF.size() || !starts_with(tag, graph::SUBGRAPH_PARAM_TAG_REF))
        return {};
    int64_t v = 0;
    if (!base::parse_int_exact(tag.substr(graph::SUBGRAPH_PARAM_TAG_REF.size()), &v)) return {};
    return {uint16_t(uint64_t(v) & 0xffff), true};
}

std::string voxel_count_text(const std::array<double, 3>& dims, cindrova_simulator::Upscaler_Setting upscaling) {
    double d[3];
    for (int i = 0; i < 3; i++) {
        const int64_t n = int64_t(dims[size_t(i)]);
        d[i] = double(n < 32 ? 32 : (n + 31) & ~int64_t(31));
    }
    const double f = double(uint8_t(upscaling)) + 1;
    const double total = d[0] * d[1] * d[2] * f * f * f, millions = total / 1e6;
    char text[160];
    if (f == 1)
        std::snprintf(text, sizeof text, "%.0f x %.0f x %.0f = %.0f (%.2f million) voxels", d[0], d[1], d[2], total,
                      millions);
    else
        std::snprintf(text, sizeof text, "%.0f x %.0f x %.0f with %.0fx upscaling = %.0f (%.2f million) voxels", d[0],
                      d[1], d[2], f, total, millions);
    return text;
}

void voxel_count_label(kui::Context* ctx, std::string_view label, const std::array<double, 3>& dims,
                       cindrova_simulator::Upscaler_Setting upscaling) {
    tag_label_row(ctx, label);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), voxel_count_text(dims, upscaling),
                           ctx->style.color(Color_Id::Text_Dim), Font_Id::Font, 0);
}

uint64_t requested_resolution_hash(graph::Node* node, std::span<const std::string_view> keys) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (std::string_view key : keys) {
        const auto it = node->info->parameter_name_map.find(key);
        graph::Resolved_Parameter p;
        if (!graph::resolve_parameter(node, it == node->info->parameter_name_map.end() ? 0 : it->second, &p)) continue;
        const base::Type_Id type = graph::get_parameter_value_type(p.node, p.id);
        const auto* bytes = static_cast<const uint8_t*>(graph::get_parameter_pointer(p.node, p.id));
        if (!bytes || !type) continue;
        for (int64_t i = 0; i < type->size; i++) h = (h * 0x100000001b3ull) ^ bytes[i];
    }
    return h;
}

std::string loop_frame_count_text(double start, double end) {
    const int64_t n = int64_t(std::round(end)) - int64_t(std::round(start)) + 1;
    char text[64];
    std::snprintf(text, sizeof text, "%" PRId64 " Frame%s total", n, n >= 2 ? "s" : "");
    return text;
}

void ui_parameters_param_tag(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node,
                             std::string_view tag, uintptr_t) {
    const kui::Style& st = ctx->style;
    if (tag_prefixed_text(ctx, "#warning ", tag, Color_Id::Attention)) return;
    if (tag_prefixed_text(ctx, "#label ", tag, Color_Id::Text)) return;
    const kui_renderer::Color node_color = kui_graph_graph::node_color(ctx, params->node_kinds, node);
    if (starts_with(tag, "#curve_data") && !node->curve_datas.empty()) curve_data_row(ctx, node, tag, node_color);
    if (tag == "#subgraph_parameters") return rows::subgraph_parameters(ctx, params, node);
    bool modulator_output = false;
    if (tag == "#modulator_output") {
        rows::modulator_output(ctx, params, node);
        modulator_output = true;
    }
    if (!modulator_output && tag == "#space") {
        kui::layout_row(ctx, {}, {Unit(8)}, true);
        kui::layout_next(ctx);
        kui::layout_row(ctx, {}, {Unit(Size_Id::Height)}, true);
        return;
    }
    if (starts_with(tag, "#locked ")) {
        param_row_with_icon(ctx, params, node, "#locked ", "info_small", tag, WF::Display_Only);
        return;
    }
    if (starts_with(tag, "#text ")) {
        const std::string_view rest = tag.substr(6);
        if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
            tag_label_row(ctx, rest.substr(0, colon));
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), trim(rest.substr(colon + 1)),
                                   st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
        }
        kui::layout_row(ctx, {Unit(0)}, {}, true);
        return;
    }
    if (param_row_with_icon(ctx, params, node, "#attention ", "attention_color", tag, 0) ||
        param_row_with_icon(ctx, params, node, "#info ", "info_small", tag, 0))
        return;
    const bool gradient = graph::node_is_kind(node, "Node_Color_Gradient");
    if (!modulator_output) {
        const Tag_Row* row = find_tag_row(node, tag);
        const bool nested = nests_rows(node) && !(graph::node_is_kind(node, "Node_Midi") && tag == "#no_midi_warning" &&
                                                  params->midi_support);
        if (nested) {
            kui::begin_layout_in_next_rect(ctx, Unit(), Unit());
            if (graph::node_is_kind(node, "Node_Camera")) kui::layout_row(ctx, {Unit(216)}, {}, true);
        }
        if (row) {
            kui::push_id_label(ctx, row->tag);
            rows::set_current_tag(row->tag);
            if (!row->label.empty()) tag_label_row(ctx, row->label);
            row->row(ctx, params, node);
            kui::pop_id(ctx);
        }
        if (nested) kui::pop_layout(ctx);
        if (gradient) return;
    }
    kui::layout_row(ctx, {Unit(0)}, {}, true);
}

}  // namespace cindrova2
