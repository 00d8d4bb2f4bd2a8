// The start-up project, the recovery question and the read-only conversion
// of project files named on the command line.
#include <cstring>

#include "base/log.h"
#include "cindrova2/project/project.h"
#include "kio/kio.h"

namespace cindrova2 {

namespace {

constexpr std::string_view PROJECT_EXTENSION = ".cindr";

// The autosave interval in force before the recovery question suspended it.
f64 suspended_autosave_interval = 0;

bool recovery_file_exists() {
    if (!app().kio) return false;
    const kio::Query_Result q = kio::query(app().kio, recovery_file_path());
    return q.ok && q.kind == kio::Ent_Kind::FILE;
}

}  // namespace

bool is_project_path_argument(std::string_view argument) {
    return !argument.empty() && argument[0] != '-' && argument.size() >= PROJECT_EXTENSION.size() &&
           argument.substr(argument.size() - PROJECT_EXTENSION.size()) == PROJECT_EXTENSION;
}

bool has_export_argument(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a.size() >= 8 && a.compare(0, 8, "--export") == 0) return true;
    return false;
}

void open_startup_project(const std::vector<std::string>& args) {
    new_project(!(args.size() > 1 && args[1] == "--empty"));
    app().show_home_screen = true;

    if (recovery_file_exists() && !has_export_argument(args)) {
        suspended_autosave_interval = app().preferences.recovery_autosave_interval;
        app().preferences.recovery_autosave_interval = 0;
        show_dialog("Recovery File", "Load recovery file?",
                    "A recovery file from a previous session exists; would you like to load it?", "popup_warning",
                    {"Load", "Discard"}, [](void*, int64_t button, kui::Context*) { recovery_dialog_callback(int(button)); });
        return;
    }
    for (size_t i = 1; i < args.size(); ++i)
        if (is_project_path_argument(args[i])) {
            open_project_internal(args[i]);
            return;
        }
    if (!app().preferences.autoload.empty()) open_project_internal(app().preferences.autoload);
}

void recovery_dialog_callback(int button) {
    if (button == 0) {
        if (!recovery_file_exists()) {
            if (app().current) app().current->path.clear();
        } else if (open_project_internal(recovery_file_path())) {
            app().current->path.clear();
        }
    }
    app().preferences.recovery_autosave_interval = suspended_autosave_interval;
}

bool wants_read_only_conversion(const std::vector<std::string>& args) {
    return args.size() > 1 && args[1] == "--convert-to-read-only";
}

int convert_projects_to_read_only(const std::vector<std::string>& args) {
    int failed = 0;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& path = args[i];
        log_info("Converting %s..", path.c_str());
        Project* project = nullptr;
        const serialize::Reader_Error e = load_project_from_file(path, nullptr, &project);
        if (e != serialize::Reader_Error::None || !project) {
            log_info("Failed to load project (%s): %s", path.c_str(), load_error_text(e).c_str());
            ++failed;
            continue;
        }
        project->settings.read_only = true;
        const bool written = dump_project(project, path);
        if (!written) {
            log_info("Failed to dump project (%s)", path.c_str());
            ++failed;
        }
        delete_project(project);
        if (written) log_info("Sucessfully converted project (%s)", path.c_str());
    }
    log_info("Done. Exiting...");
    return failed;
}

void remove_recovery_file() {
    if (!app().kio) return;
    const std::string path = recovery_file_path();
    if (kio::remove(app().kio, path)) log_info("Removed %s", path.c_str());
}

}  // namespace cindrova2
