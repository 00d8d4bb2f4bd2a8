#include "cindrova2/viewport/viewport.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/viewport/capture_preview.h"

#include "cindrova2/viewport/camera_backplate.h"
#include "cindrova2/viewport/camera_controls.h"
#include "cindrova2/viewport/camera_gizmo.h"
#include "cindrova2/viewport/viewport_icons.h"
#include "cindrova2/viewport/viewport_menu.h"
#include "cindrova2/viewport/viewport_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory_resource>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/frame.h"
#include "cindrova2/viewport/manip_util.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/overlay/overlay_manipulate.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator_setup/simulator_setup_hints.h"
#include "cindrova2/viewport/viewport_render.h"
#include "base/allocator.h"
#include "graph/automation.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "base/math.h"
#include "kui/draw.h"
#include "kui/icons.h"
#include "kui/io.h"
#include "kui/labels.h"
#include "kui/number_field.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/layout.h"
#include "kui/panel_tree/panel_tree.h"
#include "kui/renderer/renderer.h"
#include "kui/section.h"
#include "kui/style.h"
#include "kui/tabs.h"
#include "cindrova2/viewport/export_preview.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using kui::Color_Id;

constexpr uint64_t VIEWPORT_PANEL = 3;
constexpr int64_t EXPORT_TAB = 2;
// The smallest orbit distance the mouse leaves; zooming stops there.
constexpr double MIN_DISTANCE = 0.05;
// Distance change per wheel notch.
constexpr double ZOOM_STEP = 1.1;

nodes::Node_Camera* viewed_camera(Project* p) {
    graph::Node* n = p ? get_viewport_camera(p) : nullptr;
    return n ? graph::node_data<nodes::Node_Camera>(n) : nullptr;
}

base::DVec3 pivot_of(const nodes::Node_Camera* c) {
    const double d = std::max(c->distance, MIN_DISTANCE);
    return {c->position[0] + c->forward[0] * d, c->position[1] + c->forward[1] * d, c->position[2] + c->forward[2] * d};
}

// Places the camera `distance` behind the pivot along its (new) forward vector.
void place_behind(nodes::Node_Camera* c, const base::DVec3& pivot) {
    nodes::node_camera_update(&c->node);
    const double d = std::max(c->distance, MIN_DISTANCE);
    for (size_t i = 0; i < 3; ++i) c->exposed.position[i] = pivot[i] - c->forward[i] * d;
    c->moved_by_input = true;
    nodes::node_camera_update(&c->node);
}

// The image of the viewport render target, only its rendered part.
void draw_viewport_image(kui::Context* ctx, const kui::Rect& view) {
    const Viewport_Render_State& v = *app().viewport.render_state;
    const cindrova_simulator::Context* sim = app().run.loop->simulator;
    kui_renderer::Renderer& r = ctx->renderer;
    if (!v.viewport_texture || !sim || !r.backend || !r.backend->texture_link) return;
    const kui_renderer::Texture_Ref ref = r.backend->texture_link(r.ctx, v.viewport_texture);
    if (!ref.ok) return;
    const std::array<double, 2> uv =
        viewport_uv_extent({sim->sim_ctx.output_size[0], sim->sim_ctx.output_size[1]}, {v.width, v.height});
    // The render target's first row is the image's bottom row.
    kui::draw_texture(ctx, view, ref.id, {0, uv[1]}, {uv[0], 0}, {255, 255, 255, 255});
}

// Half-transparent bars over the parts of the view outside a graph camera's
// display aspect.
void draw_letterbox(kui::Context* ctx, Project* p, const kui::Rect& view) {
    graph::Node* n = p ? get_viewport_camera(p) : nullptr;
    if (!n || n == p->default_camera) return;
    const nodes::Node_Camera* c = graph::node_data<nodes::Node_Camera>(n);
    const double aspect = std::max(double(c->display_resolution[0]), 1.0) / std::max(double(c->display_resolution[1]), 1.0);
    for (const kui::Rect& bar : letterbox_bars(view, aspect))
        if (bar.w > 0 && bar.h > 0) kui::draw_rect(ctx, bar, {0, 0, 0, 128});
}

