// The "Preferences" window: the preference store edited while the
// application runs. Five sections (General, Viewport Quality, Shortcuts,
// Camera, User Variables) chosen on the left; the first three filter their
// rows by the search box in the title. Every edit goes straight into the
// variable its users read; the file is written at shutdown.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/allocator.h"
#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/app/panel_layouts.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_settings.h"
#include "cindrova2/viewport/viewport_menu.h"
#include "graph/midi.h"
#include "kio/dialog.h"
#include "kui/draw.h"
#include "kui/formatted_text.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/number_field.h"
#include "kui/reorderable/reorderable.h"
#include "kui/section.h"
#include "kui/string_conversion/string_conversion.h"
#include "kui/strings.h"
#include "kui/tabs.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

using namespace ui_names;

namespace {

constexpr int64_t SECTION_GENERAL = 0, SECTION_VIEWPORT_QUALITY = 1, SECTION_SHORTCUTS = 2, SECTION_CAMERA = 3,
                  SECTION_USER_VARIABLES = 4;

constexpr kui::Segmented_Choice_Item SECTIONS[] = {
    {"General", "settings_general"}, {"Viewport Quality", "settings_viewport"}, {"Shortcuts", "settings_shortcuts"},
    {"Camera", "settings_camera"},   {"User Variables", "settings_variables"},
};

constexpr std::string_view GRID_TYPES[] = {"None", "Dot", "Grid"};
constexpr std::string_view ANCHORS[] = {"Center",   "Top",       "Left",        "Bottom",      "Right",
                                        "Top Left", "Top Right", "Bottom Left", "Bottom Right"};
constexpr std::string_view CONTROL_KINDS[] = {"Default", "Blender", "Industry Compatible"};
constexpr std::string_view ZOOM_AXES[] = {"Vertical", "Horizontal"};
constexpr std::string_view SOIT_QUALITIES[] = {"Low", "High"};
constexpr std::string_view QUALITY_PRESETS[] = {"Low", "Medium", "High"};

bool changed(kui::Interaction in) { return in & kui::Interaction_Bit::Changed; }

// A dropdown on an enumeration stored as a 64-bit value.
template <class E>
void enum_dropdown(kui::Context* ctx, std::string_view label, E* value, std::span<const std::string_view> items) {
    int index = int(std::clamp<int64_t>(int64_t(*value), 0, int64_t(items.size()) - 1));
    kui::dropdown(ctx, label, &index, items, Unit(0), 0);
    *value = E(index);
}

void row(kui::Context* ctx) { kui::layout_row(ctx, {Unit(220), Unit(0)}, {Unit(Size_Id::Height)}, true); }

// The Max Undo History field on the project preference (an integer).
void undo_history_field(kui::Context* ctx) {
    Preferences& pp = app().preferences;
    double v = double(pp.max_undo_history);
    const kui::Interaction in = kui::number_field(ctx, "#undo_history", &v, 256, 32000,
                                                  kui_string_conversion::runtime_format_converter("%.0f", "steps"), 0);
    if (changed(in)) app().window.preferences_window->restart_notice = true;
    pp.max_undo_history = int64_t(v);
}

void layout_preset_row(kui::Context* ctx) {
    kui_panel_tree::Panel_Tree& tree = app().config.store->panel_tree;
    const std::string_view name = layout_preset_name(tree);
    if (kui::dropdown_button(ctx, name, "", true, 0) & kui::Interaction_Bit::Pressed)
        kui::toggle_popup(ctx, "#layout_preset_dropdown");
    if (kui::begin_popup(ctx, "#layout_preset_dropdown", Unit(0))) {
        for (const Preset_Layout& preset : preset_layouts())
            if (pressed(kui::button_with_detail(ctx, preset.name, "", "", WF::Clickable | WF::Square_Corners))) {
                load_layout_or_default(tree, preset.text);
                kui::current_window(ctx)->open = false;
            }
        kui::end_popup(ctx);
    }
}

}  // namespace

