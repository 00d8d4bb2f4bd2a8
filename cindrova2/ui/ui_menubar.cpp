// The menu bar: File, Edit, Simulation, Settings and Help, each a title
// button that toggles its popup, and the hover switching between open menus.

#include <algorithm>
#include <string>
#include <vector>

#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "kui/labels.h"
#include "kui/menu.h"
#include "kui/shortcuts.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using namespace ui_names;

constexpr size_t RECENT_SUBMENU_ENTRIES = 11;

// The desktop's opener starts the browser; the address is its only argument.
void open_external_address(std::string_view address) {
    if (!start_detached_program({"xdg-open", std::string(address)}))
        log_warn("Could not open %s", std::string(address).c_str());
}

struct Menu_Bar {
    std::vector<std::string_view> titles;
    std::string_view hovered;
};

kui::Window* popup_of(kui::Context* ctx, std::string_view title) {
    return kui::get_window_by_id(ctx, kui::get_id(ctx, title), WF::No_Create);
}

void menu_bar_item(kui::Context* ctx, Menu_Bar& bar, std::string_view title) {
    kui::push_color(ctx, Color_Id::Widget, kui_renderer::Color{0, 0, 0, 0});
    const int32_t w = std::max(0, kui::text_width(title, ctx->style.font(kui::Font_Id::Font))) +
                      2 * ctx->style.size(Size_Id::Padding_X);
    const int32_t h = ctx->layout_stack.back().body.h;
    kui::layout_row(ctx, {Unit(-w)}, {Unit(-h)}, false);
    // The press toggles: a second press on the title of the open menu closes it.
    if (pressed(kui::dropdown_button(ctx, title, "", false, 0))) kui::toggle_popup(ctx, title);
    if (ctx->hover_id == ctx->last_id && ctx->last_id != 0) bar.hovered = title;
    bar.titles.push_back(title);
    kui::pop_color(ctx);
}

bool begin_menu(kui::Context* ctx, std::string_view title, int32_t width) {
    if (!kui::begin_popup(ctx, title, Unit(width))) return false;
    // Wider than asked only where an entry would be cut.
    kui::layout_row(ctx, {Unit(-kui::menu_row_width(ctx, Unit(width)))}, {Unit(Size_Id::Menu_Item_Height)}, true);
    return true;
}

void window_entry(kui::Context* ctx, std::string_view label, std::string_view title) {
    if (pressed(kui::button_with_detail(ctx, label, "", "", 0))) app().window_to_open = std::string(title);
}

void link_entry(kui::Context* ctx, std::string_view label, std::string_view address) {
    if (pressed(kui::button_with_detail(ctx, label, "", "external_link_small", 0))) open_external_address(address);
}

// "Recent Projects...": a child popup beside the entry while it or the
// popup is under the mouse.
void recent_projects_submenu(kui::Context* ctx) {
    const std::vector<std::string>& recent = app().preferences.recent_projects;
    if (recent.empty() || !kui::begin_submenu(ctx, "Recent Projects...", "")) return;
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    Main_Window& m = *app().window.main_window;
    kui::layout_row(ctx, {Unit(-m.recent_submenu_width)}, {Unit(Size_Id::Menu_Item_Height)}, true);
    m.recent_submenu_width = kui::unit_to_pixels(ctx, Unit(90));
    const int32_t pad = 2 * ctx->style.size(Size_Id::Padding_X);
    std::string chosen;
    size_t shown = 0;
    for (size_t i = recent.size(); i-- > 0 && shown < RECENT_SUBMENU_ENTRIES; shown++) {
        kui::push_id_label(ctx, recent[i]);
        const std::string_view name = path_last_element(recent[i]);
        if (pressed(kui::button_with_detail(ctx, name, "", "", 0))) chosen = recent[i];
        // Entries draw their label in the bold font.
        m.recent_submenu_width =
            std::max(m.recent_submenu_width, kui::text_width(name, ctx->style.font(kui::Font_Id::Font_Bold)) + pad);
        kui::pop_id(ctx);
    }
    if (pressed(kui::button_with_detail(ctx, "More...", "", "", 0))) kui::perform_shortcut(ctx, "open-project-palette");
    kui::pop_size(ctx);
    kui::end_popup(ctx);
    if (!chosen.empty()) open_project(chosen);
}

