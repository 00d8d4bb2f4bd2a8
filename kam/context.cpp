// The asset context: registries, requests, futures and the asset cache.
#include "kam/context.h"

#include <xxhash.h>

#include <chrono>
#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory_resource>
#include <new>

#include <unistd.h>

#include "base/log.h"
#include "kam/format_abc.h"
#include "kam/format_exr.h"
#include "kam/format_fga.h"
#include "kam/format_fbx.h"
#include "kam/format_gltf.h"
#include "kam/format_obj.h"
#include "kam/format_kim.h"
#include "kam/format_raw.h"
#include "kam/image.h"
#include "kam/image_stb.h"
#include "kam/vdb.h"
#include "kts/kts.h"

namespace kam {

namespace {

constexpr uint64_t HASH_CHUNK = 262144;
constexpr uint8_t REMOVE_ON_ERROR = kio::File_Flag::REMOVE_ON_ERROR;

// The reader rows in probing order. Rows without a read procedure are the
// formats this build does not have yet; they keep their place in the table
// and are not registered.
struct Reader_Row {
    const char* name;
    Test_Proc test;
    Read_Proc read;
    Free_Proc free;
    uint32_t kind;
};
struct Writer_Row {
    const char* name;
    Write_Proc write;
    Clone_Proc clone;
    Free_Proc free;
};

const Reader_Row READER_ROWS[] = {
    {"PNG", image_test_png, image_read_stb, image_free_asset, KIND_IMAGE},
    {"JPG", image_test_jpg, image_read_stb, image_free_asset, KIND_IMAGE},
    {"HDR", image_test_hdr, image_read_stb, image_free_asset, KIND_IMAGE},
    {"BMP", image_test_bmp, image_read_stb, image_free_asset, KIND_IMAGE},
    {"EXR", image_test_exr, image_read_exr, image_free_asset, KIND_IMAGE},
    {"KIM", image_test_kim, image_read_kim_kio, image_free_asset, KIND_IMAGE},
    {"FGA", test_never, fga_read_asset, fga_free_asset, KIND_VECTOR_FIELD},
    {"RAW", test_never, image_read_raw, image_free_asset, KIND_IMAGE},
    {"TGA", image_test_tga, image_read_stb, image_free_asset, KIND_IMAGE},
    {"VDB", volume_test, volume_read, volume_free_untyped, KIND_VOLUME},
    {"ABC", abc_test, abc_read, abc_free, KIND_MODEL},
    {"FBX", fbx_test, fbx_read, fbx_free, KIND_MODEL},  // refused unless the FBX bridge takes the row
    {"OBJ", test_never, obj_read, obj_free_asset, KIND_MODEL},
};

// File name extensions (compared without case) and the reader each stands for.
const std::pair<const char*, const char*> EXTENSIONS[] = {
    {"png", "PNG"}, {"jpg", "JPG"}, {"jpeg", "JPG"}, {"hdr", "HDR"}, {"bmp", "BMP"}, {"exr", "EXR"}, {"kim", "KIM"},
    {"fga", "FGA"}, {"raw", "RAW"}, {"tga", "TGA"},  {"vdb", "VDB"}, {"abc", "ABC"}, {"fbx", "FBX"}, {"obj", "OBJ"},
};

// The reason a reader gave on this thread for the file it refused.
thread_local std::string t_read_error;

const Writer_Row WRITER_ROWS[] = {
    {"PNG", image_write_png, image_clone, image_free_asset},
    {"JPG", image_write_jpg, image_clone, image_free_asset},
    {"HDR", image_write_hdr, image_clone, image_free_asset},
    {"BMP", image_write_bmp, image_clone, image_free_asset},
    {"EXR", image_write_exr, image_clone, image_free_asset},
    {"KIM", image_write_kim, image_clone, image_free_asset},
    {"RAW", image_write_raw, image_clone, image_free_asset},
    {"TGA", image_write_tga, image_clone, image_free_asset},
    {"VDB", volume_write, volume_borrow, volume_free_untyped},
    {"FBX", nullptr, nullptr, nullptr},  // FBX scenes: the FBX bridge takes the row
    {"OBJ", obj_write_asset, scene_hand_over, obj_export_free},
    {"GLTF", convert_to_gltf, gltf_clone, gltf_free},
};

template <typename T>
T* make_record(base::Allocator* allocator) {
    std::pmr::polymorphic_allocator<T> a(allocator);
    try {
        return a.template new_object<T>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

template <typename T>
void free_record(T* record, base::Allocator* allocator) {
    std::pmr::polymorphic_allocator<T> a(allocator);
    a.delete_object(record);
}

base::Allocator* records() { return base::heap_allocator(); }

template <typename T>
bool append(std::vector<T>& array, const T& value) {
    try {
        if (array.size() == array.capacity()) array.reserve(2 * array.capacity() + 8);
        array.push_back(value);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

template <typename T>
bool remove_value(std::vector<T>& array, const T& value) {
    for (auto it = array.begin(); it != array.end(); ++it) {
        if (*it == value) {
            array.erase(it);
            return true;
        }
    }
    return false;
}

// Every job of the context ends here: the count of running requests or jobs
// dropped, so fini may be waiting for it.
void signal_request_done(Context* ctx, bool request, bool job) {
    ctx->request_mutex.lock();
    if (request) ctx->request_count.fetch_sub(1);
    if (job) ctx->job_count.fetch_sub(1);
    ctx->request_cond.broadcast();
    ctx->request_mutex.unlock();
}

void queue_context_job(Context* ctx, kts::Work_Procedure procedure) {
    ctx->job_count.fetch_add(1);
    kts::queue(*ctx->kts_ctx, procedure, ctx);
}

void queue_job(void* data, int64_t worker_index);
void retry_job(void* data, int64_t worker_index);
void dispose_job(void* data, int64_t worker_index);

Future* future_allocate(Context* ctx) {
    for (Future_Pool* pool : ctx->future_pools) {
        if (pool->count == FUTURES_PER_POOL) continue;
        for (uint32_t w = 0; w < FUTURES_PER_POOL / 32; ++w) {
            if (pool->occupied[w] == 0xFFFFFFFFu) continue;
            const int bit = __builtin_ctz(~pool->occupied[w]);
            pool->occupied[w] |= 1u << bit;
            pool->count += 1;
            Future* f = &pool->futures[w * 32 + static_cast<uint32_t>(bit)];
            f->pool = pool;
            f->pinned.store(false);
            f->status.store(Status::PENDING);
            return f;
        }
    }
    Future_Pool* pool = make_record<Future_Pool>(records());
    if (!pool) return nullptr;
    pool->ctx = ctx;
    if (!append(ctx->future_pools, pool)) {
        free_record(pool, records());
        return nullptr;
    }
    pool->occupied[0] = 1;
    pool->count = 1;
    Future* f = &pool->futures[0];
    f->pool = pool;
    f->pinned.store(false);
    f->status.store(Status::PENDING);
    return f;
}

void future_free(Context* ctx, Future* f) {
    ctx->mutex.lock();
    Future_Pool* pool = f->pool;
    const auto index = static_cast<uint32_t>(f - pool->futures);
    pool->occupied[index / 32] &= ~(1u << (index % 32));
    pool->count -= 1;
    f->pool = nullptr;
    f->pinned.store(false);
    f->status.store(Status::PENDING);
    if (pool->count == 0) {
        remove_value(ctx->future_pools, pool);
        free_record(pool, records());
    }
    ctx->mutex.unlock();
}

// Finds a writer by name; the caller holds rw_mutex.
const Writer* find_writer(Context* ctx, std::string_view name) {
    for (const Writer& w : ctx->writers)
        if (w.name == name) return &w;
    return nullptr;
}

// Chooses a reader for an open stream; the caller holds rw_mutex. A named
// reader is taken as it is when the read is limited to some kinds (and only
// when it is of one of them); otherwise the readers before it in probing
// order may claim the file first, and only readers of the kinds probe.
const Reader* choose_reader(Context* ctx, kio::Stream* stream, std::string_view handler, uint32_t kinds) {
    if (kinds != KIND_ANY && !handler.empty()) {
        if (!kio::stream_ok(stream)) kio::stream_reset(stream);
        if (!kio::stream_seek(stream, 0, kio::Seek_From::START)) return nullptr;
        for (const Reader& r : ctx->readers)
            if (r.name == handler) return (r.kind & kinds) ? &r : nullptr;
        return nullptr;
    }
    for (const Reader& r : ctx->readers) {
        if (!(r.kind & kinds)) continue;
        // A probe that ran past the end of a short file cleared the stream's
        // ok flag; that says nothing about the file, so the next reader gets
        // a fresh look.
        if (!kio::stream_ok(stream)) kio::stream_reset(stream);
        if (!kio::stream_seek(stream, 0, kio::Seek_From::START)) return nullptr;
        if (r.name == handler) return &r;
        if (r.test && r.test(ctx, stream)) return &r;
    }
    return nullptr;
}

const std::string& request_path(const Request& request) {
    static const std::string none;
    if (const Read* r = std::get_if<Read>(&request)) return r->path;
    if (const Read_Again* r = std::get_if<Read_Again>(&request)) return r->result;
    if (const Write* w = std::get_if<Write>(&request)) return w->path;
    return none;
}

// Writes into the memory mount replace nothing a user keeps; every other
// mount that can rename gets a temporary file.
bool uses_temporary_file(Context* ctx, kio::Mount* mount) {
    return mount && mount != ctx->kio_ctx->mem_mount && mount->operations && mount->operations->rename;
}

std::string temporary_suffix() {
    static std::atomic<uint64_t> counter{0};
    char text[64];
    std::snprintf(text, sizeof text, ".~%d-%" PRIu64 ".tmp", int(getpid()), counter.fetch_add(1) + 1);
    return text;
}

// A write's file-system message names the temporary file it went to (the
// destination and a suffix); the user knows the file by its destination.
std::string named_as_destination(std::string text, const std::string& temporary, const std::string& destination) {
    if (temporary.size() <= destination.size() || temporary.compare(0, destination.size(), destination) != 0)
        return text;
    const std::string suffix = temporary.substr(destination.size());
    for (size_t at = text.find(suffix); at != std::string::npos; at = text.find(suffix, at))
        text.erase(at, suffix.size());
    return text;
}

void handle_resource(Context* ctx, Resource_Private* r) {
    Future* f = r->future;
    f->mutex.lock();
    Status status = Status::UNSUPPORTED;
    Asset* result = nullptr;
    kio::Stream* stream = nullptr;
    const bool is_write = std::holds_alternative<Write>(r->request);
    // A write goes to a temporary file beside the destination, which
    // replaces the destination only once it is complete: a failing writer
    // never leaves a broken file in place of a good one.
    std::string temporary;

    if (Read_Again* again = std::get_if<Read_Again>(&r->request)) {
        stream = again->stream;
    } else if (std::holds_alternative<Read>(r->request) || is_write) {
        const std::string& path = request_path(r->request);
        kio::clear_last_error();
        kio::Find_Result found = kio::find_mount_for_path(ctx->kio_ctx, path);
        const Read* read = std::get_if<Read>(&r->request);
        const bool network_refused =
            found.ok && read && found.mount == ctx->kio_ctx->net_mount && !read->network && !ctx->network_reads.load();
        if (network_refused) {
            found.ok = false;
            r->reason = NETWORK_READS_OFF;
        }
        if (found.ok) {
            const uint8_t open_flags = is_write ? uint8_t(kio::File_Flag::WRITE | kio::File_Flag::CREATE | REMOVE_ON_ERROR)
                                                : uint8_t(kio::File_Flag::READ);
            std::string rest = found.rest;
            if (is_write && uses_temporary_file(ctx, found.mount)) {
                const std::string suffix = temporary_suffix();
                temporary = path + suffix;
                rest += suffix;
            }
            kio::Stream_Result opened = kio::stream_open_file_on(ctx->kio_ctx, found.mount, rest, open_flags);
            if (opened.ok) stream = opened.stream;
        }
        // The file system's own words ("No such file: …", "Not a regular
        // file: …" for a pipe or a device).
        if (!stream && !network_refused)
            r->reason = kio::last_error() != kio::Error::None
                            ? named_as_destination(kio::last_error_message(), temporary, path)
                        : is_write ? "the file cannot be created"
                                   : "the file does not exist or cannot be opened";
    }

    if (stream) {
        if (!kio::stream_ready(stream)) {
            if (Read* read = std::get_if<Read>(&r->request)) {
                Read_Again again{std::move(read->path), stream};
                r->request = std::move(again);
            } else if (is_write) {
                // The destination is opened again when the write is retried.
                kio::stream_close(stream);
                if (!temporary.empty()) kio::remove(ctx->kio_ctx, temporary);
            }
            f->mutex.unlock();
            ctx->retry_mutex.lock();
            const bool appended = append(ctx->retry, r);
            if (appended) queue_context_job(ctx, retry_job);
            ctx->retry_mutex.unlock();
            if (appended) return;
            // No room on the retry list: the request cannot wait, so it ends.
            f->mutex.lock();
            if (Read_Again* again = std::get_if<Read_Again>(&r->request)) stream = again->stream;
            else stream = nullptr;
            status = Status::OUT_OF_MEMORY;
            goto finish;
        }

        // A network file that arrived is readable; one whose request failed
        // says why ("Network read failed: <url>: no answer in time"), not
        // what a reader makes of its missing bytes.
        if (!is_write && kio::stream_mount(stream) == ctx->kio_ctx->net_mount) {
            kio::clear_last_error();
            if (!kio::stream_size(stream).ok) {
                r->reason = kio::last_error() != kio::Error::None ? kio::last_error_message()
                                                                  : "the network file could not be read";
                status = Status::UNSUPPORTED;
                goto finish;
            }
        }

        // The page cache the caller asked for (none for an empty policy).
        kio::stream_attach_cache(stream, r->cache_policy);

        if (is_write) {
            if (!r->data) {
                // The writer was not registered or its clone gave nothing.
                status = Status::UNSUPPORTED;
            } else {
                ctx->rw_mutex.lock();
                const Writer* w = find_writer(ctx, r->handler);
                Write_Proc write = w ? w->write : nullptr;
                ctx->rw_mutex.unlock();
                if (!write)
                    status = Status::UNSUPPORTED;
                else
                    status = write(ctx, stream, r->data, r->flags) ? Status::COMPLETED : Status::MALFORMED;
            }
        } else {
            ctx->rw_mutex.lock();
            const Reader* chosen = choose_reader(ctx, stream, r->handler, r->kinds);
            Reader reader;
            if (chosen) reader = *chosen;
            ctx->rw_mutex.unlock();
            if (!chosen) {
                status = Status::UNSUPPORTED;
                if (r->kinds == KIND_ANY)
                    r->reason = "no reader takes this file";
                else if (!r->handler.empty())
                    r->reason = base::format("%s files are not %ss", r->handler.c_str(), kind_name(r->kinds).c_str());
                else
                    r->reason =
                        base::format("no %s reader of this application takes the file", kind_name(r->kinds).c_str());
            } else {
                Key_Result key = content_key(stream, r->flags, reader.name);
                if (key.ok) {
                    ctx->asset_mutex.lock();
                    auto it = ctx->assets.find(key.hash);
                    if (it != ctx->assets.end()) {
                        it->second->references.fetch_add(1);
                        result = it->second;
                        status = Status::COMPLETED;
                    }
                    ctx->asset_mutex.unlock();
                }
                if (!result) {
                    t_read_error.clear();
                    Read_Result read = reader.read(ctx, stream, r->flags);
                    if (!read.ok) {
                        status = Status::MALFORMED;
                        r->reason = t_read_error.empty()
                                        ? base::format("the %s reader found the file damaged", reader.name.c_str())
                                        : base::format("%s: %s", reader.name.c_str(), t_read_error.c_str());
                        t_read_error.clear();
                    } else {
                        Asset* asset = make_record<Asset>(records());
                        if (!asset) {
                            if (reader.free) reader.free(ctx, read.data);
                            status = Status::OUT_OF_MEMORY;
                        } else {
                            asset->references.store(1);
                            asset->hash = key.hash;
                            asset->data = read.data;
                            asset->free = reader.free;
                            asset->path = request_path(r->request);
                            asset->cached = key.ok;
                            if (key.ok) {
                                ctx->asset_mutex.lock();
                                try {
                                    ctx->assets[key.hash] = asset;
                                } catch (const std::bad_alloc&) {
                                    asset->cached = false;
                                }
                                ctx->asset_mutex.unlock();
                            }
                            status = Status::COMPLETED;
                            result = asset;
                        }
                    }
                }
            }
        }
    }

finish:
    if (stream) {
        // A write that failed on the way says what the file system said.
        const bool failed_write = is_write && status != Status::COMPLETED && r->reason.empty();
        const std::string destination = is_write ? request_path(r->request) : std::string();
        if (failed_write && kio::last_error() != kio::Error::None)
            r->reason = named_as_destination(kio::last_error_message(), temporary, destination);
        kio::clear_last_error();
        const bool kept = kio::stream_close(stream);
        if (is_write && status == Status::COMPLETED && !kept) {
            status = Status::MALFORMED;
            r->reason = kio::last_error() != kio::Error::None
                            ? named_as_destination(kio::last_error_message(), temporary, destination)
                            : "the file could not be written to the end";
        }
    }
    if (!temporary.empty()) {
        if (status == Status::COMPLETED && !kio::rename(ctx->kio_ctx, temporary, request_path(r->request))) {
            status = Status::MALFORMED;
            r->reason = "the written file could not take its name: " + kio::last_error_message();
        }
        if (status != Status::COMPLETED) kio::remove(ctx->kio_ctx, temporary);
    }
    if (Read_Again* again = std::get_if<Read_Again>(&r->request)) again->stream = nullptr;
    if (is_write && r->free) {
        r->free(ctx, r->data);
        r->free = nullptr;
    }
    r->data = result;
    f->status.store(status);
    f->cond.signal();
    f->mutex.unlock();
    // Unpinned only once nothing here touches the request or its future: a
    // dispose job may free both (and the future's pool) right after.
    f->pinned.store(false);
    signal_request_done(ctx, true, false);
}

void queue_job(void* data, int64_t) {
    auto* ctx = static_cast<Context*>(data);
    ctx->mutex.lock();
    Resource_Private* r = nullptr;
    if (!ctx->queue.empty()) {
        r = ctx->queue.front();
        ctx->queue.erase(ctx->queue.begin());
        r->future->pinned.store(true);
    }
    ctx->mutex.unlock();
    if (r) handle_resource(ctx, r);
    signal_request_done(ctx, false, true);
}

void retry_job(void* data, int64_t) {
    auto* ctx = static_cast<Context*>(data);
    ctx->retry_mutex.lock();
    Resource_Private* r = nullptr;
    if (!ctx->retry.empty()) {
        r = ctx->retry.front();
        ctx->retry.erase(ctx->retry.begin());
    }
    ctx->retry_mutex.unlock();
    if (r) handle_resource(ctx, r);
    signal_request_done(ctx, false, true);
}

bool resource_dispose(Context* ctx, Resource_Private* r) {
    Future* f = r->future;
    if (f->pinned.exchange(true)) return false;
    request_fini(r->request);
    r->request = std::monostate{};
    if (r->free) {
        r->free(ctx, r->data);
        r->free = nullptr;
    } else if (r->data) {
        auto* asset = static_cast<Asset*>(r->data);
        ctx->asset_mutex.lock();
        if (asset->references.fetch_sub(1) == 1) {
            if (asset->free) asset->free(ctx, asset->data);
            // Only this asset's own entry goes: a later decode of the same
            // content may have replaced it in the map.
            auto it = ctx->assets.find(asset->hash);
            if (asset->cached && it != ctx->assets.end() && it->second == asset) ctx->assets.erase(it);
            free_record(asset, records());
        }
        ctx->asset_mutex.unlock();
    }
    r->data = nullptr;
    f->pinned.store(false);
    future_free(ctx, f);
    free_record(r, records());
    return true;
}

// One pass over the released requests; answers whether some remain.
bool dispose_pass(Context* ctx) {
    auto& list = ctx->disposed;
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        Resource_Private* r = list[i];
        if (!resource_dispose(ctx, r)) list[kept++] = r;
    }
    list.resize(kept);
    return kept > 0;
}

void dispose_job(void* data, int64_t) {
    auto* ctx = static_cast<Context*>(data);
    ctx->dispose_mutex.lock();
    if (dispose_pass(ctx)) queue_context_job(ctx, dispose_job);
    ctx->dispose_mutex.unlock();
    signal_request_done(ctx, false, true);
}

Resource* make_request(Context* ctx, Request request, uint64_t flags, std::string_view handler, bool write, void* data,
                       kio::Cache_Policy cache_policy, uint32_t kinds = KIND_ANY) {
    Resource_Private* r = make_record<Resource_Private>(records());
    if (!r) {
        request_fini(request);
        return nullptr;
    }
    try {
        r->request = std::move(request);
        r->handler.assign(handler);
    } catch (const std::bad_alloc&) {
        request_fini(r->request);
        free_record(r, records());
        return nullptr;
    }
    r->flags = write ? (flags & 6) : flags;
    r->cache_policy = cache_policy;
    r->kinds = kinds;
    if (write) {
        ctx->rw_mutex.lock();
        if (const Writer* w = find_writer(ctx, handler)) {
            if (w->clone) r->data = w->clone(ctx, data, flags);
            r->free = w->free;
        }
        ctx->rw_mutex.unlock();
        if (!r->data) r->free = nullptr;
    }
    ctx->mutex.lock();
    Future* f = future_allocate(ctx);
    if (f && append(ctx->queue, r)) {
        r->future = f;
        ctx->request_count.fetch_add(1);
        queue_context_job(ctx, queue_job);
        ctx->mutex.unlock();
        return reinterpret_cast<Resource*>(r);
    }
    ctx->mutex.unlock();
    if (f) future_free(ctx, f);
    if (write && r->free) r->free(ctx, r->data);
    request_fini(r->request);
    free_record(r, records());
    return nullptr;
}

}  // namespace

bool test_never(Context*, kio::Stream*) { return false; }

bool register_reader_unlocked(Context* ctx, const Reader& reader) { return append(ctx->readers, reader); }
bool register_writer_unlocked(Context* ctx, const Writer& writer) { return append(ctx->writers, writer); }

bool init(Context* ctx, kts::Context* kts_ctx, kio::Context* kio_ctx) {
    const auto start = std::chrono::steady_clock::now();
    ctx->kts_ctx = kts_ctx;
    ctx->kio_ctx = kio_ctx;
    ctx->request_count.store(0);
    for (const Reader_Row& row : READER_ROWS) {
        if (!row.read) continue;
        for (const Reader& r : ctx->readers) {
            if (r.name == row.name) {
                fini(ctx);
                return false;
            }
        }
        register_reader_unlocked(ctx, Reader{row.name, row.test, row.read, row.free, row.kind});
    }
    for (const Writer_Row& row : WRITER_ROWS) {
        if (!row.write) continue;
        for (const Writer& w : ctx->writers) {
            if (w.name == row.name) {
                fini(ctx);
                return false;
            }
        }
        register_writer_unlocked(ctx, Writer{row.name, row.write, row.clone, row.free});
    }
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
    log_info("Initialized KAM in %s", base::format_duration(took.count()).c_str());
    return true;
}

void fini(Context* ctx) {
    ctx->request_mutex.lock();
    while (ctx->request_count.load() != 0 || ctx->job_count.load() != 0) ctx->request_cond.wait(ctx->request_mutex);
    ctx->request_mutex.unlock();

    ctx->dispose_mutex.lock();
    dispose_pass(ctx);
    std::vector<Resource_Private*>().swap(ctx->disposed);
    ctx->dispose_mutex.unlock();

    if (!ctx->assets.empty()) {
        std::printf("Leaked %d assets\n", static_cast<int>(ctx->assets.size()));
        for (const auto& [hash, asset] : ctx->assets) {
            std::printf("  %016" PRIx64 "%016" PRIx64 " (has %d references) %s\n", static_cast<uint64_t>(hash >> 64),
                        static_cast<uint64_t>(hash), static_cast<int>(asset->references.load()), asset->path.c_str());
        }
        std::fflush(stdout);
    }
    std::map<Hash, Asset*>().swap(ctx->assets);
    for (Future_Pool* pool : ctx->future_pools) free_record(pool, records());
    std::vector<Future_Pool*>().swap(ctx->future_pools);
    std::vector<Reader>().swap(ctx->readers);
    std::vector<Writer>().swap(ctx->writers);
    std::vector<Resource_Private*>().swap(ctx->queue);
    std::vector<Resource_Private*>().swap(ctx->retry);
}

const char* const NETWORK_READS_OFF =
    "files are read from the network only when the preference \"allow_network_files\" is on";

namespace {

Resource* read_path(Context* ctx, std::string_view path, uint64_t flags, std::string_view handler,
                    kio::Cache_Policy cache_policy, uint32_t kinds) {
    Request request;
    try {
        request = Read{std::string(path)};
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return make_request(ctx, std::move(request), flags, handler, false, nullptr, cache_policy, kinds);
}

}  // namespace

Resource* read_file(Context* ctx, std::string_view path, uint64_t flags, std::string_view handler,
                    kio::Cache_Policy cache_policy) {
    return read_path(ctx, path, flags, handler, cache_policy, KIND_ANY);
}

Resource* read_file_of_kind(Context* ctx, std::string_view path, uint64_t flags, uint32_t kinds,
                            kio::Cache_Policy cache_policy) {
    return read_path(ctx, path, flags, reader_for_extension(path), cache_policy, kinds);
}

std::string_view reader_for_extension(std::string_view path) {
    const size_t slash = path.find_last_of('/');
    const std::string_view base_name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = base_name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    const std::string_view ext = base_name.substr(dot + 1);
    for (const auto& [e, reader] : EXTENSIONS) {
        const std::string_view want(e);
        if (want.size() != ext.size()) continue;
        bool same = true;
        for (size_t i = 0; i < ext.size() && same; ++i)
            same = char(std::tolower(static_cast<unsigned char>(ext[i]))) == want[i];
        if (same) return reader;
    }
    return {};
}

std::string kind_name(uint32_t kinds) {
    static const std::pair<uint32_t, const char*> NAMES[] = {
        {KIND_MODEL, "model"}, {KIND_IMAGE, "image"}, {KIND_VOLUME, "volume"}, {KIND_VECTOR_FIELD, "vector field"}};
    std::string text;
    for (const auto& [kind, name] : NAMES)
        if (kinds & kind) text += (text.empty() ? "" : " or ") + std::string(name);
    return text.empty() ? "file" : text;
}

void read_error(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The first reason stands: it is nearest to the fault.
    if (t_read_error.empty()) t_read_error = text;
}

kio::Bytes_Result read_file_within_limit(kio::Stream* stream, const char* kinds) {
    const kio::Size_Result size = kio::stream_size(stream);
    if (!size.ok) {
        read_error("the size of the file cannot be told");
        return {};
    }
    if (size.size > MODEL_FILE_LIMIT) {
        read_error("the file is %.1f GB; %s larger than %.0f GB are not read", double(size.size) / 1e9, kinds,
                   double(MODEL_FILE_LIMIT) / double(uint64_t(1) << 30));
        return {};
    }
    return kio::stream_read_all(stream);
}

kio::Bytes_Result read_model_file(kio::Stream* stream) { return read_file_within_limit(stream, "models"); }

std::string reason(Resource* handle) {
    if (!handle) return "the read could not be started";
    Resource_Private* r = resource_private(handle);
    const Status status = poll(handle);
    if (status == Status::PENDING) return "still being read";
    if (status == Status::COMPLETED) return {};
    Future* f = r->future;
    f->mutex.lock();
    std::string text = r->reason;
    const bool is_write = std::holds_alternative<Write>(r->request);
    f->mutex.unlock();
    // A write says what the file system said, whatever the status.
    if (is_write) return text.empty() ? "the file could not be written" : text;
    if (status == Status::NOT_FOUND) return "the file does not exist or cannot be opened";
    if (status == Status::OUT_OF_MEMORY) return "out of memory";
    return text.empty() ? "the file could not be read" : text;
}

Resource* write_file(Context* ctx, std::string_view path, std::string_view handler, void* data, uint64_t flags,
                     kio::Cache_Policy cache_policy) {
    Request request;
    try {
        request = Write{std::string(path)};
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return write_request(ctx, std::move(request), handler, data, flags, cache_policy);
}

Resource* read_request(Context* ctx, Request request, uint64_t flags, std::string_view handler,
                       kio::Cache_Policy cache_policy) {
    return make_request(ctx, std::move(request), flags, handler, false, nullptr, cache_policy);
}

Resource* write_request(Context* ctx, Request request, std::string_view handler, void* data, uint64_t flags,
                        kio::Cache_Policy cache_policy) {
    return make_request(ctx, std::move(request), flags, handler, true, data, cache_policy);
}

void dispose(Resource* handle) {
    if (!handle) return;
    Resource_Private* r = resource_private(handle);
    Context* ctx = r->future->pool->ctx;
    ctx->mutex.lock();
    if (remove_value(ctx->queue, r)) {
        ctx->request_mutex.lock();
        ctx->request_count.fetch_sub(1);
        ctx->request_cond.broadcast();
        ctx->request_mutex.unlock();
    }
    ctx->mutex.unlock();
    ctx->dispose_mutex.lock();
    if (!append(ctx->disposed, r)) {
        // No room on the list: free it here when no worker holds it.
        while (!resource_dispose(ctx, r)) {
            ctx->dispose_mutex.unlock();
            Future* f = r->future;
            f->mutex.lock();
            f->mutex.unlock();
            ctx->dispose_mutex.lock();
        }
        ctx->dispose_mutex.unlock();
        return;
    }
    queue_context_job(ctx, dispose_job);
    ctx->dispose_mutex.unlock();
}

void request_fini(Request& request) {
    if (Read* r = std::get_if<Read>(&request)) std::string().swap(r->path);
    else if (Read_Again* a = std::get_if<Read_Again>(&request)) std::string().swap(a->result);
    else if (Write* w = std::get_if<Write>(&request)) std::string().swap(w->path);
}

Resource_Private* resource_private(Resource* handle) { return reinterpret_cast<Resource_Private*>(handle); }

Future* future_of(Resource* handle) { return handle ? resource_private(handle)->future : nullptr; }

Status poll(Resource* handle) {
    Future* f = future_of(handle);
    return f ? f->status.load() : Status::UNSUPPORTED;
}

Status wait(Resource* handle) {
    Future* f = future_of(handle);
    if (!f) return Status::UNSUPPORTED;
    f->mutex.lock();
    while (f->status.load() == Status::PENDING) f->cond.wait(f->mutex);
    const Status s = f->status.load();
    f->mutex.unlock();
    return s;
}

Asset* result_asset(Resource* handle) {
    if (poll(handle) != Status::COMPLETED) return nullptr;
    Resource_Private* r = resource_private(handle);
    if (std::holds_alternative<Write>(r->request)) return nullptr;
    return static_cast<Asset*>(r->data);
}

void* result(Resource* handle) {
    Asset* a = result_asset(handle);
    return a ? a->data : nullptr;
}

Key_Result content_key(kio::Stream* stream, uint64_t flags, std::string_view reader) {
    kio::Size_Result size = stream->ok ? kio::stream_size(stream) : kio::Size_Result{};
    if (!size.ok) return {};
    XXH3_state_t* state = XXH3_createState();
    if (!state) return {};
    XXH3_128bits_reset(state);
    std::pmr::vector<uint8_t> buffer(base::heap_allocator());
    bool ok = true;
    try {
        buffer.resize(HASH_CHUNK);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    uint64_t offset = 0;
    while (ok && offset < size.size) {
        const uint64_t want = std::min<uint64_t>(HASH_CHUNK, size.size - offset);
        kio::Count_Result got = kio::stream_read_at(stream, buffer.data(), want, offset);
        if (!got.ok) {
            // The file shrank while it was hashed: no key, so nothing is shared.
            ok = false;
            break;
        }
        XXH3_128bits_update(state, buffer.data(), got.count);
        offset += got.count;
    }
    uint8_t flag_bytes[8];
    for (int i = 0; i < 8; ++i) flag_bytes[i] = static_cast<uint8_t>(flags >> (8 * i));
    XXH3_128bits_update(state, flag_bytes, sizeof(flag_bytes));
    // The same bytes read by another reader are another asset (an image and
    // a model of one file are never each other's).
    XXH3_128bits_update(state, reader.data(), reader.size());
    const XXH128_hash_t h = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    if (!ok) return {};
    return {(static_cast<Hash>(h.high64) << 64) | h.low64, true};
}

}  // namespace kam