// The input devices the frame's MIDI poll found, by name; a stored port past
// the list is reset to the first device.
void midi_port_row(kui::Context* ctx, int64_t* port, std::span<const graph::Midi_Device> devices) {
    if (devices.empty()) {
        static constexpr std::string_view none[] = {"No MIDI port detected"};
        int index = 0;
        kui::dropdown(ctx, "#value", &index, none, Unit(0), 0);
        return;
    }
    std::vector<std::string_view> names;
    for (const graph::Midi_Device& d : devices) names.push_back(d.name);
    if (*port < 0 || *port >= int64_t(names.size())) *port = 0;
    int index = int(*port);
    if (kui::dropdown(ctx, "#value", &index, names, Unit(0), 0) & kui::Dropdown_Bit::Changed) {
        *port = index;
        // The text and the number as two values of one line, a blank between.
        std::printf("Selected port  %d\n", index);
        std::fflush(stdout);
    }
}

namespace {

void general_section(kui::Context* ctx, const std::string& search_text) {
    Preference_Store& p = *app().config.store;
    Preferences& pp = app().preferences;
    const std::string search = search_text;
    const auto label = [&](std::string_view text, std::string_view tip = {}) {
        row(ctx);
        return settings_row_label(ctx, text, search, tip);
    };
    if (app().window.preferences_window->restart_notice) {
        kui::layout_row(ctx, {Unit(0)}, {Unit(40)}, true);
        kui::label(ctx, "Some changes require cindrova to be restarted to take effect.", "attention_color");
    }
    if (label("UI Scale")) {
        double percent = ctx->style.scale * 100;
        if (changed(kui::scaling_factor_stepper(ctx, "#ui_scale", &percent, 50, 250))) set_ui_scale(ctx, percent / 100);
    }
    if (label("Vsync") && changed(kui::checkbox(ctx, "Enable##vsync", &p.vsync, "", {}, WF::Clickable)))
        ctx->vsync = p.vsync;
    if (label("Unlit")) {
        bool unlit = p.unlit == Lit_Mode::Unlit;
        kui::checkbox(ctx, "Enable##unlit", &unlit, "", {}, WF::Clickable);
        p.unlit = unlit ? Lit_Mode::Unlit : Lit_Mode::Lit;
    }
    if (label("Smooth UI")) {
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::layout_row(ctx, {Unit(70), Unit(20)}, {Unit(Size_Id::Height)}, true);
        kui::checkbox(ctx, "Enable##smooth_ui", &p.enable_smooth_ui, "", {}, WF::Clickable);
        const kui::Rect icon = kui::layout_next(ctx);
        kui::draw_icon_named(ctx, icon, "attention_color", ctx->style.color(Color_Id::Attention));
        const kui::Rect* clip = kui::current_clip(ctx);
        if (ctx->hover_window == kui::current_window(ctx) && kui::point_in_rect(ctx->io.mouse_pos, icon) &&
            (!clip || kui::point_in_rect(ctx->io.mouse_pos, *clip)))
            kui::tooltip(ctx,
                         "Smooth UI is currently an experimental feature and may result in unexpected behaviour. Use "
                         "with caution",
                         "", false, false);
        kui::pop_layout(ctx);
    }
    if (label("Play Project On Load", "If enabled projects will start playing immediately when they are loaded"))
        kui::checkbox(ctx, "Enable##play_on_load", &pp.play_on_load, "", {}, WF::Clickable);
    if (label("Export Warn On Overwrite",
              "If enabled export will show a warning if it would result in files being overwritten"))
        kui::checkbox(ctx, "Enable##export_warn_on_overwrite", &pp.export_warn_on_overwrite, "", {}, WF::Clickable);
    if (label("UI Layout")) layout_preset_row(ctx);
    if (label("Graph Background Grid Type", "Type of grid displayed on the background of the node graph"))
        enum_dropdown(ctx, "#node_graph_grid", &p.graph_grid_type, GRID_TYPES);
    if (label("Mouse Compatibility Mode",
              "Enable this if you're trying to use Cindrova with a graphics tablet or remote desktop. Disables hiding "
              "and warping of mouse cursor"))
        kui::checkbox(ctx, "Enable##mouse_compatibility_mode", &ctx->io.use_mouse_compatibility_mode, "", {},
                      WF::Clickable);
    if (label("Middle-Click Emulation", "Remaps Alt+LeftClick to act as MiddleClick if enabled"))
        kui::checkbox(ctx, "Enable##middle_click_emulation", &ctx->io.use_middle_click_emulation, "", {},
                      WF::Clickable);
    if (label("Scroll-Wheel Emulation",
              "Makes MMB+LMB cause mouse movement to act as scroll events. Enable this if you're using a graphics "
              "tablet and can't zoom in/out on the node graph or curve editor"))
        kui::checkbox(ctx, "Enable##scroll_wheel_emulation", &ctx->io.use_scroll_wheel_emulation, "", {},
                      WF::Clickable);
    if (label("Max Undo History")) undo_history_field(ctx);
    if (label("Recovery Autosave Interval")) {
        double& v = pp.recovery_autosave_interval;
        kui::number_field(ctx, "#autosave_interval", &v, 0, 600,
                          kui_string_conversion::runtime_format_converter("%.0f", v > 0 ? "s" : "s (disabled)"), 0);
    }
    if (label("FPS Limit", "Limits the maximum FPS to the given value; if this value is 0 the FPS is unlimited")) {
        double& v = p.frame_limit;
        kui::number_field(ctx, "#frame_limiter", &v, 0, 1000,
                          kui_string_conversion::runtime_format_converter("%.0f", v > 0 ? "fps" : "fps (unlimited)"),
                          0);
        v = limit_frame_rate(v);
    }
    if (label("Show Floating Viewport"))
        kui::checkbox(ctx, "Enable##floating_viewport", &p.show_floating_viewport, "", {}, WF::Clickable);
    if (label("Create Key When Parameter Exposed",
              "Automatically creates a key at the current playhead position when that parameter is exposed to the "
              "timeline"))
        kui::checkbox(ctx, "Enable##add_key_on_timeline_override", &p.add_key_on_timeline_override, "", {},
                      WF::Clickable);
    if (label("Show Modulator Output On Timeline", "Adds lanes to the timeline for each output of each modulator node"))
        kui::checkbox(ctx, "Enable##show_modulator_output", &p.show_modulator_output, "", {}, WF::Clickable);
    if (label("Manipulator scale"))
        kui::scaling_factor_stepper(ctx, "Slide##Manipulator scale", &p.manip_scale, 0, 1000);
    if (label("Template Project"))
        kui::path_textbox(ctx, &pp.template_project, "Set Template Project...", {{"Cindrova Project", {"cindr"}}}, "");
    if (label("Post-Export Command",
              "A command that will be run after an export has finished \u2014 this can be useful for automatically "
              "performing a task after a long export. The '$' prefix can be used to perform an cindrova shortcut, "
              "eg. '$quit'"))
        kui::textbox(ctx, &pp.post_export_command, "", 0);
    if (label("MIDI support"))
        kui::checkbox(ctx, "Enable##midi_support", &p.enable_midi_support, "", {}, WF::Clickable);
    if (p.enable_midi_support && label("MIDI port")) midi_port_row(ctx, &p.midi_port, graph::midi_state().devices);
    if (label("Show Minimap", "Show the minimap in the corner of the graph"))
        kui::checkbox(ctx, "Enable##show_graph_minimap", &p.show_minimap, "", {}, WF::Clickable);
    if (label("Minimap Location", "Location of the minimap on the screen"))
        enum_dropdown(ctx, "#graph_minimap_position", &p.minimap_location, ANCHORS);
    if (label("Minimap Scale", "Scale of the minimap")) {
        double percent = p.minimap_scale * 100;
        if (changed(kui::scaling_factor_stepper(ctx, "#graph_minimap_scale", &percent, 40, 200)))
            p.minimap_scale = percent / 100;
    }
}

void viewport_quality_section(kui::Context* ctx, const std::string& search_text) {
    app().window.preferences_window->row_search = search_text;
    Render_Quality_Settings& q = app().render_quality;
    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
    kui::layout_split_columns(ctx, 3);
    for (int64_t i = 0; i < 3; i++) {
        const Render_Quality_Settings preset = render_quality_preset(Render_Quality_Preset_Type(i));
        const bool same = render_quality_preset_index(q) == i;
        kui::push_color(ctx, Color_Id::Widget, ctx->style.color(same ? Color_Id::Accent_Background : Color_Id::Widget));
        if (pressed(kui::button(ctx, QUALITY_PRESETS[i], "", WF::Clickable | WF::Square_Corners | WF::Align_Center)))
            q = preset;
        kui::pop_color(ctx);
    }
    kui::pop_clip_rect(ctx);  // the split's
    const auto rows = [&] { kui::layout_row(ctx, {Unit(220), Unit(0)}, {Unit(Size_Id::Height)}, true); };
    rows();
    if (settings_row_label(ctx, "Lighting quality", search_text, ""))
        settings_int_field(ctx, "#lighting_quality", &q.lighting_quality, 0, 3, "");
    for (auto [text, value] : std::initializer_list<std::pair<std::string_view, bool*>>{
             {"Use Checkerboard", &q.checkerboard_rendering},
             {"No checkboard with particles", &q.disable_checkerboard_part},
             {"Tricubic for flames", &q.raymarch_tricubic},
             {"Tricubic for smoke", &q.raymarch_tricubic_smoke},
             {"Tricubic for shadows", &q.raymarch_tricubic_shadows}}) {
        rows();
        preferences_checkbox_row(ctx, text, value);
    }
    rows();
    preferences_slider_row(ctx, "Tricubic intensity", &q.raymarch_tricubic_intensity, 0, 1);
    rows();
    preferences_checkbox_row(ctx, "Tricubic ambient", &q.raymarch_tricubic_ambient);
    rows();
    preferences_checkbox_row(ctx, "HQ gradients", &q.raymarch_HQgradients);
    rows();
    preferences_slider_row(ctx, "Raymarch step length", &q.raymarch_step_len, 0.1, 2.5);
    rows();
    preferences_checkbox_row(ctx, "Raymarch dithering", &q.raymarch_dithering);
    rows();
    preferences_slider_row(ctx, "Raymarch dithering intensity", &q.raymarch_dithering_intensity, 0, 2.5);
    rows();
    kui::label_with_divider(ctx, "SDF antialiasing", {});
    kui::dropdown_enum(ctx, "#SDF_aa", &q.SDF_aa, Unit(0), WF::Clickable);
    rows();
    kui::label_with_divider(ctx, "Particles + volume blending quality", {});
    enum_dropdown(ctx, "#SDF_quality", &q.SOIT_quality, SOIT_QUALITIES);
}

void camera_section(kui::Context* ctx) {
    Preference_Store& p = *app().config.store;
    Camera_Navigation& nav = app().camera;
    const kui::Style& st = ctx->style;
    if (const kui::Rect* clip = kui::current_clip(ctx)) kui::draw_rect(ctx, *clip, st.color(Color_Id::Background3));
    kui::layout_row(ctx, {Unit(13), Unit(0), Unit(240)}, {Unit(Size_Id::Height)}, true);
    kui::layout_next(ctx);
    kui::label_with_divider(ctx, "Control Mapping", {});
    int kind = int(p.control_kind);
    kui::preset_stepper_dropdown(ctx, "#default_camera_control_strings", &kind, CONTROL_KINDS);
    p.control_kind = Camera_Control_Kind(std::clamp(kind, 0, 2));
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Treenode_Background));
    const auto rows = [&] { kui::layout_row(ctx, {Unit(0), Unit(240)}, {Unit(Size_Id::Height)}, true); };
    if (kui::collapsible_header(ctx, "Orbit & Pan", "", true, {}, nullptr, "", WF::Clickable | WF::Square_Corners)) {
        rows();
        kui::label_with_divider(ctx, "Orbit/Rotation Sensitivity", {});
        kui::drag_number_with_unit(ctx, "#turntable_sensitivity", &nav.orbit_sensitivity_degrees, 0.001, 15, 0.01,
                                   kui_string_conversion::runtime_format_converter("%f", "\u00b0"));
        rows();
        kui::label_with_divider(ctx, "Invert Direction", {});
        kui::checkbox(ctx, "Mouse-Y", &p.orbit_invert_y, "", {}, WF::Clickable);
        if (p.control_kind == Camera_Control_Kind::Default) {
            rows();
            kui::label_with_divider(ctx, "First Person Pan Sensitivity", {});
            kui::drag_number_with_unit(ctx, "#pan_sensitivity", &nav.pan_sensitivity, 1, 100, 10,
                                       kui_string_conversion::runtime_format_converter("%f", ""));
        }
        kui::pop_id(ctx);
        kui::pop_layout(ctx);
    }
    if (kui::collapsible_header(ctx, "Zoom", "", true, {}, nullptr, "", WF::Clickable | WF::Square_Corners)) {
        rows();
        kui::label_with_divider(ctx, "Zoom Axis", {});
        enum_dropdown(ctx, "#zoom_axis", &p.zoom_axis, ZOOM_AXES);
        rows();
        kui::label_with_divider(ctx, "Invert Zoom Direction", {});
        kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        kui::layout_row(ctx, {Unit(90), Unit(0)}, {Unit(Size_Id::Height)}, true);
        kui::checkbox(ctx, "Mouse", &p.zoom_invert_direction_mouse, "", {}, WF::Clickable);
        kui::checkbox(ctx, "Wheel", &p.zoom_invert_direction_wheel, "", {}, WF::Clickable);
        kui::pop_layout(ctx);
        kui::pop_id(ctx);
        kui::pop_layout(ctx);
    }
    kui::pop_color(ctx);
    kui::layout_row(ctx, {Unit(0), button_column(ctx, 140, "Reset To Defaults", "reset", st.size(Size_Id::Height))},
                    {Unit(Size_Id::Height)}, true);
    const kui::Rect filler = kui::layout_next(ctx);
    if (const kui::Rect* clip = kui::current_clip(ctx)) {
        const int32_t grow = std::max<int32_t>(1, int32_t(std::lround(st.scale * 8)));
        const int32_t left = std::max(0, clip->x), right = std::min(clip->x + clip->w, 100000);
        const int32_t top = std::max(clip->y, filler.y - grow);
        const int32_t bottom = std::min(clip->y + clip->h, filler.y + filler.h + grow);
        if (right > left && bottom > top)
            kui::draw_rect(ctx, {left, top, right - left, bottom - top}, st.color(Color_Id::Background2));
    }
    if (pressed(kui::button(ctx, "Reset To Defaults", "reset", WF::Clickable | WF::Align_Center)))
        reset_camera_preferences();
}

