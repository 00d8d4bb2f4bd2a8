// Rows of the modulator, colour and shading kinds: MIDI learn, previews of
// envelopes, colours, gradients and life curves, the ranges the voxel
// histograms edit, colour ramps, and the lists of subgraph and modulator
// nodes.
#include <algorithm>
#include <cmath>

#include "base/allocator.h"
#include "base/log.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_shape_particles.h"
#include "cindrova2/registry/node_midi.h"
#include "cindrova2/ui/params/histogram.h"
#include "cindrova2/ui/params/shader_view.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_shape_noise.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/app/app.h"
#include "cindrova2/frame.h"
#include "cindrova2/ui/ui_color_ramp.h"
#include "cindrova2/ui/params/tag_rows.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_parameters_param_tag.h"
#include "color_gradient/color_gradient.h"
#include "graph/node_colors.h"
#include "graph/node_modulators.h"
#include "graph/parameter.h"
#include "kui/color_gradient/main.h"
#include "kui/curve_editor/curve_editor.h"
#include "kui/draw.h"
#include "kui/io.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/number_field.h"
#include "graph/modulation.h"
#include "kui/reorderable/reorderable.h"
#include "graph/subgraph.h"
#include "kui/graph/graph/editor.h"
#include "kui/graph/graph/graph.h"
#include "kui/value_curve/main.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2::tag_rows {

using namespace ui_names;
namespace IB = kui::Interaction_Bit;

namespace {

std::string_view g_current_tag;

void param_row_by_key(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node, std::string_view key) {
    const auto it = node->info->parameter_name_map.find(key);
    if (it != node->info->parameter_name_map.end()) kgp::param_row(ctx, params, node, it->second, {}, 0);
}

// A horizontal strip of the colours at the positions 0 to 1.
template <class F> void color_strip(kui::Context* ctx, F color_at) {
    kui::layout_row(ctx, {tag_cell_width(ctx, 418)}, {}, false);
    const kui::Rect r = kui::layout_next(ctx);
    const int32_t steps = std::max(1, std::min(r.w, 128));
    for (int32_t i = 0; i < steps; i++) {
        const int32_t x0 = r.x + r.w * i / steps, x1 = r.x + r.w * (i + 1) / steps;
        kui::draw_rect(ctx, {x0, r.y, x1 - x0, r.h}, color_at(double(i) / double(std::max(1, steps - 1))));
    }
    kui::draw_widget_outline(ctx, r, Color_Id::Dimmer, 0);
}

// A parameter a modulator drives, followed through the subgraphs that expose
// it to the node that holds its value, with what its rows show.
struct Driven_Parameter {
    graph::Exposed_Lookup holder;
    const graph::Parameter_Info* info = nullptr;
    int64_t components = 1;
    std::span<const std::string_view> labels;
    bool number = false, enumeration = false, boolean = false;
};

Driven_Parameter driven_parameter(graph::Node* node, int64_t id) {
    Driven_Parameter d;
    d.holder = graph::get_exposed_parameter_by_id(node, id);
    if (d.holder.found && d.holder.node) {
        const graph::Exposed_Lookup inner = graph::get_exposed_parameter_by_id(d.holder.node, d.holder.id);
        if (inner.found && inner.node) d.holder = inner;
    }
    if (!d.holder.found || !d.holder.node) return d;
    d.info = graph::get_parameter_info(d.holder.node, d.holder.id);
    const base::Type_Id type = graph::get_parameter_value_type(d.holder.node, d.holder.id);
    const base::Type_Id storage = type ? graph::get_parameter_storage_type(type) : nullptr;
    for (int64_t m = 2; m <= 4; m++)
        if (storage == base::array_type(base::type_of<double>(), m)) {
            d.components = m;
            d.labels = graph::get_parameter_component_labels(d.holder.node, d.holder.id);
        }
    d.number = storage == base::type_of<double>() || d.components > 1;
    d.enumeration = storage == base::type_of<graph::Parameter_Enum>();
    d.boolean = storage == base::type_of<bool>();
    return d;
}

}  // namespace

