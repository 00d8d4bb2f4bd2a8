#include "cindrova2/ui/ui_main.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>

#include "base/allocator.h"
#include "base/context_random.h"
#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/frame.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/ui_export.h"
#include "cindrova2/ui/ui_graph.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_parameters.h"
#include "cindrova2/ui/ui_profiler.h"
#include "cindrova2/ui/ui_settings.h"
#include "cindrova2/ui/ui_timeline.h"
#include "cindrova2/update_check.h"
#include "cindrova2/viewport/camera_controls.h"
#include "cindrova2/viewport/viewport.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/panel_tree/panel_tree.h"
#include "kui/panel_tree/splitter.h"
#include "kui/section.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using namespace ui_names;
namespace pt = kui_panel_tree;

constexpr kui_renderer::Color transparent{0, 0, 0, 0};

// The whole body of the current layout as its next cell.
void queue_body(kui::Context* ctx) {
    const kui::Layout& l = ctx->layout_stack.back();
    kui::layout_push_rect(ctx, l.body);
}

bool window_button(kui::Context* ctx, std::string_view icon, Color_Id hover) {
    const kui::Style& st = ctx->style;
    kui::Rect r = kui::layout_next(ctx);
    const int32_t py = st.size(Size_Id::Padding_Y);
    r.y -= py;
    r.h += 2 * py;
    const kui::Id id = kui::get_id(ctx, std::string("##") + std::string(icon));
    const kui::Interaction in = kui::widget_interaction(ctx, id, r, 0);
    ctx->last_id = id;
    ctx->last_rect = r;
    const bool lit = ctx->hover_id == id || ctx->active_id == id;
    if (lit) kui::draw_rect(ctx, r, st.color(hover));
    kui::draw_icon_named(ctx, r, icon, st.color(lit ? Color_Id::Text : Color_Id::Text_Dim));
    return in & kui::Interaction_Bit::Clicked;
}

void today(int* month, int* day) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    *month = utc.tm_mon + 1;
    *day = utc.tm_mday;
}

// Runs the action at once, or after the unsaved-changes question.
void ask_then(std::function<void()> action) {
    if (!project_has_changes(app().current)) action();
    else ask_unsaved_changes(std::move(action));
}

