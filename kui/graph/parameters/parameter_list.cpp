// The node parameter list: the node's title with renaming, the tab bar that
// follows the scroll position, one collapsible section per tab, and the
// entry helpers and messages that every list of the panel shares.
#include <algorithm>
#include <cmath>

#include "graph/parameter.h"
#include "kui/graph/graph/editor.h"
#include "kui/graph/graph/graph.h"
#include "kui/graph/parameters/parameters_internal.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/search.h"
#include "kui/tabs.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_parameters {

std::string node_large_icon(const Parameters_Context* params, graph::Node* node) {
    // The kind's icon as the node editor names it, in its large form.
    if (!params || !params->node_kinds) return {};
    kui_graph_graph::Editor_Context editor{params->graph, params->node_kinds};
    std::string icon = kui_graph_graph::node_tab_icon(&editor, node);
    if (icon.size() > 6 && icon.compare(icon.size() - 6, 6, "_small") == 0) icon.resize(icon.size() - 6);
    if (!icon.empty()) icon += "_large";
    return icon;
}

namespace {

kui_renderer::Color blend(kui_renderer::Color a, kui_renderer::Color b, double wa) {
    const auto mix = [&](uint8_t x, uint8_t y) { return uint8_t(wa * x + (1 - wa) * y); };
    return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

int32_t scaled(kui::Context* ctx, int32_t units) { return kui::unit_to_pixels(ctx, Unit(units)); }

std::string_view tab_description(graph::Node* node, std::string_view tab) {
    const auto& d = node->info->tab_descriptions;
    const auto it = d.find(tab);
    return it == d.end() ? std::string_view{} : it->second;
}

std::string_view node_title(graph::Node* node) { return node->label.empty() ? node->info->label : node->label; }

}  // namespace

// ---- Entries ---------------------------------------------------------------------

std::string_view parameter_status_id(std::string_view entry) {
    for (std::string_view prefix : {std::string_view("#info "), std::string_view("#locked "),
                                    std::string_view("#attention ")}) {
        if (!starts_with(entry, prefix)) continue;
        std::string_view rest = entry.substr(prefix.size());
        const size_t blank = rest.find(' ');
        return blank == std::string_view::npos ? rest : rest.substr(0, blank);
    }
    return entry;
}

int64_t entry_parameter_id(graph::Node* node, std::string_view entry) {
    const auto& map = node->info->parameter_name_map;
    const auto it = map.find(parameter_status_id(entry));
    return it == map.end() ? -1 : it->second;
}

std::vector<std::string> node_tabs(graph::Node* node) {
    std::vector<std::string> tabs;
    if (node->vtable && node->vtable->get_tabs) node->vtable->get_tabs(node, &tabs);
    return tabs;
}

std::vector<std::string> node_entries(graph::Node* node, std::string_view tab) {
    std::vector<std::string> entries;
    if (node->vtable && node->vtable->get_parameters) node->vtable->get_parameters(node, tab, &entries);
    return entries;
}

std::vector<int64_t> get_params(graph::Node* node, std::string_view tab) {
    std::vector<int64_t> ids;
    for (const std::string& e : node_entries(node, tab))
        if (const int64_t id = entry_parameter_id(node, e); id >= 0) ids.push_back(id);
    return ids;
}

bool parameter_has_automation(graph::Node* node, std::string_view entry) {
    const auto& map = node->info->parameter_name_map;
    const auto it = map.find(entry);
    return it != map.end() && node->parameter_automation.count(it->second) != 0;
}

std::vector<std::string> get_valid_parameters(graph::Node* node, std::string_view tab) {
    std::vector<std::string> out;
    for (std::string& e : node_entries(node, tab))
        if (parameter_has_automation(node, e)) out.push_back(std::move(e));
    return out;
}

std::string_view parameter_label_by_key(graph::Node* node, std::string_view entry) {
    const auto& map = node->info->parameter_name_map;
    const auto it = map.find(entry);
    return it == map.end() ? std::string_view{} : graph::get_parameter_label(node, it->second);
}

void parameter_row_by_key(kui::Context* ctx, Parameters_Context* params, graph::Node* node, std::string_view entry,
                          std::span<const kui::Byte_Range> matches) {
    if (starts_with(entry, "#")) {
        if (params->tag_procedure) params->tag_procedure(ctx, params, node, entry, params->tag_data);
        reset_rows(ctx);
        return;
    }
    const auto& map = node->info->parameter_name_map;
    const auto it = map.find(entry);
    if (it != map.end()) param_row(ctx, params, node, it->second, matches, 0);
}

// ---- Messages ----------------------------------------------------------------------

void empty_panel_message(kui::Context* ctx, std::string_view icon, std::string_view text) {
    kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    const Rect area = kui::layout_next(ctx);
    const int32_t h = scaled(ctx, 220);
    kui::layout_push_rect(ctx, {area.x, area.y + (area.h - h) / 2, area.w, h});
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    kui::layout_row(ctx, {Unit(0)}, {Unit(160)}, true);
    kui::draw_icon(ctx, 0, kui::layout_next(ctx), icon, 0);
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(0)}, {Unit(18)}, true);
    for (std::string_view line : kui::format_to_lines(text, st.font(kui::Font_Id::Font), scaled(ctx, 320)))
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), line, st.color(Color_Id::Text_Dim), kui::Font_Id::Font,
                               WF::Align_Center);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
}

