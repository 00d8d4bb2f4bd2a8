// The start-up project, the recovery question and the read-only conversion
// of project files named on the command line.
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/log.h"
#include "cindrova2/project/project.h"
#include "kio/kio.h"

namespace cindrova2 {

namespace {

constexpr std::string_view PROJECT_EXTENSION = ".cindr";

// The project the command line (or the autoload preference) named while the
// recovery question was open: "Discard" opens it, so the user still gets the
// file asked for.
std::string held_back_project;

// Where a virtual path lies on the host; empty when it lies on none.
std::string host_path(const std::string& path) {
    const kio::Text_Result r = kio::path_absname(app().kio, path);
    return r.ok ? r.text : std::string();
}

// The first project path of the command line, else the autoload preference.
std::string command_line_project(const std::vector<std::string>& args) {
    for (size_t i = 1; i < args.size(); ++i)
        if (is_project_path_argument(args[i])) return args[i];
    return app().preferences.autoload;
}

bool recovery_file_exists() {
    if (!app().kio) return false;
    const kio::Query_Result q = kio::query(app().kio, recovery_file_path());
    return q.ok && q.kind == kio::Ent_Kind::FILE;
}

// An empty recovery file holds no work (an older version made one before
// its first write, and a kill there left it): it is not offered, and the
// next autosave replaces it.
bool recovery_file_is_empty() {
    struct stat st;
    const std::string host = host_path(recovery_file_path());
    return !host.empty() && ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

}  // namespace

bool is_project_path_argument(std::string_view argument) {
    // The extension in any case ("p.CINDR"): a project named on the command
    // line is never passed over for the default one.
    if (argument.empty() || argument[0] == '-' || argument.size() < PROJECT_EXTENSION.size()) return false;
    const std::string_view tail = argument.substr(argument.size() - PROJECT_EXTENSION.size());
    for (size_t i = 0; i < tail.size(); i++)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != PROJECT_EXTENSION[i]) return false;
    return true;
}

bool has_export_argument(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a.size() >= 8 && a.compare(0, 8, "--export") == 0) return true;
    return false;
}

void open_startup_project(const std::vector<std::string>& args) {
    new_project(!(args.size() > 1 && args[1] == "--empty"));
    app().show_home_screen = true;

    held_back_project.clear();
    const bool offer = !has_export_argument(args) && take_recovery_file() && recovery_file_exists();
    if (offer && recovery_file_is_empty())
        log_info("The recovery file %s is empty: not offered", recovery_file_path().c_str());
    if (offer && !recovery_file_is_empty()) {
        held_back_project = command_line_project(args);
        app().recovery_autosave_suspended = true;
        show_dialog("Recovery File", "Load recovery file?",
                    "A recovery file from a previous session exists; would you like to load it?", "popup_warning",
                    {"Load", "Discard"}, [](void*, int64_t button, kui::Context*) { recovery_dialog_callback(int(button)); });
        return;
    }
    if (const std::string project = command_line_project(args); !project.empty()) open_project_internal(project);
}

void recovery_dialog_callback(int button) {
    // Answered from a frame within the simulation step: the answer waits as a
    // whole for the step's end, so that the recovered project is marked once
    // it is the current one.
    if (project_change_waits([button] { recovery_dialog_callback(button); })) return;
    if (button == 0) {
        if (!recovery_file_exists()) {
            if (app().current) app().current->path.clear();
        } else if (open_project_internal(recovery_file_path())) {
            // The recovered work is in no saved file yet: it counts as
            // changed, so quitting asks and the recovery file stays until
            // the work is saved.
            app().current->path.clear();
            app().current->saved_version = NEVER_SAVED_VERSION;
        } else if (!held_back_project.empty()) {
            // A recovery file that cannot be read still leaves the user the
            // project asked for (its failure is in the log and the dialog).
            open_project_internal(held_back_project);
        }
    } else if (!held_back_project.empty()) {
        open_project_internal(held_back_project);
    }
    held_back_project.clear();
    app().recovery_autosave_suspended = false;
}

namespace {

// Where "--convert-to-read-only" stands: the first argument after the
// program's own name, or 0 when the run is no conversion.
size_t conversion_position(const std::vector<std::string>& args) {
    return args.size() > 1 && args[1] == "--convert-to-read-only" ? 1 : 0;
}

}  // namespace

bool wants_read_only_conversion(const std::vector<std::string>& args) { return conversion_position(args) != 0; }

