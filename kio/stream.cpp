// Streams: open files of a mount with a sticky success flag and a cursor,
// and the whole-file helpers built on them.
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <ctime>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "base/log.h"
#include "base/hash.h"
#include "base/platform.h"
#include "kio/error.h"
#include "kio/kind.h"
#include "kio/net_mount.h"

namespace kio {

namespace {

constexpr uint8_t OPEN_BITS = File_Flag::READ | File_Flag::WRITE | File_Flag::CREATE | File_Flag::APPEND;
constexpr uint8_t STREAM_BITS = OPEN_BITS | File_Flag::REMOVE_ON_CLOSE | File_Flag::REMOVE_ON_ERROR;
constexpr uint64_t COPY_PIECE = 256 * 1024;

Stream* make_stream(File* file, Mount* mount, uint8_t flags, std::string path) {
    auto s = std::make_unique<Stream>();
    s->file = file;
    s->mount = mount;
    s->flags = flags;
    s->path = std::move(path);
    s->ok = true;
    s->cursor = 0;
    return s.release();
}

void free_stream(Stream* stream) { std::unique_ptr<Stream> owner(stream); }

// The host files being written that an error removes: a process ending
// before they are closed removes them too (remove_unfinished_writes). Paths
// only, so that the list may be read while the contexts are going away.
struct Unfinished_Writes {
    std::mutex lock;
    std::vector<std::pair<const Stream*, std::string>> files;
};
Unfinished_Writes& unfinished_writes() {
    // Never destroyed: a thread ending the process may read it during exit.
    static Unfinished_Writes* writes = new Unfinished_Writes;
    return *writes;
}

// The host path of a file an open with these flags makes anew, which an
// ending process may remove again; empty for any other open (a file that was
// there before is the user's).
std::string new_unfinished_write(Mount* mount, std::string_view path, uint8_t flags) {
    if (!(flags & File_Flag::WRITE) || !(flags & File_Flag::REMOVE_ON_ERROR)) return {};
    const Mount_Operations* ops = mount->operations;
    if (ops != &sys_operations && ops != &path_operations) return {};
    Text_Result host = mount_abspath(mount, path);
    struct stat st;
    if (!host.ok || ::lstat(host.text.c_str(), &st) == 0 || errno != ENOENT) return {};
    return std::move(host.text);
}

void note_unfinished_write(const Stream* stream, std::string host) {
    if (host.empty()) return;
    Unfinished_Writes& w = unfinished_writes();
    std::lock_guard<std::mutex> guard(w.lock);
    w.files.emplace_back(stream, std::move(host));
}

void forget_unfinished_write(const Stream* stream) {
    if (!(stream->flags & File_Flag::WRITE) || !(stream->flags & File_Flag::REMOVE_ON_ERROR)) return;
    Unfinished_Writes& w = unfinished_writes();
    std::lock_guard<std::mutex> guard(w.lock);
    std::erase_if(w.files, [&](const auto& f) { return f.first == stream; });
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Moves exactly `size` bytes at the cursor, repeating short transfers.
bool transfer_read(Stream* s, void* data, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        Count_Result r = stream_read_at(s, static_cast<uint8_t*>(data) + done, size - done, s->cursor + done);
        if (!r.ok) return false;
        done += r.count;
    }
    s->cursor += size;
    return true;
}

bool transfer_write(Stream* s, const void* data, uint64_t size) {
    uint64_t done = 0;
    while (done < size) {
        Count_Result r = stream_write_at(s, static_cast<const uint8_t*>(data) + done, size - done, s->cursor + done);
        if (!r.ok) return false;
        done += r.count;
    }
    s->cursor += size;
    return true;
}

template <typename T>
bool read_value(Stream* s, T* value) {
    uint8_t bytes[sizeof(T)] = {};
    bool ok = false;
    if (s && s->ok) {
        // A failing transfer keeps the bytes that did arrive, the rest 0.
        uint64_t done = 0;
        ok = true;
        while (done < sizeof(T)) {
            Count_Result r = stream_read_at(s, bytes + done, sizeof(T) - done, s->cursor + done);
            if (!r.ok) {
                ok = false;
                break;
            }
            done += r.count;
        }
        if (ok) s->cursor += sizeof(T);
    }
    std::memcpy(value, bytes, sizeof(T));
    return ok;
}

template <typename T>
bool write_value(Stream* s, T value) {
    if (!s || !s->ok) return false;
    return transfer_write(s, &value, sizeof(T));
}

}  // namespace

// ---- opening and closing -----------------------------------------------------

Stream_Result stream_open_file_on(Context* ctx, Mount* mount, std::string_view path, uint8_t flags) {
    std::string copy = path_to_forward_slashes(path);
    flags &= STREAM_BITS;
    if ((flags & File_Flag::APPEND) && !(flags & File_Flag::WRITE)) return {};
    if (!(flags & (File_Flag::READ | File_Flag::WRITE))) return {};
    // Host files outside /proc and /sys are opened for reading as well.
    if (ctx && mount && mount == ctx->sys_mount && !starts_with(copy, "/proc") && !starts_with(copy, "/sys"))
        flags |= File_Flag::READ;
    if (!mount || !mount->operations->open) return {};
    File_Result opened;
    std::string fresh;
    {
        kts::Lock_Guard<kts::Recursive_Mutex> guard(mount->lock);
        fresh = new_unfinished_write(mount, copy, flags);
        opened = mount->operations->open(mount, copy, flags & OPEN_BITS);
        if (!opened.ok) return {};
        mount->statistics.opened_files.fetch_add(1);
        mount->statistics.total_files.fetch_add(1);
    }
    Stream* s = make_stream(opened.file, mount, flags, std::move(copy));
    note_unfinished_write(s, std::move(fresh));
    if (flags & File_Flag::APPEND) {
        Size_Result size = mount->operations->stat ? mount->operations->stat(mount, s->file) : Size_Result{};
        if (!size.ok) {
            stream_cleanup(s, false);
            return {};
        }
        s->cursor = size.size;
    }
    return {s, true};
}

Stream_Result open_path(Context* ctx, std::string_view path, uint8_t flags) {
    Find_Result r = find_mount_for_path(ctx, path);
    if (!r.ok) return {};
    return stream_open_file_on(ctx, r.mount, r.rest, flags);
}

Stream_Result stream_temp(Context* ctx) {
    if (!ctx || !ctx->sys_mount) return {};
    Mount* mount = ctx->sys_mount;
    if (!mount->operations->temp) return {};
    Temp_Result made;
    {
        kts::Lock_Guard<kts::Recursive_Mutex> guard(mount->lock);
        made = mount->operations->temp(mount);
        if (!made.ok) return {};
        mount->statistics.opened_files.fetch_add(1);
        mount->statistics.total_files.fetch_add(1);
    }
    uint8_t flags = File_Flag::WRITE | File_Flag::CREATE | File_Flag::REMOVE_ON_CLOSE;
    return {make_stream(made.file, mount, flags, std::move(made.name)), true};
}

bool stream_cleanup(Stream* stream, bool remove) {
    if (!stream) return false;
    Mount* mount = stream->mount;
    // Pages not yet in the file go there before the file is closed.
    const bool cache_kept = cache_fini(stream);
    bool closed = false;
    {
        kts::Lock_Guard<kts::Recursive_Mutex> guard(mount->lock);
        closed = mount->operations->close ? mount->operations->close(mount, stream->file) : false;
        if (remove && mount->operations->remove) mount->operations->remove(mount, stream->path);
    }
    // Every kind releases its file in close, also when close reports an
    // error (a host descriptor is gone after close whatever it answers), so
    // the file no longer counts as open.
    const uint64_t left = mount->statistics.opened_files.fetch_sub(1) - 1;
    // The mount's lock is no longer held here: unmounting takes the context
    // lock, which is always taken first.
    if (left == 0 && (mount->flags & Mount_Flag::AUTO_UNMOUNT)) unmount(mount->ctx, mount);
    forget_unfinished_write(stream);
    free_stream(stream);
    return closed && cache_kept;
}

int remove_unfinished_writes() {
    Unfinished_Writes& w = unfinished_writes();
    std::lock_guard<std::mutex> guard(w.lock);
    int removed = 0;
    for (const auto& f : w.files)
        if (::unlink(f.second.c_str()) == 0) ++removed;
    w.files.clear();
    return removed;
}

bool stream_close(Stream* stream) {
    if (!stream) return false;
    if (stream->cache && !cache_write_back(stream->cache.get())) stream->ok = false;
    const bool remove = (stream->flags & File_Flag::REMOVE_ON_CLOSE) ||
                        ((stream->flags & File_Flag::REMOVE_ON_ERROR) && !stream->ok);
    return stream_cleanup(stream, remove);
}

// ---- transfers ----------------------------------------------------------------

Count_Result stream_read_at(Stream* stream, void* data, uint64_t size, uint64_t offset) {
    if (!stream) return {};
    Mount* m = stream->mount;
    uint64_t n = 0;
    if (stream->cache) {
        n = cache_read(stream->cache.get(), data, size, offset);
    } else {
        n = m->operations->read_at ? m->operations->read_at(m, stream->file, data, size, offset) : 0;
        m->statistics.rd_bytes.fetch_add(n);
    }
    if (n == 0) {
        stream->ok = false;
        return {0, false};
    }
    return {n, true};
}

Count_Result stream_write_at(Stream* stream, const void* data, uint64_t size, uint64_t offset) {
    if (!stream) return {};
    Mount* m = stream->mount;
    // A stream opened for reading never writes, whatever its kind allows: the
    // memory kind would otherwise write into a buffer linked read-only.
    const bool writable = stream->flags & File_Flag::WRITE;
    uint64_t n = 0;
    if (writable && stream->cache) {
        n = cache_write(stream->cache.get(), data, size, offset);
    } else if (writable && m->operations->write_at) {
        n = m->operations->write_at(m, stream->file, data, size, offset);
        m->statistics.wr_bytes.fetch_add(n);
    }
    if (n == 0) {
        stream->ok = false;
        return {0, false};
    }
    return {n, true};
}

bool stream_read(Stream* stream, void* data, uint64_t size) {
    if (!stream || !stream->ok) return false;
    return transfer_read(stream, data, size);
}

bool stream_write(Stream* stream, const void* data, uint64_t size) {
    if (!stream || !stream->ok) return false;
    return transfer_write(stream, data, size);
}

bool stream_seek(Stream* stream, int64_t offset, Seek_From from) {
    if (!stream) return false;
    if (from == Seek_From::START) {
        if (!stream->ok) return false;
        Size_Result size = stream_size(stream);
        if (!size.ok || int64_t(size.size) < 0) return false;
        stream->cursor = uint64_t(offset);
        return true;
    }
    if (!stream->ok) return true;
    Size_Result size = stream_size(stream);
    if (!size.ok) return true;
    const int64_t position = int64_t(stream->cursor) + offset;
    if (position < 0 || uint64_t(position) > size.size) return true;
    stream->cursor = uint64_t(position);
    return true;
}

Size_Result stream_size(Stream* stream) {
    if (!stream) return {};
    if (stream->cache) return {stream->cache->logical_size, true};
    Mount* m = stream->mount;
    Size_Result r = m->operations->stat ? m->operations->stat(m, stream->file) : Size_Result{};
    if (!r.ok) stream->ok = false;
    return r;
}

bool stream_flush(Stream* stream) {
    if (!stream || !stream->ok) return false;
    Mount* m = stream->mount;
    bool ok = (!stream->cache || cache_write_back(stream->cache.get())) && m->operations->flush &&
              m->operations->flush(m, stream->file);
    if (!ok) stream->ok = false;
    return ok;
}

bool stream_truncate(Stream* stream, uint64_t size) {
    if (!stream || !stream->ok) return false;
    Mount* m = stream->mount;
    Page_Cache* c = stream->cache.get();
    bool ok = (stream->flags & File_Flag::WRITE) && (!c || cache_write_back(c)) && m->operations->truncate &&
              m->operations->truncate(m, stream->file, size);
    if (ok && c) {
        // Resident bytes past the new end read as zeros; pages wholly past it go.
        for (size_t i = c->resident.size(); i-- > 0;) {
            const Cache_Page& p = c->resident[i];
            const uint64_t start = uint64_t(p.page) * c->page_size;
            if (start >= size) {
                c->used_slots[p.slot / 64] &= ~(uint64_t(1) << (p.slot % 64));
                c->resident.erase(c->resident.begin() + std::ptrdiff_t(i));
            } else if (start + c->page_size > size) {
                std::memset(c->store.data() + uint64_t(p.slot) * c->page_size + (size - start), 0,
                            start + c->page_size - size);
            }
        }
        c->file_size = c->logical_size = size;
    }
    if (!ok) stream->ok = false;
    return ok;
}

bool stream_ready(Stream* stream) {
    if (!stream) return false;
    Mount* m = stream->mount;
    return m->operations->ready ? m->operations->ready(m, stream->file) : false;
}

void stream_reset(Stream* stream) {
    if (!stream) return;
    Mount* m = stream->mount;
    if (m->operations->reset) m->operations->reset(m, stream->file);
    stream->ok = true;
}

bool stream_ok(const Stream* stream) { return stream && stream->ok; }
uint64_t stream_cursor(const Stream* stream) { return stream ? stream->cursor : 0; }
std::string_view stream_path(const Stream* stream) { return stream ? std::string_view(stream->path) : std::string_view(); }
Mount* stream_mount(const Stream* stream) { return stream ? stream->mount : nullptr; }
uint8_t stream_flags(const Stream* stream) { return stream ? stream->flags : 0; }

// ---- whole streams and files ---------------------------------------------------

Bytes_Result stream_read_all(Stream* stream, base::Allocator* allocator) {
    Bytes_Result result{Bytes(allocator), false};
    if (!stream) return result;
    Size_Result size = stream->ok ? stream_size(stream) : Size_Result{};
    if (stream->ok && size.ok) {
        try {
            result.data.resize(size.size);
        } catch (const std::bad_alloc&) {
            // No room for the content: reading into nothing would answer
            // success with an empty buffer.
            result.data = Bytes(allocator);
            return result;
        } catch (const std::length_error&) {
            result.data = Bytes(allocator);
            return result;
        }
        if (!stream_seek(stream, 0, Seek_From::START)) {
            result.data = Bytes(allocator);
            return result;
        }
        uint64_t done = 0;
        while (done < size.size) {
            Count_Result r = stream_read_at(stream, result.data.data() + done, size.size - done, stream->cursor + done);
            if (!r.ok) {
                result.data = Bytes(allocator);
                return result;
            }
            done += r.count;
        }
        stream->cursor += size.size;
        result.ok = true;
        return result;
    }
    // No known size: read from offset 0 in chunks until nothing more comes.
    // A device has no end ("null" and "random" fill every request), so it
    // has no whole content either. A network file knows its size once its
    // response has arrived; without one the download failed, and an empty
    // success would hide that.
    if (stream->mount->operations == &dev_operations || stream->mount->operations == &net_operations) return result;
    uint8_t chunk[4096];
    uint64_t offset = 0;
    for (;;) {
        Count_Result r = stream_read_at(stream, chunk, sizeof(chunk), offset);
        if (!r.ok) break;
        try {
            if (result.data.capacity() < result.data.size() + r.count)
                result.data.reserve(2 * result.data.capacity() + std::max<size_t>(8, r.count));
            result.data.insert(result.data.end(), chunk, chunk + r.count);
        } catch (const std::bad_alloc&) {
            result.data = Bytes(allocator);
            return result;
        }
        offset += r.count;
    }
    result.ok = true;
    return result;
}

Bytes_Result read_entire_file(Context* ctx, std::string_view path, base::Allocator* allocator) {
    Stream_Result s = open_path(ctx, path, File_Flag::READ);
    if (!s.ok) return {Bytes(allocator), false};
    Bytes_Result r = stream_read_all(s.stream, allocator);
    stream_close(s.stream);
    return r;
}

namespace {

// How a whole-file write onto the host went.
enum class Replace { DONE, FAILED, IN_PLACE };

// The hidden files that whole-file writes of one target use carry the
// target's hash, so that a later write of the same target can find what an
// interrupted one left behind.
std::string temp_prefix(const std::string& target) {
    return base::format(".kio_%016llx_", (unsigned long long)base::fnv1a_64(target.data(), target.size()));
}

// Whether a folder entry is the hidden file of a whole-file write:
// ".kio_" + 16 hex digits + "_" + 8 hex digits + ".tmp".
bool is_save_temp_name(std::string_view name) {
    if (name.size() != 5 + 16 + 1 + 8 + 4 || !starts_with(name, ".kio_") || name[21] != '_' ||
        name.substr(30) != ".tmp")
        return false;
    for (size_t i = 5; i < 30; ++i)
        if (i != 21 && !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A write creates its hidden file and locks it a moment later; a file
// younger than this may be one of those and is left alone.
constexpr time_t SETTLED_SECONDS = 5;

// Removes the hidden files that interrupted writes into the folder left, of
// whichever target. A file that another write still holds (it keeps a lock
// on it while it works) stays, and so does one made in the last seconds.
void remove_stale_save_files_in(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const time_t now = ::time(nullptr);
    while (dirent* ent = ::readdir(dir)) {
        if (!is_save_temp_name(ent->d_name)) continue;
        const std::string path = folder + "/" + ent->d_name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime >= SETTLED_SECONDS &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

void remove_stale_save_files(Context* ctx, std::string_view path) {
    Find_Result found = find_mount_for_path(ctx, path);
    if (!found.ok) return;
    const Mount_Operations* ops = found.mount->operations;
    if (ops != &sys_operations && ops != &path_operations) return;
    Text_Result host = mount_abspath(found.mount, found.rest);
    if (!host.ok) return;
    const size_t slash = host.text.rfind('/');
    remove_stale_save_files_in(slash == std::string::npos ? "." : slash == 0 ? "/" : host.text.substr(0, slash));
}

namespace {

// Writes a regular host file by way of a new file beside it: the content is
// written, flushed to disk and moved over the target in one step, so the
// old content stays whole until the new one is complete. Targets that are
// not regular files (devices, pipes) are left to an in-place write, which
// refuses them.
Replace replace_host_file(Context* ctx, const std::string& host, const void* data, size_t size, mode_t new_mode) {
    Mount* sys = ctx->sys_mount;
    if (!sys || host.empty()) {
        set_last_error(Error::Not_Found, host);
        return Replace::FAILED;
    }
    // The kernel's own files are written where they are.
    if (starts_with(host, "/proc/") || starts_with(host, "/sys/")) return Replace::IN_PLACE;
    std::string target = host;
    struct stat st;
    const bool exists = ::stat(host.c_str(), &st) == 0;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return Replace::IN_PLACE;
        // A file on a read-only file system, or one the user may not write,
        // is not replaced, whoever runs us; the cause is named as it is.
        struct statvfs fs;
        if (::statvfs(host.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) {
            set_last_error(Error::Read_Only, host);
            return Replace::FAILED;
        }
        if ((st.st_mode & 0222) == 0) {
            set_last_error(Error::Permission_Denied, host);
            return Replace::FAILED;
        }
        if (::access(host.c_str(), W_OK) != 0) {
            set_last_error_from_errno(errno, host);
            return Replace::FAILED;
        }
        // A link is followed so that the file it names gets the content.
        if (char* real = ::realpath(host.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    } else if (errno == ELOOP) {
        set_last_error(Error::Symlink_Loop, host);
        return Replace::FAILED;
    }
    // The new file's name is short whatever the target's is, so that it
    // always fits the folder's name limit.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string prefix = temp_prefix(target);
    remove_stale_save_files_in(folder);
    std::string temp;
    int lock_fd = -1;
    for (int attempt = 0; attempt < 8 && lock_fd < 0; ++attempt) {
        temp = base::format("%s/%s%08llx.tmp", folder.c_str(), prefix.c_str(),
                            (unsigned long long)(base::random_u64() & 0xffffffffull));
        // A new file gets the caller's mode (less the umask); a replaced one
        // keeps its own, set below.
        lock_fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, new_mode);
        if (lock_fd < 0 && errno != EEXIST) break;
    }
    if (lock_fd < 0) {
        // No room for a new file beside the target: it is not touched either.
        set_last_error_from_errno(errno, folder);
        return Replace::FAILED;
    }
    // Held until the file is in place, so that a concurrent write of the
    // same target does not take it for the leftover of an interrupted one.
    ::flock(lock_fd, LOCK_EX);
    auto finish = [&](Replace r) {
        ::close(lock_fd);
        return r;
    };
    Stream_Result s = stream_open_file_on(ctx, sys, temp, File_Flag::WRITE | File_Flag::CREATE | File_Flag::REMOVE_ON_ERROR);
    if (!s.ok) {
        ::unlink(temp.c_str());
        return finish(Replace::FAILED);
    }
    if (exists) ::chmod(temp.c_str(), st.st_mode & 07777);
    const bool written = (size == 0 || stream_write(s.stream, data, size)) && stream_flush(s.stream);
    if (!written) {
        const int cause = errno;
        stream_cleanup(s.stream, true);
        set_last_error_from_errno(cause ? cause : EIO, target);
        return finish(Replace::FAILED);
    }
    if (!stream_close(s.stream)) {
        const int cause = errno;
        ::unlink(temp.c_str());
        set_last_error_from_errno(cause ? cause : EIO, target);
        return finish(Replace::FAILED);
    }
    kts::Lock_Guard<kts::Recursive_Mutex> guard(sys->lock);
    if (sys->operations->rename(sys, temp, target)) return finish(Replace::DONE);
    set_last_error_from_errno(errno ? errno : EIO, target);
    sys->operations->remove(sys, temp);
    return finish(Replace::FAILED);
}

}  // namespace

namespace {

bool write_whole_file(Context* ctx, std::string_view path, const void* data, size_t size, mode_t new_mode) {
    Find_Result target = find_mount_for_path(ctx, path);
    if (!target.ok) return false;
    const Mount_Operations* ops = target.mount->operations;
    if (ops == &sys_operations || ops == &path_operations) {
        Text_Result host = mount_abspath(target.mount, target.rest);
        if (!host.ok) return false;
        const Replace r = replace_host_file(ctx, host.text, data, size, new_mode);
        if (r != Replace::IN_PLACE) return r == Replace::DONE;
    }
    Stream_Result s = stream_open_file_on(ctx, target.mount, target.rest, File_Flag::WRITE | File_Flag::CREATE);
    if (!s.ok) return false;
    bool ok = stream_seek(s.stream, 0, Seek_From::START) && (size == 0 || stream_write(s.stream, data, size));
    return stream_close(s.stream) && ok;
}

}  // namespace

bool write_entire_file(Context* ctx, std::string_view path, const void* data, size_t size) {
    return write_whole_file(ctx, path, data, size, 0666);
}

bool write_owner_only_file(Context* ctx, std::string_view path, const void* data, size_t size) {
    return write_whole_file(ctx, path, data, size, 0600);
}

bool stream_copy(Stream* destination, Stream* source, uint64_t n) {
    if (!destination || !source) return false;
    if (n == 0) return true;
    Bytes buffer(base::heap_allocator());
    try {
        buffer.resize(std::min<uint64_t>(n, COPY_PIECE));
    } catch (const std::bad_alloc&) {
        return false;
    }
    auto piece = [&](uint64_t size) {
        return stream_read(source, buffer.data(), size) && stream_write(destination, buffer.data(), size);
    };
    for (uint64_t i = 0; i < n / COPY_PIECE; ++i)
        if (!piece(COPY_PIECE)) return false;
    const uint64_t remainder = n % COPY_PIECE;
    for (uint64_t bit = COPY_PIECE / 2; bit > 0; bit >>= 1)
        if ((remainder & bit) && !piece(bit)) return false;
    return true;
}

bool stream_crc32(Stream* stream, uint32_t* crc) {
    static uint32_t table[256];
    static const bool made = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)made;
    *crc = 0;
    if (!stream) return false;
    Size_Result size = stream_size(stream);
    if (!size.ok) return false;
    Bytes buffer(base::heap_allocator());
    try {
        buffer.resize(std::min<uint64_t>(std::max<uint64_t>(size.size, 1), COPY_PIECE));
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t c = 0xFFFFFFFFu;
    uint64_t offset = 0;
    while (offset < size.size) {
        Count_Result r = stream_read_at(stream, buffer.data(), std::min<uint64_t>(buffer.size(), size.size - offset), offset);
        if (!r.ok) return false;
        for (uint64_t i = 0; i < r.count; ++i) c = table[(c ^ buffer[i]) & 0xFF] ^ (c >> 8);
        offset += r.count;
    }
    *crc = c ^ 0xFFFFFFFFu;
    return true;
}

// ---- fixed-size values -----------------------------------------------------------

bool stream_read_value(Stream* s, uint8_t* v) { return read_value(s, v); }
bool stream_read_value(Stream* s, uint16_t* v) { return read_value(s, v); }
bool stream_read_value(Stream* s, int32_t* v) { return read_value(s, v); }
bool stream_read_value(Stream* s, uint32_t* v) { return read_value(s, v); }
bool stream_read_value(Stream* s, float* v) { return read_value(s, v); }
bool stream_read_value(Stream* s, double* v) { return read_value(s, v); }
bool stream_read_value(Stream* s, int64_t* v) { return read_value(s, v); }
bool stream_read_value(Stream* s, uint64_t* v) { return read_value(s, v); }
bool stream_write_value(Stream* s, uint8_t v) { return write_value(s, v); }
bool stream_write_value(Stream* s, uint16_t v) { return write_value(s, v); }
bool stream_write_value(Stream* s, int32_t v) { return write_value(s, v); }
bool stream_write_value(Stream* s, uint32_t v) { return write_value(s, v); }
bool stream_write_value(Stream* s, float v) { return write_value(s, v); }
bool stream_write_value(Stream* s, double v) { return write_value(s, v); }
bool stream_write_value(Stream* s, int64_t v) { return write_value(s, v); }
bool stream_write_value(Stream* s, uint64_t v) { return write_value(s, v); }

// ---- adapters for foreign libraries -------------------------------------------------

namespace {

struct Restore_Context {
    explicit Restore_Context(const Stream_User* u)
        : allocator(u->allocator ? u->allocator : base::context_allocator()) {
        base::Logger l;
        l.procedure = reinterpret_cast<base::Log_Procedure>(u->logger_procedure);
        l.data = u->logger_data;
        l.lowest_level = base::Log_Level(u->logger_lowest_level);
        l.options = u->logger_options;
        previous_logger = base::set_context_logger(l);
    }
    ~Restore_Context() { base::set_context_logger(previous_logger); }
    base::Scoped_Allocator allocator;
    base::Logger previous_logger;
};

}  // namespace

void stream_user_init(Stream_User* user, Stream* stream) {
    base::Logger l = base::context_logger();
    user->allocator = base::context_allocator();
    user->logger_procedure = reinterpret_cast<void*>(l.procedure);
    user->logger_data = l.data;
    user->logger_lowest_level = int(l.lowest_level);
    user->logger_options = l.options;
    user->stream = stream;
}

uint64_t stream_fbx_read(void* user, void* data, uint64_t size, uint64_t offset) {
    auto* u = static_cast<Stream_User*>(user);
    Restore_Context restore(u);
    return stream_read_at(u->stream, data, size, offset).count;
}

uint64_t stream_fbx_write(void* user, const void* data, uint64_t size, uint64_t offset) {
    auto* u = static_cast<Stream_User*>(user);
    Restore_Context restore(u);
    return stream_write_at(u->stream, data, size, offset).count;
}

uint64_t stream_fbx_size(void* user) {
    auto* u = static_cast<Stream_User*>(user);
    Restore_Context restore(u);
    if (!u->stream || !u->stream->ok) return 0;
    Size_Result r = stream_size(u->stream);
    return r.ok ? r.size : 0;
}

void fbx_log(void* user, int level, const Fbx_Location* location, const char* message) {
    auto* u = static_cast<Stream_User*>(user);
    Restore_Context restore(u);
    base::Log_Level l;
    switch (level) {
        case 0: l = base::Log_Level::Error; break;
        case 1: l = base::Log_Level::Warning; break;
        case 2: l = base::Log_Level::Info; break;
        default: return;
    }
    base::Source_Location where{location && location->file ? location->file : "",
                                location ? location->line : 0,
                                location && location->procedure ? location->procedure : ""};
    base::log(l, where, message ? message : "");
}

int64_t stream_exr_size(void* user) {
    auto* u = static_cast<Stream_User*>(user);
    Restore_Context restore(u);
    kts::Lock_Guard<kts::Mutex> guard(u->lock);
    if (!u->stream || !u->stream->ok) return -1;
    Size_Result r = stream_size(u->stream);
    return r.ok ? int64_t(r.size) : -1;
}

int64_t stream_exr_write(void*, void* user, const void* data, uint64_t size, uint64_t offset) {
    auto* u = static_cast<Stream_User*>(user);
    Restore_Context restore(u);
    kts::Lock_Guard<kts::Mutex> guard(u->lock);
    return int64_t(stream_write_at(u->stream, data, size, offset).count);
}

}  // namespace kio
