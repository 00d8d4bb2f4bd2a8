#include "cindrova2/viewport/viewport_tools.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/viewport/manip_util.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/overlay/manipulators.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "cindrova2/viewport/simulation_stats.h"
#include "cindrova2/viewport/viewport_menu.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kui/io.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/style.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using kui::Color_Id;
using kui::Size_Id;
using kui::Unit;
namespace WF = kui::Widget_Flag;
using Manipulator_Mode = overlay::Manip_Mode;

constexpr kui::Widget_Flags TOOL_WINDOW = WF::No_Background | WF::No_Title | WF::Auto_Size | WF::No_Content_Padding |
                                          WF::Clip_To_Parent;

kui::Window* tool_window(kui::Context* ctx, std::string_view id) {
    return kui::get_window_by_id(ctx, kui::get_id(ctx, id), 0);
}

void manipulator_switcher(kui::Context* ctx, const kui::Rect& cell) {
    kui::Window* w = tool_window(ctx, "##floating-left");
    w->rect.x = cell.x;
    w->rect.y = cell.y;
    if (!app().config.store->viewport_flags[4]) return;
    if (!kui::begin_window(ctx, "##floating-left", w->rect, TOOL_WINDOW)) return;
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    struct Tool {
        std::string_view icon, command;
        Manipulator_Mode mode;
    };
    static constexpr Tool tools[] = {{"viewport_move", "switch-to-manipulator-move", Manipulator_Mode::Move},
                                     {"viewport_rotate", "switch-to-manipulator-rotate", Manipulator_Mode::Rotate},
                                     {"viewport_scale", "switch-to-manipulator-scale", Manipulator_Mode::Scale}};
    for (const Tool& t : tools) {
        kui::layout_row(ctx, {Unit(Size_Id::Tool_Button_Size)}, {Unit(Size_Id::Tool_Button_Size)}, true);
        kui::command_toggle_button(ctx, t.icon, t.command, int32_t(t.mode));
    }
    kui::pop_size(ctx);
    kui::end_window(ctx);
}

// One row of the render settings: the label in its colour, the control cell
// queued for the caller's widget.
constexpr std::string_view SETTINGS_LABELS[] = {"Render Quality", "View Mode", "Projection Quality", "Render Shapes",
                                                "Lock Camera"};

// The right-hand column of the settings and statistics boxes: 210 units, or
// wider where the font needs it for the longest settings label whole beside
// its 105-unit control.
int32_t settings_column_width(kui::Context* ctx) {
    kui_renderer::Font* font = ctx->style.font(kui::Font_Id::Font_Small_Bold);
    int32_t label = 0;
    for (std::string_view text : SETTINGS_LABELS) label = std::max(label, font ? kui::text_width(text, font) : 0);
    // The label's padding, the control, the spacing between them and the
    // pixel the box keeps free at its right.
    const int32_t needed = label + 2 * ctx->style.size(Size_Id::Padding_X) + kui::unit_to_pixels(ctx, Unit(105)) +
                           ctx->style.size(Size_Id::Divider) + 2;
    return std::max(kui::unit_to_pixels(ctx, Unit(210)), needed);
}

void settings_row(kui::Context* ctx, std::string_view label, Color_Id color) {
    const int32_t h = ctx->style.size(Size_Id::Menu_Item_Height) - 6;
    kui::layout_row(ctx, {Unit(0), Unit(105)}, {Unit(-h)}, true);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), label, ctx->style.color(color), kui::Font_Id::Font, 0);
}

void spacer_row(kui::Context* ctx) {
    kui::layout_row(ctx, {Unit(0)}, {Unit(-1)}, true);
    kui::layout_next(ctx);
}

