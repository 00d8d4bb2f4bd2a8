#pragma once
// The application's state: one record for the whole process (the way an
// immediate-mode UI keeps one context), reached through app(). It holds what
// the application's parts share and no single part owns: the services'
// contexts, preferences, the modal dialog, performed commands, the export
// and variation-export state, the viewport's size and render quality, and
// the coming window and panel state. main fills it at start-up; tests fill
// it with their own values. The project model and the set-up lie above it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cindrova2/app/render_quality.h"
#include "kui/dialog_box/dialog_box.h"

namespace kio {
struct Context;
}  // namespace kio
namespace graph {
struct Registry;
}  // namespace graph
namespace kui {
struct Context;
}  // namespace kui

namespace cindrova2 {

using i64 = int64_t;
using u64 = uint64_t;
using f64 = double;

struct Project;
struct Export_State;   // cindrova2/export/export_internal.h

// ---------------------------------------------------------------------------
// Preferences

enum class Last_Directory_Type : i64 {
    Project = 0, Backplate = 1, Vector_Field = 2, Animation = 3, Export_Image = 4, Export_Vdb = 5,
    Color_Gradient = 6, Color_Gradient_Image = 7, Export_Particles = 8,
};
constexpr size_t LAST_DIRECTORY_COUNT = 9;

struct Preferences {
    std::string template_project;
    bool play_on_load = true;
    i64 max_undo_history = 1024;
    bool sync_timeline_to_sim = true;
    bool export_warn_on_overwrite = true;
    std::string post_export_command;           // run when an export has finished; "$name" performs a UI command
    std::string autoload;                      // a project opened at start-up when the command line names none
    f64 recovery_autosave_interval = 60;       // seconds; 0 or less: no autosave
    std::string old_cindrova_path;
    std::vector<std::pair<std::string, std::string>> user_variables;   // (name, value), in order
    std::vector<std::string> recent_projects;                          // absolute host paths, oldest first
    std::array<std::string, LAST_DIRECTORY_COUNT> last_directories;
};

// Viewport render quality (preference section "Viewport Render Quality",
// same key names): the record of the project's export quality with the start
// values that a preference file without the keys yields.
Render_Quality_Settings viewport_render_quality_start();

// Viewport camera navigation (preference section "Camera": keys
// "orbit_sensitivity_degrees" and "pan_sensitivty").
struct Camera_Navigation {
    double orbit_sensitivity_degrees = 0.4;
    double pan_sensitivity = 10.0;
};

// ---------------------------------------------------------------------------
// The variation exporter's configuration

struct Variation_Export_Config {
    i64 total_variations = 8;
    bool save_project_copies = false;
    bool randomize_first = true;
    std::string project_copy_directory;
    std::string project_copy_filename;
    std::vector<u64> excluded_nodes;        // a set, in insertion order
    i64 current_variation = 0;              // the variation being exported; 0 while none runs
};

// ---------------------------------------------------------------------------
// Dialogs and the platform's services

// Starts a program with an argument vector; true when it was started.
using Spawn_Procedure = bool (*)(const std::vector<std::string>& argv);
// A file dialog; the result's ok is false when the user cancelled.
struct File_Dialog_Request {
    std::string title, directory, file;
    std::vector<std::pair<std::string, std::string>> filters;   // (name, extension)
    bool save = false;
};
using File_Dialog_Procedure = std::function<bool(const File_Dialog_Request&, std::string* chosen)>;

// ---------------------------------------------------------------------------
// The viewport

// A rectangle of the window in pixels.
struct Viewport_Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
// The colour texture size of the viewport render target (the overlay
// renderer's), which limits the output size.
struct Render_Target_Size {
    int32_t width = 1920;
    int32_t height = 1080;
};

// ---------------------------------------------------------------------------
// The state

struct App {
    kio::Context* kio = nullptr;
    graph::Registry* registry = nullptr;
    Preferences preferences;
    Variation_Export_Config variation;
    Project* current = nullptr;

    // The toolkit context of the main window (null without a user interface).
    kui::Context* ui = nullptr;
    // The single modal dialog of the application.
    kui_dialog_box::Dialog_Box dialog;
    std::vector<std::string> performed_commands;   // kui.perform_shortcut: in the order performed
    bool quit = false;
    bool show_home_screen = false;
    std::string window_to_open;
    // The ids of the nodes selected in the graph editor, in selection order.
    std::vector<u64> selected_node_ids;
    f64 last_recovery_autosave = 0;
    // The one running export; made on first use by the exporter.
    std::shared_ptr<Export_State> export_state;

    // The pending action of the unsaved-changes dialog and its path.
    std::function<void()> pending_action;
    // What a path typed into the in-app file dialog goes to (the dialog the
    // application shows when the system has no file dialog program).
    std::function<void(const std::string&)> pending_file_choice;
    std::string pending_project_path;
    bool old_version_executable_exists = false;
    std::string old_version_project_path;

    File_Dialog_Procedure file_dialog;             // null: the kio dialog provider
    Spawn_Procedure spawn = nullptr;               // null: posix_spawn
    std::function<f64()> wall_clock;               // seconds; null: the system clock

    // The viewport: its rectangle in the window (written by the viewport
    // panel each frame; the set-up reads its size), the render target's
    // size, its render quality and camera navigation preferences.
    Viewport_Rect viewport_rect{0, 0, 4, 4};
    Render_Target_Size viewport_render_target;
    Render_Quality_Settings render_quality = viewport_render_quality_start();
    Camera_Navigation camera;
};
// The process's one application state.
App& app();

// Sets the application's dialog up (the dialog box draws it next frame).
void show_dialog(std::string_view title, std::string_view heading, std::string_view message, std::string_view icon,
                 std::initializer_list<std::string_view> buttons, kui_dialog_box::Result_Callback callback = nullptr,
                 void* user_data = nullptr);
// True from the set-up until the dialog has been answered.
bool dialog_shown();
// Answers the shown dialog as a press of its button would (its callback may
// show the next one).
void answer_dialog(int64_t button);
void perform_shortcut(std::string_view command);
// True once when the command was performed; it is consumed.
bool take_command(std::string_view command);

}  // namespace cindrova2
