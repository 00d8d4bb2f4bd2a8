#pragma once
// The preference file "exe://config.ini": read once at start-up, written
// once at shutdown. The preferences that no other record holds live in the
// store below; the others are the project preferences of the App record,
// the viewport render quality and camera navigation of App_Globals and the
// current file-dialog provider of the virtual file system.
#include "cindrova2/app/app.h"
#include "cindrova2/app/panel_layouts.h"
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cindrova2/shortcuts.h"
#include "color_gradient/color_gradient.h"
#include "kui/graph/parameters/dimension_presets.h"

struct SDL_Window;

namespace cindrova2 {

enum class Grid_Type : int64_t { None = 0, Dot = 1, Grid = 2 };
enum class Anchor : int64_t {
    Center = 0, Top = 1, Left = 2, Bottom = 3, Right = 4, Top_Left = 5, Top_Right = 6, Bottom_Left = 7,
    Bottom_Right = 8,
};
enum class Lit_Mode : int64_t { Lit = 0, Unlit = 1 };
enum class Camera_Control_Kind : int64_t { Default = 0, Blender = 1, Industry_Compatible = 2 };
enum class Camera_Zoom_Axis : int64_t { Vertical = 0, Horizontal = 1 };

using Image_Dimension_Preset = kui_graph_parameters::Dimension_Preset;

constexpr size_t LAYOUT_SLOT_COUNT = LAYOUT_SLOTS;

struct Preference_Store {
    // General
    bool show_startup = false;
    double ui_scale = 1;            // the UI style's scale
    bool vsync = false;
    bool enable_smooth_ui = false;
    bool use_middle_click_emulation = true;
    bool use_scroll_wheel_emulation = false;
    bool use_mouse_compatibility_mode = false;
    int32_t mouse_drag_protection_delta = 5;
    bool show_floating_viewport = true;
    bool show_graph_tree = false;
    bool add_key_on_timeline_override = false;
    bool timeline_autokey = true;
    double frame_limit = 60;
    bool enable_midi_support = false;
    int64_t midi_port = 0;
    Lit_Mode unlit = Lit_Mode::Lit;
    double debug_sleep = 0;
    bool debug = false;
    std::string last_update_available_version;
    bool use_long_caption_filepath = false;
    // The update check's address (empty: no check).
    std::string update_check_url;
    // A file of certificate authorities the HTTPS client trusts beside the
    // system's own (a company's private authority); empty: none.
    std::string ca_bundle;
    // Whether files that projects name (models, backplates) may be
    // "http://" or "https://" addresses read from the network.
    bool allow_network_files = false;
    // The "https://" sites of the home screen's online video lists and of
    // their thumbnails (empty: none, nothing is fetched).
    std::string home_screen_site;
    std::string home_screen_image_site;
    // UI
    int64_t layout_index = 0;
    std::array<std::string, LAYOUT_SLOT_COUNT> layout_slots;
    // The main window's panel tree (the slot in use is layout_index).
    kui_panel_tree::Panel_Tree panel_tree;
    double graph_tree_split = 0.2;
    Grid_Type graph_grid_type = Grid_Type::Dot;
    bool show_minimap = false;
    double minimap_scale = 1;
    Anchor minimap_location = Anchor::Bottom_Right;
    // Window
    uint32_t display_config = 0;
    bool maximized = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    // Viewport: settings, stats, icons, camera gizmo, manipulator switcher.
    std::array<bool, 5> viewport_flags{true, false, false, true, true};
    bool show_viewport_render_settings = true;
    double manip_scale = 100;
    bool capture_show_crop_handles = true;
    // Timeline
    bool use_frame_units = true;
    bool snap_keys_to_frame = false;
    bool show_modulator_output = false;
    // Lists (the key bindings live in the toolkit's registry: app().config.shortcuts).
    std::vector<Image_Dimension_Preset> image_dimension_presets;
    int64_t show_saved = 0;
    std::vector<std::array<double, 4>> saved_colors, recent_colors;
    std::vector<color_gradient::Color_Gradient> gradient_presets;
    // Camera
    Camera_Control_Kind control_kind = Camera_Control_Kind::Default;
    bool orbit_invert_y = false;
    Camera_Zoom_Axis zoom_axis = Camera_Zoom_Axis::Vertical;
    bool zoom_invert_direction_mouse = false;
    bool zoom_invert_direction_wheel = false;
};
// The key bindings the preference file reads and writes are
// app().config.shortcuts (the toolkit's registry once the UI runs); the main
// window whose placement it saves is app().config.window (null: the stored
// values are kept).

// What the preference file needs of the displays (app().config.displays):
// SDL's answers where a procedure is null, a test's where it installs others.
struct Display_Queries {
    int (*display_count)() = nullptr;
    bool (*display_size)(int index, int32_t* width, int32_t* height) = nullptr;
    // The horizontal DPI of display 0; NaN when it cannot be read.
    double (*display_dpi)() = nullptr;
};
// The Adler-32 of every display's width and height (little-endian i32 each,
// in index order); 1 with no display.
uint32_t get_display_config_hash();

constexpr const char* CONFIG_PATH = "exe://config.ini";
void load_config();
void save_config();
// Writes the preference file when its text differs from the one last
// written or read, so that a change made in the running application is kept
// even when the run is killed. A maximised window stays maximised.
void save_config_when_changed();
// The text save_config writes. `running`: the window is not restored to
// read its normal rectangle, the last one seen is written instead.
std::string config_text(bool running = false);
// Applies a file's text to the store (what load_config does after reading).
void apply_config_text(std::string_view text, bool file_read);

// The saved window placement and maximise request, applied once by the
// per-frame update: answers true when the frame must end here (maximised).
bool apply_window_placement(SDL_Window* window, int64_t current_frame);

}  // namespace cindrova2
