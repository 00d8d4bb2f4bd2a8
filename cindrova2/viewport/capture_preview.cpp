#include "cindrova2/viewport/capture_preview.h"

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/reflect.h"
#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/viewport/camera_gizmo.h"
#include "cindrova2/viewport/simulation_stats.h"
#include "cindrova2/viewport/viewport.h"
#include "graph/graph.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "cindrova2/viewport/viewport_menu.h"
#include "kui/draw.h"
#include "kui/icons.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/search.h"
#include "kui/section.h"
#include "kui/style.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;

namespace {

using kui::Color_Id;
using kui::Unit;
namespace WF = kui::Widget_Flag;
namespace IB = kui::Interaction_Bit;

constexpr int CAPTURE_TYPES = 27;

std::string_view state_icon(bool on) { return on ? "check_button" : "blank"; }

// A button that flips the flag, in the selected colour while it is on.
void flag_button(kui::Context* ctx, std::string_view label, std::string_view icon, bool* flag, Color_Id off,
                 std::string_view tooltip) {
    kui::push_color(ctx, Color_Id::Widget, ctx->style.color(*flag ? Color_Id::Widget_Selected : off));
    if (kui::button(ctx, label, icon, WF::Align_Center) & IB::Pressed) *flag = !*flag;
    kui::pop_color(ctx);
    kui::tooltip(ctx, tooltip, "", false, false);
}

kui_renderer::Color half_alpha(kui_renderer::Color c) {
    c.a = uint8_t(c.a / 2);
    return c;
}

// The eight handles: name, outward direction (y up), the pointer's shape.
struct Crop_Handle {
    std::string_view id;
    int32_t dx, dy;
    kui::Mouse_Cursor cursor;
};
constexpr Crop_Handle crop_handles[] = {
    {"#left", -1, 0, kui::Mouse_Cursor::Horizontal_Resize},   {"#top", 0, 1, kui::Mouse_Cursor::Vertical_Resize},
    {"#bottom", 0, -1, kui::Mouse_Cursor::Vertical_Resize},   {"#right", 1, 0, kui::Mouse_Cursor::Horizontal_Resize},
    {"#top_left", -1, 1, kui::Mouse_Cursor::Nwse_Resize},     {"#top_right", 1, 1, kui::Mouse_Cursor::Nesw_Resize},
    {"#bottom_right", 1, -1, kui::Mouse_Cursor::Nwse_Resize}, {"#bottom_left", -1, -1, kui::Mouse_Cursor::Nesw_Resize},
};

// One crop handle on the frame: a bar (an edge) or a corner, dragged outward
// to enlarge the resolution and inward to reduce it.
void crop_handle(kui::Context* ctx, const Crop_Handle& h, const kui::Rect& frame, nodes::Node_Camera* camera) {
    const double scale = ctx->style.scale > 0 ? ctx->style.scale : 1.0;
    const int32_t thick = std::max<int32_t>(1, int32_t(std::lround(2 * scale)));
    const int32_t len = std::min<int32_t>(int32_t(std::lround(18 * scale)), std::min(frame.w, frame.h) / 3);
    const int32_t cx = frame.x + frame.w / 2, cy = frame.y + frame.h / 2;
    // The handle's anchor on the frame (screen y points down).
    const int32_t ax = h.dx < 0 ? frame.x : h.dx > 0 ? frame.x + frame.w : cx;
    const int32_t ay = h.dy > 0 ? frame.y : h.dy < 0 ? frame.y + frame.h : cy;
    std::vector<kui::Rect> bars;
    if (h.dx != 0)
        bars.push_back({h.dx < 0 ? ax - thick : ax, h.dy == 0 ? ay - len / 2 : (h.dy > 0 ? ay : ay - len), thick, len});
    if (h.dy != 0)
        bars.push_back({h.dx == 0 ? ax - len / 2 : (h.dx < 0 ? ax : ax - len), h.dy > 0 ? ay - thick : ay, len, thick});
    kui::Rect hit{ax - len / 2, ay - len / 2, len, len};
    if (h.dx == 0) hit = {ax - len / 2, ay - 3 * thick, len, 6 * thick};
    if (h.dy == 0) hit = {ax - 3 * thick, ay - len / 2, 6 * thick, len};
    const kui::Id id = kui::get_id(ctx, h.id);
    const kui::Interaction in = kui::widget_interaction(ctx, id, hit, WF::Clickable);
    const kui::Style& st = ctx->style;
    const bool live = ctx->hover_id == id || ctx->active_id == id;
    for (const kui::Rect& b : bars) {
        kui::draw_rect(ctx, {b.x - 1, b.y - 1, b.w + 2, b.h + 2}, st.color(Color_Id::Divider));
        kui::draw_rect(ctx, b, st.color(live ? Color_Id::Accent : Color_Id::Text));
    }
    if (live) ctx->io.mouse_cursor = h.cursor;
    if (!camera) return;
    Crop_State& s = *app().viewport.crop;
    if (in & IB::Activated) s = {id, {}};
    if (s.handle != id) return;
    const std::array<double, 2> resolution{double(camera->display_resolution[0]),
                                           double(camera->display_resolution[1])};
    const std::array<int32_t, 2> frame_size{frame.w, frame.h};
    if (ctx->active_id == id && (ctx->io.mouse_down & kui::bit(kui::Mouse_Button::Left))) {
        s.drag.state[0] += h.dx * double(ctx->io.mouse_delta[0]);
        s.drag.state[1] += h.dy * double(-ctx->io.mouse_delta[1]);
    }
    const bool ended = (in & IB::Deactivated) || ctx->active_id != id;
    if (!camera->scale_to_fit || ended) {
        const std::array<double, 2> change = crop_resolution_change(&s.drag, resolution, frame_size);
        if (change[0] != 0 || change[1] != 0) crop_apply(camera, change);
        s.drag = {};
    }
    if (ended) s = {};
}

// The dashed frame, the handles, the centre cross and the thirds.
void crop_overlay(kui::Context* ctx, const kui::Rect& image, nodes::Node_Camera* camera) {
    const kui::Style& st = ctx->style;
    const double scale = st.scale > 0 ? st.scale : 1.0;
    const int32_t line = std::max<int32_t>(1, int32_t(std::lround(scale)));
    const kui_renderer::Color frame = half_alpha(st.color(Color_Id::Divider));
    const kui::Point corners[] = {{image.x, image.y},
                                  {image.x + image.w, image.y},
                                  {image.x + image.w, image.y + image.h},
                                  {image.x, image.y + image.h}};
    for (int i = 0; i < 4; i++) kui::draw_dashed_line(ctx, corners[i], corners[(i + 1) % 4], frame, 2 * line, 2 * line);
    for (int k = 1; k <= 2; k++) {
        kui::draw_rect(ctx, {image.x + image.w * k / 3, image.y, line, image.h}, frame);
        kui::draw_rect(ctx, {image.x, image.y + image.h * k / 3, image.w, line}, frame);
    }
    const int32_t len = std::min<int32_t>(int32_t(std::lround(18 * scale)), std::min(image.w, image.h));
    const int32_t th = std::max<int32_t>(1, int32_t(std::lround(2 * scale)));
    const kui_renderer::Color cross{141, 152, 155, 153};
    const int32_t cx = image.x + image.w / 2, cy = image.y + image.h / 2;
    kui::draw_rect(ctx, {cx - len / 2, cy - th / 2, len, th}, cross);
    kui::draw_rect(ctx, {cx - th / 2, cy - len / 2, th, len}, cross);
    for (const Crop_Handle& h : crop_handles) crop_handle(ctx, h, image, camera);
}

// The room a row's editor needs: a dropdown its longest choice beside the
// arrow, a checkbox its "Enabled", a slider the column's 90 units.
int32_t editor_needs(kui::Context* ctx, graph::Node* node, std::string_view key) {
    const kui::Style& st = ctx->style;
    const int32_t least = kui::unit_to_pixels(ctx, Unit(90));
    const auto found = node->info->parameter_name_map.find(key);
    if (found == node->info->parameter_name_map.end()) return least;
    const graph::i64 id = found->second;
    kui_renderer::Font* font = st.font(kui::Font_Id::Font);
    const base::Type_Id storage = graph::get_parameter_storage_type(graph::get_parameter_value_type(node, id));
    if (storage == base::type_of<bool>()) return std::max(least, -checkbox_cell(ctx, "Enabled").pixels);
    if (!graph::parameter_is_enum(node, id)) return least;
    int32_t widest = 0;
    for (const std::string& name : graph::get_parameter_enum_strings(node, id))
        widest = std::max(widest, kui::text_width(name, font));
    return std::max(least, widest + 2 * st.size(kui::Size_Id::Padding_X) + st.size(kui::Size_Id::Height) + 1);
}

// The room a row's label needs whole, its divider starting after it.
int32_t label_needs(kui::Context* ctx, graph::Node* node, std::string_view key) {
    const kui::Style& st = ctx->style;
    const auto found = node->info->parameter_name_map.find(key);
    const std::string_view label =
        found == node->info->parameter_name_map.end() ? key : graph::get_parameter_label(node, found->second);
    kui_renderer::Font* font = st.font(kui::Font_Id::Font);
    return kui::text_width(label, font) + 2 * st.size(kui::Size_Id::Padding_X) + kui::text_width(" ", font);
}

// One row of the render settings: the label with its divider, then the
// editor by the parameter's storage type in a cell `editor_w` wide. A
// label that does not fit beside the editor takes a line of its own above it.
void parameter_row(kui::Context* ctx, graph::Node* node, std::string_view key, int32_t editor_w) {
    const auto found = node->info->parameter_name_map.find(key);
    const kui::Style& st = ctx->style;
    const int32_t row_w = ctx->layout_stack.back().body.w;
    const bool own_line = label_needs(ctx, node, key) > row_w - editor_w;
    const auto label = [&](std::string_view text) {
        kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Dim));
        kui::label_with_divider(ctx, text, {});
        kui::pop_color(ctx);
    };
    if (own_line) {
        kui::layout_row(ctx, {Unit(0)}, {Unit(20)}, true);
        label(found == node->info->parameter_name_map.end() ? key : graph::get_parameter_label(node, found->second));
        kui::layout_row(ctx, {Unit(0), Unit(-editor_w)}, {Unit(20)}, true);
        kui::layout_next(ctx);
    } else {
        kui::layout_row(ctx, {Unit(0), Unit(-editor_w)}, {Unit(20)}, true);
    }
    if (found == node->info->parameter_name_map.end()) {
        if (!own_line) label(key);
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "???", st.color(Color_Id::Text), kui::Font_Id::Font, 0);
        return;
    }
    const graph::i64 id = found->second;
    if (!own_line) label(graph::get_parameter_label(node, id));
    void* value = graph::get_parameter_pointer(node, id);
    kui::push_id_ptr(ctx, value);
    const base::Type_Id storage = graph::get_parameter_storage_type(graph::get_parameter_value_type(node, id));
    if (storage == base::type_of<bool>()) {
        kui::checkbox(ctx, "Enabled", static_cast<bool*>(value), "", {}, 0);
    } else if (graph::parameter_is_enum(node, id)) {
        const std::vector<std::string> names = graph::get_parameter_enum_strings(node, id);
        std::vector<std::string_view> views(names.begin(), names.end());
        int index = int(graph::get_parameter_as_i64(node, id));
        if (kui::dropdown(ctx, "#value", &index, views, Unit(), WF::Clickable) & kui::Dropdown_Bit::Changed)
            graph::set_parameter_integer(node, id, index);
    } else if (storage == base::type_of<double>()) {
        const std::array<double, 2> b = graph::get_parameter_bounds(node, id);
        const graph::Parameter_Info* info = graph::get_parameter_info(node, id);
        const double exponent = info && info->exponent > 0 ? info->exponent : 1.0;
        kui::slider(ctx, "#number", static_cast<double*>(value), b[0], b[1], exponent,
                    kui_string_conversion::runtime_format_converter("%f", info ? info->unit : std::string_view{}), 0);
    } else {
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "???", st.color(Color_Id::Text), kui::Font_Id::Font, 0);
    }
    kui::pop_id(ctx);
}

