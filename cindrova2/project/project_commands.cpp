// The project commands: open (with the unsaved-changes question and the
// offer to open files of an older format in the older program), save, save
// as, read-only copies, the recent-project list and the last directories.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "cindrova2/project/project.h"
#include "kio/dialog.h"
#include "kio/kio.h"

extern char** environ;

namespace cindrova2 {

namespace {

constexpr size_t RECENT_PROJECT_LIMIT = 100;

bool run_file_dialog(const File_Dialog_Request& request, std::string* chosen) {
    if (app().file_dialog) return app().file_dialog(request, chosen);
    kio::Context* ctx = app().kio;
    if (!ctx || ctx->dialog_providers.empty()) return false;
    const size_t i = size_t(std::clamp<int64_t>(ctx->dialog_provider, 0, int64_t(ctx->dialog_providers.size()) - 1));
    const kio::Dialog_Provider_Entry& e = ctx->dialog_providers[i];
    if (!e.provider) return false;
    std::vector<kio::File_Filter> filters;
    for (const auto& [name, ext] : request.filters) filters.push_back(kio::File_Filter{name, {ext}});
    auto call = request.save ? e.provider->save_file : e.provider->open_file;
    if (!call) return false;
    kio::Dialog_Result r = call(e.user, request.title, request.directory, request.file, filters);
    if (!r.ok) return false;
    *chosen = r.path;
    return true;
}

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

// Saves the current project where it belongs; false when it was not saved.
bool save_current_for_pending() {
    Project* p = app().current;
    if (p->settings.read_only) {
        show_read_only_dialog();
        return false;
    }
    if (!p->path.empty()) return save_project_internal(p->path, true);
    return save_project_as_dialog(false, true);
}

}  // namespace

void ask_unsaved_changes(std::function<void()> action) {
    app().pending_action = std::move(action);
    show_dialog("Save Project", "The current project has unsaved changes.", "", "popup_warning",
                {"Save", "Cancel", "Don't Save"}, [](void*, int64_t button, kui::Context*) {
                    std::function<void()> action = std::move(app().pending_action);
                    app().pending_action = nullptr;
                    if (button == 0) {
                        if (save_current_for_pending() && action) action();
                    } else if (button == 2) {
                        if (action) action();
                    }
                });
}

namespace {

bool browse_project_file(std::string* chosen) {
    File_Dialog_Request r;
    r.title = "Open Project File";
    r.directory = app().preferences.last_directories[size_t(Last_Directory_Type::Project)];
    if (r.directory.empty()) r.directory = "exe://";
    r.filters = {{"Project Files", "cindr"}};
    return run_file_dialog(r, chosen);
}

void browse_and_open() {
    std::string chosen;
    if (browse_project_file(&chosen)) open_project_internal(chosen);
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
        std::string& old_path = app().preferences.old_cindrova_path;
        if (!app().old_version_executable_exists) {
            File_Dialog_Request r;
            r.title = "Open Cindrova";
            r.directory = directory_part(old_path);
            r.file = file_part(old_path);
            r.filters = {{"Executable", "exe"}};
            std::string chosen;
            if (!run_file_dialog(r, &chosen)) return;
            old_path = chosen;
        }
        // The program is started with an argument vector, and the application
        // quits only when it really started.
        const std::string program = app().kio ? absolute(old_path) : old_path;
        if (spawn({program.empty() ? old_path : program, app().old_version_project_path})) app().quit = true;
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
    std::string issues;
    Project* loaded = nullptr;
    const serialize::Reader_Error e = load_project_from_file(path, &issues, &loaded);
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

bool save_project_as_dialog(bool read_only, bool adopt) {
    Project* p = app().current;
    p->settings.read_only = read_only;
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
    std::string chosen;
    const bool result = run_file_dialog(r, &chosen) && save_project_internal(chosen, adopt);
    p->settings.read_only = false;
    return result;
}

void perform_project_save_as(int button) {
    if (button == 0) perform_shortcut("project-save-as");
}

namespace {

// The next free name with a raised number: "fire_002.cindr" after "fire_001.cindr",
// "fire_001.cindr" after "fire.cindr".
std::string increment_filename(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const size_t stem_end = (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) ? path.size() : dot;
    std::string stem(path.substr(0, stem_end));
    const std::string ext(path.substr(stem_end));
    size_t digits = 0;
    while (digits < stem.size() && std::isdigit(uint8_t(stem[stem.size() - 1 - digits]))) ++digits;
    long long number = 0;
    size_t width = 3;
    if (digits > 0 && digits < 18) {
        number = std::stoll(stem.substr(stem.size() - digits));
        width = digits;
        stem.resize(stem.size() - digits);
    } else {
        stem += "_";
    }
    for (;;) {
        ++number;
        std::string n = std::to_string(number);
        if (n.size() < width) n.insert(0, width - n.size(), '0');
        std::string candidate = stem + n + ext;
        if (!app().kio || !kio::query(app().kio, candidate).ok) return candidate;
    }
}

}  // namespace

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
        else save_project_internal(increment_filename(p->path), true);
    } else if (take_command("project-open")) {
        open_project("");
    }
}

bool handle_project_undo_redo(const Undo_Frame_Input& input) {
    Project* p = app().current;
    if (!p || input.exporting || input.widget_active) return false;
    bool changed = false;
    if (input.last_input_time > p->undo.last_commit_time && input.last_input_time <= input.now - 0.05) {
        // A snapshot that could not be made is tried again next frame; an
        // unchanged graph counts as handled.
        const undo::Commit_Result r = undo::commit_snapshot(p->undo, p->graph);
        changed = r == undo::Commit_Result::Committed;
        if (r != undo::Commit_Result::Failed) p->undo.last_commit_time = input.now;
    }
    bool stepped = false;
    if (take_command("undo")) stepped = undo::undo(p->undo, &p->graph);
    else if (take_command("redo")) stepped = undo::redo(p->undo, &p->graph);
    if (stepped) p->undo.last_commit_time = input.now;
    return changed || stepped;
}

}  // namespace cindrova2
