#pragma once
// The project model: the one current project (its node graph, the default
// camera, settings, undo history, playback time, tags, thumbnail), its
// lifecycle, project files (writing, loading, converting older versions),
// the open and save commands with their dialogs, the recent-project list and
// the path variables of file names.
//
// The services around it (preferences, the modal dialog box, shortcuts, the
// variation exporter's settings) are reached through the application's
// state, app() of cindrova2/app/app.h.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/reflect.h"
#include "cindrova2/app/app.h"
#include "cindrova2/serialize/serialize.h"
#include "cindrova2/undo/undo.h"
#include "graph/graph.h"

namespace kio {
struct Context;
struct Dialog_Result;
}  // namespace kio
namespace kui_thumbnail {
struct Thumbnail;
}

namespace cindrova2 {

constexpr int VERSION_MAJOR = 1, VERSION_MINOR = 2, VERSION_PATCH = 5;
std::string version_text();   // "1.2.5"

// ---------------------------------------------------------------------------
// Settings


struct Project_Settings {
    std::array<f64, 2> loop_region{0, 128.0 / 60.0};
    bool loop = false;
    f64 frames_per_second = 60;
    std::string notes_text;
    std::string projection_recipe;
    bool show_notes_on_open = false;
    bool read_only = false;
    Render_Quality_Settings export_quality;
    bool view_upscale = true;
    bool show_bbox = false;
    bool show_shapes = true;
    bool show_backplates = true;
    bool show_simulation = true;
    bool show_masking = false;
    bool show_vertex_color = false;
    bool accelerator = true;
    bool mip_accelerator = true;
    bool display_r = true;
    bool display_g = true;
    bool display_b = true;
    bool display_a = true;
    bool operator==(const Project_Settings&) const = default;
};
BASE_REFLECT_DECLARE(Project_Settings);

// ---------------------------------------------------------------------------
// The project

struct Camera_Transition {
    bool active = false;
    f64 origin_time = 0;
    std::array<f64, 3> pivot{};
    f64 from_distance = 0, from_pitch = 0, from_yaw = 0, from_roll = 0;
    f64 to_distance = 0, to_pitch = 0, to_yaw = 0, to_roll = 0;
};

// The project's preview: an encoded (JPG) flipbook image and its grid.
struct Thumbnail {
    std::vector<uint8_t> image;  // empty for an imported image file until it is saved
    i64 frame_count = 1;
    f64 frame_rate = 60;
    i64 columns = 1;
    i64 rows = 1;
    bool ready = true;       // the image is loaded
    bool animated = false;   // the stored flag: chosen or exported by the user; the automatic thumbnail leaves it
    // The thumbnail cache's thumbnail that draws it: an imported image file
    // (saving encodes its decoded image), or one made of image when it is
    // first shown. Owned; disposed with the record.
    kui_thumbnail::Thumbnail* shown = nullptr;