std::string_view current_tag() { return g_current_tag; }
void set_current_tag(std::string_view tag) { g_current_tag = tag; }

// What the nodes inside a subgraph expose to it, in its exposed order: a row
// per parameter (or the tag's widget), dragged by its handle to reorder,
// removed through the row's menu.
void subgraph_parameters(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node) {
    graph::Subgraph_Part* part = graph::get_subgraph_part(node);
    kui::push_id_label(ctx, "###subgraph-reorderable");
    kui::begin_reorderable(ctx, {0, 0, 100000, 0});
    int64_t remove = -1;
    const size_t count = part ? part->exposed.size() : 0;
    for (size_t i = 0; i < count; i++) {
        const kui::Layout& l = ctx->layout_stack.back();
        const int32_t top = l.body.y + l.next_row;
        const graph::Exposed_Parameter entry = part->exposed[i];
        const graph::Reference_Lookup inner = graph::resolve_exposed_parameter_ref(entry);
        const int64_t exposed_id = graph::EXPOSED_PARAMETER_BASE + entry.index;
        if (inner.found && !inner.tag.empty()) {
            // The inner node's own widget for its tag.
            if (params->tag_procedure) params->tag_procedure(ctx, params, inner.node, inner.tag, params->tag_data);
            kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
            if (params->remove_requested) {
                params->remove_requested = false;
                remove = int64_t(i);
            }
        } else if (kgp::param_row(ctx, params, node, exposed_id, {}, 0)) {
            remove = int64_t(i);
        }
        const kui::Layout& after = ctx->layout_stack.back();
        const int32_t height = after.body.y + after.next_row - top;
        if (params->show_reorder_handles) {
            kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
            const kui::Rect* clip = kui::current_clip(ctx);
            const kui::Rect handle{(clip ? clip->x : after.body.x) + kui::unit_to_pixels(ctx, Unit(4)), top,
                                   kui::unit_to_pixels(ctx, Unit(16)), ctx->style.size(Size_Id::Height)};
            kui::layout_push_rect(ctx, handle);
            kui::button(ctx, "###drag_section", "section_drag", WF::No_Background | WF::No_Highlight);
            kui::pop_id(ctx);
            kui::reorderable_item(ctx, handle);
        }
        ctx->last_rect = {0, top, 100000, height};
    }
    if (part) {
        kui_reorderable::move_element(ctx, part->exposed);  // pops the list's id
    } else {
        bool moved = false;
        int from = 0;
        kui::end_reorderable(ctx, &moved, &from);
    }
    if (remove < 0 || !part || size_t(remove) >= part->exposed.size()) return;
    const graph::Exposed_Parameter entry = part->exposed[size_t(remove)];
    const graph::Reference_Lookup inner = graph::resolve_exposed_parameter_ref(entry);
    if (inner.found && !inner.tag.empty()) {
        if (const Subgraph_Tag_Ref ref = parse_subgraph_param_tag_ref(entry.tag); ref.ok) {
            graph::unexpose_parameter_from_subgraph(node, entry.node, graph::EXPOSED_PARAMETER_BASE + ref.index);
            return;
        }
        graph::unexpose_parameter_tag_from_subgraph(node, entry.node, entry.tag);
    } else {
        graph::unexpose_parameter_from_subgraph(node, entry.node, entry.id);
    }
}