void render_settings_panel(kui::Context* ctx, const kui::Rect& column, graph::Node* node) {
    // A panel of its own: it scrolls when the rows outgrow the column.
    auto* r = graph::node_data<nodes::Node_Render>(node);
    kui::layout_push_rect(ctx, column);
    kui::push_size(ctx, kui::Size_Id::Content_Padding_X, Unit(-4));
    kui::push_size(ctx, kui::Size_Id::Content_Padding_Y, Unit(-4));
    kui::push_color(ctx, Color_Id::Background, ctx->style.color(Color_Id::Background2));
    kui::begin_panel(ctx, "#render_settings", WF::Square_Corners);
    kui::pop_color(ctx);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    static constexpr std::string_view common[] = {"render.common.blend_mode",
                                                  "render.common.emissive_alpha_mode",
                                                  "render.common.invert_render_alpha",
                                                  "render.common.shapes_rendering",
                                                  "render.common.shapes_masking",
                                                  "render.common.invert_shapes_alpha",
                                                  "render.common.volume_occludes_particles",
                                                  "render.common.particles_occlude_volume",
                                                  "render.common.render_volume",
                                                  "render.common.render_particles"};
    std::vector<std::string> keys;
    for (std::string_view key : common) {
        if (key == "render.common.emissive_alpha_mode" && r->render.common.blend_mode != cs::Blend_Mode::Straight_Alpha)
            continue;
        keys.emplace_back(key);
    }
    for (const std::string& key : nodes::node_render_render_parameter_names(r, r->preview_capture_type, false))
        keys.push_back(key);
    // Each editor as wide as it needs (a dropdown's longest choice whole),
    // never below 90 units nor wider than the panel; the editors end at the
    // panel's right edge.
    const int32_t inner = ctx->layout_stack.back().body.w;
    for (const std::string& key : keys) parameter_row(ctx, node, key, std::min(editor_needs(ctx, node, key), inner));
    kui::end_panel(ctx, WF::Square_Corners);
}