void dim_text_cell(kui::Context* ctx, std::string_view text, kui::Widget_Flags align) {
    const int32_t sx = ctx->style.size(Size_Id::Spacing_X);
    const kui::Rect r = kui::layout_next(ctx);
    const kui::Rect wide{r.x - sx, r.y, r.w + 2 * sx, r.h};
    kui::layout_push_rect(ctx, wide);
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), text, ctx->style.color(Color_Id::Text_Dim), Font_Id::Font,
                           align | WF::No_Truncate);
}

void user_variables_section(kui::Context* ctx) {
    auto& vars = app().preferences.user_variables;
    const kui::Style& st = ctx->style;
    kui::layout_row(ctx, {Unit(20), Unit(0)}, {Unit(20)}, true);
    kui::draw_icon_named(ctx, kui::layout_next(ctx), "info_small", st.color(Color_Id::Text_Dim));
    kui::push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Dim));
    kui::layout_push_rect(ctx, kui::layout_next(ctx));
    kui::draw_formatted_text(ctx,
                             "Custom variables can be added for use with export node filepaths. For example, adding "
                             "the variable with the name $code{bring_back} and the value $code{firefly} will replace "
                             "all instances of $code{$(bring_back)} with $code{firefly} in all export node filepaths.");
    kui::pop_color(ctx);
    kui::layout_row(ctx, {Unit(0)}, {Unit(12)}, true);
    const kui::Rect line = kui::layout_next(ctx);
    const int32_t d = st.size(Size_Id::Divider);
    kui::draw_rect(ctx, {line.x, line.y + (line.h - d) / 2, line.w, d}, st.color(Color_Id::Dimmer));

    kui::push_id_label(ctx, "#user_variable_reorderable");
    const kui::Layout& l = ctx->layout_stack.back();
    kui::begin_reorderable(
        ctx, {l.body.x, l.body.y + l.next_row, l.body.w, int32_t(vars.size() + 1) * st.size(Size_Id::Height)});
    int64_t remove = -1;
    for (size_t i = 0; i < vars.size(); i++) {
        kui::layout_row(ctx, {Unit(16), Unit(12), Unit(120), Unit(8), Unit(0), Unit(24)}, {Unit(Size_Id::Height)},
                        true);
        kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
        const kui::Rect handle = kui::layout_next(ctx);
        kui::layout_push_rect(ctx, handle);
        kui::button(ctx, "######drag_section", "section_drag", WF::No_Background | WF::No_Highlight);
        dim_text_cell(ctx, "$( ", WF::Align_Right);
        kui::textbox(ctx, &vars[i].first, "Variable Name", 0);
        dim_text_cell(ctx, " ) =", 0);
        kui::textbox(ctx, &vars[i].second, "Value", 0);
        if (pressed(kui::button(ctx, "##delete", "delete", WF::Clickable | WF::Align_Center))) remove = int64_t(i);
        kui::pop_id(ctx);
        kui::reorderable_item(ctx, {handle.x, handle.y, l.body.w, handle.h});
    }
    kui_reorderable::move_element(ctx, vars);  // pops the list's id
    if (remove >= 0 && size_t(remove) < vars.size()) vars.erase(vars.begin() + remove);
    kui::layout_row(ctx, {Unit(16), Unit(12), Unit(100)}, {Unit(Size_Id::Height)}, true);
    kui::layout_next(ctx);
    kui::layout_next(ctx);
    if (pressed(kui::button(ctx, "Add Variable", "", WF::Clickable | WF::Align_Center))) vars.push_back({"", ""});
}

}  // namespace

