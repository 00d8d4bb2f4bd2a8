// The context: start-up and shutdown, the mount table with its aliases, path
// resolution and the operations that act on virtual paths.
#include <cstdio>
#include <memory>

#include "base/log.h"
#include "base/platform.h"
#include "kio/dialog.h"
#include "kio/error.h"
#include "kio/kind.h"
#include "kio/mem_mount.h"
#include "kio/net_mount.h"
#include "kio/process.h"

namespace kio {

namespace {

// Resolution through RECURSIVE mounts may chain; a mount whose absolute path
// leads back into itself must not recurse without end.
constexpr int MAX_RESOLUTION_DEPTH = 16;

bool has_mount(const Context* ctx, const Mount* mount) {
    for (const Mount* m : ctx->mounts)
        if (m == mount) return true;
    return false;
}

Mount* find_label(const Context* ctx, std::string_view name) {
    for (Mount* m : ctx->mounts)
        if (m->label == name) return m;
    return nullptr;
}

Find_Result resolve(Context* ctx, std::string_view path, int depth) {
    Find_Result result;
    if (depth > MAX_RESOLUTION_DEPTH) return result;
    std::string p = path_to_forward_slashes(path);
    size_t sep = p.find("://");
    if (sep == std::string::npos) {
        if (!ctx->sys_mount) return result;
        result.mount = ctx->sys_mount;
        result.rest = std::move(p);
        result.ok = true;
        return result;
    }
    std::string_view name(p.data(), sep);
    auto alias = ctx->mount_aliases.find(name);
    if (alias != ctx->mount_aliases.end()) name = alias->second;
    std::string rest = p.substr(sep + 3);
    Mount* mount = find_label(ctx, name);
    if (!mount) {
        set_last_error(Error::Unknown_Mount, name);
        return result;
    }
    // Inside a mount, a path names something below the mount's root: a ".."
    // that would climb above it is refused. The network kind's paths are
    // addresses and are left as they are.
    if (mount->operations != &net_operations) {
        std::string confined;
        if (!confine_path(rest, &confined)) {
            set_last_error(Error::Outside_Mount, p);
            return result;
        }
        rest = std::move(confined);
    }
    if (mount->flags & Mount_Flag::RECURSIVE) {
        Text_Result abs = mount_abspath(mount, rest);
        if (abs.ok) return resolve(ctx, abs.text, depth + 1);
        Text_Result root = mount_abspath(mount, ".");
        if (!root.ok) return result;
        return resolve(ctx, root.text + "/" + rest, depth + 1);
    }
    if (rest.size() >= 2 && rest.back() == '/') rest.pop_back();
    result.mount = mount;
    result.rest = std::move(rest);
    result.ok = true;
    return result;
}

std::string with_label(const Context* ctx, const Mount* mount, std::string text) {
    if (mount == ctx->sys_mount) return text;
    return mount->label + "://" + text;
}

}  // namespace

void read_environment(Context* ctx) {
    // Each entry is split at its first '=' only: a value may itself hold '='
    // (search paths, colour settings), and cutting it at the next one would
    // hand callers a truncated value.
    for (auto& [name, value] : base::environment()) ctx->environment[name] = value;
}

const char* platform_path_name(Platform_Path p) {
    switch (p) {
        case Platform_Path::EXE: return "EXE";
        case Platform_Path::CWD: return "CWD";
        case Platform_Path::HOME: return "HOME";
    }
    return "";
}

std::string_view mount_label(const Mount* mount) { return mount ? std::string_view(mount->label) : std::string_view(); }

// ---- start-up and shutdown -------------------------------------------------

bool init(Context* ctx, const Init_Options& options) {
    const uint64_t start = base::monotonic_ns();
    ctx->kts_ctx = options.kts_ctx;
    const uint32_t flags = options.flags;
    const uint32_t rw = Mount_Flag::READ | Mount_Flag::WRITE;
    const Mount_Request empty;

    auto fail = [ctx]() {
        fini(ctx);
        return false;
    };
    auto mount_into = [&](Mount** field, const char* name, uint32_t mount_flags, const Mount_Operations* ops,
                          const Mount_Request& request) {
        Mount_Result r = mount_unlocked(ctx, name, mount_flags, ops, request);
        *field = r.mount;
        return r.ok;
    };

    if (!mount_into(&ctx->sys_mount, "sys", rw, &sys_operations, empty)) return fail();
    if ((flags & Init_Flag::DEV_MOUNT) && !mount_into(&ctx->dev_mount, "dev", rw, &dev_operations, empty))
        return fail();
    if ((flags & Init_Flag::MEM_MOUNT) && !mount_into(&ctx->mem_mount, "mem", rw, &mem_operations, empty))
        return fail();

    read_environment(ctx);

    ctx->platform_paths[int(Platform_Path::EXE)] = base::executable_folder();
    ctx->platform_paths[int(Platform_Path::CWD)] = base::working_directory();
    ctx->platform_paths[int(Platform_Path::HOME)] = base::user_data_folder();
    for (Platform_Path p : {Platform_Path::EXE, Platform_Path::CWD, Platform_Path::HOME}) {
        ctx->platform_paths[int(p)] = path_to_forward_slashes(ctx->platform_paths[int(p)]);
        log_info("Detected path %s = %s", platform_path_name(p), ctx->platform_paths[int(p)].c_str());
    }

    const uint32_t folder_flags = rw | Mount_Flag::RECURSIVE;
    auto folder_request = [](const std::string& source) {
        Mount_Request r;
        r.flags = File_Flag::READ | File_Flag::WRITE;
        r.source_kind = Source_Kind::TEXT;
        r.text = source;
        return r;
    };
    if ((flags & Init_Flag::EXE_MOUNT) &&
        !mount_into(&ctx->exe_mount, "exe", folder_flags, &path_operations,
                    folder_request(ctx->platform_paths[int(Platform_Path::EXE)])))
        return fail();
    if ((flags & Init_Flag::CWD_MOUNT) &&
        !mount_into(&ctx->cwd_mount, "cwd", folder_flags, &path_operations,
                    folder_request(ctx->platform_paths[int(Platform_Path::CWD)])))
        return fail();
    if (!options.name.empty()) {
        std::string home = base::format("%s/Korvane/%s", ctx->platform_paths[int(Platform_Path::HOME)].c_str(),
                                        options.name.c_str());
        if (!mount_into(&ctx->home_mount, "home", folder_flags, &path_operations, folder_request(home)))
            return fail();
    }

    if (flags & Init_Flag::NET_MOUNT) {
        if (!mount_into(&ctx->net_mount, "net", Mount_Flag::READ, &net_operations, empty)) return fail();
        register_mount_alias(ctx, "http", "net");
        register_mount_alias(ctx, "https", "net");
    }

    ctx->process_provider = (flags & Init_Flag::WIN32_PROCESSES) ? &host_process_provider : &null_process_provider;

    // Dialog providers: the host's (when its init succeeds) first, so that it
    // is current, then "null" always; "null" is registered without its init.
    auto has_provider = [ctx](std::string_view name) {
        for (const Dialog_Provider_Entry& e : ctx->dialog_providers)
            if (e.provider && name == e.provider->name) return true;
        return false;
    };
    if ((flags & Init_Flag::WIN32_DIALOGS) && !has_provider(host_dialog_provider.name)) {
        Dialog_Provider_Init_Result made = host_dialog_provider.init(ctx);
        if (made.ok && !register_dialog_unlocked(ctx, &host_dialog_provider, made.user))
            host_dialog_provider.fini(made.user);
    }
    if (!has_provider(null_dialog_provider.name)) register_dialog_unlocked(ctx, &null_dialog_provider, nullptr);

    log_info("Initialized KIO in %s", base::format_duration(int64_t(base::monotonic_ns() - start)).c_str());
    return true;
}

void fini(Context* ctx) {
    {
        kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
        // Reverse mounting order. A mount that still has open files reports
        // itself once (unmount prints why) and stays in the list, so that the
        // close of its last file can still unmount it; the rest go.
        for (size_t i = ctx->mounts.size(); i-- > 0;) {
            if (i < ctx->mounts.size()) unmount_unlocked(ctx, ctx->mounts[i]);
        }
        for (Mount** field : {&ctx->mem_mount, &ctx->dev_mount, &ctx->net_mount, &ctx->sys_mount, &ctx->exe_mount,
                              &ctx->cwd_mount, &ctx->home_mount}) {
            if (*field && !has_mount(ctx, *field)) *field = nullptr;
        }
        for (const Dialog_Provider_Entry& e : ctx->dialog_providers)
            if (e.provider && e.provider->fini) e.provider->fini(e.user);
        ctx->dialog_providers.clear();
        ctx->dialog_provider = 0;
    }
    ctx->mount_aliases.clear();
    ctx->environment.clear();
    for (std::string& p : ctx->platform_paths) p.clear();
    ctx->process_provider = nullptr;
    ctx->kts_ctx = nullptr;
}

// ---- mounts ----------------------------------------------------------------

Mount_Result mount_unlocked(Context* ctx, std::string_view name, uint32_t flags, const Mount_Operations* operations,
                            const Mount_Request& request) {
    Mount_Result result;
    if (!ctx || !operations || !operations->init) return result;
    if (ctx->mount_aliases.find(name) != ctx->mount_aliases.end()) return result;
    if (find_label(ctx, name)) return result;
    Init_Result made = operations->init(ctx, request);
    if (!made.ok) return result;
    auto m = std::make_unique<Mount_Private>();
    m->ctx = ctx;
    m->operations = operations;
    m->flags = flags;
    m->instance = made.instance;
    m->label = std::string(name);
    result.mount = m.release();
    ctx->mounts.push_back(result.mount);
    result.ok = true;
    log_info("Mounted '%.*s'", int(name.size()), name.data());
    return result;
}

Mount_Result mount(Context* ctx, std::string_view name, uint32_t flags, const Mount_Operations* operations,
                   const Mount_Request& request) {
    if (!ctx) return {};
    kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
    return mount_unlocked(ctx, name, flags, operations, request);
}

bool unmount_unlocked(Context* ctx, Mount* mount) {
    if (!ctx || !mount || !has_mount(ctx, mount)) return false;
    mount->lock.lock();
    const uint64_t open = mount->statistics.opened_files.load();
    if (open != 0) {
        std::printf("Could not unmount '%s' as %d files are still opened on it\n", mount->label.c_str(), int(open));
        std::fflush(stdout);
        mount->lock.unlock();
        return false;
    }
    for (auto it = ctx->mount_aliases.begin(); it != ctx->mount_aliases.end();) {
        if (it->second == mount->label) it = ctx->mount_aliases.erase(it);
        else ++it;
    }
    for (auto it = ctx->mounts.begin(); it != ctx->mounts.end(); ++it) {
        if (*it == mount) {
            ctx->mounts.erase(it);
            break;
        }
    }
    if (mount->operations->fini) mount->operations->fini(ctx, mount->instance);
    mount->lock.unlock();
    std::unique_ptr<Mount_Private> owner(mount);
    return true;
}

void unmount(Context* ctx, Mount* mount) {
    if (!ctx || !mount) return;
    kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
    unmount_unlocked(ctx, mount);
}

void register_mount_alias(Context* ctx, std::string_view alias, std::string_view name) {
    kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
    if (ctx->mount_aliases.find(alias) != ctx->mount_aliases.end()) return;
    if (ctx->mount_aliases.find(name) != ctx->mount_aliases.end()) return;
    if (!find_label(ctx, name)) return;
    ctx->mount_aliases.emplace(std::string(alias), std::string(name));
}

std::vector<Mount_Info> mounts(Context* ctx) {
    kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
    std::vector<Mount_Info> infos;
    infos.reserve(ctx->mounts.size());
    for (const Mount* m : ctx->mounts) {
        Mount_Info info;
        info.name = m->label;
        info.statistics.wr_bytes = m->statistics.wr_bytes.load();
        info.statistics.rd_bytes = m->statistics.rd_bytes.load();
        info.statistics.total_files = m->statistics.total_files.load();
        info.statistics.opened_files = m->statistics.opened_files.load();
        infos.push_back(std::move(info));
    }
    return infos;
}

// ---- paths -----------------------------------------------------------------

Find_Result find_mount_for_path_unlocked(Context* ctx, std::string_view path) {
    if (!ctx) return {};
    return resolve(ctx, path, 0);
}

Find_Result find_mount_for_path(Context* ctx, std::string_view path) {
    if (!ctx) return {};
    kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
    return resolve(ctx, path, 0);
}

Query_Result mount_query(Mount* mount, std::string_view path) {
    if (!mount || !mount->operations->query) return {};
    kts::Lock_Guard<kts::Recursive_Mutex> guard(mount->lock);
    return mount->operations->query(mount, path);
}

Text_Result mount_abspath(Mount* mount, std::string_view path) {
    if (!mount || !mount->operations->abspath) return {};
    kts::Lock_Guard<kts::Recursive_Mutex> guard(mount->lock);
    return mount->operations->abspath(mount, path);
}

List_Result list(Context* ctx, std::string_view path) {
    Find_Result r = find_mount_for_path(ctx, path);
    if (!r.ok || !r.mount->operations->list) return {};
    kts::Lock_Guard<kts::Recursive_Mutex> guard(r.mount->lock);
    List_Result listed = r.mount->operations->list(r.mount, r.rest);
    if (!listed.ok) listed.ents.clear();
    return listed;
}

void ents_free(std::vector<Ent>& ents) {
    ents.clear();
    ents.shrink_to_fit();
}

bool remove(Context* ctx, std::string_view path) {
    Find_Result r = find_mount_for_path(ctx, path);
    if (!r.ok || !r.mount->operations->remove) return false;
    kts::Lock_Guard<kts::Recursive_Mutex> guard(r.mount->lock);
    return r.mount->operations->remove(r.mount, r.rest);
}

Query_Result query(Context* ctx, std::string_view path) {
    Find_Result r = find_mount_for_path(ctx, path);
    if (!r.ok) return {};
    return mount_query(r.mount, r.rest);
}

bool rename(Context* ctx, std::string_view source, std::string_view destination) {
    if (!ctx) return false;
    Find_Result from, to;
    {
        kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
        from = resolve(ctx, source, 0);
        to = resolve(ctx, destination, 0);
    }
    if (!from.ok || !to.ok) return false;
    if (from.mount == to.mount) {
        if (!from.mount->operations->rename) return false;
        kts::Lock_Guard<kts::Recursive_Mutex> guard(from.mount->lock);
        return from.mount->operations->rename(from.mount, from.rest, to.rest);
    }
    // Between mounts: copy, and remove the source only once the copy is
    // complete and closed, so that a failing copy loses nothing.
    Stream_Result in = stream_open_file_on(ctx, from.mount, from.rest, File_Flag::READ);
    if (!in.ok) return false;
    Stream_Result out = stream_open_file_on(ctx, to.mount, to.rest,
                                            File_Flag::WRITE | File_Flag::CREATE | File_Flag::REMOVE_ON_ERROR);
    if (!out.ok) {
        stream_close(in.stream);
        return false;
    }
    Size_Result size = stream_size(in.stream);
    bool copied = size.ok && stream_copy(out.stream, in.stream, size.size) && stream_flush(out.stream);
    stream_close(in.stream);
    if (!copied) {
        stream_cleanup(out.stream, true);
        return false;
    }
    if (!stream_close(out.stream)) {
        remove(ctx, destination);
        return false;
    }
    return remove(ctx, source);
}

bool make_directory_all(Context* ctx, std::string_view path) {
    Find_Result r = find_mount_for_path(ctx, path);
    if (!r.ok) return false;
    if (!r.mount->operations->mkdir) {
        set_last_error(Error::Unsupported, path);
        return false;
    }
    kts::Lock_Guard<kts::Recursive_Mutex> guard(r.mount->lock);
    const std::string& rest = r.rest;
    // The first folder that could not be made says why the rest are missing.
    Error first = Error::None;
    std::string first_detail;
    for (size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] != '/') continue;
        clear_last_error();
        if (!r.mount->operations->mkdir(r.mount, std::string_view(rest).substr(0, i)) && first == Error::None &&
            last_error() != Error::None) {
            first = last_error();
            first_detail = std::string(path);
        }
    }
    clear_last_error();
    if (r.mount->operations->mkdir(r.mount, rest)) return true;
    if (first != Error::None && (last_error() == Error::Not_Found || last_error() == Error::None))
        set_last_error(first, first_detail);
    return false;
}