void no_search_results(kui::Context* ctx, Parameters_Context* params) {
    const std::string term = params->search_text ? *params->search_text : std::string();
    empty_panel_message(ctx, "no_search_results",
                        "No parameters on this node match the search term \"" + term + "\"");
    const kui::Style& st = ctx->style;
    const Rect last = ctx->last_rect;
    const int32_t w = scaled(ctx, 90), h = st.size(Size_Id::Height);
    kui::layout_push_rect(ctx, {last.x + (last.w - w) / 2, last.y + last.h + st.size(Size_Id::Spacing_Y), w, h});
    if (kui::button(ctx, "Clear Search", "", WF::Align_Center | WF::Clickable) & IB::Clicked)
        if (params->search_text) params->search_text->clear();
}

double show_highlight_fade(double now, double request_time) {
    const double f = std::max(0.0, 1.0 - (now - request_time) / 2.5);
    return f * f * f;
}

// ---- Title row -----------------------------------------------------------------------

void node_title_row(kui::Context* ctx, Parameters_Context* params, graph::Node* node, std::string_view suffix) {
    (void)params;
    const kui::Id renaming_id = kui::get_id(ctx, "#node-header");
    const bool renaming = std::get<bool>(kui::get_state(ctx, renaming_id, kui::Basic(false)));
    const kui::Style& st = ctx->style;
    const graph::Node_Info_Base* info = node->info;
    if (renaming) {
        kui::push_font(ctx, kui::Font_Id::Font, st.font(kui::Font_Id::Font2));
        kui::layout_row(ctx, {Unit(20), Unit(360)}, {Unit(Size_Id::Header_Height)}, true);
        kui::layout_next(ctx);
        Rect r = kui::layout_next(ctx);
        const int32_t inset = scaled(ctx, 16);
        r = {r.x, r.y + inset, r.w, std::max(1, r.h - 2 * inset)};
        const kui::Id box = kui::get_id_ptr(ctx, &node->label);
        kui::textbox_raw(ctx, box, r, &node->label, info->label, 0);
        kui::pop_font(ctx);
        reset_rows(ctx);
        if (ctx->active_id != box) kui::set_state(ctx, renaming_id, kui::Basic(false));
        return;
    }
    const std::string icon = node_large_icon(params, node);
    const Rect next = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, next);
    const Rect header{next.x, next.y, next.w, st.size(Size_Id::Header_Height)};
    kui::attention_icon(ctx, node_title(node), suffix, icon, info->known_issues);
    const Rect hover{header.x, header.y, std::min(header.w, scaled(ctx, 360)), header.h};
    const kui::Interaction i = kui::widget_interaction(ctx, renaming_id, hover, 0);
    ctx->last_id = renaming_id;
    ctx->last_rect = {hover.x, hover.y, std::min(hover.w, scaled(ctx, 200)), hover.h};
    if (!info->description.empty()) kui::tooltip(ctx, info->description, "", false, false);
    if (i & IB::Right_Clicked) kui::open_popup_at_mouse(ctx, kui::get_id(ctx, "#node-title-context"));
    bool start = ctx->active_id == renaming_id && ctx->io.mouse_pressed == kui::bit(kui::Mouse_Button::Left) &&
                 ctx->io.click_count == 2;
    if (kui::begin_popup_window(ctx, "#node-title-context")) {
        if (kui::button_with_detail(ctx, "Rename", "", "", WF::Clickable | WF::Square_Corners) & IB::Pressed)
            start = true;
        kui::end_popup(ctx);
    }
    if (start) {
        const kui::Id box = kui::get_id_ptr(ctx, &node->label);
        kui::textbox_raw(ctx, box, {}, &node->label, info->label, 0);
        ctx->active_id = box;
        ctx->updated_active = true;
        kui::set_state(ctx, renaming_id, kui::Basic(true));
    }
}

