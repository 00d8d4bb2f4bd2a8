#include "cindrova2/viewport/viewport_menu.h"

#include <cstring>
#include <vector>

#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/style.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using kui::Unit;

std::string_view state_icon(bool on) { return on ? "check_button" : "blank"; }

bool same_quality(const Render_Quality_Settings& a, const Render_Quality_Settings& b) {
    return a.lighting_quality == b.lighting_quality && a.checkerboard_rendering == b.checkerboard_rendering &&
           a.disable_checkerboard_part == b.disable_checkerboard_part && a.raymarch_tricubic == b.raymarch_tricubic &&
           a.raymarch_tricubic_smoke == b.raymarch_tricubic_smoke &&
           a.raymarch_tricubic_shadows == b.raymarch_tricubic_shadows &&
           a.raymarch_tricubic_intensity == b.raymarch_tricubic_intensity &&
           a.raymarch_tricubic_ambient == b.raymarch_tricubic_ambient &&
           a.raymarch_HQgradients == b.raymarch_HQgradients && a.raymarch_step_len == b.raymarch_step_len &&
           a.raymarch_dithering == b.raymarch_dithering &&
           a.raymarch_dithering_intensity == b.raymarch_dithering_intensity && a.SDF_aa == b.SDF_aa &&
           a.SOIT_quality == b.SOIT_quality;
}

std::vector<graph::Node*> cameras_of(Project* p) {
    std::vector<graph::Node*> list;
    if (p && p->graph) graph::collect_camera_nodes(p->graph, &list);
    return list;
}

void render_quality_menu_item(kui::Context* ctx, std::string_view command, int preset) {
    static constexpr std::string_view names[] = {"Low", "Medium", "High"};
    const bool on = render_quality_preset_index(app().render_quality) == preset;
    kui::command_menu_item(ctx, command, names[preset], state_icon(on), 0);
}

void cameras_menu(kui::Context* ctx, Project* p) {
    graph::Node* viewed = get_viewport_camera(p);
    const bool default_viewed = !viewed || viewed == p->default_camera;
    const std::string label = default_viewed ? std::string("Default") : camera_menu_label(p, viewed);
    kui::labeled_dropdown_popup(ctx, label + "###cameras_button", "#Cameras", "viewport_camera_menu");
    if (!kui::begin_popup(ctx, "#Cameras", Unit(110))) return;
    if (kui::button_with_detail(ctx, "Default", "", state_icon(default_viewed), 0) & kui::Interaction_Bit::Pressed)
        view_through_camera(p, nullptr);
    for (graph::Node* camera : cameras_of(p)) {
        kui::push_id_ptr(ctx, camera);
        const std::string name = camera_menu_label(p, camera) + "###camera";
        if (kui::button_with_detail(ctx, name, "", state_icon(camera == viewed), 0) & kui::Interaction_Bit::Pressed)
            view_through_camera(p, camera);
        kui::pop_id(ctx);
    }
    kui::end_popup(ctx);
}