// The empty view: the box with the heading and the lines still to do.
void empty_view(kui::Context* ctx, const kui::Rect& area, std::string_view heading,
                const std::vector<std::string_view>& lines) {
    kui::Rect at = empty_view_box(ctx, area, "empty_capture_view");
    const int32_t h = empty_view_text(ctx, at, heading, ctx->style.color(Color_Id::Text_Dim), true);
    at.y += h;
    for (std::string_view l : lines) at.y += empty_view_item(ctx, at, "attention_color", l);
}

void render_node_picker(kui::Context* ctx, Project* p, const std::vector<graph::Node*>& renders, graph::Node* chosen,
                        bool arrow) {
    const std::string shown = chosen ? capture_preview_render_label(renders, chosen) : std::string("---");
    if (kui::dropdown_button(ctx, shown + "###render_node_picker", "", arrow, 0) & IB::Pressed)
        kui::toggle_popup(ctx, "#render_nodes");
    if (!kui::begin_popup(ctx, "#render_nodes", Unit(160))) return;
    for (graph::Node* n : renders) {
        kui::push_id_ptr(ctx, n);
        kui::push_color(ctx, Color_Id::Widget, ctx->style.color(n == chosen ? Color_Id::Selected : Color_Id::Widget));
        if (kui::button(ctx, capture_preview_render_label(renders, n) + "###render_node", "", 0) & IB::Pressed) {
            p->current_render_node_id = n->id;
            kui::toggle_popup(ctx, "#render_nodes");
        }
        kui::pop_color(ctx);
        kui::pop_id(ctx);
    }
    kui::end_popup(ctx);
}

