// The body of the "Node Details" tab for the node-graph selection: several
// nodes of one kind share one list of their common parameters whose edits
// reach every node ("Multi" where they differ); otherwise the active node's
// own list. An export button sits above it while only exporters are selected.
#include <cmath>
#include <cstring>
#include <map>

#include "base/log.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "graph/subgraph.h"
#include "kui/graph/graph/graph.h"
#include "kui/graph/parameters/parameters_internal.h"
#include "kui/io.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/tabs.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_parameters {

namespace conv = kui_string_conversion;

namespace {

std::string_view multi_override_icon(graph::Parameter_Override o) {
    switch (o) {
    case graph::Parameter_Override::Automation: return "keyframe_active";
    case graph::Parameter_Override::Pin: return "node_graph";
    case graph::Parameter_Override::Randomization: return "param_random";
    default: return "circle";
    }
}

bool integer_type(base::Type_Id t) {
    return t == base::type_of<graph::Integer>() || t == base::type_of<std::array<graph::Integer, 2>>() ||
           t == base::type_of<std::array<graph::Integer, 3>>() || t == base::type_of<std::array<graph::Integer, 4>>() ||
           t == base::type_of<graph::Image_Dimensions>();
}

conv::Converter number_converter(const graph::Parameter_Info* info, base::Type_Id type) {
    return integer_type(type) ? conv::make_whole_number_converter() : conv::runtime_format_converter("%f", info->unit);
}

std::vector<graph::Node*> selected_nodes(Parameters_Context* params) {
    std::vector<graph::Node*> out;
    if (!params->graph || !params->selected_node_ids) return out;
    for (uint64_t id : *params->selected_node_ids)
        if (graph::Node* n = graph::find_node_by_id_recursive(params->graph, id)) out.push_back(n);
    return out;
}

// The "Set All To..." popup of a "Multi" dropdown; the index of the entry clicked, or -1.
int set_all_popup(kui::Context* ctx, const std::vector<std::pair<std::string, std::string>>& entries) {
    int chosen = -1;
    kui::push_color(ctx, Color_Id::Background, ctx->style.color(Color_Id::Widget));
    if (kui::begin_popup(ctx, "#dropdown", Unit(272))) {
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "Set All To...", ctx->style.color(Color_Id::Text_Dim),
                               kui::Font_Id::Font, 0);
        for (size_t i = 0; i < entries.size(); i++) {
            kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
            if (kui::button_with_detail(ctx, entries[i].first, entries[i].second, "",
                                        WF::Clickable | WF::Square_Corners) &
                IB::Pressed)
                chosen = int(i);
            kui::pop_id(ctx);
        }
        kui::end_popup(ctx);
    }
    kui::pop_color(ctx);
    if (chosen >= 0) kui::toggle_popup(ctx, "#dropdown");
    return chosen;
}