void view_mode_choice(kui::Context* ctx) {
    const kui::Rect cell = kui::layout_next(ctx);
    kui::push_id_label(ctx, "#view_mode");
    Lit_Mode& mode = app().config.store->unlit;
    static constexpr std::string_view labels[] = {"Lit", "Unlit"};
    const int32_t half = cell.w / 2;
    for (int i = 0; i < 2; ++i) {
        const bool selected = int64_t(mode) == i;
        kui::push_color(ctx, Color_Id::Widget, ctx->style.color(selected ? Color_Id::Widget_Selected : Color_Id::Widget));
        kui::layout_push_rect(ctx, {cell.x + i * half, cell.y, i == 0 ? half : cell.w - half, cell.h});
        if (kui::button(ctx, labels[i], "", WF::Align_Center | WF::Clickable | WF::Square_Corners) &
            kui::Interaction_Bit::Pressed)
            mode = Lit_Mode(i);
        kui::pop_color(ctx);
    }
    kui::pop_id(ctx);
}

void projection_quality(kui::Context* ctx, Project* p) {
    graph::Node* n = p && p->graph ? graph::find_single_simulation_node(p->graph) : nullptr;
    if (!n) {
        kui::draw_text_in_rect(ctx, kui::layout_next(ctx), "---", ctx->style.color(Color_Id::Text_Dim),
                               kui::Font_Id::Font, 0);
        return;
    }
    nodes::Node_Simulation* sim = graph::node_data<nodes::Node_Simulation>(n);
    static constexpr std::string_view items[] = {"Fast", "Balanced", "Accurate", "Extreme"};
    int index = int(nodes::find_projection_quality_preset(sim->projection_controls));
    if (kui::preset_stepper_dropdown(ctx, "#projection_quality", &index, items) & kui::Dropdown_Bit::Changed)
        if (index >= 0 && index < 4) sim->projection_controls = nodes::projection_quality_presets[size_t(index)];
}

void lock_camera(kui::Context* ctx, Project* p) {
    graph::Node* viewed = p ? get_viewport_camera(p) : nullptr;
    const bool graph_camera = viewed && viewed != p->default_camera;
    settings_row(ctx, "Lock Camera", graph_camera ? Color_Id::Text : Color_Id::Text_Dim);
    if (!viewed) {
        kui::layout_next(ctx);
        return;
    }
    nodes::Node_Camera* cam = graph::node_data<nodes::Node_Camera>(viewed);
    kui::checkbox(ctx, "###lock_camera", &cam->locked, "", {}, graph_camera ? 0 : WF::Display_Only);
}

void render_settings(kui::Context* ctx, const kui::Rect& column, int32_t* y) {
    if (!app().config.store->viewport_flags[0]) return;
    kui::Window* w = tool_window(ctx, "##floating-right1");
    w->rect.x = column.x;
    w->rect.y = *y;
    w->rect.w = column.w;
    *y += w->rect.h + ctx->style.size(Size_Id::Padding_Y);
    if (!kui::begin_window(ctx, "##floating-right1", w->rect, TOOL_WINDOW)) return;
    kui::draw_rect(ctx, w->rect, ctx->style.color(Color_Id::Viewport_Widget));
    kui::push_layout(ctx, {w->rect.x, w->rect.y, column.w - 1, 100000}, {0, 0});
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(6));
    kui::push_size(ctx, Size_Id::Spacing_X, Unit(Size_Id::Divider));
    kui::push_font(ctx, kui::Font_Id::Font, ctx->style.font(kui::Font_Id::Font_Small_Bold));
    Project* p = app().current;
    spacer_row(ctx);

    settings_row(ctx, "Render Quality", Color_Id::Text);
    static constexpr std::string_view qualities[] = {"Low", "Medium", "High"};
    int quality = render_quality_preset_index(app().render_quality);
    if (kui::preset_stepper_dropdown(ctx, "#render_quality", &quality, qualities) & kui::Dropdown_Bit::Changed)
        if (quality >= 0 && quality < 3) app().render_quality = render_quality_preset(Render_Quality_Preset_Type(quality));

    settings_row(ctx, "View Mode", Color_Id::Text);
    view_mode_choice(ctx);

    settings_row(ctx, "Projection Quality", Color_Id::Text);
    projection_quality(ctx, p);

    settings_row(ctx, "Render Shapes", Color_Id::Text);
    if (p) kui::checkbox(ctx, "###render_shapes", &p->settings.show_shapes, "", {}, 0);
    else kui::layout_next(ctx);

    lock_camera(ctx, p);
    spacer_row(ctx);
    kui::pop_font(ctx);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
    kui::end_window(ctx);
}