void capture_type_picker(kui::Context* ctx, nodes::Node_Render* r, bool arrow) {
    const std::string_view shown = nodes::capture_type_display_name(r->preview_capture_type);
    if (kui::dropdown_button(ctx, std::string(shown) + "###capture_type_picker", "", arrow, 0) & IB::Pressed)
        kui::toggle_popup(ctx, "#capture_types_dropdown");
    // 180 units, or as wide as the longest name needs beside its mark and the
    // scroll bar ("Emissive + Scattering Shapes").
    const kui::Style& st = ctx->style;
    int32_t list_w = kui::unit_to_pixels(ctx, Unit(180));
    for (int i = 0; i < CAPTURE_TYPES; i++)
        list_w = std::max(list_w, kui::text_width(nodes::capture_type_display_name(cs::Capture_Type(i)),
                                                  st.font(kui::Font_Id::Font_Bold)) +
                                      2 * st.size(kui::Size_Id::Padding_X) + st.size(kui::Size_Id::Height) +
                                      st.size(kui::Size_Id::Scrollbar_Size) + 1);
    if (!kui::begin_popup(ctx, "#capture_types_dropdown", Unit(-list_w))) return;
    std::string& search = app().viewport.capture_type_search;
    kui::textbox(ctx, &search, "Search", 0);
    if (search.empty()) {
        for (int i = 0; i < CAPTURE_TYPES; i++) {
            const cs::Capture_Type t = cs::Capture_Type(i);
            kui::push_id_label(ctx, std::to_string(i));
            kui::push_color(ctx, Color_Id::Widget,
                            ctx->style.color(t == r->preview_capture_type ? Color_Id::Selected : Color_Id::Widget));
            if (kui::button_with_detail(ctx, std::string(nodes::capture_type_display_name(t)) + "###type", "",
                                        state_icon(capture_type_mapped(r, t)), 0) &
                IB::Pressed)
                r->preview_capture_type = t;
            kui::pop_color(ctx);
            kui::pop_id(ctx);
        }
        if (ctx->io.modifiers == 0) {
            if (ctx->io.key_pressed.has(kui::Key::Up))
                r->preview_capture_type = capture_type_step(r->preview_capture_type, -1);
            if (ctx->io.key_pressed.has(kui::Key::Down))
                r->preview_capture_type = capture_type_step(r->preview_capture_type, 1);
        }
    } else {
        std::vector<kui::Searchable_List_Item> items;
        for (int i = 0; i < CAPTURE_TYPES; i++)
            items.push_back(
                {nodes::capture_type_display_name(cs::Capture_Type(i)), "", reinterpret_cast<void*>(intptr_t(i))});
        kui::Searchable_List_Item chosen;
        if (kui::searchable_list_window_body(ctx, "#capture_type_search", items, false, &search, &chosen)) {
            r->preview_capture_type = cs::Capture_Type(int(reinterpret_cast<intptr_t>(chosen.data)));
            search.clear();
            kui::toggle_popup(ctx, "#capture_types_dropdown");
        }
    }
    kui::end_popup(ctx);
}

