// The host kinds: "sys" (the host file system, addressed by host paths) and
// "path" (a host folder under a mount name, working through "sys").
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/platform.h"
#include "kio/error.h"
#include "kio/kind.h"

namespace kio {

namespace {

struct Sys_File {
    int fd = -1;
};

int fd_of(File* file) { return reinterpret_cast<Sys_File*>(file)->fd; }

// One host call moves at most this much (the largest count Linux transfers
// in one read or write).
constexpr uint64_t MAX_TRANSFER = 0x7ffff000ull;

std::string host(std::string_view path) { return std::string(path); }

void sync_parent_folder(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// ---- sys ----------------------------------------------------------------------

const char* sys_name() { return "sys"; }

Init_Result sys_init(Context*, const Mount_Request&) { return {nullptr, true}; }

void sys_fini(Context*, void*) {}

// Why a file cannot be made where its folder is missing: the folder could
// not be made either, and the nearest folder that is there says why (a
// read-only file system, no permission); ENOENT when it could be.
int missing_folder_cause(const std::string& file) {
    std::string folder = file;
    for (;;) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos) return ENOENT;
        folder.resize(slash == 0 ? 1 : slash);
        struct stat st;
        if (::stat(folder.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return ENOTDIR;
            struct statvfs fs;
            if (::statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return EROFS;
            if (::access(folder.c_str(), W_OK) != 0) return errno;
            return ENOENT;
        }
        if (slash == 0) return ENOENT;
    }
}

File_Result sys_open(Mount*, std::string_view path, uint8_t flags) {
    int mode;
    switch (flags & (File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE)) {
        case File_Flag::READ: mode = O_RDONLY; break;
        case File_Flag::WRITE: mode = O_WRONLY; break;
        case File_Flag::READ | File_Flag::WRITE: mode = O_RDWR; break;
        case File_Flag::WRITE | File_Flag::CREATE: mode = O_WRONLY | O_CREAT | O_TRUNC; break;
        case File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE: mode = O_RDWR | O_CREAT | O_TRUNC; break;
        default: return {};
    }
    if (path.empty()) {
        set_last_error(Error::Not_Found);
        return {};
    }
    std::string p = host(path);
    // Opened without blocking, so that a pipe or a device with nobody on the
    // other end cannot hold the caller; only regular files are served.
    int fd = ::open(p.c_str(), mode | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) {
        const int number = errno;
        set_last_error_from_errno(number == ENOENT && (mode & O_CREAT) ? missing_folder_cause(p) : number, path);
        return {};
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        set_last_error_from_errno(errno, path);
        ::close(fd);
        return {};
    }
    // A character device opened for writing (the null device, a
    // terminal) takes the bytes; nothing else that is not a file is served.
    const bool device_sink = S_ISCHR(st.st_mode) && (flags & File_Flag::WRITE);
    if (!S_ISREG(st.st_mode) && !device_sink) {
        set_last_error(S_ISDIR(st.st_mode) ? Error::Is_Folder : Error::Not_Regular_File, path);
        ::close(fd);
        return {};
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    auto f = std::make_unique<Sys_File>();
    f->fd = fd;
    return {reinterpret_cast<File*>(f.release()), true};
}

Temp_Result sys_temp(Mount*) {
    std::string name = base::temp_folder() + "/kio_XXXXXX";
    // Close-on-exec from the start: a child spawned by another thread at
    // this moment must not inherit the descriptor.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return {};
    auto f = std::make_unique<Sys_File>();
    f->fd = fd;
    return {reinterpret_cast<File*>(f.release()), std::move(name), true};
}

bool sys_close(Mount*, File* file) {
    std::unique_ptr<Sys_File> f(reinterpret_cast<Sys_File*>(file));
    if (::close(f->fd) == 0) return true;
    set_last_error_from_errno(errno);
    return false;
}

uint64_t sys_read_at(Mount*, File* file, void* data, uint64_t size, uint64_t offset) {
    if (size > MAX_TRANSFER) size = MAX_TRANSFER;
    for (;;) {
        ssize_t n = ::pread(fd_of(file), data, size, off_t(offset));
        if (n >= 0) return uint64_t(n);
        if (errno != EINTR) return 0;
    }
}

uint64_t sys_write_at(Mount*, File* file, const void* data, uint64_t size, uint64_t offset) {
    if (size > MAX_TRANSFER) size = MAX_TRANSFER;
    for (;;) {
        ssize_t n = ::pwrite(fd_of(file), data, size, off_t(offset));
        if (n >= 0) return uint64_t(n);
        if (errno != EINTR) {
            // The cause (no space left, a quota) for whoever reports the failure.
            set_last_error_from_errno(errno);
            return 0;
        }
    }
}

Size_Result sys_stat(Mount*, File* file) {
    struct stat st;
    if (::fstat(fd_of(file), &st) != 0) return {};
    return {uint64_t(st.st_size), true};
}

bool sys_truncate(Mount*, File* file, uint64_t size) {
    if (::ftruncate(fd_of(file), off_t(size)) == 0) return true;
    set_last_error_from_errno(errno);
    return false;
}

bool sys_flush(Mount*, File* file) {
    if (::fsync(fd_of(file)) == 0) return true;
    set_last_error_from_errno(errno);
    return false;
}

bool sys_ready(Mount*, File*) { return true; }

void sys_reset(Mount*, File*) {}

// Removal unlinks the file directly; folders are left to rmdir.
bool sys_remove(Mount*, std::string_view path) {
    std::string p = host(path);
    return !p.empty() && ::unlink(p.c_str()) == 0;
}

// Replaces an existing target and writes the change through to disk.
bool sys_rename(Mount*, std::string_view old_path, std::string_view new_path) {
    std::string from = host(old_path), to = host(new_path);
    if (from.empty() || to.empty()) return false;
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // The system's cause, in its own words where no kind of ours names it.
        const int cause = errno;
        set_last_error(error_from_errno(cause), error_from_errno(cause) == Error::Other ? std::strerror(cause) : "");
        return false;
    }
    sync_parent_folder(to);
    return true;
}

List_Result sys_list(Mount*, std::string_view path) {
    if (path.empty()) return {};
    auto entries = base::list_directory(host(path));
    if (!entries) return {};
    List_Result result;
    result.ents.reserve(entries->size());
    for (const base::Directory_Entry& e : *entries) {
        Ent ent;
        ent.name = e.name;
        if (e.status.kind == base::Entry_Kind::Directory) {
            ent.kind = Ent_Kind::DIRECTORY;
        } else {
            ent.kind = Ent_Kind::FILE;
            ent.mtime = e.status.modification_ns;
            ent.atime = e.status.access_ns;
        }
        result.ents.push_back(std::move(ent));
    }
    result.ok = true;
    return result;
}

bool sys_mkdir(Mount*, std::string_view path) {
    std::string p = host(path);
    if (p.empty()) return false;
    if (::mkdir(p.c_str(), 0777) == 0 || errno == EEXIST) return true;
    set_last_error_from_errno(errno == ENOENT ? missing_folder_cause(p + "/") : errno, path);
    return false;
}

bool sys_rmdir(Mount*, std::string_view path) {
    std::string p = host(path);
    return !p.empty() && ::rmdir(p.c_str()) == 0;
}

// Symbolic links answer as missing.
Query_Result sys_query(Mount*, std::string_view path) {
    std::string p = host(path);
    struct stat st;
    if (p.empty() || ::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return {};
    return {S_ISDIR(st.st_mode) ? Ent_Kind::DIRECTORY : Ent_Kind::FILE, true};
}

// The full host path, made lexically like the host's own full-path call:
// relative paths start at the working directory, "." and ".." resolve, and a
// trailing slash stays. Always succeeds (an empty path gives an empty text).
Text_Result sys_abspath(Mount*, std::string_view path) {
    if (path.empty()) return {std::string(), true};
    std::string full = path[0] == '/' ? std::string(path) : base::working_directory() + "/" + std::string(path);
    std::string cleaned = clean_path(full);
    if (path.back() == '/' && cleaned != "/") cleaned.push_back('/');
    return {std::move(cleaned), true};
}

// ---- path ---------------------------------------------------------------------

struct Path_Instance {
    std::string folder;
};

const std::string& folder_of(Mount* mount) { return static_cast<Path_Instance*>(mount->instance)->folder; }
Mount* sys_of(Mount* mount) { return mount->ctx->sys_mount; }
Stream* inner(File* file) { return reinterpret_cast<Stream*>(file); }

std::string full_path(Mount* mount, std::string_view path) {
    std::string full = folder_of(mount) + "/" + std::string(path);
    if (!full.empty() && full.back() == '/') full.pop_back();
    return full;
}

const char* path_name() { return "path"; }

Init_Result path_init(Context* ctx, const Mount_Request& request) {
    if (request.source_kind != Source_Kind::TEXT) return {};
    Find_Result r = find_mount_for_path(ctx, request.text);
    if (!r.ok || r.mount != ctx->sys_mount) return {};
    auto instance = std::make_unique<Path_Instance>();
    instance->folder = r.rest;
    make_directory_all(ctx, instance->folder);
    return {instance.release(), true};
}

void path_fini(Context*, void* instance) { std::unique_ptr<Path_Instance> owner(static_cast<Path_Instance*>(instance)); }

File_Result path_open(Mount* mount, std::string_view path, uint8_t flags) {
    Mount* sys = sys_of(mount);
    if (!sys) return {};
    const std::string full = full_path(mount, path);
    Stream_Result s = stream_open_file_on(mount->ctx, sys, full, flags & 0x0F);
    if (!s.ok) return {};
    return {reinterpret_cast<File*>(s.stream), true};
}

bool path_close(Mount*, File* file) { return stream_close(inner(file)); }

uint64_t path_read_at(Mount*, File* file, void* data, uint64_t size, uint64_t offset) {
    return stream_read_at(inner(file), data, size, offset).count;
}

uint64_t path_write_at(Mount*, File* file, const void* data, uint64_t size, uint64_t offset) {
    return stream_write_at(inner(file), data, size, offset).count;
}

Size_Result path_stat(Mount*, File* file) {
    if (!stream_ok(inner(file))) return {};
    return stream_size(inner(file));
}

bool path_truncate(Mount*, File* file, uint64_t size) { return stream_truncate(inner(file), size); }
bool path_flush(Mount*, File* file) { return stream_flush(inner(file)); }
bool path_ready(Mount*, File*) { return true; }
void path_reset(Mount*, File* file) { stream_reset(inner(file)); }

template <typename F>
bool on_sys(Mount* mount, F&& call) {
    Mount* sys = sys_of(mount);
    if (!sys) return false;
    kts::Lock_Guard<kts::Recursive_Mutex> guard(sys->lock);
    return call(sys);
}

bool path_remove(Mount* mount, std::string_view path) {
    const std::string full = full_path(mount, path);
    return on_sys(mount, [&](Mount* sys) { return sys->operations->remove(sys, full); });
}

bool path_rename(Mount* mount, std::string_view old_path, std::string_view new_path) {
    const std::string from = full_path(mount, old_path), to = full_path(mount, new_path);
    return on_sys(mount, [&](Mount* sys) { return sys->operations->rename(sys, from, to); });
}

List_Result path_list(Mount* mount, std::string_view path) {
    List_Result result;
    const std::string full = full_path(mount, path);
    on_sys(mount, [&](Mount* sys) {
        result = sys->operations->list(sys, full);
        return result.ok;
    });
    return result;
}

bool path_mkdir(Mount* mount, std::string_view path) {
    const std::string full = full_path(mount, path);
    return on_sys(mount, [&](Mount* sys) { return sys->operations->mkdir(sys, full); });
}

bool path_rmdir(Mount* mount, std::string_view path) {
    const std::string full = full_path(mount, path);
    return on_sys(mount, [&](Mount* sys) { return sys->operations->rmdir(sys, full); });
}

Query_Result path_query(Mount* mount, std::string_view path) {
    const std::string full = full_path(mount, path);
    return mount_query(sys_of(mount), full);
}

// The host path, which whole-file writes replace.
Text_Result path_abspath(Mount* mount, std::string_view path) {
    const std::string full = full_path(mount, path);
    return mount_abspath(sys_of(mount), full);
}

}  // namespace

// The host path with every symbolic link resolved; for a path that does
// not exist (yet), its deepest existing folder resolved and the rest as
// given. Empty when the path cannot be resolved (a dangling link, a loop).
std::string resolve_host_links(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string r(real);
        std::free(real);
        return r;
    }
    struct stat st;
    // A link that leads nowhere: where a create would put the file is not known here.
    if (::lstat(path.c_str(), &st) == 0) return {};
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return {};
    const std::string parent = resolve_host_links(path.substr(0, slash));
    return parent.empty() ? parent : parent + path.substr(slash);
}

const Mount_Operations sys_operations = {
    sys_name, sys_init, sys_fini, sys_open, sys_temp, sys_close, sys_read_at, sys_write_at, sys_stat, sys_truncate,
    sys_flush, sys_ready, sys_reset, sys_remove, sys_rename, sys_list, sys_mkdir, sys_rmdir, sys_query, sys_abspath,
};

const Mount_Operations path_operations = {
    path_name, path_init, path_fini, path_open, nullptr, path_close, path_read_at, path_write_at, path_stat,
    path_truncate, path_flush, path_ready, path_reset, path_remove, path_rename, path_list, path_mkdir, path_rmdir,
    path_query, path_abspath,
};

}  // namespace kio