// The modulator's raw output over the next three seconds, a graph per
// component (dimmed for the components nothing takes), then every parameter
// it drives, by node, with each component's modulation range.
void modulator_output(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node) {
    const kui::Style& st = ctx->style;
    kui::layout_row(
        ctx, {Unit(22), Unit(184), Unit(4), Unit(126), Unit(4), Unit(126), Unit(4), Unit(126), Unit(4), Unit(126)}, {},
        true);
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    kui::layout_next(ctx);
    kui::pop_size(ctx);
    // The label's cell takes the hover so that its tooltip can show.
    const kui::Rect cell = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, cell);
    kui::label_with_divider(ctx, "Signal", {});
    ctx->last_id = kui::get_id(ctx, "#signal");
    ctx->last_rect = cell;
    kui::widget_interaction(ctx, ctx->last_id, cell, 0);
    kui::tooltip(ctx, "Visual representation of modulators's raw output", "", false, false);
    std::array<std::array<double, 48>, 3> samples{};
    if (node->vtable && node->vtable->modulator_output)
        for (int i = 0; i < 48; i++) {
            const std::array<double, 3> v =
                node->vtable->modulator_output(node, params->current_time + 3.0 * double(float(i) / 48.0f));
            for (int c = 0; c < 3; c++) samples[size_t(c)][size_t(i)] = v[size_t(c)];
        }
    const int64_t taken = modulator_component_count(node);
    static constexpr std::string_view letters[] = {"X", "Y", "Z"};
    for (int c = 0; c < 3; c++) {
        tag_dimmed_text(ctx, letters[c]);
        // The cell again, 45 units high: the graph takes it.
        kui::Rect cell = kui::layout_next(ctx);
        cell.h = kui::unit_to_pixels(ctx, Unit(45));
        kui::layout_push_rect(ctx, cell);
        const bool dimmed = c >= taken;
        if (dimmed) kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Dimmer));
        kui::line_graph_1d(ctx, samples[size_t(c)]);
        if (dimmed) kui::pop_color(ctx);
    }
    // What it drives: by node from the top of the graph down, by parameter id.
    std::vector<graph::Node_Parameter> driven = graph::get_modulated_parameters(node);
    std::sort(driven.begin(), driven.end(), [](const graph::Node_Parameter& a, const graph::Node_Parameter& b) {
        if (a.node == b.node) return a.id < b.id;
        const double ya = a.node->pos[1], yb = b.node->pos[1];
        if (ya != yb && std::isfinite(ya) && std::isfinite(yb)) return ya < yb;
        return a.node->id < b.node->id;
    });
    if (driven.empty()) return;
    // The rows in a layout of their own, below the graphs.
    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    const graph::Node* previous = nullptr;
    for (size_t k = 0; k < driven.size(); k++) {
        graph::Node* n = driven[k].node;
        const int64_t id = driven[k].id;
        kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(k)));
        if (n != previous) {
            // The node's tab: pressing it brings that node's parameters up.
            kui::layout_row(ctx, {Unit(0)}, {}, true);
            kui::push_color(ctx, Color_Id::Background2, st.color(Color_Id::Background));
            kui_graph_graph::Editor_Context editor{params->graph, params->node_kinds};
            kui::command_tab_button(ctx, &editor, n);
            kui::pop_color(ctx);
            previous = n;
        }
        kui::push_color(ctx, Color_Id::Dynamic_Accent, kui_graph_graph::node_color(ctx, params->node_kinds, n));
        const Driven_Parameter d = driven_parameter(n, id);
        const int32_t w = !d.labels.empty() && d.labels[0].size() > 1 ? 20 : 4;
        const auto label = [&](int64_t c) {
            return size_t(c) < d.labels.size() ? d.labels[size_t(c)] : std::string_view{};
        };
        kgp::param_row_cycler_and_label(ctx, params, n, id, {}, 4 - w, 0);
        kui::layout_row(ctx, {Unit(w), Unit(272), Unit(130), Unit(44)}, {}, false);
        const std::array<double, 2> bounds = graph::get_parameter_bounds(n, id);
        const double e = d.info && d.info->exponent > 0 ? d.info->exponent : 1.0;
        const kui_string_conversion::Converter number =
            kui_string_conversion::runtime_format_converter("%f", d.info ? d.info->unit : std::string_view());
        for (int64_t c = 0; c < std::min<int64_t>(d.components, 3); c++) {
            if (c > 0) {
                kui::layout_row(ctx, {Unit(14), Unit(188 - w), Unit(w), Unit(272), Unit(130), Unit(44)}, {}, true);
                kui::layout_next(ctx);
                kui::layout_next(ctx);
            }
            kui::push_id_raw(ctx, kui::get_id_int(ctx, c));
            tag_dimmed_text(ctx, label(c));
            if (d.number) {
                const std::array<double, 2> x = graph::get_component_modulation_bounds(n, id, c);
                std::array<double, 2> shown{modulation_value(x[0], bounds[0], bounds[1], e),
                                            modulation_value(x[1], bounds[0], bounds[1], e)};
                const std::array<double, 2> before = shown;
                kui::range_slider(ctx, "#range", &shown, bounds[0], bounds[1], e, number, 0);
                if (shown != before)
                    graph::set_component_modulation_bounds(n, id, c,
                                                           {modulation_normalized(shown[0], bounds[0], bounds[1], e),
                                                            modulation_normalized(shown[1], bounds[0], bounds[1], e)});
                // The value the modulation gives it now, shown and not edited.
                if (auto* values = static_cast<double*>(graph::get_parameter_pointer(d.holder.node, d.holder.id))) {
                    double value = values[c];
                    kui::slider(ctx, "#value", &value, bounds[0], bounds[1], e, number, WF::Display_Only);
                }
            } else if (d.enumeration) {
                kui::layout_next(ctx);
                const std::vector<std::string> names = graph::get_parameter_enum_strings(d.holder.node, d.holder.id);
                const int64_t index = graph::get_parameter_as_i64(d.holder.node, d.holder.id);
                const std::string_view shown =
                    index >= 0 && size_t(index) < names.size() ? std::string_view(names[size_t(index)]) : "";
                kui::dropdown_button(ctx, shown, "", true, WF::Display_Only);
            } else if (d.boolean) {
                kui::layout_next(ctx);
                if (auto* value = static_cast<bool*>(graph::get_parameter_pointer(d.holder.node, d.holder.id))) {
                    bool shown = *value;
                    kui::checkbox(ctx, "##value", &shown, "", {}, WF::Display_Only);
                }
            }
            kui::pop_id(ctx);
        }
        kui::pop_color(ctx);
        kui::pop_id(ctx);
    }
    kui::pop_layout(ctx);
    ctx->layout_stack.back().next_row += ctx->style.size(Size_Id::Spacing_Y);
}