// ---- Section header ---------------------------------------------------------------------

bool tab_section_header(kui::Context* ctx, std::string_view tab, bool force_open) {
    kui::layout_row(ctx, {Unit(0)}, {Unit(34)}, true);
    const Rect r = kui::layout_next(ctx);
    const Rect area{r.x - 10000, r.y, r.w + 20000, r.h};
    const kui::Id id = kui::get_id(ctx, tab);
    const kui::Interaction i = kui::widget_interaction(ctx, id, area, WF::Clickable);
    const bool stored = std::get<bool>(kui::get_state(ctx, id, kui::Basic(true)));
    const kui::Style& st = ctx->style;
    kui::draw_rect(ctx, area, st.color(Color_Id::Background3));
    const bool lit = ctx->hover_id == id || ctx->active_id == id;
    const bool o = force_open || stored;
    const bool c = (i & IB::Clicked) != 0;
    const int32_t grow = scaled(ctx, 2);
    kui::draw_text_aligned(ctx, 0, {r.x, r.y - grow, r.w, r.h + 2 * grow}, tab, o == c ? "expand_cell" : "minimize_cell",
                           st.color(lit ? Color_Id::Text : Color_Id::Text_Dim), kui::Font_Id::Font_Bold, 0);
    ctx->last_id = id;
    ctx->last_rect = r;
    reset_rows(ctx);
    kui::set_state(ctx, id, kui::Basic(o != c));
    return force_open ? stored : (o != c);
}

// ---- The list --------------------------------------------------------------------------

