// The project commands: open (with the unsaved-changes question and the
// offer to open files of an older format in the older program), save, save
// as, read-only copies, the recent-project list and the last directories.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/log.h"
#include "cindrova2/project/project.h"
#include "kio/dialog.h"
#include "kio/kio.h"
#include "kui/strings.h"

extern char** environ;

namespace cindrova2 {

namespace {

constexpr size_t RECENT_PROJECT_LIMIT = 100;

std::vector<kio::File_Filter> dialog_filters(const File_Dialog_Request& request) {
    std::vector<kio::File_Filter> filters;
    // Pairs that share a name make one filter of several extensions.
    for (const auto& [name, ext] : request.filters) {
        if (!filters.empty() && filters.back().name == name)
            filters.back().spec.push_back(ext);
        else
            filters.push_back(kio::File_Filter{name, {ext}});
    }
    return filters;
}

// The system's file dialog is there unless only the "null" provider is.
bool host_file_dialog_available(kio::Context* ctx) {
    if (!ctx || ctx->dialog_providers.empty()) return false;
    const size_t i = size_t(std::clamp<int64_t>(ctx->dialog_provider, 0, int64_t(ctx->dialog_providers.size()) - 1));
    const kio::Dialog_Provider* p = ctx->dialog_providers[i].provider;
    return p && std::string_view(p->name) != kio::null_dialog_provider.name;
}

// The proposed path of the typed-path dialog: the starting folder as a host
// path, with the proposed file name.
std::string proposed_path(const File_Dialog_Request& request) {
    std::string dir = request.directory;
    if (kio::Context* ctx = app().kio; ctx && !dir.empty()) {
        // Folders of the exe, cwd and home mounts have host paths.
        const kio::Find_Result f = kio::find_mount_for_path(ctx, dir);
        if (f.ok && f.mount == ctx->sys_mount) dir = kio::path_to_forward_slashes(f.rest);
    }
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir + request.file;
}

// Without a file dialog of the system the application asks in its own
// dialog box for a typed path; the choice goes on when it is answered.
void typed_path_dialog(const File_Dialog_Request& request, std::function<void(const std::string&)> then) {
    app().pending_file_choice = std::move(then);
    const std::string_view buttons[] = {request.save ? "Save" : "Open", "Cancel"};
    kui_dialog_box::show_input_dialog(
        &app().dialog, request.title, "No file dialog is available",
        "This system has no file dialog program (install zenity to get one). Type the path of the file:",
        "popup_warning", buttons, proposed_path(request), "Path",
        [](void*, int64_t button, kui::Context*) {
            std::function<void(const std::string&)> then = std::move(app().pending_file_choice);
            app().pending_file_choice = nullptr;
            const std::string path = app().dialog.input;
            if (button == 0 && !path.empty() && then) then(path);
        },
        nullptr);
}

}  // namespace

// Asks for a file and hands the chosen path on: at once with the system's
// dialog, or once the typed-path dialog is answered. Cancelling hands on
// nothing.
void choose_file(const File_Dialog_Request& request, std::function<void(const std::string&)> then) {
    std::string chosen;
    if (app().file_dialog) {
        if (app().file_dialog(request, &chosen)) then(chosen);
        return;
    }
    kio::Context* ctx = app().kio;
    if (!host_file_dialog_available(ctx)) {
        typed_path_dialog(request, std::move(then));
        return;
    }
    const std::vector<kio::File_Filter> filters = dialog_filters(request);
    const kio::Dialog_Result r =
        request.save ? kio::save_file_dialog(ctx, request.title, request.directory, request.file, filters)
                     : kio::open_file_dialog(ctx, request.title, request.directory, request.file, filters);
    if (r.ok) then(r.path);
}

namespace {

// Starts a program with an argument vector: no shell ever sees the paths.
bool posix_spawn_program(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (r != 0) {
        log_error("could not start \"%s\": %s", args[0], std::strerror(r));
        return false;
    }
    return true;
}

bool spawn(const std::vector<std::string>& argv) {
    return app().spawn ? app().spawn(argv) : posix_spawn_program(argv);
}

std::string directory_part(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string file_part(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string absolute(std::string_view path) {
    if (!app().kio) return std::string(path);
    kio::Text_Result r = kio::path_absname(app().kio, path);
    return r.ok ? r.text : std::string();
}

void show_read_only_dialog() {
    show_dialog("Save Project", "This project was set to read-only to prevent accidental overwrite",
                "Click \"Save Copy\" below to make a copy of the project which can be saved to normally",
                "popup_file_warning", {"Save Copy", "Dismiss"},
                [](void*, int64_t button, kui::Context*) { perform_project_save_as(int(button)); });
}

// Saves the current project where it belongs, then runs the action; a
// project that was not saved runs nothing.
void save_current_then(std::function<void()> action) {
    Project* p = app().current;
    if (p->settings.read_only) {
        show_read_only_dialog();
        return;
    }
    if (!p->path.empty()) {
        if (save_project_internal(p->path, true) && action) action();
        return;
    }
    save_project_as_dialog(false, true, std::move(action));
}

}  // namespace

void ask_unsaved_changes(std::function<void()> action) {
    app().pending_action = std::move(action);
    show_dialog("Save Project", "The current project has unsaved changes.", "", "popup_warning",
                {"Save", "Cancel", "Don't Save"}, [](void*, int64_t button, kui::Context*) {
                    std::function<void()> action = std::move(app().pending_action);
                    app().pending_action = nullptr;
                    if (button == 0) {
                        save_current_then(std::move(action));
                    } else if (button == 2) {
                        // The discarded work is not offered again at the next start.
                        remove_recovery_file();
                        if (action) action();
                    }
                });
}

namespace {

void browse_and_open() {
    File_Dialog_Request r;
    r.title = "Open Project File";
    r.directory = app().preferences.last_directories[size_t(Last_Directory_Type::Project)];
    if (r.directory.empty()) r.directory = "exe://";
    r.filters = {{"Project Files", "cindr"}};
    choose_file(r, [](const std::string& chosen) { open_project_internal(chosen); });
}

void old_version_dialog(std::string_view path) {
    bool exists = false;
    const std::string& old = app().preferences.old_cindrova_path;
    if (!old.empty() && app().kio) {
        kio::Find_Result f = kio::find_mount_for_path(app().kio, old);
        exists = f.ok && kio::mount_query(f.mount, f.rest).ok;
    }
    app().old_version_executable_exists = exists;
    app().old_version_project_path = std::string(path);
    const auto on_result = [](void*, int64_t button, kui::Context*) {
        if (button != 1) return;
        // The program is started with an argument vector, and the application
        // quits only when it really started.
        const auto launch = [] {
            const std::string& old_path = app().preferences.old_cindrova_path;
            const std::string program = app().kio ? absolute(old_path) : old_path;
            if (spawn({program.empty() ? old_path : program, app().old_version_project_path})) app().quit = true;
        };
        if (app().old_version_executable_exists) {
            launch();
            return;
        }
        const std::string& old_path = app().preferences.old_cindrova_path;
        File_Dialog_Request r;
        r.title = "Open Cindrova";
        r.directory = directory_part(old_path);
        r.file = file_part(old_path);
        // Executables here carry no extension, so the dialog lists every file.
        choose_file(r, [launch](const std::string& chosen) {
            app().preferences.old_cindrova_path = chosen;
            launch();
        });
    };
    show_dialog("Project Load Error",
                "The project was made with an earlier version of Cindrova and is incompatible with the current version.",
                exists ? "Click the Launch button below to open the project in the old version of Cindrova."
                       : "Click the Browse button below to find the executable for the old version of Cindrova to open "
                         "the project with.",
                "popup_error", {"Dismiss", exists ? "Launch" : "Browse"}, on_result);
}

}  // namespace

std::string recovery_file_path() { return "exe://recovery.cindr-recover"; }

void set_last_directory(Last_Directory_Type type, std::string_view path) {
    std::string dir = app().kio ? kio::path_dirname(app().kio, path) : directory_part(path);
    app().preferences.last_directories[size_t(type)] = dir;
}

void update_recent_projects(std::string_view path) {
    const std::string abs = absolute(path);
    if (abs.empty()) return;
    if (abs == absolute(recovery_file_path())) return;
    auto& list = app().preferences.recent_projects;
    auto it = std::find(list.begin(), list.end(), abs);
    if (it != list.end()) list.erase(it);
    list.push_back(abs);
    if (list.size() > RECENT_PROJECT_LIMIT) list.erase(list.begin());
}

bool open_project_internal(std::string_view path) {
    if (project_change_waits([path = std::string(path)] { open_project_internal(path); })) return false;
    // What saves into the project's folder left when they were cut short.
    if (app().kio) kio::remove_stale_save_files(app().kio, path);
    std::string issues;
    Project* loaded = nullptr;
    serialize::Reader_Error e = serialize::Reader_Error::None;
    App::Read_Ahead& ahead = app().read_ahead;
    if (ahead.project && ahead.path == path) {
        loaded = std::exchange(ahead.project, nullptr);
        issues = std::move(ahead.issues);
        ahead = {};
    } else {
        const Replacing_Read replacing;
        e = load_project_from_file(path, &issues, &loaded);
    }
    if (e != serialize::Reader_Error::None) {
        const std::string text = load_error_text(e);
        const char* name = text.c_str();
        log_info("Failed to load project %.*s -- %s", int(path.size()), path.data(), name);
        if (e == serialize::Reader_Error::Old_Format) {
            old_version_dialog(path);
        } else {
            show_dialog("Project Load Error", "Unable to load the project",
                        base::format("The project \"%.*s\" was unable to load.\n\nError: %s", int(path.size()),
                                     path.data(), name),
                        "popup_error", {"Okay"});
        }
        return false;   // the current project is untouched
    }
    if (!issues.empty())
        show_dialog("Issues when loading project", "The project was loaded but some issues were encountered", issues,
                    "popup_warning", {"Continue"});
    set_last_directory(Last_Directory_Type::Project, path);
    if (app().current) delete_project(app().current);
    app().current = loaded;
    loaded->path = absolute(path);
    update_recent_projects(loaded->path);
    reset_ui_after_project_change();
    return true;
}

void hold_read_project(std::string_view path, Project_Handle project, std::string issues) {
    App::Read_Ahead& ahead = app().read_ahead;
    if (ahead.project) delete_project(ahead.project);
    ahead = {};
    if (project) ahead = {project.release(), std::string(path), std::move(issues)};
}

void open_project(std::string_view path) {
    Project* p = app().current;
    if (!path.empty()) {
        app().pending_project_path = std::string(path);
        if (!project_has_changes(p)) {
            open_project_internal(app().pending_project_path);
        } else {
            ask_unsaved_changes([] { open_project_internal(app().pending_project_path); });
        }
        return;
    }
    if (!project_has_changes(p)) browse_and_open();
    else ask_unsaved_changes(&browse_and_open);
}

bool save_project_internal(std::string_view path, bool adopt) {
    Project* p = app().current;
    // An edit made just before the save may not be committed yet (commits
    // wait for quiet input); committing it now makes the saved state the
    // current undo entry, so the project does not turn changed right after.
    if (adopt) undo::commit(p->undo, p->graph);
    const bool ok = dump_project(p, path);
    if (ok) {
        if (!adopt) return true;
        p->saved_version = undo::state_id(p->undo);
        update_recent_projects(path);
        p->path = std::string(path);
        set_last_directory(Last_Directory_Type::Project, p->path);
        return true;
    }
    // Shown for read-only copies too: a copy that silently failed would be
    // taken for a saved one.
    show_dialog("Could not save project", "Could not save project",
                base::format("The project was unable to save to '%.*s'", int(path.size()), path.data()), "popup_error",
                {"Okay"});
    return false;
}

bool save_project_as_dialog(bool read_only, bool adopt, std::function<void()> after_saved) {
    Project* p = app().current;
    File_Dialog_Request r;
    r.save = true;
    r.title = "Save Project File";
    r.filters = {{"Project Files", "cindr"}};
    if (!p->path.empty()) {
        r.directory = directory_part(p->path);
        r.file = file_part(p->path);
    } else {
        r.directory = app().preferences.last_directories[size_t(Last_Directory_Type::Project)];
        if (r.directory.empty()) r.directory = "exe://";
    }
    // The typed-path dialog saves when it is answered, after this returned.
    auto saved = std::make_shared<bool>(false);
    choose_file(r, [saved, read_only, adopt, after = std::move(after_saved)](const std::string& chosen) {
        Project* current = app().current;
        current->settings.read_only = read_only;
        *saved = save_project_internal(chosen, adopt);
        current->settings.read_only = false;
        if (*saved && after) after();
    });
    return *saved;
}

void perform_project_save_as(int button) {
    if (button == 0) perform_shortcut("project-save-as");
}

void handle_project_commands() {
    Project* p = app().current;
    if (!p) return;
    if (take_command("project-new")) {
        if (!project_has_changes(p)) new_project(true);
        else ask_unsaved_changes([] { new_project(true); });
    } else if (take_command("project-save")) {
        if (p->settings.read_only) show_read_only_dialog();
        else if (!p->path.empty()) save_project_internal(p->path, true);
        else save_project_as_dialog(false, true);
    } else if (take_command("project-save-as")) {
        save_project_as_dialog(false, true);
    } else if (take_command("project-increment-and-save")) {
        if (p->path.empty()) save_project_as_dialog(false, true);
        else
            save_project_internal(kui::increment_filename(p->path), true);
    } else if (take_command("project-open")) {
        open_project("");
    }
}

bool handle_project_undo_redo(const Undo_Frame_Input& input) {
    Project* p = app().current;
    if (!p || input.exporting || input.widget_active) return false;
    bool changed = false;
    const bool undo_now = take_command("undo");
    const bool redo_now = !undo_now && take_command("redo");
    // An edit not yet in the history (made in the last moments, or with no
    // frame since) is committed before an undo or redo steps, so that the
    // step goes back from it instead of dropping it.
    if ((input.last_input_time > p->undo.last_commit_time && input.last_input_time <= input.now - 0.05) || undo_now ||
        redo_now) {
        // A snapshot that could not be made is tried again next frame; an
        // unchanged graph counts as handled.
        const undo::Commit_Result r = undo::commit_snapshot(p->undo, p->graph);
        changed = r == undo::Commit_Result::Committed;
        if (r != undo::Commit_Result::Failed) p->undo.last_commit_time = input.now;
    }
    bool stepped = false;
    if (undo_now)
        stepped = undo::undo(p->undo, &p->graph);
    else if (redo_now)
        stepped = undo::redo(p->undo, &p->graph);
    if (stepped) p->undo.last_commit_time = input.now;
    return changed || stepped;
}

void ask_for_file(const File_Dialog_Request& request, std::function<void(const std::string&)> then) {
    choose_file(request, std::move(then));
}

}  // namespace cindrova2