// A learn button for every channel (one for a single-channel node); the one
// that waits for a message pulses, and a press on it stops waiting.
void midi_learn_buttons(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* midi = graph::node_data<cindrova2::Node_Midi>(node);
    const bool triple = midi->node_width == graph::Midi_Control_Width::Triple_Channel;
    const auto waiting_button = [&] {
        if (attention_button(ctx, "Waiting For MIDI...", "") & IB::Pressed) midi->pending_midi_learn_idx = -1;
    };
    // The learn buttons are as wide as the waiting label needs, at least 118.
    const Unit column = button_column(ctx, 118, "Waiting For MIDI...", "", ctx->style.size(Size_Id::Height));
    if (!triple) {
        kui::layout_row(ctx, {column}, {}, false);
        if (midi->pending_midi_learn_idx >= 0)
            waiting_button();
        else if (kui::button(ctx, "MIDI Learn", "", WF::Align_Center | WF::Clickable) & IB::Pressed)
            midi->pending_midi_learn_idx = 1;
        return;
    }
    for (int64_t k = 1; k <= 3; k++) {
        kui::layout_row(ctx, {column}, {}, false);
        if (k == midi->pending_midi_learn_idx + 1)
            waiting_button();
        else if (kui::button(ctx, base::format("MIDI Learn %lld", static_cast<long long>(k)), "",
                             WF::Align_Center | WF::Clickable) &
                 IB::Pressed)
            midi->pending_midi_learn_idx = k - 1;
    }
}

