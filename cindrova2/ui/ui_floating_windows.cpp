// The floating windows without a file of their own: the floating viewport,
// shown while another panel fills the window, and one parameter window per
// top-level node, opened by its title, that lists the node's parameters.
#include <algorithm>
#include <cstdio>
#include <string>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_parameters.h"
#include "cindrova2/viewport/viewport.h"
#include "cindrova2/viewport/viewport_menu.h"
#include "graph/graph.h"
#include "kui/io.h"
#include "kui/layout.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;

namespace {

constexpr uint64_t VIEWPORT_PANEL = 3;

}  // namespace

std::string parameter_window_title(graph::Node* node) {
    std::string_view name = node->label;
    if (name.empty() && node->info) name = node->info->label;
    char id[24];
    std::snprintf(id, sizeof id, "%llu", static_cast<unsigned long long>(node->id));
    return std::string(name) + "###parameters:" + id;
}

void ui_floating_viewport(kui::Context* ctx) {
    bool& shown = app().config.store->show_floating_viewport;
    if (!shown) return;
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "Viewport"), 0);
    w->open = true;
    const uint64_t full = kui::fullscreen_panel;
    if (full == 0 || full == VIEWPORT_PANEL) return;
    const int32_t width = kui::unit_to_pixels(ctx, Unit(400)), height = kui::unit_to_pixels(ctx, Unit(300));
    const int32_t x = ctx->io.window_size[0] - (width + ctx->style.size(Size_Id::Content_Padding_X));
    constexpr kui::Widget_Flags flags = WF::Large_Radius | WF::No_Content_Padding | WF::No_Horizontal_Scrollbar |
                                        WF::No_Vertical_Scrollbar | WF::Resizable;
    if (kui::begin_window(ctx, "Viewport", {x, kui::unit_to_pixels(ctx, Unit(84)), width, height}, flags)) {
        kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
        kui::layout_row(ctx, {Unit(0)}, {Unit(24)}, true);
        ui_viewport_menu_bar(ctx);
        kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
        viewport_camera_input(ctx, "viewport");
        kui::pop_size(ctx);
        kui::end_window(ctx);
    }
    // The close button turns the preference off.
    shown = w->open;
}

void ui_parameter_windows(kui::Context* ctx) {
    Project* p = app().current;
    if (!p || !p->graph) return;
    const kui::Rect& bounds = ctx->window_bounds;
    const int32_t w = std::min(kui::unit_to_pixels(ctx, Unit(800)), int32_t(bounds.w * 0.8));
    const int32_t h = std::min(kui::unit_to_pixels(ctx, Unit(500)), int32_t(bounds.h * 0.8));
    constexpr kui::Widget_Flags flags = WF::No_Content_Padding | WF::No_Create | WF::Resizable;
    for (graph::Node* n : p->graph->nodes) {
        const std::string title = parameter_window_title(n);
        if (!kui::begin_window(ctx, title, {0, 0, w, h}, flags)) continue;
        kui::Window* window = kui::current_window(ctx);
        kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
        const Lent_Picker_Colors lent;
        kui_graph_parameters::Parameters_Context params = parameters_context(ctx);
        kui_graph_parameters::parameters_node(ctx, &params, n);
        const kui::Io& io = ctx->io;
        const kui::Rect* clip = kui::current_clip(ctx);
        if (io.mouse_pressed != 0 && ctx->hover_window == window && clip && kui::point_in_rect(io.mouse_pos, *clip))
            ctx->io.shortcuts.active_panel = &window->panel;
        kui::end_window(ctx);
    }
}

}  // namespace cindrova2