void menu_bar(kui::Context* ctx, const kui::Rect& header, Project* p, const std::vector<graph::Node*>& renders,
              graph::Node* render, nodes::Node_Camera* camera) {
    Preference_Store& prefs = *app().config.store;
    kui::layout_push_rect(ctx, header);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(2));
    kui::push_size(ctx, kui::Size_Id::Spacing_X, Unit(0));
    nodes::Node_Render* r = render ? graph::node_data<nodes::Node_Render>(render) : nullptr;
    const bool unmapped = r && !capture_type_mapped(r, r->preview_capture_type);
    // The View menu lays out its own cell; the rest follow on its line.
    kui::labeled_dropdown_popup(ctx, "View", "#View", "viewport_view_menu");
    if (kui::begin_popup(ctx, "#View", Unit(120))) {
        if (kui::button_with_detail(ctx, "Stats", "", state_icon(prefs.viewport_flags[1]), 0) & IB::Pressed)
            prefs.viewport_flags[1] = !prefs.viewport_flags[1];
        kui::end_popup(ctx);
    }
    const kui::Style& st = ctx->style;
    const auto text_needs = [&](std::string_view text) {
        return int64_t(kui::text_width(text, st.font(kui::Font_Id::Font))) + 2 * st.size(kui::Size_Id::Padding_X) + 1;
    };
    // What the pickers' names need whole (no arrows) beside the attention
    // button. Where the line has less room for them (a quarter of a
    // 1024-pixel window), the check box drops its label (its tooltip tells
    // what it does), then a render node picker with nothing else to choose
    // is left out, so that the pass shown reads whole.
    const kui::Layout& line = ctx->layout_stack.back();
    const int64_t line_left = int64_t(line.body.w) - line.position[0];
    const int64_t toggle = kui::unit_to_pixels(ctx, Unit(24));
    const int64_t stepper = camera && !camera->scale_to_fit ? kui::unit_to_pixels(ctx, Unit(95)) : 0;
    const int64_t button = unmapped ? kui::unit_to_pixels(ctx, Unit(24)) : 0;
    const int64_t node_text = render ? text_needs(capture_preview_render_label(renders, render)) : 0;
    const int64_t pass_text = r ? text_needs(nodes::capture_type_display_name(r->preview_capture_type)) : 0;
    const auto pickers_fit = [&](int64_t check, bool node_picker) {
        return line_left - toggle - check - stepper - button >= (node_picker ? node_text : 0) + pass_text;
    };
    int64_t check = camera ? -checkbox_cell(ctx, "Scale to Fit").pixels : 0;
    bool check_label = camera != nullptr;
    if (render && camera && !pickers_fit(check, true)) {
        check = -checkbox_cell(ctx, "").pixels;
        check_label = false;
    }
    const bool node_picker = !render || renders.size() > 1 || pickers_fit(check, true);
    std::vector<Unit> widths{Unit(24)};
    if (camera) {
        widths.push_back(Unit(-int32_t(check)));
        if (!camera->scale_to_fit) widths.push_back(Unit(95));
    }
    if (render) widths.push_back(Unit(0));
    kui::layout_row(ctx, std::span<const Unit>(widths), {}, false);
    flag_button(ctx, "###toggle_render_settings",
                prefs.show_viewport_render_settings ? "viewport_settings_active" : "viewport_settings",
                &prefs.show_viewport_render_settings, Color_Id::Widget, "Toggles the render settings panel");
    if (camera) {
        kui::checkbox(ctx, check_label ? "Scale to Fit" : "###Scale to Fit", &camera->scale_to_fit, "", {}, 0);
        kui::tooltip(ctx, "Scales up the preview to fit the available space", "", false, false);
        if (!camera->scale_to_fit) {
            if (!(camera->display_scale_multiplier > 0)) camera->display_scale_multiplier = 100;
            kui::scaling_factor_stepper(ctx, "##display_scale_multiplier", &camera->display_scale_multiplier, 0.001,
                                        500);
        }
    }
    if (render) {
        // The rest of the line for the pickers: the render node's as wide as
        // its name needs (half the room at most), the render pass's the rest,
        // then the attention button (queued last first: the queue is taken
        // from its end). Where the two names and their arrows need more room
        // than the line has (a long pass name beside the attention button in
        // a quarter of a 1280-pixel window), the pickers leave out their
        // arrows so that the names show whole; a click still opens them.
        const kui::Rect rest = kui::layout_next(ctx);
        const int32_t button_w = unmapped ? std::min(rest.w, int32_t(button)) : 0;
        const int64_t arrow_w = st.size(kui::Size_Id::Height);
        const int64_t shown_node_text = node_picker ? node_text : 0;
        const bool arrows = shown_node_text + pass_text + (node_picker ? 2 : 1) * arrow_w <= rest.w - button_w;
        const int32_t half =
            node_picker ? int32_t(std::min<int64_t>(node_text + (arrows ? arrow_w : 0), (rest.w - button_w) / 2)) : 0;
        if (unmapped) kui::layout_push_rect(ctx, {rest.x + rest.w - button_w, rest.y, button_w, rest.h});
        kui::layout_push_rect(ctx, {rest.x + half, rest.y, rest.w - button_w - half, rest.h});
        if (node_picker) kui::layout_push_rect(ctx, {rest.x, rest.y, half, rest.h});
        if (node_picker) render_node_picker(ctx, p, renders, render, arrows);
        capture_type_picker(ctx, r, arrows);
        if (unmapped) {
            if (kui::button(ctx, "###add", "attention_small", WF::Align_Center | WF::No_Background) & IB::Pressed)
                nodes::node_render_add_row(r, r->preview_capture_type, false);
            kui::tooltip(ctx,
                         "No mapping for this render pass exists on the node, as such it will not be exported. Click "
                         "here to add one",
                         "", false, false);
        }
    }
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
}