void no_midi_warning(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node*) {
    if (params->midi_support) return;
    tag_label_row(ctx, "");
    constexpr std::string_view warning = " MIDI needs to be enabled in preferences";
    const int32_t h = ctx->style.size(Size_Id::Height);
    const Unit text_column = button_column(ctx, 250, warning, "attention_color", h);
    const Unit button = button_column(ctx, 110, "Open Preferences", "", h);
    // Beside the warning where the panel leaves room for both, else under it.
    const kui::Layout& l = ctx->layout_stack.back();
    const bool beside = kui::unit_to_pixels(ctx, text_column) + ctx->style.size(Size_Id::Spacing_X) +
                            kui::unit_to_pixels(ctx, button) <=
                        l.body.w - l.position[0];
    if (beside) {
        kui::layout_row(ctx, {text_column, button}, {}, false);
        kui::label(ctx, warning, "attention_color");
    } else {
        kui::layout_row(ctx, {text_column}, {}, false);
        kui::label(ctx, warning, "attention_color");
        tag_value_row(ctx);
        kui::layout_row(ctx, {button}, {}, false);
    }
    kui::push_color(ctx, Color_Id::Widget, {0, 0, 0, 0});
    const kui::Interaction pressed = kui::button(ctx, "Open Preferences", "", WF::Align_Center | WF::Clickable);
    kui::draw_rect_rounded_outline(ctx, ctx->last_rect, ctx->style.color(Color_Id::Dimmer),
                                   ctx->style.size(Size_Id::Corner_Radius), kui_renderer::All_Corners);
    kui::pop_color(ctx);
    if (pressed & IB::Pressed) kui::perform_shortcut(ctx, "open-preferences");
}

void midi_last_message(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* midi = graph::node_data<cindrova2::Node_Midi>(node);
    tag_label_row(ctx, "Current value");
    kui::draw_text_in_rect(
        ctx, kui::layout_next(ctx),
        base::format("%.3f, %.3f, %.3f", midi->current_value[0], midi->current_value[1], midi->current_value[2]),
        ctx->style.color(Color_Id::Text_Dim), Font_Id::Font, 0);
}

// The oscillator's own waveform, edited as the curve rows are.
void oscillator_custom_waveform(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* osc = graph::node_data<graph::Node_Oscillator>(node);
    curve_row(ctx, "Custom waveform", "Custom waveform", 150, ctx->style.color(Color_Id::Node_Primitive2),
              &osc->custom_waveform_keys);
}

// The envelope over its whole run (at least three seconds), the playhead
// where the node is now and a mark a second.
void envelope_preview(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    const auto* adsr = graph::node_data<graph::Node_Adsr>(node);
    const kui::Style& st = ctx->style;
    double total = 0;
    const std::pmr::vector<double> samples = envelope_preview_samples(*adsr, &total, &base::temp_arena());
    kui::layout_row(ctx, {}, {Unit(64)}, false);
    kui::line_graph_1d(ctx, samples);
    const kui::Rect r = ctx->last_rect;
    kui::push_clip_rect(ctx, r, true, 0);
    const double p = envelope_preview_playhead(*adsr);
    if (p >= 0)
        kui::draw_rect(ctx, {r.x + int32_t(std::trunc(r.w / total * p)), r.y, st.size(Size_Id::Divider), r.h},
                       st.color(Color_Id::Accent));
    kui::pop_clip_rect(ctx);
    kui::layout_row(ctx, {}, {Unit(10)}, true);
    kui::layout_next(ctx);
    const int32_t th = kui::unit_to_pixels(ctx, Unit(6)), tw = kui::unit_to_pixels(ctx, Unit(1)),
                  lh = kui::unit_to_pixels(ctx, Unit(20));
    for (int64_t k = 0;; k++) {
        const int32_t x = r.x + int32_t(std::trunc(r.w / total * double(k)));
        if (x > r.x + r.w) break;
        kui::push_clip_rect(ctx, r, true, 0);
        kui::draw_rect(ctx, {x, r.y + r.h - th, tw, th}, st.color(Color_Id::Dimmer));
        kui::pop_clip_rect(ctx);
        kui::draw_text_in_rect(ctx, {x - 500, r.y + r.h, 1000, lh}, base::format("%lld s", static_cast<long long>(k)),
                               st.color(Color_Id::Dimmer), Font_Id::Font_Small, WF::Align_Center);
    }
    kui::layout_row(ctx, {}, {Unit(Size_Id::Height)}, true);
}