bool confine_path(std::string_view path, std::string* out) {
    const bool rooted = !path.empty() && path[0] == '/';
    std::vector<std::string_view> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(i, end - i);
        if (part == "..") {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = end + 1;
    }
    std::string joined = rooted ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) joined.push_back('/');
        joined.append(parts[k]);
    }
    *out = std::move(joined);
    return true;
}

std::string clean_path(std::string_view path) {
    if (path.empty()) return ".";
    const bool rooted = path[0] == '/';
    std::string out;
    out.reserve(path.size());
    if (rooted) out.push_back('/');
    // `floor` is where ".." may no longer back up: after the root slash, or
    // after leading ".." elements of a relative path.
    size_t floor = out.size();
    size_t i = rooted ? 1 : 0;
    const size_t n = path.size();
    while (i < n) {
        if (path[i] == '/') {
            ++i;
        } else if (path[i] == '.' && (i + 1 == n || path[i + 1] == '/')) {
            ++i;
        } else if (path[i] == '.' && path[i + 1] == '.' && (i + 2 == n || path[i + 2] == '/')) {
            i += 2;
            if (out.size() > floor) {
                size_t cut = out.size() - 1;
                while (cut > floor && out[cut] != '/') --cut;
                out.resize(cut);
            } else if (!rooted) {
                if (!out.empty()) out.push_back('/');
                out += "..";
                floor = out.size();
            }
        } else {
            if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('/');
            while (i < n && path[i] != '/') out.push_back(path[i++]);
        }
    }
    if (out.empty()) return ".";
    return out;
}

