#pragma once
// The application's state: one record for the whole process (the way an
// immediate-mode UI keeps one context), reached through app(). It holds what
// the application's parts share and no single part owns: the services'
// contexts, preferences, the modal dialog, performed commands, the
// variation-export configuration, the viewport's size and render quality,
// and, grouped, the parts of the higher packages (window, preference file,
// set-up, viewport, exports, main loop, node registries). main fills it at
// start-up; tests fill it with their own values. The project model and the
// set-up lie above it; app() is the one accessor.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "variation_exporter/variation_exporter.h"
#include "cindrova2/app/render_quality.h"
#include "kui/dialog_box/dialog_box.h"

struct SDL_Window;
namespace kio {
struct Context;
}  // namespace kio
namespace graph {
struct Registry;
struct Context;
}  // namespace graph
namespace kui {
struct Context;
struct Shortcuts;
struct Color_Picker_Presets;
}  // namespace kui
namespace kui_graph_parameters {
struct Show_Parameter_Request;
}  // namespace kui_graph_parameters
namespace kui_graph_graph {
struct Node_Kind_Registry;
}  // namespace kui_graph_graph
namespace kui_status_bar {
struct Item;
}  // namespace kui_status_bar

namespace cindrova2 {

using i64 = int64_t;
using u64 = uint64_t;
using f64 = double;

struct Project;
// The records of the parts the higher packages define (held below).
struct Main_Window;                  // ui/ui_main.h
struct Parameter_Focus_Request;      // ui/ui_main.h
struct Parameters_Section_State;     // ui/ui_parameters.h
struct Preferences_Window;           // ui/ui_settings.h
struct Project_Settings_Window;      // ui/ui_settings.h
struct Preference_Store;             // config.h
struct Display_Queries;              // config.h
struct Viewport_Render_Preferences;  // simulator_setup/simulator_setup_render.h
struct Viewport_Render_State;        // viewport/viewport_render.h
struct Frame_Time_Ring;              // viewport/simulation_stats.h
struct Crop_State;                   // viewport/capture_preview.h
struct Export_Preview_State;         // viewport/export_preview.h
struct Profiler_Panel;               // ui/ui_profiler.h
struct Export_Services;              // export/export.h
struct Export_State;                 // export/export_internal.h
struct Saved_Export;                 // export/export_internal.h
struct Pending_Thumbnail;            // export/export_internal.h
struct Commandline_Export;           // export/commandline_export.h
struct Loop_State;                   // frame.h
struct Command_Flags;                // commands/global_commands.h
struct Update_State;                 // update_check.h
struct UI_Node_Registry;             // registry/ui_nodes.h

// A part of the state whose record a higher package defines: made on first
// use (where the record is complete, so only its users see its definition)
// and freed with the state. Assigning a fresh state, as the tests do between
// cases, keeps a Kept part (it holds what the start-up built and the
// services point into) and starts a Reset part anew. lend() shows another
// record in the part's place (null: its own again).
enum class Held_On_Reset { Kept, Reset };
template <class T, Held_On_Reset On_Reset = Held_On_Reset::Kept> class Held {
public:
    Held() = default;
    Held(const Held&) {}
    Held& operator=(const Held&) {
        if constexpr (On_Reset == Held_On_Reset::Reset) {
            std::lock_guard<std::mutex> lock(making_);
            made_.store(nullptr, std::memory_order_release);
            own_.reset();
            lent_ = nullptr;
        }
        return *this;
    }
    T& operator*() { return *get(); }
    T* operator->() { return get(); }
    T* get() {
        if (lent_) return lent_;
        T* made = made_.load(std::memory_order_acquire);
        if (made) return made;
        std::lock_guard<std::mutex> lock(making_);
        if (!own_) {
            own_ = std::make_shared<T>();
            made_.store(own_.get(), std::memory_order_release);
        }
        return own_.get();
    }
    void lend(T* record) { lent_ = record; }

private:
    std::mutex making_;
    std::atomic<T*> made_{nullptr};
    std::shared_ptr<T> own_;
    T* lent_ = nullptr;
};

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
// "orbit_sensitivity_degrees" and "pan_sensitivity").
struct Camera_Navigation {
    double orbit_sensitivity_degrees = 0.4;
    double pan_sensitivity = 10.0;
};

// ---------------------------------------------------------------------------
// The variation exporter's configuration

using Variation_Export_Config = variation_exporter::Settings;  // variation_exporter/variation_exporter.h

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
    // Called with true before and false after the read of a project that an
    // open replaces the current one with (whose work is saved, unchanged or
    // discarded by then, as the user chose): a termination request that
    // comes during the read then ends the process without waiting for it.
    // Null: the read is waited for.
    void (*replacing_read)(bool reading) = nullptr;
    // The user quit answering "Don't Save": the unsaved changes are not kept
    // in the recovery file on the way out.
    bool quit_discards_changes = false;
    bool show_home_screen = false;
    std::string window_to_open;
    // The ids of the nodes selected in the graph editor, in selection order.
    std::vector<u64> selected_node_ids;
    f64 last_recovery_autosave = 0;
    // No autosave while the recovery question is open: the file it asks about
    // would be overwritten. The preference itself is left as the user set it.
    bool recovery_autosave_suspended = false;

