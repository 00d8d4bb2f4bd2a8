// One parameter row: the override cycler, the label with renaming and the
// context menu, the value widgets, and the reset, favourite and bounds
// buttons; with the cycler's click rules and the parameter clipboard.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "graph/automation.h"
#include "graph/evaluate.h"
#include "graph/parameter.h"
#include "graph/subgraph.h"
#include "kui/clipboard.h"
#include "kui/dialog_box/dialog_box.h"
#include "kui/graph/parameters/parameters_internal.h"
#include "kui/labels.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_parameters {

namespace {

// The one label being renamed (0: none) and its one-shot focus request.
kui::Id rename_id = 0;
bool rename_focus = false;

constexpr std::string_view bounds_window_label = "Set Parameter Bounds";

std::string_view override_icon(graph::Parameter_Override o) {
    switch (o) {
    case graph::Parameter_Override::Automation: return "keyframe_active";
    case graph::Parameter_Override::Pin: return "node_graph";
    case graph::Parameter_Override::Randomization: return "param_random";
    default: return "circle";
    }
}

void remove_override(graph::Node* node, int64_t id) {
    switch (graph::get_parameter_override(node, id)) {
    case graph::Parameter_Override::Automation: graph::remove_parameter_automation(node, id); break;
    case graph::Parameter_Override::Pin: graph::remove_parameter_pin(node, id); break;
    case graph::Parameter_Override::Randomization: graph::remove_parameter_randomization(node, id); break;
    default: break;
    }
}

// The subgraph node whose inside is on screen (the last of the path), or null.
graph::Node* parent_subgraph(const Parameters_Context* params) {
    return params && !params->subgraph_path.empty() ? params->subgraph_path.back() : nullptr;
}

// Whether the parent's exposed list holds the node's parameter.
bool exposed_to_parent(const Parameters_Context* params, graph::Node* node, int64_t id) {
    graph::Subgraph_Part* part = graph::get_subgraph_part(parent_subgraph(params));
    if (!part) return false;
    return std::any_of(part->exposed.begin(), part->exposed.end(), [&](const graph::Exposed_Parameter& e) {
        return e.node == node && e.id == id && e.tag.empty();
    });
}

// Whether switching away would erase keys: a lane with more than one key.
bool automation_has_keys(graph::Node* node, int64_t id) {
    const auto it = node->parameter_automation.find(id);
    if (it == node->parameter_automation.end()) return false;
    size_t most = 0;
    for (const graph::Lane& lane : it->second.lanes) most = std::max(most, lane.keys.size());
    return most > 1;
}

void deferred_cycler_change(void* user_data, int64_t button, kui::Context*) {
    std::unique_ptr<Cycler_Change> change(static_cast<Cycler_Change*>(user_data));
    if (button == 0) cycler_apply_change(*change);
}

void cycler_tooltip_row(kui::Context* ctx, std::string_view icon, std::string_view text, Color_Id color,
                        int32_t text_w) {
    kui::layout_row(ctx, {Unit(20), Unit(-text_w)}, {Unit(14)}, true);
    const Rect ir = kui::layout_next(ctx);
    if (!icon.empty()) kui::draw_icon_state(ctx, ir, icon, kui::Icon_State::Normal);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), text, ctx->style.color(color), kui::Font_Id::Font, 0);
}