    Thumbnail() = default;
    Thumbnail(const Thumbnail&) = delete;
    Thumbnail& operator=(const Thumbnail&) = delete;
    ~Thumbnail();
};
// A thumbnail made from caller-given encoded image bytes.
std::unique_ptr<Thumbnail> load_thumbnail_custom(std::span<const uint8_t> image);
// Whether the thumbnail's image is there to be saved: encoded bytes as they
// are, an imported file once the thumbnail cache has made its texture.
bool thumbnail_ready(const Thumbnail* thumbnail);
// The encoded image saving stores: the bytes the thumbnail holds, else the
// imported file's decoded image encoded as JPG once it is ready (kept, so
// every later save stores the same bytes); empty when there is none.
std::span<const uint8_t> thumbnail_image_to_store(Thumbnail* thumbnail);

struct Project {
    graph::Context* graph = nullptr;          // owned
    graph::Node* default_camera = nullptr;    // a Camera node outside the graph; owned; null without a Camera kind
    u64 current_camera_id = 0;
    u64 current_render_node_id = 0;
    std::string path;
    bool playing = false;
    bool recording = false;
    f64 time = 0;
    f64 last_simulation_time = 0;
    Project_Settings settings;
    undo::Context undo;
    // The undo entry id at the last save or load: the project is changed
    // while it differs from the id of the current undo entry
    // (NEVER_SAVED_VERSION: no entry has been saved, as for a recovered project).
    u64 saved_version = 0;
    std::string version;
    Camera_Transition camera_transition;
    i64 viewport_tab = 0;
    std::unique_ptr<Thumbnail> thumbnail;      // may be null
    std::vector<std::string> tags;
    std::unordered_map<u64, void*> assets;     // imported assets of Import nodes, by node id
};

bool project_has_changes(const Project* project);
// A saved_version no undo entry has: the project counts as changed until saved.
inline constexpr u64 NEVER_SAVED_VERSION = ~u64(0);
// An edit the undo history does not hold (settings, tags, thumbnail): the
// project counts as changed until it is saved.
void mark_project_changed(Project* project);

void variation_reset_config(Variation_Export_Config& config);

// ---------------------------------------------------------------------------
// Lifecycle

void new_project(bool use_default_project);
// A replacement of the current project (an open, a new project) asked for
// while the simulate-and-render step works on it, from a frame drawn within
// the step: true when `change` then waits for the step's end (the next
// per-frame update outside it carries it out); false when it may run now.
bool project_change_waits(std::function<void()> change);
// Carries out the replacements that waited for the step's end, in the order
// they were asked for.
void run_waiting_project_changes();
Project* new_project_with_graph(graph::Context* graph);
void delete_project(Project* project);
// Owns a project; deletes it with delete_project.
struct Project_Delete {
    void operator()(Project* project) const { delete_project(project); }
};
using Project_Handle = std::unique_ptr<Project, Project_Delete>;
void reset_ui_after_project_change();
std::string get_project_short_name(const Project* project);
void project_add_tag(Project* project, std::string_view tag);
void project_remove_tag(Project* project, std::string_view tag);
std::string normalize_tag(std::string_view tag);
void step_project(Project* project, f64 simulation_time, bool follow_simulation);
graph::Node* get_viewport_camera(Project* project);
graph::Node* get_render_camera(Project* project);
// Projects a world point to viewport pixels through a Camera node (its
// fields addressed by key: "exposed.position", "forward", "right", "up",
// "exposed.projection", "exposed.field_of_view", "exposed.orthographic_width",
// "display_resolution"); the simulation node gives "voxel_size".
std::array<f64, 2> camera_world_to_screen(graph::Node* simulation, std::array<f64, 3> point, graph::Node* camera,
                                          Viewport_Rect viewport);
// The first enabled Camera node upstream of a node; every node is visited
// once, so a cyclic graph from a file ends.
graph::Node* find_upstream_camera_node(graph::Node* node);

// Whether the node is of the registered type with this name.
// Fields of a node's data record by dotted key; false when the key names
// no field of a matching type.
bool get_node_f64(graph::Node* node, std::string_view key, f64* value);
bool set_node_f64(graph::Node* node, std::string_view key, f64 value);
bool get_node_bool(graph::Node* node, std::string_view key, bool* value);
bool set_node_bool(graph::Node* node, std::string_view key, bool value);

// The built-in default project (a project file embedded in the program).
std::span<const uint8_t> default_project_bytes();

// ---------------------------------------------------------------------------
// Project files

// A project metadata entry as it is being written: the value's payload is
// final (texts already in the byte area), the key is written with the records.
struct Project_Entry {
    std::string key;
    uint8_t payload[32] = {};
    u64 kind = 0;
};

// The file records the running version unless another is given (the
// built-in default project records the version it was first made with).
void serialize_project(serialize::Writer& writer, Project* project, std::string_view recorded_version = {});
void serialize_project_struct_value(serialize::Writer& writer, std::vector<Project_Entry>& entries, base::Any value,
                                    std::string_view prefix);
// The project's whole file image; empty when the two writer passes disagree.
// `header_size` 120 writes the older header, which has no notes field.
serialize::Bytes project_to_bytes(Project* project, std::string_view recorded_version = {},
                                  uint32_t header_size = serialize::HEADER_SIZE);
// The metadata keys of the last project read on this thread that a later
// version wrote and this one does not know (a save of this version drops them).
const std::vector<std::string>& later_version_keys();
// `owner_only`: a file it makes is its owner's alone from its first byte on.
bool dump_project(Project* project, std::string_view path, bool owner_only = false);
serialize::Reader_Error load_project_from_file(std::string_view path, std::string* issues, Project** out);
// The error's name as the log and the dialogs show it; for a file that could
// not be read, with the cause the last load of this thread met
// ("Invalid_Path (No such file: /home/a/b.cindr)").
std::string load_error_text(serialize::Reader_Error e);
serialize::Reader_Error load_project_internal(const serialize::Reader& reader, std::string* issues, Project** out);
void assign_value(const serialize::Reader& reader, std::span<const serialize::Metadata_Record> entries, base::Any target,
                  std::string_view prefix);
// Byte-string order of version texts: true when a sorts before b.
bool version_less(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------
// Open, save and recent projects

void open_project(std::string_view path);
// Stores the action and asks whether to save the changed project first:
// "Save" saves (a read-only project offers a copy instead) and runs it once
// saved, "Don't Save" runs it, "Cancel" does nothing.
void ask_unsaved_changes(std::function<void()> action);
// Opens the project file in place of the current one; false when it could
// not be read (the current project is untouched, a dialog says why) or when
// the open waits for the simulation step's end (project_change_waits).
bool open_project_internal(std::string_view path);
// A project already read from `path` (with the issues its read found): the
// next open_project_internal of that same path takes it instead of reading the
// file a second time. One at a time; a later call replaces (and frees) it.
void hold_read_project(std::string_view path, Project_Handle project, std::string issues);
bool save_project_internal(std::string_view path, bool adopt);
// Asks where to save the project (a copy marked read-only when read_only;
// adopted as the project's own file when adopt) and saves it there, then
// runs after_saved. True when it was saved at once; without a file dialog of
// the system the application's typed-path dialog saves when it is answered.
bool save_project_as_dialog(bool read_only, bool adopt, std::function<void()> after_saved = {});
// Asks for a file (the system's dialog, else a typed path) and hands the
// chosen path on; cancelling hands on nothing.
void ask_for_file(const File_Dialog_Request& request, std::function<void(const std::string&)> then);
void perform_project_save_as(int button);
void update_recent_projects(std::string_view path);
void set_last_directory(Last_Directory_Type type, std::string_view path);
std::string recovery_file_path();   // "exe://recovery.cindr-recover"
// The project commands of one frame, the first triggered one of
// "project-new", "project-save", "project-save-as", "project-increment-and-save", "project-open".
void handle_project_commands();
// Asks for a file (the system's dialog, else a typed path) and hands the
// chosen path on; cancelling hands on nothing.
void choose_file(const File_Dialog_Request& request, std::function<void(const std::string&)> then);
// The undo part of the per-frame update; true when a commit, undo or redo
// happened (the project commands then wait for a later frame).
struct Undo_Frame_Input {
    bool widget_active = false;
    f64 last_input_time = 0;
    f64 now = 0;
    bool exporting = false;  // an export runs: nothing is committed, undone or redone
};
bool handle_project_undo_redo(const Undo_Frame_Input& input);

// ---------------------------------------------------------------------------
// Start-up and the command line

// A project path argument: not empty, not starting with "-", at least 6 bytes, ending in ".cindr".
bool is_project_path_argument(std::string_view argument);
// Whether an argument (position 0 included) starts with "--export".
bool has_export_argument(const std::vector<std::string>& args);
// The start-up project: a new project (an empty graph when position 1 is
// "--empty"), the home screen, then either the recovery question (when the
// recovery file exists and no export was asked for) or the first project
// path of the command line, else the preference autoload.
void open_startup_project(const std::vector<std::string>& args);
// The result of the recovery question: 0 "Load", anything else "Discard".
void recovery_dialog_callback(int button);
// Whether the first argument other than "--nosplash" is "--convert-to-read-only".
bool wants_read_only_conversion(const std::vector<std::string>& args);
// Converts the projects named after "--convert-to-read-only" (every argument
// but "--nosplash") to read-only projects, in place; each failure is logged
// and the next one converted. A project read only in part is not written.
// Answers how many files failed.
int convert_projects_to_read_only(const std::vector<std::string>& args);
// Removes the recovery file; logs it when there was one.
void remove_recovery_file();
// Whether the way out writes the project to the recovery file: it has
// unsaved changes and the user did not quit discarding them.
bool keep_recovery_at_exit(const Project* project);
// The recovery file belongs to one instance at a time: the first started
// beside the executable holds a lock beside it for its life. A second one
// neither offers, writes nor removes the file (the first's live autosave).
// Taken once, at start-up; false when another instance holds it.
bool take_recovery_file();
// Gives the lock up on the way out, removing its file: a run that ended
// leaves only its recovery file (when it keeps one) beside the executable.
void release_recovery_file();
bool recovery_file_is_ours();
// Writes the project into the recovery file when it is this instance's,
// readable by its owner only.
bool write_recovery_file(Project* project);

// ---------------------------------------------------------------------------
// Path variables

std::map<std::string, std::string> get_global_and_user_variables();
// Replaces every key of the map in the text, in whole passes, at most 8.
std::string replace_variables(std::string_view text, const std::map<std::string, std::string>& variables);

}  // namespace cindrova2