// The statistics window, below the render settings (or in their place).
void statistics(kui::Context* ctx, const kui::Rect& column, int32_t y) {
    kui::push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Viewport_Widget));
    kui::Window* w = tool_window(ctx, "##floating-right2");
    w->rect.x = column.x;
    w->rect.y = y;
    w->rect.w = column.w;
    if (app().config.store->viewport_flags[1] && kui::begin_window(ctx, "##floating-right2", w->rect, TOOL_WINDOW)) {
        kui::push_layout(ctx, {w->rect.x, w->rect.y, column.w, 100000}, {0, 0});
        ui_simulation_stats(ctx);
        kui::pop_layout(ctx);
        kui::end_window(ctx);
    }
    kui::pop_color(ctx);
}

void set_mode(Manipulator_Mode mode) { overlay::context().manip_mode = mode; }

// A new mode starts with no handle under the mouse or in hand: a drag begun
// in the old mode does not go on in the new one.
void set_mode_and_release(Manipulator_Mode mode) {
    overlay::Context& m = overlay::context();
    for (std::vector<overlay::Manip>* list : {&m.manips, &m.specific_manips})
        for (overlay::Manip& r : *list) {
            r.hover_axis = {};
            r.hover_center = r.hovered = r.value_drag = r.active = false;
        }
    set_mode(mode);
}

// The gizmo of a two-point light that moves its target cannot rotate: the
// light's direction follows from the two points.
bool cannot_rotate(const overlay::Manip& first) {
    return (first.kind == overlay::Manip_Kind::Directional_Light || first.kind == overlay::Manip_Kind::Spot_Light) &&
           first.active_part == 1;
}

}  // namespace

int64_t& saved_manipulator_mode() {
    static int64_t mode = 0;
    return mode;
}

void viewport_tool_windows(kui::Context* ctx, const kui::Rect& view) {
    kui::push_clip_rect(ctx, view, true, 0);
    kui::layout_push_rect(ctx, view);
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Content_Padding_X), Unit(Size_Id::Content_Padding_Y));
    kui::layout_row(ctx, {Unit(Size_Id::Width), Unit(0), Unit(-settings_column_width(ctx))}, {Unit(Size_Id::Height)},
                    true);
    kui::push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Viewport_Widget));
    manipulator_switcher(ctx, kui::layout_next(ctx));
    kui::pop_color(ctx);
    kui::layout_next(ctx);
    const kui::Rect right = kui::layout_next(ctx);
    int32_t y = right.y;
    render_settings(ctx, right, &y);
    statistics(ctx, right, y);
    viewport_manipulator_commands(ctx);
    kui::pop_layout(ctx);
    kui::pop_clip_rect(ctx);
}

void viewport_manipulator_commands(kui::Context* ctx) {
    Project* p = app().current;
    graph::Node* active = p && p->graph ? graph::find_node_by_id_recursive(p->graph, p->graph->active_node_id) : nullptr;
    const overlay::Context& m = overlay::context();
    if (kui::command_triggered(ctx, "switch-to-manipulator-move")) {
        if (active && node_type_has_manipulator(active, 0)) set_mode_and_release(Manipulator_Mode::Move);
    } else if (kui::command_triggered(ctx, "switch-to-manipulator-rotate")) {
        if (active && node_type_has_manipulator(active, 1)) {
            if (m.manips.empty())
                set_mode(Manipulator_Mode::Rotate);
            else if (!cannot_rotate(m.manips.front()))
                set_mode_and_release(Manipulator_Mode::Rotate);
        }
    } else if (kui::command_triggered(ctx, "switch-to-manipulator-scale")) {
        if (active && node_type_has_manipulator(active, 2)) set_mode_and_release(Manipulator_Mode::Scale);
    } else if (kui::command_triggered(ctx, "toggle-viewport-manipulators")) {
        if (m.manip_mode == Manipulator_Mode::Hidden) {
            set_mode(Manipulator_Mode(saved_manipulator_mode()));
        } else {
            saved_manipulator_mode() = int64_t(m.manip_mode);
            set_mode(Manipulator_Mode::Hidden);
        }
    }
}

}  // namespace cindrova2