void multi_row(kui::Context* ctx, Parameters_Context* params, const std::vector<graph::Node*>& nodes, int64_t id) {
    graph::Node* first = nodes[0];
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(first, id);
    const graph::Parameter_Info* info = p.found && p.node ? graph::get_parameter_info(p.node, p.id) : nullptr;
    if (!info) return;
    kui::Widget_Flags flags = 0;
    for (graph::Node* n : nodes)
        if (graph::get_parameter_override(n, id) != graph::Parameter_Override::None) flags = WF::Display_Only;
    kui::begin_layout_in_next_rect(ctx, Unit(), Unit());
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(uintptr_t(first) + uint64_t(id))));
    kui::layout_row(ctx, {Unit(22), Unit(184)}, {}, true);
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    if (info->no_override) {
        kui::layout_next(ctx);
    } else {
        const graph::Parameter_Override o = graph::get_parameter_override(first, id);
        bool differ = false;
        for (graph::Node* n : nodes) differ = differ || graph::get_parameter_override(n, id) != o;
        const kui::Interaction b = kui::button(ctx, "###cycle", differ ? "keyframe_multi" : multi_override_icon(o),
                                               WF::No_Background | WF::Clickable);
        if (kui::begin_tooltip(ctx, {}, false, false)) {
            if (differ) {
                kui::layout_row(ctx, {Unit(160)}, {Unit(14)}, true);
                kui::text_wrapped(ctx, "Node parameters currently have differing overrides, click to reset",
                                  kui::Font_Id::Font);
            } else {
                cycler_tooltip(ctx);
            }
            kui::end_tooltip(ctx, true);
        }
        if (b & (IB::Pressed | IB::Right_Clicked)) {
            Cycler_Change change;
            change.nodes = nodes;
            change.parameter_id = id;
            change.button_result = uint16_t(b);
            change.modifiers = ctx->io.modifiers;
            change.time = params->current_time;
            change.add_key = params->add_key_on_timeline_override;
            cycler_perform_change(params, change);
        }
    }
    kui::pop_size(ctx);
    kui::label_with_divider(ctx, graph::get_parameter_label(first, id), {});
    const base::Type_Id type = graph::get_parameter_value_type(p.node, p.id);
    const auto reset_all = [&] {
        if (kui::reset_parameter_button(ctx, first, uint64_t(id)) & (IB::Pressed | IB::Changed))
            for (graph::Node* n : nodes) graph::set_parameter_to_default(n, id);
    };
    if (type == base::type_of<std::array<double, 3>>()) {
        const Unit slot(-component_slot_width(ctx, 3));
        kui::layout_row(ctx, {Unit(4), slot, Unit(4), slot, Unit(4), slot, Unit(21)}, {}, false);
        static constexpr std::string_view labels[] = {"X", "Y", "Z"};
        for (int c = 0; c < 3; c++) component(ctx, labels[c], nodes, id, c, flags);
        reset_all();
    } else if (parameter_values_equal(nodes, id)) {
        const kui::Interaction r = param_widget(ctx, params, first, id, flags);
        kui::layout_row(ctx, {Unit(21)}, {}, false);
        const kui::Interaction reset = kui::reset_parameter_button(ctx, first, uint64_t(id));
        if ((r | reset) & (IB::Pressed | IB::Changed))
            for (size_t i = 1; i < nodes.size(); i++) graph::copy_parameter(first, nodes[i], id);
    } else {
        kui::layout_row(ctx, {Unit(4), Unit(272), Unit(21)}, {}, false);
        kui::layout_next(ctx);
        kui::dropdown_multi_placeholder(ctx, "#dropdown");
        std::vector<std::pair<std::string, std::string>> entries;
        for (graph::Node* n : nodes)
            entries.emplace_back(parameter_value_as_string(n, id),
                                 std::string(n->label.empty() ? n->info->label : std::string_view(n->label)));
        const int chosen = set_all_popup(ctx, entries);
        if (chosen >= 0)
            for (graph::Node* n : nodes)
                if (n != nodes[size_t(chosen)]) graph::copy_parameter(nodes[size_t(chosen)], n, id);
        if (kui::reset_parameter_button(ctx, first, uint64_t(id)) & (IB::Pressed | IB::Changed))
            for (size_t i = 1; i < nodes.size(); i++) graph::copy_parameter(first, nodes[i], id);
    }
    kui::pop_id(ctx);
    kui::pop_layout(ctx);
}

}  // namespace

std::vector<std::string> get_intersecting_strings(const std::vector<std::vector<std::string>>& lists) {
    if (lists.empty()) return {};
    std::map<std::string_view, size_t> count;
    for (const auto& list : lists)
        for (const std::string& s : list) count[s]++;
    std::vector<std::string> out;
    for (const std::string& s : lists[0])
        if (count[s] == lists.size()) out.push_back(s);
    return out;
}

std::string parameter_value_as_string(graph::Node* node, int64_t id) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    const graph::Parameter_Info* info = p.found && p.node ? graph::get_parameter_info(p.node, p.id) : nullptr;
    if (!info) return "???";
    const base::Type_Id type = graph::get_parameter_value_type(p.node, p.id);
    const void* value = graph::get_parameter_pointer(p.node, p.id);
    if (!value) return "???";
    const auto* d = static_cast<const double*>(value);
    const auto c255 = [](double v) { return std::round(v * 255); };
    if (graph::parameter_is_enum(p.node, p.id))
        return graph::get_parameter_enum_string(p.node, p.id, graph::get_parameter_as_i64(p.node, p.id));
    if (type == base::type_of<std::string>()) return *static_cast<const std::string*>(value);
    if (type == base::type_of<bool>()) return *static_cast<const bool*>(value) ? "true" : "false";
    if (type == base::type_of<graph::Image_Dimensions>()) return base::format("%.0f x %.0f", d[0], d[1]);
    if (type == base::type_of<graph::Color_Rgb>())
        return base::format("rgb(%.0f, %.0f, %.0f)", c255(d[0]), c255(d[1]), c255(d[2]));
    if (type == base::type_of<graph::Color_Rgba>())
        return base::format("rgba(%.0f, %.0f, %.0f, %.2f)", c255(d[0]), c255(d[1]), c255(d[2]), d[3]);
    const conv::Converter c = number_converter(info, type);
    if (type == base::type_of<graph::Min_Max_Int>() || type == base::type_of<graph::Min_Max_Float>())
        return std::string(c.format(&c, d[0])) + " .. " + std::string(c.format(&c, d[1]));
    const base::Type_Id storage = graph::get_parameter_storage_type(type);
    int n = 0;
    if (storage == base::type_of<double>())
        n = 1;
    else if (storage == base::type_of<std::array<double, 2>>())
        n = 2;
    else if (storage == base::type_of<std::array<double, 3>>())
        n = 3;
    else if (storage == base::type_of<std::array<double, 4>>())
        n = 4;
    if (n == 0) return "???";
    std::string out;
    for (int i = 0; i < n; i++) out += (i ? ", " : "") + std::string(c.format(&c, d[i]));
    return out;
}