void menu_bar_row(kui::Context* ctx, const Platform_Window& platform, bool home) {
    const kui::Style& st = ctx->style;
    kui::push_color(ctx, Color_Id::Divider, home ? transparent : st.color(Color_Id::Divider));
    queue_body(ctx);
    kui::splitter(ctx, "#menu_bar", 38, false, nullptr, true);
    const kui::Rect row = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, row);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(Size_Id::Padding_Y));
    const int32_t row_h = ctx->layout_stack.back().body.h;
    kui::layout_row(ctx, {Unit(0)}, {Unit(-row_h)}, true);

    // Left: margin, logo, home button, "Return to Project".
    kui::layout_cut(ctx, false, Unit(Size_Id::Padding_X), Unit(0));
    kui::layout_next(ctx);
    kui::layout_cut(ctx, false, Unit(26), Unit(Size_Id::Spacing_X));
    int month = 1, day = 1;
    today(&month, &day);
    kui::draw_icon(ctx, 0, kui::layout_next(ctx), logo_for_date(month, day), 0);
    kui::layout_cut(ctx, false, Unit(26), home ? Unit(Size_Id::Spacing_X) : Unit(0));
    bool toggle_home = pressed(kui::button(ctx, "##home", "home", 0));
    if (home) {
        kui::layout_cut(ctx, false, button_column(ctx, 122, "Return to Project", "back", row_h), Unit(0));
        toggle_home |= pressed(kui::button(ctx, "Return to Project", "back", 0));
    }

    // The menus.
    if (!home) {
        kui::push_size(ctx, Size_Id::Spacing_X, Unit(0));
        menu_bar(ctx);
        kui::pop_size(ctx);
    }

    // Right, rightmost first: window buttons, update notice, notes button.
    kui::layout_cut(ctx, true, Unit(48), Unit(0));
    if (window_button(ctx, "close", Color_Id::Error)) kui::perform_shortcut(ctx, "quit");
    app().window.close_button_rect = {ctx->last_rect.x, ctx->last_rect.y, ctx->last_rect.w, ctx->last_rect.h};
    kui::layout_cut(ctx, true, Unit(48), Unit(0));
    if (window_button(ctx, platform.maximized ? "restore" : "maximize", Color_Id::Background4) && platform.window) {
        if (platform.maximized) SDL_RestoreWindow(platform.window);
        else SDL_MaximizeWindow(platform.window);
    }
    kui::layout_cut(ctx, true, Unit(48), Unit(Size_Id::Spacing_X));
    if (window_button(ctx, "minimize", Color_Id::Background4) && platform.window) SDL_MinimizeWindow(platform.window);
    if (app().run.update_check->update_available) {
        kui::layout_cut(ctx, true, Unit(110), Unit(Size_Id::Spacing_X));
        kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Bold));
        kui::push_color(ctx, Color_Id::Widget, st.color(Color_Id::Accent));
        const bool update = pressed(kui::button(ctx, "Update Available", "", 0));
        kui::tooltip(ctx, "Click to update Cindrova", "", false, false);
        kui::pop_color(ctx);
        kui::pop_font(ctx);
        if (update) ask_then([] { spawn_updater(); });
    }
    const Project* project = app().current;
    if (project && !project->settings.notes_text.empty()) {
        kui::layout_cut(ctx, true, Unit(32), Unit(Size_Id::Spacing_X));
        if (pressed(kui::button(ctx, "###project_notes", "notes", 0))) app().window_to_open = "Project Notes";
    }

    // The project title, centred in the whole window.
    if (project) {
        const std::string title =
            project_title(project->path, project_has_changes(project), app().config.store->use_long_caption_filepath);
        if (!title.empty()) {
            kui_renderer::Font* font = st.font(Font_Id::Font);
            const int32_t w = kui::text_width(title, font);
            const int32_t x = (ctx->io.window_size[0] - w) / 2;
            kui::push_clip_rect(ctx, row, false, WF::Square_Corners);
            kui::push_size(ctx, Size_Id::Padding_X, Unit(0));
            kui::draw_text_in_rect(ctx, {x, row.y, w + 1, row.h}, title, st.color(Color_Id::Text_Dim), Font_Id::Font,
                                   WF::No_Truncate);
            if (project_has_changes(project))
                kui::draw_text_in_rect(ctx, {x + w, row.y, 1000, row.h}, " (Edited)", st.color(Color_Id::Dimmer),
                                       Font_Id::Font, WF::No_Truncate);
            kui::pop_size(ctx);
            kui::pop_clip_rect(ctx);
        }
    }
    if (toggle_home) app().show_home_screen = !app().show_home_screen;
    kui::pop_layout(ctx);
    kui::pop_color(ctx);

    // The empty parts of the row act as the title bar of the borderless window.
    if (platform.caption_hovered) {
        const kui::Rect* clip = kui::current_clip(ctx);
        *platform.caption_hovered = kui::point_in_rect(ctx->io.mouse_pos, row) && ctx->hover_id == 0 &&
                                    ctx->hover_window == kui::current_window(ctx) &&
                                    (!clip || kui::point_in_rect(ctx->io.mouse_pos, *clip));
    }
}

std::string_view panel_title(std::string_view name) {
    if (name == "viewport") return "Viewport";
    if (name == "timeline") return "Timeline";
    if (name == "graph") return "Graph";
    return "Parameters";
}

// One project panel: its rectangle from the tree (or the whole area while
// it is fullscreen), the section header whose grip starts a drag, the body.
void project_panel(kui::Context* ctx, pt::Panel_Tree* tree, std::string_view name, uint64_t fullscreen_number) {
    const pt::Handle handle = pt::queue_panel_rect(ctx, tree, name);
    kui::toggle_fullscreen_under_mouse(ctx, fullscreen_number);
    const kui::Rect r = kui::layout_next(ctx);
    if (r.w <= 0 || r.h <= 0) return;
    const kui::Style& st = ctx->style;
    kui::push_clip_rect(ctx, r, true, WF::Square_Corners);
    kui::layout_push_rect(ctx, r);
    uint16_t hit = 0;
    const int64_t button = kui::begin_section(ctx, name, nullptr, {}, &hit);
    if (hit && button == -1 && tree) tree->dragged = handle;
    kui::draw_text_in_rect(ctx, kui::layout_next(ctx), panel_title(name), st.color(Color_Id::Text), Font_Id::Font_Bold, 0);
    const kui::Rect body = kui::layout_next(ctx);
    kui::draw_rect(ctx, body, st.color(Color_Id::Background2));
    if (name == "viewport") app().viewport_rect = {body.x, body.y, std::max(body.w, 4), std::max(body.h, 4)};
    kui::pop_id(ctx);
    kui::pop_clip_rect(ctx);
}