// The outline of the view of the active Camera node.
void draw_selected_camera_frustum(kui::Context* ctx, Project* p, const kui::Rect& view) {
    if (!p || !p->graph) return;
    graph::Node* active = graph::find_node_by_id_recursive(p->graph, p->graph->active_node_id);
    if (!active || !graph::node_is_kind(active, "Node_Camera")) return;
    graph::Node* viewed = get_viewport_camera(p);
    if (!viewed || viewed == active) return;
    std::array<std::array<kui::Point, 2>, 8> lines;
    if (!camera_frustum_lines(graph::find_single_simulation_node(p->graph), graph::node_data<nodes::Node_Camera>(active),
                              viewed, view, &lines))
        return;
    kui::push_clip_rect(ctx, view, true, 0);
    const kui_renderer::Color color = ctx->style.color(Color_Id::Node_Camera);
    for (const auto& l : lines) kui::draw_line(ctx, l[0], l[1], color);
    kui::pop_clip_rect(ctx);
}

// Keys the parameters of the node the parameter map names, where they have an
// automation, at the project's time.
void key_parameters(graph::Node* n, std::initializer_list<std::string_view> keys, double time) {
    if (!n || !n->info) return;
    for (std::string_view key : keys) {
        const auto it = n->info->parameter_name_map.find(key);
        if (it == n->info->parameter_name_map.end()) continue;
        if (n->parameter_automation.count(it->second)) graph::add_automation_keys_at_time(n, it->second, time);
    }
}

// After a manipulator or camera drag in the active viewport, while the
// timeline asks for keys (recording, or auto-key while not playing): the
// dragged parameters of the mode for a manipulator, else the camera's four.
void key_after_drag(kui::Context* ctx, kui::Id id, Project* p, bool camera_moved) {
    if (!p || !p->graph) return;
    const bool wheel = ctx->hover_id == id && ctx->io.scroll_steps[1] != 0;
    if (ctx->active_id != id && !wheel) return;
    if (!(p->recording || (app().config.store->timeline_autokey && !p->playing))) return;
    const overlay::Context& o = overlay::context();
    const bool manipulated = std::any_of(o.manips.begin(), o.manips.end(), [](const overlay::Manip& r) { return r.active; }) ||
                             std::any_of(o.specific_manips.begin(), o.specific_manips.end(),
                                         [](const overlay::Manip& r) { return r.active; });
    if (manipulated) {
        graph::Node* active = graph::find_node_by_id_recursive(p->graph, p->graph->active_node_id);
        switch (o.manip_mode) {
        case overlay::Manip_Mode::Move: key_parameters(active, {"position"}, p->time); break;
        case overlay::Manip_Mode::Rotate: key_parameters(active, {"rotation"}, p->time); break;
        case overlay::Manip_Mode::Scale: key_parameters(active, {"width", "height", "radius"}, p->time); break;
        case overlay::Manip_Mode::Hidden: break;
        }
    } else if (camera_moved) {
        graph::Node* camera = get_viewport_camera(p);
        if (!camera) return;
        if (camera->vtable && camera->vtable->update) camera->vtable->update(camera);
        key_parameters(camera, {"exposed.position", "exposed.yaw", "exposed.pitch", "exposed.roll"}, p->time);
    }
}

// The corner areas the overlay texts of a frame take (up to 16 a frame); false
// when the frame has none left.
bool reserve_label_area(kui::Context* ctx, const kui::Rect& area) {
    static int64_t frame = -1;
    static std::array<kui::Rect, 16> areas;
    static size_t count = 0;
    if (frame != ctx->current_frame) frame = ctx->current_frame, count = 0;
    if (count == areas.size()) return false;
    areas[count++] = area;
    return true;
}

void camera_locked_notice(kui::Context* ctx, const kui::Rect& view) {
    const double scale = ctx->style.scale;
    const kui::Rect area{view.x, view.y, int32_t(105 * scale), int32_t(30 * scale)};
    if (!reserve_label_area(ctx, area)) return;
    kui::draw_text_in_rect(ctx, area, "Camera Locked", ctx->style.color(Color_Id::Text), kui::Font_Id::Font,
                           kui::Widget_Flag::Align_Center);
}

// The recording outline, its opacity pulsing between 0.6 and 0.9 of the
// colour's.
double recording_pulse(double t) { return (std::cos(t / 0.3 * M_PI) + 1) * 0.5 * 0.3 + 0.6; }