// The selector's colour as it is now, its alpha kept, in a rounded square.
void color_preview(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    const kui::Rect r = kui::layout_next(ctx);
    kui::draw_rect_rounded(ctx, {r.x, r.y, r.h, r.h}, color_preview_color(graph::node_color_selector_get_color(node)),
                           ctx->style.size(Size_Id::Corner_Radius), kui_renderer::All_Corners);
}

void gradient_preview(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    graph::Node_Color_Gradient* gradient = nullptr;
    if (!node->inputs.empty())
        for (graph::Pin* l : node->inputs[0]->base.raw_links) {
            graph::Pin* source = graph::resolve_pin_passthrough(l, false);
            if (auto* g = source ? graph::node_as<graph::Node_Color_Gradient>(source->parent) : nullptr) {
                gradient = g;
                break;
            }
        }
    if (!gradient) {
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "No color gradient connected",
                               ctx->style.color(Color_Id::Text_Dim), Font_Id::Font, 0);
        return;
    }
    kui::layout_row(ctx, {Unit(272)}, {Unit(Size_Id::Height)}, false);
    kui_color_gradient::gradient_preview(ctx, &gradient->color_gradient);
}

void color_gradient(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* g = graph::node_data<graph::Node_Color_Gradient>(node);
    // The eyedropper sits right of the gradient area: the editor fills the
    // row but for the eyedropper's column.
    kui::layout_row(ctx, {Unit(0), Unit(30)}, {Unit(Size_Id::Height)}, true);
    kui_color_gradient::gradient_file_menu(ctx, &g->color_gradient);
}

void noise_force_preview(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    // The table's own label row names it ("Noise force preview").
    kui::layout_row(ctx, {Unit(256)}, {Unit(64)}, false);
    shader_view_widget(ctx, "noise_force_viewer", 256, 64, cindrova_simulator::Program_Type::Noise_Force_Viewer,
                       app().run.loop->simulator, noise_preview_time(ctx->current_time),
                       force_noise_parameters(*graph::node_data<nodes::Node_Force_Noise>(node)));
}

void noise_shape_preview(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    // The table's own label row names it ("Noise preview").
    kui::layout_row(ctx, {Unit(256)}, {Unit(64)}, false);
    shader_view_widget(ctx, "noise_viewer", 256, 64, cindrova_simulator::Program_Type::Noise_Viewer,
                       app().run.loop->simulator, noise_preview_time(ctx->current_time),
                       shape_noise_parameters(*graph::node_data<nodes::Node_Shape_Noise>(node)));
}

void volume_noise_preview(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* volume = graph::node_data<nodes::Node_Volume>(node);
    const std::string_view tag = current_tag();
    const int index = tag.empty() ? 0 : std::clamp(tag.back() - '0', 0, nodes::VOLUME_MODULATION_SLOTS - 1);
    tag_label_row(ctx, "Noise preview");
    kui::layout_row(ctx, {Unit(256)}, {Unit(64)}, false);
    shader_view_widget(ctx, "noise_viewer_0", 256, 64, cindrova_simulator::Program_Type::Noise_Viewer2,
                       app().run.loop->simulator, noise_preview_time(ctx->current_time),
                       volume_noise_parameters(volume->modulations[size_t(index)], index));
}