std::string path_dirname(Context* ctx, std::string_view path) {
    Find_Result r = find_mount_for_path(ctx, path);
    if (!r.ok) return {};
    size_t slash = r.rest.rfind('/');
    std::string dir = clean_path(slash == std::string::npos ? std::string_view() : std::string_view(r.rest).substr(0, slash + 1));
    return with_label(ctx, r.mount, std::move(dir));
}

Text_Result path_absname(Context* ctx, std::string_view path) {
    Find_Result r = find_mount_for_path(ctx, path);
    if (!r.ok) return {};
    Text_Result abs = mount_abspath(r.mount, r.rest);
    if (!abs.ok) return {};
    return {with_label(ctx, r.mount, std::move(abs.text)), true};
}

std::string path_to_forward_slashes(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string path_to_backward_slashes(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// ---- memory helpers ----------------------------------------------------------

std::string mem_link_bytes(Context* ctx, const void* data, size_t size, bool flag) {
    if (!ctx || !ctx->mem_mount) return {};
    Mem_FS* fs = static_cast<Mem_FS*>(ctx->mem_mount->instance);
    std::string name;
    {
        kts::Lock_Guard<kts::Mutex> guard(fs->lock);
        name = mem_fs_link_unlocked(fs, data, size, flag);
    }
    if (name.empty()) return {};
    return ctx->mem_mount->label + "://" + name;
}

Mount_Result mount_from_memory(Context* ctx, std::string_view name, const void* data, size_t size, bool copy) {
    if (!ctx || !ctx->mem_mount) return {};
    const Mount_Operations* zip = find_mount_kind("zip");
    if (!zip) return {};
    kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
    // The name is checked first: once the zip kind has the stream, it closes
    // it itself when it fails.
    if (ctx->mount_aliases.find(name) != ctx->mount_aliases.end() || find_label(ctx, name)) return {};
    std::string linked = mem_link_bytes(ctx, data, size, copy);
    if (linked.empty()) return {};
    Find_Result where = resolve(ctx, linked, 0);
    if (!where.ok) return {};
    Stream_Result s = stream_open_file_on(ctx, where.mount, where.rest, File_Flag::READ | File_Flag::REMOVE_ON_CLOSE);
    if (!s.ok) return {};
    Mount_Request request;
    request.flags = File_Flag::READ;
    request.source_kind = Source_Kind::STREAM;
    request.stream = s.stream;
    return mount_unlocked(ctx, name, Mount_Flag::READ, zip, request);
}

// ---- dialog provider registry ------------------------------------------------

bool register_dialog_unlocked(Context* ctx, const Dialog_Provider* provider, void* user) {
    if (!ctx || !provider) return false;
    ctx->dialog_providers.push_back({provider, user});
    return true;
}

Dialog_Providers_Result dialog_providers(Context* ctx) {
    Dialog_Providers_Result result;
    kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
    for (const Dialog_Provider_Entry& e : ctx->dialog_providers) {
        if (std::string_view(e.provider->name) != "null") result.names.push_back(e.provider->name);
    }
    result.index = ctx->dialog_provider;
    return result;
}

void select_dialog_provider(Context* ctx, std::string_view name) {
    kts::Lock_Guard<kts::Recursive_Mutex> guard(ctx->mount_mutex);
    for (size_t i = 0; i < ctx->dialog_providers.size(); ++i) {
        if (name == ctx->dialog_providers[i].provider->name) {
            ctx->dialog_provider = int64_t(i);
            return;
        }
    }
}

}  // namespace kio