void project_panels(kui::Context* ctx) {
    home_screen_release_thumbnails(ctx);
    kui::splitter(ctx, "#status_bar", 24, true, nullptr, true);
    const kui::Rect upper = kui::layout_next(ctx);
    const kui::Rect strip = kui::layout_next(ctx);
    pt::Panel_Tree& tree = app().config.store->panel_tree;
    const uint64_t full = kui::fullscreen_panel;
    app().viewport.camera_hints = &app().window.main_window->status_bar_items;
    if (full >= 1 && full <= 4) {
        static constexpr std::string_view by_number[] = {"graph", "parameters", "viewport", "timeline"};
        kui::layout_push_rect(ctx, upper);
        // Without a tree the panel finds no rectangle: it takes the queued one.
        if (full == 3) ui_viewport_section(ctx, nullptr);
        else if (full == 2) ui_parameters_section(ctx, nullptr);
        else if (full == 1) ui_graph_section(ctx, nullptr);
        else if (full == 4) ui_timeline(ctx, nullptr);
        else project_panel(ctx, nullptr, by_number[full - 1], full);
    } else {
        tree.hovered = 0;
        tree.rects.clear();
        tree.handles.clear();
        kui::layout_push_rect(ctx, upper);
        pt::process_node(ctx, &tree, tree.root);
        ui_viewport_section(ctx, &tree);
        ui_timeline(ctx, &tree);
        ui_graph_section(ctx, &tree);
        ui_parameters_section(ctx, &tree);
        pt::drag_and_drop(ctx, &tree);
    }
    viewport_camera_commands(ctx);
    kui::layout_push_rect(ctx, strip);
    kui_status_bar::status_bar(ctx, &app().window.main_window->status_bar_items, version_text());
}

void input_flash(kui::Context* ctx) {
    Main_Window& m = *app().window.main_window;
    const kui::Io& io = ctx->io;
    if (io.mouse_pressed != 0 || !io.key_pressed.empty()) {
        m.input_flash_time = ctx->current_time;
        m.input_flash_count++;
    }
    const double s = std::max(0.0, 1.0 - (ctx->current_time - m.input_flash_time) / 0.2);
    const double scale = ctx->style.scale;
    // Drawn from the context's random generator: a uniform number in [-1, 1)
    // and whole numbers below 200.
    const auto shake = [] { return double(base::context_random_u64() >> 11) * 0x1p-53 * 2 - 1; };
    const auto below_200 = [] { return uint8_t(base::context_random_u64() % 200); };
    if (kui::Panel* panel = kui::current_panel(ctx)) {
        panel->scroll[0] = int32_t(shake() * 8 * scale * s);
        panel->scroll[1] = int32_t(shake() * 8 * scale * s);
    }
    const int32_t b = int32_t(8 * scale * s);
    if (b < 1) return;
    const uint8_t red = 55 + below_200(), green = 55 + below_200(), blue = 55 + below_200();
    const kui_renderer::Color c{red, green, blue, 255};
    const auto& m_pos = io.mouse_pos;
    if (m.input_flash_count % 2 == 1) kui::draw_rect(ctx, {m_pos[0] - b / 2, 0, b, 1000000}, c);
    else kui::draw_rect(ctx, {0, m_pos[1] - b / 2, 1000000, b}, c);
    if (io.mouse_pressed != 0) kui::draw_rect(ctx, {0, 0, io.window_size[0], io.window_size[1]}, c);
}

}  // namespace

namespace ui_names {

std::string_view temp_copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(base::temp_arena().allocate(s.size(), 1));
    std::copy(s.begin(), s.end(), p);
    return {p, s.size()};
}

kui::Unit button_column(kui::Context* ctx, int32_t units, std::string_view label, std::string_view icon,
                        int32_t height) {
    return Unit(-std::max(kui::unit_to_pixels(ctx, Unit(units)), kui::button_width_for(ctx, label, icon, height)));
}

}  // namespace ui_names