// The label cell: a text box while renaming, else the label that opens the
// menu and starts renaming.
void label_cell(kui::Context* ctx, graph::Node* node, int64_t id, std::span<const kui::Byte_Range> matches,
                const graph::Parameter_Info* info) {
    const kui::Id my_rename = kui::get_id(ctx, "#rename");
    if (rename_id == my_rename) {
        std::string& text = node->parameter_label_overrides[id];
        const std::string placeholder(graph::get_parameter_label(node, id));
        const kui::Id box = kui::get_id_ptr(ctx, &text);
        const Rect r = kui::layout_next(ctx);
        if (rename_focus) {
            ctx->active_id = box;
            ctx->updated_active = true;
            rename_focus = false;
        }
        const kui::Interaction i = kui::textbox_raw(ctx, box, r, &text, placeholder, 0);
        if (i & (IB::Submitted | IB::Deactivated)) {
            rename_id = 0;
            if (node->parameter_label_overrides[id].empty()) node->parameter_label_overrides.erase(id);
        }
    } else {
        kui::label_with_divider(ctx, graph::get_parameter_label(node, id), matches);
        const Rect r = ctx->last_rect;
        const kui::Id label_id = kui::get_id(ctx, "#label");
        const kui::Interaction i = kui::widget_interaction(ctx, label_id, r, 0);
        ctx->last_id = label_id;
        ctx->last_rect = r;
        if (i & IB::Right_Clicked) open_row_window(ctx, "#context_menu");
        if ((i & IB::Clicked) && ctx->io.click_count == 2) {
            rename_id = my_rename;
            rename_focus = true;
        }
    }
    if (info && !info->description.empty()) kui::tooltip(ctx, info->description, "", false, false);
}

// "Show Origin": opens the sub-graph that holds the inner node an exposed
// parameter stands for, makes that node the active one and brings the
// parameter into view.
void show_origin(kui::Context* ctx, Parameters_Context* params, graph::Node* node, int64_t id) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    graph::Node* holder = nullptr;
    if (p.found && p.node) {
        graph::Context* g = params ? params->graph : nullptr;
        graph::Context* root =
            g && g->registry && g->registry->get_root_graph_context ? g->registry->get_root_graph_context() : nullptr;
        std::vector<graph::Node*> path;
        if (root && graph::find_subgraph_path(root, p.node, &path)) {
            std::reverse(path.begin(), path.end());
            if (path.size() >= 2) holder = path[path.size() - 2];
        }
    }
    if (holder && params && params->enter_subgraph) params->enter_subgraph(holder->id);
    // The inner node's graph; when the node does not resolve, the graph of the
    // exposing sub-graph node loses its active node.
    graph::Subgraph_Part* part = graph::get_subgraph_part(holder ? holder : node);
    if (part && part->graph) {
        graph::Context* inner = part->graph;
        if (holder) {
            inner->active_node_id = p.node->id;
            if (p.node->z_index != inner->top_z_index) p.node->z_index = ++inner->top_z_index;
        } else {
            inner->active_node_id = 0;
        }
    }
    if (p.found && p.node && params && params->show_request) {
        params->show_request->scroll_to_parameter = true;
        params->show_request->parameter_id = p.id;
        params->show_request->time = ctx->current_time;
    }
}

// The row's context menu; true when "Remove From Node" was chosen.
bool context_menu(kui::Context* ctx, Parameters_Context* params, graph::Node* node, int64_t id) {
    bool removed = false, open_bounds = false;
    if (!kui::begin_window(ctx, "#context_menu", {}, 0x480030000020ull)) return false;
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    kui::layout_row(ctx, {Unit(Size_Id::Width)}, {Unit(Size_Id::Menu_Item_Height)}, true);
    constexpr kui::Widget_Flags item = WF::Clickable | WF::Square_Corners;
    const auto clicked = [&](std::string_view label) {
        return (kui::button_with_detail(ctx, label, "", "", item) & IB::Pressed) != 0;
    };
    if (clicked("Rename")) {
        rename_id = kui::get_id(ctx, "#rename");
        rename_focus = true;
    }
    if (clicked("Copy")) copy_parameter_to_clipboard(ctx, node, id);
    if (kui::clipboard_payload_kind(ctx) == kui::clipboard_parameter && clicked("Paste"))
        paste_parameter_from_clipboard(ctx, node, id);
    if (parameter_supports_bounds(node, id) && clicked("Set Bounds")) open_bounds = true;
    if (id >= 100000) {
        kui::menu_separator(ctx);
        if (clicked("Show Origin")) show_origin(ctx, params, node, id);
        if (clicked("Remove From Node")) removed = true;
    }
    if (graph::Node* parent = parent_subgraph(params)) {
        kui::menu_separator(ctx);
        if (exposed_to_parent(params, node, id)) {
            if (clicked("Remove From Parent")) graph::unexpose_parameter_from_subgraph(parent, node, id);
        } else if (clicked("Add To Parent")) {
            // The parent drives it from now on: its own override goes.
            remove_override(node, id);
            graph::add_raw_exposed_parameter(parent, node, id);
        }
    }
    kui::pop_size(ctx);
    kui::end_window(ctx);
    // The menu's window is ended before the bounds window opens.
    if (open_bounds) open_row_window(ctx, bounds_window_label);
    return removed;
}

}  // namespace

