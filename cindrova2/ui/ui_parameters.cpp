// The parameters section: header with search box and buttons, the four tabs,
// the "Node Details" views of the active node, the bulk operations popup,
// the per-frame parameters context and the generic tag rows.
#include "cindrova2/ui/ui_parameters.h"

#include <algorithm>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/ui_graph.h"
#include "cindrova2/ui/ui_internal.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "kui/colorpicker.h"
#include "kui/curve_editor/curve_editor.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/panel_tree/panel_tree.h"
#include "kui/section.h"
#include "kui/tabs.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;
namespace kgp = kui_graph_parameters;
namespace pt = kui_panel_tree;
namespace IB = kui::Interaction_Bit;

namespace {

constexpr uint64_t PARAMETERS_PANEL = 2;
constexpr std::string_view TAB_LABELS[] = {"Node Details", "Favorites", "Timeline", "Randomized"};

// The colour picker's recent and saved colours are the preferences'; they
// are lent to the picker while the panel draws.
graph::Node* active_node(graph::Context* g) {
    if (!g || g->active_node_id == 0) return nullptr;
    return graph::find_node_by_id_recursive(g, g->active_node_id);
}


// The "Node Details" body; the keys of the active node's current tab.
std::vector<std::string> node_details(kui::Context* ctx, kgp::Parameters_Context* params, Parameters_Section_State& s) {
    graph::Node* node = active_node(params->graph);
    if (s.timeline_only || !s.search_text.empty()) {
        if (!kgp::no_node_selected(ctx, params)) kgp::parameters_filtered_node(ctx, params, node, s.timeline_only);
        return {};
    }
    return kgp::parameters_multiedit(ctx, params);
}

void bulk_operations_popup(kui::Context* ctx, kgp::Parameters_Context* params, const std::vector<std::string>& tab_keys,
                           int32_t body_top) {
    if (!kui::begin_window(ctx, "#node_details_auxillary_menu", {}, 0x480030000020ull)) return;
    kui::Window* w = kui::current_window(ctx);
    w->rect.y = body_top;
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    kui::layout_row(ctx, {Unit(-kui::menu_row_width(ctx, Unit(Size_Id::Width)))}, {Unit(Size_Id::Menu_Item_Height)},
                    true);
    const auto clicked = [&](std::string_view label, std::string_view icon) {
        return (kui::button_with_detail(ctx, label, "", icon, WF::Clickable | WF::Square_Corners) & IB::Pressed) != 0;
    };
    enum class Op { None, Reset, Randomize } op = Op::None;
    bool tab_scope = false;
    if (clicked("Reset Node", "value_reset")) op = Op::Reset;
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(1));
    if (clicked("Randomize Node", "value_random")) op = Op::Randomize;
    kui::pop_size(ctx);
    if (clicked("Reset Tab", "value_reset")) op = Op::Reset, tab_scope = true;
    if (clicked("Randomize Tab", "value_random")) op = Op::Randomize, tab_scope = true;
    kui::pop_size(ctx);
    kui::end_window(ctx);
    graph::Node* node = active_node(params->graph);
    if (op == Op::None || !node) return;
    std::vector<int64_t> ids;
    if (tab_scope) {
        for (const std::string& key : tab_keys)
            if (const auto it = node->info->parameter_name_map.find(key); it != node->info->parameter_name_map.end())
                ids.push_back(it->second);
    } else {
        for (int64_t i = 0; i < node->info->parameter_count; i++) ids.push_back(i);
    }
    for (int64_t id : ids) {
        if (op == Op::Reset)
            graph::set_parameter_to_default(node, id);
        else if (kgp::parameter_value_type(node, id) != base::type_of<std::string>())
            kgp::randomize_parameter(node, id);
    }
}

}  // namespace

Lent_Picker_Colors::Lent_Picker_Colors() { swap(); }
Lent_Picker_Colors::~Lent_Picker_Colors() { swap(); }
void Lent_Picker_Colors::swap() {
    Preference_Store& prefs = *app().config.store;
    kui::Color_Picker_Presets& presets = *app().window.color_presets;
    presets.recent.swap(prefs.recent_colors);
    presets.saved.swap(prefs.saved_colors);
    std::swap(presets.show_saved, prefs.show_saved);
}

kgp::Parameters_Context parameters_context(kui::Context* ctx) {
    (void)ctx;
    kgp::Parameters_Context params;
    App& a = app();
    Project* p = a.current;
    Preference_Store& prefs = *app().config.store;
    params.graph = p ? p->graph : nullptr;
    params.viewport_widget_id = app().window.parameters_section_state->viewport_widget_id;
    params.dimension_presets = &prefs.image_dimension_presets;
    params.color_picker = app().window.color_presets.get();
    params.current_time = p ? p->time : 0;
    params.show_request = app().window.show_parameter_request.get();
    params.dialog = &a.dialog;
    params.tag_procedure = &ui_parameters_param_tag;
    params.autokey = p && (p->recording || (!p->playing && prefs.timeline_autokey));
    params.add_key_on_timeline_override = prefs.add_key_on_timeline_override;
    params.midi_support = prefs.enable_midi_support;
    params.search_text = &app().window.parameters_section_state->search_text;
    params.selected_node_ids = &a.selected_node_ids;
    params.node_kinds = &ui_node_kinds();
    return params;
}