std::string_view logo_for_date(int month, int day) {
    if (month == 12 && day >= 24 && day <= 26) return "logo_christmas";
    if (month == 10 && day == 31) return "logo_halloween";
    return "logo";
}

std::string_view path_last_element(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string project_title(std::string_view path, bool has_changes, bool long_caption) {
    if (!path.empty()) return std::string(long_caption ? path : path_last_element(path));
    return has_changes ? "Untitled" : "";
}

void ui_global_commands(kui::Context* ctx) {
    // "quit", the layouts, the display switches and the palettes are the
    // global commands' (run_global_commands).
    static constexpr std::string_view project_commands[] = {
        "project-new", "project-save", "project-save-as", "project-increment-and-save", "project-open", "undo", "redo"};
    for (std::string_view command : project_commands)
        if (kui::command_triggered(ctx, command)) perform_shortcut(command);
    if (kui::command_triggered(ctx, "import-file")) import_file_command(ctx);
    export_all_command(ctx);
    // What the application performed outside the toolkit (the exporter's
    // switch to the Export tab, a post-export "$" command) reaches the
    // toolkit's handlers here; the project commands stay queued for the
    // per-frame update. The graph view's framing of a project opened while
    // the home screen shows waits until the view is drawn ("Return to Project").
    static constexpr std::string_view graph_view_commands[] = {"center-graph", "frame-graph"};
    const auto listed = [](const auto& list, std::string_view command) {
        return std::find(std::begin(list), std::end(list), command) != std::end(list);
    };
    std::vector<std::string>& queued = app().performed_commands;
    for (auto it = queued.begin(); it != queued.end();) {
        if (listed(project_commands, *it) || (app().show_home_screen && listed(graph_view_commands, *it))) {
            ++it;
            continue;
        }
        kui::perform_shortcut(ctx, *it);
        it = queued.erase(it);
    }
}

void ui_main(kui::Context* ctx, const Platform_Window& platform) {
    const korvane_profiler::Zone zone("UI: Main", CINDROVA_HERE);
    App& a = app();
    // Dropped project files are opened in the order dropped.
    for (const std::string& path : ctx->io.dropped_files)
        if (path.size() >= 6 && path.compare(path.size() - 6, 6, ".cindr") == 0) open_project(path);
    // The views that draw this frame say so again: the capture preview its
    // widget id, any view of the viewport target that it was drawn.
    a.preview_widget_id = 0;
    a.run.loop->viewport_drawn = false;

    const kui::Style& st = ctx->style;
    const bool home = a.show_home_screen;
    kui::push_color(ctx, Color_Id::Background, st.color(home ? Color_Id::Background2 : Color_Id::Background));
    kui::Window* root = kui::get_window_by_id(ctx, kui::get_id(ctx, "#root_window"), 0);
    root->rect = {0, 0, ctx->io.window_size[0], ctx->io.window_size[1]};
    root->z_index = -1000;
    root->open = true;
    constexpr kui::Widget_Flags root_flags = WF::No_Title | WF::No_Content_Padding | WF::No_Horizontal_Scrollbar |
                                             WF::No_Vertical_Scrollbar | WF::Square_Corners | WF::No_Shadow;
    if (!ctx->pending_hover_window) ctx->pending_hover_window = root;
    if (kui::begin_window(ctx, "#root_window", root->rect, root_flags)) {
        kui::pop_color(ctx);
        menu_bar_row(ctx, platform, home);
        const bool show_debug = app().run.command_flags->show_debug;
        if (show_debug) {
            kui::splitter(ctx, "#debug_split", 0.8, false, nullptr, false);
        }
        if (a.show_home_screen) home_screen(ctx);
        else project_panels(ctx);
        if (show_debug) ui_debug(ctx);
        if (app().window.main_window->input_flash) input_flash(ctx);
        ui_software_cursor(ctx);
        ui_input_feedback(ctx);
        kui::end_window(ctx);
    } else {
        kui::pop_color(ctx);
    }
    // The floating windows, in drawing order.
    ui_floating_viewport(ctx);
    open_requested_window(ctx);
    ui_parameter_windows(ctx);
    ui_preferences(ctx);
    ui_project_settings(ctx);
    ui_information_windows(ctx);
    ui_palettes(ctx);
    ui_profiler(ctx);
    ui_export_variations_window(ctx);
}

}  // namespace cindrova2