std::vector<std::string> parameters_node(kui::Context* ctx, Parameters_Context* params, graph::Node* node) {
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(node->id)));
    // The list lays out its rows in the caller's next rectangle.
    kui::push_layout(ctx, kui::layout_next(ctx), {0, 0});
    const kui::Id state_id = kui::get_id(ctx, "#node_parameters");
    Node_Parameters_State* state = kui::get_state_object_by_id<Node_Parameters_State>(ctx, state_id).first;

    Show_Parameter_Request request;
    if (params->show_request) {
        request = *params->show_request;
        params->show_request->tab.clear();
        params->show_request->scroll_to_parameter = false;
    }
    const kui::Style& st = ctx->style;
    kui::push_color(ctx, Color_Id::Dynamic_Accent, kui_graph_graph::node_color(ctx, params->node_kinds, node));

    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Content_Padding_X), Unit(Size_Id::Padding_Y));
    node_title_row(ctx, params, node, "");
    const std::vector<std::string> tabs = node_tabs(node);
    int64_t requested = -1;
    if (!request.tab.empty())
        for (size_t t = 0; t < tabs.size(); t++)
            if (tabs[t] == request.tab) requested = int64_t(t);
    int64_t jump = -1;
    if (!tabs.empty()) {
        std::vector<std::string_view> names(tabs.begin(), tabs.end());
        std::vector<kui::Tab_Bar_Item> decorations(tabs.size());
        for (size_t t = 0; t < tabs.size(); t++) {
            for (const std::string& e : node_entries(node, tabs[t])) {
                const int64_t pid = entry_parameter_id(node, e);
                if (pid >= 0 && graph::get_parameter_override(node, pid) == graph::Parameter_Override::Automation) {
                    decorations[t].icon = "keyframe_tiny";
                    break;
                }
            }
            decorations[t].tooltip = tab_description(node, tabs[t]);
        }
        kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
        uint16_t pressed = 0;
        const int64_t chosen = kui::tab_bar(ctx, "#node_tabs", names, decorations, state->current_tab, &pressed);
        kui::pop_size(ctx);
        jump = pressed ? chosen : requested;
    }
    kui::pop_layout(ctx);

    kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background2));
    const Rect panel_rect = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, panel_rect);
    kui::push_size(ctx, Size_Id::Content_Padding_Y, tabs.empty() ? Unit(-st.size(Size_Id::Content_Padding_Y)) : Unit(0));
    kui::begin_panel(ctx, "#parameters", 0);
    kui::pop_size(ctx);
    kui::pop_color(ctx);
    kui::Panel* panel = kui::current_panel(ctx);
    const int32_t panel_top = panel_rect.y, panel_height = panel_rect.h;
    reset_rows(ctx);

    std::vector<std::string> sections = tabs;
    if (sections.empty()) sections.emplace_back();
    const int64_t count = int64_t(sections.size());
    state->current_tab = count - 1;
    int32_t last_header_top = 0, last_header_height = 0;
    bool scroll_set = false;
    int32_t scroll_target = 0;
    int64_t drawn = 0;
    const int32_t spacing_y = st.size(Size_Id::Spacing_Y);

    for (int64_t i = 0; i < count; i++) {
        kui::push_id_raw(ctx, kui::get_id_int(ctx, i));
        const std::string& name = sections[size_t(i)];
        bool open = true;
        if (!name.empty()) {
            const double w = i == state->jump_tab ? std::min(2 * (ctx->current_time - state->jump_time), 1.0) : 1.0;
            const double l = std::pow(0.7 * (1 - w) + w, 0.4);
            kui::push_color(ctx, Color_Id::Background3, blend(st.color(Color_Id::Background3), st.color(Color_Id::Accent), l));
            kui::push_color(ctx, Color_Id::Text_Dim, blend(st.color(Color_Id::Text_Dim), st.color(Color_Id::Text), w));
            open = tab_section_header(ctx, name, i == jump);
            const std::string_view description = tab_description(node, name);
            if (!description.empty()) {
                ctx->last_rect.w = std::min(ctx->last_rect.w, scaled(ctx, 200));
                kui::tooltip(ctx, description, "", false, false);
            }
            kui::pop_color(ctx);
            kui::pop_color(ctx);
            last_header_top = ctx->last_rect.y;
            last_header_height = ctx->last_rect.h;
        }
        if (state->current_tab == count - 1 && ctx->last_rect.y - spacing_y > panel_top) state->current_tab = i - 1;
        if (i == jump) {
            scroll_set = true;
            scroll_target = ctx->last_rect.y + panel->scroll[1] - panel_top;
        }
        if (open) {
            for (const std::string& entry : node_entries(node, name)) {
                const int64_t pid = entry_parameter_id(node, entry);
                const int32_t queued = ctx->layout_stack.back().rect_buf_len;
                if (pid >= 0) {
                    const Rect first = kui::layout_next(ctx);
                    kui::layout_push_rect(ctx, first);
                    if (pid == request.parameter_id) {
                        if (request.scroll_to_parameter) {
                            scroll_set = true;
                            scroll_target = panel->scroll[1] + first.y - spacing_y - panel_top;
                        }
                        kui_renderer::Color accent = st.color(Color_Id::Accent);
                        accent.a = uint8_t(accent.a * show_highlight_fade(ctx->current_time, request.time));
                        const int32_t g = scaled(ctx, 4);
                        if (accent.a > 0)
                            kui::draw_rect_shimmer(ctx, {first.x - g, first.y - g, first.w + 2 * g, first.h + 2 * g},
                                                   accent, 5);
                    }
                }
                if (starts_with(entry, "#")) {
                    if (params->tag_procedure) params->tag_procedure(ctx, params, node, entry, params->tag_data);
                    // A tag that drew nothing leaves its reserved row unused.
                    kui::Layout& l = ctx->layout_stack.back();
                    l.rect_buf_len = std::min(l.rect_buf_len, queued);
                    reset_rows(ctx);
                    drawn++;
                } else if (pid >= 0) {
                    param_row(ctx, params, node, pid, {}, 0);
                    drawn++;
                }
            }
        }
        kui::pop_id(ctx);
    }

    const int32_t filler = last_header_top + panel_height + spacing_y / 2 - last_header_height -
                           (ctx->last_rect.y);
    if (filler > 0) {
        kui::layout_row(ctx, {Unit(0)}, {Unit(-filler)}, true);
        kui::layout_next(ctx);
    }
    if (scroll_set) panel->scroll[1] = panel->scroll_target[1] = scroll_target;
    if (drawn == 0 && tabs.empty()) {
        const Rect* clip = kui::current_clip(ctx);
        const Rect area = clip ? *clip : panel_rect;
        kui::draw_rect(ctx, area, st.color(Color_Id::Background2));
        kui::draw_text_in_rect(ctx, area, "This node has no parameters.", st.color(Color_Id::Text_Dim),
                               kui::Font_Id::Font, WF::Align_Center);
    }
    kui::end_panel(ctx, 0);
    panel->content_size[1] += spacing_y;

    std::vector<std::string> result = node_entries(node, sections[size_t(std::max<int64_t>(state->current_tab, 0))]);
    if (jump != -1) {
        state->current_tab = state->jump_tab = jump;
        state->jump_time = ctx->current_time;
    }
    kui::pop_layout(ctx);
    kui::pop_color(ctx);
    kui::pop_id(ctx);
    return result;
}