void open_row_window(kui::Context* ctx, std::string_view label) {
    kui::open_popup_at_mouse(ctx, kui::get_id(ctx, label));
}

bool parameter_supports_bounds(graph::Node* node, int64_t id) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    if (!p.found || !p.node) return false;
    const base::Type_Id t = graph::get_parameter_storage_type(graph::get_parameter_value_type(p.node, p.id));
    return t == base::type_of<double>() || t == base::type_of<std::array<double, 2>>() ||
           t == base::type_of<std::array<double, 3>>() || t == base::type_of<std::array<double, 4>>();
}

// ---- The cycler ------------------------------------------------------------------

void cycler_tooltip(kui::Context* ctx) {
    // The texts' column: 140 units, or as wide as the longest text needs.
    static constexpr std::string_view texts[] = {"No Override", "Timeline Override", "Pin Override",
                                                 "Randomize Override", "Shift+Click to activate"};
    const kui::Style& st = ctx->style;
    int32_t text_w = kui::unit_to_pixels(ctx, Unit(140));
    for (std::string_view t : texts)
        text_w =
            std::max(text_w, kui::text_width(t, st.font(kui::Font_Id::Font)) + 2 * st.size(Size_Id::Padding_X) + 1);
    kui::layout_row(ctx, {Unit(-(kui::unit_to_pixels(ctx, Unit(20)) + text_w))}, {Unit(14)}, true);
    kui::text_wrapped(ctx, "Cycles the override state for this parameter:", kui::Font_Id::Font);
    cycler_tooltip_row(ctx, "circle", "No Override", Color_Id::Text, text_w);
    cycler_tooltip_row(ctx, "keyframe_active", "Timeline Override", Color_Id::Text, text_w);
    cycler_tooltip_row(ctx, "node_graph", "Pin Override", Color_Id::Text, text_w);
    kui::layout_row(ctx, {Unit(0)}, {Unit(4)}, true);
    const Rect line = kui::layout_next(ctx);
    const int32_t d = ctx->style.size(Size_Id::Divider);
    kui::draw_rect(ctx, {line.x, line.y + (line.h - d) / 2, line.w, d}, ctx->style.color(Color_Id::Dimmer));
    cycler_tooltip_row(ctx, "param_random", "Randomize Override", Color_Id::Text, text_w);
    cycler_tooltip_row(ctx, "", "Shift+Click to activate", Color_Id::Text_Dim, text_w);
}

void cycler_perform_change(Parameters_Context* params, const Cycler_Change& change) {
    for (graph::Node* n : change.nodes) {
        if (!automation_has_keys(n, change.parameter_id)) continue;
        if (!params || !params->dialog) return;   // nobody to ask: keys are never dropped unasked
        auto* copy = new Cycler_Change(change);
        kui_dialog_box::show_dialog(params->dialog, "Switch From Timeline Override",
                                    "Are you sure you want to switch this parameter from timeline override?",
                                    "Switching from timeline override will erase all the keys on the timeline for this "
                                    "parameter.",
                                    "popup_warning", {"Continue", "Cancel"}, &deferred_cycler_change, copy);
        return;
    }
    cycler_apply_change(change);
}