bool parameter_values_equal(const std::vector<graph::Node*>& nodes, int64_t id) {
    if (nodes.empty()) return true;
    const graph::Exposed_Lookup p0 = graph::get_exposed_parameter_by_id(nodes[0], id);
    if (!p0.found || !p0.node) return true;
    const base::Type_Id type = graph::get_parameter_value_type(p0.node, p0.id);
    const void* a = graph::get_parameter_pointer(p0.node, p0.id);
    for (size_t i = 1; i < nodes.size(); i++) {
        const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(nodes[i], id);
        const void* b = p.found && p.node ? graph::get_parameter_pointer(p.node, p.id) : nullptr;
        if (!a || !b || !type) return false;
        if (type == base::type_of<std::string>()) {
            if (*static_cast<const std::string*>(a) != *static_cast<const std::string*>(b)) return false;
        } else if (std::memcmp(a, b, size_t(type->size)) != 0) {
            return false;
        }
    }
    return true;
}

void component(kui::Context* ctx, std::string_view label, const std::vector<graph::Node*>& nodes, int64_t id, int64_t c,
               kui::Widget_Flags flags) {
    component_label(ctx, label);
    graph::Node* first = nodes[0];
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(first, id);
    const graph::Parameter_Info* info = p.found && p.node ? graph::get_parameter_info(p.node, p.id) : nullptr;
    if (!info) return;
    const auto value_of = [&](graph::Node* n) -> double* {
        const graph::Exposed_Lookup q = graph::get_exposed_parameter_by_id(n, id);
        return q.found && q.node ? static_cast<double*>(graph::get_parameter_pointer(q.node, q.id)) : nullptr;
    };
    double* v0 = value_of(first);
    if (!v0) return;
    bool differ = false;
    for (graph::Node* n : nodes)
        if (double* v = value_of(n); v && v[c] != v0[c] && !std::isnan(v[c]) && !std::isnan(v0[c])) differ = true;
    if (differ) {
        kui::push_id_raw(ctx, kui::get_id_int(ctx, c));
        kui::dropdown_multi_placeholder(ctx, "#dropdown");
        std::vector<std::pair<std::string, std::string>> entries;
        for (graph::Node* n : nodes)
            entries.emplace_back(
                base::format("%f %s", value_of(n) ? value_of(n)[c] : 0.0, std::string(info->unit).c_str()),
                std::string());
        const int chosen = set_all_popup(ctx, entries);
        if (chosen >= 0) {
            const double x = value_of(nodes[size_t(chosen)])[c];
            for (graph::Node* n : nodes)
                if (double* v = value_of(n)) v[c] = x;
        }
        kui::pop_id(ctx);
        return;
    }
    const std::array<double, 2> b = graph::get_parameter_bounds(first, id);
    const base::Type_Id type = graph::get_parameter_value_type(p.node, p.id);
    const kui::Interaction r = kui::slider(ctx, label, &v0[c], b[0], b[1], info->exponent, number_converter(info, type),
                                           flags | clamp_mode_flags(int64_t(info->bounds_clamp)));
    if (r & (IB::Pressed | IB::Changed))
        for (graph::Node* n : nodes)
            if (double* v = value_of(n); v && v != v0) v[c] = v0[c];
}