void recording_outline(kui::Context* ctx, const kui::Rect& view) {
    kui_renderer::Color c = ctx->style.color(Color_Id::Record);
    c.a = uint8_t(std::clamp(double(c.a) * recording_pulse(ctx->current_time), 0.0, 255.0));
    kui::draw_rect_rounded_outline(ctx, view, c, ctx->style.size(kui::Size_Id::Corner_Radius),
                                   kui_renderer::All_Corners);
}

kui::Int_Parse_Result parse_size(std::string_view text, void*) {
    const kui_string_conversion::Parse_Result r = kui_string_conversion::parse_number_text(text);
    return {__int128(r.value), r.ok};
}

// The fixed capture size mode: the size fields in the header, the view at
// exactly that size at the body's top-left corner whatever the tab.
void fixed_size_viewport(kui::Context* ctx, const kui::Rect& header) {
    Command_Flags& f = *app().run.command_flags;
    const kui::Rect first = kui::layout_next(ctx);
    kui::push_layout(ctx, header, {0, 0});
    kui::push_size(ctx, kui::Size_Id::Spacing_X, kui::Unit(0));
    kui::layout_row(ctx, {kui::Unit(10), kui::Unit(50), kui::Unit(20), kui::Unit(50), kui::Unit(10)},
                    {kui::Unit(0)}, true);
    kui::layout_next(ctx);
    for (int32_t* size : {&f.capture_width, &f.capture_height}) {
        __int128 v = *size;
        kui::number_textbox_raw_int(ctx, size == &f.capture_width ? "#width" : "#height", &v, 1, 16384,
                                    kui::format_int_decimal, parse_size, nullptr, 0);
        *size = int32_t(v);
        if (size == &f.capture_width)
            kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "x", ctx->style.color(Color_Id::Text_Dim),
                                   kui::Font_Id::Font, kui::Widget_Flag::Align_Center | kui::Widget_Flag::No_Truncate);
    }
    kui::layout_next(ctx);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
    kui::layout_push_rect(ctx, {first.x, first.y, f.capture_width, f.capture_height});
    const int32_t shift = kui::unit_to_pixels(ctx, kui::Unit(170));
    ui_viewport(ctx, {header.x + shift, header.y, std::max(0, header.w - shift), header.h});
}

}  // namespace

std::array<double, 2> viewport_uv_extent(std::array<int64_t, 2> output_size, std::array<int32_t, 2> texture_size) {
    std::array<double, 2> uv{};
    for (size_t i = 0; i < 2; ++i)
        uv[i] = texture_size[i] > 0 ? std::clamp(double(output_size[i]) / double(texture_size[i]), 0.0, 1.0) : 0.0;
    return uv;
}

void camera_orbit(nodes::Node_Camera* c, double yaw_degrees, double pitch_degrees) {
    const base::DVec3 pivot{c->position[0] + c->forward[0] * c->distance, c->position[1] + c->forward[1] * c->distance,
                            c->position[2] + c->forward[2] * c->distance};
    c->exposed.yaw += yaw_degrees;
    c->exposed.pitch += pitch_degrees;
    nodes::node_camera_update(&c->node);
    for (size_t i = 0; i < 3; ++i) c->exposed.position[i] = pivot[i] - c->forward[i] * c->distance;
    c->moved_by_input = true;
    nodes::node_camera_update(&c->node);
}

void camera_pan(nodes::Node_Camera* c, double right, double up) {
    for (size_t i = 0; i < 3; ++i) c->exposed.position[i] += c->right[i] * right + c->up[i] * up;
    c->moved_by_input = true;
    nodes::node_camera_update(&c->node);
}

void camera_zoom(nodes::Node_Camera* c, double factor) {
    if (!(factor > 0) || !std::isfinite(factor)) return;
    const base::DVec3 pivot = pivot_of(c);
    c->distance = std::max(std::max(c->distance, MIN_DISTANCE) * factor, MIN_DISTANCE);
    c->pending_distance = c->distance;
    place_behind(c, pivot);
}

std::array<kui::Rect, 2> letterbox_bars(const kui::Rect& view, double aspect) {
    if (!(aspect > 0) || view.w <= 0 || view.h <= 0) return {};
    const double view_aspect = double(view.w) / double(view.h);
    if (aspect > view_aspect) {
        const int32_t bars = view.h - int32_t(std::trunc(view.w / aspect)), top = bars / 2;
        return {kui::Rect{view.x, view.y, view.w, top}, kui::Rect{view.x, view.y + view.h - (bars - top), view.w, bars - top}};
    }
    const int32_t bars = view.w - int32_t(std::trunc(view.h * aspect)), left = bars / 2;
    return {kui::Rect{view.x, view.y, left, view.h}, kui::Rect{view.x + view.w - (bars - left), view.y, bars - left, view.h}};
}