void file_menu(kui::Context* ctx) {
    if (!begin_menu(ctx, "File", 190)) return;
    kui::command_menu_item(ctx, "project-new", "New Project", "", 0);
    kui::command_menu_item(ctx, "project-open", "Open Project...", "", 0);
    recent_projects_submenu(ctx);
    kui::menu_separator(ctx);
    kui::command_menu_item(ctx, "project-save", "Save", "", 0);
    kui::command_menu_item(ctx, "project-save-as", "Save As...", "", 0);
    kui::command_menu_item(ctx, "project-increment-and-save", "Increment and Save", "", 0);
    kui::menu_separator(ctx);
    kui::command_menu_item(ctx, "import-file", "Import...", "", 0);
    kui::command_menu_item(ctx, "export-all", "Export...", "", 0);
    kui::command_menu_item(ctx, "open-export-variations", "Export Variations...", "", 0);
    kui::menu_separator(ctx);
    kui::command_menu_item(ctx, "quit", "Quit", "", 0);
    kui::end_popup(ctx);
}

void command_entries(kui::Context* ctx, std::initializer_list<std::string_view> commands) {
    for (std::string_view c : commands) kui::command_menu_item(ctx, c, kui::get_command_label(ctx, c), "", 0);
}

void edit_menu(kui::Context* ctx) {
    if (!begin_menu(ctx, "Edit", 150)) return;
    const Project* p = app().current;
    const int64_t position = p ? p->undo.index : 0;
    const int64_t count = p ? int64_t(p->undo.entries.size()) : 0;
    kui::command_menu_item(ctx, "undo", kui::get_command_label(ctx, "undo"), "", position < 1 ? WF::Display_Only : 0);
    kui::command_menu_item(ctx, "redo", kui::get_command_label(ctx, "redo"), "",
                           position >= count - 1 ? WF::Display_Only : 0);
    command_entries(ctx, {"delete", "cut", "copy", "paste"});
    kui::end_popup(ctx);
}

void simulation_menu(kui::Context* ctx) {
    if (!begin_menu(ctx, "Simulation", 150)) return;
    command_entries(ctx, {"hard-reset", "reset", "step-once", "pause"});
    kui::end_popup(ctx);
}

void settings_menu(kui::Context* ctx) {
    if (!begin_menu(ctx, "Settings", 150)) return;
    window_entry(ctx, "Project Settings...", "Project Settings");
    window_entry(ctx, "Preferences...", "Preferences");
    kui::end_popup(ctx);
}

void help_menu(kui::Context* ctx) {
    if (!begin_menu(ctx, "Help", 150)) return;
    link_entry(ctx, "cindrova.app...", "https://cindrova.app");
    link_entry(ctx, "Documentation...", "https://cindrova.app/docs");
    window_entry(ctx, "Release Notes...", "Release Notes");
    if (app().current && !app().current->settings.notes_text.empty())
        window_entry(ctx, "Project Notes...", "Project Notes");
    window_entry(ctx, "3rd Party Licenses...", "3rd Party Licenses");
    window_entry(ctx, "About...", "About");
    kui::end_popup(ctx);
}

// Moving over another title while a menu is open opens that menu instead.
void hover_switching(kui::Context* ctx, const Menu_Bar& bar) {
    if (bar.hovered.empty()) return;
    const kui::Window* hovered = popup_of(ctx, bar.hovered);
    if (hovered && hovered->open) return;
    bool any_open = false;
    for (std::string_view t : bar.titles) {
        const kui::Window* w = popup_of(ctx, t);
        if (w && w->open) any_open = true;
    }
    if (!any_open) return;
    for (std::string_view t : bar.titles)
        if (kui::Window* w = popup_of(ctx, t)) w->open = false;
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, bar.hovered), 0);
    w->z_index = ++ctx->top_z_index;
    w->open = true;
    w->panel.content_size = {0, 0};
    w->rect = {ctx->io.mouse_pos[0], ctx->io.mouse_pos[1], 0, 0};
    if (ctx->io.mouse_pressed != 0) {
        ctx->hover_window = w;
        ctx->pending_hover_window = w;
    }
}

}  // namespace

void menu_bar(kui::Context* ctx) {
    Menu_Bar bar;
    menu_bar_item(ctx, bar, "File");
    file_menu(ctx);
    menu_bar_item(ctx, bar, "Edit");
    edit_menu(ctx);
    menu_bar_item(ctx, bar, "Simulation");
    simulation_menu(ctx);
    menu_bar_item(ctx, bar, "Settings");
    settings_menu(ctx);
    menu_bar_item(ctx, bar, "Help");
    help_menu(ctx);
    hover_switching(ctx, bar);
}

}  // namespace cindrova2