void cycler_apply_change(const Cycler_Change& change) {
    if (change.nodes.empty()) return;
    const int64_t id = change.parameter_id;
    const graph::Parameter_Override reference = graph::get_parameter_override(change.nodes[0], id);
    bool uniform = true;
    for (graph::Node* n : change.nodes) uniform &= graph::get_parameter_override(n, id) == reference;
    const bool shift = (change.modifiers & kui::bit(kui::Modifier_Key::Shift)) != 0;
    for (graph::Node* n : change.nodes) {
        if (shift) {
            remove_override(n, id);
            graph::add_parameter_randomization(n, id);
        } else if (!uniform) {
            remove_override(n, id);
        } else {
            graph::cycle_parameter_override(n, id, (change.button_result & IB::Right_Clicked) != 0);
        }
        if (change.add_key && graph::get_parameter_override(n, id) == graph::Parameter_Override::Automation)
            graph::add_automation_key(n, id, change.time, -1);
    }
}

// ---- Clipboard ---------------------------------------------------------------------

void copy_parameter_to_clipboard(kui::Context* ctx, graph::Node* node, int64_t id) {
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    if (!p.found || !p.node) return;
    Copied_Parameter c;
    c.type = graph::get_parameter_value_type(p.node, p.id);
    const std::array<double, 2> b = graph::get_parameter_bounds(p.node, p.id);
    c.bounds[0] = b[0];
    c.bounds[1] = b[1];
    const std::array<double, 4> v = graph::get_parameter_normalized_components(p.node, p.id);
    std::copy(v.begin(), v.end(), c.value);
    uint8_t bytes[sizeof c];
    std::memcpy(bytes, &c, sizeof c);
    kui::set_clipboard(ctx, kui::clipboard_parameter, bytes);
}

bool paste_parameter_from_clipboard(kui::Context* ctx, graph::Node* node, int64_t id) {
    const kui::Clipboard_Content content = kui::get_clipboard(ctx);
    if (content.type != kui::clipboard_parameter || content.bytes.size() != sizeof(Copied_Parameter)) return false;
    Copied_Parameter c;
    std::memcpy(&c, content.bytes.data(), sizeof c);
    const std::array<double, 2> b = graph::get_parameter_bounds(node, id);
    const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    if (!same(b[0], c.bounds[0]) || !same(b[1], c.bounds[1]))
        graph::set_parameter_bounds(node, id, std::array<double, 2>{c.bounds[0], c.bounds[1]}, false);
    graph::set_parameter_components(node, id, c.value);
    return true;
}

// ---- Cycler and label cells ----------------------------------------------------------------

namespace {

bool cycler_and_label(kui::Context* ctx, Parameters_Context* params, graph::Node* node, int64_t id,
                      std::span<const kui::Byte_Range> matches, Unit label_width, kui::Widget_Flags flags) {
    kui::layout_row(ctx, {Unit(22), label_width}, {}, true);
    const graph::Exposed_Lookup p = graph::get_exposed_parameter_by_id(node, id);
    const graph::Parameter_Info* info = p.found && p.node ? graph::get_parameter_info(p.node, p.id) : nullptr;
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
    const bool no_cycler = !info || info->no_override || flags >= WF::Display_Only || (params && params->hide_cycler);
    if (no_cycler) {
        kui::layout_next(ctx);
    } else if (exposed_to_parent(params, node, id)) {
        // The parent subgraph node drives it: its icon in place of the cycler.
        const kui::Rect cell = kui::layout_next(ctx);
        kui::draw_icon(ctx, 0, cell, "parent", 0);
        kui::widget_interaction(ctx, kui::get_id(ctx, "###subgraph_exposed"), cell, 0);
        kui::tooltip(ctx, "This parameter is exposed to the parent subgraph node.", "", false, false);
    } else {
        const graph::Parameter_Override o = graph::get_parameter_override(node, id);
        const kui::Interaction b = kui::button(ctx, "###cycle", override_icon(o), WF::No_Background | WF::Clickable);
        if (kui::begin_tooltip(ctx, {}, false, false)) {
            cycler_tooltip(ctx);
            kui::end_tooltip(ctx, true);
        }
        if (b & (IB::Pressed | IB::Right_Clicked)) {
            Cycler_Change change;
            change.nodes = {node};
            change.parameter_id = id;
            change.button_result = uint16_t(b);
            change.modifiers = ctx->io.modifiers;
            change.time = params ? params->current_time : 0;
            change.add_key = params && params->add_key_on_timeline_override;
            cycler_perform_change(params, change);
        }
    }
    kui::pop_size(ctx);
    label_cell(ctx, node, id, matches, info);
    return context_menu(ctx, params, node, id);
}

}  // namespace