void view_menu(kui::Context* ctx, Project* p) {
    kui::labeled_dropdown_popup(ctx, "View", "#View", "viewport_view_menu");
    if (!kui::begin_popup(ctx, "#View", Unit(160))) return;
    Preference_Store& prefs = *app().config.store;
    Project_Settings& s = p->settings;
    const auto command = [&](std::string_view id, std::string_view label, bool on) {
        kui::command_menu_item(ctx, id, label, state_icon(on), 0);
    };
    const auto plain = [&](std::string_view label, bool* flag) {
        if (kui::button_with_detail(ctx, label, "", state_icon(*flag), 0) & kui::Interaction_Bit::Pressed) *flag = !*flag;
    };
    command("toggle-viewport-simulation", "Simulation", s.show_simulation);
    command("toggle-viewport-unlit-mode", "Unlit mode", prefs.unlit == Lit_Mode::Unlit);
    command("toggle-viewport-bounding-box", "Bounding Box", s.show_bbox);
    command("toggle-viewport-shapes", "Shapes", s.show_shapes);
    command("toggle-viewport-backplates", "Backplates", s.show_backplates);
    plain("Masking", &s.show_masking);
    command("toggle-viewport-manipulators", "Manipulators",
            overlay::context().manip_mode != overlay::Manip_Mode::Hidden);
    kui::menu_separator(ctx);
    plain("Manipulator Switcher", &prefs.viewport_flags[4]);
    plain("Entity Icons", &prefs.viewport_flags[2]);
    plain("Camera Gizmo", &prefs.viewport_flags[3]);
    kui::menu_separator(ctx);
    if (kui::begin_submenu(ctx, "Render Quality", "blank")) {
        render_quality_menu_item(ctx, "set-viewport-quality-low", 0);
        render_quality_menu_item(ctx, "set-viewport-quality-medium", 1);
        render_quality_menu_item(ctx, "set-viewport-quality-high", 2);
        kui::end_popup(ctx);
    }
    kui::menu_separator(ctx);
    command("toggle-viewport-settings", "Settings", prefs.viewport_flags[0]);
    command("toggle-viewport-stats", "Stats", prefs.viewport_flags[1]);
    kui::end_popup(ctx);
}

}  // namespace

int render_quality_preset_index(const Render_Quality_Settings& settings) {
    for (int i = 0; i < 3; ++i)
        if (same_quality(settings, render_quality_preset(Render_Quality_Preset_Type(i)))) return i;
    return -1;
}

std::string camera_menu_label(Project* project, graph::Node* camera) {
    if (!camera->label.empty()) return camera->label;
    const std::vector<graph::Node*> list = cameras_of(project);
    int number = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == camera) number = int(i) + 1;
    return base::format("Camera %d", number);
}

void view_through_camera(Project* project, graph::Node* camera) {
    project->camera_transition.active = false;
    graph::Node* target = camera ? camera : project->default_camera;
    project->current_camera_id = target ? target->id : 0;
}

void ui_viewport_menu_bar(kui::Context* ctx) {
    Project* p = app().current;
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(2));
    kui::push_size(ctx, kui::Size_Id::Spacing_X, Unit(0));
    if (p) {
        cameras_menu(ctx, p);
        view_menu(ctx, p);
    }
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
}

int projection_quality_preset_dropdown(kui::Context* ctx, const nodes::Projection_Controls& current,
                                       const std::array<nodes::Projection_Controls, 4>& presets, uint16_t* flags) {
    static constexpr std::string_view names[] = {"Fast", "Balanced", "Accurate", "Extreme"};
    kui::push_id_label(ctx, "#projection_quality_preset");
    int index = -1;
    for (size_t i = 0; i < presets.size() && index < 0; i++)
        if (std::memcmp(&current, &presets[i], sizeof current) == 0) index = int(i);
    if (kui::dropdown_button(ctx, index < 0 ? std::string_view("Custom") : names[index], {}, true,
                             kui::Widget_Flag::Clickable) &
        kui::Interaction_Bit::Pressed)
        kui::toggle_popup(ctx, "#dropdown");
    const kui::Dropdown_Result result = kui::dropdown_menu_items(ctx, "#dropdown", &index, names, kui::Unit());
    kui::pop_id(ctx);
    if (flags) *flags = uint16_t(result);
    return result ? index : 0;
}

kui::Unit checkbox_cell(kui::Context* ctx, std::string_view label) {
    const kui::Style& st = ctx->style;
    const int32_t w = st.size(kui::Size_Id::Checkbox_Size) + kui::unit_to_pixels(ctx, kui::Unit(1)) +
                      kui::text_width(label, st.font(kui::Font_Id::Font)) + 2 * st.size(kui::Size_Id::Padding_X);
    return kui::Unit(-w);
}

}  // namespace cindrova2