    // The pending action of the unsaved-changes dialog and its path.
    std::function<void()> pending_action;
    // What a path typed into the in-app file dialog goes to (the dialog the
    // application shows when the system has no file dialog program).
    std::function<void(const std::string&)> pending_file_choice;
    std::string pending_project_path;
    // A project read ahead of its opening (hold_read_project), its path and issues.
    struct Read_Ahead {
        Project* project = nullptr;
        std::string path;
        std::string issues;
    } read_ahead;
    bool old_version_executable_exists = false;
    std::string old_version_project_path;

    File_Dialog_Procedure file_dialog;             // null: the kio dialog provider
    Spawn_Procedure spawn = nullptr;               // null: posix_spawn
    std::function<f64()> wall_clock;               // seconds; null: the system clock

    // The viewport: its rectangle in the window (written by the viewport
    // panel each frame; the set-up reads its size), the render target's
    // size, its render quality and camera navigation preferences.
    Viewport_Rect viewport_rect{0, 0, 4, 4};
    // The capture preview's view: the widget id and image rectangle it
    // drew this frame; the main window resets the id to 0 at the start of
    // each frame, so 0 means no capture preview is on screen.
    uint64_t preview_widget_id = 0;
    Viewport_Rect preview_image_rect;
    Render_Target_Size viewport_render_target;
    Render_Quality_Settings render_quality = viewport_render_quality_start();
    Camera_Navigation camera;

    // The main window's panels.
    struct Window {
        Held<Main_Window> main_window;
        Held<Parameters_Section_State> parameters_section_state;
        Held<kui_graph_parameters::Show_Parameter_Request> show_parameter_request;
        Held<Parameter_Focus_Request> parameter_focus_request;
        // The colour picker's recent and saved colours: the preferences',
        // swapped in while the parameters panel draws.
        Held<kui::Color_Picker_Presets> color_presets;
        std::string graph_search_text;  // the graph editor's node search
        // The two settings windows' search, sections and fields.
        Held<Preferences_Window> preferences_window;
        Held<Project_Settings_Window> project_settings_window;
        Held<Profiler_Panel> profiler_panel;  // the profiler window's selection and zone map
        // Where the menu bar row last drew the window's close button (x, y,
        // width, height in window pixels): a click there still ends the run
        // while a fatal error's message box waits for its answer.
        std::array<int32_t, 4> close_button_rect{};
    } window;

    // The preference file and the key bindings.
    struct Config {
        Held<Preference_Store> store;
        // The bindings: the main window toolkit's once it runs (lent), else
        // the state's own.
        Held<kui::Shortcuts> shortcuts;
        SDL_Window* window = nullptr;  // whose place and size the preference file keeps
        Held<Display_Queries> displays;  // the displays' count, sizes and DPI
        // The text last written to (or read from) the preference file, once
        // load_config has read it.
        std::string written_text;
        bool loaded = false;
        // The window's last rectangle (x, y, width, height, frame included)
        // while it was not maximised: what a file written while it is keeps.
        std::array<int32_t, 4> normal_rect{};
    } config;