void take_commands(kui::Context* ctx, nodes::Node_Render* r, nodes::Node_Camera* camera) {
    if (kui::command_triggered(ctx, "render-preview-default-zoom") && camera) camera->display_scale_multiplier = 100;
    if (kui::command_triggered(ctx, "previous-capture-type") && r)
        r->preview_capture_type = capture_type_step(r->preview_capture_type, -1);
    if (kui::command_triggered(ctx, "next-capture-type") && r)
        r->preview_capture_type = capture_type_step(r->preview_capture_type, 1);
}

// The crop toggle at the image's top left, the statistics at its top right.
void floating_windows(kui::Context* ctx, const kui::Rect& area) {
    Preference_Store& prefs = *app().config.store;
    constexpr kui::Widget_Flags tool = WF::No_Background | WF::No_Title | WF::Auto_Size | WF::No_Content_Padding;
    const int32_t pad = kui::unit_to_pixels(ctx, Unit(kui::Size_Id::Content_Padding_X));
    const int32_t size = kui::unit_to_pixels(ctx, Unit(kui::Size_Id::Height));
    kui::Window* left = kui::get_window_by_id(ctx, kui::get_id(ctx, "##floating-left"), 0);
    left->rect = {area.x + pad, area.y + pad, 2 * size, size};
    if (kui::begin_window(ctx, "##floating-left", left->rect, tool & ~WF::Auto_Size)) {
        kui::push_layout(ctx, left->rect, {0, 0});
        kui::layout_push_rect(ctx, left->rect);
        flag_button(ctx, "###crop", "camera_crop", &prefs.capture_show_crop_handles, Color_Id::Viewport_Widget,
                    "Toggles the crop handles");
        kui::pop_layout(ctx);
        kui::end_window(ctx);
    }
    if (!prefs.viewport_flags[1]) return;
    const int32_t w = std::min(area.w / 2, kui::unit_to_pixels(ctx, Unit(210)));
    kui::Window* right = kui::get_window_by_id(ctx, kui::get_id(ctx, "##floating-right"), 0);
    right->rect.x = area.x + area.w - w - pad;
    right->rect.y = area.y + pad;
    right->rect.w = w;
    kui::push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Viewport_Widget));
    if (kui::begin_window(ctx, "##floating-right", right->rect, tool)) {
        kui::push_layout(ctx, {right->rect.x, right->rect.y, w, 100000}, {0, 0});
        ui_simulation_stats(ctx);
        kui::pop_layout(ctx);
        kui::end_window(ctx);
    }
    kui::pop_color(ctx);
}

}  // namespace

cs::Capture_Type capture_type_step(cs::Capture_Type type, int step) {
    return cs::Capture_Type(((int(type) + step) % CAPTURE_TYPES + CAPTURE_TYPES) % CAPTURE_TYPES);
}

bool capture_type_mapped(const nodes::Node_Render* render, cs::Capture_Type type) {
    for (const auto& row : render->rows)
        if (row && row->src.type == type) return true;
    return false;
}