bool camera_frustum_lines(graph::Node* simulation, const nodes::Node_Camera* c, graph::Node* viewport_camera,
                          const kui::Rect& view, std::array<std::array<kui::Point, 2>, 8>* lines) {
    if (!c || !viewport_camera) return false;
    const nodes::Node_Camera* v = graph::node_data<nodes::Node_Camera>(viewport_camera);
    const base::DVec3 to = {c->position[0] - v->position[0], c->position[1] - v->position[1],
                            c->position[2] - v->position[2]};
    if (base::dot(to, v->forward) <= 0) return false;
    // A rectangle 4 / tan(fov / 2) ahead, so 4 units to either side, and as
    // high as the camera's display aspect makes it.
    const double t = std::tan(std::clamp(c->field_of_view, 1e-3, 179.0) * M_PI / 360.0);
    const double ahead = 4 / t, half_w = 4;
    const double aspect = std::max(double(c->display_resolution[0]), 1.0) / std::max(double(c->display_resolution[1]), 1.0);
    const double half_h = half_w / aspect;
    const Viewport_Rect rect{view.x, view.y, view.w, view.h};
    const auto screen = [&](const base::DVec3& w) {
        const std::array<double, 2> s = camera_world_to_screen(simulation, w, viewport_camera, rect);
        return kui::Point{int32_t(std::lround(std::clamp(s[0], -1e6, 1e6))), int32_t(std::lround(std::clamp(s[1], -1e6, 1e6)))};
    };
    const kui::Point apex = screen(c->position);
    std::array<kui::Point, 4> corners;
    const double sides[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    for (size_t i = 0; i < 4; ++i) {
        base::DVec3 w;
        for (size_t k = 0; k < 3; ++k)
            w[k] = c->position[k] + c->forward[k] * ahead + c->right[k] * half_w * sides[i][0] + c->up[k] * half_h * sides[i][1];
        corners[i] = screen(w);
    }
    for (size_t i = 0; i < 4; ++i) {
        (*lines)[i] = {apex, corners[i]};
        (*lines)[4 + i] = {corners[i], corners[(i + 1) % 4]};
    }
    return true;
}

bool gizmo_press_is_drag(std::array<int32_t, 2> pressed_at, std::array<int32_t, 2> now) {
    return std::abs(now[0] - pressed_at[0]) > 2 || std::abs(now[1] - pressed_at[1]) > 2;
}

namespace {

// A file dropped onto a view of a Camera node becomes its backplate.
void drop_backplate(kui::Context* ctx, kui::Id id, Project* p, nodes::Node_Camera* cam) {
    if (ctx->hover_id == id && cam && !ctx->io.dropped_files.empty() && get_viewport_camera(p) != p->default_camera)
        load_camera_node_backplate(cam, ctx->io.dropped_files.back());
}

// One view a frame runs the manipulators over its rectangle (a drag must not
// advance twice when a floating viewport shows too): the first one drawn.
void view_manipulators(kui::Context* ctx, kui::Id id, const kui::Rect& view, Project* p, bool camera_moved) {
    static int64_t manipulated_frame = -1;
    if (manipulated_frame == ctx->current_frame) return;
    manipulated_frame = ctx->current_frame;
    overlay::Context& overlay_ctx = overlay::context();
    overlay_ctx.camera_moved = camera_moved;
    cindrova_simulator::Context* sim = app().run.loop->simulator;
    update_manipulators(&overlay_ctx, sim ? &sim->sim_ctx : nullptr, p, id, ctx, {view.x, view.y, view.w, view.h},
                        app().config.store->manip_scale);
    key_after_drag(ctx, id, p, overlay_ctx.camera_moved);
}

}  // namespace

void viewport_camera_input(kui::Context* ctx, std::string_view panel) {
    const kui::Rect view = kui::layout_next(ctx);
    const kui::Id id = kui::get_id(ctx, panel);
    // The set-up renders at the size of the view.
    if (panel == "viewport") app().viewport_rect = {view.x, view.y, std::max(view.w, 4), std::max(view.h, 4)};
    app().run.loop->viewport_drawn = true;
    const kui::Interaction in = kui::widget_interaction(ctx, id, view, kui::Widget_Flag::Clickable);
    Project* p = app().current;
    nodes::Node_Camera* cam = viewed_camera(p);
    drop_backplate(ctx, id, p, cam);
    // The keyboard's view commands while no drag holds the view; the mouse
    // while it is over the view or dragging it, unless the camera is locked.
    if (ctx->active_id != id) handle_camera_commands(ctx, p, cam);
    const bool hot = ctx->hover_id == id || ctx->active_id == id;
    const bool camera_moved = hot && cam && !cam->locked && camera_navigation(ctx, id, in, p, cam);
    if (p) update_camera_transition(&p->camera_transition, cam, ctx->current_time);
    view_manipulators(ctx, id, view, p, camera_moved);
    kui::draw_rect(ctx, view, {0, 0, 0, 255});
    draw_viewport_image(ctx, view);
    draw_letterbox(ctx, p, view);
    draw_selected_camera_frustum(ctx, p, view);
    ui_viewport_primitive_icons(ctx, cam, view);
    camera_gizmo_widget(ctx, cam, view);
    if (cam && cam->locked) camera_locked_notice(ctx, view);
    if (p && p->recording) recording_outline(ctx, view);
    ctx->last_rect = view;
    ctx->last_id = id;
}

void capture_preview_view(kui::Context* ctx, const kui::Rect& area, const kui::Rect& image) {
    const kui::Id id = kui::get_id(ctx, "#capture_preview");
    // The set-up renders the capture at the image's size.
    app().viewport_rect = {image.x, image.y, std::max(image.w, 4), std::max(image.h, 4)};
    app().preview_image_rect = {image.x, image.y, image.w, image.h};
    app().preview_widget_id = id;
    app().run.loop->viewport_drawn = true;
    const kui::Interaction in = kui::widget_interaction(ctx, id, area, kui::Widget_Flag::Clickable);
    Project* p = app().current;
    nodes::Node_Camera* cam = viewed_camera(p);
    // While the area is hot or active; commands no view takes reach the
    // camera all the same later in the frame (viewport_camera_commands).
    const bool active = ctx->active_id == id;
    drop_backplate(ctx, id, p, cam);
    bool camera_moved = false;
    if (ctx->hover_id == id || active) {
        if (!active) handle_camera_commands(ctx, p, cam);
        if (cam && !cam->locked) camera_moved = camera_navigation(ctx, id, in, p, cam);
    }
    if (p) update_camera_transition(&p->camera_transition, cam, ctx->current_time);
    // The gizmos of the selected node are moved over the image, as in the
    // Scene tab, and a camera drag while recording keys the camera.
    view_manipulators(ctx, id, image, p, camera_moved);
    draw_viewport_image(ctx, image);
    camera_gizmo_widget(ctx, cam, image);
    ctx->last_rect = area;
    ctx->last_id = id;
}

void viewport_camera_commands(kui::Context* ctx) {
    handle_camera_commands(ctx, app().current, viewed_camera(app().current));
}

void ui_viewport(kui::Context* ctx, const kui::Rect& header) {
    const korvane_profiler::Zone zone("UI: Viewport", CINDROVA_HERE);
    // The view's cell (a rectangle the caller queued, else the rest of the
    // caller's layout) is queued under the header: the menu bar takes the
    // header, the view the cell.
    const kui::Layout& l = ctx->layout_stack.back();
    const kui::Rect cell = l.rect_buf_len > 0
                               ? kui::layout_next(ctx)
                               : kui::Rect{l.body.x, l.body.y + l.next_row, l.body.w, std::max(0, l.body.h - l.next_row)};
    kui::layout_push_rect(ctx, cell);
    kui::layout_push_rect(ctx, header);
    ui_viewport_menu_bar(ctx);
    if (ui_graph_setup_hints(ctx)) return;
    viewport_camera_input(ctx, "viewport");
    viewport_tool_windows(ctx, ctx->last_rect);
}

bool ui_graph_setup_hints(kui::Context* ctx) {
    Project* p = app().current;
    if (!p || !p->graph) return false;
    const std::pmr::vector<std::string_view> hints = get_graph_setup_hints(p->graph, true, &base::temp_arena());
    if (hints.empty()) return false;
    // The view's cell holds the steps the graph still lacks, each after the
    // attention icon.
    const kui::Rect cell = kui::layout_next(ctx);
    kui::Rect at = empty_view_box(ctx, cell, "poor_robot");
    const std::string heading = std::string("For the simulation to render the following step") +
                                (hints.size() == 1 ? "" : "s") + " needs to be taken:";
    at.y += empty_view_text(ctx, at, heading, ctx->style.color(Color_Id::Text_Dim), true);
    for (std::string_view hint : hints) at.y += empty_view_item(ctx, at, "attention_color", hint);
    ctx->last_rect = cell;
    return true;
}

void ui_viewport_section(kui::Context* ctx, kui_panel_tree::Panel_Tree* tree) {
    const kui_panel_tree::Handle handle = kui_panel_tree::queue_panel_rect(ctx, tree, "viewport");
    kui::toggle_fullscreen_under_mouse(ctx, VIEWPORT_PANEL);
    const bool full = kui::fullscreen_panel == VIEWPORT_PANEL;
    Project* p = app().current;
    // The Render tab's zoom reset, while there is a camera to preview through.
    const bool zoom_reset = p && p->graph && p->viewport_tab == 1 && get_render_camera(p);
    const kui::Section_Button fullscreen{full ? "exit_fullscreen" : "enter_fullscreen", "Toggle panel fullscreen"};
    const kui::Section_Button with_zoom[] = {{"default_zoom", "Reset render preview zoom to 100%"}, fullscreen};
    const std::span<const kui::Section_Button> buttons =
        zoom_reset ? std::span<const kui::Section_Button>(with_zoom) : std::span(&fullscreen, 1);
    uint16_t pressed = 0;
    const int64_t clicked = kui::begin_section(ctx, "#viewport", nullptr, buttons, &pressed);
    if (pressed) {
        if (clicked == 0 && zoom_reset)
            kui::perform_shortcut(ctx, "render-preview-default-zoom");
        else if (clicked == int64_t(buttons.size()) - 1)
            kui::fullscreen_panel = full ? 0 : VIEWPORT_PANEL;
        else if (clicked == -1 && tree) tree->dragged = handle;
    }
    int64_t forced = -1;
    if (kui::command_triggered(ctx, "switch-tab-to-viewport")) forced = 0;
    else if (kui::command_triggered(ctx, "switch-tab-to-render")) forced = 1;
    else if (kui::command_triggered(ctx, "switch-tab-to-export")) forced = 2;

    const bool debug = app().config.store->debug;
    kui::begin_layout_in_next_rect(ctx, kui::Unit(0), kui::Unit(0));
    kui::layout_row(ctx, {kui::Unit(debug ? 200 : 150), kui::Unit(0)}, {kui::Unit(0)}, true);
    static constexpr std::string_view tabs[] = {"Scene", "Render", "Export", "Debug"};
    int64_t tab = p ? p->viewport_tab : 0;
    if (forced >= 0) tab = forced;
    if (!debug && tab == 3) tab = 0;
    uint16_t changed = 0;
    tab = kui::section_tab_group(ctx, "#viewport", std::span(tabs, debug ? 4 : 3), tab, &changed);
    if (changed && tab == EXPORT_TAB && p) p->playing = false;
    const kui::Rect header = kui::layout_next(ctx);
    kui::pop_layout(ctx);
    kui::begin_layout_in_next_rect(ctx, kui::Unit(0), kui::Unit(0));
    if (app().run.command_flags->fixed_capture_size_mode) {
        fixed_size_viewport(ctx, header);
    } else if (tab == EXPORT_TAB) {
        ui_export_preview(ctx, header, app().viewport.export_preview.get());
    } else if (tab == 1) {
        export_preview_release(app().viewport.export_preview.get());
        ui_capture_preview(ctx, header);
    } else {
        // The exported images are held only while the Export tab shows.
        export_preview_release(app().viewport.export_preview.get());
        // The Scene and Debug tabs show the viewport target: the simulator
        // draws the view or the volume viewer's slice into it.
        if (tab == 3)
            ui_debug_volume_viewer(ctx, header);
        else
            ui_viewport(ctx, header);
    }
    kui::pop_layout(ctx);
    if (p && !app().run.command_flags->fixed_capture_size_mode) p->viewport_tab = tab;
    kui::pop_id(ctx);
}

}  // namespace cindrova2