std::vector<std::string> parameters_multiedit(kui::Context* ctx, Parameters_Context* params) {
    const std::vector<graph::Node*> nodes = selected_nodes(params);
    // The area is the caller's next rectangle, which the list below takes.
    const kui::Rect area = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, area);
    bool exporters = !nodes.empty();
    for (graph::Node* n : nodes) exporters = exporters && n->info->exporter;
    bool same_kind = nodes.size() >= 2;
    for (graph::Node* n : nodes) same_kind = same_kind && n->info->type == nodes[0]->info->type;
    const auto export_button = [&] {
        const int32_t w = kui::unit_to_pixels(ctx, Unit(nodes.size() == 1 ? 65 : 114));
        const int32_t h = ctx->style.size(Size_Id::Height);
        kui::layout_push_rect(ctx, {area.x + area.w - ctx->style.size(Size_Id::Content_Padding_X) - w,
                                    area.y + ctx->style.size(Size_Id::Content_Padding_Y), w, h});
        if (kui::button(ctx, nodes.size() == 1 ? "Export" : "Export Selected", "export_all",
                        WF::No_Truncate | WF::Clickable) &
            IB::Pressed)
            kui::perform_shortcut(ctx, "export-selected");
    };
    std::vector<std::string> result;
    if (!same_kind) {
        if (!no_node_selected(ctx, params))
            result = parameters_node(ctx, params,
                                     graph::find_node_by_id_recursive(params->graph, params->graph->active_node_id));
        if (exporters) export_button();
        return result;
    }
    kui::push_layout(ctx, kui::layout_next(ctx), {0, 0});
    graph::Node* first = nodes[0];
    const kui::Id tab_state = kui::get_id(ctx, "#tab_idx");
    int64_t* stored = kui::get_state_object_by_id<int64_t>(ctx, tab_state).first;
    kui::push_color(ctx, Color_Id::Dynamic_Accent, kui_graph_graph::node_color(ctx, params->node_kinds, first));
    std::vector<std::vector<std::string>> tab_lists;
    for (graph::Node* n : nodes) tab_lists.push_back(node_tabs(n));
    const std::vector<std::string> tabs = get_intersecting_strings(tab_lists);
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Content_Padding_X), Unit(Size_Id::Padding_Y));
    if (!tabs.empty()) kui::push_size(ctx, Size_Id::Spacing_Y, Unit());
    const std::string icon = node_large_icon(params, first);
    kui::attention_icon(ctx, first->info->label, base::format("(Editing %zu Nodes)", nodes.size()), icon,
                        first->info->known_issues);
    if (!tabs.empty()) kui::pop_size(ctx);
    int64_t chosen = -1;
    if (!tabs.empty()) {
        kui::push_size(ctx, Size_Id::Spacing_Y, Unit());
        const std::vector<std::string_view> names(tabs.begin(), tabs.end());
        uint16_t pressed = 0;
        const int64_t t = kui::tab_bar(ctx, "#node_tabs", names, {}, *stored, &pressed);
        if (pressed) chosen = t;
        kui::pop_size(ctx);
    }
    kui::pop_layout(ctx);
    if (exporters) export_button();

    kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    kui::push_color(ctx, Color_Id::Background, ctx->style.color(Color_Id::Background2));
    const Rect panel_rect = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, panel_rect);
    if (!tabs.empty()) kui::push_size(ctx, Size_Id::Content_Padding_Y, Unit());
    kui::begin_panel(ctx, "#parameters", 0);
    if (!tabs.empty()) kui::pop_size(ctx);
    kui::pop_color(ctx);
    kui::Panel* panel = kui::current_panel(ctx);
    reset_rows(ctx);
    std::vector<std::string> sections = tabs;
    if (sections.empty()) sections.emplace_back();
    const int64_t count = int64_t(tabs.size());
    int64_t visible = count - 1;
    int32_t last_header_top = 0, last_header_height = 0, scroll_target = -1;
    const int32_t spacing_y = ctx->style.size(Size_Id::Spacing_Y);
    for (size_t i = 0; i < sections.size(); i++) {
        kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
        std::vector<std::vector<std::string>> key_lists;
        for (graph::Node* n : nodes) key_lists.push_back(node_entries(n, sections[i]));
        const std::vector<std::string> keys = get_intersecting_strings(key_lists);
        bool open = true;
        if (!sections[i].empty()) {
            open = tab_section_header(ctx, sections[i], int64_t(i) == chosen);
            last_header_top = ctx->last_rect.y;
            last_header_height = ctx->last_rect.h;
            // The first header still below the panel's top ends the run: the tab
            // before it is the one in view.
            if (visible == count - 1 && ctx->last_rect.y - spacing_y > panel_rect.y) visible = int64_t(i) - 1;
            if (int64_t(i) == chosen) scroll_target = ctx->last_rect.y - panel_rect.y + panel->scroll[1];
        }
        if (open)
            for (const std::string& key : keys) {
                const std::string_view k = graph::strip_tab_name_prefix(key);
                if (k.empty() || k[0] == '#') continue;
                const auto it = first->info->parameter_name_map.find(k);
                if (it != first->info->parameter_name_map.end()) multi_row(ctx, params, nodes, it->second);
            }
        kui::pop_id(ctx);
    }
    const int32_t filler = panel_rect.h + last_header_top - (last_header_height + ctx->last_rect.y) + spacing_y / 2;
    if (filler > 0) {
        kui::layout_row(ctx, {Unit(0)}, {Unit(-filler)}, true);
        kui::layout_next(ctx);
    }
    if (scroll_target >= 0) panel->scroll[1] = panel->scroll_target[1] = scroll_target;
    kui::end_panel(ctx, 0);
    *stored = chosen >= 0 ? chosen : visible;
    kui::pop_color(ctx);
    kui::pop_layout(ctx);
    return {};
}

}  // namespace kui_graph_parameters