int convert_projects_to_read_only(const std::vector<std::string>& args) {
    int failed = 0;
    const size_t first = conversion_position(args) + 1;
    for (size_t i = first > 1 ? first : args.size(); i < args.size(); ++i) {
        const std::string& path = args[i];
        log_info("Converting %s..", path.c_str());
        Project* project = nullptr;
        const serialize::Reader_Error e = load_project_from_file(path, nullptr, &project);
        if (e != serialize::Reader_Error::None || !project) {
            log_info("Failed to load project (%s): %s", path.c_str(), load_error_text(e).c_str());
            ++failed;
            continue;
        }
        // Writing back what was read only in part would throw away the rest
        // of the file for good, and so would writing a later version's
        // records or settings that this one does not know: the file is left
        // as it is.
        auto joined = [](const std::vector<std::string>& list, const char* separator) {
            std::string text;
            for (const std::string& l : list) text += (text.empty() ? "" : separator) + l;
            return text;
        };
        const bool later = version_less(version_text(), project->version);
        std::string refusal;
        if (const std::vector<std::string>& lost = serialize::read_losses(); !lost.empty())
            refusal = "it could be read only in part (" + joined(lost, "; ") + ")";
        else if (const std::vector<std::string>& skipped = serialize::skipped_records(); later && !skipped.empty())
            refusal = "Cindrova " + project->version + " wrote records this version cannot read (" +
                      joined(skipped, "; ") + ")";
        else if (const std::vector<std::string>& unknown = later_version_keys(); !unknown.empty())
            refusal = "Cindrova " + project->version + " wrote settings this version does not know (" +
                      joined(unknown, ", ") + ")";
        if (!refusal.empty()) {
            log_error("Failed to convert project (%s): %s; the file is kept as it was", path.c_str(), refusal.c_str());
            delete_project(project);
            ++failed;
            continue;
        }
        project->settings.read_only = true;
        // The file is written anew beside the old one and put in its place,
        // so that no kill leaves it half-written: a file of several names
        // (hard links) is one no longer, which is said.
        struct stat before {};
        const std::string host = host_path(path);
        const nlink_t names = !host.empty() && ::stat(host.c_str(), &before) == 0 ? before.st_nlink : 1;
        kio::clear_last_error();
        const bool written = dump_project(project, path);
        if (!written) {
            log_info("Failed to dump project (%s): %s", path.c_str(), kio::last_error_message().c_str());
            ++failed;
        }
        delete_project(project);
        if (written) log_info("Sucessfully converted project (%s)", path.c_str());
        if (written && names > 1)
            log_warn(
                "The converted project (%s) was one of %llu names of one file (hard links): it is now a file of "
                "its own, and the other names keep the project as it was",
                path.c_str(), (unsigned long long)names);
    }
    log_info("Done. Exiting...");
    return failed;
}

bool keep_recovery_at_exit(const Project* project) {
    return project && !app().quit_discards_changes && project_has_changes(project);
}

namespace {
// Set when another instance holds the recovery file; the lock's descriptor
// stays open for the life of the process.
bool recovery_file_held_elsewhere = false;
int recovery_lock = -1;

}  // namespace

bool take_recovery_file() {
    if (recovery_lock >= 0) return true;
    if (recovery_file_held_elsewhere || !app().kio) return !recovery_file_held_elsewhere;
    const std::string host = host_path(recovery_file_path() + ".lock");
    // Where no lock can be made (a folder of another file system kind), the
    // file is written as before.
    // An instance that ends removes the lock file while it still holds it:
    // a lock taken on the file it removed is tried again on the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = host.empty() ? -1 : ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return true;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            recovery_file_held_elsewhere = true;
            log_info("Another instance holds the recovery file %s: this one keeps none", recovery_file_path().c_str());
            return false;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::stat(host.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            recovery_lock = fd;
            return true;
        }
        ::close(fd);
    }
    return true;
}

void release_recovery_file() {
    if (recovery_lock < 0) return;
    // Removed while held, so that no other instance holds a lock on a file
    // that is gone.
    const std::string host = host_path(recovery_file_path() + ".lock");
    if (!host.empty()) ::unlink(host.c_str());
    ::close(recovery_lock);
    recovery_lock = -1;
}

bool recovery_file_is_ours() { return !recovery_file_held_elsewhere; }

bool write_recovery_file(Project* project) {
    if (!recovery_file_is_ours() || !app().kio) return false;
    // Unsaved work may be private: the first file is made for its owner
    // alone, whole or not at all (a kill during the write leaves no file),
    // and one an older version made readable to others is set so.
    const std::string host = host_path(recovery_file_path());
    if (!host.empty()) ::chmod(host.c_str(), 0600);
    return dump_project(project, recovery_file_path(), true);
}

void remove_recovery_file() {
    if (!app().kio || !recovery_file_is_ours()) return;
    const std::string path = recovery_file_path();
    if (kio::remove(app().kio, path)) log_info("Removed %s", path.c_str());
}

}  // namespace cindrova2
