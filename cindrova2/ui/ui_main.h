#pragma once
// The main window, drawn once a frame: the root window with the menu-bar row
// (logo, home button, menus, window buttons, update notice, notes button,
// project title), the home screen or the project panels laid out by the
// panel tree with the status bar, the software cursor and input feedback;
// then the floating windows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/app/app.h"
#include "kui/search.h"
#include "kui/status_bar/status_bar.h"

struct SDL_Window;

namespace kui {
struct Context;
}
namespace graph {
struct Node;
}

namespace http {
struct Client;
}
namespace kui_thumbnail {
struct Context;
}

namespace cindrova2 {

// The operating-system window as the main window sees it.
struct Platform_Window {
    SDL_Window* window = nullptr;   // null: the window buttons do nothing
    bool maximized = false;
    bool* caption_hovered = nullptr;   // receives the caption-hover flag
};

// What the main window keeps across frames.
// The debug panel, software cursor and input feedback switches are the
// global commands' (*app().run.command_flags).
struct Main_Window {
    bool input_flash = false;
    std::vector<kui_status_bar::Item> status_bar_items;
    // The recent-projects submenu's width in raw pixels (measured a frame before).
    int32_t recent_submenu_width = 0;
    // Input flash: the UI time of the last press and the number of presses.
    double input_flash_time = 0;
    int64_t input_flash_count = 0;
};

// The panel names of the project view, in the order they are drawn.
inline constexpr std::string_view PANEL_NAMES[] = {"viewport", "timeline", "graph", "parameters"};

void ui_main(kui::Context* ctx, const Platform_Window& platform);
// The commands the application carries out itself, from the menus, buttons
// and key strokes of this frame: "quit" ends the run, the project commands
// go to the per-frame update, the layout switches, the display toggles and
// the palettes' opening.
void ui_global_commands(kui::Context* ctx);

// The icon of the logo for a calendar date (month 1..12, day 1..31).
std::string_view logo_for_date(int month, int day);
// The project title of the menu-bar row: empty for none.
std::string project_title(std::string_view path, bool has_changes, bool long_caption);
// The last element of a path (trailing "/" ignored).
std::string_view path_last_element(std::string_view path);

// The home screen (ui_home_screen.cpp) in the next layout cell: its pages of
// recent projects, templates, presets and online videos. Its thumbnails and
// tags are let go while the project panels are shown, so they are read again
// when it comes back. The video lists go through the given HTTP client (none:
// the home screen stays offline).
void home_screen(kui::Context* ctx);
void home_screen_release_thumbnails(kui::Context* ctx);
// The thumbnails' per-frame step, once a frame before the main window: the
// finished reads become textures (two a frame) and the cache keeps 95.
void update_thumbnails(kui::Context* ctx);
// The thumbnail cache of the run (the home screen's cards, the project's
// imported thumbnail), made with the UI context's state on first use.
kui_thumbnail::Context* thumbnail_cache(kui::Context* ctx);
void set_home_screen_http_client(http::Client* client);

// The debug panel (ui_debug.cpp) in the next layout cell.
void ui_debug(kui::Context* ctx);

// The menu bar (ui_menubar.cpp): the five menus, their popups and the hover
// switching between open menus.
void menu_bar(kui::Context* ctx);

// The information windows (ui_info_windows.cpp), each shown once opened by
// its title, and the opening of main.window_to_open: the window of that title
// comes to the front, centred, at the size its drawer starts it with.
void open_requested_window(kui::Context* ctx);
// The About window's texts: the tagline, the vision, the description and the
// maker's notice line.
struct About_Texts {
    std::string_view tagline, vision, description, notice;
};
const About_Texts& about_texts();

// The floating viewport (ui_floating_windows.cpp): while show_floating_viewport
// is set and a panel other than the viewport fills the window; its close
// button clears the preference.
void ui_floating_viewport(kui::Context* ctx);
// One window per node of the project's top-level graph, shown once opened by
// its title (parameter_window_title: the node's name, "###parameters:" and its
// id, so renaming the node keeps its window).
void ui_parameter_windows(kui::Context* ctx);
std::string parameter_window_title(graph::Node* node);
void ui_information_windows(kui::Context* ctx);

// The palettes (ui_palettes.cpp), drawn after the information windows while
// open, and the items they list.
void ui_palettes(kui::Context* ctx);
std::vector<kui::Searchable_List_Item> command_palette_items(kui::Context* ctx);
// Every node of the project's top-level graph, then its parameters (by tab
// when it has tabs); item data points to the node and the parameter index
// (-1 for the node itself), valid until the frame ends.
std::vector<kui::Searchable_List_Item> parameter_palette_items();
std::vector<kui::Searchable_List_Item> project_palette_items();

// How the parameter palette asks the parameter panels to show one
// parameter: the index and the UI time of the request, pending until a panel
// takes it.
struct Parameter_Focus_Request {
    bool pending = false;
    int64_t index = 0;
    double time = 0;
};

// The software cursor and the input-feedback overlay (ui_cursor.cpp).
void ui_software_cursor(kui::Context* ctx);
void ui_input_feedback(kui::Context* ctx);

}  // namespace cindrova2