    // The simulation set-up's run requests.
    struct Setup {
        int64_t run_request = 0;   // RUN_REQUEST_*: what the next set-up does to the run
        bool setup_ready = false;  // the last set-up succeeded
        Held<Viewport_Render_Preferences> viewport_render_preferences;
    } setup;

    // The viewport's render and helpers.
    struct Viewport {
        Held<Viewport_Render_State> render_state;
        Held<Frame_Time_Ring> frame_time_ring;  // the statistics' frame times
        double gizmo_drag_distance = 0;         // pixels the camera gizmo's drag has travelled
        Held<Crop_State> crop;                  // the Capture tab's crop handle being dragged
        std::string capture_type_search;        // the Capture tab's capture-type picker search
        Held<Export_Preview_State> export_preview;  // the Export tab's playback, channels and loaded image
        // The simulate-and-render step drew the scene this frame (or ran an
        // export): the composed viewport texture is stale. Stays true for
        // callers that draw the viewport without that step.
        bool scene_drawn = true;
        // Where the camera controls' hints go (the main window's status bar; null: nowhere).
        std::vector<kui_status_bar::Item>* camera_hints = nullptr;
    } viewport;

    // The exports.
    struct Exports {
        Held<Export_Services> services;
        // The one export; a fresh state has none running.
        Held<Export_State, Held_On_Reset::Reset> state;
        Held<Saved_Export> saved;                   // the export waiting for the overwrite question
        Held<Pending_Thumbnail> pending_thumbnail;  // the thumbnail export waiting for "Cannot Export"
        Held<Commandline_Export> commandline;
        double last_finish_time = 0;  // UI clock seconds of the last finished export
        bool last_finished = false;   // the last export that ended wrote all its frames
        bool overwrite_confirmed = false;
        bool progress_shown = false;          // the progress window has been opened for the running export
        int64_t progress_frames_drawn = 0;    // the frames that drew it since (it takes its size in the second)
        bool paused_before_press = false;     // Pause took effect while its press still waited in the queue
        void (*variation_start)() = nullptr;  // starts the variation exporter (null: none)
    } exports;

    // The main loop, its commands and the update check.
    struct Run {
        Held<Loop_State> loop;
        // How deep the simulate-and-render step runs. The frames drawn from
        // within it (the Smooth UI Yield between its passes) only draw: the
        // step still works on the current project and its graph.
        int simulation_depth = 0;
        // What such a frame asked for that replaces the project (an open, a
        // new project, a template), carried out in order by the next
        // per-frame update outside the step.
        std::vector<std::function<void()>> waiting_project_changes;
        // How many times the current project has been replaced, so that what
        // waited for the step's end can tell whether its project is still
        // the current one.
        uint64_t project_changes = 0;
        Held<Command_Flags> command_flags;
        Held<Update_State> update_check;
        bool no_midi_device_told = false;  // the log has said that no MIDI input device is there
    } run;

    // The node registries and the graph shown when no project is open.
    struct Graphs {
        Held<graph::Registry> registry;
        Held<UI_Node_Registry> ui_nodes;
        // The graph editor's view of ui_nodes, and the count of kinds it was made from.
        Held<kui_graph_graph::Node_Kind_Registry> ui_node_kinds;
        size_t ui_node_kinds_made_from = size_t(-1);
        graph::Context* root = nullptr;
    } graphs;
};
// The process's one application state.
App& app();

// The viewport tab whose view is on screen this frame: the Render tab
// stands for the capture preview only while that drew (its widget id is
// set); otherwise the view on screen, the floating viewport or the viewport
// of the fixed capture size, is the scene's.
int64_t shown_viewport_tab(int64_t viewport_tab, uint64_t preview_widget_id);

// The span of such a read (App::replacing_read).
struct Replacing_Read {
    Replacing_Read() {
        if (app().replacing_read) app().replacing_read(true);
    }
    ~Replacing_Read() {
        if (app().replacing_read) app().replacing_read(false);
    }
    Replacing_Read(const Replacing_Read&) = delete;
    Replacing_Read& operator=(const Replacing_Read&) = delete;
};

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