void ui_parameters_section(kui::Context* ctx, pt::Panel_Tree* tree) {
    const korvane_profiler::Zone zone("UI: Parameters Section", CINDROVA_HERE);
    Parameters_Section_State& s = *app().window.parameters_section_state;
    // The viewport section draws its view in the same scope, under its own section id.
    kui::push_id_raw(ctx, kui::get_id(ctx, "#viewport"));
    s.viewport_widget_id = kui::get_id(ctx, "viewport");
    kui::pop_id(ctx);
    const pt::Handle handle = pt::queue_panel_rect(ctx, tree, "parameters");
    kui::toggle_fullscreen_under_mouse(ctx, PARAMETERS_PANEL);
    const kui::Rect r = kui::layout_next(ctx);
    if (r.w <= 0 || r.h <= 0) return;
    kui::push_clip_rect(ctx, r, true, WF::Square_Corners);
    kui::layout_push_rect(ctx, r);
    constexpr kui::Widget_Flags panel_flags =
        WF::No_Content_Padding | WF::No_Background | WF::No_Vertical_Scrollbar | WF::No_Horizontal_Scrollbar;
    kui::begin_panel(ctx, "#parameters-panel", panel_flags);
    kui::Panel* panel = kui::current_panel(ctx);
    const kui::Rect* clip = kui::current_clip(ctx);
    if (kui::current_window(ctx) == ctx->hover_window && ctx->io.mouse_pressed != 0 && clip &&
        kui::point_in_rect(ctx->io.mouse_pos, *clip))
        ctx->io.shortcuts.active_panel = panel;
    if (ctx->io.shortcuts.active_panel == panel && kui::command_triggered(ctx, "search"))
        kui::perform_shortcut(ctx, "search-node-details");
    if (kui::command_triggered(ctx, "search-node-details")) kui::perform_shortcut(ctx, "search-section");

    Project* p = app().current;
    graph::Context* g = p ? p->graph : nullptr;
    graph::Node* active = active_node(g);
    const uint64_t active_id = g ? g->active_node_id : 0;
    const bool node_changed = active_id != s.last_active_node_id;
    s.last_active_node_id = active_id;
    int64_t requested = -1;
    if (kui::command_triggered(ctx, "switch-tab-to-favorites"))
        requested = 1;
    else if ((active_id != 0 && node_changed) || kui::command_triggered(ctx, "switch-tab-to-parameters"))
        requested = 0;

    const bool details = s.current_tab == 0;
    const kui::Section_Button timeline_button{s.timeline_only ? "keyframe_solid" : "keyframe_outline",
                                              "Show timeline controlled parameters only"};
    const kui::Section_Button more_button{"more", "Additional Parameter Operations"};
    const kui::Section_Button fullscreen_button{kui::fullscreen_panel == PARAMETERS_PANEL ? "exit_fullscreen"
                                                                                           : "enter_fullscreen",
                                                "Toggle panel fullscreen"};
    std::vector<kui::Section_Button> buttons;
    if (details) buttons.push_back(timeline_button);
    if (details && active) buttons.push_back(more_button);
    buttons.push_back(fullscreen_button);

    kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    uint16_t hit = 0;
    int64_t pressed_button = kui::begin_section(ctx, "#parameters", &s.search_text, buttons, &hit);
    const kui::Rect header = ctx->last_rect;
    kui::push_clip_rect(ctx, header, true, WF::Square_Corners);
    uint16_t tab_pressed = 0;
    const int64_t tab = kui::section_tab_group(ctx, "#parameters", TAB_LABELS, requested, &tab_pressed);
    kui::pop_clip_rect(ctx);
    const kui::Rect body = kui::layout_next(ctx);
    s.current_tab = std::clamp<int64_t>(tab, 0, 3);

    if (hit) {
        if (!details && pressed_button == 0) pressed_button = 2;
        if (details && !active && pressed_button == 1) pressed_button = 2;
        switch (pressed_button) {
        case -1:
            if (tree) tree->dragged = handle;
            break;
        case 0: s.timeline_only = !s.timeline_only; break;
        case 1: kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#node_details_auxillary_menu")); break;
        case 2: kui::fullscreen_panel = kui::fullscreen_panel == PARAMETERS_PANEL ? 0 : PARAMETERS_PANEL; break;
        default: break;
        }
    }
    if (tab_pressed) s.search_text.clear();

    // The body lies on the panels' body colour, as the other panels' do.
    kui::draw_rect(ctx, body, ctx->style.color(Color_Id::Background2));
    kui::push_layout(ctx, body, {0, 0});
    kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    const Lent_Picker_Colors lent;
    kgp::Parameters_Context params = parameters_context(ctx);
    std::vector<std::string> tab_keys;
    if (g) {
        switch (s.current_tab) {
        case 0: tab_keys = node_details(ctx, &params, s); break;
        case 1: kgp::parameters_favorites(ctx, &params); break;
        case 2: kgp::parameters_timeline(ctx, &params); break;
        case 3: kgp::parameters_randomized(ctx, &params); break;
        default: break;
        }
    }
    kui::pop_layout(ctx);
    bulk_operations_popup(ctx, &params, tab_keys, body.y);
    kui::pop_id(ctx);  // the section's
    kui::end_panel(ctx, panel_flags);
    kui::pop_clip_rect(ctx);
}

}  // namespace cindrova2