// ---- Search and timeline-only views -------------------------------------------------------

void parameters_filtered_node(kui::Context* ctx, Parameters_Context* params, graph::Node* node, bool timeline_only) {
    const kui::Style& st = ctx->style;
    const std::string_view search = params->search_text ? std::string_view(*params->search_text) : std::string_view{};
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::push_color(ctx, Color_Id::Dynamic_Accent, kui_graph_graph::node_color(ctx, params->node_kinds, node));
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Content_Padding_X), Unit(Size_Id::Padding_Y));
    node_title_row(ctx, params, node, timeline_only ? "(Timeline Parameters)" : "");
    kui::pop_layout(ctx);
    const std::vector<std::string> tabs = node_tabs(node);

    kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background3));
    const bool padded = !timeline_only && tabs.empty();
    // As many units as the style's padding is pixels.
    kui::push_size(ctx, Size_Id::Content_Padding_Y, padded ? Unit(st.size(Size_Id::Content_Padding_Y)) : Unit(0));
    kui::begin_panel(ctx, "#parameters", 0);
    kui::pop_size(ctx);
    kui::pop_color(ctx);
    reset_rows(ctx);

    bool drawn = false;
    const auto section = [&](std::string_view tab, bool with_header) {
        bool header_drawn = false;
        const auto before_first = [&] {
            if (header_drawn) return;
            header_drawn = true;
            if (with_header) {
                kui::tab_button_with_tooltip(ctx, tab, "", tab_description(node, tab), WF::Display_Only);
            } else if (timeline_only && !drawn) {
                kui::layout_next(ctx);
            }
        };
        if (timeline_only) {
            for (const std::string& entry : get_valid_parameters(node, tab)) {
                const kui::Search_Match_Result m =
                    kui::search_match(parameter_label_by_key(node, entry), search, base::heap_allocator());
                if (!m.matched) continue;
                before_first();
                parameter_row_by_key(ctx, params, node, entry, m.ranges);
                drawn = true;
            }
        } else {
            for (int64_t id : get_params(node, tab)) {
                const kui::Search_Match_Result m =
                    kui::search_match(graph::get_parameter_label(node, id), search, base::heap_allocator());
                if (!m.matched) continue;
                before_first();
                param_row(ctx, params, node, id, m.ranges, 0);
                drawn = true;
            }
        }
    };
    if (tabs.empty()) {
        section("", false);
    } else {
        for (size_t i = 0; i < tabs.size(); i++) {
            kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
            section(tabs[i], true);
            kui::pop_id(ctx);
        }
    }
    if (drawn || !timeline_only) {
        if (drawn) kui::layout_next(ctx);
        if (!drawn) no_search_results(ctx, params);
    } else if (!search.empty()) {
        no_search_results(ctx, params);
    } else {
        empty_panel_message(ctx, "empty_keyframes",
                            "This is a quick access list of the parameters on this node controlled by the timeline. "
                            "This node currently has no parameters controlled by the timeline.");
    }
    kui::end_panel(ctx, 0);
    kui::pop_color(ctx);
    kui::pop_layout(ctx);
}

}  // namespace kui_graph_parameters
