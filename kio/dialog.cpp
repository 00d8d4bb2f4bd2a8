// File dialogs: the public procedures, the host provider (a dialog tool
// started through the process provider) and the "null" provider.
#include "kio/dialog.h"

#include <memory>
#include <unistd.h>

#include "base/log.h"
#include "kio/kind.h"
#include "kio/process.h"

namespace kio {

namespace {

// ---- the host provider ----------------------------------------------------------

struct Host_Dialogs {
    Context* ctx = nullptr;
    std::string tool;  // "zenity" or "kdialog"
    std::string path;  // where it was found
};

std::string_view env_value(const Context* ctx, std::string_view name) {
    auto it = ctx->environment.find(name);
    return it == ctx->environment.end() ? std::string_view() : std::string_view(it->second);
}

// The first executable of that name on the captured PATH.
std::string find_on_path(const Context* ctx, std::string_view name) {
    std::string_view path = env_value(ctx, "PATH");
    while (!path.empty()) {
        size_t colon = path.find(':');
        std::string_view folder = path.substr(0, colon);
        path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
        if (folder.empty()) continue;  // an empty entry would mean the working folder: not searched
        std::string candidate = std::string(folder) + "/" + std::string(name);
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

Dialog_Provider_Init_Result host_init(Context* ctx) {
    if (!ctx) return {};
    if (env_value(ctx, "DISPLAY").empty() && env_value(ctx, "WAYLAND_DISPLAY").empty()) {
        log_info("File dialogs: no display, only the null provider");
        return {};
    }
    const bool kde = env_value(ctx, "XDG_CURRENT_DESKTOP").find("KDE") != std::string_view::npos;
    const char* order[2] = {kde ? "kdialog" : "zenity", kde ? "zenity" : "kdialog"};
    for (const char* tool : order) {
        std::string found = find_on_path(ctx, tool);
        if (found.empty()) continue;
        auto d = std::make_unique<Host_Dialogs>();
        d->ctx = ctx;
        d->tool = tool;
        d->path = std::move(found);
        log_info("File dialogs: %s (%s)", d->tool.c_str(), d->path.c_str());
        return {d.release(), true};
    }
    log_info("File dialogs: neither zenity nor kdialog found, only the null provider");
    return {};
}

void host_fini(void* user) { std::unique_ptr<Host_Dialogs> owner(static_cast<Host_Dialogs*>(user)); }

// Runs the tool and answers the first line it printed when it ended with 0
// (a cancel ends with 1).
Dialog_Result run_tool(Host_Dialogs* d, const std::vector<std::string>& args) {
    if (!d || args.empty()) return {};
    Spawn_Result r =
        process_spawn(d->ctx, args, {}, Process_Flag::CAPTURE_STDIO | Process_Flag::INHERIT_ENVIRONMENT, "");
    if (!r.ok || !r.process) return {};
    std::string out = process_read_all(process_stdout(r.process));
    process_read_all(process_stderr(r.process));  // toolkit warnings; read so the child never waits on them
    const int64_t code = process_join(r.process);
    if (code != 0) return {};
    size_t end = out.find('\n');
    if (end != std::string::npos) out.resize(end);
    if (out.empty()) return {};
    return {std::move(out), true};
}

Dialog_Result host_open_file(void* user, std::string_view title, std::string_view dir, std::string_view file,
                             const std::vector<File_Filter>& filters) {
    Host_Dialogs* d = static_cast<Host_Dialogs*>(user);
    if (!d) return {};
    return run_tool(d, dialog_tool_arguments(d->tool, d->path, Dialog_Kind::OPEN_FILE, title, dir, file, filters));
}

Dialog_Result host_save_file(void* user, std::string_view title, std::string_view dir, std::string_view file,
                             const std::vector<File_Filter>& filters) {
    Host_Dialogs* d = static_cast<Host_Dialogs*>(user);
    if (!d) return {};
    return run_tool(d, dialog_tool_arguments(d->tool, d->path, Dialog_Kind::SAVE_FILE, title, dir, file, filters));
}

Dialog_Result host_open_folder(void* user, std::string_view title, std::string_view dir) {
    Host_Dialogs* d = static_cast<Host_Dialogs*>(user);
    if (!d) return {};
    return run_tool(d, dialog_tool_arguments(d->tool, d->path, Dialog_Kind::OPEN_FOLDER, title, dir, {}, {}));
}

// ---- the "null" provider ----------------------------------------------------------

Dialog_Provider_Init_Result null_init(Context*) { return {nullptr, true}; }
void null_fini(void*) {}

Dialog_Result null_open_file(void*, std::string_view, std::string_view, std::string_view,
                             const std::vector<File_Filter>&) {
    log_warn("Missing open file dialog implementation");
    return {};
}

Dialog_Result null_save_file(void*, std::string_view, std::string_view, std::string_view,
                             const std::vector<File_Filter>&) {
    log_warn("Missing save file dialog implementation");
    return {};
}

Dialog_Result null_open_folder(void*, std::string_view, std::string_view) {
    log_warn("Missing open folder dialog implementation");
    return {};
}

// ---- showing a dialog ---------------------------------------------------------------

template <typename Call> Dialog_Result show(Context* ctx, std::string_view dir, Call call) {
    if (!ctx) return {};
    kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
    Find_Result where = find_mount_for_path_unlocked(ctx, dir);
    if (!where.ok) return {};
    // Folders of the exe, cwd and home mounts resolve to host paths; a folder
    // inside a memory, zip or network mount has none and opens at ".".
    std::string start = where.mount == ctx->sys_mount ? path_to_forward_slashes(where.rest) : std::string(".");
    if (ctx->dialog_provider < 0 || size_t(ctx->dialog_provider) >= ctx->dialog_providers.size()) return {};
    const Dialog_Provider_Entry entry = ctx->dialog_providers[size_t(ctx->dialog_provider)];
    if (!entry.provider || !ctx->sys_mount) return {};
    kts::Lock_Guard<kts::Recursive_Mutex> sys_guard(ctx->sys_mount->lock);
    Dialog_Result r = call(*entry.provider, entry.user, start);
    if (!r.ok) return {};
    return {path_to_forward_slashes(r.path), true};
}

void join_dir_file(std::string& out, std::string_view dir, std::string_view file) {
    out = std::string(dir);
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out += file;
}

}  // namespace

const Dialog_Provider host_dialog_provider = {
    "linux", host_init, host_fini, host_open_file, host_save_file, host_open_folder,
};

const Dialog_Provider null_dialog_provider = {
    "null", null_init, null_fini, null_open_file, null_save_file, null_open_folder,
};

std::vector<std::string> dialog_tool_arguments(std::string_view tool, std::string_view tool_path, Dialog_Kind kind,
                                               std::string_view title, std::string_view dir, std::string_view file,
                                               const std::vector<File_Filter>& filters) {
    for (const File_Filter& f : filters)
        for (const std::string& ext : f.spec)
            if (ext.empty()) return {};
    std::vector<std::string> args = {std::string(tool_path)};
    std::string start;
    join_dir_file(start, dir.empty() ? std::string_view(".") : dir, kind == Dialog_Kind::OPEN_FOLDER ? "" : file);
    auto patterns = [](const File_Filter& f) {
        std::string p;
        for (const std::string& ext : f.spec) {
            if (!p.empty()) p.push_back(' ');
            p += "*." + ext;
        }
        return p;
    };
    if (tool == "kdialog") {
        // The folder dialog keeps the host's own title.
        if (!title.empty() && kind != Dialog_Kind::OPEN_FOLDER) {
            args.push_back("--title");
            args.emplace_back(title);
        }
        if (kind == Dialog_Kind::OPEN_FOLDER) {
            args.push_back("--getexistingdirectory");
            args.push_back(start);
            return args;
        }
        args.push_back(kind == Dialog_Kind::SAVE_FILE ? "--getsavefilename" : "--getopenfilename");
        args.push_back(start);
        std::string filter;
        for (const File_Filter& f : filters) {
            if (!filter.empty()) filter.push_back('\n');
            filter += f.name + " (" + patterns(f) + ")";
        }
        if (!filter.empty()) args.push_back(filter);
        return args;
    }
    args.push_back("--file-selection");
    if (kind == Dialog_Kind::OPEN_FOLDER) {
        args.push_back("--directory");
    } else {
        if (!title.empty()) args.push_back("--title=" + std::string(title));
        // A save dialog asks before it answers a file that exists.
        if (kind == Dialog_Kind::SAVE_FILE) {
            args.push_back("--save");
            args.push_back("--confirm-overwrite");
        }
    }
    args.push_back("--filename=" + start);
    for (const File_Filter& f : filters) args.push_back("--file-filter=" + f.name + " | " + patterns(f));
    return args;
}

Dialog_Result open_file_dialog(Context* ctx, std::string_view title, std::string_view dir, std::string_view file,
                               const std::vector<File_Filter>& filters) {
    return show(ctx, dir, [&](const Dialog_Provider& p, void* user, const std::string& start) {
        return p.open_file ? p.open_file(user, title, start, file, filters) : Dialog_Result{};
    });
}

Dialog_Result save_file_dialog(Context* ctx, std::string_view title, std::string_view dir, std::string_view file,
                               const std::vector<File_Filter>& filters) {
    return show(ctx, dir, [&](const Dialog_Provider& p, void* user, const std::string& start) {
        return p.save_file ? p.save_file(user, title, start, file, filters) : Dialog_Result{};
    });
}

Dialog_Result open_folder_dialog(Context* ctx, std::string_view title, std::string_view dir) {
    return show(ctx, dir, [&](const Dialog_Provider& p, void* user, const std::string& start) {
        return p.open_folder ? p.open_folder(user, title, start) : Dialog_Result{};
    });
}

}  // namespace kio