bool param_row_cycler_and_label(kui::Context* ctx, Parameters_Context* params, graph::Node* node, int64_t id,
                                std::span<const kui::Byte_Range> matches, int32_t label_width_adjust,
                                kui::Widget_Flags flags) {
    return cycler_and_label(ctx, params, node, id, matches, Unit(184 + label_width_adjust), flags);
}

// ---- The row ---------------------------------------------------------------------------------

namespace {

// The label cell's width in a row of the given width: 184 units, less where
// the value column at its narrowest and the buttons would not fit beside it,
// down to 64 units.
int32_t row_label_width(kui::Context* ctx, graph::Node* node, int64_t id, int32_t row_width) {
    const int32_t full = kui::unit_to_pixels(ctx, Unit(184));
    const int32_t least = std::min(full, kui::unit_to_pixels(ctx, Unit(64)));
    const int32_t sx = ctx->style.size(Size_Id::Spacing_X);
    const int32_t fit = row_width - kui::unit_to_pixels(ctx, Unit(22)) - sx - value_min_width(ctx, node, id) -
                        kui::unit_to_pixels(ctx, Unit(row_buttons_units)) - sx;
    return std::clamp(fit, least, full);
}

}  // namespace

bool param_row(kui::Context* ctx, Parameters_Context* params, graph::Node* node, int64_t id,
               std::span<const kui::Byte_Range> matches, kui::Widget_Flags flags) {
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(uintptr_t(node) + uint64_t(id))));
    const int32_t row_width = ctx->layout_stack.back().body.w;
    const bool removed =
        cycler_and_label(ctx, params, node, id, matches, Unit(-row_label_width(ctx, node, id, row_width)), flags);
    param_widget(ctx, params, node, id, flags);
    kui::layout_row(ctx, {Unit(row_buttons_units)}, {}, false);
    kui::layout_split_columns(ctx, 3);
    kui::reset_parameter_button(ctx, node, uint64_t(id));
    const auto it = node->parameter_favorites.find(id);
    bool favourite = it != node->parameter_favorites.end() && it->second;
    constexpr kui::Widget_Flags icon_flags = WF::Clickable | WF::No_Background | WF::No_Highlight;
    if (kui::toggle_button(ctx, "favourite", &favourite, "star_outlined", "star_filled", icon_flags) & IB::Changed) {
        if (favourite)
            node->parameter_favorites[id] = true;
        else
            node->parameter_favorites.erase(id);
    }
    kui::tooltip(ctx, "Toggles whether this parameter appears on the favorites list", "", false, false);
    Rect last = ctx->last_rect;
    const kui::Id last_id = ctx->last_id;
    if (has_bounds_override(node, id)) {
        if (kui::button(ctx, "##bounds_override", "bounds_override", icon_flags) & IB::Pressed)
            open_row_window(ctx, bounds_window_label);
        last = ctx->last_rect;
        kui::tooltip(ctx,
                     "Opens the \"Set Parameter Bounds\" window. The parameter's bounds effect the range of the "
                     "parameter's slider, modulation and timeline controls",
                     "", false, false);
    } else {
        // The third cell stays empty; nothing may show the bounds tooltip.
        kui::layout_next(ctx);
        ctx->last_rect = last;
        ctx->last_id = last_id;
    }
    kui::pop_clip_rect(ctx);  // the split columns'
    kui::pop_layout(ctx);
    // The bounds window after the buttons, so one opened by them shows at once.
    parameter_bounds_row(ctx, bounds_window_label, node, id);
    ctx->last_rect = last;
    kui::pop_id(ctx);
    return removed;
}

}  // namespace kui_graph_parameters