std::vector<graph::Node*> capture_preview_render_nodes(Project* project) {
    std::vector<graph::Node*> renders;
    if (project && project->graph) graph::collect_render_nodes(project->graph, &renders);
    return renders;
}

graph::Node* capture_preview_render_node(Project* project) {
    const std::vector<graph::Node*> renders = capture_preview_render_nodes(project);
    if (renders.empty()) return nullptr;
    for (graph::Node* n : renders)
        if (n->id == project->current_render_node_id) return n;
    return renders.back();
}

std::string capture_preview_render_label(const std::vector<graph::Node*>& renders, graph::Node* node) {
    if (!node->label.empty()) return node->label;
    for (size_t i = 0; i < renders.size(); i++)
        if (renders[i] == node) return base::format("Render %d", int(i + 1));
    return "Render";
}

kui::Rect capture_preview_image_rect(std::array<double, 2> resolution, double multiplier_percent, bool scale_to_fit,
                                     const kui::Rect& area) {
    const int64_t w = int64_t(std::trunc(resolution[0])), h = int64_t(std::trunc(resolution[1]));
    const double m = multiplier_percent > 0 ? multiplier_percent : 100;
    int64_t sw = int64_t(std::trunc(double(w) * m / 100)), sh = int64_t(std::trunc(double(h) * m / 100));
    if (scale_to_fit && sw > 0 && sh > 0) {
        if (double(area.w) / double(std::max(area.h, 1)) > double(w) / double(std::max<int64_t>(h, 1))) {
            const int64_t nh = area.h;
            sw = nh * sw / sh;
            sh = nh;
        } else {
            const int64_t nw = area.w;
            sh = nw * sh / sw;
            sw = nw;
        }
    }
    sw = std::clamp<int64_t>(sw, 0, 1 << 20);
    sh = std::clamp<int64_t>(sh, 0, 1 << 20);
    return {int32_t(area.x + (area.w - sw) / 2), int32_t(area.y + (area.h - sh) / 2), int32_t(sw), int32_t(sh)};
}

std::array<double, 2> crop_resolution_change(Crop_Drag* drag, std::array<double, 2> resolution,
                                             std::array<int32_t, 2> frame) {
    std::array<double, 2> change{};
    for (size_t i = 0; i < 2; i++) {
        if (frame[i] <= 0 || !(resolution[i] > 0)) {
            drag->state[i] = 0;
            continue;
        }
        change[i] = 2 * drag->state[i] * resolution[i] / frame[i];
        if (resolution[i] + change[i] < 8) {
            change[i] = std::min(0.0, 8 - resolution[i]);
            drag->state[i] = change[i] * frame[i] / (2 * resolution[i]);
        }
    }
    return change;
}

void crop_apply(nodes::Node_Camera* camera, std::array<double, 2> change) {
    const double old_w = camera->display_resolution[0];
    for (int i = 0; i < 2; i++)
        camera->display_resolution[i] = std::max(8.0, double(camera->display_resolution[i]) + change[size_t(i)]);
    const double before = std::round(old_w), after = std::round(double(camera->display_resolution[0]));
    if (!(before > 0)) return;
    const double ratio = after / before;
    if (camera->exposed.projection == cs::Camera_Projection::Perspective) {
        const double half = camera->exposed.field_of_view * M_PI / 360.0;
        camera->exposed.field_of_view = 2 * std::atan(ratio * std::tan(half)) * 180.0 / M_PI;
    } else {
        camera->exposed.orthographic_width *= ratio;
    }
    nodes::node_camera_update(&camera->node);
}

kui::Rect empty_view_box(kui::Context* ctx, const kui::Rect& area, std::string_view picture) {
    const kui::Style& st = ctx->style;
    kui::draw_rect(ctx, area, st.color(Color_Id::Background2));
    const double scale = st.scale > 0 ? st.scale : 1.0;
    const int32_t w = std::min(area.w, int32_t(490 * scale)), h = int32_t(130 * scale);
    const kui::Rect box{area.x + (area.w - w) / 2, area.y + std::max(0, (area.h - h) / 2), w, h};
    const kui::Icon icon = kui::get_icon(ctx, picture);
    const int32_t top = icon.id.empty() ? int32_t(48 * scale) : icon.size[1];
    kui::draw_icon(ctx, 0, {box.x, box.y, box.w, top}, picture, 0);
    const int32_t gap = st.size(kui::Size_Id::Spacing_Y);
    return {box.x, box.y + top + gap, box.w, std::max(0, box.h - top - gap)};
}