void particles_life_curve(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* p = graph::node_data<nodes::Node_Shape_Particles>(node);
    const std::string_view tag = current_tag();
    struct Curve {
        std::string_view tag, id;
        std::vector<double>* positions;
        std::vector<double>* values;
        curve::Curve_Interpolation interpolation;
    };
    const Curve curves[] = {
        {"#size_scale_life", "size_scale_life_particles", &p->size_scale_life_key_positions,
         &p->size_scale_life_key_values, p->size_scale_life_interpolation},
        {"#advection_scale_life", "advection_scale_life_particles", &p->advection_scale_life_key_positions,
         &p->advection_scale_life_key_values, p->advection_scale_life_interpolation},
        {"#tightness_scale_life", "tightness_scale_life_particles", &p->tightness_scale_life_key_positions,
         &p->tightness_scale_life_key_values, p->tightness_scale_life_interpolation},
        {"#drag_scale_life", "drag_scale_life_particles", &p->drag_scale_life_key_positions,
         &p->drag_scale_life_key_values, p->drag_scale_life_interpolation},
        {"#chaos_scale_life", "chaos_scale_life_particles", &p->chaos_scale_life_key_positions,
         &p->chaos_scale_life_key_values, p->chaos_scale_life_interpolation},
    };
    for (const Curve& c : curves) {
        if (c.tag != tag) continue;
        kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
        kui_value_curve::value_curve(ctx, c.id, c.positions, c.values, c.interpolation);
    }
}

// The voxel histogram of a field, with the range it shows and edits.
void histogram_row(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node) {
    struct Row {
        std::string_view tag, kind, range;
        int histogram;
    };
    static constexpr Row rows[] = {
        {"#fuel_histogram", "Node_Shading", "", 2},
        {"#smoke_histogram", "Node_Shading", "smoke_remap_range", 0},
        {"#temperature_histogram_for_smoke", "Node_Shading", "smoke_remap_range_temp", 1},
        {"#temperature_histogram_for_flames", "Node_Shading", "flames_remap_range", 1},
        {"#density_histogram", "Node_Export_VDB", "density_range", 0},
        {"#temperature_histogram", "Node_Export_VDB", "temperature_range", 1},
        {"#fuel_histogram", "Node_Export_VDB", "fuel_range", 2},
        {"#flames_histogram", "Node_Export_VDB", "flames_range", 3},
    };
    for (const Row& r : rows) {
        if (r.tag != current_tag() || !graph::node_is_kind(node, r.kind)) continue;
        graph::Min_Max_Float* range = nullptr;
        if (const auto it = node->info->parameter_name_map.find(r.range); it != node->info->parameter_name_map.end())
            if (graph::get_parameter_value_type(node, it->second) == base::type_of<graph::Min_Max_Float>())
                range = static_cast<graph::Min_Max_Float*>(graph::get_parameter_pointer(node, it->second));
        ui_histogram(ctx, r.histogram, range);
        if (!r.range.empty()) param_row_by_key(ctx, params, node, r.range);
        return;
    }
}

void shading_color_ramp(kui::Context* ctx, kgp::Parameters_Context*, graph::Node* node) {
    auto* s = graph::node_data<nodes::Node_Shading>(node);
    const bool smoke = current_tag() == "#color_ramp_output_smoke";
    std::array<double, 3> a{}, b{}, e{};
    if (smoke) {
        a = {s->color_dense_smoke[0], s->color_dense_smoke[1], s->color_dense_smoke[2]};
        b = {s->color_thin_smoke[0], s->color_thin_smoke[1], s->color_thin_smoke[2]};
        e = {s->smoke_R_ramp, s->smoke_G_ramp, s->smoke_B_ramp};
    } else {
        b = {s->flames_Ramp_color[0], s->flames_Ramp_color[1], s->flames_Ramp_color[2]};
        e = {s->flames_R_ramp, s->flames_G_ramp, s->flames_B_ramp};
    }
    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
    color_ramp_widget(ctx, smoke ? "color_ramp2" : "color_ramp", a, b, e);
}

}  // namespace cindrova2::tag_rows