void set_ui_scale(kui::Context* ctx, double scale) {
    kui::rescale_style_from(ctx->style, ctx->default_style, scale);
    app().config.store->ui_scale = ctx->style.scale;
}

double limit_frame_rate(double fps) { return fps > 0 && fps < 20 ? 20 : fps; }

void reset_camera_preferences() {
    Preference_Store& p = *app().config.store;
    p.control_kind = Camera_Control_Kind::Default;
    p.orbit_invert_y = false;
    p.zoom_axis = Camera_Zoom_Axis::Vertical;
    p.zoom_invert_direction_mouse = false;
    p.zoom_invert_direction_wheel = false;
    app().camera = Camera_Navigation{};
}

void ui_preferences(kui::Context* ctx) {
    const korvane_profiler::Zone zone("UI: Preferences", CINDROVA_HERE);
    const kui::Style& st = ctx->style;
    const int32_t w = int32_t(std::lround(700 * st.scale)), h = int32_t(std::lround(500 * st.scale));
    if (!kui::begin_window(ctx, "Preferences", {0, 0, w, h}, WF::Large_Radius | WF::No_Create | WF::Resizable)) return;
    Preferences_Window& win = *app().window.preferences_window;
    const int64_t section =
        settings_window_sections(ctx, SECTIONS, &win.split, &win.search, SECTION_SHORTCUTS, win.last_section);
    const bool shortcuts = section == SECTION_SHORTCUTS;
    kui::push_size(ctx, Size_Id::Content_Padding_X, shortcuts ? Unit(0) : Unit(-st.size(Size_Id::Padding_X)));
    kui::push_size(ctx, Size_Id::Content_Padding_Y, shortcuts ? Unit(0) : Unit(-st.size(Size_Id::Padding_Y)));
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background2));
    kui::layout_push_rect(ctx, kui::layout_next(ctx));
    kui::begin_panel(ctx, "#panel", WF::Square_Corners);
    kui::pop_color(ctx);
    switch (section) {
    case SECTION_GENERAL: general_section(ctx, win.search); break;
    case SECTION_VIEWPORT_QUALITY: viewport_quality_section(ctx, win.search); break;
    case SECTION_SHORTCUTS: ui_shortcut_editor(ctx, win.search); break;
    case SECTION_CAMERA: camera_section(ctx); break;
    case SECTION_USER_VARIABLES: user_variables_section(ctx); break;
    default: break;
    }
    kui::end_panel(ctx, 0);
    kui::pop_size(ctx);
    kui::pop_size(ctx);
    win.last_section = section;
    kui::end_window(ctx);
}

}  // namespace cindrova2
