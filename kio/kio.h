#pragma once
// The virtual file system. A virtual path is a mount name, "://", and a path
// inside that mount ("exe://config.ini", "home://logs/"); a path without
// "://" is a host path served by the "sys" mount. Every operation answers its
// success as a boolean beside its value; kio logs no failures, callers word
// their own messages.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "base/allocator.h"
#include "kio/error.h"
#include "kts/sync.h"

namespace kts {
struct Context;
}

namespace kio {

struct Context;
struct Mount_Private;
using Mount = Mount_Private;   // opaque to users; kinds see the record (kio/kind.h)
struct Stream;                 // opaque to users; kinds see the record (kio/kind.h)
struct Cache_Policy;           // kio/kind.h
struct File;                   // made and understood only by its kind
struct Mount_Operations;
struct Process_Provider;       // the process layer plugs in here
struct Dialog_Provider;

using Bytes = std::pmr::vector<uint8_t>;

// Mount flags.
struct Mount_Flag {
    static constexpr uint32_t READ = 1;
    static constexpr uint32_t WRITE = 2;
    static constexpr uint32_t AUTO_UNMOUNT = 4;   // unmounted when its last open file closes
    static constexpr uint32_t RECURSIVE = 8;      // paths resolve through abspath into another mount
};

// Open flags; a stream's flag byte adds the two removal bits.
struct File_Flag {
    static constexpr uint8_t READ = 1;
    static constexpr uint8_t WRITE = 2;
    static constexpr uint8_t CREATE = 4;
    static constexpr uint8_t APPEND = 8;
    static constexpr uint8_t REMOVE_ON_CLOSE = 16;
    static constexpr uint8_t REMOVE_ON_ERROR = 32;
    static constexpr uint8_t CACHED = 64;  // the stream has a page cache (stream_attach_cache)
};

struct Init_Flag {
    static constexpr uint32_t DEV_MOUNT = 1;
    static constexpr uint32_t MEM_MOUNT = 2;
    static constexpr uint32_t EXE_MOUNT = 4;
    static constexpr uint32_t CWD_MOUNT = 8;
    static constexpr uint32_t NET_MOUNT = 16;
    static constexpr uint32_t WIN32_PROCESSES = 32;
    static constexpr uint32_t WIN32_DIALOGS = 64;
    static constexpr uint32_t ALL = 127;
};

enum class Platform_Path : uint8_t { EXE = 0, CWD = 1, HOME = 2 };
const char* platform_path_name(Platform_Path p);   // "EXE", "CWD", "HOME"

enum class Ent_Kind : uint8_t { FILE = 0, DIRECTORY = 1 };

// One directory entry.
struct Ent {
    std::string name;
    Ent_Kind kind = Ent_Kind::FILE;
    int64_t mtime = 0;   // ns since 1970-01-01 UTC; 0 when the kind has none
    int64_t atime = 0;
};

struct Mount_Statistics {
    std::atomic<uint64_t> wr_bytes{0};
    std::atomic<uint64_t> rd_bytes{0};
    std::atomic<uint64_t> total_files{0};
    std::atomic<uint64_t> opened_files{0};
};

// A plain copy of the four counters.
struct Mount_Statistics_Copy {
    uint64_t wr_bytes = 0;
    uint64_t rd_bytes = 0;
    uint64_t total_files = 0;
    uint64_t opened_files = 0;
};

struct Mount_Info {
    std::string name;
    Mount_Statistics_Copy statistics;
};

// What a kind's init receives: the access wanted and the source (nothing, a
// path, an open stream for kinds mounted over a stream, or a record of the
// kind's own, such as the spawned process behind a process mount).
enum class Source_Kind : uint8_t { NONE = 0, TEXT = 1, STREAM = 2, POINTER = 3 };
struct Mount_Request {
    uint8_t flags = 0;                 // File_Flag READ / WRITE
    Source_Kind source_kind = Source_Kind::NONE;
    std::string_view text;             // with TEXT
    Stream* stream = nullptr;          // with STREAM
    void* pointer = nullptr;           // with POINTER
};

struct Init_Options {
    std::string name;                  // the application's name; empty means no "home" mount
    uint32_t flags = 0;                // Init_Flag set
    kts::Context* kts_ctx = nullptr;
};

struct Dialog_Provider_Entry {
    const Dialog_Provider* provider = nullptr;
    void* user = nullptr;
};

// What a zip archive may expand to before it is refused: one entry, the
// whole archive, and the ratio of an entry's expanded to its stored size
// (deflate itself stays below about 1,030).
// What an archive may expand to. Deflate reaches about 1032:1 on zeros, so a
// ratio limit above that would never refuse anything; the ratio is asked of
// entries, and of the archive as a whole, only once they expand beyond
// ratio_free_size, so small files of zeros still mount.
struct Zip_Limits {
    uint64_t max_entry_size = 1ull << 30;
    uint64_t max_total_size = 4ull << 30;
    uint64_t max_ratio = 256;
    uint64_t ratio_free_size = 1ull << 20;
};

// The one context of the process, owned by the application.
struct Context {
    kts::Context* kts_ctx = nullptr;
    std::map<std::string, std::string, std::less<>> environment;
    std::string platform_paths[3];
    kts::Recursive_Mutex mount_mutex;   // guards mounts, mount_aliases, dialog_providers, dialog_provider
    std::vector<Mount*> mounts;         // in mounting order
    std::map<std::string, std::string, std::less<>> mount_aliases;
    Mount* mem_mount = nullptr;
    Mount* dev_mount = nullptr;
    Mount* net_mount = nullptr;
    Mount* sys_mount = nullptr;
    Mount* exe_mount = nullptr;
    Mount* cwd_mount = nullptr;
    Mount* home_mount = nullptr;
    std::vector<Dialog_Provider_Entry> dialog_providers;
    int64_t dialog_provider = 0;
    const Process_Provider* process_provider = nullptr;
    Zip_Limits zip_limits;
    // A request of the network mount that connects or moves no byte for
    // this long ends, and its file fails to read (nanoseconds; 0: never).
    int64_t net_stall_timeout = 30'000'000'000;
    // The largest file the network mount takes (bytes; 0: any): a larger
    // answer is refused as its size header or its running count passes it,
    // before it is held whole.
    uint64_t net_max_size = 1ull << 30;
};

// Small result records.
struct Mount_Result { Mount* mount = nullptr; bool ok = false; };
struct Find_Result { Mount* mount = nullptr; std::string rest; bool ok = false; };
struct Stream_Result { Stream* stream = nullptr; bool ok = false; };
struct Count_Result { uint64_t count = 0; bool ok = false; };
struct Size_Result { uint64_t size = 0; bool ok = false; };
struct Text_Result { std::string text; bool ok = false; };
struct Query_Result { Ent_Kind kind = Ent_Kind::FILE; bool ok = false; };
struct List_Result { std::vector<Ent> ents; bool ok = false; };
struct Bytes_Result { Bytes data; bool ok = false; };
struct Dialog_Providers_Result { std::vector<std::string_view> names; int64_t index = 0; };

// ---- context, mounts, paths ----------------------------------------------

bool init(Context* ctx, const Init_Options& options);
// Fills ctx->environment from the process environment; a later entry of a
// name replaces an earlier one.
void read_environment(Context* ctx);
void fini(Context* ctx);

Mount_Result mount(Context* ctx, std::string_view name, uint32_t flags, const Mount_Operations* operations,
                   const Mount_Request& request);
Mount_Result mount_unlocked(Context* ctx, std::string_view name, uint32_t flags, const Mount_Operations* operations,
                            const Mount_Request& request);
void unmount(Context* ctx, Mount* mount);
bool unmount_unlocked(Context* ctx, Mount* mount);
void register_mount_alias(Context* ctx, std::string_view alias, std::string_view name);

Find_Result find_mount_for_path(Context* ctx, std::string_view path);
Find_Result find_mount_for_path_unlocked(Context* ctx, std::string_view path);

Query_Result mount_query(Mount* mount, std::string_view path);
Text_Result mount_abspath(Mount* mount, std::string_view path);
std::string_view mount_label(const Mount* mount);

List_Result list(Context* ctx, std::string_view path);
void ents_free(std::vector<Ent>& ents);
bool remove(Context* ctx, std::string_view path);
bool rename(Context* ctx, std::string_view source, std::string_view destination);
// Makes the folder and those above it; false with the cause (last_error)
// when the folder is not there afterwards.
bool make_directory_all(Context* ctx, std::string_view path);
// Query of a virtual path (resolve, then the mount's query).
Query_Result query(Context* ctx, std::string_view path);

std::string path_dirname(Context* ctx, std::string_view path);
Text_Result path_absname(Context* ctx, std::string_view path);
// A host path with every symbolic link resolved; for a path that does not
// exist (yet), its deepest existing folder resolved and the rest as given.
// Empty when it cannot be resolved (a dangling link, a loop).
std::string resolve_host_links(const std::string& host_path);
std::string path_to_forward_slashes(std::string_view path);
std::string path_to_backward_slashes(std::string_view path);
// Lexical clean of a slash path: doubled slashes collapse, "." goes, ".."
// removes the element before it, a trailing slash goes, "" becomes ".".
std::string clean_path(std::string_view path);
// The path inside a mount, kept below the mount's root: empty and "."
// elements go, ".." removes the element before it, and a ".." with nothing
// before it fails. A leading slash (the root of the mount) stays.
bool confine_path(std::string_view path, std::string* out);

std::vector<Mount_Info> mounts(Context* ctx);

// Places data in the memory mount as a one-shot file and answers its virtual
// path ("mem:///tmp/0"); empty without a memory mount. With flag true the
// bytes are copied, otherwise they must outlive the file.
std::string mem_link_bytes(Context* ctx, const void* data, size_t size, bool flag);
// Mounts a zip archive held in memory (needs the zip kind). The bytes must
// outlive the mount unless `copy` is set.
Mount_Result mount_from_memory(Context* ctx, std::string_view name, const void* data, size_t size, bool copy = false);

bool register_dialog_unlocked(Context* ctx, const Dialog_Provider* provider, void* user);
Dialog_Providers_Result dialog_providers(Context* ctx);
void select_dialog_provider(Context* ctx, std::string_view name);

// ---- streams ---------------------------------------------------------------

Stream_Result stream_open_file_on(Context* ctx, Mount* mount, std::string_view path, uint8_t flags);
// Resolves a virtual path and opens a stream on it.
Stream_Result open_path(Context* ctx, std::string_view path, uint8_t flags);
Stream_Result stream_temp(Context* ctx);
// Closing answers whether the kind kept everything written (a host close
// that reports an error, a zip write-back that failed); the stream is gone
// either way.
bool stream_close(Stream* stream);
// Removes the host files that open streams are making anew with
// File_Flag::REMOVE_ON_ERROR (an export's frame, the new content of a file
// being replaced), for a process that ends before they are closed; safe from
// any thread, also while the contexts are being torn down. How many it removed.
int remove_unfinished_writes();
bool stream_cleanup(Stream* stream, bool remove);

// Gives an open stream a page cache of the policy's shape, sized from the
// file's current size. False (the stream stays uncached) for an empty or
// oversized policy, a stream that has one already, or a size that cannot be
// read.
bool stream_attach_cache(Stream* stream, const Cache_Policy& policy);

Count_Result stream_read_at(Stream* stream, void* data, uint64_t size, uint64_t offset);
Count_Result stream_write_at(Stream* stream, const void* data, uint64_t size, uint64_t offset);
bool stream_read(Stream* stream, void* data, uint64_t size);
bool stream_write(Stream* stream, const void* data, uint64_t size);
enum class Seek_From : uint8_t { START = 0, CURSOR = 1 };
// From START answers success; from CURSOR always answers true (a position
// outside [0, size] changes nothing).
bool stream_seek(Stream* stream, int64_t offset, Seek_From from);
Size_Result stream_size(Stream* stream);
bool stream_flush(Stream* stream);
bool stream_truncate(Stream* stream, uint64_t size);
bool stream_ready(Stream* stream);
void stream_reset(Stream* stream);
bool stream_ok(const Stream* stream);
uint64_t stream_cursor(const Stream* stream);
std::string_view stream_path(const Stream* stream);
Mount* stream_mount(const Stream* stream);
uint8_t stream_flags(const Stream* stream);

Bytes_Result stream_read_all(Stream* stream, base::Allocator* allocator = base::context_allocator());
Bytes_Result read_entire_file(Context* ctx, std::string_view path,
                              base::Allocator* allocator = base::context_allocator());
// Replaces the file as a whole: the old content stays until the new one is
// complete on disk.
bool write_entire_file(Context* ctx, std::string_view path, const void* data, size_t size);
// The same, but a file it makes is readable and writable by its owner alone
// from its first byte on; a replaced file keeps its own mode.
bool write_owner_only_file(Context* ctx, std::string_view path, const void* data, size_t size);
// Removes what interrupted whole-file writes left in the folder of `path`
// (a host path or one of a host folder mount); files a running write holds
// stay. Every whole-file write into a folder does this first.
void remove_stale_save_files(Context* ctx, std::string_view path);
inline bool write_entire_file(Context* ctx, std::string_view path, std::string_view text) {
    return write_entire_file(ctx, path, text.data(), text.size());
}

// Copies n bytes from the source's cursor to the destination's cursor.
bool stream_copy(Stream* destination, Stream* source, uint64_t n);
// CRC-32 (zip / zlib) of the stream's whole content; the cursor stays.
bool stream_crc32(Stream* stream, uint32_t* crc);

// Fixed-size values at the cursor, little-endian as they lie in memory.
bool stream_read_value(Stream* stream, uint8_t* value);
bool stream_read_value(Stream* stream, uint16_t* value);
bool stream_read_value(Stream* stream, int32_t* value);
bool stream_read_value(Stream* stream, uint32_t* value);
bool stream_read_value(Stream* stream, float* value);
bool stream_read_value(Stream* stream, double* value);
bool stream_read_value(Stream* stream, int64_t* value);
bool stream_read_value(Stream* stream, uint64_t* value);
bool stream_write_value(Stream* stream, uint8_t value);
bool stream_write_value(Stream* stream, uint16_t value);
bool stream_write_value(Stream* stream, int32_t value);
bool stream_write_value(Stream* stream, uint32_t value);
bool stream_write_value(Stream* stream, float value);
bool stream_write_value(Stream* stream, double value);
bool stream_write_value(Stream* stream, int64_t value);
bool stream_write_value(Stream* stream, uint64_t value);

// ---- adapters for foreign libraries -----------------------------------------

// The user record handed to libraries that read and write through callbacks:
// the caller's implicit context and the stream.
struct Stream_User {
    base::Allocator* allocator = nullptr;
    void* logger_procedure = nullptr;   // base::Log_Procedure
    void* logger_data = nullptr;
    int logger_lowest_level = 0;
    uint32_t logger_options = 0;
    Stream* stream = nullptr;
    kts::Mutex lock;                    // serialises the EXR callbacks
};
void stream_user_init(Stream_User* user, Stream* stream);

uint64_t stream_fbx_read(void* user, void* data, uint64_t size, uint64_t offset);
uint64_t stream_fbx_write(void* user, const void* data, uint64_t size, uint64_t offset);
uint64_t stream_fbx_size(void* user);
struct Fbx_Location { const char* file; int line; const char* procedure; };
void fbx_log(void* user, int level, const Fbx_Location* location, const char* message);
int64_t stream_exr_size(void* user);
int64_t stream_exr_write(void* library_context, void* user, const void* data, uint64_t size, uint64_t offset);

}  // namespace kio