namespace cindrova2 {

std::pmr::vector<double> envelope_preview_samples(const graph::Node_Adsr& e, double* total_seconds,
                                                  std::pmr::memory_resource* allocator) {
    constexpr int64_t SAMPLES = 512;
    const double total = std::max(e.attack + e.decay + 0.5 + e.release, 3.0), dt = total / double(SAMPLES);
    if (total_seconds) *total_seconds = total;
    // Decay and release bend the other way from the attack.
    const auto attack_power = [](double s) { return s < 0 ? 1 / (1 - s) : s + 1; };
    const auto fall_power = [](double s) { return s > 0 ? 1 / (1 + s) : 1 - s; };
    enum class Phase { Attack, Decay, Hold, Release, Finished } phase = Phase::Attack;
    double t = 0, hold = 0.5;
    std::pmr::vector<double> out(allocator);
    out.reserve(SAMPLES);
    for (int64_t i = 0; i < SAMPLES; i++) {
        double v = 0;
        switch (phase) {
        case Phase::Attack:
            if (e.attack <= t) {
                v = 1, phase = Phase::Decay, t = 0;
            } else {
                v = std::pow(t / e.attack, attack_power(e.slopes[0]));
                t += dt;
            }
            break;
        case Phase::Decay:
            if (e.decay > t) {
                v = std::pow(1 - t / e.decay, fall_power(e.slopes[1])) * (1 - e.sustain) + e.sustain;
                t += dt;
                break;
            }
            // The decay is over: this sample already holds.
            t = 0, phase = Phase::Hold;
            [[fallthrough]];
        case Phase::Hold:
            hold -= dt;
            if (hold < 0) phase = Phase::Release;
            v = e.sustain;
            break;
        case Phase::Release:
            if (e.release <= t) {
                v = 0, phase = Phase::Finished, t = 0;
            } else {
                v = std::pow(1 - t / e.release, fall_power(e.slopes[2])) * e.sustain;
                t += dt;
            }
            break;
        case Phase::Finished: v = 0; break;
        }
        out.push_back(2 * v - 1);
    }
    return out;
}

double envelope_preview_playhead(const graph::Node_Adsr& e) {
    using S = graph::Node_Adsr_State;
    if (e.state == S::None) return -1;
    double p = e.elapsed;
    if (e.state >= S::Decay) p += e.attack;
    if (e.state >= S::Sustain) p += e.decay;
    if (e.state == S::Release) p += 0.5;
    return p;
}

kui_renderer::Color color_preview_color(const std::array<double, 4>& c) {
    const auto byte = [](double v) { return uint8_t(int64_t(v * 255) & 0xff); };
    return {byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3])};
}

int64_t modulator_component_count(graph::Node* node) {
    if (node->outputs.empty() || !node->outputs[0]) return 0;
    // The pins at the other end of the output's links, through subgraph boundaries.
    const std::vector<graph::Pin*> targets = graph::flatten_pin_links(node->outputs[0]->base.raw_links);
    int64_t n = 0;
    for (graph::Pin* t : targets) {
        graph::Node* target = t ? t->parent : nullptr;
        int64_t id = -1;
        if (target)
            for (const auto& [pid, pin] : target->parameter_pins)
                if (pin && &pin->base == t) id = pid;
        if (id < 0) {
            n = std::max<int64_t>(n, 3);
            continue;
        }
        n = std::max<int64_t>(n, std::clamp<int64_t>(graph::get_parameter_component_count(target, id), 1, 4));
    }
    return n;
}

double modulation_value(double x, double lo, double hi, double e) {
    x = std::clamp(x, 0.0, 1.0);
    if (!(hi > lo)) return lo;
    if (lo >= 0) return lo + (hi - lo) * std::pow(x, e);
    const double z = -lo / (hi - lo);
    if (x < z) return lo * std::pow(1 - x / z, e);
    if (x > z) return hi * std::pow((x - z) / (1 - z), e);
    return 0;
}

double modulation_normalized(double value, double lo, double hi, double e) {
    if (!(hi > lo)) return 0;
    value = std::clamp(value, lo, hi);
    if (lo >= 0) return std::pow((value - lo) / (hi - lo), 1 / e);
    const double z = -lo / (hi - lo);
    if (value < 0) return (1 - std::pow(value / lo, 1 / e)) * z;
    if (value > 0) return (1 - z) * std::pow(value / hi, 1 / e) + z;
    return z;
}

}  // namespace cindrova2