int32_t empty_view_text(kui::Context* ctx, const kui::Rect& at, std::string_view text, kui_renderer::Color color,
                        bool centred) {
    kui_renderer::Font* font = ctx->style.font(kui::Font_Id::Font);
    const int32_t line = std::max(1, font ? int32_t(std::trunc(font->character_height * ctx->style.line_height))
                                          : ctx->style.size(kui::Size_Id::Height));
    int32_t y = at.y;
    for (std::string_view l : kui::format_to_lines(text, font, at.w)) {
        while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
        kui::draw_text_in_rect(ctx, {at.x, y, at.w, line}, l, color, kui::Font_Id::Font,
                               centred ? WF::Align_Center : 0);
        y += line;
    }
    return y - at.y;
}

int32_t empty_view_item(kui::Context* ctx, const kui::Rect& at, std::string_view icon, std::string_view text) {
    const int32_t column = kui::unit_to_pixels(ctx, Unit(16)), gap = ctx->style.size(kui::Size_Id::Spacing_X);
    const kui::Rect beside{at.x + column + gap, at.y, std::max(0, at.w - column - gap), at.h};
    const int32_t h = empty_view_text(ctx, beside, text, ctx->style.color(Color_Id::Text_Dim), false);
    kui_renderer::Font* font = ctx->style.font(kui::Font_Id::Font);
    const int32_t line = font ? int32_t(std::trunc(font->character_height * ctx->style.line_height)) : h;
    kui::draw_icon(ctx, 0, {at.x, at.y, column, line}, icon, 0);
    return h;
}

void ui_capture_preview(kui::Context* ctx, const kui::Rect& header) {
    const korvane_profiler::Zone zone("UI: Preview", CINDROVA_HERE);
    const kui::Layout& l = ctx->layout_stack.back();
    kui::Rect cell = l.rect_buf_len > 0
                         ? kui::layout_next(ctx)
                         : kui::Rect{l.body.x, l.body.y + l.next_row, l.body.w, std::max(0, l.body.h - l.next_row)};
    Project* p = app().current;
    Preference_Store& prefs = *app().config.store;
    kui::Rect settings{};
    if (prefs.show_viewport_render_settings) {
        // The settings column starts 300 units wide; its divider can be dragged.
        const double column = kui::unit_to_pixels(ctx, Unit(300));
        const double preview = cell.w > 0 ? std::clamp(1.0 - column / double(cell.w), 0.05, 0.95) : 0.5;
        kui::layout_push_rect(ctx, cell);
        kui::splitter(ctx, "#render_settings_split", preview, false, nullptr, false);
        cell = kui::layout_next(ctx);
        settings = kui::layout_next(ctx);
    }
    kui::layout_push_rect(ctx, cell);
    if (ui_graph_setup_hints(ctx)) return;
    const std::vector<graph::Node*> renders = capture_preview_render_nodes(p);
    graph::Node* render = capture_preview_render_node(p);
    graph::Node* camera_node = render ? find_upstream_camera_node(render) : nullptr;
    const bool scene = render && graph::find_linked_node_of_type(render, graph::Direction::Upstream,
                                                                 base::type_of<nodes::Node_Scene>());
    auto* camera = camera_node ? graph::node_data<nodes::Node_Camera>(camera_node) : nullptr;
    auto* r = render ? graph::node_data<nodes::Node_Render>(render) : nullptr;
    menu_bar(ctx, header, p, renders, render, camera);
    const std::string_view heading = "To enabled the render please do the following on the node graph:";
    if (!render) {
        empty_view(ctx, cell, heading,
                   {"Create a \"Render\" node and attach a \"Camera\" and \"Scene\" to its inputs."});
        take_commands(ctx, r, camera);
        return;
    }
    if (!camera || !scene) {
        std::vector<std::string_view> lines;
        if (!camera) lines.push_back("Attach a \"Camera\" to the \"Render\" node.");
        if (!scene) lines.push_back("Attach a \"Scene\" to the \"Render\" node.");
        empty_view(ctx, cell, heading, lines);
        take_commands(ctx, r, camera);
        return;
    }
    kui::draw_rect(ctx, cell, ctx->style.color(Color_Id::Background2));
    const kui::Rect image =
        capture_preview_image_rect({double(camera->display_resolution[0]), double(camera->display_resolution[1])},
                                   camera->display_scale_multiplier, camera->scale_to_fit, cell);
    kui::push_clip_rect(ctx, cell, true, 0);
    capture_preview_view(ctx, cell, image);
    if (prefs.capture_show_crop_handles) crop_overlay(ctx, image, camera);
    floating_windows(ctx, cell);
    kui::pop_clip_rect(ctx);
    if (prefs.show_viewport_render_settings && settings.w > 0) render_settings_panel(ctx, settings, render);
    take_commands(ctx, r, camera);
}

}  // namespace cindrova2
